/*
 * Reads the bytes of a page into a QTextDocument, as RTF when they start like it and as plain text
 * otherwise. The parser's run() splits the input into groups, control words and bytes, and a stack
 * of groups carries the character format and the destination that decides what happens to the
 * content. Text moves through two buffers, raw bytes and then a decoded run of one format, before
 * it reaches the cursor, so both must be flushed in that order before the state they depend on
 * changes. Pictures and objects are gathered while their group is open and inserted when it
 * closes.
 */
#include "RtfReader.h"

#include "Cp932.h"
#include "RichTextFormat.h"
#include "RtfPicture.h"

#include <QAtomicInteger>
#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImageReader>
#include <QBuffer>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zk::rtf {

namespace {

// Code page of the text bytes of a font character set.
int rdCodePageOfCharset(int charset, int ansi)
{
    // Charset 1, which RdFont starts with, has no case here, so a font that names no charset is
    // read in the document's own code page.
    switch (charset) {
    case 0: return 1252;
    case 2: return 0;  // symbol fonts: the byte is the glyph
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return ansi;
    }
}

// Turns bytes of one code page into text. Code page 0, used for symbol fonts, and code pages iconv
// cannot open end in the Latin-1 conversion at the bottom, where each byte becomes the character
// of the same number.
QString rdDecodeBytes(const QByteArray& bytes, int codePage)
{
    if (codePage == 932) {
        // Most runs are ASCII, which CP932 keeps as it is.
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return uchar(b) < 0x80; });
        return ascii ? QString::fromLatin1(bytes) : Cp932::decode(bytes);
    }
    if (codePage == 65001) return QString::fromUtf8(bytes);
    if (codePage > 0) {
        const QByteArray name = "CP" + QByteArray::number(codePage);
        iconv_t cd = iconv_open("UTF-16LE", name.constData());
        if (cd != iconv_t(-1)) {
            // Four output bytes for each input byte leave ample room, since a byte that becomes
            // one UTF-16 unit needs only two.
            QByteArray out(bytes.size() * 4 + 4, '\0');
            char* in = const_cast<char*>(bytes.constData());
            size_t inLeft = size_t(bytes.size());
            char* o = out.data();
            size_t outLeft = size_t(out.size());
            QString text;
            while (inLeft > 0) {
                // On failure iconv leaves `in` at the offending byte and `o` behind the text
                // converted so far. For 'A', an invalid byte and 'B', the 'A' is kept, U+FFFD
                // stands for the invalid byte, and the loop resumes at 'B'.
                if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
                    if (inLeft == 0) break;
                    // An invalid byte: keep the text around it.
                    text += QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()),
                                               (out.size() - qsizetype(outLeft)) / 2);
                    text += QChar(0xFFFD);
                    // The converted part is already in `text`, so the buffer starts over;
                    // otherwise that part would be appended a second time.
                    o = out.data();
                    outLeft = size_t(out.size());
                    ++in;
                    --inLeft;
                }
            }
            text += QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()),
                                       (out.size() - qsizetype(outLeft)) / 2);
            iconv_close(cd);
            return text;
        }
    }
    return QString::fromLatin1(bytes);
}

// The control words the reader acts on, looked up once per word so the
// dispatch compares small integers rather than strings.
#define ZK_RTF_WORDS(X) \
    X(ansicpg) X(b) X(bin) X(bkmkend) X(bkmkstart) X(blue) X(bullet) X(cb) \
    X(cf) X(chcbpat) X(colorschememapping) X(colortbl) X(datastore) X(deff) X(dibitmap) X(dn) \
    X(emdash) X(emfblip) X(emspace) X(endash) X(enspace) X(f) X(fcharset) X(fi) \
    X(filetbl) X(fldinst) X(fldrslt) X(fonttbl) X(footer) X(footnote) X(fs) X(generator) \
    X(green) X(header) X(highlight) X(i) X(info) X(jpegblip) X(latentstyles) X(ldblquote) \
    X(li) X(lin) X(line) X(listoverridetable) X(listtable) X(lquote) X(macpict) X(nonshppict) \
    X(nosupersub) X(objclass) X(objdata) X(object) X(objh) X(objw) X(page) X(par) \
    X(pard) X(pgdsctbl) X(pich) X(pichgoal) X(picscalex) X(picscaley) X(pict) X(picw) \
    X(picwgoal) X(plain) X(pmmetafile) X(pn) X(pngblip) X(pnlvlblt) X(pntext) X(qc) \
    X(qd) X(qj) X(ql) X(qr) X(rdblquote) X(red) X(result) X(revtbl) \
    X(ri) X(rin) X(rquote) X(rsidtbl) X(sect) X(shppict) X(strike) X(striked) \
    X(stylesheet) X(sub) X(super) X(tab) X(themedata) X(u) X(uc) X(ul) \
    X(uld) X(uldash) X(uldb) X(ulnone) X(ulth) X(ulw) X(ulwave) X(up) \
    X(userprops) X(wbitmap) X(wbmbitspixel) X(wbmwidthbytes) X(wmetafile) X(xmlnstbl)

// Built from the same list as the lookup table in rdKeyword, so a word added to ZK_RTF_WORDS
// appears in both. The quint8 base leaves room for 255 words beside Unknown.
enum class Kw : quint8 {
    Unknown,
#define ZK_RTF_ENUM(w) w,
    ZK_RTF_WORDS(ZK_RTF_ENUM)
#undef ZK_RTF_ENUM
};

