// The chart screen offscreen on the small book of the account tests (lines
// in January and February 2024): the choices and what they enable, the tree
// tabs, the lines behind a clicked bar, the year and month, the yearly table
// after a drawing, and printing and export.
#include "DataGrid.h"
#include "FrameChart.h"
#include "KouzaBookFixture.h"

#include "ChartEngine.h"
#include "ClientDataSet.h"
#include "ComMod.h"
#include "EditMod.h"
#include "LineGridLook.h"
#include "CommonState.h"
#include "ExpandCurrencyGrid.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewChart.h"
#include "FrameAutoLightRep.h"
#include "FrameHimokuTree.h"
#include "FrameMeisaiGrid.h"
#include "FrameNenSyusi.h"
#include "FrameRegistry.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "PrinterKitTestHook.h"
#include "XlsxProbe.h"

#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QAbstractScrollArea>
#include <QTreeWidget>
#include <gmock/gmock.h>

using namespace zk::kouzatest;

namespace {

// Drives the whole chart screen offscreen against a small account book and checks what the user
// would see. SetUp fixes year, month and display modes before a test calls Open, which builds the
// frame and makes the first drawing. From there tests change a choice or click a bar, and DoIdle
// does the deferred work of redrawing or listing lines. Results are read back from the engine's
// bar sets, the line list, the widgets and the shared state. Year, month and account use live in
// CommonState, outside the frame, so TearDown puts back the saved values after the frame is gone.
class FrameChartTest : public KouzaBookFixture {
protected:
    void SetUp() override
    {
        KouzaBookFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the book is used.
        if (HasFatalFailure()) return;
        savedNendo = CommonState().MainNendo();
        savedGetudo = CommonState().MainGetudo();
        savedKouzaUse = CommonState().KouzaUse();
        CommonState().SetMainNendo(2024);
        CommonState().SetMainGetudo(1);
        CommonState().SetKouzaUse(true);
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        AddLines();
        // These modes belong to the book's data module, not to the frame, so they must be set
        // before Open, whose first drawing already uses them.
        TNenSyukeiData& n = dm.NenSyukeiData();
        n.SetMonthMode(true);
        n.SetHasseiMode(true);
        n.SetGetudoMode(true);
        n.SetDispMode(dmTounen);
        n.SetNaiyouMode(nmGaku);
        n.SetJyoukenON(false);
        n.SetCurrentYear(2024);
    }
    void TearDown() override
    {
        // The frame goes first because it was built on dm, which the base TearDown takes care of
        // last.
        frame.reset();
        com.reset();
        CommonState().SetMainNendo(savedNendo);
        CommonState().SetMainGetudo(savedGetudo);
        CommonState().SetKouzaUse(savedKouzaUse);
        KouzaBookFixture::TearDown();
    }
    TFrameChart& Open()
    {
        // A second call replaces the frame. The calls below keep the order of a real opening:
        // build, initialise, show, load, then the work after the first show.
        frame.reset(new TFrameChart(dm, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1200, 760);
        frame->show();
        frame->Reload();
        frame->AfterFirstShow();
        return *frame;
    }
    // Picks a kind and value as the user does and lets the idle work run.
    void Draw(TDispKind kind, TDispValue value = dvGaku)
    {
        // The kind goes first and the value second. For the account kind a ratio asked for
        // afterwards still ends as amounts, as the table in the first test shows. Nothing may be
        // read from the new chart before DoIdle has run.
        frame->SetNayou(kind);
        frame->SetHyouji(value);
        frame->DoIdle();
    }
    QBarSet* SetOf(const QString& label)
    {
        for (QBarSet* s : frame->Engine().BarSets())
            if (s->label() == label) return s;
        // Null means that no set carries the label, which tests also use to prove that a category
        // is not drawn.
        return nullptr;
    }
    // Clicks a bar and lets the idle work list its lines.
    void Click(QBarSet* set, int index)
    {
        // The click only reports the point. The lines behind it are fetched in DoIdle, so Listed
        // read between the two calls would still show the former list.
        frame->Engine().ClickBar(set, index);
        frame->DoIdle();
    }
    std::vector<int> Listed()
    {
        std::vector<int> out;
        zk::ds::TClientDataSet& ds = frame->FrMeisaiGrid()->MeisaiClt();
        // A closed list and an open list without rows both give an empty vector. Tests that must
        // tell them apart ask Active() themselves.
        if (!ds.Active()) return out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
        // The loop leaves the cursor at the end, so it is put back on the first row for whatever
        // reads the list next.
        ds.First();
        return out;
    }
    bool ModesEnabled()
    {
        // True needs all five actions and both boxes enabled, so a false result says only that at
        // least one of them is off.
        bool all = true;
        for (const char* a : {"ActHassei", "ActGetuji", "ActGetudo", "ActSuryou", "ActJyouken"})
            all = all && frame->Act(QString::fromLatin1(a))->isEnabled();
        return all && frame->CmbHimoku()->isEnabled() && frame->CmbPerson()->isEnabled();
    }
    void Shot(const char* name)
    {
        // Handling one event can post further ones, hence several rounds. processEvents does not
        // deliver deferred deletions, so these are sent explicitly, otherwise items of the former
        // drawing could still be in the picture.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        frame->grab().save(QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(name)));
    }

    int savedNendo = 0, savedGetudo = 0;
    bool savedKouzaUse = false;
    std::unique_ptr<TComMod> com;
    std::unique_ptr<TFrameChart> frame;
};

TEST_F(FrameChartTest, TheKindDecidesWhatCanBeChosen)
{
    TFrameChart& f = Open();
    // The first drawing: expenses in amounts.
    EXPECT_EQ(dm.NenSyukeiData().DispKind(), dkDeru);
    ASSERT_NE(SetOf(QStringLiteral("食費")), nullptr);
    // The field asked is what the test selects, drawn is what the screen must end up with, and the
    // flags are the expected state of the controls after that drawing.
    struct Case {
        TDispKind kind;
        TDispValue asked;
        TDispValue drawn;
        bool valueChoice, modes, month, yFix, xFix;
    };
    // The pattern in the rows: the month box is on just for the two budget kinds, where the mode
    // choices are off. A scale button appears just for amounts, Y for upright bars and X for the
    // budget bars that lie on their side, so a ratio row has neither.
    const Case cases[] = {
        {dkKouzaSuii, dvRitu, dvGaku, false, true, false, true, false},  // accounts force amounts
        {dkIri, dvGaku, dvGaku, true, true, false, true, false},
        {dkDeru, dvRitu, dvRitu, true, true, false, false, false},
        {dkDeruYosanJisseki, dvGaku, dvGaku, true, false, true, false, true},
        {dkIriDeru, dvGaku, dvGaku, true, true, false, true, false},
        {dkIriYosanJisseki, dvRitu, dvRitu, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        Draw(c.kind, c.asked);
        const std::string at = std::to_string(int(c.kind)) + "/" + std::to_string(int(c.asked));
        EXPECT_EQ(dm.NenSyukeiData().DispKind(), c.kind) << at;
        EXPECT_EQ(dm.NenSyukeiData().DispValue(), c.drawn) << at;
        // The button ids equal the enum values, so the checked button must follow even when the
        // screen overrides the value asked for.
        EXPECT_EQ(f.RadioGroupHyouji()->checkedId(), int(c.drawn)) << at;
        EXPECT_EQ(f.RadioGroupHyoujiBox()->isEnabled(), c.valueChoice) << at;
        EXPECT_EQ(ModesEnabled(), c.modes) << at;
        EXPECT_EQ(f.CmbMonth()->isEnabled(), c.month) << at;
        EXPECT_EQ(f.SpBtnYFix()->isVisible(), c.yFix) << at;
        EXPECT_EQ(f.SpBtnXFix()->isVisible(), c.xFix) << at;
        EXPECT_FALSE(f.NenkanChart()->series().isEmpty()) << at;
    }
    // The category condition offers the categories of the kind, and accounts.
    const auto offers = [&](int code) {
        // The iterator visits nested items too, so a category is found at any depth. Codes are
        // kept in the user data of column 0.
        for (QTreeWidgetItemIterator it(f.CmbHimoku()->Tree()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == code) return true;
        return false;
    };
    for (TDispKind kind : {dkIri, dkDeru, dkIriDeru, dkKouzaSuii}) {
        Draw(kind);
        const std::string at = std::to_string(int(kind));
        // Wages are income and food is expense: each is offered by its own kind and by the balance
        // chart, and neither by the account chart.
        EXPECT_EQ(offers(kWages), kind == dkIri || kind == dkIriDeru) << at;
        EXPECT_EQ(offers(kFood), kind == dkDeru || kind == dkIriDeru) << at;
        EXPECT_TRUE(offers(kCash)) << at;
    }
}

// No DoIdle is called in this test, so switching the tab or a check must redraw at once, within
// the widget's own signal.
TEST_F(FrameChartTest, TheSimulationTreeDrawsWithChecksAndACheckRedraws)
{
    TFrameChart& f = Open();
    ASSERT_TRUE(f.TreeDock()->isVisible());
    EXPECT_EQ(f.TabTree()->tabText(0), QStringLiteral("実際"));
    EXPECT_EQ(f.TabTree()->tabText(1), QStringLiteral("シミュレーション"));
    QTreeWidget* tree = f.FrHimokuTree()->VSTree();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable) << "the book's tree has no checks";

    f.TabTree()->setCurrentIndex(1);
    EXPECT_TRUE(f.Engine().Simulation());
    // The item is looked up after the tab switch, since it is the simulation tree's item with its
    // check box that is needed.
    QTreeWidgetItem* food = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("食費")) food = *it;
    ASSERT_NE(food, nullptr);
    EXPECT_TRUE(food->flags() & Qt::ItemIsUserCheckable);
    ASSERT_NE(SetOf(QStringLiteral("食費")), nullptr);
    const size_t drawn = f.Engine().BarSets().size();
    // Kept only to compare addresses: a check must redraw from the same tree, because a newly
    // built one would lose the user's checks.
    const TTree* before = f.Engine().CurrentTree();

    food->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(SetOf(QStringLiteral("食費")), nullptr);
    // Exactly one set may go, so the other categories must survive the redraw.
    EXPECT_EQ(f.Engine().BarSets().size(), drawn - 1);
    EXPECT_EQ(f.Engine().CurrentTree(), before) << "the tree was kept";
    Shot("chart-screen-simulation.png");
    food->setCheckState(0, Qt::Checked);
    EXPECT_NE(SetOf(QStringLiteral("食費")), nullptr);
    f.TabTree()->setCurrentIndex(0);
    EXPECT_FALSE(f.Engine().Simulation());
}

TEST_F(FrameChartTest, AClickedBarShowsItsValueAndListsItsLines)
{
    TFrameChart& f = Open();
    QBarSet* food = SetOf(QStringLiteral("食費"));
    ASSERT_NE(food, nullptr);
    struct Case {
        int column;
        std::vector<int> lines;
    };
    // Columns 0, 1 and 2 are January, February and March. March has no food line, so its list is
    // empty, yet the title and the caption must still appear.
    for (const Case& c : {Case{0, {2}}, Case{1, {3}}, Case{2, {}}}) {
        Click(food, c.column);
        EXPECT_EQ(Listed(), c.lines) << c.column;
        EXPECT_EQ(f.DPnlMeisai()->windowTitle(), QStringLiteral("食費の明細"));
        EXPECT_TRUE(f.LbPopup()->isVisible());
    }
    // The loop ended on March, so January is clicked again for the checks of the caption and its
    // timer.
    Click(food, 0);
    EXPECT_EQ(f.LbPopup()->text(), QStringLiteral("食費: 3,000円"));
    EXPECT_EQ(f.PopupTimer()->interval(), 3000);
    EXPECT_TRUE(f.PopupTimer()->isActive());
    EXPECT_EQ(f.FrMeisaiGrid()->GridMode(), gmHimokku);
    EXPECT_EQ(f.ExportGrid1(), &f.FrMeisaiGrid()->Grid()) << "明細出力 writes the line list";
    EXPECT_EQ(f.FrMeisaiGrid()->SyuSiIdo(), ssDeru);
    EXPECT_FALSE(dm.InTransaction()) << "the snapshot was rolled back";
    Shot("chart-screen-click.png");
    // The limit of 6000 ms is twice the timer's interval of 3000 ms, which leaves room for a slow
    // machine.
    EXPECT_TRUE(zk::test::SpinUntil([&] { return !f.LbPopup()->isVisible(); }, 6000)) << "hidden after 3 s";

    // A budget bar lists the lines of the main accounting month.
    Draw(dkDeruYosanJisseki);
    // In the budget chart the points are categories, not months, so the index comes from the label
    // list.
    const int foodRow = int(f.Engine().Labels().indexOf(QStringLiteral("食費")));
    ASSERT_GE(foodRow, 0);
    // Set 0 holds the budget, so set 1 is the one clicked here.
    Click(f.Engine().BarSets()[1], foodRow);
    EXPECT_EQ(Listed(), std::vector<int>{2});
    CommonState().SetMainGetudo(2);
    Click(f.Engine().BarSets()[1], foodRow);
    EXPECT_EQ(Listed(), std::vector<int>{3});

    // The income and expense chart: the expense total of January.
    Draw(dkIriDeru);
    QBarSet* deru = SetOf(QStringLiteral("支出実績"));
    ASSERT_NE(deru, nullptr);
    Click(deru, 0);
    EXPECT_EQ(Listed(), (std::vector<int>{4, 2}));
    EXPECT_EQ(f.FrMeisaiGrid()->SyuSiIdo(), ssDeru);
}

TEST_F(FrameChartTest, AColumnOfDifferingClosingDaysListsNothing)
{
    // Expenses close on the 25th, income at the month's end: the balance of
    // a month has no period of its own.
    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = %1").arg(kExpenseRoot));
    // Must come before Open, so that the screen starts from the changed closing day.
    Reload();
    TFrameChart& f = Open();
    Draw(dkIriDeru);
    ASSERT_NE(f.Engine().LineSeries(), nullptr);
    // The balance point mixes income and expenses, so two closing days meet in it and no single
    // period can be chosen.
    f.Engine().ClickLine(f.Engine().LineSeries(), 0);
    f.DoIdle();
    EXPECT_EQ(f.FrMeisaiGrid()->LbSimebi().text(), QStringLiteral("複数の締日があります。"));
    EXPECT_FALSE(f.FrMeisaiGrid()->MeisaiClt().Active());
    // The action's state is refreshed by its update handler, which is called directly here instead
    // of waiting for the program to do it.
    f.ActPrintMeisaiUpdate();
    EXPECT_FALSE(f.Act(QStringLiteral("ActPrintMeisai"))->isEnabled());
    // Without an open list there is nothing to print, and the caller gets null instead of a
    // preview.
    EXPECT_EQ(f.MakeMeisaiPreview(), nullptr);
    // A bar of one category has its own period.
    Click(SetOf(QStringLiteral("支出実績")), 0);
    EXPECT_TRUE(f.FrMeisaiGrid()->MeisaiClt().Active());
}

TEST_F(FrameChartTest, DragZoomAndAFixedScale)
{
    TFrameChart& f = Open();
    // A scroll area receives its mouse events on the viewport, so the drag has to be sent there
    // and not to the view itself.
    QWidget* view = static_cast<QAbstractScrollArea*>(f.ChartView())->viewport();
    const QRect r = view->rect();
    // The two corners lie 80 pixels either side of the centre, so the drag spans 160 by 160 pixels
    // inside the chart.
    const QPoint a = r.center() - QPoint(80, 80), b = r.center() + QPoint(80, 80);
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
    EXPECT_TRUE(f.NenkanChart()->isZoomed()) << "top left to bottom right";
    QTest::mousePress(view, Qt::LeftButton, {}, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, a);
    EXPECT_FALSE(f.NenkanChart()->isZoomed()) << "the reverse undoes it";

    // The vertical scale fixed keeps its range when the figures change.
    const auto valueAxis = [&] {
        // The axis is looked up on each call because a redraw replaces the axes and a kept pointer
        // would dangle. With no axis, value(0) gives null, and the cast passes it on.
        return qobject_cast<QValueAxis*>(f.NenkanChart()->axes(Qt::Vertical).value(0));
    };
    ASSERT_TRUE(f.SpBtnYFix()->isVisible());
    const qreal top = valueAxis()->max();
    f.SpBtnYFix()->click();
    // Income has other figures than expenses, so an automatic scale would move. The last check of
    // this test proves it, since the maximum differs once the button is released.
    Draw(dkIri);
    ASSERT_NE(valueAxis(), nullptr);
    EXPECT_EQ(valueAxis()->max(), top);
    f.SpBtnYFix()->click();  // released: automatic again
    f.DoIdle();
    EXPECT_NE(valueAxis()->max(), top);
}

TEST_F(FrameChartTest, TheYearAndMonthAreEveryScreens)
{
    TFrameChart& f = Open();
    EXPECT_EQ(f.CmbYear()->currentText(), QStringLiteral("2024"));
    // The shared year changes at once, while the chart's title follows only after DoIdle.
    f.CmbYear()->setCurrentText(QStringLiteral("2023"));
    EXPECT_EQ(CommonState().MainNendo(), 2023);
    f.DoIdle();
    EXPECT_THAT(f.NenkanChart()->title().toStdString(), testing::StartsWith("2023年度"));
    // Out of range or not a number: ignored, and put back when left.
    for (const char* text : {"1899", "2201", "abc"}) {
        f.CmbYear()->setCurrentText(QString::fromLatin1(text));
        // A refused text leaves the shared year at 2023 but stays in the box. Only leaving the
        // box, called by hand below, writes the valid year back.
        EXPECT_EQ(CommonState().MainNendo(), 2023) << text;
        f.CmbYeaExit();
        EXPECT_EQ(f.CmbYear()->currentText(), QStringLiteral("2023")) << text;
    }
    // After an actual-figures drawing the month box is off: the spin steps years.
    ASSERT_FALSE(f.CmbMonth()->isEnabled());
    // One step from 2023 gives 2024 and leaves the month at 1.
    f.SpnNendoButtonClick(1);
    EXPECT_EQ(CommonState().MainNendo(), 2024);
    EXPECT_EQ(CommonState().MainGetudo(), 1);
    // A budget drawing offers the month: the spin steps months, across the year.
    Draw(dkDeruYosanJisseki);
    ASSERT_TRUE(f.CmbMonth()->isEnabled());
    // One step back from January 2024 lands on December 2023, so both year and month must change
    // together. The step forward below undoes it.
    f.SpnNendoButtonClick(-1);
    EXPECT_EQ(CommonState().MainNendo(), 2023);
    EXPECT_EQ(CommonState().MainGetudo(), 12);
    EXPECT_EQ(f.CmbMonth()->currentText(), QStringLiteral("12"));
    f.SpnNendoButtonClick(1);
    EXPECT_EQ(CommonState().MainNendo(), 2024);
    EXPECT_EQ(CommonState().MainGetudo(), 1);
    f.CmbMonth()->setCurrentText(QStringLiteral("2"));
    EXPECT_EQ(CommonState().MainGetudo(), 2);
    // There is no month 13, so the 2 chosen before stays in force.
    f.CmbMonth()->setCurrentText(QStringLiteral("13"));
    EXPECT_EQ(CommonState().MainGetudo(), 2);
}

// The month labels under the bars are read whole at any width the screen
// gets: on a narrow chart the chart's own layout would cut "10月" to "1…".
TEST_F(FrameChartTest, TheMonthLabelsAreShownWholeOnANarrowChart)
{
    TFrameChart& f = Open();
    // Reads the texts actually drawn, from the scene, because the axis would still report full
    // categories when the layout has shortened them. Hidden items are skipped.
    const auto labelsDrawn = [&] {
        QStringList out;
        for (QGraphicsItem* item : f.NenkanChart()->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                out << text->toPlainText();
        return out;
    };
    for (int width : {1600, 1200}) {
        f.resize(width, 760);
        Draw(dkDeru);
        Shot(width == 1200 ? "chart-narrow-months.png" : "chart-wide-months.png");
        const QStringList drawn = labelsDrawn();
        // The character 0x2026 is the ellipsis that a shortened label ends with.
        for (const QString& label : drawn)
            EXPECT_FALSE(label.contains(QChar(0x2026))) << width << " " << label.toStdString();
        // The list is searched for whole strings, so "11月" cannot stand in for "1月". The two-digit
        // months are the widest and would be cut first.
        for (const char* month : {"1月", "9月", "10月", "11月", "12月"})
            EXPECT_TRUE(drawn.contains(QString::fromUtf8(month))) << width << " " << month;
    }
}

TEST_F(FrameChartTest, AFailedDrawingIsToldAndTheListClosed)
{
    TFrameChart& f = Open();
    Click(SetOf(QStringLiteral("食費")), 0);
    // An open list is required first, otherwise its being closed later would prove nothing.
    ASSERT_EQ(Listed(), std::vector<int>{2});
    // Another action of the program left the book's transaction open.
    dm.StartTransaction();
    // Answers the one message box expected. The count of questions below shows that the failure is
    // told once and not repeated.
    prompt.answers = {zk::MsgButton::OK};
    Draw(dkIri);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("前の処理のトランザクションが終了していません。")));
    EXPECT_FALSE(f.FrMeisaiGrid()->MeisaiClt().Active());
    // The failed drawing must not leave the scales of the former one standing as if they belonged
    // to the new choice.
    EXPECT_TRUE(f.NenkanChart()->axes().isEmpty());
    EXPECT_TRUE(dm.InTransaction()) << "the other action's transaction is not touched";
    // Ends the foreign transaction, after which the next drawing must work again without reopening
    // the screen.
    dm.RollBack();
    Draw(dkDeru);
    EXPECT_NE(SetOf(QStringLiteral("食費")), nullptr);
}

// On a machine without a printer both prints say so and end: no preview
// window waits for the user.
TEST_F(FrameChartTest, APreviewWithoutAPrinterEndsTheAction)
{
    TFrameChart& f = Open();
    // The list has to be open, so that the second print reaches the printer check instead of
    // ending for want of lines.
    Click(SetOf(QStringLiteral("食費")), 0);
    ASSERT_TRUE(f.FrMeisaiGrid()->MeisaiClt().Active());
    PrinterMissingHook() = [] { return true; };
    // The hook outlives the test, so a destructor clears it, also when an assertion leaves the
    // function early.
    struct Restore {
        ~Restore() { PrinterMissingHook() = nullptr; }
    } restore;
    // A preview that went on would wait in its window: close it and count.
    int opened = 0;
    QTimer watch;
    // A modal window runs its own event loop, in which this timer still fires. It closes such a
    // window within about 20 ms, so a wrong preview fails the count instead of hanging the run.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++opened;
            w->close();
        }
    });
    watch.start(20);
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    f.ActPrintChartExecute();
    f.ActPrintMeisaiExecute();
    EXPECT_EQ(opened, 0);
    // Exactly two equal messages are expected, one from each print action.
    EXPECT_EQ(prompt.asked, QStringList(2, QStringLiteral("プリンタの設定ができません。")));
}

