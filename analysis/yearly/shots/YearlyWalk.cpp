// The yearly table tried as a user would, in the account book's main window
// on a real display (ctest runs it under Xvfb), on a new book with expense
// lines in two months: open it from its tab, switch to year mode and back and
// to the cumulative amounts, click an expense category's month cell and see
// its lines beside, jump from one to the expense screen, print the table to
// PDF and export it. A picture of each step goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "ExpandCurrencyGrid.h"
#include "FormBase.h"
#include "FormPrintPreViewHyou.h"
#include "FrameMeisaiGrid.h"
#include "FrameNenSyusi.h"
#include "MainForm.h"
#include "PageControl.h"
#include "PrinterKit.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// The codes the lines are posted with: the two categories go into KARICODE, cash into KASICODE.
// Nothing here creates them, so a new book must already have them.
constexpr int kFood = 101, kClothes = 103, kCash = 100;

class YearlyWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed temporary folder ends the set-up. The names left in the book list are then
        // removed, so the entry written by open() is the one there is to start with.
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    }
    void TearDown() override { walk.Stop(); }
    // Adds one posted line straight to the book file, before the program opens it. The number no
    // becomes DATANO, by which the test later recognises the line in the list.
    void line(const QString& file, int no, const QDate& day, int kari, int kasi, int gaku)
    {
        zk::test::BookSql(
            file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                                 "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECKIND, STYLE, ORIGIN, FIXED, "
                                 "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (%1, '%2', 0, %3, %4, %5, 1, 0, 0, 0, "
                                 "0, False, 1, 1, 2, False, False, 0, 'tester', '2024-01-01 00:00:00')")
                      .arg(no)
                      .arg(day.toString(Qt::ISODate))
                      .arg(kari)
                      .arg(kasi)
                      .arg(gaku));
    }
    // Makes the book, fills it and starts the main window on it. The book must be in the list
    // before walk.Start. An ASSERT here leaves just this helper, so the caller has to check
    // HasFatalFailure before going on.
    void open()
    {
        const QString file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, true);
        // This month and the one before, within this fiscal year.
        const QDate today = QDate::currentDate();
        // In January the later month becomes February, so that the earlier one does not fall into
        // the year before: a run on 10 January takes 1 January and 1 February, a run in March
        // takes 1 February and 1 March. The cumulative check needs both in one year.
        second = QDate(today.year(), today.month() == 1 ? 2 : today.month(), 1);
        first = second.addMonths(-1);
        // Food gets 3000 in the earlier month and 2000 + 1500 = 3500 in the later one, 6500
        // together. The 8000 for clothes would show up in these sums if categories were mixed.
        line(file, 1, first.addDays(4), kFood, kCash, 3000);
        line(file, 2, first.addDays(9), kClothes, kCash, 8000);
        line(file, 3, second.addDays(2), kFood, kCash, 2000);
        line(file, 4, second.addDays(5), kFood, kCash, 1500);
        AppBookList().Write(QStringLiteral("わが家"), cs);
        ASSERT_TRUE(walk.Start([](TDatMod& dm) { RegisterFrameNenSyusi(dm); })) << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        // Pending paints are handled first, as the picture is taken from the screen and not from
        // the widget.
        QApplication::processEvents();
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        const QString path = zk::test::outputFolder() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
    }
    void clickTab(const QString& title)
    {
        QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title) {
                // A real click in the middle of the tab; the wait lets the page be built and shown
                // before the caller looks at it.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                zk::test::Spin(300);
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    // Clicks the tool button of a toolbar action of the yearly table.
    void clickAction(TFrameNenSyusi& f, const char* name)
    {
        QAction* a = f.Act(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        // The action may sit on any of the frame's bars. widgetForAction gives null for a bar
        // without it, and the search goes on.
        for (QToolBar* bar : f.findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(a)) {
                QTest::mouseClick(w, Qt::LeftButton);
                zk::test::Spin(300);
                return;
            }
        ADD_FAILURE() << "no button for " << name;
    }
    void clickCell(TExpandCurrencyGrid* g, int col, int row)
    {
        // Scrolled into view first, as the user would.
        if (g->CellRect(col, row).isEmpty()) g->SetLeftCol(std::max(g->FixedCols(), col - 3));
        // Lets the scrolling take effect before the rectangle is read again. For column 13 the
        // left column became 10, which leaves three columns before it; for low columns it stops at
        // the first one that is not fixed.
        zk::test::Spin(100);
        const QRect r = g->CellRect(col, row);
        ASSERT_FALSE(r.isEmpty()) << col << "," << row;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        zk::test::Spin(300);
    }
    // Finds a category's row by its code, since row numbers depend on the tree and on what is
    // expanded. Rows without a node or data are passed over; -1 means not shown.
    int rowOf(TExpandCurrencyGrid* g, int code)
    {
        for (int r = 0; r < g->RowCount(); ++r)
            if (const auto n = g->RowNode(r); n && n->Data() && static_cast<const THimokuData*>(n->Data())->Code == code)
                return r;
        return -1;
    }
    // Finds a month by its heading, for March "3月". The search starts at 2 because column 0 has
    // the names and column 1 the total or the carry-over.
    int colOf(TFrameNenSyusi& f, const QDate& month)
    {
        for (int c = 2; c < f.SyusiHyou()->ColCount(); ++c)
            if (f.SyusiHyou()->Cells(c, 0) == QStringLiteral("%1月").arg(month.month())) return c;
        return -1;
    }

    // The order of these members matters. The folder comes before walk and so is removed after it
    // is gone, prompt must exist before scope takes it, and dm and window are references into
    // walk.
    QTemporaryDir dir;
    QDate first, second;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(YearlyWalk, ModesLinesJumpPrintAndExport)
{
    open();
    // Without a started window the steps below would have nothing to work on.
    if (HasFatalFailure()) return;
    clickTab(QStringLiteral("集計表"));
    TFrameNenSyusi* f = TFrameNenSyusi::Current();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->isVisible() && f->DeruHyou()->RowCount() > 1; }, 10000));
    zk::test::Spin(300);
    shoot("walk-1-yearly.png");
    const int food = rowOf(f->DeruHyou(), kFood);
    const int col = colOf(*f, second);
    // Row 0 is the total of all expenses, so a category must be below it.
    ASSERT_GT(food, 0);
    ASSERT_GT(col, 1);
    EXPECT_EQ(f->DeruHyou()->GetData(col, food), zk::Currency::fromInt(3500));

    clickAction(*f, "ActNenji");
    // A name column, a total and ten years make 12; in month mode the twelve months make 14.
    EXPECT_EQ(f->SyusiHyou()->ColCount(), 12);
    shoot("walk-2-year-mode.png");
    clickAction(*f, "ActGetuji");
    EXPECT_EQ(f->SyusiHyou()->ColCount(), 14);
    clickAction(*f, "ActRuikei");
    EXPECT_EQ(f->SyusiHyou()->Cells(1, 0), QStringLiteral("前期繰越額"));
    // 3000 of the earlier month plus 3500 of the later one.
    EXPECT_EQ(f->DeruHyou()->GetData(col, food), zk::Currency::fromInt(6500)) << "cumulative";
    shoot("walk-3-cumulative.png");
    clickAction(*f, "ActHassei");

    // The lines behind the food expense of the later month, newest first.
    clickCell(f->DeruHyou(), col, food);
    zk::ds::TClientDataSet& lines = f->FrMeisaiGrid()->MeisaiClt();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return lines.Active() && lines.RecordCount() == 2; }, 5000));
    lines.First();
    EXPECT_EQ(lines.FieldByName(QStringLiteral("DATANO")).AsInteger(), 4);
    shoot("walk-4-lines.png");

    // "ジャンプ" opens the expense screen's tab.
    QTest::mouseClick(f->FrMeisaiGrid()->Grid().viewport(), Qt::LeftButton, {},
                      f->FrMeisaiGrid()->Grid().CellRect(2, 0).center());
    f->FrMeisaiGrid()->ActJump().trigger();
    zk::test::Spin(500);
    const int expense = window->PageControl()->IndexOfKind(3);
    ASSERT_GE(expense, 0);
    EXPECT_EQ(window->PageControl()->currentIndex(), expense);
    EXPECT_EQ(window->PageControl()->tabText(expense), QStringLiteral("支出"));
    shoot("walk-5-jumped.png");

    // The table printed to PDF from its print menu, through its preview.
    clickTab(QStringLiteral("集計表"));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->isVisible(); }, 5000));
    const QString pdf = dir.filePath(QStringLiteral("yearly.pdf"));
    bool previewed = false;
    // Armed before the print action, because the preview is modal: trigger() below does not return
    // until it is closed, and just a callback run by its event loop can work in it.
    QTimer::singleShot(300, [&] {
        auto* p = qobject_cast<TFormPrintPreViewHyou*>(QApplication::activeModalWidget());
        if (!p) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* h = qobject_cast<TFormPrintPreViewHyou*>(w); h && h->isVisible()) p = h;
        }
        if (!p) return;
        previewed = true;
        zk::test::Spin(300);
        p->grab().save(zk::test::outputFolder() + QStringLiteral("/walk-6-print-preview.png"));
        // The hook stands in for the print dialog: it chooses page 1 and accepts. It is shared by
        // the whole program, so it is cleared after printing.
        TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
            from = to = 1;
            return true;
        };
        p->PrinterKit().SetOutputFile(pdf);
        p->PrintCommand();
        TPrinterKit::PrintDialogHook() = nullptr;
        // Closes the preview, which lets the trigger() that opened it return.
        p->reject();
    });
    f->Print(200, 200);
    zk::test::Spin(200);
    QMenu* menu = f->PopupMenuPrint();
    EXPECT_TRUE(menu->isVisible());
    shoot("walk-6-print-menu.png");
    QAction* printHyou = f->findChild<QAction*>(QStringLiteral("ActPrintHyou"));
    ASSERT_NE(printHyou, nullptr);
    // The menu was opened for its picture; the action is then triggered directly.
    menu->hide();
    printHyou->trigger();
    EXPECT_TRUE(previewed);
    // The size of a missing file is 0, so this also proves that the file was written.
    EXPECT_GT(QFile(pdf).size(), 1000);
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(zk::test::outputFolder() + QStringLiteral("/walk-yearly.pdf"));
    QFile::copy(pdf, zk::test::outputFolder() + QStringLiteral("/walk-yearly.pdf"));

    const QString xlsx = f->ActExcelHyouExecute(dir.filePath(QStringLiteral("yearly.xlsx")));
    EXPECT_GT(QFile(xlsx).size(), 1000);
    QFile::remove(zk::test::outputFolder() + QStringLiteral("/walk-yearly.xlsx"));
    QFile::copy(xlsx, zk::test::outputFolder() + QStringLiteral("/walk-yearly.xlsx"));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-yearly-walk");
}
