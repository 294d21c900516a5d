// The budget screen offscreen on the budget book: what the grids show on
// both tabs, editing, locked months, the comparison month, copying, a failed
// save, the drill-down, and the spreadsheet.
#include "FrameYosan.h"
#include "LineGridLook.h"
#include "BarHelpRoutines.h"
#include "MainForm.h"
#include "PageControl.h"
#include "DBUtility.h"
#include "DataGrid.h"
#include "FrameMeisaiGrid.h"
#include "YosanBookFixture.h"

#include "ClientDataSet.h"
#include "ComMod.h"
#include "CommonState.h"
#include "ExpandCurrencyGrid.h"
#include "FormatSettings.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "FrameLrpYosan.h"
#include "FrameMeisaiGrid.h"
#include "PrinterKit.h"
#include "Transaction.h"
#include "XlsxProbe.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QDockWidget>
#include <QTabBar>
#include <QToolBar>
#include <QPaintEvent>
#include <QTest>
#include <QThread>

#include <thread>

using namespace zk::yosantest;
using zk::Currency;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

int pdfPages(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

// Prints a preview's pages to a PDF under the build's test output; its page count.
int PrintToPdf(TFormLrpPreView& p, const QString& name)
{
    p.resize(900, 700);
    p.show();
    zk::test::Spin(30);
    EXPECT_TRUE(p.PageImage().save(QDir(zk::test::outputFolder()).filePath(name + QStringLiteral(".png"))));
    TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
        from = 1;
        to = 1;
        return true;
    };
    const QString pdf = QDir(zk::test::outputFolder()).filePath(name + QStringLiteral(".pdf"));
    QFile::remove(pdf);
    p.PrinterKit().SetOutputFile(pdf);
    p.PrintCommand();
    TPrinterKit::PrintDialogHook() = nullptr;
    return pdfPages(pdf);
}

class FrameYosanTest : public YosanBookFixture {
protected:
    void SetUp() override
    {
        YosanBookFixture::SetUp();
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        CommonState().SetMainNendo(2025);
        CommonState().SetMainGetudo(5);
    }
    void TearDown() override
    {
        frame.reset();
        com.reset();
        YosanBookFixture::TearDown();
    }
    TFrameYosan& Open()
    {
        frame.reset(new TFrameYosan(dm, *yosan, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1200, 760);
        frame->show();
        frame->activateWindow();
        frame->Reload();
        frame->AfterFirstShow();
        return *frame;
    }
    void Shot(const char* name)
    {
        zk::test::Spin(50);  // the layout takes the grids' new heights
        frame->grab().save(QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(name)));
    }
    int Row(int code) { return frame->RowOfCode(code); }
    // A budget typed as the user does: a click on the cell, the keys, Enter.
    void Type(int code, const QString& text)
    {
        TExpandCurrencyGrid& g = *frame->YosanHyou();
        zk::test::Spin(50);  // the layout gives the grid its height
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(1, Row(code)).center());
        QTest::keyClicks(&g, text.left(1));
        ASSERT_TRUE(g.EditorMode());
        QTest::keyClicks(g.InplaceEditor(), text.mid(1));
        QTest::keyClick(g.InplaceEditor(), Qt::Key_Return);
    }
    // A click on the button of the action named so; false when it is disabled.
    bool Click(const char* name)
    {
        QAction* a = frame->Act(QString::fromLatin1(name));
        if (!a || !a->isEnabled()) return false;
        for (QObject* o : a->associatedObjects())
            if (auto* bar = qobject_cast<QToolBar*>(o))
                if (QWidget* w = bar->widgetForAction(a); w && w->isVisible()) {
                    QTest::mouseClick(w, Qt::LeftButton);
                    return true;
                }
        return false;
    }
    Currency Budget(int code) { return frame->YosanHyou()->GetData(1, Row(code)); }

    std::unique_ptr<TComMod> com;
    std::unique_ptr<TFrameYosan> frame;
};

