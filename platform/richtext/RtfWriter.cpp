/*
 * Turns a QTextDocument into RTF, or into plain text. WriteRtf walks the blocks and their
 * fragments once, writing the body into one RtfOut while WrTables collects the fonts and colours
 * the runs use. The header goes into a second RtfOut afterwards, because its tables are complete
 * only when the last run is written, and the body is then copied in behind it. RtfOut remembers
 * whether a control word is still open, so that a space is added only where the next character
 * would be read as part of it.
 */
#include "RtfWriter.h"

#include "Cp932.h"
#include "RichTextFormat.h"
#include "RtfPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zk::rtf {

namespace {

// RTF being written. The bytes go to a std::string, whose appends are inline
// and grow geometrically, and a character's CP932 fallback is worked out once
// per page rather than once per occurrence.
class RtfOut {
public:
    std::string out;

    void word(std::string_view w)
    {
        out.append(w);
        m_delim = true;
    }
    void word(std::string_view w, qint64 n)
    {
        out.append(w);
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        out.append(digits, r.ptr);
        m_delim = true;
    }
    // Adds no space, so after a control word the bytes must begin with something that can't extend
    // it, such as a brace, a semicolon or a line break.
    void raw(QByteArrayView b)
    {
        out.append(b.data(), size_t(b.size()));
        m_delim = false;
    }
    void open() { raw("{"); }
    void close() { raw("}"); }
    void hexByte(uchar b)
    {
        static const char digits[] = "0123456789abcdef";
        const char esc[4] = {'\\', '\'', digits[b >> 4], digits[b & 15]};
        out.append(esc, 4);
        m_delim = false;
    }
    // A letter, digit or hyphen right after a control word would be read as more of it, and a
    // space would be swallowed as its end. After \b, an "a" is therefore written as "\b a", and a
    // space as two spaces.
    void literal(char c)
    {
        if (m_delim && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-'))
            out.push_back(' ');
        out.push_back(c);
        m_delim = false;
    }
    // Text of a run; `uc` is the fallback count in force and follows the writes.
    void text(QStringView s, int& uc)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar ch = s[i];
            const char16_t u = ch.unicode();
            if (u == '\t') {
                word("\\tab");
            } else if (u == QChar::LineSeparator) {
                word("\\line");
            } else if (u == '\\' || u == '{' || u == '}') {
                out.push_back('\\');
                out.push_back(char(u));
                m_delim = false;
            } else if (u >= 0x20 && u < 0x7F) {
                literal(char(u));
            } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
                // wrPicture writes the pictures, so their placeholder character is dropped here
                // along with the control characters.
                continue;
            } else {
                const QByteArray& fallback = fallbackOf(ch);
                if (int(fallback.size()) != uc) {
                    uc = int(fallback.size());
                    word("\\uc", uc);
                }
                word("\\u", u > 32767 ? qint64(u) - 65536 : qint64(u));
                for (const char b : fallback) {
                    // The second byte of a CP932 character can be a backslash or a brace, as in 表
                    // (95 5c), and written bare it would start a control word or a group.
                    if (uchar(b) >= 0x80 || b == '\\' || b == '{' || b == '}') hexByte(uchar(b));
                    else literal(b);
                }
            }
        }
    }

private:
    // The CP932 bytes that stand for a UTF-16 unit where \u is not read.
    const QByteArray& fallbackOf(QChar ch)
    {
        // The reference returned stays valid as the map grows, since an unordered_map doesn't move
        // its elements. Half a surrogate pair has no CP932 form and gets one question mark.
        const auto found = m_fallbacks.find(ch.unicode());
        if (found != m_fallbacks.end()) return found->second;
        QByteArray bytes;
        if (ch.isHighSurrogate() || ch.isLowSurrogate()) bytes = "?";
        else bytes = Cp932::encode(QStringView(&ch, 1));
        return m_fallbacks.emplace(ch.unicode(), bytes).first->second;
    }

    bool m_delim = false;
    std::unordered_map<char16_t, QByteArray> m_fallbacks;
};

QString wrFamily(const QTextCharFormat& f)
{
    const QStringList fams = f.fontFamilies().toStringList();
    return fams.isEmpty() ? QString() : fams.first();
}

