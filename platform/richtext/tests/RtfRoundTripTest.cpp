// Our own writer's RTF read back: the same page, and written again the same bytes.
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "RtfWriter.h"

#include <QTextCursor>
#include <gtest/gtest.h>

#include <functional>

using namespace zk::rtf;
using zk::rtftest::DescribeDocument;

namespace {

// One flat colour, encoded in memory under the given Qt format name.
QByteArray rtImageBytes(const QSize& size, QColor color, const char* format)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// The format holds nothing but what `f` sets, so WriteRtf's hasProperty checks see just the
// property under test.
QTextCharFormat rtFmt(const std::function<void(QTextCharFormat&)>& f)
{
    QTextCharFormat c;
    f(c);
    return c;
}

// The counter runs on across cases, so each picture gets a resource name of its own. `resource`
// may be encoded bytes or a QImage, which take different ways through the writer; `w` and `h` are
// the size in the layout, not in pixels.
void rtImage(QTextCursor& c, const QVariant& resource, double w, double h)
{
    static int n = 0;
    const QString name = QStringLiteral("test:%1").arg(++n);
    c.document()->addResource(QTextDocument::ImageResource, QUrl(name), resource);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(w);
    f.setHeight(h);
    c.insertImage(f);
}

struct RoundTripCase {
    const char* name;
    // Called with a cursor at the start of an empty document whose default font is already set.
    std::function<void(QTextCursor&)> build;
};

const RoundTripCase kRoundTrips[] = {
    {"plain", [](QTextCursor& c) { c.insertText(QStringLiteral("Hello {world} \\ -1 ?")); }},
    {"bold", [](QTextCursor& c) { c.insertText("a"); c.insertText("bold", rtFmt([](auto& f) { f.setFontWeight(QFont::Bold); })); }},
    {"italic", [](QTextCursor& c) { c.insertText("it", rtFmt([](auto& f) { f.setFontItalic(true); })); }},
    {"underline", [](QTextCursor& c) { c.insertText("ul", rtFmt([](auto& f) { f.setFontUnderline(true); })); }},
    {"strike", [](QTextCursor& c) { c.insertText("st", rtFmt([](auto& f) { f.setFontStrikeOut(true); })); }},
    {"super", [](QTextCursor& c) { c.insertText("x2", rtFmt([](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); })); }},
    {"sub", [](QTextCursor& c) { c.insertText("H2O", rtFmt([](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); })); }},
    {"raised", [](QTextCursor& c) { c.insertText("up", rtFmt([](auto& f) { f.setProperty(RaiseProperty, 6); })); }},
    {"lowered", [](QTextCursor& c) { c.insertText("dn", rtFmt([](auto& f) { f.setProperty(RaiseProperty, -4); })); }},
    {"colour", [](QTextCursor& c) { c.insertText("赤", rtFmt([](auto& f) { f.setForeground(QColor(255, 0, 0)); })); }},
    {"background", [](QTextCursor& c) { c.insertText("黄", rtFmt([](auto& f) { f.setBackground(QColor(255, 255, 0)); })); }},
    {"size", [](QTextCursor& c) { c.insertText("大", rtFmt([](auto& f) { f.setFontPointSize(16); })); }},
    {"cp932 font", [](QTextCursor& c) { c.insertText("明朝", rtFmt([](auto& f) { f.setFontFamilies({QStringLiteral("ＭＳ 明朝")}); })); }},
    {"font outside cp932", [](QTextCursor& c) { c.insertText("k", rtFmt([](auto& f) { f.setFontFamilies({QStringLiteral("맑은 고딕")}); })); }},
    {"mixed in one paragraph",
     [](QTextCursor& c) {
         c.insertText("今日は");
         // Sets many properties on one run between plain ones, so a property that leaked out of
         // its group would show in the text after it. The 10.5 points test a size that is whole
         // only in half points.
         c.insertText("晴れ", rtFmt([](auto& f) {
                          f.setFontWeight(QFont::Bold);
                          f.setFontItalic(true);
                          f.setFontUnderline(true);
                          f.setFontStrikeOut(true);
                          f.setForeground(QColor(0, 0, 255));
                          f.setBackground(QColor(0, 255, 0));
                          f.setFontPointSize(10.5);
                          f.setFontFamilies({QStringLiteral("ＭＳ ゴシック")});
                      }));
         // Red becomes colour 3 here, as the run before took 1 for its blue text and 2 for its
         // green background.
         c.insertText("m", rtFmt([](auto& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); f.setForeground(QColor(255, 0, 0)); }));
         c.insertText("でした。");
     }},
    {"alignments",
     [](QTextCursor& c) {
         // The first paragraph keeps the default alignment, for which the writer has no word; the
         // next three need \qr, \qc and \qj.
         c.insertText("左");
         for (Qt::Alignment a : {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify}) {
             QTextBlockFormat b;
             b.setAlignment(a);
             c.insertBlock(b);
             c.insertText("段落");
         }
     }},
    {"indents",
     [](QTextCursor& c) {
         QTextBlockFormat b;
         // Written as \fi300, \li600 and \ri180, at 15 twips to the pixel.
         b.setTextIndent(20);
         b.setLeftMargin(40);
         b.setRightMargin(12);
         c.setBlockFormat(b);
         c.insertText("字下げ");
     }},
    {"bullets with three indents",
     [](QTextCursor& c) {
         c.insertText("前");
         QTextBlockFormat b;
         // A hanging indent: the first line starts 24 pixels left of the rest, written as \fi-360
         // with \li720.
         b.setTextIndent(-24);
         b.setLeftMargin(48);
         b.setRightMargin(8);
         c.insertBlock(b);
         QTextListFormat lf;
         lf.setStyle(QTextListFormat::ListDisc);
         // Qt adds a list's own indent to the block's margins; 0 leaves the margins as the only
         // indent, which is all that the writer puts out.
         lf.setIndent(0);
         c.createList(lf);
         c.insertText("一つ目");
         // A block inserted without a format takes over the current one, so this paragraph joins
         // the list.
         c.insertBlock();
         c.insertText("二つ目");
         c.insertBlock(QTextBlockFormat());
         // Makes sure that the last paragraph is outside the list, so the case also shows that
         // bullets stop.
         if (QTextList* l = c.currentList()) l->remove(c.block());
         c.insertText("後");
     }},
    {"tabs and line breaks", [](QTextCursor& c) { c.insertText(QStringLiteral("a\tb") + QChar(QChar::LineSeparator) + "c"); c.insertBlock(); }},
    {"japanese and outside cp932",
     [](QTextCursor& c) { c.insertText(QStringLiteral("家計簿①髙～ｶﾅ 𠮷野家 한국 ©")); }},
    {"empty paragraphs", [](QTextCursor& c) { c.insertBlock(); c.insertText("x"); c.insertBlock(); c.insertBlock(); }},
    {"pictures",
     [](QTextCursor& c) {
         c.insertText("写真");
         // The three pictures cover PNG bytes and JPEG bytes, which are written unchanged, and a
         // QImage, which is encoded on writing. The JPEG is laid out at twice its pixels, so goal
         // size and pixel size can't be mixed up unnoticed.
         rtImage(c, rtImageBytes(QSize(40, 30), QColor(200, 10, 10), "PNG"), 40, 30);
         rtImage(c, rtImageBytes(QSize(16, 12), QColor(10, 200, 10), "JPEG"), 32, 24);
         QImage bmp(20, 10, QImage::Format_RGB32);
         bmp.fill(QColor(10, 10, 200));
         rtImage(c, bmp, 20, 10);
     }},
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The described page must match, and so must the bytes of a second writing, which also catches
// differences that the description may not show. Any damage reported in our own RTF is a failure.
TEST_P(RtfRoundTrip, ReadsBackTheSamePageAndWritesTheSameBytes)
{
    QTextDocument doc;
    QFont def = doc.defaultFont();
    // A fixed name keeps the first font table entry independent of the machine. It must also come
    // back through \deff0, or the second writing would begin with another font.
    def.setFamilies({QStringLiteral("IPAGothic")});
    doc.setDefaultFont(def);
    QTextCursor c(&doc);
    GetParam().build(c);

    const QByteArray first = WriteRtf(doc);
    QTextDocument back;
    const ReadResult r = ReadRtf(first, back);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.damaged) << r.message.toStdString();
    EXPECT_EQ(DescribeDocument(back).toStdString(), DescribeDocument(doc).toStdString()) << first.toStdString();
    EXPECT_EQ(WriteRtf(back).toStdString(), first.toStdString());
    // The cast matters where char is signed: a byte such as 0x93 would be negative and pass the
    // comparison.
    for (char ch : first) ASSERT_LT(uchar(ch), 0x80) << "RTF is 7-bit";
}

