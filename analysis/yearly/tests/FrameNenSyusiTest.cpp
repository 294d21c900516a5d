// The yearly table screen offscreen on the small book of the account tests
// (lines in January and February 2024): its grids by mode, selection and
// the period behind a cell, expand and collapse, the year, the notice, and
// its printing and export.
#include "FrameNenSyusi.h"
#include "KouzaBookFixture.h"

#include "ClientDataSet.h"
#include "ComMod.h"
#include "CommonState.h"
#include "ExpandCurrencyGrid.h"
#include "CalcRegister.h"
#include "FormCalclater.h"
#include "FormLrpPreView.h"
#include "FrameCalclater.h"
#include "FormPrintPreViewHyou.h"
#include "FrameAutoLightRep.h"
#include "DataGrid.h"
#include "FrameMeisaiGrid.h"
#include "FrameRegistry.h"
#include "HimokuTree.h"
#include "LineGridLook.h"
#include "MyRegistryIniFile.h"
#include "NenSyusiRules.h"
#include "PrinterKit.h"
#include "XlsxProbe.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QtTest/QTest>
#include <gmock/gmock.h>

using namespace zk::kouzatest;

namespace {

// A copy of a written file under the build's test output, replacing the last run's.
void Keep(const QString& file, const QString& name)
{
    // QFile::copy refuses an existing target, hence the removal. The result is not checked: a copy
    // that fails does not fail the test.
    const QString target = QDir(zk::test::outputFolder()).filePath(name);
    QFile::remove(target);
    QFile::copy(file, target);
}

// The workbook's sheet names, its texts and its first sheet, as written.
QString WorkbookText(const QString& file)
{
    const zk::test::XlsxProbe x(file);
    // Cell texts are in the shared strings and the row elements in the sheet's XML. Joined into
    // one string, a single contains() can look for a caption as well as for a row number.
    return QString::fromUtf8(x.member(QStringLiteral("xl/workbook.xml")) +
                             x.member(QStringLiteral("xl/sharedStrings.xml"))) +
           x.sheetXml(0);
}

// Puts the screen on the fixture's book with a known set of modes. A test sets what the first show
// depends on (account use, today, a stored width), calls Open(), works through Trigger() and
// Click(), and reads the grids or Listed(). The totals belong to dm and not to the screen, so they
// can be checked, or changed, behind its back.
class NenSyusi : public KouzaBookFixture {
protected:
    void SetUp() override
    {
        KouzaBookFixture::SetUp();
        if (HasFatalFailure()) return;
        // Kept because these two values are shared by the whole program and tests here change
        // them.
        savedNendo = CommonState().MainNendo();
        savedKouzaUse = CommonState().KouzaUse();
        // The program's look: grid colours and the expand buttons.
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        AddLines();
        // The modes and the year are set explicitly, so a test depends neither on the defaults nor
        // on the date it is run. 2024 is the year of most of the fixture's lines.
        TNenSyukeiData& n = dm.NenSyukeiData();
        n.SetMonthMode(true);
        n.SetHasseiMode(true);
        n.SetGetudoMode(true);
        n.SetDispMode(dmTounen);
        n.SetNaiyouMode(nmGaku);
        n.SetCurrentYear(2024);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the screen goes first, while the look and the book it uses
        // still exist, and the base closes the book last.
        frame.reset();
        com.reset();
        CommonState().SetMainNendo(savedNendo);
        CommonState().SetKouzaUse(savedKouzaUse);
        KouzaBookFixture::TearDown();
    }
    TFrameNenSyusi& Open()
    {
        // Makes the screen and takes it through its first show by hand. Everything the show reads
        // has to be set by the caller before this.
        frame.reset(new TFrameNenSyusi(dm, nullptr, false));
        // The date is copied into the function, which therefore does not depend on the fixture's
        // member later. It is put in before CreateForm so that the whole first show sees it.
        if (today.isValid()) frame->Today = [d = today] { return d; };
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1100, 760);
        frame->show();
        frame->Reload();
        frame->AfterFirstShow();
        return *frame;
    }
    // The row showing a code, or -1. A subcategory under a collapsed category has no row and gives
    // -1 too, which the expand test makes use of.
    int RowOf(TExpandCurrencyGrid* g, int code)
    {
        for (int r = 0; r < g->RowCount(); ++r)
            if (const auto n = g->RowNode(r); n && static_cast<const THimokuData*>(n->Data())->Code == code) return r;
        return -1;
    }
    void Shot(const char* name) { frame->grab().save(QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(name))); }
    // An action may leave the recalculation and the drawing for idle time. DoIdle does that work
    // at once, so the checks after a Trigger see the new table.
    void Trigger(const char* action) { frame->Act(QString::fromLatin1(action))->trigger(); frame->DoIdle(); }
    // Clicks a cell as the user does and lets the idle work run.
    void Click(TExpandCurrencyGrid* g, int col, int row)
    {
        // The handler is asked first and may refuse the cell by clearing can; the current cell
        // moves when it agrees. The list beside is filled by the idle work, so without DoIdle it
        // would still belong to the cell before.
        bool can = true;
        frame->IriHyouSelectCell(g, col, row, can);
        if (can) g->SetCurrent(col, row);
        frame->DoIdle();
    }
    // The line numbers the drill-down list shows, in its order.
    std::vector<int> Listed()
    {
        // Walks the list's own data set and goes back to the first line, because the jump and the
        // calculator work on the current line. A closed list and an open one without lines both
        // give an empty result; tests that care ask Active() as well.
        std::vector<int> out;
        zk::ds::TClientDataSet& ds = frame->FrMeisaiGrid()->MeisaiClt();
        if (!ds.Active()) return out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
        ds.First();
        return out;
    }
    bool MeisaiActionsEnabled()
    {
        // The update that enables the actions is called by hand here. True means that all three
        // are on; false means that at least one is off.
        frame->ActPrintMeisaiUpdate();
        return frame->Act(QStringLiteral("ActPrintMeisai"))->isEnabled() &&
               frame->Act(QStringLiteral("ActExcelMeisai"))->isEnabled() &&
               frame->Act(QStringLiteral("ActMeisaiOutPut"))->isEnabled();
    }

    int savedNendo = 0;
    bool savedKouzaUse = false;
    QDate today;  // the screen's today when set
    // Declared before frame, so the look outlives the screen even without TearDown.
    std::unique_ptr<TComMod> com;
    std::unique_ptr<TFrameNenSyusi> frame;
};

