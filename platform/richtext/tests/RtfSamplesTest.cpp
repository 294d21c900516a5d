// Hand-made RTF as a Japanese rich-edit control writes it: each reads to the
// expected page, and our writer's RTF of that page reads the same.
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "RtfWriter.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace zk::rtf;
using zk::rtftest::DescribeDocument;

namespace {

QByteArray smLoad(const char* name)
{
    QFile f(QStringLiteral(ZK_RTF_SAMPLES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

struct SampleCase {
    const char* file;
    // In the notation of DescribeDocument, which must match character for character.
    const char16_t* expected;
};

// A line stands for a paragraph: alignment letter, indents in pixels, then its runs as
// [properties|text]. A picture shows its layout size, its pixel size and a colour as alpha, red,
// green and blue; "raw" marks one that is kept in its source form.
const SampleCase kSamples[] = {
    {"styles.rtf", u"L:[pt=9|a][pt=9,b|bold][pt=9| ][pt=9,i|italic][pt=9| ][pt=9,u|under][pt=9| ][pt=9,s|strike][pt=9| ][pt=9,b,i,u|all]"},
    {"raise.rtf", u"L:[pt=10|H][pt=10,sub|2][pt=10|O x][pt=10,super|2][pt=10| ][pt=10,raise=6|up][pt=10| ][pt=10,raise=-4|down]"},
    {"fonts.rtf", u"L:[font=ＭＳ 明朝,pt=12|明朝体][font=Arial,pt=16|Arial][pt=9|標準]"},
    {"colours.rtf", u"L:[pt=9,fg=#ff0000|red][pt=9| ][pt=9,fg=#0000ff,bg=#ffff00|blue on yellow][pt=9| ][pt=9,bg=#ffff00|cb]"},
    {"align.rtf", u"L:[pt=9|left]\nR:[pt=9|right]\nC:[pt=9|centre]\nJ:[pt=9|justify]"},
    {"indents.rtf", u"L fi20 li40 ri10:[pt=9|indented]\nL fi-20 li40 ri0:[pt=9|hanging]"},
    {"bullets.rtf", u"L fi-24 li24 ri8 bullet:[pt=9|one]\nL fi-24 li24 ri8 bullet:[pt=9|two]\nL:[pt=9|after]"},
    {"breaks.rtf", u"L:[pt=9|a<tab>b<br>c]\nL:[pt=9|d]\nL:\nL:[pt=9|e]"},
    {"sjis.rtf", u"L:[pt=9|表ソボマアー]"},
    {"unicode.rtf", u"L:[pt=9|日記 日記本😀]"},
    {"pictures.rtf",
     u"L:[pt=9|png][img 40x10 px 2x2 cffff0000][pt=9| jpeg][img 30x30 px 2x2 cff0000fe jpeg][pt=9| dib][img 4x2 px 4x2 "
     u"cff00ff00][pt=9| ddb][img 8x2 px 8x2 cffffffff][pt=9| emf][img 20x20 px 20x20 cff808080 raw]"},
    {"field.rtf", u"L:[pt=9|see ][pt=9,u,fg=#0000ff|https://example.com/]"},
    {"object.rtf", u"L:[pt=9|a][img 40x20 px 4x2 cff00ff00 raw][pt=9|b][img 40x20 px 40x20 cff808080 raw][pt=9|c]"},
    {"bin.rtf", u"L:[pt=9|pic][img 2x2 px 2x2 cffff0000]"},
    {"unknown.rtf", u"L:[pt=9|visible kept]"},
};

class RtfSample : public ::testing::TestWithParam<SampleCase> {};

// The page is checked twice, as read from the sample and as read from our own RTF of it. Only
// descriptions are compared, not bytes, since the samples aren't written in our writer's form.
TEST_P(RtfSample, ReadsAsExpectedAndOurWriterKeepsIt)
{
    const QByteArray data = smLoad(GetParam().file);
    // Stops here when a sample is missing, instead of reporting an empty page as a reading error.
    ASSERT_FALSE(data.isEmpty());
    QTextDocument doc;
    const ReadResult r = ReadRtf(data, doc);
    EXPECT_TRUE(r.ok && r.rich && !r.damaged) << r.message.toStdString();
    // The same font is expected from every sample, so a new one has to declare it as its default
    // too.
    EXPECT_EQ(doc.defaultFont().family(), QStringLiteral("ＭＳ ゴシック"));
    const QString expected = QString::fromUtf16(GetParam().expected);
    EXPECT_EQ(DescribeDocument(doc).toStdString(), expected.toStdString());

    QTextDocument again;
    ReadRtf(WriteRtf(doc), again);
    EXPECT_EQ(DescribeDocument(again).toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Samples, RtfSample, ::testing::ValuesIn(kSamples), [](const auto& info) {
    std::string n = info.param.file;
    // Drops the extension, as gtest allows no dot in a name: styles.rtf runs as "styles".
    return n.substr(0, n.find('.'));
});

// A Windows metafile that draws one bitmap with StretchDIBits.
QByteArray smMetafile(const QByteArray& dib, bool placeable)
{
    QByteArray out;
    auto w16 = [&out](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    auto w32 = [&out](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    // The optional header: a four-byte key and nine words, 22 bytes ahead of the standard header.
    if (placeable) {
        w32(0x9AC6CDD7u);
        for (int i = 0; i < 9; ++i) w16(0);
    }
    // Counted in 16-bit words: 3 for the record's size and function, 11 for its parameters, then
    // the bitmap rounded up, so a 41-byte bitmap takes 21 words and the record 35.
    const quint32 recordWords = quint32(3 + 11 + (dib.size() + 1) / 2);
    // The total is the 9-word header, the 4-word SetMapMode record, the bitmap record and the
    // 3-word end record; the bitmap record is also given as the largest. A record added here must
    // be counted in.
    w16(1); w16(9); w16(0x300); w32(9 + 4 + recordWords + 3); w16(0); w32(recordWords); w16(0);
    w32(4); w16(0x0103); w16(8);  // SetMapMode: a record before the bitmap
    w32(recordWords); w16(0x0F43);
    w32(0x00CC0020); w16(0);
    for (int i = 0; i < 8; ++i) w16(2);
    out.append(dib);
    // Fills the last word of an odd-sized bitmap, to match the rounding in recordWords.
    if (dib.size() % 2) out.append('\0');
    w32(3); w16(0);
    return out;
}

// Takes the bitmap out of pictures.rtf, wraps it in a metafile with and without the placeable
// header, and expects the same picture both times.
TEST(RtfSampleMetafile, ShowsTheBitmapInsideAMetafile)
{
    const QByteArray pictures = smLoad("pictures.rtf");
    const qsizetype from = pictures.indexOf("\\dibitmap0");
    const qsizetype hexStart = pictures.indexOf("\r\n", from) + 2;
    // The hex runs from the line after the \dibitmap0 words to the closing brace; fromHex skips
    // the line breaks within it.
    const QByteArray dib = QByteArray::fromHex(pictures.mid(hexStart, pictures.indexOf('}', hexStart) - hexStart));
    // More than a bare 40-byte header, so a failed search in the sample stops the test here.
    ASSERT_GT(dib.size(), 40);
    for (bool placeable : {false, true}) {
        const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fnil\\fcharset128 A;}}\\f0 "
                               "{\\pict\\wmetafile8\\picw106\\pich53\\picwgoal90\\pichgoal45\\picscalex50\\picscaley50 " +
                               smMetafile(dib, placeable).toHex() + "}\\par}";
        QTextDocument doc;
        EXPECT_TRUE(ReadRtf(rtf, doc).ok);
        // The goal of 90 x 45 twips at 50 percent is 45 x 22.5, and 15 twips to the pixel make
        // that 3 x 1.5. The 4 x 2 pixels come from the bitmap inside.
        EXPECT_EQ(DescribeDocument(doc).toStdString(), "L:[img 3x1.5 px 4x2 cff00ff00]") << placeable;
    }
}

TEST(RtfPlainBlob, TextThatIsNotRichTextLoadsAsPlainText)
{
    struct {
        QByteArray data;
        const char16_t* text;
    } cases[] = {
        {QByteArray("abc\r\ndef"), u"abc\ndef"},
        {QString::fromUtf16(u"日記").toUtf8(), u"日記"},
        {QByteArray("\x93\xfa\x8b\x4c"), u"日記"},
        {QByteArray("\xEF\xBB\xBF\xE6\x97\xA5"), u"日"},
        {QByteArray(" {\\rtx no"), u" {\\rtx no"},
    };
    // The cases cover a CR LF that becomes one paragraph break, valid UTF-8, bytes that are not
    // valid UTF-8 and so are read as CP932, a byte-order mark that must not show in the text, and
    // a beginning that only resembles "{\rtf" and is kept letter for letter.
    for (const auto& c : cases) {
        QTextDocument doc;
        const ReadResult r = ReadRtf(c.data, doc);
        EXPECT_FALSE(r.rich);
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf16(c.text));
    }
}

}  // namespace
