#pragma once
// Writes a QTextDocument as RTF in the form a Japanese rich-edit control
// reads: code page 932, non-ASCII text as \uN with its CP932 bytes as the
// fallback, pictures as PNG (a JPEG kept as JPEG) sized in twips.
#include <QByteArray>
#include <QString>

class QTextDocument;

namespace zk::rtf {

QByteArray WriteRtf(const QTextDocument& doc);

// The document's text with paragraphs separated by CR LF and pictures left
// out, as the plain copy of a page is kept.
QString PlainText(const QTextDocument& doc);

}  // namespace zk::rtf