TEST_F(NenSyusi, MonthAndYearModeColumns)
{
    // Must be set before Open, as the two balance grids are shown only when accounts are in use.
    CommonState().SetKouzaUse(true);
    TFrameNenSyusi& f = Open();
    Shot("yearly-month-mode.png");
    EXPECT_TRUE(f.SisanHyou()->isVisible());
    EXPECT_GT(f.SisanHyou()->height(), 40);
    EXPECT_GT(RowOf(f.SisanHyou(), kCash), 0);
    // Name, total and twelve months. Column c is month c - 1: column 2 is January and column 13
    // December.
    for (TExpandCurrencyGrid* g : {f.SyusiHyou(), f.IriHyou(), f.DeruHyou(), f.SisanHyou(), f.FusaiHyou()})
        EXPECT_EQ(g->ColCount(), 14) << g->objectName().toStdString();
    EXPECT_EQ(f.SyusiHyou()->Cells(2, 0), QStringLiteral("1月"));
    EXPECT_EQ(f.SyusiHyou()->Cells(13, 0), QStringLiteral("12月"));
    EXPECT_EQ(f.SyusiHyou()->Cells(1, 0), QStringLiteral("費目合計"));
    // January's groceries and February's drinks, and the year's total.
    const int groceries = RowOf(f.DeruHyou(), kFood);
    ASSERT_GT(groceries, 0);
    EXPECT_EQ(f.DeruHyou()->GetData(2, groceries), yen(3000));
    EXPECT_EQ(f.DeruHyou()->GetData(3, groceries), yen(2000));
    EXPECT_EQ(f.DeruHyou()->GetData(1, groceries), yen(5000));
    // Row 0 is the grid's total: food's 5000 and 8000 of other categories.
    EXPECT_EQ(f.DeruHyou()->GetData(1, 0), yen(13000)) << "支出 合計";

    Trigger("ActNenji");
    Shot("yearly-year-mode.png");
    // Name, total and ten years ending with the current one, so column 11 is 2024 and column 10 is
    // 2023.
    for (TExpandCurrencyGrid* g : {f.SyusiHyou(), f.IriHyou(), f.DeruHyou(), f.SisanHyou(), f.FusaiHyou()})
        EXPECT_EQ(g->ColCount(), 12) << g->objectName().toStdString();
    EXPECT_EQ(f.SyusiHyou()->Cells(2, 0), QStringLiteral("2015年"));
    EXPECT_EQ(f.SyusiHyou()->Cells(11, 0), QStringLiteral("2024年"));
    // The row found in month mode is still food's: the change of mode replaces the columns and not
    // the rows.
    EXPECT_EQ(f.DeruHyou()->GetData(11, groceries), yen(5000));
    EXPECT_EQ(f.IriHyou()->GetData(10, RowOf(f.IriHyou(), kWages)), yen(50000)) << "2023";
    Trigger("ActGetuji");
    EXPECT_EQ(f.SyusiHyou()->ColCount(), 14);
}

TEST_F(NenSyusi, CumulativeModeShowsTheCarryOverForAccounts)
{
    TFrameNenSyusi& f = Open();
    Trigger("ActRuikei");
    Shot("yearly-cumulative.png");
    const TNenSyukeiData& n = dm.NenSyukeiData();
    EXPECT_EQ(f.SyusiHyou()->Cells(1, 0), QStringLiteral("前期繰越額"));
    const int cash = RowOf(f.SisanHyou(), kCash);
    ASSERT_GT(cash, 0);
    // In the record, index 0 is the amount carried over, 1 the first month and MaxIndex() the
    // total. Column 1 of an account shows index 0, and column 2 shows index 1.
    const TNenSyukeiRec* rec = n.GetDataByCode(stKouza, kCash);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(f.SisanHyou()->GetData(1, cash), rec->RuiGaku[0]);
    EXPECT_EQ(f.SisanHyou()->GetData(2, cash), rec->RuiGaku[1]);
    // Row 2 of the summary grid stands for the account record with code 3, so its second column is
    // a carry-over as well.
    EXPECT_EQ(f.SyusiHyou()->GetData(1, 2), n.GetDataByCode(stKouza, 3)->RuiGaku[0]);
    // Elsewhere the second column is the total.
    const int food = RowOf(f.DeruHyou(), kFood);
    EXPECT_EQ(f.DeruHyou()->GetData(1, food), n.GetDataByCode(stDeru, kFood)->RuiGaku[n.MaxIndex()]);
    EXPECT_EQ(f.SyusiHyou()->GetData(1, 1), n.GetDataByCode(stSyusi, 0)->RuiGaku[n.MaxIndex()]);
}