// Matching is case-sensitive. The table's keys are views of string literals, which live as long as
// the program, so they stay valid in the static map.
Kw rdKeyword(std::string_view word)
{
    static const std::unordered_map<std::string_view, Kw> table = {
#define ZK_RTF_ENTRY(w) {#w, Kw::w},
        ZK_RTF_WORDS(ZK_RTF_ENTRY)
#undef ZK_RTF_ENTRY
    };
    const auto it = table.find(word);
    return it == table.end() ? Kw::Unknown : it->second;
}

// What a group's content is used for. Nested groups inherit it, so everything inside a skipped
// group is skipped too. Object and ObjResult both drop plain text; the difference is that a
// picture may begin in ObjResult but not in Object.
enum class RdDest : quint8 { Text, FontTable, ColorTable, Skip, Picture, Object, ObjResult };

// Character state, saved and restored with the braces. The comparison decides whether new text can
// join the current run, so a field added here splits runs as well.
struct RdChar {
    int font = -1;
    int halfPoints = 0;
    bool bold = false, italic = false, underline = false, strike = false;
    int vert = 0;   // 1 superscript, -1 subscript
    int raise = 0;  // half points, \up positive, \dn negative
    int fg = 0, bg = 0;
    bool operator==(const RdChar&) const = default;
};

// Paragraph state. The parser holds a single copy outside the group stack, so closing a brace does
// not restore it; \pard does the resetting. Indents are in twips, and `align` is an index into the
// table in paragraphEnd.
struct RdPara {
    int align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    int fi = 0, li = 0, ri = 0;
    bool bullet = false;
};

// A picture while its group is being read. `goalw` and `goalh` are in twips, the scales in
// percent. `nibble` holds the first hex digit of a byte until the second arrives, and is -1
// between bytes. With `badHex` set, the data is not decoded and a placeholder is shown.
struct RdPicture {
    enum Kind { None, Png, Jpeg, Dib, Ddb, Wmf, Other } kind = None;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int wbmWidthBytes = 0, wbmBitsPixel = 1;
    QByteArray data;
    int nibble = -1;
    bool badHex = false;
    bool tooBig = false;
};

// One open brace. A new group starts as a copy of its parent, and dropping the copy at the closing
// brace brings the old formatting back.
struct RdGroup {
    RdChar ch;
    int uc = 1;
    RdDest dest = RdDest::Text;
    qsizetype start = 0;      // offset of the group's opening brace
    bool ownsPicture = false;  // the group began the picture in `picture`
    bool ownsObject = false;
};

struct RdFont {
    QString name;
    int charset = 1;
};

// An image ready to insert. `raw` is filled for placeholders and also for objects, whose visible
// picture stands for more than itself.
struct RdImage {
    QByteArray bytes;
    QSizeF size;
    QByteArray raw;  // RTF to keep as it came, for a placeholder
};

// Shared by all documents in the process and atomic, so picture names differ even when pages are
// read on several threads.
QAtomicInteger<quint64> rdImageCounter{0};

// The size a picture is laid out at, or an invalid size when the document's
// words ask for one no page could show (the picture then takes its pixels').
QSizeF rdShownSize(QSizeF size)
{
    constexpr double maxSide = 32767;
    if (!(size.width() > 0 && size.height() > 0 && size.width() <= maxSide && size.height() <= maxSide)) return {};
    return size;
}

// Parses one page in one call of run(). It keeps a reference to the input, which must outlive it,
// because pictures and objects are copied out of it by offset when their groups close.
class RtfParser {
public:
    RtfParser(const QByteArray& data, QTextDocument& doc, const ReadLimits& limits)
        : m_data(data), m_doc(doc), m_limits(limits), m_cursor(&doc)
    {
    }

    ReadResult run();

private:
    // ---- tokens
    void controlWord(Kw word, bool hasParam, int param);
    void controlSymbol(char c);
    void plainByte(char c);
    void openGroup(qsizetype at);
    bool closeGroup(qsizetype at);  // false at the end of the outermost group

    // ---- text
    void flushBytes();
    void addText(QStringView s);
    void addChar(QChar c) { addText(QStringView(&c, 1)); }
    void addUnicode(int value);
    void flushRun();
    void paragraphEnd();
    void beforeContent();
    void finishDocument();
    int currentCodePage() const;
    QTextCharFormat charFormat(const RdChar& c) const;
    void insertImage(const RdImage& image);
    RdImage pictureImage(const RdPicture& p, qsizetype start, qsizetype end) const;

    RdGroup& top() { return m_groups.back(); }

    const QByteArray& m_data;
    QTextDocument& m_doc;
    ReadLimits m_limits;
    QTextCursor m_cursor;
    ReadResult m_result;
    std::vector<RdGroup> m_groups;
    QHash<int, RdFont> m_fonts;
    // The font number that the name and charset being read belong to; -1 until the font table
    // gives its first \f.
    int m_fontDefining = -1;
    QByteArray m_fontNameBytes;
    QString m_fontName;
    std::vector<QColor> m_colors;
    // -1 marks a component that was not given, which tells an empty colour entry from black.
    int m_red = -1, m_green = -1, m_blue = -1;
    int m_ansi = 932;
    int m_deff = -1;
    // Set by \* and used up by the next control word, which is then skipped with its group if the
    // reader does not know it as a destination.
    bool m_starPending = false;
    int m_skipChars = 0;