TEST_F(FrameYosanTest, BothSidesShowBudgetActualRemainderAndRate)
{
    TFrameYosan& f = Open();
    EXPECT_EQ(f.TabSyusi()->currentIndex(), 1);
    EXPECT_EQ(f.KakoNendo(), 2025);
    EXPECT_EQ(f.KakoGetudo(), 4);
    TExpandCurrencyGrid& y = *f.YosanHyou();
    TExpandCurrencyGrid& j = *f.JissekiHyou();
    TExpandCurrencyGrid& k = *f.KakoHyou();
    TExpandCurrencyGrid& s = *f.SyusiHyou();
    EXPECT_EQ(y.Cells(0, 0), QStringLiteral("支　出"));
    EXPECT_EQ(y.Cells(1, 0), QStringLiteral("予算入力"));
    EXPECT_EQ(y.Cells(0, 1), QStringLiteral("合　計"));
    EXPECT_EQ(j.Cells(1, 0), QStringLiteral("残　り"));
    EXPECT_EQ(j.Cells(2, 0), QStringLiteral("使用率"));
    const int food = Row(kFood);
    ASSERT_GT(food, 1);
    struct Case {
        const char* what;
        TExpandCurrencyGrid* grid;
        int col, row;
        const char* text;
    };
    const Case expense[] = {
        {"food budget", &y, 1, food, "30,000"},     {"food actual", &j, 0, food, "3,100"},
        {"food remains", &j, 1, food, "26,900"},    {"food rate", &j, 2, food, "10%"},
        {"drinks rate", &j, 2, Row(kDrinks), "0%"}, {"no budget: no rate", &j, 2, Row(106), ""},
        {"total budget", &y, 1, 1, "38,000"},       {"total rate", &j, 2, 1, "8%"},
        {"old budget", &k, 1, food, "28,000"},      {"old actual", &k, 2, food, "2,000"},
        {"income budget", &s, 1, 1, "200,000"},     {"expense budget", &s, 2, 1, "38,000"},
        {"budget balance", &s, 3, 1, "162,000"},    {"budget rate", &s, 4, 1, "19%"},
        {"income actual", &s, 1, 2, "250,000"},     {"actual balance", &s, 3, 2, "246,900"},
        {"income difference", &s, 1, 3, "50,000"},  {"expense difference", &s, 2, 3, "34,900"},
        {"balance difference", &s, 3, 3, "84,900"}, {"no rate of differences", &s, 4, 3, "－"},
    };
    for (const Case& c : expense) EXPECT_EQ(c.grid->GetTextData(c.col, c.row), QString::fromUtf8(c.text)) << c.what;
    Shot("budget-expense.png");

    f.TabSyusi()->setCurrentIndex(0);
    EXPECT_EQ(f.SyuSiIdo(), ssIri);
    EXPECT_EQ(y.Cells(0, 0), QStringLiteral("収　入"));
    EXPECT_EQ(j.Cells(1, 0), QStringLiteral("過不足"));
    EXPECT_EQ(j.Cells(2, 0), QStringLiteral("充足率"));
    const int wages = Row(kWages);
    EXPECT_EQ(j.GetTextData(1, wages), QStringLiteral("50,000"));
    EXPECT_EQ(j.GetTextData(2, wages), QStringLiteral("125%"));
    EXPECT_EQ(k.GetTextData(2, wages), QStringLiteral("240,100"));
    Shot("budget-income.png");
}

TEST_F(FrameYosanTest, TypedBudgetsFollowTheBooksRules)
{
    struct Case {
        const char* typed;
        int decimals;
        const char* stored;  // the budget afterwards
        const char* message; // shown, empty for none
    };
    const Case cases[] = {
        {"1,500", 0, "1500", ""},
        {"1000*2", 0, "2000", ""},
        {"+500", 0, "30500", ""},  // a formula on the old value
        {"1234.5", 0, "1235", ""},
        {"1234.567", 2, "1234.57", ""},
        {"", 0, "0", ""},
        {"abc", 0, "30000", "’abc’は金額ではありません。"},
        {"99999999999999999", 0, "30000", "’99999999999999999’は金額ではありません。"},
    };
    TFrameYosan& f = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormatSettings().CurrencyDecimals = c.decimals;
        f.Reload();  // the edit before is dropped
        prompt.asked.clear();
        f.SetYosanText(Row(kFood), QString::fromUtf8(c.typed));
        EXPECT_EQ(Budget(kFood), Currency::parse(QString::fromLatin1(c.stored)));
        EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, Currency::parse(QString::fromLatin1(c.stored)));
        EXPECT_EQ(prompt.asked.join(u'|'), QString::fromUtf8(c.message));
    }
    FormatSettings().CurrencyDecimals = 0;
    f.Reload();
    f.SetYosanText(Row(kFood), QStringLiteral("20000"));
    EXPECT_EQ(f.YosanHyou()->GetData(1, 1), yen(28000));  // the total follows
    EXPECT_EQ(f.SyusiHyou()->GetData(2, 1), yen(28000));
    EXPECT_EQ(f.JissekiHyou()->GetTextData(1, Row(kFood)), QStringLiteral("16,900"));
    EXPECT_TRUE(f.IsModified());
    EXPECT_TRUE(f.Act(QStringLiteral("ActSaveTest"))->isEnabled());
    // The total row (the side's root) takes nothing.
    f.SetYosanText(1, QStringLiteral("5"));
    EXPECT_EQ(f.YosanHyou()->GetData(1, 1), yen(28000));
    // Switching to income saves the expense side.
    f.TabSyusi()->setCurrentIndex(0);
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{20000.0, false}));
}