// Fonts and colours in order of first use. Entries are only appended, so a number already written
// into the body stays right.
struct WrTables {
    QStringList fonts;
    std::vector<QColor> colors;  // index 1..n in RTF

    int font(const QString& name)
    {
        qsizetype i = fonts.indexOf(name);
        if (i < 0) {
            fonts << name;
            i = fonts.size() - 1;
        }
        return int(i);
    }
    int color(const QColor& c)
    {
        // rgb() leaves out alpha, so colours that differ only in transparency share an entry.
        // Numbers start at 1 because entry 0 is the automatic colour.
        const QRgb rgb = c.rgb();
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == rgb) return int(i) + 1;
        colors.push_back(c);
        return int(colors.size());
    }
};

// JPEG and PNG bytes pass through unchanged; other data is decoded and stored as PNG. The caller
// must start `jpeg` at false, as it is only ever set to true here. An empty result means no usable
// image, and wrPicture then writes nothing.
QByteArray wrImageBytes(const QTextDocument& doc, const QString& name, bool& jpeg)
{
    const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QByteArray bytes;
    if (v.userType() == QMetaType::QByteArray) {
        bytes = v.toByteArray();
        if (IsJpeg(bytes)) {
            jpeg = true;
            return bytes;
        }
        if (bytes.startsWith("\x89PNG")) return bytes;
        QImage img;
        if (!img.loadFromData(bytes)) return {};
        return EncodePng(img);
    }
    if (v.userType() == QMetaType::QImage) return EncodePng(v.value<QImage>());
    if (v.userType() == QMetaType::QPixmap) return EncodePng(v.value<QPixmap>().toImage());
    return {};
}

void wrPicture(RtfOut& o, const QTextDocument& doc, const QTextImageFormat& f)
{
    // A picture kept as its source RTF goes out as it came, whatever image resource its name
    // refers to.
    const QVariant raw = f.property(RawRtfProperty);
    if (raw.isValid() && !raw.toByteArray().isEmpty()) {
        o.raw(raw.toByteArray());
        return;
    }
    bool jpeg = false;
    const QByteArray bytes = wrImageBytes(doc, f.name(), jpeg);
    if (bytes.isEmpty()) return;
    QBuffer buf(const_cast<QByteArray*>(&bytes));
    buf.open(QIODevice::ReadOnly);
    const QSize px = QImageReader(&buf).size();
    const double w = f.width() > 0 ? f.width() : px.width();
    const double h = f.height() > 0 ? f.height() : px.height();
    o.open();
    o.word("\\pict");
    o.word(jpeg ? "\\jpegblip" : "\\pngblip");
    o.word("\\picw", px.width());
    o.word("\\pich", px.height());
    // Goal sizes are in twips: 1440 to the inch over 96 pixels to the inch is 15, so 40 pixels
    // give 600.
    o.word("\\picwgoal", qRound64(w * 15));
    o.word("\\pichgoal", qRound64(h * 15));
    // The line break ends \pichgoal; hex digits directly behind it would be read as part of its
    // number.
    o.raw("\r\n");
    static const char digits[] = "0123456789abcdef";
    // A CR LF follows each full 64 bytes, so 130 bytes take 260 digits and two breaks, 264
    // characters. The loop must fill exactly that many, as it writes through a bare pointer.
    const qsizetype lines = bytes.size() / 64;
    const size_t at = o.out.size();
    o.out.resize(at + size_t(bytes.size() * 2 + lines * 2));
    char* out = o.out.data() + at;
    const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        *out++ = digits[in[i] >> 4];
        *out++ = digits[in[i] & 15];
        if (i % 64 == 63) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    o.close();
}

