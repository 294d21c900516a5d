// The chart screen tried as a user would, in the account book's main window
// on a real display (ctest runs it under Xvfb), on a new book with expense
// lines in two months: open it from its tab, choose the expense chart, click
// a bar and see its value and its lines beside, open one in the expense
// screen, and print the chart to PDF. A picture of each step goes to
// <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "ChartEngine.h"
#include "FormBase.h"
#include "FormPrintPreViewChart.h"
#include "FrameMeisaiGrid.h"
#include "FrameChart.h"
#include "FrameDeru.h"
#include "MainForm.h"
#include "PageControl.h"
#include "PrinterKit.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAction>
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QAbstractButton>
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

// Account codes of a new book. In the lines below, food and clothes stand on the KARICODE side and
// cash on the KASICODE side. The test also relies on code 101 being labelled 食費 in the chart.
constexpr int kFood = 101, kClothes = 103, kCash = 100;

class ChartWalk : public ::testing::Test {
protected:
    // Empties the book list first, so the book that open() registers is the only one the main
    // window can find.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    }
    // Stops the walk before the fixture's members are destroyed, so the temporary folder still
    // holds the book file at that point.
    void TearDown() override { walk.Stop(); }
    // Writes one journal line straight into the book file by SQL. The caller must give each line
    // its own number; gaku becomes KINGAKU and the quantity stays 1.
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
    // Builds the book completely before the window starts. A failed ASSERT here leaves only this
    // helper, so the caller has to check HasFatalFailure() itself.
    void open()
    {
        const QString file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, true);
        // This month and the one before, within this fiscal year.
        const QDate today = QDate::currentDate();
        // In January the later month moves on to February, so both months stay in one calendar
        // year. On 15 January this gives 1 February and 1 January; on 20 July, 1 July and 1 June.
        second = QDate(today.year(), today.month() == 1 ? 2 : today.month(), 1);
        first = second.addMonths(-1);
        line(file, 1, first.addDays(4), kFood, kCash, 3000);
        line(file, 2, first.addDays(9), kClothes, kCash, 8000);
        // Food in the later month adds up to 2000 + 1500 = 3500 in two lines. The 3000 of the
        // month before and the 8000 for clothes must show up in neither the bar nor its list.
        line(file, 3, second.addDays(2), kFood, kCash, 2000);
        line(file, 4, second.addDays(5), kFood, kCash, 1500);
        AppBookList().Write(QStringLiteral("わが家"), cs);
        ASSERT_TRUE(walk.Start([](TDatMod& dm) {
            RegisterFrameChart(dm);
            RegisterEntryScreens(dm);
        })) << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        // Pending paint events run first, because the picture is taken from the display and not
        // rendered by the widget.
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
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                zk::test::Spin(300);
                return;
            }
        // A missing tab is recorded as a failure, but the test goes on.
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    // Declared first and so destroyed last, after everything that may use files in it.
    QTemporaryDir dir;
    QDate first, second;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    // References into walk, so they must stay declared after it.
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(ChartWalk, ExpenseBarLinesJumpAndPrint)
{
    open();
    if (HasFatalFailure()) return;
    clickTab(QStringLiteral("グラフ"));
    TFrameChart* f = TFrameChart::Current();
    ASSERT_NE(f, nullptr);
    // The chart is drawn by idle work after the tab opens, so the test waits for a series and not
    // only for a visible screen.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->isVisible() && !f->NenkanChart()->series().isEmpty(); }, 10000));
    // "支出実績" chosen by a click on its button.
    QAbstractButton* deru = f->RadioGroupNayou()->button(dkDeru);
    // Clicked near the left edge, since a Qt radio button takes clicks only on its indicator and
    // text, and the centre of a wide one may miss both.
    QTest::mouseClick(deru, Qt::LeftButton, {}, QPoint(8, deru->height() / 2));
    zk::test::Spin(500);
    ASSERT_TRUE(deru->isChecked());
    shoot("walk-chart-1-expense.png");

    // The food bar of the later month, clicked where it is drawn.
    QBarSet* food = nullptr;
    for (QBarSet* s : f->Engine().BarSets())
        if (s->label() == QStringLiteral("食費")) food = s;
    ASSERT_NE(food, nullptr);
    // Columns count from 0, so July is column 6.
    const int col = second.month() - 1;  // the fiscal year starts in January
    ASSERT_DOUBLE_EQ(food->at(col), 3500.0);
    auto* view = static_cast<QChartView*>(f->ChartView());
    QAbstractSeries* series = f->Engine().BarSeries();
    // Half the value, 1750, gives a height inside a bar that rises from zero. The point then goes
    // from chart to scene to viewport coordinates, which the click needs.
    const QPointF scene = f->NenkanChart()->mapToPosition(QPointF(col, food->at(col) / 2), series);
    const QPoint at = view->mapFromScene(f->NenkanChart()->mapToScene(scene));
    // Aimed as the eye does: the drawn bar nearest to where the value sits.
    QPoint aim = at;
    // Bars of several categories can share a column, so its centre may miss them. The search
    // widens by one pixel to the right and left, up to 30; from x = 200 it tries 201, 199, 202,
    // 198. The test aim == at keeps the first hit, and without a hit the computed point stays.
    for (int dx = 0; dx <= 30; ++dx)
        for (int x : {at.x() + dx, at.x() - dx})
            if (QGraphicsItem* it = view->itemAt(x, at.y());
                it && it->type() == QGraphicsRectItem::Type && aim == at)
                aim = QPoint(x + 1, at.y());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, aim);
    zk::ds::TClientDataSet& lines = f->FrMeisaiGrid()->MeisaiClt();
    // Two lines prove that both the month and the category were applied: the month before would
    // add a third food line.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return lines.Active() && lines.RecordCount() == 2; }, 5000))
        << "clicked at " << aim.x() << "," << aim.y();
    // Checked right after the wait, because the value disappears again after three seconds.
    EXPECT_TRUE(f->LbPopup()->isVisible());
    EXPECT_EQ(f->LbPopup()->text(), QStringLiteral("食費: 3,500円"));
    shoot("walk-chart-2-lines.png");

    // "ジャンプ" opens the expense screen's tab.
    QTest::mouseClick(f->FrMeisaiGrid()->Grid().viewport(), Qt::LeftButton, {},
                      f->FrMeisaiGrid()->Grid().CellRect(2, 0).center());
    f->FrMeisaiGrid()->ActJump().trigger();
    zk::test::Spin(500);
    const int expense = window->PageControl()->IndexOfKind(3);
    ASSERT_GE(expense, 0);
    EXPECT_EQ(window->PageControl()->currentIndex(), expense);
    // The expense screen shows the day of the line.
    auto* deruScreen = dynamic_cast<TFrameDeru*>(window->CurrentFrame());
    ASSERT_NE(deruScreen, nullptr);
    EXPECT_TRUE(zk::test::SpinUntil([&] { return deruScreen->Mod().MeisaiClt.Active(); }, 5000));
    // The 2000 line, on the 3rd of the month; the other line of the bar would give the 6th.
    EXPECT_EQ(deruScreen->Mod().NormalDate(), second.addDays(2)) << "the first line of the list, by date";
    zk::test::Spin(300);
    shoot("walk-chart-3-jumped.png");

    // The chart printed to PDF from the print menu, through its preview.
    clickTab(QStringLiteral("グラフ"));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->isVisible(); }, 5000));
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    bool previewed = false;
    // Armed before the print action, because the preview holds up trigger() until it is closed.
    // The delay must outlast Print() and Spin(200) below: if no preview is visible when it fires,
    // it returns and previewed stays false.
    QTimer::singleShot(300, [&] {
        TFormPrintPreViewChart* p = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<TFormPrintPreViewChart*>(w); h && h->isVisible()) p = h;
        if (!p) return;
        previewed = true;
        zk::test::Spin(300);
        p->grab().save(zk::test::outputFolder() + QStringLiteral("/walk-chart-4-print-preview.png"));
        // Answers the print dialog with page 1 to 1 and accepts, so no dialog waits for a user.
        // The hook is cleared after printing so that it does not outlive this step.
        TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
            from = to = 1;
            return true;
        };
        p->PrinterKit().SetOutputFile(pdf);
        p->PrintCommand();
        TPrinterKit::PrintDialogHook() = nullptr;
        // Closes the preview, which lets trigger() return.
        p->reject();
    });
    f->Print(200, 200);
    zk::test::Spin(200);
    QMenu* menu = f->PopupMenuPrint();
    EXPECT_TRUE(menu->isVisible());
    QAction* printChart = f->findChild<QAction*>(QStringLiteral("ActPrintChart"));
    ASSERT_NE(printChart, nullptr);
    // The menu is only checked for being shown; the action is then triggered directly.
    menu->hide();
    printChart->trigger();
    EXPECT_TRUE(previewed);
    // A missing file has size 0, so this also fails when nothing was printed.
    EXPECT_GT(QFile(pdf).size(), 1000);
    // QFile::copy does not overwrite, so the picture of an earlier run goes first. The copy is
    // needed because the temporary folder is deleted with the fixture.
    QFile::remove(zk::test::outputFolder() + QStringLiteral("/walk-chart.pdf"));
    QFile::copy(pdf, zk::test::outputFolder() + QStringLiteral("/walk-chart.pdf"));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-chart-walk");
}