TEST_F(NenSyusi, RatioCellsAndAComparisonAfterAnotherScreenRecomputed)
{
    TFrameNenSyusi& f = Open();
    const int food = RowOf(f.DeruHyou(), kFood);
    // Read before the mode changes, to compare with afterwards. Column 5 is April, a month without
    // lines.
    const QString moneyText = f.DeruHyou()->GetCellText(5, food);
    Trigger("ActZenNenHi");
    // No amounts last year: every ratio is 0 and keeps the money text.
    EXPECT_EQ(f.DeruHyou()->GetCellText(5, food), moneyText);
    EXPECT_FALSE(f.DeruHyou()->GetCellText(2, food).endsWith(u'%'));

    // The chart screen recomputes the shared totals over another tree.
    TNenSyukeiParentTree other;
    // A tree with nothing but the expense root, so the calculation below gathers no amount for
    // food.
    other.Add(kExpenseRoot, 0);
    dm.NenSyukeiData().CalcExec(2024, other);
    // Makes sure the shared totals really were replaced; otherwise the last check would pass
    // without any recalculation.
    ASSERT_EQ(dm.NenSyukeiData().GetDataByCode(stDeru, kFood)->Gaku[1], yen(0));
    // Going back to this year's amounts must not draw from the foreign totals. January's 3000 can
    // come only from a new calculation over the screen's own tree.
    Trigger("ActTounen");
    EXPECT_EQ(f.DeruHyou()->GetData(2, food), yen(3000)) << "the screen recalculated first";
}

TEST_F(NenSyusi, SelectionAndThePeriodBehindACell)
{
    TFrameNenSyusi& f = Open();
    EXPECT_EQ(f.ExportGrid1(), &f.FrMeisaiGrid()->Grid()) << "明細出力 writes the drill-down list";
    // The flag goes in as true and comes back false when the cell may not be selected. It is set
    // again below, since the refused call leaves it false.
    bool can = true;
    f.IriHyouSelectCell(f.SyusiHyou(), 2, 0, can);
    EXPECT_FALSE(can) << "the heading row has no row object";

    const int food = RowOf(f.DeruHyou(), kFood);
    can = true;
    f.IriHyouSelectCell(f.DeruHyou(), 2, food, can);
    ASSERT_TRUE(can);
    // Selecting only notes the cell; the period and the title are there after the idle work.
    f.DoIdle();
    EXPECT_EQ(f.CurrentHyou(), f.DeruHyou());
    EXPECT_EQ(f.MeisaiSyuSiIdo(), ssDeru);
    // Column 2 is index 1, January, and the period follows from that month.
    EXPECT_EQ(f.MeisaiIndex(), 1);
    EXPECT_EQ(f.MeisaiStartDay(), QDate(2024, 1, 1));
    EXPECT_EQ(f.MeisaiEndDay(), QDate(2024, 1, 31));
    EXPECT_EQ(f.MeisaiTitle(), QStringLiteral("食費の明細"));
    // The column picked in the expense grid is marked in the summary grid too.
    EXPECT_EQ(f.SyusiHyou()->HotCol(), 2);
    // The total column: the whole year.
    f.IriHyouSelectCell(f.DeruHyou(), 1, food, can);
    f.DoIdle();
    // The total column stands for the index after the last month, and its period runs over the
    // whole year.
    EXPECT_EQ(f.MeisaiIndex(), dm.NenSyukeiData().MaxIndex());
    EXPECT_EQ(f.MeisaiStartDay(), QDate(2024, 1, 1));
    EXPECT_EQ(f.MeisaiEndDay(), QDate(2024, 12, 31));

    // Differing closing days: no lines behind a summary cell in month mode.
    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = 2"));
    // The SQL changes the table alone. HimokuListSet reads the categories into memory again, and
    // Reload makes the screen take them over; without both it would still see equal closing days.
    dm.HimokuListSet();
    f.Reload();
    f.IriHyouSelectCell(f.SyusiHyou(), 2, 1, can);
    f.DoIdle();
    EXPECT_TRUE(f.MeisaiTitle().isEmpty());
    // In calendar months too: the totals keep no account row of the tree's top node.
    Trigger("ActKoyomi");
    // Called directly, without selection and idle work, so the empty title comes from ShowMeisai
    // itself.
    f.ShowMeisai(f.SyusiHyou(), 2, 1);
    EXPECT_TRUE(f.MeisaiTitle().isEmpty());
}

TEST_F(NenSyusi, TheLinesBehindACellAreListedBeside)
{
    CommonState().SetKouzaUse(true);
    TFrameNenSyusi& f = Open();
    ASSERT_TRUE(f.FrMeisaiGrid()->isVisible());
    // Newest first; the scheduled line 5 and the deleted line 6 are not shown.
    struct Case {
        // The expected numbers are DATANO values in the order of the list, so a wrong order fails
        // as well as a wrong line.
        const char* grid;
        int code;  // 0: the grid's total row
        int col;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"DeruHyou", kFood, 2, {2}},          // January's groceries, bought on the month end
        {"DeruHyou", kFood, 3, {3}},          // February's drinks
        {"DeruHyou", kFood, 1, {3, 2}},       // the whole year
        {"DeruHyou", kGroceries, 3, {}},      // nothing that month
        {"DeruHyou", 0, 2, {2, 4}},           // all expenses of January
        {"IriHyou", kWages, 1, {}},           // the wages fell in the year before
        {"SisanHyou", kCash, 2, {2}},         // the balances: cash's January
        {"FusaiHyou", kCard, 2, {7, 4}},      // the card: charge and repayment
    };
    for (const Case& c : cases) {
        auto* g = f.findChild<TExpandCurrencyGrid*>(QString::fromLatin1(c.grid));
        // Groceries lie under food and have no row until food is expanded and the expense grid is
        // built again. RowOf would give -1 before that.
        if (c.code == kGroceries) {
            MainHimokuTree->GetNodeByCode(kFood)->SetExpanded(true);
            f.MakeHyou(2);
        }
        const int row = c.code ? RowOf(g, c.code) : 0;
        ASSERT_GE(row, 0) << c.grid << " " << c.code;
        Click(g, c.col, row);
        EXPECT_EQ(Listed(), c.lines) << c.grid << " " << c.code << " col " << c.col;
        // The title is made from the name in the first column of the clicked row, total rows
        // included.
        EXPECT_EQ(f.FrMeisaiGrid()->LbMeisaiTitle().text(), g->Cells(0, row) + QStringLiteral("の明細"));
        EXPECT_TRUE(f.FrMeisaiGrid()->Grid().isVisible());
        // The actions depend on an open list and not on its length: they are on for the cells
        // without lines too.
        EXPECT_TRUE(MeisaiActionsEnabled());
        // Reading the lines uses a transaction of its own, which must not stay open after the
        // click.
        EXPECT_FALSE(dm.InTransaction()) << "the snapshot was rolled back";
    }
    // The row is looked up again, as the loop has expanded food and moved rows.
    Click(f.DeruHyou(), 2, RowOf(f.DeruHyou(), kFood));
    EXPECT_EQ(f.FrMeisaiGrid()->GridMode(), gmHimokku);
    EXPECT_TRUE(f.FrMeisaiGrid()->LbSimebi().text().contains(QStringLiteral("24.01.01 ～ 24.01.31")))
        << f.FrMeisaiGrid()->LbSimebi().text().toStdString();
    Shot("yearly-drilldown.png");
    int jumped = 0;
    f.FrMeisaiGrid()->OnJump = [&](int no) { jumped = no; };
    f.FrMeisaiGrid()->ActJump().trigger();
    EXPECT_EQ(jumped, 2);

    // A summary cell with differing closing days: the list is cleared and
    // closed, and its print and export are off.
    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = 2"));
    dm.HimokuListSet();
    f.Reload();
    Click(f.SyusiHyou(), 2, 1);
    // The list of the cell before must not stay: the data set is closed, the grid is empty and the
    // title is gone.
    EXPECT_FALSE(f.FrMeisaiGrid()->MeisaiClt().Active());
    EXPECT_EQ(f.FrMeisaiGrid()->Grid().model()->rowCount(), 0) << "an empty list";
    EXPECT_TRUE(f.FrMeisaiGrid()->LbMeisaiTitle().text().isEmpty());
    EXPECT_FALSE(MeisaiActionsEnabled());
    // Without an open list the preview gives null and the export an empty file name, and neither
    // asks for anything.
    EXPECT_EQ(f.MakeMeisaiPreview(), nullptr);
    EXPECT_TRUE(f.ActExcelMeisaiExecute().isEmpty());
}