TEST_F(FrameChartTest, TheYearlyTableAfterADrawingShowsItsOwnFigures)
{
    // Both screens work on the same dm and so on the same yearly totals, which is what lets the
    // chart disturb the table.
    TFrameNenSyusi yearly(dm, nullptr, false);
    yearly.CreateForm();
    yearly.FirstShowInit();
    yearly.resize(1100, 760);
    yearly.show();
    yearly.Reload();
    yearly.AfterFirstShow();
    TExpandCurrencyGrid* deru = yearly.DeruHyou();
    // Finds the row by category code and reads column 2, where food shows January's 3,000. A
    // missing row gives zero, so the later check for a different figure also holds if the row has
    // vanished.
    auto cell = [&](int code) {
        for (int r = 0; r < deru->RowCount(); ++r)
            if (const auto n = deru->RowNode(r); n && static_cast<const THimokuData*>(n->Data())->Code == code)
                return deru->GetData(2, r);
        return zk::Currency();
    };
    const zk::Currency food = cell(kFood);
    ASSERT_EQ(food, yen(3000));
    Open();
    Draw(dkIri);  // the shared totals recomputed over the income categories alone
    // Refills the table without recalculating, which makes the chart's income totals show through
    // and proves that the disturbance is real.
    yearly.MakeHyou(2);
    ASSERT_NE(cell(kFood), food) << "the chart's totals hold no expenses";
    // Coming back to the screen marks the point where the table must notice the foreign totals.
    // DoIdle then completes the recalculation.
    yearly.Reactivate();
    yearly.DoIdle();
    EXPECT_EQ(cell(kFood), food);
    // This second refill shows that the shared totals themselves are right again, not just the
    // cells on display.
    yearly.MakeHyou(2);  // refilled from the shared totals
    EXPECT_EQ(cell(kFood), food);
}

