// The editor frame's find and replace dialogs and F3, printing a page, and
// the zoom that enlarges what is shown while the page keeps its sizes.
#include "FrameRichEditor.h"
#include "Prompt.h"
#include "RichFindDialog.h"
#include "RichPrint.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QTextLayout>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zk::dayinfo;

namespace {

// `from` becomes the anchor and `to` the caret, both counted in characters with each paragraph
// break as one.
void select(TFrameRichEditor& e, int from, int to)
{
    QTextCursor c(e.Editor()->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e.Editor()->setTextCursor(c);
}

void click(QDialog* d, const char* button)
{
    // Buttons are found by object name. The assertion leaves only this helper, so the calling test
    // goes on after a missing button; click() on a disabled button does nothing.
    auto* b = d->findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The box holding every pixel darker than mid grey.
QRect inkBox(const QImage& img)
{
    // Starts as a null rectangle and grows by one pixel at a time, so a picture without dark
    // pixels answers an empty box.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(FrameRichEditorTools, FindDialogWarnsWhenNothingIsLeftAndF3Beeps)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TFrameRichEditor editor;
    editor.resize(600, 300);
    editor.show();
    // The word stands at 0, 10 and 16, the line break counting as position 6; the last character,
    // 帳, is at 18.
    editor.Editor()->setPlainText(QStringLiteral("日記を書く。\n今日の日記は短い。日記帳"));
    select(editor, 0, 2);
    editor.EditFindClick();
    TRichFindDialog* d = editor.FindDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->FindText(), QStringLiteral("日記"));  // the selected text
    // The search goes on behind the selection, so the selected word at 0 is not found again.
    click(d, "FindNext");
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 10);
    click(d, "FindNext");
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 16);
    EXPECT_TRUE(prompt.asked.isEmpty());
    // The third press has nothing left below 16. It warns instead of starting over at the top.
    click(d, "FindNext");
    ASSERT_EQ(prompt.asked, QStringList{QStringLiteral("\"日記\" は見つかりません。")});
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 16);  // the last hit stays selected

    // F3 goes on with the last search; no hit only beeps.
    EXPECT_FALSE(editor.ActFindNext());
    // Still the one warning from the dialog: F3 reports a miss without a prompt.
    EXPECT_EQ(prompt.asked.size(), 1);
    editor.Editor()->moveCursor(QTextCursor::Start);
    editor.activateWindow();
    // A key press reaches the editor reliably only once its window is active, so the test waits
    // for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.Editor()->setFocus();
    QTest::keyClick(editor.Editor(), Qt::Key_F3);
    EXPECT_EQ(editor.Editor()->textCursor().selectedText(), QStringLiteral("日記"));
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 0);

    // Up from there finds nothing before the start.
    d->findChild<QRadioButton*>(QStringLiteral("Up"))->setChecked(true);
    // The selection begins at 0, so there is no text above it to search and the dialog warns a
    // second time.
    click(d, "FindNext");
    EXPECT_EQ(prompt.asked.size(), 2);
    d->findChild<QRadioButton*>(QStringLiteral("Down"))->setChecked(true);
    d->findChild<QCheckBox*>(QStringLiteral("MatchCase"))->setChecked(true);
    d->SetFindText(QStringLiteral("帳"));
    d->show();
    zk::test::Spin(50);
    EXPECT_TRUE(zk::test::ShootWindow(*d, QStringLiteral("rich-editor-find.png")));
    click(d, "FindNext");
    // The caret was still at the first word, so the changed text is found downwards from there.
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 18);
    // Searching moves only the selection and must not mark the page as changed.
    EXPECT_FALSE(editor.Modified());
}