    QByteArray m_bytes;  // undecoded text bytes of the current run
    int m_bytesCodePage = 932;
    // Decoded text not yet in the document, all of it in the format of m_runChar.
    QString m_runText;
    RdChar m_runChar;
    RdPara m_para;
    // A paragraph has ended but the next block is not made until content arrives, so a closing
    // \par leaves no empty paragraph behind.
    bool m_parPending = false;
    bool m_blockStarted = false;
    // The list that consecutive bullet paragraphs join. The document owns it.
    QTextList* m_list = nullptr;

    RdPicture m_picture;
    bool m_inObject = false;
    // The first picture in the current object that could be decoded.
    RdImage m_objectImage;
    int m_objw = 0, m_objh = 0;
};

// The code page for the next text byte, from the font in force, or from \deff when the group has
// set none. Fonts missing from the table use the document's code page.
int RtfParser::currentCodePage() const
{
    const RdGroup& g = m_groups.back();
    // A font's name is written in that font's own charset, so a name under \fcharset128 is decoded
    // as code page 932.
    if (g.dest == RdDest::FontTable) {
        const auto it = m_fonts.constFind(m_fontDefining);
        return rdCodePageOfCharset(it == m_fonts.constEnd() ? 1 : it->charset, m_ansi);
    }
    const int font = g.ch.font >= 0 ? g.ch.font : m_deff;
    const auto it = m_fonts.constFind(font);
    return it == m_fonts.constEnd() ? m_ansi : rdCodePageOfCharset(it->charset, m_ansi);
}

// Decodes the waiting bytes and passes them to the innermost group. It has to run before that
// group's format or destination changes, or the text would land under the new state.
void RtfParser::flushBytes()
{
    if (m_bytes.isEmpty()) return;
    const QString s = rdDecodeBytes(m_bytes, m_bytesCodePage);
    m_bytes.clear();
    addText(s);
}

// Sends text where the current group wants it: to the font name, to the run, or nowhere. A change
// of format first writes out the old run, so each run goes in with a single insert.
void RtfParser::addText(QStringView s)
{
    if (s.isEmpty()) return;
    const RdGroup& g = m_groups.back();
    if (g.dest == RdDest::FontTable) {
        m_fontName += s;
        return;
    }
    if (g.dest != RdDest::Text) return;
    beforeContent();
    if (!(g.ch == m_runChar)) {
        flushRun();
        m_runChar = g.ch;
    }
    m_runText += s;
}

// RTF writes the value as a signed 16-bit number, so -10179 becomes 55357, or 0xD83D, the first
// half of a surrogate pair. Halves are added one at a time and meet in m_runText. Control
// characters and values beyond 16 bits are dropped.
void RtfParser::addUnicode(int value)
{
    if (value < 0) value += 65536;
    if (value < 0x20 || value > 0xFFFF) return;
    flushBytes();
    addChar(QChar(char16_t(value)));
}

// Must be called before anything is put in the document, because it makes the block that the last
// paragraph end left pending. The empty formats keep the new paragraph from inheriting the
// alignment, indents or list of the one before.
void RtfParser::beforeContent()
{
    if (m_parPending) {
        flushRun();
        m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        m_parPending = false;
    }
    m_blockStarted = true;
}

// Builds the Qt format for a run. Properties at their default are left unset, so the document's
// defaults apply. Colour 0 and colours outside the table are left out in the same way.
QTextCharFormat RtfParser::charFormat(const RdChar& c) const
{
    QTextCharFormat f;
    const int font = c.font >= 0 ? c.font : -1;
    if (font >= 0) {
        const auto it = m_fonts.constFind(font);
        if (it != m_fonts.constEnd() && !it->name.isEmpty()) f.setFontFamilies(QStringList{it->name});
    }
    if (c.halfPoints > 0) f.setFontPointSize(c.halfPoints / 2.0);
    if (c.bold) f.setFontWeight(QFont::Bold);
    if (c.italic) f.setFontItalic(true);
    if (c.underline) f.setFontUnderline(true);
    if (c.strike) f.setFontStrikeOut(true);
    if (c.vert > 0) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (c.vert < 0) f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (c.raise != 0) {
        f.setProperty(RaiseProperty, c.raise);
        // Qt wants the offset as a percentage of the font size: a raise of 6 half points on 24
        // gives 25. The exact half points stay in RaiseProperty.
        const double size = c.halfPoints > 0 ? c.halfPoints : 2.0 * m_doc.defaultFont().pointSizeF();
        if (size > 0) f.setBaselineOffset(100.0 * c.raise / size);
    }
    if (c.fg > 0 && size_t(c.fg) < m_colors.size() && m_colors[size_t(c.fg)].isValid())
        f.setForeground(m_colors[size_t(c.fg)]);
    if (c.bg > 0 && size_t(c.bg) < m_colors.size() && m_colors[size_t(c.bg)].isValid())
        f.setBackground(m_colors[size_t(c.bg)]);
    return f;
}

void RtfParser::flushRun()
{
    if (m_runText.isEmpty()) return;
    m_cursor.insertText(m_runText, charFormat(m_runChar));
    m_runText.resize(0);  // keeps the buffer for the next run
}

// Ends the current paragraph. The text has to be in the block before the block format and list are
// applied, and beforeContent makes sure that an empty paragraph has a block of its own to receive
// them.
void RtfParser::paragraphEnd()
{
    flushBytes();
    beforeContent();
    flushRun();
    QTextBlockFormat bf;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify};
    bf.setAlignment(aligns[m_para.align & 3]);
    // Fifteen twips make a pixel at 96 dots per inch, so an indent of 720 becomes 48.
    if (m_para.fi) bf.setTextIndent(m_para.fi / 15.0);
    if (m_para.li) bf.setLeftMargin(m_para.li / 15.0);
    if (m_para.ri) bf.setRightMargin(m_para.ri / 15.0);
    m_cursor.setBlockFormat(bf);
    if (m_para.bullet) {
        if (m_list) {
            m_list->add(m_cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            lf.setIndent(0);
            m_list = m_cursor.createList(lf);
        }
    } else {
        // A plain paragraph ends the list, and the next bullet starts a new one.
        m_list = nullptr;
    }
    m_parPending = true;
}