// Writes no word that turns a property off, so the caller has to open a new group for each run and
// close it after the text.
void wrCharProps(RtfOut& o, WrTables& t, const QTextCharFormat& f)
{
    const QString fam = wrFamily(f);
    if (!fam.isEmpty()) o.word("\\f", t.font(fam));
    // \fs counts half points, so 10.5 points become 21.
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        o.word("\\fs", qRound64(f.fontPointSize() * 2));
    if (f.fontWeight() >= QFont::DemiBold) o.word("\\b");
    if (f.fontItalic()) o.word("\\i");
    if (f.fontUnderline()) o.word("\\ul");
    if (f.fontStrikeOut()) o.word("\\strike");
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) o.word("\\super");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) o.word("\\sub");
    const int raise = f.property(RaiseProperty).toInt();
    if (raise > 0) o.word("\\up", raise);
    if (raise < 0) o.word("\\dn", -raise);
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        o.word("\\cf", t.color(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        o.word("\\highlight", t.color(f.background().color()));
}

void wrFontName(RtfOut& o, const QString& name)
{
    int unmappable = 0;
    const QByteArray bytes = Cp932::encode(name, &unmappable);
    if (unmappable == 0) {
        for (const char b : bytes) {
            if (uchar(b) >= 0x80 || b == '\\' || b == '{' || b == '}' || b == ';') o.hexByte(uchar(b));
            else o.literal(b);
        }
    } else {
        int uc = 1;
        o.text(name, uc);
    }
}

}  // namespace

QByteArray WriteRtf(const QTextDocument& doc)
{
    WrTables tables;
    const QString deff = doc.defaultFont().family();
    // Takes index 0 before any run can, which is what \deff0 in the header points to.
    tables.font(deff);
    RtfOut body;
    body.out.reserve(size_t(doc.characterCount()) * 8 + 256);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        body.word("\\pard");
        if (b.textList()) {
            // The \pntext group carries the bullet as text for readers that don't know \pn. Every
            // list is written with a bullet, whatever its style.
            body.raw("{\\pntext\\bullet\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\bullet}}");
        }
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignRight) body.word("\\qr");
        else if (a & Qt::AlignHCenter) body.word("\\qc");
        else if (a & Qt::AlignJustify) body.word("\\qj");
        if (qRound64(bf.textIndent() * 15)) body.word("\\fi", qRound64(bf.textIndent() * 15));
        if (qRound64(bf.leftMargin() * 15)) body.word("\\li", qRound64(bf.leftMargin() * 15));
        if (qRound64(bf.rightMargin() * 15)) body.word("\\ri", qRound64(bf.rightMargin() * 15));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat cf = frag.charFormat();
            const QString text = frag.text();
            if (cf.isImageFormat()) {
                // Neighbouring pictures with equal formats can share one fragment, with one
                // placeholder character for each, so a picture is written per character.
                for (qsizetype i = 0; i < text.size(); ++i)
                    if (text[i] == QChar::ObjectReplacementCharacter) wrPicture(body, doc, cf.toImageFormat());
                continue;
            }
            body.open();
            wrCharProps(body, tables, cf);
            int uc = 1;
            body.text(text, uc);
            body.close();
        }
        body.word("\\par");
        body.raw("\r\n");
    }

    RtfOut o;
    o.out.reserve(body.out.size() + 512);
    o.word("{\\rtf1\\ansi\\ansicpg932\\deff0");
    o.open();
    o.word("\\fonttbl");
    for (qsizetype i = 0; i < tables.fonts.size(); ++i) {
        o.open();
        o.word("\\f", i);
        o.word("\\fnil");
        o.word("\\fcharset128");
        o.raw(" ");
        wrFontName(o, tables.fonts[i]);
        o.raw(";");
        o.close();
    }
    o.close();
    if (!tables.colors.empty()) {
        o.open();
        o.word("\\colortbl");
        // The empty entry 0, the automatic colour, which puts the first collected colour at 1.
        o.raw(" ;");
        for (const QColor& c : tables.colors) {
            o.word("\\red", c.red());
            o.word("\\green", c.green());
            o.word("\\blue", c.blue());
            o.raw(";");
        }
        o.close();
    }
    o.raw("\r\n");
    o.word("\\uc1");
    o.raw(" ");
    o.raw(QByteArrayView(body.out.data(), qsizetype(body.out.size())));
    o.raw("}\r\n");
    return QByteArray(o.out.data(), qsizetype(o.out.size()));
}

QString PlainText(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The break goes before each block but the first, so none trails the last paragraph. Line
        // breaks inside a paragraph also become CR LF and can't be told from paragraph ends.
        if (b != doc.begin()) out += QStringLiteral("\r\n");
        QString t = b.text();
        t.remove(QChar::ObjectReplacementCharacter);
        t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        out += t;
    }
    return out;
}

}  // namespace zk::rtf