// The user's way in: keys into the cell, the editor, Enter. The totals, the
// summary and what remains follow as they do for a budget set directly.
TEST_F(FrameYosanTest, ABudgetTypedInTheCellMovesTheTotals)
{
    TFrameYosan& f = Open();
    TExpandCurrencyGrid& g = *f.YosanHyou();
    g.SetCurrent(1, Row(kFood));
    QTest::keyClick(&g, Qt::Key_2);
    ASSERT_TRUE(g.EditorMode());
    QTest::keyClicks(g.InplaceEditor(), QStringLiteral("0000"));
    zk::test::Spin(50);
    // The new figures are painted: the summary and the actuals' table repaint.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } summary, actuals;
    f.SyusiHyou()->viewport()->installEventFilter(&summary);
    f.JissekiHyou()->viewport()->installEventFilter(&actuals);
    QTest::keyClick(g.InplaceEditor(), Qt::Key_Return);
    zk::test::Spin(50);
    EXPECT_TRUE(summary.region.contains(f.SyusiHyou()->CellRect(2, 1).center()));  // the expense budget
    EXPECT_TRUE(actuals.region.contains(f.JissekiHyou()->CellRect(1, Row(kFood)).center()));  // what remains
    f.SyusiHyou()->viewport()->removeEventFilter(&summary);
    f.JissekiHyou()->viewport()->removeEventFilter(&actuals);
    EXPECT_FALSE(g.EditorMode());
    EXPECT_EQ(Budget(kFood), yen(20000));
    EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, yen(20000));
    EXPECT_EQ(g.GetTextData(1, 1), QStringLiteral("28,000"));
    EXPECT_EQ(f.SyusiHyou()->GetTextData(2, 1), QStringLiteral("28,000"));
    EXPECT_EQ(f.JissekiHyou()->GetTextData(1, Row(kFood)), QStringLiteral("16,900"));
}

TEST_F(FrameYosanTest, ALockedMonthIsReadOnly)
{
    CommonState().SetMainLockDate(QDate(2024, 4, 30));  // expense (2025, 5) is stored under 2024-04-01
    TFrameYosan& f = Open();
    EXPECT_TRUE(f.YosanReadOnly());
    EXPECT_FALSE(f.YosanHyou()->Options() & goEditing);
    f.SetYosanText(Row(kFood), QStringLiteral("1"));
    EXPECT_EQ(Budget(kFood), yen(30000));
    Shot("budget-locked.png");
    f.TabSyusi()->setCurrentIndex(0);  // income is stored under 2024-05-01
    EXPECT_FALSE(f.YosanReadOnly());
    EXPECT_TRUE(f.YosanHyou()->Options() & goEditing);
}