void RtfParser::finishDocument()
{
    flushBytes();
    // Text after the last \par still needs its paragraph format. When a paragraph end is already
    // pending there is nothing left to format, and the pending block is never made.
    if (!m_parPending && m_blockStarted) paragraphEnd();
    flushRun();
}

// Turns a finished picture group into an image. `start` and `end` are the offsets of its braces,
// both included when the source is kept for writing back. PNG and JPEG data is passed on as it is;
// bitmaps and metafiles are encoded as PNG.
RdImage RtfParser::pictureImage(const RdPicture& p, qsizetype start, qsizetype end) const
{
    RdImage img;
    QSize pixels;
    const qint64 maxPixels = m_limits.maxPicturePixels;
    switch (p.kind) {
    case RdPicture::Png:
    case RdPicture::Jpeg: {
        // QBuffer takes a non-const pointer, but opened read-only it does not change the data.
        QBuffer buf(const_cast<QByteArray*>(&p.data));
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, p.kind == RdPicture::Png ? "png" : "jpeg");
        pixels = reader.size();
        // The file is shown as it is, decoded later: its own header must be in bounds now.
        if (!PicturePixelsAllowed(pixels.width(), pixels.height(), maxPixels)) pixels = QSize();
        if (pixels.isValid() && !p.badHex) img.bytes = p.data;
        break;
    }
    case RdPicture::Dib: {
        QImage image;
        if (!p.badHex && DibFits(p.data, maxPixels) && image.loadFromData(DibToBmpFile(p.data), "BMP"))
            img.bytes = EncodePng(image);
        pixels = image.size();
        break;
    }
    case RdPicture::Ddb: {
        const QImage image =
            p.badHex ? QImage() : DecodeDeviceBitmap(p.data, p.picw, p.pich, p.wbmWidthBytes, p.wbmBitsPixel, maxPixels);
        if (!image.isNull()) img.bytes = EncodePng(image);
        pixels = image.size();
        break;
    }
    case RdPicture::Wmf: {
        QImage image;
        const QByteArray dib = p.badHex ? QByteArray() : BitmapOfMetafile(p.data);
        if (!dib.isEmpty() && DibFits(dib, maxPixels) && image.loadFromData(DibToBmpFile(dib), "BMP"))
            img.bytes = EncodePng(image);
        pixels = image.size();
        break;
    }
    default: break;
    }
    const double sx = p.scalex > 0 ? p.scalex / 100.0 : 1.0;
    const double sy = p.scaley > 0 ? p.scaley / 100.0 : 1.0;
    // The goal size is preferred, scaled and turned from twips to pixels: 1440 at 50 percent gives
    // 48. The picture's own pixel size comes next, and for PNG and JPEG the stated \picw and \pich
    // last.
    if (p.goalw > 0 && p.goalh > 0) img.size = rdShownSize(QSizeF(p.goalw * sx / 15.0, p.goalh * sy / 15.0));
    if (!img.size.isValid() && pixels.isValid()) img.size = rdShownSize(QSizeF(pixels.width() * sx, pixels.height() * sy));
    if (!img.size.isValid() && p.picw > 0 && p.pich > 0 && (p.kind == RdPicture::Png || p.kind == RdPicture::Jpeg))
        img.size = rdShownSize(QSizeF(p.picw * sx, p.pich * sy));
    if (img.bytes.isEmpty()) {
        // Shown as a placeholder, written back as it came.
        if (!img.size.isValid() || img.size.isEmpty()) img.size = QSizeF(32, 32);
        img.bytes = PlaceholderPng(img.size.toSize());
        img.raw = m_data.mid(start, end - start + 1);
    }
    return img;
}

// Stores the encoded file as a document resource and inserts an image that refers to it by name.
// The waiting run goes in first so that the picture lands behind the text that came before it.
void RtfParser::insertImage(const RdImage& image)
{
    if (m_groups.size() < 1) return;
    beforeContent();
    flushRun();
    const QString name = QStringLiteral("%1:%2").arg(QLatin1String(ImageScheme)).arg(++rdImageCounter);
    m_doc.addResource(QTextDocument::ImageResource, QUrl(name), image.bytes);
    QTextImageFormat f;
    f.setName(name);
    if (image.size.isValid()) {
        f.setWidth(image.size.width());
        f.setHeight(image.size.height());
    }
    if (!image.raw.isEmpty()) f.setProperty(RawRtfProperty, image.raw);
    m_cursor.insertImage(f);
}

// The bytes gathered so far belong to the outer group and are decoded before the new one covers
// it. The ownership flags are cleared in the copy, so only the group that holds \pict or \object
// itself finishes the picture or object.
void RtfParser::openGroup(qsizetype at)
{
    flushBytes();
    RdGroup g = m_groups.back();
    g.start = at;
    g.ownsPicture = false;
    g.ownsObject = false;
    m_groups.push_back(g);
}

