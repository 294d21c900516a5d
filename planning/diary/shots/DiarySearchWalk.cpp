// The diary search tried as a new user would, in the account book's main
// window on a real display (ctest runs it under Xvfb): open "日記", click
// "日記検索", tick "あいまい検索", type "ﾃｽﾄ" and press Enter; the day whose
// diary says "てすと" is listed; a click on it moves the diary to that day's
// month; "グリッド印刷" then prints that month to PDF from its preview. A
// picture of each step goes to <build>/test-output.
#include "BookFixture.h"
#include "BookList.h"
#include "DatMod.h"
#include "DiaryPrint.h"
#include "FormBase.h"
#include "FormMemoSearch.h"
#include "FrameDeru.h"
#include "FrameDiary.h"
#include "MainForm.h"
#include "PdfInfo.h"
#include "PageControl.h"
#include "Prompt.h"
#include "Query.h"
#include "RtfWriter.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Runs one statement over a connection of its own, so a test can put rows into the book before the
// main window is started. Each key in the map must name a parameter of the statement without its
// colon: "D" fills :D. Binding goes by name, so the map's sorted order doesn't matter.
void searchWalkSql(const QString& file, const QString& sql, const QVariantMap& params)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

class DiarySearchWalk : public ::testing::Test {
protected:
    // Gives the book two diary days and no schedule rows, so a hit can only come from PLAINMEMO;
    // TITLE and MEMO come back null from the outer join and the filter passes over them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        // A fatal failure here ends the set-up and gtest then leaves out the test body, but still
        // calls TearDown.
        ASSERT_FALSE(cs.isEmpty());
        AppBookList().Write(QStringLiteral("わが家"), cs);
        const auto diary = [&](const QDate& d, const QString& text) {
            QTextDocument doc;
            doc.setPlainText(text);
            searchWalkSql(file,
                          QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME)"
                                         " VALUES (:D, :R, :P, False, 'x', CURRENT_TIMESTAMP)"),
                          {{"D", d}, {"R", zk::rtf::WriteRtf(doc)}, {"P", text}});
        };
        // The text is hiragana while the search is typed in half-width katakana, so it matches
        // only if both character width and kana kind are ignored.
        diary(found, QStringLiteral("今日は漢字のてすとがあった。"));
        // The counterexample: same month, no match. If the filter let it through, the list would
        // have two rows and, being newest first, would show the 13th in row 0 instead of the 10th.
        diary(found.addDays(3), QStringLiteral("雨。家で本を読んだ。"));
    }
    void TearDown() override { walk.Stop(); }
    void activate(QWidget* w)
    {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void shoot(QWidget* w, const char* name)
    {
        // Lets pending paints and layout run first, since the picture is taken from the screen as
        // it stands.
        QApplication::processEvents();
        const QPixmap pm = w->screen()->grabWindow(w->winId());
        const QString path = zk::test::outputFolder() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
    }

    QTemporaryDir dir;
    QString file;
    // A day two months back, so that the jump loads another month.
    const QDate found = QDate(QDate::currentDate().addMonths(-2).year(), QDate::currentDate().addMonths(-2).month(), 10);
    // Declared before the scope and the walk, so it is destroyed after both.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    // References to the walk's own pointers, so they follow whatever it holds at the moment; walk
    // must stay declared above them.
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(DiarySearchWalk, FuzzySearchFindsTheDayAndTheDiaryJumpsThere)
{
    ASSERT_TRUE(walk.Start([](TDatMod& dm) {
        RegisterEntryScreens(dm);
        RegisterFrameDiary(dm);
    })) << prompt.asked.join(u'\n').toStdString();

    // "日記".
    QTabBar* bar = window->PageControl()->tabBar();
    // A missing tab isn't reported here; it shows up as the wait below running out.
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i) == QStringLiteral("日記")) QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    TFrameDiary* f = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil(
        [&] {
            // Looked up afresh on each poll, because the frame may not be there yet; an active
            // dataset then shows that the month is open.
            f = dynamic_cast<TFrameDiary*>(window->FindFrame(8));
            return f && f->isVisible() && f->DiaryListClt().Active();
        },
        10000));
    const QDate today = QDate::currentDate();
    // The starting point for the jump: two months back is never the same month number, so the
    // later change of month must come from the click.
    EXPECT_EQ(f->Month(), today.month());

    // 1. "日記検索", "あいまい検索", "ﾃｽﾄ" and Enter.
    auto* tools = f->findChild<QToolBar*>(QStringLiteral("BarMain"));
    ASSERT_NE(tools, nullptr);
    QWidget* button = tools->widgetForAction(f->Act(QStringLiteral("ActMemoSearch")));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    TFormMemoSearch* w = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil([&] { return (w = TFormMemoSearch::Instance()) && w->isVisible(); }, 10000));
    w->move(500, 100);
    activate(w);
    shoot(w, "walk-diary-search-1-open.png");
    // Clicks near the left edge, on the box itself: a check box ignores clicks beyond its label,
    // where the centre of a wide one may lie.
    QTest::mouseClick(w->ChkAimai(), Qt::LeftButton, {}, QPoint(8, w->ChkAimai()->height() / 2));
    EXPECT_TRUE(w->ChkAimai()->isChecked());
    QTest::mouseClick(w->EditSearch(), Qt::LeftButton);
    QInputMethodEvent e;
    e.setCommitString(QStringLiteral("ﾃｽﾄ"));
    QApplication::sendEvent(w->EditSearch(), &e);
    EXPECT_EQ(w->EditSearch()->text(), QStringLiteral("ﾃｽﾄ"));
    shoot(w, "walk-diary-search-2-typed.png");
    QTest::keyClick(w->EditSearch(), Qt::Key_Return);

    // 2. The day whose diary says "てすと" is found.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return w->List().DiaryListClt.Active(); }, 10000));
    zk::test::Spin(300);
    // Fuzzy mode fetches both days without a LIKE condition, so one row out of two shows the
    // filter at work.
    ASSERT_EQ(w->GrData()->model()->rowCount(), 1);
    EXPECT_EQ(w->List().DateAt(0), found);
    shoot(w, "walk-diary-search-3-found.png");

    // Its row clicked: the diary shows that day's month.
    const QModelIndex cell = w->GrData()->model()->index(0, 1);
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // table.
    QTest::mouseClick(w->GrData()->viewport(), Qt::LeftButton, {}, w->GrData()->visualRect(cell).center());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->Month() == found.month() && !f->IdlePending(); }, 10000));
    zk::test::Spin(300);
    EXPECT_EQ(f->CurrentDate(), found);
    EXPECT_EQ(f->DTPicker()->date(), found);
    EXPECT_EQ(f->LbYearMonth()->text(),
              QStringLiteral("日記と予定表　%1年 %2月").arg(found.year()).arg(found.month()));
    // The main window drawn alone: the search window stays open over it.
    EXPECT_TRUE(window->grab().save(zk::test::outputFolder() + QStringLiteral("/walk-diary-search-4-jumped.png")));

    // 3. "グリッド印刷": the preview of that month, then "PDF".
    const QString pdf = zk::test::outputFolder() + QStringLiteral("/walk-diary-search-5-grid.pdf");
    // A file left by an earlier run would satisfy the existence check below.
    QFile::remove(pdf);
    QString shown;
    TDiaryPrintPreview::PdfFileHook() = [&](const QString&) { return pdf; };
    TDiaryPrintPreview::ShowHook() = [&](TDiaryPrintPreview& p) {
        p.resize(900, 700);
        p.show();
        p.Preview()->updatePreview();
        zk::test::Spin(300);
        shown = p.windowTitle();
        EXPECT_TRUE(p.grab().save(zk::test::outputFolder() + QStringLiteral("/walk-diary-search-5-preview.png")));
        p.PdfCommand();
        p.hide();
        return 0;
    };
    QAction* grid = f->findChild<QAction*>(QStringLiteral("ActGridPrint"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isEnabled());
    // No wait follows, so the show hook must have run to its end by the time this returns.
    grid->trigger();
    // Both hooks capture locals of this test by reference and must not outlive them.
    TDiaryPrintPreview::PdfFileHook() = nullptr;
    TDiaryPrintPreview::ShowHook() = nullptr;
    EXPECT_FALSE(shown.isEmpty());
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(zk::test::PdfInfoEntry(pdf, QStringLiteral("Title")), QStringLiteral("日記"));
    EXPECT_EQ(zk::test::PdfInfoEntry(pdf, QStringLiteral("Creator")), QStringLiteral("ずみか君"));
    EXPECT_EQ(f->CurrentDate(), found);

    // Printed before the check, so the log tells which question came up; a single one fails the
    // test.
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
    EXPECT_TRUE(prompt.asked.isEmpty());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-diary-search-walk");
}