TEST_F(FrameYosanTest, MonthsChangeByComboAndSpinAndIgnoreNonsense)
{
    TFrameYosan& f = Open();
    f.SetYosanText(Row(kFood), QStringLiteral("12345"));
    // The comparison month: no save, the edits stay.
    f.EditKakoTuki()->setCurrentText(QStringLiteral("3"));
    f.EditKakoChange();
    EXPECT_EQ(f.KakoGetudo(), 3);
    EXPECT_EQ(Budget(kFood), yen(12345));
    EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, yen(12345));
    EXPECT_EQ(f.KakoHyou()->GetData(1, Row(kFood)), yen(0));
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{30000.0, false}));
    // Texts that are no number or no month are ignored.
    for (const char* text : {"x", "13", "0"}) {
        f.EditImaTuki()->setCurrentText(QString::fromLatin1(text));
        f.EditImaChange();
        EXPECT_EQ(yosan->CurrentGetudo(), 5) << text;
    }
    // The current month saves first.
    f.EditImaTuki()->setCurrentText(QStringLiteral("6"));
    f.EditImaChange();
    EXPECT_EQ(yosan->CurrentGetudo(), 6);
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{12345.0, false}));
    EXPECT_EQ(Budget(kFood), yen(0));
    f.UpDownImaClick(-1);
    EXPECT_EQ(f.EditImaTuki()->currentText(), QStringLiteral("5"));
    EXPECT_EQ(Budget(kFood), yen(12345));
    // Month 3 closes the fiscal year: one forward is month 4 of the next.
    f.UpDownKakoClick(1);
    EXPECT_EQ(f.KakoNendo(), 2026);
    EXPECT_EQ(f.KakoGetudo(), 4);
    f.EditKakoNen()->setCurrentText(QStringLiteral("2025"));
    f.EditKakoChange();
    EXPECT_EQ(f.KakoHyou()->GetData(1, Row(kFood)), yen(28000));
    EXPECT_EQ(Budget(kFood), yen(12345));
}

TEST_F(FrameYosanTest, CopyingAsksAndNoShowsThePreviousBudget)
{
    TFrameYosan& f = Open();
    prompt.answers = {zk::MsgButton::No};
    f.CopyFromOld(true);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("この予算で登録しますか？")});
    EXPECT_EQ(Budget(kFood), yen(30000));
    EXPECT_EQ(Budget(kDrinks), yen(8000));

    prompt.answers = {zk::MsgButton::Yes};
    f.CopyFromOld(false);  // the comparison month's actuals
    EXPECT_EQ(Budget(kFood), yen(2000));
    EXPECT_EQ(Budget(kDrinks), yen(0));
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{2000.0, false}));
    EXPECT_EQ(row(kDeruNow, kDrinks, 2), (QVariantList{0.0, true}));
    EXPECT_FALSE(f.IsModified());
}

TEST_F(FrameYosanTest, AFailedSaveKeepsTheScreenAndItsEdits)
{
    TFrameYosan& f = Open();
    f.SetYosanText(Row(kFood), QStringLiteral("35000"));
    // Another attachment changes the row and commits while the save waits.
    zk::db::Connection c(other());
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("UPDATE YOSAN SET KINGAKU = 31000, UPDATEUSER = 'other', UPDATETIME = CURRENT_TIMESTAMP"
                            " WHERE RECDATE = :D AND HIMOKUCODE = 101 AND BUNRUI = 2"));
    q.param(QStringLiteral("D")).setDate(kDeruNow);
    q.execute();
    std::thread committer([&] {
        QThread::msleep(500);
        t.commit();
    });
    f.TabSyusi()->setCurrentIndex(0);
    committer.join();
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(f.TabSyusi()->currentIndex(), 1);
    EXPECT_EQ(f.SyuSiIdo(), ssDeru);
    EXPECT_TRUE(f.HasFailedUpdate());
    EXPECT_FALSE(f.SaveToDB());
    f.EditImaTuki()->setCurrentText(QStringLiteral("6"));
    f.EditImaChange();
    EXPECT_EQ(yosan->CurrentGetudo(), 5);
    EXPECT_EQ(f.EditImaTuki()->currentText(), QStringLiteral("5"));
    EXPECT_EQ(Budget(kFood), yen(35000));
    EXPECT_TRUE(f.IsStale());
    // The way out is the leave question.
    prompt.answers = {zk::MsgButton::No};
    EXPECT_FALSE(f.CanLeave());
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{31000.0, false}));
    // The next load clears the failure and shows what the book holds.
    f.Reload();
    EXPECT_FALSE(f.HasFailedUpdate());
    EXPECT_EQ(Budget(kFood), yen(31000));
}