bool RtfParser::closeGroup(qsizetype at)
{
    flushBytes();
    // The outermost group stays on the stack, as run() still needs it to finish the document.
    if (m_groups.size() == 1) return false;  // the end of the page
    RdGroup g = m_groups.back();
    if (g.dest == RdDest::FontTable && m_fontDefining >= 0 && (!m_fontName.isEmpty() || !m_fontNameBytes.isEmpty())) {
        // A font entry closed without its ";".
        m_fonts[m_fontDefining].name = m_fontName.trimmed();
        m_fontName.clear();
    }
    m_groups.pop_back();
    // The group is already popped, so the destination tested below is that of the surrounding
    // group.
    if (g.ownsPicture) {
        RdImage image = pictureImage(m_picture, g.start, at);
        m_picture = RdPicture();
        if (m_inObject) {
            // Inside an object a picture is held back for the object to show. The first one that
            // decoded wins, and placeholders are not taken.
            if (m_objectImage.bytes.isEmpty() && image.raw.isEmpty()) m_objectImage = image;
        } else if (!m_groups.empty() && (m_groups.back().dest == RdDest::Text)) {
            insertImage(image);
        }
    }
    if (g.ownsObject) {
        m_inObject = false;
        RdImage image = m_objectImage;
        if (image.bytes.isEmpty()) {
            image.size = m_objw > 0 && m_objh > 0 ? rdShownSize(QSizeF(m_objw / 15.0, m_objh / 15.0)) : QSizeF();
            if (!image.size.isValid()) image.size = QSizeF(32, 32);
            image.bytes = PlaceholderPng(image.size.toSize());
        }
        // Keeps the whole object group, braces included, even when a real picture is shown, so
        // that the writer can put the object back and not just its picture.
        image.raw = m_data.mid(g.start, at - g.start + 1);
        m_objectImage = RdImage();
        if (!m_groups.empty() && m_groups.back().dest == RdDest::Text) insertImage(image);
    }
    return true;
}

// Takes one content byte, from the text itself or from an escape, and uses it as the group's
// destination asks. Text and font name bytes are gathered in m_bytes for decoding.
void RtfParser::plainByte(char c)
{
    RdGroup& g = top();
    // Line breaks in the source carry no text. They are dropped before the fallback count, so they
    // do not use it up.
    if (c == '\r' || c == '\n') return;
    if (m_skipChars > 0) {
        --m_skipChars;
        return;
    }
    switch (g.dest) {
    case RdDest::Picture: {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return;
        if (v < 0) {
            m_picture.badHex = true;
            return;
        }
        if (m_picture.data.size() >= m_limits.maxPictureBytes) {
            m_picture.tooBig = true;
            m_picture.badHex = true;
            return;
        }
        if (m_picture.nibble < 0) {
            m_picture.nibble = v;
        } else {
            // The first digit is the high half: '4' and then '1' give 0x41.
            m_picture.data.append(char(m_picture.nibble << 4 | v));
            m_picture.nibble = -1;
        }
        return;
    }
    case RdDest::FontTable:
        if (c == ';') {
            // Moves the last bytes of the name into m_fontName before it is stored.
            flushBytes();
            if (m_fontDefining >= 0) m_fonts[m_fontDefining].name = m_fontName.trimmed();
            m_fontName.clear();
            return;
        }
        break;
    case RdDest::ColorTable:
        if (c == ';') {
            // An entry with no components is kept as an invalid colour, so that later ones keep
            // their numbers: in "{\colortbl;\red255\green0\blue0;}" entry 0 is invalid and \cf1
            // finds red.
            m_colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                   ? QColor()
                                   : QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    case RdDest::Text: break;
    default: return;
    }
    const int cp = currentCodePage();
    // Bytes are gathered only while the code page stays the same. This lets the two halves of a
    // double-byte character, often written as separate escapes such as \'82\'a0, be decoded
    // together.
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage) flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(c);
}

void RtfParser::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}': plainByte(c); return;  // may be a trail byte of a double-byte character
    case '*': m_starPending = true; return;
    case '~': flushBytes(); addChar(QChar(0x00A0)); return;
    case '_': flushBytes(); addChar(QChar(0x2011)); return;
    case '-': return;
    case '\r':
    case '\n':
        // A backslash before a line break means the same as \par.
        if (top().dest == RdDest::Text) paragraphEnd();
        return;
    default: flushBytes(); return;
    }
}