TEST(FrameRichEditorTools, ReplaceDialogAndALockedPage)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TFrameRichEditor editor;
    // Without regard to case the text matches at 0, 4 and 8, and inside the last word at 15.
    editor.Editor()->setPlainText(QStringLiteral("Cat cat CAT concat"));
    editor.SetModified(false);
    editor.ActtReplace();
    TRichFindDialog* d = editor.ReplaceDialog();
    ASSERT_NE(d, nullptr);
    d->SetFindText(QStringLiteral("cat"));
    d->SetReplaceText(QStringLiteral("dog"));
    // The first press finds, the second replaces and finds the next.
    click(d, "ReplaceOne");
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 0);
    click(d, "ReplaceOne");
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("dog cat CAT concat"));
    // Replacing selects the next match at once, so the following press would replace the one at 4.
    EXPECT_EQ(editor.Editor()->textCursor().selectionStart(), 4);
    EXPECT_TRUE(editor.Modified());
    d->findChild<QCheckBox*>(QStringLiteral("WholeWord"))->setChecked(true);
    // Replaces cat and CAT. The whole-word option spares concat, and Cat is already gone.
    EXPECT_EQ(editor.ReplaceAllFromDialog(), 2);
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("dog dog dog concat"));
    EXPECT_TRUE(prompt.asked.isEmpty());
    // Only the part inside concat is left and does not count as a whole word, so nothing is
    // replaced and the user is told.
    EXPECT_EQ(editor.ReplaceAllFromDialog(), 0);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("\"cat\" は見つかりません。")});

    // A read-only page is searched but never replaced.
    editor.SetReadOnly(true);
    EXPECT_FALSE(editor.Action(QStringLiteral("ActtReplace"))->isEnabled());
    // With the option off, concat would match again; the zero that follows is therefore due to the
    // locked page alone.
    d->findChild<QCheckBox*>(QStringLiteral("WholeWord"))->setChecked(false);
    EXPECT_EQ(editor.ReplaceAllFromDialog(), 0);
    // Selects exactly the match inside concat, the state in which a press would otherwise replace.
    select(editor, 15, 18);
    EXPECT_FALSE(editor.ReplaceFromDialog());
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("dog dog dog concat"));
    editor.EditFindClick();
    ASSERT_NE(editor.FindDialog(), nullptr);
    EXPECT_TRUE(editor.FindDialog()->isVisible());
    editor.ClearEdit();
    // Clearing the editor also lifts the read-only state, which brings the replace action back.
    EXPECT_TRUE(editor.Action(QStringLiteral("ActtReplace"))->isEnabled());
}

TEST(FrameRichEditorTools, PagesArePaintedInsideThePrintRectangle)
{
    // The corners are inclusive: 95 % of 1000 is 950, so the last column is 949, and 98 % of 2000
    // ends at row 1959.
    EXPECT_EQ(RichPrintRect({1000, 2000}), QRect(QPoint(80, 100), QPoint(949, 1959)));
    EXPECT_EQ(RichPrintRect({999, 1999}), QRect(QPoint(79, 99), QPoint(948, 1958)));  // 79.92, 99.95, 949.05, 1959.02

    // A page of 100 dots an inch; 12-point text and a 96-pixel picture
    // (an inch on the screen, an inch on paper).
    QImage page(827, 1169, QImage::Format_RGB32);
    // 3937 dots to the metre are 100 to the inch, which makes the image 8.27 by 11.69 inches, an
    // A4 sheet.
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    QTextDocument doc;
    QTextCursor c(&doc);
    QImage pic(96, 48, QImage::Format_RGB32);
    pic.fill(Qt::black);
    // The image format refers to the picture by this name only, so the resource must be registered
    // under the same one.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("rtfimage:p")), pic);
    QTextImageFormat img;
    img.setName(QStringLiteral("rtfimage:p"));
    img.setWidth(96);
    img.setHeight(48);
    c.insertImage(img);
    int newPages = 0;
    // Every call starts on a white image, but the pages of one call are all painted onto that same
    // image. The ink therefore belongs to the last call and may be several pages on top of each
    // other.
    auto paint = [&](const QTextDocument& d, const std::function<bool()>& next) {
        page.fill(Qt::white);
        QPainter p(&page);
        const int n = PaintRichPages(d, page, p, page.size(), next);
        p.end();
        return n;
    };
    EXPECT_EQ(paint(doc, [] { return true; }), 1);
    const QRect box = inkBox(page);
    // The picture starts in the rectangle's corner with no margin left: 8 % of 827 is 66.16 and 5
    // % of 1169 is 58.45, fractions dropped.
    EXPECT_EQ(box.topLeft(), QPoint(66, 58));
    EXPECT_NEAR(box.width(), 100, 2);  // an inch at 100 dots an inch
    EXPECT_NEAR(box.height(), 50, 2);

    // A long page breaks onto pages; a refused new page ends the job.
    QTextDocument longDoc;
    QTextCursor lc(&longDoc);
    for (int i = 0; i < 120; ++i) lc.insertText(QStringLiteral("%1 行目の日記\n").arg(i + 1));
    const int all = paint(longDoc, [&] {
        ++newPages;
        return true;
    });
    EXPECT_GE(all, 2);
    // Asked for between pages only, so three pages would mean two calls.
    EXPECT_EQ(newPages, all - 1);
    // The first page is painted without asking, so a refusal still answers 1. It also leaves just
    // that one full page on the image for the check below.
    EXPECT_EQ(paint(longDoc, [] { return false; }), 1);
    // Nothing outside the rectangle on a full page.
    const QRect full = inkBox(page);
    EXPECT_TRUE(RichPrintRect(page.size()).contains(full)) << full.x() << "," << full.y() << " " << full.width() << "x"
                                                          << full.height();
}