// "費目" opens the category settings on the side the user is looking at;
// the help cursor over the screen opens the budget's topic.
TEST_F(FrameYosanTest, TheCategoryCommandOpensTheSideShownAndHelpIsTheBudgets)
{
    TMainForm main(dm, com.get());  // what the screen asks of the main window
    std::vector<TSyuSiIdo> pages;
    main.Services().OpenHimokuSettings = [&](QWidget*, TSyuSiIdo page) { pages.push_back(page); };
    TFrameYosan& f = Open();
    zk::test::Spin(50);
    TExpandCurrencyGrid& g = *f.YosanHyou();
    EXPECT_EQ(HelpContextAtPoint(&f, g.mapTo(&f, g.rect().center())), 10082);
    for (int tab : {0, 1}) {
        QTest::mouseClick(f.TabSyusi(), Qt::LeftButton, {}, f.TabSyusi()->tabRect(tab).center());
        f.OpenAccountSettings();
    }
    EXPECT_EQ(pages, (std::vector<TSyuSiIdo>{ssIri, ssDeru}));
}

// "保存" writes the side's edits at once, and only those: a budget another
// program changed meanwhile stays as it wrote it, and an edit of a budget
// changed elsewhere is a conflict, not an overwrite.
TEST_F(FrameYosanTest, SaveWritesOnlyTheBudgetsEditedHere)
{
    TFrameYosan& f = Open();
    EXPECT_FALSE(f.Act(QStringLiteral("ActSaveTest"))->isEnabled());
    sql(QStringLiteral("UPDATE YOSAN SET KINGAKU = 9000, UPDATEUSER = 'other' WHERE RECDATE = :D AND HIMOKUCODE = 102"
                       " AND BUNRUI = 2"),
        {{"D", kDeruNow}});
    Type(kFood, QStringLiteral("35000"));
    ASSERT_TRUE(Click("ActSaveTest"));
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{35000.0, false}));
    EXPECT_EQ(row(kDeruNow, kDrinks, 2), (QVariantList{9000.0, false})) << "the other program's budget";
    EXPECT_FALSE(f.IsModified());
    EXPECT_FALSE(f.Act(QStringLiteral("ActSaveTest"))->isEnabled());

    sql(QStringLiteral("UPDATE YOSAN SET KINGAKU = 31000, UPDATEUSER = 'other' WHERE RECDATE = :D AND HIMOKUCODE = 101"
                       " AND BUNRUI = 2"),
        {{"D", kDeruNow}});
    Type(kFood, QStringLiteral("36000"));
    ASSERT_TRUE(Click("ActSaveTest"));
    EXPECT_EQ(prompt.asked, QStringList{UpdateConflictMessage()});
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{31000.0, false}));
    EXPECT_TRUE(f.HasFailedUpdate());
    EXPECT_EQ(Budget(kFood), yen(36000)) << "the edit stays on the screen";
}

// The main window's tab pictures follow the month's budget pace: the
// spending of the categories counted in the warning against their saved
// budgets. A budget lowered and saved here turns them as a line saved on the
// expense screen would; an edit not yet saved leaves them.
TEST_F(FrameYosanTest, ASavedBudgetColoursTheTabsByItsPace)
{
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = False"));
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = True WHERE CODE = 101"));
    dm.HimokuListSet();
    std::unique_ptr<TMainForm> window(MakeCommonForm<TMainForm>(dm, com.get()));
    TMainForm& main = *window;
    for (const char* name : {"a", "b", "c"}) main.PageControl()->addTab(new QWidget, QString::fromLatin1(name));
    main.PageControl()->setCurrentIndex(0);
    // The picture of the second tab, which is not the active one.
    const auto picture = [&] { return main.PageControl()->tabIcon(1).pixmap(16, 16).toImage(); };
    const auto pictureAt = [&](double pace) {
        main.SetPaceTabImages(pace);
        return picture();
    };
    const QImage calm = pictureAt(0), over = pictureAt(125);
    ASSERT_NE(calm, over);
    main.SetPaceTabImages(0);

    TFrameYosan& f = Open();
    // 食費: 3,100 spent of 30,000 in a month gone by.
    EXPECT_EQ(picture(), calm);
    Type(kFood, QStringLiteral("2500"));
    EXPECT_EQ(picture(), calm) << "not saved yet";
    ASSERT_TRUE(Click("ActSaveTest"));
    const QImage shown = picture();
    EXPECT_EQ(shown, over);
    EXPECT_EQ(shown, pictureAt(3100.0 / 2500 * 100));
}

