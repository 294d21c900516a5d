// The editor frame in a window: its bars follow the selection, pictures from
// files, the diary font's settings, and a picture of the frame for review.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "FrameRichEditor.h"
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QStatusBar>
#include <QTextCursor>
#include <gtest/gtest.h>

using zk::dayinfo::TFrameRichEditor;

namespace {

// Makes a one-coloured picture file and answers its path. The encoding follows `format` and not
// the ending of the name, so a JPEG needs both arguments to agree.
QString reImage(zk::test::TempFolder& folder, const char* name, QSize size, const char* format = "PNG")
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    const QString path = folder.file(QLatin1String(name));
    img.save(path, format);
    return path;
}

TEST(FrameRichEditor, WritesTheDiaryFontKeysOnFirstUse)
{
    // Removes what earlier runs stored; otherwise the keys could exist before the editor is made
    // and the test would prove nothing.
    zk::test::ResetAppSettings();
    EXPECT_FALSE(AppSettings().ValueExists(QStringLiteral("FrameDiary"), QStringLiteral("DiaryFontName")));
    TFrameRichEditor editor;
    EXPECT_TRUE(AppSettings().ValueExists(QStringLiteral("FrameDiary"), QStringLiteral("DiaryFontName")));
    EXPECT_TRUE(AppSettings().ValueExists(QStringLiteral("FrameDiary"), QStringLiteral("DiaryFontSize")));
    EXPECT_FALSE(editor.Modified());
}

TEST(FrameRichEditor, PicturesFromFilesAndADropOfThree)
{
    zk::test::TempFolder folder;
    TFrameRichEditor editor;
    int asked = 0;
    // Stands in for the question whether large pictures should be shrunk, and counts how often it
    // comes.
    editor.AskShrink = [&asked] { ++asked; return true; };
    editor.InsertDroppedFiles({reImage(folder, "a.png", {1200, 900}), reImage(folder, "b.png", {900, 1200}),
                               reImage(folder, "c.jpg", {1000, 1000}, "JPEG"), folder.file(QStringLiteral("missing.png"))});
    // One answer serves the whole drop, though three pictures are too large. The missing fourth
    // file neither asks again nor stops the others.
    EXPECT_EQ(asked, 1);
    const QString d = zk::rtftest::DescribeDocument(*editor.Editor()->document());
    // The longer side comes down to 800 and the other follows in proportion: 1200x900 becomes
    // 800x600, 900x1200 becomes 600x800.
    EXPECT_NE(d.indexOf(QStringLiteral("[img 800x600 px 800x600")), -1) << d.toStdString();
    EXPECT_NE(d.indexOf(QStringLiteral("[img 600x800 px 600x800")), -1);
    EXPECT_NE(d.indexOf(QStringLiteral("[img 800x800 px 800x800")), -1);
    bool again = false;
    // A picture below that limit keeps its own size, 40x30.
    EXPECT_TRUE(editor.InsertImageFile(reImage(folder, "small.jpg", {40, 30}, "JPEG"), again));
    EXPECT_NE(zk::rtftest::DescribeDocument(*editor.Editor()->document()).indexOf(QStringLiteral("px 40x30 c")), -1);
    QFile text(folder.file(QStringLiteral("note.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("x");
    text.close();
    // An existing file that holds no picture is refused with False.
    EXPECT_FALSE(editor.InsertImageFile(text.fileName(), again));
    // The page survives our writer and reader with its JPEG kept.
    QTextDocument back;
    zk::rtf::ReadRtf(editor.SaveToStream(), back);
    EXPECT_NE(zk::rtftest::DescribeDocument(back).indexOf(QStringLiteral("jpeg]")), -1);
}

TEST(FrameRichEditor, BarsFollowTheSelectionAndIndentButtons)
{
    TFrameRichEditor editor;
    editor.resize(640, 400);
    editor.show();
    QTextCursor c(editor.Editor()->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("太字"), bold);
    // The text went in through a separate cursor; the editor's own caret has to be moved there
    // before the bars can show bold.
    editor.Editor()->setTextCursor(c);
    // Called directly, so the check does not depend on when the editor reports the change.
    editor.EditorSelectionChange();
    EXPECT_TRUE(editor.Action(QStringLiteral("BoldBtn"))->isChecked());
    EXPECT_FALSE(editor.Action(QStringLiteral("ItalicBtn"))->isChecked());
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(editor.Action(QStringLiteral("LeftBtn"))->isChecked());
    editor.Action(QStringLiteral("CenterBtn"))->trigger();
    editor.EditorSelectionChange();
    EXPECT_TRUE(editor.Action(QStringLiteral("CenterBtn"))->isChecked());

    editor.ActIndent(true);
    // One step is 10 points, kept in pixels at 96 to the inch: 10 * 4 / 3 = 13.33.
    EXPECT_DOUBLE_EQ(editor.Editor()->textCursor().blockFormat().textIndent(), 10 * 4 / 3.0);
    const auto [l, r] = editor.FormatRect();
    // The ruler works in whole pixels, so 13.33 stands 13 to the right of the text's left edge.
    EXPECT_EQ(editor.Ruler()->FirstX(), l + 13);
    QTextBlockFormat five;
    // Half a step. Taking a whole step back from 5 points must stop at 0 and not reach -5.
    five.setTextIndent(5 * 4 / 3.0);
    editor.Editor()->textCursor().setBlockFormat(five);
    editor.ActIndent(false);
    EXPECT_DOUBLE_EQ(editor.Editor()->textCursor().blockFormat().textIndent(), 0);
}

TEST(FrameRichEditor, APageThatCannotBeReadShowsAsPlainTextWithANotice)
{
    TFrameRichEditor editor;
    // Thousands of groups are opened and never closed, which the reader has to give up on. The
    // three characters before them spell 読める, the text that must still be shown.
    const QByteArray deep = "{\\rtf1 \\u35501?\\u12417?\\u12427?" + QByteArray(5000, '{') + "x";
    EXPECT_FALSE(editor.LoadFromStream(deep));
    EXPECT_TRUE(editor.Editor()->toPlainText().contains(QStringLiteral("読める")));
    EXPECT_FALSE(editor.StatusBar()->currentMessage().isEmpty());
    // Showing the replacement text does not count as an edit, so the stored page is not
    // overwritten merely by looking at it.
    EXPECT_FALSE(editor.Modified());
}

TEST(FrameRichEditor, PictureForReview)
{
    zk::test::TempFolder folder;
    TFrameRichEditor editor;
    editor.resize(760, 420);
    QTextCursor c(editor.Editor()->document());
    c.insertText(QStringLiteral("今日の日記："));
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(220, 0, 0));
    f.setFontPointSize(14);
    c.insertText(QStringLiteral("晴れ"), f);
    QTextCharFormat u;
    u.setFontUnderline(true);
    u.setFontItalic(true);
    c.insertText(QStringLiteral("　買い物に行った。"), u);
    c.insertBlock();
    // The caret goes to the new empty paragraph, so the picture is placed below the text and not
    // within the line.
    editor.Editor()->setTextCursor(c);
    bool asked = true;
    editor.InsertImageFile(reImage(folder, "p.png", {160, 90}), asked);
    editor.show();
    // Gives the event loop time to lay out and paint the window before its picture is taken.
    zk::test::Spin(100);
    EXPECT_TRUE(zk::test::ShootWindow(editor, QStringLiteral("rich-editor.png")));
}

}  // namespace