TEST_F(NenSyusi, AListThatCannotBeReadIsToldAndLeftClosed)
{
    TFrameNenSyusi& f = Open();
    const int food = RowOf(f.DeruHyou(), kFood);
    Click(f.DeruHyou(), 2, food);
    // Starts from a list that works, so that the closed one further down is known to be the result
    // of the failure.
    ASSERT_EQ(Listed(), std::vector<int>{2});
    // Another action of the program left the book's transaction open.
    dm.StartTransaction();
    // The answer to the one message expected. The text below shows that the screen names the
    // unfinished transaction as the reason.
    prompt.answers = {zk::MsgButton::OK};
    Click(f.DeruHyou(), 3, food);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("前の処理のトランザクションが終了していません。")));
    // January's line must not remain beside the February cell that was clicked.
    EXPECT_FALSE(f.FrMeisaiGrid()->MeisaiClt().Active());
    EXPECT_TRUE(f.MeisaiTitle().isEmpty());
    EXPECT_FALSE(MeisaiActionsEnabled());
    EXPECT_TRUE(dm.InTransaction()) << "the other action's transaction is not touched";
    // With the transaction gone, a click on the same cell lists its line: the failed attempt is
    // not taken for a finished one.
    dm.RollBack();
    Click(f.DeruHyou(), 3, food);
    EXPECT_EQ(Listed(), std::vector<int>{3});
}

TEST_F(NenSyusi, TheListBesideKeepsItsWidth)
{
    // Written before Open, because the width is read while the screen is made and shown.
    TCommonForm::FormSettings().WriteInteger(QStringLiteral("FrameNenSyusi"), QStringLiteral("PnlMeisaiWidth"), 333);
    TFrameNenSyusi& f = Open();
    zk::test::Spin(20);
    // A few pixels either way are allowed for what the layout takes.
    EXPECT_NEAR(f.FrMeisaiGrid()->width(), 333, 8);
    f.FrMeisaiGrid()->resize(280, f.FrMeisaiGrid()->height());
    // The new width is in the settings right after the resize, without the screen being closed.
    EXPECT_EQ(TCommonForm::FormSettings().ReadInteger(QStringLiteral("FrameNenSyusi"), QStringLiteral("PnlMeisaiWidth"), 0),
              280);
    EXPECT_EQ(TCommonForm::FormSettings().ReadInteger(QStringLiteral("FrameNenSyusi"), QStringLiteral("PnlMeisaiAlign"), 0),
              4);
}