// While a failed save stands, the comparison month does not change: a new
// load would take the other program's budget as the one the edit started
// from, and the next save would write over it.
TEST_F(FrameYosanTest, TheComparisonMonthWaitsWhileAFailedSaveStands)
{
    TFrameYosan& f = Open();
    Type(kFood, QStringLiteral("35000"));
    sql(QStringLiteral("UPDATE YOSAN SET KINGAKU = 31000, UPDATEUSER = 'other' WHERE RECDATE = :D AND HIMOKUCODE = 101"
                       " AND BUNRUI = 2"),
        {{"D", kDeruNow}});
    ASSERT_TRUE(Click("ActSaveTest"));
    ASSERT_TRUE(f.HasFailedUpdate());
    const int kako = f.KakoGetudo();
    QLineEdit* month = f.EditKakoTuki()->lineEdit();
    QTest::mouseClick(month, Qt::LeftButton);
    month->selectAll();
    QTest::keyClicks(month, QString::number(kako == 3 ? 2 : 3));
    QTest::keyClick(month, Qt::Key_Return);
    EXPECT_EQ(f.KakoGetudo(), kako);
    EXPECT_EQ(f.EditKakoTuki()->currentText(), QString::number(kako));
    QTest::mouseClick(f.findChild<QWidget*>(QStringLiteral("UpDown_KakoForward")), Qt::LeftButton);
    EXPECT_EQ(f.KakoGetudo(), kako);
    EXPECT_TRUE(f.HasFailedUpdate());
    EXPECT_EQ(Budget(kFood), yen(35000));
    prompt.asked.clear();
    Click("ActSaveTest");
    EXPECT_FALSE(f.SaveToDB());
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{31000.0, false})) << "the other program's budget stays";
}

TEST_F(FrameYosanTest, TheDrillDownListsTheCategorysLines)
{
    TFrameYosan& f = Open();
    const int food = Row(kFood);
    ASSERT_TRUE(f.SelectCell(f.YosanHyou(), 1, food));
    f.YosanHyou()->SetCurrent(1, food);
    f.DoIdle();
    zk::ds::TClientDataSet& ds = f.FrMeisaiGrid()->MeisaiClt();
    ASSERT_TRUE(ds.Active());
    std::vector<int> lines;
    for (ds.First(); !ds.Eof(); ds.Next()) lines.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<int>{9001, 9009}));
    EXPECT_EQ(f.DockMeisai()->windowTitle(), QStringLiteral("食費の明細"));
    EXPECT_EQ(f.FrMeisaiGrid()->MeiseiStartDay(), QDate(2024, 3, 26));
    // The comparison grid drills into the comparison month.
    ASSERT_TRUE(f.SelectCell(f.KakoHyou(), 1, food));
    f.KakoHyou()->SetCurrent(1, food);
    f.DoIdle();
    EXPECT_EQ(f.FrMeisaiGrid()->MeiseiStartDay(), QDate(2024, 2, 26));
    EXPECT_EQ(ds.RecordCount(), 1);
    // Rows that are no user category cannot be selected.
    EXPECT_FALSE(f.SelectCell(f.YosanHyou(), 1, 1));
}