TEST(FrameRichEditorTools, PrintsToAPdfWithTheTitle)
{
    zk::test::TempFolder folder;
    TFrameRichEditor editor;
    for (int i = 0; i < 150; ++i) editor.Editor()->append(QStringLiteral("%1 行目　今日の出来事").arg(i + 1));
    editor.SetEdtorTitle(QStringLiteral("diary-page"));
    editor.SetModified(false);
    // Remembered to show afterwards that the layout for the printer did not reach the editor's own
    // document.
    const QSizeF pageSize = editor.Editor()->document()->pageSize();
    const QString pdf = folder.file(QStringLiteral("page.pdf"));
    // Takes the place of the printer dialog. False means cancelled: nothing is printed and no file
    // appears.
    editor.AskPrinter = [](QPrinter&) { return false; };
    EXPECT_FALSE(editor.ActPrint());
    EXPECT_FALSE(QFile::exists(pdf));
    editor.AskPrinter = [&pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setResolution(300);
        return true;
    };
    EXPECT_TRUE(editor.ActPrint());
    const QByteArray bytes = zk::test::FileBytes(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF-")) << bytes.left(20).toStdString();
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    // Matches the entry of a single page and leaves out /Pages, the node that groups them.
    const auto countPages = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"));
    qsizetype n = 0;
    for (auto it = countPages.globalMatch(QString::fromLatin1(bytes)); it.hasNext(); it.next()) ++n;
    EXPECT_GE(n, 3);
    // The document's title, as the PDF keeps it (UTF-16 with its mark).
    QByteArray utf16("\xFE\xFF", 2);
    // Puts a zero byte before each character, which is the right UTF-16 form for plain ASCII like
    // this title.
    for (QChar ch : QStringLiteral("diary-page")) utf16 += '\0', utf16 += char(ch.unicode());
    EXPECT_TRUE(bytes.contains("diary-page") || bytes.contains(utf16));
    // The editor's own view is not changed by printing.
    EXPECT_FALSE(editor.Modified());
    EXPECT_EQ(editor.Editor()->document()->pageSize(), pageSize);
}

TEST(FrameRichEditorTools, ZoomEnlargesThePaintingButNotThePage)
{
    TFrameRichEditor editor;
    editor.resize(520, 300);
    editor.show();
    // The size \fs24 counts half points, so the text is 12 points. It reads ABC, a space and 日記,
    // which puts 日 at position 4.
    ASSERT_TRUE(editor.LoadFromStream(
        "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 IPAGothic;}}"
        "\\f0\\fs24 ABC \\b\\u26085?\\u35352?\\b0\\par}"));
    // Saved before any zooming, as the measure for the comparison below.
    const QByteArray stored = editor.SaveToStream();
    TRichEditView* view = editor.Editor();
    zk::test::Spin(50);
    const QRect at100 = inkBox(view->viewport()->grab().toImage());
    ASSERT_FALSE(at100.isEmpty());

    // Ctrl with one notch: 220 %.
    QWheelEvent wheel(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_EQ(view->Zoom(), 220);
    zk::test::Spin(50);
    const QRect at220 = inkBox(view->viewport()->grab().toImage());
    // Asks for 1.9 times the size rather than the full 2.2, leaving room for rounding and glyph
    // shapes; a height of 20 must grow beyond 38.
    EXPECT_GT(at220.height(), at100.height() * 19 / 10) << at100.height() << " " << at220.height();
    EXPECT_GT(at220.width(), at100.width() * 19 / 10);

    // The page keeps its sizes: the same bytes, the same points, not modified.
    EXPECT_EQ(editor.SaveToStream(), stored);
    EXPECT_FALSE(editor.Modified());
    QTextCursor c(view->document());
    // The format at a position is that of the character before it, so 1 reads the A.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontPointSize(), 12);

    // A click lands on the character painted under the mouse.
    view->SetZoom(200);
    view->moveCursor(QTextCursor::Start);
    QTextCursor at(view->document());
    at.setPosition(4);
    const QRect r100 = view->cursorRect(at);
    // cursorRect() answers unzoomed coordinates, so both are doubled. The 3 pixels move the point
    // inside the character but keep it near its left edge, so the click gives position 4 and not
    // 5.
    const QPoint painted((r100.x() + 3) * 2, (r100.center().y()) * 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, painted);
    EXPECT_EQ(view->textCursor().position(), 4);
    EXPECT_EQ(view->ToUnzoomed(painted), QPoint(r100.x() + 3, r100.center().y()));

    // Typing at the zoom keeps the new text in the stored size too.
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("x"));
    // The x was typed at position 4, so position 5 reads its format.
    c.setPosition(5);
    EXPECT_EQ(c.charFormat().fontPointSize(), 12);
    view->SetZoom(220);
    zk::test::Spin(50);
    EXPECT_TRUE(zk::test::ShootWindow(editor, QStringLiteral("rich-editor-zoom.png")));

    // A hit far down is scrolled into view as it is painted.
    for (int i = 0; i < 40; ++i) view->append(QStringLiteral("行 %1").arg(i));
    view->append(QStringLiteral("終わりの印"));
    view->moveCursor(QTextCursor::Start);
    // Back to the top with the caret as well, so the match is out of sight and the search has to
    // scroll.
    view->verticalScrollBar()->setValue(0);
    editor.EditFindClick();
    editor.FindDialog()->SetFindText(QStringLiteral("終わりの印"));
    ASSERT_TRUE(editor.FindFromDialog());
    // The caret is measured where it is painted at 220 %. Its unzoomed place could lie within the
    // view while the painted one does not.
    const QRect caret = view->ZoomedCursorRect();
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), view->viewport()->height());
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    view->SetZoom(100);
    // Back at 100 % the text must wrap at the width of the window.
    EXPECT_EQ(view->lineWrapMode(), QTextEdit::WidgetWidth);
}

}  // namespace