TEST_F(NenSyusi, PrintsAndExportsTheLinesBehindACell)
{
    TFrameNenSyusi& f = Open();
    const zk::test::TempFolder out;
    const int food = RowOf(f.DeruHyou(), kFood);
    struct Case {
        int col;
        QString period, kikan;
        int records;
    };
    // The total column covers both of food's lines and gives two records, January's column gives
    // one. The heading and the dates change with the column, while the title stays.
    const Case cases[] = {
        {2, QStringLiteral("2024年 1月度"), QStringLiteral("2024年1月1日 ～ 2024年1月31日"), 1},
        {1, QStringLiteral("2024 年度"), QStringLiteral("2024年1月1日 ～ 2024年12月31日"), 2},
    };
    for (const Case& c : cases) {
        Click(f.DeruHyou(), c.col, food);
        // The test owns the preview and closes it at the end of each round, before the next cell
        // is printed.
        std::unique_ptr<TFormLrpPreView> p = f.MakeMeisaiPreview();
        ASSERT_TRUE(p);
        ASSERT_NE(p->AutoFrame(), nullptr);
        EXPECT_EQ(p->AutoFrame()->ItTitle, QStringLiteral("食費"));
        EXPECT_EQ(p->AutoFrame()->ItSubTitle, QStringLiteral("年収支"));
        EXPECT_EQ(p->AutoFrame()->ItNenGetudo, c.period);
        EXPECT_EQ(p->AutoFrame()->ItKikan, c.kikan);
        EXPECT_EQ(p->AutoFrame()->GetRecordCount(), c.records);
        EXPECT_EQ(p->SaveSection(), QStringLiteral("lpNenSyukei"));
        p->resize(900, 700);
        p->show();
        zk::test::Spin(30);
        EXPECT_EQ(p->PageCount(), 1);
        const QString name = QStringLiteral("yearly-drilldown-print-%1").arg(c.col);
        ASSERT_TRUE(p->PageImage().save(QDir(zk::test::outputFolder()).filePath(name + QStringLiteral(".png"))));
        // Answers the print dialog with page 1, the one page there is, and is cleared after
        // printing because the hook is shared by the program.
        TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
            from = to = 1;
            return true;
        };
        const QString pdf = out.file(name + QStringLiteral(".pdf"));
        p->PrinterKit().SetOutputFile(pdf);
        p->PrintCommand();
        TPrinterKit::PrintDialogHook() = nullptr;
        EXPECT_GT(QFile(pdf).size(), 1000);
        Keep(pdf, name + QStringLiteral(".pdf"));
        // A PDF names its fonts in plain bytes, so the typeface can be checked without a PDF
        // reader.
        QFile read(pdf);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_TRUE(read.readAll().contains("Mincho")) << "the report's face is a Mincho one";
    }
    Trigger("ActNenji");
    // In year mode the total column spans several years and is headed by a word; a single column
    // is headed by its year.
    Click(f.DeruHyou(), 1, food);
    EXPECT_EQ(f.MakeMeisaiPreview()->AutoFrame()->ItNenGetudo, QStringLiteral("合計"));
    Click(f.DeruHyou(), 11, food);
    EXPECT_EQ(f.MakeMeisaiPreview()->AutoFrame()->ItNenGetudo, QStringLiteral("2024年度"));
    EXPECT_EQ(f.GetMeisaiGridView()->RecordCount(), 2);

    const QString file = f.ActExcelMeisaiExecute(out.file(QStringLiteral("yearly-lines.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    Keep(file, QStringLiteral("yearly-lines.xlsx"));
    const QString xml = WorkbookText(file);
    EXPECT_TRUE(xml.contains(QStringLiteral("年収支の明細")));
    // The cell clicked was food's, yet the lines carry the names of its subcategories.
    EXPECT_TRUE(xml.contains(QStringLiteral("食料品")));
    EXPECT_TRUE(xml.contains(QStringLiteral("飲料")));
    // The heading is row 1 and the lines are rows 2 and 3, so a row 4 would be one too many.
    EXPECT_FALSE(xml.contains(QStringLiteral("<row r=\"%1\"").arg(4))) << "a heading and two lines";
}

TEST_F(NenSyusi, ConditionalTotalsByAnItemFromItsList)
{
    TFrameNenSyusi& f = Open();
    QComboBox& items = *f.CmbHinmei();
    ASSERT_EQ(items.count(), 1) << "only すべて until it drops down";
    // The box fills itself when it drops down, so it has to be opened before an item can be
    // chosen.
    items.showPopup();
    items.hidePopup();
    ASSERT_GT(items.count(), 1) << "the expense items of every category";
    EXPECT_EQ(items.itemText(0), QStringLiteral("すべて"));
    // The code is kept as the entry's data. Index 0 is the entry for everything, so the first real
    // item is at 1.
    const int item = items.itemData(1).toInt();
    ASSERT_GT(item, 0);
    sql(QStringLiteral("UPDATE SIWAKE SET HINMEICODE = :H WHERE DATANO = 2"), {{"H", item}});

    Trigger("ActJyouken");
    items.setCurrentIndex(1);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so the signal is
    // sent by hand.
    emit items.activated(1);
    f.DoIdle();
    EXPECT_TRUE(dm.NenSyukeiData().JyoukenON());
    EXPECT_EQ(dm.NenSyukeiData().HinmeiCode(), item);
    const int food = RowOf(f.DeruHyou(), kFood);
    EXPECT_EQ(f.DeruHyou()->GetData(2, food), yen(3000)) << "January's line has the item";
    EXPECT_EQ(f.DeruHyou()->GetData(3, food), yen(0)) << "February's has not";
    Click(f.DeruHyou(), 1, food);
    EXPECT_EQ(Listed(), std::vector<int>{2}) << "the list keeps to the condition";
    // The same action switches the conditions off, and February's 2000 are back.
    Trigger("ActJyouken");
    EXPECT_EQ(f.DeruHyou()->GetData(3, food), yen(2000)) << "conditions off again";
}

TEST_F(NenSyusi, ExpandAndCollapseKeepTheRow)
{
    TFrameNenSyusi& f = Open();
    TExpandCurrencyGrid& g = *f.DeruHyou();
    const int clothes = RowOf(&g, kClothes);
    bool can = true;
    f.IriHyouSelectCell(&g, 3, clothes, can);
    // The handler and the current cell are both set, as a click would, with the idle work left
    // out.
    g.SetCurrent(3, clothes);
    TNode* food = MainHimokuTree->GetNodeByCode(kFood);
    ASSERT_TRUE(food);
    const bool open = food->Expanded();
    // Goes through both directions and ends as it began, whichever state food was in. The tree is
    // shared, so it should be left as it was found.
    for (bool expand : {!open, open}) {
        food->SetExpanded(expand);
        // The grid's expand button reports through this handler. The node is switched beforehand,
        // because the handler is given the node and builds the rows from its state.
        g.OnExpandChange(0, RowOf(&g, kFood), g.RowNode(RowOf(&g, kFood)).get());
        // The rows may be built again later than the call, so the test waits up to two seconds for
        // the subcategory to appear or go.
        zk::test::SpinUntil([&] { return (RowOf(&g, kGroceries) > 0) == expand; }, 2000);
        ASSERT_EQ(RowOf(&g, kGroceries) > 0, expand);
        // The current cell follows the category and not the row number: rows that appear or go
        // above clothes move its row, and the selection moves with it.
        EXPECT_EQ(g.Row(), RowOf(&g, kClothes)) << expand;
        EXPECT_EQ(g.Col(), 3);
        if (expand) Shot("yearly-expanded.png");
    }
}

TEST_F(NenSyusi, ARowWithoutARecordStaysEmpty)
{
    TFrameNenSyusi& f = Open();
    // Another program adds a category after the recalculation.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE, "
                       "STARTDATE, SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT, "
                       "SIMEADDDAY, SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, VISIBLE, "
                       "SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (150, 30, '新費目', '', '', 60, 2, "
                       "2, 0, '1980-01-01', 0, 31, -1, -1, 0, False, 100, 0, 0, 0, 1, NULL, False, True, False, "
                       "True, False, False, 0, 'SYSTEM', '2014-01-01 00:00:00')"));
    // Reads the categories again but calculates nothing, so the new category gets a row in the
    // grid while the totals have no record for it.
    dm.HimokuListSet();
    f.MakeHyou(2);
    const int row = RowOf(f.DeruHyou(), 150);
    ASSERT_GT(row, 0);
    // Empty and not 0, which would claim that an amount had been calculated.
    EXPECT_TRUE(f.DeruHyou()->GetCellText(2, row).isEmpty());
    EXPECT_TRUE(f.DeruHyou()->GetCellText(1, row).isEmpty());
    // The cell without a record has no lines to show, and no title is set.
    f.ShowMeisai(f.DeruHyou(), 2, row);
    EXPECT_TRUE(f.MeisaiTitle().isEmpty());
}