// Acts on one control word. The order of the tests matters: destinations come first, then the
// skipping of unknown starred groups, then the words of special destinations, and only then
// formatting and text. `g` refers into the group stack, so nothing called from here may open or
// close a group while it is in use.
void RtfParser::controlWord(Kw k, bool hasParam, int param)
{
    RdGroup& g = top();
    const bool star = std::exchange(m_starPending, false);
    // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParam || param != 0;
    // The waiting bytes were written under the old format and must be decoded before this word
    // changes it.
    flushBytes();

    // Destinations.
    if (k == Kw::fonttbl) { g.dest = RdDest::FontTable; return; }
    if (k == Kw::colortbl) { g.dest = RdDest::ColorTable; m_colors.clear(); return; }
    if (k == Kw::pict) {
        if (g.dest == RdDest::Skip) return;
        if (g.dest != RdDest::Text && g.dest != RdDest::ObjResult) { g.dest = RdDest::Skip; return; }
        g.dest = RdDest::Picture;
        g.ownsPicture = true;
        m_picture = RdPicture();
        return;
    }
    if (k == Kw::object) {
        // An object within an object is skipped; the outer one keeps its source along with its
        // own.
        if (g.dest != RdDest::Text || m_inObject) { g.dest = RdDest::Skip; return; }
        g.dest = RdDest::Object;
        g.ownsObject = true;
        m_inObject = true;
        m_objw = m_objh = 0;
        m_objectImage = RdImage();
        return;
    }
    if (k == Kw::result) {
        if (g.dest == RdDest::Object) g.dest = RdDest::ObjResult;
        return;
    }
    if (k == Kw::shppict || k == Kw::fldrslt) return;  // the group's text is the page's
    if (k == Kw::pn) {
        // The bullet mark outlives this group, because paragraph state is not restored by braces.
        // It applies to the paragraph the \pn group stands in and lasts until \pard.
        if (g.dest == RdDest::Text) m_para.bullet = true;
        g.dest = RdDest::Skip;
        return;
    }
    if (k == Kw::pntext || k == Kw::nonshppict || k == Kw::fldinst || k == Kw::stylesheet || k == Kw::info ||
        k == Kw::header || k == Kw::footer || k == Kw::footnote || k == Kw::listtable || k == Kw::listoverridetable ||
        k == Kw::rsidtbl || k == Kw::generator || k == Kw::xmlnstbl || k == Kw::themedata || k == Kw::colorschememapping ||
        k == Kw::latentstyles || k == Kw::datastore || k == Kw::filetbl || k == Kw::revtbl || k == Kw::objdata ||
        k == Kw::objclass || k == Kw::bkmkstart || k == Kw::bkmkend || k == Kw::pgdsctbl || k == Kw::userprops) {
        g.dest = RdDest::Skip;
        return;
    }
    // Reached only by words not handled above, so a starred group with a known destination, such
    // as \*\shppict, is still read.
    if (star) {
        g.dest = RdDest::Skip;
        return;
    }

    if (g.dest == RdDest::Skip) return;

    if (g.dest == RdDest::Picture) {
        RdPicture& p = m_picture;
        if (k == Kw::pngblip) p.kind = RdPicture::Png;
        else if (k == Kw::jpegblip) p.kind = RdPicture::Jpeg;
        else if (k == Kw::dibitmap) p.kind = RdPicture::Dib;
        else if (k == Kw::wbitmap) p.kind = RdPicture::Ddb;
        else if (k == Kw::wmetafile) p.kind = RdPicture::Wmf;
        else if (k == Kw::emfblip || k == Kw::macpict || k == Kw::pmmetafile) p.kind = RdPicture::Other;
        else if (k == Kw::picw) p.picw = param;
        else if (k == Kw::pich) p.pich = param;
        else if (k == Kw::picwgoal) p.goalw = param;
        else if (k == Kw::pichgoal) p.goalh = param;
        else if (k == Kw::picscalex) p.scalex = param;
        else if (k == Kw::picscaley) p.scaley = param;
        else if (k == Kw::wbmwidthbytes) p.wbmWidthBytes = param;
        else if (k == Kw::wbmbitspixel) p.wbmBitsPixel = param;
        return;
    }
    if (g.dest == RdDest::Object || g.dest == RdDest::ObjResult) {
        if (k == Kw::objw) m_objw = param;
        else if (k == Kw::objh) m_objh = param;
        // A result goes on to the formatting words below, but those that add text are stopped by
        // the destination test further down.
        if (g.dest == RdDest::Object) return;
    }
    if (g.dest == RdDest::FontTable) {
        if (k == Kw::f) {
            m_fontDefining = param;
            // Starts a fresh entry, so a number defined twice keeps the later definition.
            m_fonts[param] = RdFont();
            m_fontName.clear();
        } else if (k == Kw::fcharset) {
            if (m_fontDefining >= 0) m_fonts[m_fontDefining].charset = param;
        } else if (k == Kw::u) {
            addUnicode(param);
            m_skipChars = g.uc;
        } else if (k == Kw::uc) {
            g.uc = qBound(0, param, 10);
        }
        return;
    }
    if (g.dest == RdDest::ColorTable) {
        if (k == Kw::red) m_red = param;
        else if (k == Kw::green) m_green = param;
        else if (k == Kw::blue) m_blue = param;
        return;
    }

    // Header.
    if (k == Kw::ansicpg) { if (param > 0) m_ansi = param; return; }
    if (k == Kw::deff) { m_deff = param; return; }

    // Unicode.
    if (k == Kw::uc) { g.uc = qBound(0, param, 10); return; }
    if (k == Kw::u) {
        addUnicode(param);
        m_skipChars = g.uc;
        return;
    }

    // Characters.
    RdChar& c = g.ch;
    if (k == Kw::plain) { c = RdChar(); return; }
    if (k == Kw::f) { c.font = param; return; }
    // Without a number the size is 24 half points, or 12 points.
    if (k == Kw::fs) { c.halfPoints = hasParam ? qBound(0, param, 3276) : 24; return; }
    if (k == Kw::b) { c.bold = on; return; }
    if (k == Kw::i) { c.italic = on; return; }
    if (k == Kw::ul || k == Kw::uld || k == Kw::uldb || k == Kw::ulw || k == Kw::uldash || k == Kw::ulth || k == Kw::ulwave) {
        c.underline = on;
        return;
    }
    if (k == Kw::ulnone) { c.underline = false; return; }
    if (k == Kw::strike || k == Kw::striked) { c.strike = on; return; }
    if (k == Kw::super) { c.vert = 1; return; }
    if (k == Kw::sub) { c.vert = -1; return; }
    if (k == Kw::nosupersub) { c.vert = 0; return; }
    if (k == Kw::up) { c.raise = hasParam ? qBound(-1000, param, 1000) : 6; return; }
    if (k == Kw::dn) { c.raise = -(hasParam ? qBound(-1000, param, 1000) : 6); return; }
    if (k == Kw::cf) { c.fg = param; return; }
    if (k == Kw::highlight || k == Kw::cb || k == Kw::chcbpat) { c.bg = param; return; }

    // Paragraphs.
    if (k == Kw::pard) { m_para = RdPara(); return; }
    if (k == Kw::ql) { m_para.align = 0; return; }
    if (k == Kw::qr) { m_para.align = 1; return; }
    if (k == Kw::qc) { m_para.align = 2; return; }
    if (k == Kw::qj || k == Kw::qd) { m_para.align = 3; return; }
    if (k == Kw::fi) { m_para.fi = qBound(-100000, param, 100000); return; }
    if (k == Kw::li || k == Kw::lin) { m_para.li = qBound(-100000, param, 100000); return; }
    if (k == Kw::ri || k == Kw::rin) { m_para.ri = qBound(-100000, param, 100000); return; }
    if (k == Kw::pnlvlblt) { m_para.bullet = true; return; }
    // From here on the words add content, which only a text group may do.
    if (g.dest != RdDest::Text) return;
    if (k == Kw::par || k == Kw::sect || k == Kw::page) { paragraphEnd(); return; }
    if (k == Kw::tab) { addChar(QChar(u'\t')); return; }
    // Breaks the line inside the same block, so the paragraph format and bullet cover both lines.
    if (k == Kw::line) { addChar(QChar(QChar::LineSeparator)); return; }
    if (k == Kw::emdash) { addChar(QChar(0x2014)); return; }
    if (k == Kw::endash) { addChar(QChar(0x2013)); return; }
    if (k == Kw::bullet) { addChar(QChar(0x2022)); return; }
    if (k == Kw::lquote) { addChar(QChar(0x2018)); return; }
    if (k == Kw::rquote) { addChar(QChar(0x2019)); return; }
    if (k == Kw::ldblquote) { addChar(QChar(0x201C)); return; }
    if (k == Kw::rdblquote) { addChar(QChar(0x201D)); return; }
    if (k == Kw::emspace) { addChar(QChar(0x2003)); return; }
    if (k == Kw::enspace) { addChar(QChar(0x2002)); return; }
}