INSTANTIATE_TEST_SUITE_P(Pages, RtfRoundTrip, ::testing::ValuesIn(kRoundTrips), [](const auto& info) {
    std::string n = info.param.name;
    // gtest accepts only letters, digits and underscores, so "cp932 font" becomes cp932_font. Two
    // case names that differ only in punctuation would clash.
    for (char& ch : n)
        if (!isalnum(uchar(ch))) ch = '_';
    return n;
});

TEST(RtfWriter, WritesTheHeaderAndCp932Fallbacks)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("日記"));
    const QByteArray rtf = WriteRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl")) << rtf.toStdString();
    // 日 is U+65E5 and 93 fa in CP932; 記 is U+8A18 and 8b 4c.
    EXPECT_NE(rtf.indexOf("\\uc2\\u26085\\'93\\'fa\\u-30184\\'8bL"), -1) << rtf.toStdString();
}

TEST(RtfWriter, PlainTextSeparatesParagraphsWithCrLf)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("一行目");
    // Puts a placeholder character into the first paragraph, which PlainText must take out.
    rtImage(c, rtImageBytes(QSize(4, 4), Qt::red, "PNG"), 4, 4);
    c.insertBlock();
    c.insertText("二行目");
    EXPECT_EQ(PlainText(doc), QStringLiteral("一行目\r\n二行目"));
}

}  // namespace