TEST_F(NenSyusi, YearComboSpinAndAccountManagement)
{
    TFrameNenSyusi& f = Open();
    // Texts that are no number are ignored and the year stays. The plain 2024 typed afterwards
    // gives the buttons a number to start from.
    f.CmbYear()->setCurrentText(QStringLiteral("二〇二四"));
    f.CmbYear()->setCurrentText(QStringLiteral("abc"));
    EXPECT_EQ(dm.NenSyukeiData().CurrentYear(), 2024);
    f.CmbYear()->setCurrentText(QStringLiteral("2024"));
    f.SpnNendoButtonClick(-1);
    EXPECT_EQ(f.CmbYear()->currentText(), QStringLiteral("2023"));
    // The year changes with the button; the amounts follow in the idle work.
    EXPECT_EQ(dm.NenSyukeiData().CurrentYear(), 2023);
    f.DoIdle();
    EXPECT_EQ(f.DeruHyou()->GetData(1, 0), yen(0)) << "2023 had no expense";
    f.SpnNendoButtonClick(1);
    f.DoIdle();
    EXPECT_EQ(dm.NenSyukeiData().CurrentYear(), 2024);
    EXPECT_EQ(f.DeruHyou()->GetData(1, 0), yen(13000));

    CommonState().SetKouzaUse(true);
    // Reload is what takes over the setting: the lower panel comes and goes with account use, and
    // the expense grid stays in view either way.
    f.Reload();
    EXPECT_TRUE(f.PnlLeftDownDown()->isVisible());
    CommonState().SetKouzaUse(false);
    f.Reload();
    EXPECT_FALSE(f.PnlLeftDownDown()->isVisible());
    EXPECT_TRUE(f.DeruHyou()->isVisible());
}

TEST_F(NenSyusi, ClosingDayNoticeUntilCancelled)
{
    TFrameNenSyusi& f = Open();
    // Switches the notice on, whatever an earlier answer has left in the settings.
    TCommonForm::FormSettings().WriteBool(QStringLiteral("FrameNenSyusi"), QStringLiteral("ShowSyukeiMessage"), true);
    f.CheckSyukeiMessage();
    EXPECT_TRUE(prompt.asked.isEmpty()) << "one closing setting for the whole book";
    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = 2"));
    dm.HimokuListSet();
    // The first call is answered with OK and the notice stays on, the second with Cancel, which
    // turns it off, and the third no longer asks. Three calls therefore give two questions.
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Cancel};
    for (int i = 0; i < 3; ++i) f.CheckSyukeiMessage();
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("次の場合、収支金額 と 資産合計 は一致しません。")));
}