// Walks the input once, sending braces, control words and plain bytes to the methods above. It
// then closes what is still open and finishes the document, so damaged input yields the part read
// so far.
ReadResult RtfParser::run()
{
    m_result.rich = true;
    m_groups.reserve(64);
    // One edit block for the whole page, as setHtml does: outside one, every
    // insert lays out its paragraph again to place the cursor, which makes
    // reading a long paragraph quadratic.
    m_cursor.beginEditBlock();
    const char* d = m_data.constData();
    const qsizetype n = m_data.size();
    qsizetype i = 0;
    while (i < n && d[i] != '{') ++i;
    bool closed = false;
    bool started = false;
    while (i < n) {
        const char c = d[i];
        if (c == '{') {
            if (!started) {
                m_groups.push_back(RdGroup());
                m_groups.back().start = i;
                started = true;
            } else {
                // Stops before another group is pushed, so the stack cannot grow past the limit
                // however many braces the input holds.
                if (int(m_groups.size()) >= m_limits.maxDepth) {
                    m_result.ok = false;
                    m_result.damaged = true;
                    m_result.message = QStringLiteral("書式の入れ子が深すぎるため、読み込めませんでした。");
                    break;
                }
                openGroup(i);
            }
            ++i;
            continue;
        }
        if (c == '}') {
            // Fallback text does not reach past the end of its group.
            if (m_skipChars > 0) m_skipChars = 0;
            if (!closeGroup(i)) {
                closed = true;
                break;
            }
            ++i;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n) break;
            const char s = d[i];
            if ((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z')) {
                const qsizetype b = i;
                while (i < n && i - b < 32 && ((d[i] >= 'a' && d[i] <= 'z') || (d[i] >= 'A' && d[i] <= 'Z'))) ++i;
                const Kw word = rdKeyword(std::string_view(d + b, size_t(i - b)));
                bool hasParam = false;
                bool neg = false;
                qint64 param = 0;
                // The minus belongs to the word only when a digit follows; otherwise it is text.
                if (i < n && d[i] == '-' && i + 1 < n && d[i + 1] >= '0' && d[i + 1] <= '9') {
                    neg = true;
                    ++i;
                }
                const qsizetype db = i;
                while (i < n && d[i] >= '0' && d[i] <= '9') {
                    // Ten digits fit easily in 64 bits. Further digits are read past but not
                    // counted, and the clamp below brings the value into the range of an int.
                    if (i - db < 10) param = param * 10 + (d[i] - '0');
                    ++i;
                }
                hasParam = i > db;
                if (i >= n || (d[i] == '-' && i + 1 >= n)) break;  // a word cut by the end of the data may be cut short
                // One space after a word is its delimiter and not text; a second space would be
                // kept.
                if (d[i] == ' ') ++i;
                param = qBound(qint64(-2147483647), neg ? -param : param, qint64(2147483647));
                if (word == Kw::bin) {
                    // The bytes after \bin are raw and may contain braces or backslashes, so they
                    // are stepped over by count and never scanned as RTF.
                    qsizetype len = hasParam && param > 0 ? qsizetype(param) : 0;
                    if (len > n - i) {
                        len = n - i;
                        m_result.damaged = true;
                    }
                    if (top().dest == RdDest::Picture) {
                        if (m_picture.data.size() + len <= m_limits.maxPictureBytes) m_picture.data.append(d + i, len);
                        else m_picture.badHex = true;
                    }
                    i += len;
                    m_starPending = false;
                    continue;
                }
                if (m_skipChars > 0 && word != Kw::u) {
                    // A control word ends the fallback of \u.
                    m_skipChars = 0;
                }
                controlWord(word, hasParam, int(param));
                continue;
            }
            if (s == '\'') {
                auto hex = [](char h) {
                    if (h >= '0' && h <= '9') return h - '0';
                    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                    return -1;
                };
                const int hi = i + 1 < n ? hex(d[i + 1]) : -1;
                const int lo = i + 2 < n ? hex(d[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    m_result.damaged = true;
                    // `i` stands on the quote. With one good digit both are dropped, so "\'8z"
                    // goes on at "z"; otherwise only the quote is.
                    i += hi >= 0 ? 2 : 1;  // drop the half escape
                    continue;
                }
                i += 3;
                if (top().dest == RdDest::Picture) continue;
                plainByte(char(hi << 4 | lo));
                continue;
            }
            ++i;
            // An escaped brace or backslash counts as one fallback character.
            if (m_skipChars > 0 && (s == '\\' || s == '{' || s == '}')) {
                --m_skipChars;
                continue;
            }
            controlSymbol(s);
            continue;
        }
        if (m_groups.back().dest == RdDest::Picture && m_skipChars == 0) {
            // A picture's hex digits, read in one sweep.
            static const auto table = [] {
                std::array<signed char, 256> t{};
                t.fill(-1);
                for (int k = 0; k < 10; ++k) t['0' + k] = char(k);
                for (int k = 0; k < 6; ++k) t['a' + k] = t['A' + k] = char(10 + k);
                // -2 marks white space to pass over; -1, everywhere else, ends the sweep.
                t[' '] = t['\r'] = t['\n'] = t['\t'] = -2;
                return t;
            }();
            RdPicture& p = m_picture;
            // Two digits make a byte, so half the remaining input is the most this picture can
            // need. Reserving it once avoids repeated growth, and it is done only within the
            // picture limit.
            if (p.data.capacity() < (n - i) / 2 && (n - i) / 2 <= m_limits.maxPictureBytes) p.data.reserve((n - i) / 2);
            while (i < n) {
                const signed char v = table[uchar(d[i])];
                if (v == -1) break;
                ++i;
                if (v == -2) continue;
                if (p.nibble < 0) {
                    p.nibble = v;
                } else if (p.data.size() < m_limits.maxPictureBytes) {
                    p.data.append(char(p.nibble << 4 | v));
                    p.nibble = -1;
                } else {
                    // The remaining digits are still read, so parsing goes on behind the picture,
                    // but nothing more is stored.
                    p.tooBig = p.badHex = true;
                    p.nibble = -1;
                }
            }
            // A stray character goes to plainByte, which marks the data as bad. Backslashes and
            // braces are left to the main loop.
            if (i < n && d[i] != '\\' && d[i] != '{' && d[i] != '}') {
                plainByte(d[i]);
                ++i;
            }
            continue;
        }
        plainByte(c);
        ++i;
    }
    if (!closed) m_result.damaged = true;
    // Close what the input left open, so pictures and objects read so far stay.
    if (m_result.ok) {
        while (m_groups.size() > 1) closeGroup(n - 1);
    } else {
        // After the depth limit the inner groups are dropped without building their pictures or
        // objects.
        m_groups.resize(1);
    }
    if (!m_groups.empty()) {
        // The outermost group may have been given another destination, in which case the last text
        // would be thrown away.
        m_groups.back().dest = RdDest::Text;
        finishDocument();
    }
    m_cursor.endEditBlock();
    // Done at the end because \deff normally comes before the font table that gives the font its
    // name.
    if (m_deff >= 0) {
        const auto it = m_fonts.constFind(m_deff);
        if (it != m_fonts.constEnd() && !it->name.isEmpty()) {
            QFont f = m_doc.defaultFont();
            f.setFamilies(QStringList{it->name});
            m_doc.setDefaultFont(f);
        }
    }
    if (m_result.damaged && m_result.message.isEmpty())
        m_result.message = QStringLiteral("日記の書式の一部が壊れているため、読める所まで読み込みました。");
    return m_result;
}

}  // namespace