TEST_F(FrameChartTest, PrintsTheChartAndPrintsAndExportsTheList)
{
    TFrameChart& f = Open();
    f.ActPrintMeisaiUpdate();
    EXPECT_FALSE(f.Act(QStringLiteral("ActExcelMeisai"))->isEnabled()) << "no list yet";
    std::unique_ptr<TFormPrintPreViewChart> chart = f.MakeChartPreview();
    ASSERT_FALSE(chart->PrinterKitError());
    // The preview works on the screen's own chart and not on a copy, so the frame has to outlive
    // it.
    EXPECT_EQ(chart->TargetChart.data(), f.NenkanChart());

    Click(SetOf(QStringLiteral("食費")), 0);
    f.ActPrintMeisaiUpdate();
    EXPECT_TRUE(f.Act(QStringLiteral("ActPrintMeisai"))->isEnabled());
    std::unique_ptr<TFormLrpPreView> list = f.MakeMeisaiPreview();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->AutoFrame(), nullptr);
    EXPECT_EQ(list->AutoFrame()->ItTitle, QStringLiteral("食費の明細"));
    EXPECT_EQ(list->AutoFrame()->ItSubTitle, QStringLiteral("支出実績"));
    // The period comes from the clicked column: January with closing at the month's end runs from
    // the 1st to the 31st.
    EXPECT_EQ(list->AutoFrame()->ItKikan, QStringLiteral("2024年1月1日 ～ 2024年1月31日"));
    EXPECT_EQ(f.GetMeisaiGridView() != nullptr, true);

    const zk::test::TempFolder out;
    const QString file = f.ActExcelMeisaiExecute(out.file(QStringLiteral("chart-lines.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    // An xlsx file is a zip archive whose sheet names stand in xl/workbook.xml, so the sheet title
    // can be checked without a spreadsheet program.
    const zk::test::XlsxProbe x(file);
    EXPECT_TRUE(QString::fromUtf8(x.member(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("グラフの明細")));
    EXPECT_EQ(f.PopupMenuPrint()->actions().size(), 5);
}

TEST_F(FrameChartTest, RegisteredForKindTen)
{
    RegisterFrameChart(dm);
    TFrameFactory make = GetFrameClass(10);
    ASSERT_TRUE(make);
    // The factory returns a bare pointer, and the caller takes ownership of the frame.
    std::unique_ptr<TCommonFrameForm> made(make(nullptr, false));
    auto* chart = dynamic_cast<TFrameChart*>(made.get());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->FrameKind(), 10);
    EXPECT_EQ(TFrameChart::Current(), chart);
    made.reset();
    // Deleting the frame must clear Current, or later callers would reach a dead screen.
    EXPECT_EQ(TFrameChart::Current(), nullptr);
    // The registry outlives the test, so the entry for kind 10 is taken out again.
    UnregisterFrameClass(10);
}

}  // namespace

// A change of skin reaches the drill-down list.
TEST_F(FrameChartTest, TheDrillDownListTakesTheLookOnASkinChange)
{
    TFrameChart& f = Open();
    TMyDBGrid& g = f.FrMeisaiGrid()->Grid();
    for (const char* name : {"Office2016Dark", "MySkin_Caramel"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        // Fetched after SetSkin, so that the expected colours are those of the skin just chosen.
        const TLineGridLook& l = LineGridLook();
        // The selection colour has two sources: the skin's own when skins are in use, otherwise
        // the plain one. The background has a single source.
        EXPECT_EQ(g.ActiveSelectedColor(), com->UseSkins() == usSkin ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g.Color(), l.Background);
    }
    com->SetSkin(QStringLiteral("Default"));
}

// The row behind a clicked bar is found again after every recalculation of
// the totals, which clears and refills their rows: when a category listed
// before it is hidden meanwhile, a condition change while its lines are
// open still lists the clicked category's lines.
TEST_F(FrameChartTest, TheClickedRowIsFoundAgainAfterARecalculation)
{
    TFrameChart& f = Open();
    QBarSet* clothes = SetOf(QStringLiteral("被服費"));
    ASSERT_NE(clothes, nullptr);
    Click(clothes, 0);
    ASSERT_EQ(f.DPnlMeisai()->windowTitle(), QStringLiteral("被服費の明細"));
    // The first listing serves as the expected result, so the test does not depend on particular
    // line numbers.
    const std::vector<int> lines = Listed();
    ASSERT_FALSE(lines.empty());

    // An expense category before it leaves the lists (as the category
    // screen does) while the line list stays open.
    int before = 0;
    // Walks the expense list up to clothes and keeps the last node of type 60 seen on the way.
    // Hiding a category that stands earlier shifts the rows behind it, so a remembered row
    // position would point to the wrong category.
    for (const THimokuData* h : DeruHimokuList) {
        if (h->Code == kClothes) break;
        if (h->NodeType == 60) before = h->Code;
    }
    ASSERT_GT(before, 0);
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = False WHERE CODE = :C"), {{"C", before}});
    dm.HimokuListSet();
    // Read after the lists are rebuilt, so that any rise in the count comes from the button click
    // below.
    const quint64 calcs = dm.NenSyukeiData().CalcCount();

    // 条件集計 on, by its button: the totals are recalculated and the
    // same category's lines are listed again.
    QToolButton* button = nullptr;
    // A toolbar without this action returns null, which the cast passes on, so only the bar that
    // holds the action supplies the button.
    for (QToolBar* bar : f.findChildren<QToolBar*>())
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(f.Act(QStringLiteral("ActJyouken"))))) button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    f.DoIdle();
    // Without a real recalculation the rows would not have moved and the checks below would pass
    // for nothing.
    ASSERT_GT(dm.NenSyukeiData().CalcCount(), calcs);
    EXPECT_EQ(f.DPnlMeisai()->windowTitle(), QStringLiteral("被服費の明細"));
    EXPECT_EQ(Listed(), lines);
    // A second click switches the condition off again, since that setting is held by the book's
    // data and not by the button.
    QTest::mouseClick(button, Qt::LeftButton);
    f.DoIdle();
}

// The scale buttons read as buttons, as on the passbook's chart, not as a
// lone letter beside the axis.
TEST_F(FrameChartTest, TheScaleButtonsReadAsButtons)
{
    TFrameChart& f = Open();
    Shot("chart-screen-yfix.png");
    QToolButton* y = f.SpBtnYFix();
    ASSERT_TRUE(y->isVisible());
    EXPECT_EQ(y->text(), QStringLiteral("Y固定"));
    EXPECT_FALSE(y->autoRaise()) << "a frame around it";
    // The X button belongs to the sideways budget bars in amounts, so the kind must change before
    // it can be seen.
    Draw(dkDeruYosanJisseki);
    QToolButton* x = f.findChild<QToolButton*>(QStringLiteral("MySpBtnXFix"));
    ASSERT_TRUE(x && x->isVisible());
    EXPECT_EQ(x->text(), QStringLiteral("X固定"));
    EXPECT_FALSE(x->autoRaise());
    Shot("chart-screen-xfix.png");
}