namespace {

TEST(FrameRichEditorTools, LinksAreDrawnButNotStored)
{
    TFrameRichEditor editor;
    ASSERT_TRUE(editor.LoadFromStream("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 go www.example.jp now\\par}"));
    const QTextBlock b = editor.Editor()->document()->firstBlock();
    bool drawn = false;
    // These formats belong to the layout and are used for drawing only; the document's own
    // character formats do not contain them. The address begins at 3 and is 14 characters long.
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (r.start == 3 && r.length == 14 && r.format.fontUnderline()) drawn = true;
    EXPECT_TRUE(drawn);
    // The underline must not turn into stored formatting, so the saved page carries no underline
    // code.
    EXPECT_FALSE(editor.SaveToStream().contains("\\ul"));
    EXPECT_FALSE(editor.Modified());
}

TEST(FrameRichEditorTools, PasteFollowsTheClipboardAndThePasteDialog)
{
    TFrameRichEditor editor;
    QClipboard* clip = QGuiApplication::clipboard();
    // The clipboard is shared with whatever ran before, so it is emptied to start from a known
    // state.
    clip->clear();
    EXPECT_FALSE(editor.Action(QStringLiteral("ActPaste"))->isEnabled());
    EXPECT_FALSE(editor.Action(QStringLiteral("ActPasteSpecial"))->isEnabled());
    auto* m = new QMimeData;
    m->setHtml(QStringLiteral("<b>太字</b>"));
    m->setText(QStringLiteral("太字"));
    // The clipboard takes over the mime data and deletes it, so `m` is not deleted here.
    clip->setMimeData(m);
    EXPECT_TRUE(editor.Action(QStringLiteral("ActPaste"))->isEnabled());
    EXPECT_TRUE(editor.Action(QStringLiteral("ActPasteSpecial"))->isEnabled());
    // One entry for each kind of data on the clipboard, the formatted one first.
    EXPECT_EQ(editor.PasteFormats(), (QStringList{QStringLiteral("書式付きテキスト"), QStringLiteral("テキスト")}));

    // Stands in for the paste dialog and answers the name of the chosen format.
    editor.AskPasteFormat = [](const QStringList&) { return QStringLiteral("テキスト"); };
    EXPECT_TRUE(editor.ActPasteSpecial());
    editor.AskPasteFormat = [](const QStringList&) { return QStringLiteral("書式付きテキスト"); };
    EXPECT_TRUE(editor.ActPasteSpecial());
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("太字太字"));
    QTextCursor c(editor.Editor()->document());
    // The plain paste is characters 0 and 1, the formatted one 2 and 3. Position 1 reads the first
    // character, position 3 the third.
    c.setPosition(1);
    EXPECT_LT(c.charFormat().fontWeight(), QFont::DemiBold);  // the plain paste
    c.setPosition(3);
    EXPECT_GE(c.charFormat().fontWeight(), QFont::DemiBold);  // the formatted one
    editor.AskPasteFormat = [](const QStringList&) { return QString(); };  // cancelled
    EXPECT_FALSE(editor.ActPasteSpecial());