// Accepts white space before the opening brace, and looks at no more than the first five
// characters after it.
bool IsRichText(const QByteArray& data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t')) ++i;
    return data.mid(i, 5) == "{\\rtf";
}

QString DecodePlainText(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
    // Halving the byte count drops an odd byte at the end.
    if (data.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 2), (data.size() - 2) / 2);
    // Stateless, so a sequence cut off at the end counts as an error and is not held back for more
    // input. Bytes such as 82 A0 are not valid UTF-8 and go on to CP932.
    auto toUtf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result becomes a QString, so this must not be `auto`:
    // hasError() below would then be asked before anything was decoded.
    const QString utf8 = toUtf8(data);
    if (!toUtf8.hasError()) return utf8;
    return Cp932::decode(data);
}

// Replaces the document's contents in either case. `rich` in the result tells the caller which way
// the data was read.
ReadResult ReadRtf(const QByteArray& data, QTextDocument& doc, const ReadLimits& limits)
{
    doc.clear();
    if (!IsRichText(data)) {
        QTextCursor c(&doc);
        QString text = DecodePlainText(data);
        // The pair is replaced first; otherwise "\r\n" would turn into two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        c.insertText(text);
        ReadResult r;
        r.rich = false;
        return r;
    }
    RtfParser parser(data, doc, limits);
    return parser.run();
}

}  // namespace zk::rtf