// A change of skin reaches the drill-down list as well as the tables.
TEST_F(FrameYosanTest, TheDrillDownListTakesTheLookOnASkinChange)
{
    TFrameYosan& f = Open();
    TMyDBGrid& g = f.FrMeisaiGrid()->Grid();
    for (const char* name : {"Office2016Dark", "MySkin_Caramel"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        const TLineGridLook& l = LineGridLook();
        const bool skinned = com->UseSkins() == usSkin;
        EXPECT_EQ(g.ActiveSelectedColor(), skinned ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g.Color(), l.Background);
    }
    com->SetSkin(QStringLiteral("Default"));
}

TEST_F(FrameYosanTest, TheSpreadsheetHoldsFiveGridsOnOneSheet)
{
    TFrameYosan& f = Open();
    const QString file = folder.file(QStringLiteral("予算表.xlsx"));
    ASSERT_EQ(f.ActExcelHyouExecute(file), file);
    EXPECT_EQ(f.TabSyusi()->currentIndex(), 1);
    const zk::test::XlsxProbe x(file);
    ASSERT_TRUE(x.isValid());
    EXPECT_EQ(x.sheetNames(), QStringList{QStringLiteral("予算表")});
    struct Case {
        const char* ref;
        const char* value;
    };
    // Header, summary at row 3; the side grids from row 9 (summary rows + 2
    // below the header): income at A and C, expense at G and I.
    const Case cases[] = {
        {"A3", "収支表"}, {"B3", "収入合計"}, {"A9", "収　入"}, {"B9", "予算入力"}, {"C9", "実　績"},
        {"D9", "過不足"}, {"G9", "支　出"},   {"I9", "実　績"}, {"J9", "残　り"},   {"K9", "使用率"},
    };
    for (const Case& c : cases) EXPECT_EQ(x.cell(0, QString::fromLatin1(c.ref)).value, QString::fromUtf8(c.value)) << c.ref;
    EXPECT_TRUE(x.sheetXml(0).contains(QStringLiteral("2025年度 5月分")) ||
                QString::fromUtf8(x.member(QStringLiteral("xl/sharedStrings.xml"))).contains(QStringLiteral("2025年度 5月分")));
    EXPECT_EQ(x.cell(0, QStringLiteral("H10")).value, QStringLiteral("38000"));
    EXPECT_TRUE(x.cell(0, QStringLiteral("G10")).bold);  // the total row is a group row
    const int food = Row(kFood);
    EXPECT_FALSE(x.cell(0, QStringLiteral("G%1").arg(food + 9)).bold);
    EXPECT_EQ(x.cell(0, QStringLiteral("G%1").arg(food + 9)).value, QStringLiteral("食費"));
}

TEST_F(FrameYosanTest, TheReportsPrintOnOnePage)
{
    // Without accounts in use each side lists fewer than 29 categories.
    CommonState().SetKouzaUse(false);
    dm.HimokuListSet();
    TFrameYosan& f = Open();
    ASSERT_LE(yosan->GetDataCount(ssDeru), 28);
    f.TabSyusi()->setCurrentIndex(0);
    {
        std::unique_ptr<TFormLrpPreView> p = f.MakeHyouPreview();
        ASSERT_FALSE(p->PrinterKitError());
        TFrameLrpYosan* rep = p->YosanFrame();
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(rep->GridRows(), 32);
        EXPECT_EQ(rep->TitleText(), QStringLiteral("予算 と 実績  　2025年度 5月分"));
        EXPECT_EQ(rep->SyusiText(1, 1), QStringLiteral("200,000"));
        EXPECT_EQ(rep->SyusiText(4, 1), QStringLiteral("19%"));
        EXPECT_EQ(rep->SyusiText(2, 4), QStringLiteral("予算-実績"));
        EXPECT_EQ(PrintToPdf(*p, QStringLiteral("budget-report")), 1);
    }
    // Printing reads both sides and leaves the expense tab.
    EXPECT_EQ(f.TabSyusi()->currentIndex(), 1);
    EXPECT_EQ(f.SyuSiIdo(), ssDeru);

    const int food = Row(kFood);
    ASSERT_TRUE(f.SelectCell(f.YosanHyou(), 1, food));
    f.YosanHyou()->SetCurrent(1, food);
    f.DoIdle();
    std::unique_ptr<TFormLrpPreView> m = f.MakeMeisaiPreview();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->AutoFrame(), nullptr);
    EXPECT_EQ(m->AutoFrame()->ItTitle, QStringLiteral("食費"));
    EXPECT_EQ(m->AutoFrame()->ItSubTitle, QStringLiteral("予算実績"));
    EXPECT_EQ(m->AutoFrame()->ItNenGetudo, QStringLiteral("2025年 5月度"));
    EXPECT_EQ(m->AutoFrame()->ItKikan, QStringLiteral("2024年3月26日 ～ 2024年4月25日"));
    EXPECT_EQ(PrintToPdf(*m, QStringLiteral("budget-drilldown-report")), 1);
}

class FrameYosanLongSide : public FrameYosanTest {
protected:
    bool MakeBook(const QString& bookFile) override
    {
        if (!MakeYosanBook(bookFile)) return false;
        YosanAddCategories(bookFile, kFood, 300, 20);
        return true;
    }
};

TEST_F(FrameYosanLongSide, ASideOfMoreThan28CategoriesGrowsBothTables)
{
    TFrameYosan& f = Open();
    const int count = yosan->GetDataCount(ssDeru);
    ASSERT_GT(count, 28);
    std::unique_ptr<TFormLrpPreView> p = f.MakeHyouPreview();
    ASSERT_NE(p->YosanFrame(), nullptr);
    EXPECT_EQ(p->YosanFrame()->GridRows(), std::max(count, yosan->GetDataCount(ssIri)) + 4);
    EXPECT_EQ(PrintToPdf(*p, QStringLiteral("budget-report-long")), 1);
}

}  // namespace
