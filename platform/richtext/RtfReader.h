#pragma once
// Reads rich text as a Windows rich-edit control writes it into a
// QTextDocument. Damaged input never crashes or hangs the reader: it reads
// as far as it goes and says what it met.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace zk::rtf {

struct ReadResult {
    // False when nothing could be read as rich text (the document then holds
    // what was found as plain text).
    bool ok = true;
    // The input ended before its groups were closed, or had other damage
    // that was read past.
    bool damaged = false;
    // Whether the input was rich text at all (it begins with "{\rtf").
    bool rich = false;
    QString message;
};

struct ReadLimits {
    int maxDepth = 400;                       // nesting of groups
    qsizetype maxPictureBytes = 64 << 20;     // one picture's data
    // One picture's pixels: 64 Mi pixels, 256 MiB as 32-bit pixels (Qt's own
    // default limit for an image it reads). A photo of a phone's 48 or 64
    // megapixel camera fits; a picture beyond it is shown as a placeholder
    // and kept as it came, and the text around it is read.
    qint64 maxPicturePixels = qint64(64) << 20;
};

// Whether the bytes are rich text: they begin with "{\rtf" (after blanks).
bool IsRichText(const QByteArray& data);

// Replaces the document's content with the rich text of `data`. Data that
// is not rich text is taken as plain text (UTF-8 when it has a byte-order
// mark or is valid UTF-8, otherwise CP932), as the control loads it.
ReadResult ReadRtf(const QByteArray& data, QTextDocument& doc, const ReadLimits& limits = {});

// Text of plain bytes as above.
QString DecodePlainText(const QByteArray& data);

}  // namespace zk::rtf