TEST_F(NenSyusi, PrintsOnOneOrTwoPagesAndExportsOneSheet)
{
    TFrameNenSyusi& f = Open();
    const zk::test::TempFolder out;
    // The same five grids, laid out on one page and on two; the titles do not depend on the number
    // of pages.
    for (int pages : {1, 2}) {
        std::unique_ptr<TFormPrintPreViewHyou> p = f.MakeHyouPreview(pages);
        EXPECT_EQ(p->PaperTitle(), QStringLiteral("2024年 年間集計表"));
        EXPECT_EQ(p->PaperSubTitle(), QStringLiteral("期間発生額　月度で集計"));
        EXPECT_EQ(p->Grids().size(), 5u);
        EXPECT_EQ(p->SaveSection(), QStringLiteral("PreViewHyouFrameNenSyusi"));
        p->resize(1000, 720);
        p->show();
        zk::test::Spin(30);
        EXPECT_EQ(p->PageCount(), pages);
        p->PageImage().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("yearly-print-%1.png").arg(pages)));
        // Prints from page 1 to the last one. The count is copied into the hook, which is cleared
        // after each round.
        TPrinterKit::PrintDialogHook() = [pages](int, int, int& from, int& to) {
            from = 1;
            to = pages;
            return true;
        };
        const QString pdf = out.file(QStringLiteral("yearly-%1.pdf").arg(pages));
        p->PrinterKit().SetOutputFile(pdf);
        p->PrintCommand();
        TPrinterKit::PrintDialogHook() = nullptr;
        EXPECT_GT(QFile(pdf).size(), 1000);
        Keep(pdf, QStringLiteral("yearly-%1.pdf").arg(pages));
        QFile read(pdf);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_TRUE(read.readAll().contains("Mincho")) << "the print face is a Mincho one";
    }
    Trigger("ActNenji");
    // The title names the ten years the columns cover, counted back from 2024.
    EXPECT_EQ(f.MakeHyouPreview(1)->PaperTitle(), QStringLiteral("2015年 ～ 2024年 年次集計表"));
    // Back to months, as the export writes the table in the mode it is shown.
    Trigger("ActGetuji");

    const QString file = f.ActExcelHyouExecute(out.file(QStringLiteral("yearly.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    Keep(file, QStringLiteral("yearly.xlsx"));
    const QString xml = WorkbookText(file);
    EXPECT_TRUE(xml.contains(QStringLiteral("集計表")));
    // The five grids one below the other: each one's first row is there.
    for (const char* caption : {"収　支", "収入 合計", "支出 合計", "資産 合計", "負債 合計"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(caption))) << caption;
    // The grids follow one another without a blank row, so the sum of their rows is the number of
    // the sheet's last row. The row after it must not exist.
    const int rows = f.SyusiHyou()->RowCount() + f.IriHyou()->RowCount() + f.DeruHyou()->RowCount() +
                     f.SisanHyou()->RowCount() + f.FusaiHyou()->RowCount();
    EXPECT_TRUE(xml.contains(QStringLiteral("<row r=\"%1\"").arg(rows))) << "the last grid's last row";
    EXPECT_FALSE(xml.contains(QStringLiteral("<row r=\"%1\"").arg(rows + 1)));
    // Group rows bold, category names indented by their level.
    const zk::test::XlsxProbe probe(file);
    // The first cell with a name counts; a later row of the same name does not replace it.
    QHash<QString, zk::test::ProbeCell> names;
    for (int r = 1; r <= rows; ++r) {
        const zk::test::ProbeCell c = probe.cell(0, QStringLiteral("A%1").arg(r));
        if (!names.contains(c.value)) names.insert(c.value, c);
    }
    // Checked before the lookups below, because operator[] would add an empty cell for a missing
    // name, and the checks for not bold would then pass by themselves.
    ASSERT_TRUE(names.contains(QStringLiteral("クレジット")));
    ASSERT_TRUE(names.contains(QStringLiteral("ショッピングカード")));
    EXPECT_TRUE(names[QStringLiteral("クレジット")].bold) << "an account group";
    EXPECT_FALSE(names[QStringLiteral("ショッピングカード")].bold) << "an account";
    EXPECT_FALSE(names[QStringLiteral("被服費")].bold) << "a category of the user";
    // The card lies under its group in the tree, so it must be indented further.
    EXPECT_GT(names[QStringLiteral("ショッピングカード")].indent, names[QStringLiteral("クレジット")].indent);
}

TEST_F(NenSyusi, RegisteredForKindSeven)
{
    RegisterFrameNenSyusi(dm);
    TFrameFactory make = GetFrameClass(7);
    ASSERT_TRUE(make);
    std::unique_ptr<TCommonFrameForm> made(make(nullptr, false));
    EXPECT_NE(dynamic_cast<TFrameNenSyusi*>(made.get()), nullptr);
    // The screen makes itself the current one when it is created and gives that up when it is
    // destroyed, so Current() must not be kept beyond its life.
    EXPECT_EQ(TFrameNenSyusi::Current(), dynamic_cast<TFrameNenSyusi*>(made.get()));
    made.reset();
    EXPECT_EQ(TFrameNenSyusi::Current(), nullptr);
    // The list of screens is shared by the program, so the entry is taken out again for the tests
    // that follow.
    UnregisterFrameClass(7);
}

}  // namespace

// A change of skin reaches the drill-down list and both bars.
TEST_F(NenSyusi, TheDrillDownListAndTheBarsTakeTheLookOnASkinChange)
{
    TFrameNenSyusi& f = Open();
    TMyDBGrid& g = f.FrMeisaiGrid()->Grid();
    // Two looks one after the other, so the second has to replace what the first has set.
    for (const char* name : {"Office2016Dark", "Native"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        // Read after the change of skin, so that the colours compared are those of the new look.
        const TLineGridLook& l = LineGridLook();
        EXPECT_EQ(g.ActiveSelectedColor(), com->UseSkins() == usSkin ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g.Color(), l.Background);
        EXPECT_EQ(f.IriHyou()->GridlColor(), GridColorSet(1));
        for (const char* bar : {"dxBarManager1Bar1", "BarJyouken"}) {
            QToolBar* b = f.findChild<QToolBar*>(QLatin1String(bar));
            ASSERT_TRUE(b) << bar;
            // The bars have a border of their own exactly while a painter is set, so the expected
            // result differs between the looks.
            EXPECT_EQ(b->styleSheet().contains(QStringLiteral("solid")), CurrentPainter != nullptr) << bar;
        }
    }
    // The skin is shared by the program and is put back for later tests.
    com->SetSkin(QStringLiteral("Default"));
}

// While the screen is current the calculator reads the amount of the line
// the drill-down list shows, and pastes nothing into it.
TEST_F(NenSyusi, TheCalculatorReadsTheDrillDownList)
{
    zk::test::TempFolder folder;
    // The calculator gets a settings file in a temporary folder, declared before it so that both
    // are still there when it goes.
    TMyRegistryIniFile settings(TIniFileName{folder.file(QStringLiteral("calc.ini"))});
    TFormCalclater calc(settings);
    TFrameNenSyusi& f = Open();
    Click(f.DeruHyou(), 2, RowOf(f.DeruHyou(), kFood));
    // Besides checking the list this leaves its first line current, the one the calculator reads.
    ASSERT_EQ(Listed(), std::vector<int>{2});
    TFrameCalclater& keypad = *calc.FrCalclater();
    QTest::mouseClick(keypad.Button(QStringLiteral("Bcopy")), Qt::LeftButton, {}, QPoint(4, 4));
    // The display may group its digits, so the commas are taken out before comparing.
    EXPECT_EQ(keypad.AReg().Label()->text().remove(u','), QStringLiteral("3000"));
    EXPECT_TRUE(keypad.IsReadOnlyTarget());
}

// The year box takes a year once it is whole: typing 2023 passes 2, 20 and
// 202, which leave the fiscal year of all screens alone and queue no
// recalculation; leaving the box with a part of a year shows the year in
// force again.
TEST_F(NenSyusi, TheYearBoxTakesAWholeYearOnly)
{
    TFrameNenSyusi& f = Open();
    // Finishes the recalculation left from the first show, so that the count below starts from
    // rest.
    f.DoIdle();
    f.activateWindow();
    // Typed keys and the change of focus need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QLineEdit* edit = f.CmbYear()->lineEdit();
    ASSERT_TRUE(edit);
    const quint64 calcs = dm.NenSyukeiData().CalcCount();
    QTest::mouseDClick(edit, Qt::LeftButton);
    edit->selectAll();
    std::vector<int> years;
    // The year in force is noted after each key. It stays 2024 for 2, 20 and 202, and changes with
    // the last digit.
    for (char c : std::string("2023")) {
        QTest::keyClick(edit, c);
        years.push_back(dm.NenSyukeiData().CurrentYear());
    }
    EXPECT_THAT(years, ::testing::ElementsAre(2024, 2024, 2024, 2023));
    // The recalculation is queued, so it has to run before it can be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(dm.NenSyukeiData().CalcCount(), calcs + 1) << "one recalculation, for 2023";
    // The year typed here becomes the fiscal year of the other screens too, which is why a part of
    // a year must not get through.
    EXPECT_EQ(CommonState().MainNendo(), 2023);

    edit->selectAll();
    QTest::keyClicks(edit, "20");
    // Tab takes the focus away, and with it the box gives up the unfinished 20 and shows 2023
    // again, without a recalculation.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), edit);
    EXPECT_EQ(f.CmbYear()->currentText(), QStringLiteral("2023"));
    EXPECT_EQ(dm.NenSyukeiData().CurrentYear(), 2023);
    EXPECT_EQ(dm.NenSyukeiData().CalcCount(), calcs + 1);
}

// A new book whose only lines are of this month: the first show has this
// month's column in view beside the list, and no cell shows selected before
// the user picks one.
TEST_F(NenSyusi, TheFirstShowHasThisMonthInViewAndNoCellSelected)
{
    sql(QStringLiteral("DELETE FROM SIWAKE"));
    Line(8, QDate(2024, 12, 14), kGroceries, kCash, 1200);
    // Set before Open, because the month to scroll to is chosen during the first show.
    today = QDate(2024, 12, 14);
    TFrameNenSyusi& f = Open();
    f.DoIdle();
    QCoreApplication::processEvents();
    Shot("yearly-first-show.png");
    const int december = 13;
    // The left edge of the list in the screen's coordinates. The December cells are converted to
    // the same coordinates, so the two can be compared.
    const int right = f.FrMeisaiGrid()->mapTo(&f, QPoint(0, 0)).x();
    for (TExpandCurrencyGrid* g : {f.SyusiHyou(), f.IriHyou(), f.DeruHyou(), f.SisanHyou(), f.FusaiHyou()}) {
        const std::string name = g->objectName().toStdString();
        // An empty rectangle means no selection. This is asked of hidden grids too, while the
        // position is checked for visible ones.
        EXPECT_EQ(g->Selection(), TGridRect{}) << name;
        if (!g->isVisible()) continue;
        const QRect cell = g->CellRect(december, 0);
        EXPECT_FALSE(cell.isEmpty()) << name;
        // The cell has to fit in the viewport with its whole width; a column cut off at the right
        // would still have a rectangle.
        EXPECT_LE(cell.right(), g->viewport()->width()) << name;
        EXPECT_LE(g->viewport()->mapTo(&f, QPoint(cell.right(), 0)).x(), right) << name << ": beside the list";
    }
    const int food = RowOf(f.DeruHyou(), kFood);
    ASSERT_GE(food, 0);
    // The line is posted to groceries and its amount is found in the row of food, its parent.
    EXPECT_EQ(f.DeruHyou()->GetData(december, food), yen(1200));
}

// The usual table reads this year only; the comparison modes show last
// year's amounts (the wages of 31 December 2023), recalculating once for
// them, and back in this year's mode the rows serve as they are.
TEST_F(NenSyusi, LastYearIsSummedForTheComparisonModes)
{
    TFrameNenSyusi& f = Open();
    TNenSyukeiData& n = dm.NenSyukeiData();
    EXPECT_FALSE(n.LastYearSummed());
    // The totals in general are still told to sum both years; that last year is missing comes from
    // this screen's own calculation.
    EXPECT_TRUE(n.SumLastYear()) << "other screens keep both years";
    const int wages = RowOf(f.IriHyou(), kWages);
    ASSERT_GE(wages, 0);
    const int december = 13;
    EXPECT_EQ(f.IriHyou()->GetData(december, wages), yen(0));
    const quint64 calcs = n.CalcCount();
    Trigger("ActZennen");
    // Last year's amounts were not there, so the first comparison mode has to calculate once.
    EXPECT_EQ(n.CalcCount(), calcs + 1);
    // The wages of 31 December 2023 stand in the December column, in place of this year's 0.
    EXPECT_EQ(f.IriHyou()->GetData(december, wages), yen(50000));
    Trigger("ActZenNenHi");
    EXPECT_EQ(n.CalcCount(), calcs + 1) << "last year's sums serve";
    Trigger("ActTounen");
    // Going back needs no calculation, because this year's amounts were summed along with last
    // year's.
    EXPECT_EQ(n.CalcCount(), calcs + 1);
    EXPECT_EQ(f.IriHyou()->GetData(december, wages), yen(0));
    EXPECT_EQ(f.IriHyou()->GetData(2, wages), yen(0));
}