    editor.SetReadOnly(true);
    EXPECT_FALSE(editor.Action(QStringLiteral("ActPaste"))->isEnabled());
    editor.AskPasteFormat = [](const QStringList&) { return QStringLiteral("テキスト"); };
    // Refused although a valid format would be chosen, so the lock does not depend on the disabled
    // action alone.
    EXPECT_FALSE(editor.ActPasteSpecial());
    EXPECT_EQ(editor.Editor()->toPlainText(), QStringLiteral("太字太字"));
    clip->clear();
}

TEST(FrameRichEditorTools, ADraggedMarkerShowsAGuideInTheText)
{
    TFrameRichEditor editor;
    editor.resize(500, 300);
    editor.show();
    zk::test::Spin(30);
    // Brings the ruler up to date with the current paragraph before its marker is looked for.
    editor.EditorSelectionChange();
    TRuler* ruler = editor.Ruler();
    const QPoint left(ruler->LeftX(), ruler->height() - 4);
    QTest::mousePress(ruler, Qt::LeftButton, {}, left);
    // The ruler and the text view each count from their own left edge, so the point goes through
    // screen coordinates to be compared.
    EXPECT_EQ(editor.Editor()->GuideX(), editor.Editor()->viewport()->mapFromGlobal(ruler->mapToGlobal(left)).x());
    // Built by hand to say that the left button is still held: a move names no button of its own,
    // only the ones that are down.
    QMouseEvent move(QEvent::MouseMove, QPointF(left + QPoint(40, 0)), ruler->mapToGlobal(QPointF(left + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(ruler, &move);
    EXPECT_EQ(editor.Editor()->GuideX(), editor.Editor()->viewport()->mapFromGlobal(ruler->mapToGlobal(left + QPoint(40, 0))).x());
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, left + QPoint(40, 0));
    // With the marker released the guide is gone; -1 stands for none.
    EXPECT_EQ(editor.Editor()->GuideX(), -1);
    // The drag was more than drawing: the paragraph now has a left margin.
    EXPECT_GT(editor.Editor()->textCursor().blockFormat().leftMargin(), 0);
}

}  // namespace
