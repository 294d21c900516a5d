// Damaged rich text: the reader gives a page or a clean error, in bounded
// time, and keeps the text it could read.
#include "RtfReader.h"
#include "RtfWriter.h"
#include "RichTextFormat.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zk::rtf;

namespace {

QByteArray dmLoad(const char* name)
{
    QFile f(QStringLiteral(ZK_RTF_SAMPLES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Trailing replacement characters are dropped, so a page that ends in a half-read character can
// still be compared with the start of the whole text.
QString dmText(const QTextDocument& doc)
{
    QString t = PlainText(doc);
    while (t.endsWith(QChar(0xFFFD))) t.chop(1);
    return t;
}

// Reads each sample at many lengths. Whatever a shortened file yields must be the beginning of the
// full file's text, so the reader may lose the end but not invent or reorder anything.
TEST(RtfDamaged, ACutFileReadsAsFarAsItGoes)
{
    for (const char* name : {"styles.rtf", "sjis.rtf", "unicode.rtf", "pictures.rtf", "object.rtf", "bin.rtf", "bullets.rtf"}) {
        const QByteArray full = dmLoad(name);
        QTextDocument whole;
        ReadRtf(full, whole);
        const QString wholeText = PlainText(whole);
        // Five bytes are just "{\rtf", the least that counts as rich text. Files over 2000 bytes
        // are cut at every seventh length to keep the number of reads down.
        for (qsizetype cut = 5; cut < full.size(); cut += full.size() > 2000 ? 7 : 1) {
            QTextDocument doc;
            const ReadResult r = ReadRtf(full.left(cut), doc);
            const QString text = dmText(doc);
            ASSERT_TRUE(wholeText.startsWith(text.trimmed()) || text.trimmed().isEmpty())
                << name << " cut at " << cut << ": " << text.toStdString();
            // A cut that removes only a line end after the last brace does no damage, so the last
            // three lengths are not checked, and neither is the bare "{\rtf".
            if (cut > 5 && cut < full.size() - 3) EXPECT_TRUE(r.damaged) << name << " " << cut;
        }
    }
}

struct DamagedCase {
    const char* name;
    QByteArray data;
    // Looked for anywhere in the page, so text around it neither helps nor fails the case.
    const char16_t* text;  // what must be readable
    bool ok;
};

// Makes depth + 1 groups in all. "before" stands ahead of the nesting, so it can be read before
// any depth limit is reached; the "x" inside is not asked for.
QByteArray dmDeep(int depth)
{
    return "{\\rtf1 before" + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}";
}

TEST(RtfDamaged, EachGivesAPageOrACleanErrorQuickly)
{
    const DamagedCase cases[] = {
        {"extra closing braces", "{\\rtf1 abc}}}}def", u"abc", true},
        {"unclosed groups", "{\\rtf1 abc{\\b def{\\i ghi", u"abcdefghi", true},
        {"bin longer than the rest", "{\\rtf1 abc{\\pict\\pngblip\\bin999999 xyz}", u"abc", true},
        {"bin in text", "{\\rtf1 abc\\bin3 \x01\x02\x03" "def}", u"abcdef", true},
        {"odd hex in pict", "{\\rtf1 a{\\pict\\pngblip\\picwgoal150\\pichgoal150 89504e47zz0}b}", u"ab", true},
        {"hex of a broken png", "{\\rtf1 a{\\pict\\pngblip 0123456789abcdef}b}", u"ab", true},
        {"broken dib", "{\\rtf1 a{\\pict\\dibitmap0 28000000ffff}b}", u"ab", true},
        {"huge ddb", "{\\rtf1 a{\\pict\\wbitmap0\\picw99999999\\pich99999999\\wbmwidthbytes2 00}b}", u"ab", true},
        {"half an escape", "{\\rtf1 a\\'9", u"a", true},
        {"a lone lead byte", "{\\rtf1\\ansicpg932 a\\'93}", u"a", true},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\uc999999999\\u99999999999 a\\fi-99999999999 b}", u"b", true},
        {"unicode fallback cut by a group", "{\\rtf1\\uc2\\u26085}x}", u"日", true},
        {"10,000 nested groups", dmDeep(10000), u"before", false},
        {"binary garbage", QByteArray("{\\rtf1 ok") + QByteArray(5000, '\xff') + QByteArray(3000, '\0'), u"ok", true},
    };
    for (const DamagedCase& c : cases) {
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        const ReadResult r = ReadRtf(c.data, doc);
        // Checked for each case on its own, so one slow input can't hide behind the quick ones.
        EXPECT_LT(t.elapsed(), 2000) << c.name;
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (!r.ok) EXPECT_FALSE(r.message.isEmpty()) << c.name;
        EXPECT_TRUE(dmText(doc).contains(QString::fromUtf16(c.text))) << c.name << ": " << dmText(doc).toStdString();
        // Whatever the damaged input left in the document, even after a refusal, must be something
        // WriteRtf can turn into RTF that reads well.
        QTextDocument again;
        EXPECT_TRUE(ReadRtf(WriteRtf(doc), again).ok) << c.name;
    }
}


// The first picture of a page: its layout size and whether it was kept as
// it came (a placeholder) rather than decoded.
struct dmPicture {
    // Tells a page without a picture from one whose picture has no size.
    bool found = false;
    QSizeF size;
    bool refused = false;
};

// A picture counts as refused when it carries RawRtfProperty, the same property that makes
// WriteRtf put its source back instead of encoding an image.
dmPicture dmFirstPicture(const QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat()) continue;
            const QTextImageFormat img = f.toImageFormat();
            return {true, QSizeF(img.width(), img.height()), img.hasProperty(RawRtfProperty)};
        }
    }
    return {};
}

QByteArray dmHex(const QByteArray& bytes) { return bytes.toHex(); }

struct HostileCase {
    const char* name;
    QByteArray picture;  // the {\pict ...} group
    bool refused;        // the picture is not decoded, only kept as it came
    // Cases that give no bound run with the reader's own default of 67,108,864 pixels, which 20000
    // x 20000, or 400 million, exceeds.
    qint64 maxPixels = ReadLimits{}.maxPicturePixels;
};

// Pictures whose own layout words lie: each is refused alone, in bounded
// time, and the text around it stays.
TEST(RtfDamaged, APictureWhoseWordsLieIsRefusedAndTheTextKept)
{
    // 300 x 300 one-bit rows, each of the right width and all there: only the
    // pixel bound decides (set here at 300 x 300, so the case stays small).
    const QByteArray fullRows = "{\\pict\\wbitmap0\\picw300\\pich300\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes38\\bin" +
                                QByteArray::number(38 * 300) + " " + QByteArray(38 * 300, '\x55') + "}";
    // 90,000 pixels. A row of 300 one-bit pixels needs 37.5 bytes, so 38, and 300 rows make
    // 11,400. The same bytes are refused at a bound of 89,999 and decoded at 90,000, so the limit
    // itself is still allowed.
    constexpr qint64 atBound = 300 * 300;
    // A DIB header of 20000 x 20000 pixels with four bytes of bits.
    QByteArray dib(40, '\0');
    // The fields set are header size, width, height, planes and bits per pixel. At 32 bits this
    // picture would need 1.6 billion bytes, so the size has to be judged before memory is taken
    // for it.
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<qint32>(20000, dib.data() + 4);
    qToLittleEndian<qint32>(20000, dib.data() + 8);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(32, dib.data() + 14);
    dib.append(4, '\x7f');
    // The first case asks for 100 pixels of 32 bits, 400 bytes a row, but declares one. In the
    // third, 20000 times 2,000,000 bits is 40 billion, past a 32-bit int. The last needs 2 x 4 = 8
    // bytes a row and has them, which shows that the checks don't turn away a proper bitmap.
    const HostileCase cases[] = {
        {"rows shorter than the width asks", "{\\pict\\wbitmap0\\picw100\\pich1\\wbmbitspixel32\\wbmplanes1\\wbmwidthbytes1 55}", true},
        {"20000 x 20000 from 20,000 bytes",
         "{\\pict\\wbitmap0\\picw20000\\pich20000\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes1 " + QByteArray(40000, 'f') + "}", true},
        {"width times bits beyond an int", "{\\pict\\wbitmap0\\picw20000\\pich1\\wbmbitspixel2000000\\wbmplanes1\\wbmwidthbytes0 " +
                                               QByteArray(64, '0') + "}", true},
        {"a goal size beyond any page",
         "{\\pict\\pngblip\\picwgoal2147483647\\pichgoal2147483647\\picscalex1000\\picscaley1000 0123}", true},
        {"right rows, one pixel too many", fullRows, true, atBound - 1},
        {"right rows, pixels at the bound", fullRows, false, atBound},
        {"a png header of 20000 x 20000",
         "{\\pict\\pngblip 89504e470d0a1a0a0000000d4948445200004e2000004e2008020000006c12d16e0000000049454e44ae426082}", true},
        {"a dib header of 20000 x 20000", "{\\pict\\dibitmap0 " + dmHex(dib) + "}", true},
        {"a sound bitmap still decodes", "{\\pict\\wbitmap0\\picw2\\pich1\\wbmbitspixel32\\wbmplanes1\\wbmwidthbytes8 0000ff00ff000000}", false},
    };
    for (const HostileCase& c : cases) {
        QElapsedTimer t;
        t.start();
        QTextDocument doc;
        ReadLimits limits;
        limits.maxPicturePixels = c.maxPixels;
        const ReadResult r = ReadRtf("{\\rtf1 before " + c.picture + " after}", doc, limits);
        EXPECT_LT(t.elapsed(), 2000) << c.name;
        EXPECT_TRUE(r.ok) << c.name;
        // With the placeholder character gone two spaces are left side by side; simplified() makes
        // them one.
        EXPECT_EQ(dmText(doc).remove(QChar::ObjectReplacementCharacter).simplified(), QStringLiteral("before after")) << c.name;
        const dmPicture pic = dmFirstPicture(doc);
        // Even a refused picture must leave an image in the page, or there would be nothing to
        // carry its source.
        ASSERT_TRUE(pic.found) << c.name;
        EXPECT_EQ(pic.refused, c.refused) << c.name;
        // Holds for refused pictures too: a placeholder may not take over a goal size such as
        // 2147483647 twips.
        EXPECT_TRUE(pic.size.width() > 0 && pic.size.width() <= 32767 && pic.size.height() > 0 && pic.size.height() <= 32767)
            << c.name << ": " << pic.size.width() << " x " << pic.size.height();
        // Written back, a refused picture is the same picture again.
        if (c.refused) EXPECT_TRUE(WriteRtf(doc).contains(c.picture.left(40))) << c.name;
    }
}

}  // namespace
