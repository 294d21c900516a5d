// The two search screens offscreen on the small search book, driven as a
// user would: conditions typed into the combos, runs, the modes, the jump,
// printing and export. Pictures land in <build>/test-output.
#include "FrameItiran.h"
#include "FrameTyuSyutu.h"
#include "SearchBookFixture.h"

#include "DataGrid.h"
#include "DataUtilityHoliday.h"
#include "FieldDispInfo.h"
#include "ComMod.h"
#include "Cp932.h"
#include "ExportTable.h"
#include "GridExport.h"
#include "FormBase.h"
#include "ItiranRules.h"
#include "LineGridLook.h"
#include "MyRegistryIniFile.h"
#include "DataSource.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "FrameRegistry.h"
#include "MyCalendar.h"
#include "PrinterKit.h"
#include "TestSupport.h"
#include "XlsxProbe.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gmock/gmock.h>

using namespace zk::searchtest;
using ::testing::ElementsAreArray;

namespace {

// Reads the numbers row by row through the display rows, so the current record does not move and a
// test can still ask for it afterwards. A grid without an open dataset gives an empty list, which
// a comparison then reports as missing lines.
std::vector<int> GridDataNos(TMyDBGrid* grid)
{
    std::vector<int> out;
    zk::ds::TClientDataSet* ds = grid->DataSet();
    if (!ds || !ds->Active()) return out;
    for (int r = 0; r < ds->DisplayRowCount(); ++r)
        out.push_back(ds->DisplayValue(r, ds->FieldByName(QStringLiteral("DATANO"))).toInt());
    return out;
}

QString Out(const char* name) { return QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(name)); }

// Opens either screen on the search book in the order the main window's life would bring: create,
// first show, reload. Numbers the screens ask to jump to are collected in jumped instead of
// opening anything.
class SearchScreens : public SearchBookFixture {
protected:
    void SetUp() override
    {
        SearchBookFixture::SetUp();
        if (HasFatalFailure()) return;
        // A full copy, since UseFields hands out the shared settings themselves and the loop below
        // changes them in place.
        savedUse = CommonState().UseFields();
        for (TUseField& u : CommonState().UseFields()) {
            u.Shop = true;
            u.Quantity = true;
            u.AiteKouza = true;
        }
    }
    void TearDown() override
    {
        // The screens hold on to the data module, so they go before the base closes the book. The
        // preview hook is static and may capture a test's local variables, so it must not outlive
        // the test.
        tyu.reset();
        iti.reset();
        TFrameTyuSyutu::PreviewHook() = nullptr;
        CommonState().UseFields() = savedUse;
        SearchBookFixture::TearDown();
    }
    TFrameTyuSyutu& OpenTyuSyutu()
    {
        // The new screen is built before reset deletes the one held so far. References from an
        // earlier call are dead after this line.
        tyu.reset(new TFrameTyuSyutu(dm, nullptr, false));
        tyu->CreateForm();
        tyu->FirstShowInit();
        tyu->resize(1280, 760);
        tyu->show();
        tyu->Reload();
        tyu->AfterFirstShow();
        tyu->OnJump = [this](int no) { jumped.push_back(no); };
        // The dates are set last, after the first show, so that what the screen fills in on
        // opening does not replace them.
        tyu->DTPStart()->setDate(QDate(2024, 1, 1));
        tyu->DTPEnd()->setDate(QDate(2024, 12, 31));
        return *tyu;
    }
    TFrameItiran& OpenItiran()
    {
        iti.reset(new TFrameItiran(dm, nullptr, false));
        // Today is fixed before the screen is created and loaded, so no step of the opening sees
        // the real date.
        iti->List().Today = [] { return QDate(2024, 1, 20); };
        iti->CreateForm();
        iti->FirstShowInit();
        iti->resize(1280, 640);
        iti->show();
        iti->OnJump = [this](int no) { jumped.push_back(no); };
        iti->Reload();
        iti->AfterFirstShow();
        return *iti;
    }
    // Goes through the action and not a direct call, so the run depends on what the toolbar button
    // would do.
    void Run() { tyu->Act(QStringLiteral("ActSelectExec"))->trigger(); }
    // Saves a picture for people to look at. Nothing is compared with it, and a failed save does
    // not fail the test.
    void Shot(QWidget& w, const char* name) { w.grab().save(Out(name)); }

    TUseFields savedUse{};
    std::unique_ptr<TFrameTyuSyutu> tyu;
    std::unique_ptr<TFrameItiran> iti;
    std::vector<int> jumped;
};

}  // namespace

TEST_F(SearchScreens, ExtractionPickRunAddASecondCategoryAndJump)
{
    TFrameTyuSyutu& f = OpenTyuSyutu();
    EXPECT_EQ(f.FrameKind(), 9);
    // The three "明細出力" write the three lists.
    EXPECT_EQ(f.ExportGrid1(), f.Grid(tlIriList));
    EXPECT_EQ(f.ExportGrid2(), f.Grid(tlDeruList));
    EXPECT_EQ(f.ExportGrid3(), f.Grid(tlKouzaList));
    // The first run with every condition "すべて": the whole year.
    Run();
    EXPECT_THAT(GridDataNos(f.Grid(tlIriList)), ElementsAreArray({1}));
    EXPECT_THAT(GridDataNos(f.Grid(tlDeruList)), ElementsAreArray({2, 3, 4, 7, 10}));
    // Field 2 is the balance: 300,000 of income less 5,000, 3,000, 8,000, 200 and 0 of expense
    // gives 283,800.
    EXPECT_EQ(f.Goukei(2)->text(), QStringLiteral("283,800"));

    f.Combo(QStringLiteral("CmbDeruHimoku"))->setCurrentText(Himoku(kClothes));
    Run();
    EXPECT_THAT(GridDataNos(f.Grid(tlDeruList)), ElementsAreArray({2, 4, 10}));
    EXPECT_EQ(f.Goukei(1)->text(), QStringLiteral("13,000"));

    f.RGNext()->button(1)->click();  // "結果に加える"
    f.Combo(QStringLiteral("CmbDeruHimoku"))->setCurrentText(Himoku(kMedical));
    // The memo already holds the joined condition before the run, because the statement is built
    // as the conditions are chosen.
    EXPECT_TRUE(f.Memo(tlDeruList)->toPlainText().contains(QStringLiteral("\nOR\n")));
    Run();
    EXPECT_THAT(GridDataNos(f.Grid(tlDeruList)), ElementsAreArray({2, 3, 4, 7, 10}));
    EXPECT_EQ(f.Goukei(1)->text(), QStringLiteral("16,200"));
    EXPECT_EQ(f.Goukei(2)->text(), QStringLiteral("283,800"));
    Shot(f, "extraction-income-expense.png");

    // Nothing is focused yet: the jump does nothing.
    f.ActJumpExecute();
    EXPECT_TRUE(jumped.empty());
    f.Grid(tlDeruList)->setFocus();
    f.SetActiveGrid(tlDeruList);
    f.Search().Detail(tlDeruList).Locate(QStringLiteral("DATANO"), 3);
    // An action's enabled state is renewed here, not when the record moves, so it has to run
    // before the state is asked for.
    f.ActionsUpdate();
    EXPECT_TRUE(f.Act(QStringLiteral("ActJump"))->isEnabled());
    f.Act(QStringLiteral("ActJump"))->trigger();
    EXPECT_THAT(jumped, ElementsAreArray({3}));

    // The statement memo shown beside its list.
    f.findChild<QPushButton*>(QStringLiteral("LbShowDeruSQL"))->click();
    EXPECT_TRUE(f.Memo(tlDeruList)->isVisible());
    Shot(f, "extraction-statement-memo.png");
}

TEST_F(SearchScreens, ExtractionTransferAndHighLowModes)
{
    TFrameTyuSyutu& f = OpenTyuSyutu();
    f.Act(QStringLiteral("ActKouza"))->trigger();
    EXPECT_FALSE(f.SyusiMode());
    EXPECT_TRUE(f.Memo(tlIriList)->toPlainText().isEmpty());
    f.DTPStartCh()->setChecked(false);
    f.DTPEndCh()->setChecked(false);
    Run();
    EXPECT_THAT(GridDataNos(f.Grid(tlKouzaList)), ElementsAreArray({8, 1, 2, 3, 4, 7, 9, 10}));
    EXPECT_EQ(f.Goukei(3)->text(), QStringLiteral("327,199"));
    Shot(f, "extraction-transfer.png");

    f.Act(QStringLiteral("ActSyusi"))->trigger();
    f.DTPStartCh()->setChecked(true);
    f.DTPEndCh()->setChecked(true);
    f.ChkBoxTakane()->setChecked(true);
    EXPECT_TRUE(f.ChkBoxShop()->isEnabled());
    f.ChkBoxShop()->setChecked(true);
    // A changed mode closes the old detail list, so rows that belong to other conditions are not
    // left standing until the next run.
    EXPECT_FALSE(f.Search().Detail(tlDeruList).Active());
    Run();
    zk::ds::TClientDataSet& stats = f.Search().Stats(tlDeruList);
    ASSERT_TRUE(stats.Active());
    EXPECT_EQ(stats.RecordCount(), 4);
    EXPECT_NE(f.Grid(tlDeruList)->ColumnOfField(QStringLiteral("ShopName")), nullptr);
    // The statistics group by item, and here by shop, so a row has no single date. For the same
    // reason the jump is disabled below.
    EXPECT_EQ(f.Grid(tlDeruList)->ColumnOfField(QStringLiteral("RECDATE")), nullptr);
    f.SetActiveGrid(tlDeruList);
    f.ActionsUpdate();
    EXPECT_FALSE(f.Act(QStringLiteral("ActJump"))->isEnabled());
    Shot(f, "extraction-high-low-shops.png");

    // Without shops in use the grouping box is hidden and ignored.
    for (TUseField& u : CommonState().UseFields()) u.Shop = false;
    // The screen takes up the changed field settings when the mode is switched, so it goes to
    // transfers and back.
    f.Act(QStringLiteral("ActKouza"))->trigger();
    f.Act(QStringLiteral("ActSyusi"))->trigger();
    EXPECT_TRUE(f.ChkBoxShop()->isHidden());
    f.ChkBoxTakane()->setChecked(false);
    f.ChkBoxTakane()->setChecked(true);
    Run();
    EXPECT_EQ(f.Search().Stats(tlDeruList).RecordCount(), 3);
    EXPECT_EQ(f.Grid(tlDeruList)->ColumnOfField(QStringLiteral("ShopName")), nullptr);
}

TEST_F(SearchScreens, ExtractionPrintsAndExportsItsLists)
{
    TFrameTyuSyutu& f = OpenTyuSyutu();
    f.ActionsUpdate();
    // Before the first run there is nothing to print, so the action must be off. Each look at its
    // state needs an ActionsUpdate first.
    EXPECT_FALSE(f.Act(QStringLiteral("ActPrintDeru"))->isEnabled());
    Run();
    f.ActionsUpdate();
    EXPECT_TRUE(f.Act(QStringLiteral("ActPrintDeru"))->isEnabled());
    EXPECT_EQ(f.KikanText(), QStringLiteral("2024年1月1日 ～ 2024年12月31日"));
    // The text leaves out the side whose box is off and becomes 全期間 when neither date counts.
    f.DTPStartCh()->setChecked(false);
    EXPECT_EQ(f.KikanText(), QStringLiteral("～ 2024年12月31日"));
    f.DTPEndCh()->setChecked(false);
    EXPECT_EQ(f.KikanText(), QStringLiteral("全期間"));
    int shown = 0;
    // The hook receives the preview dialog in place of the user. The ASSERT in it leaves only this
    // lambda, not the test; shown then stays 0 and the count after the print fails.
    TFrameTyuSyutu::PreviewHook() = [&](QDialog& d) {
        auto& p = static_cast<TFormLrpPreView&>(d);
        ASSERT_NE(p.AutoFrame(), nullptr);
        EXPECT_EQ(p.AutoFrame()->ItTitle, QStringLiteral("支出"));
        EXPECT_EQ(p.AutoFrame()->ItSubTitle, QStringLiteral("抽出"));
        EXPECT_EQ(p.LrpRepKind(), lpTyuSyutuDeru);
        // The footer's title is the print date's text, as on the screen's lists.
        const TFrameAutoLightRep::TPageContent page = p.AutoFrame()->BuildPage(1);
        EXPECT_TRUE(page.DateText.startsWith(QStringLiteral("Print "))) << page.DateText.toStdString();
        EXPECT_EQ(page.BottomTitle, page.DateText);
        p.resize(900, 700);
        // The page picture needs a shown window with a size, and a moment of event handling for
        // the page to be laid out.
        p.show();
        zk::test::Spin(30);
        p.PageImage().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("extraction-print.png")));
        ++shown;
    };
    f.Act(QStringLiteral("ActPrintDeru"))->trigger();
    EXPECT_EQ(shown, 1);
    // The export returns the path it wrote. The file goes to the test's own folder, with a
    // Japanese name to cover non-ASCII paths.
    const QString file = f.ExportResult(tlDeruList, folder.file(QStringLiteral("抽出.xlsx")));
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST_F(SearchScreens, ExtractionReentryFindsTheRowAgain)
{
    TFrameTyuSyutu& f = OpenTyuSyutu();
    Run();
    f.Search().Detail(tlDeruList).Locate(QStringLiteral("DATANO"), 7);
    f.Deactivate();
    Line(11, QDate(2024, 1, 2), kClothes, kCash, 50, 1);
    f.Reload();
    EXPECT_THAT(GridDataNos(f.Grid(tlDeruList)), ElementsAreArray({11, 2, 3, 4, 7, 10}));
    EXPECT_EQ(TTyuSyutuSearch::GetCurrentDataNo(f.Search().Detail(tlDeruList)), 7);
}

TEST_F(SearchScreens, OverviewMonthYearPrintAndJump)
{
    sql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                       "UPDATETIME) VALUES (99001, '2024-01-08', '成人の日', 1, NULL, False, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    Line(12, QDate(2024, 1, 8), kClothes, kCash, 1200, 1, 901, 901);
    CommonState().SetIncludeReseved(true);
    Line(13, QDate(2024, 1, 20), kMedical, kCash, 800, 1, 0, 0, true);
    // The screen fills its year and month boxes from these two values, so they are set before it
    // opens.
    CommonState().SetMainNendo(2024);
    CommonState().SetMainGetudo(1);
    TFrameItiran& f = OpenItiran();
    EXPECT_EQ(f.FrameKind(), 1);
    EXPECT_TRUE(f.ExportGrid1() && f.ExportGrid1()->model()) << "明細出力 writes the list";
    EXPECT_EQ(f.CmbYear()->currentText(), QStringLiteral("2024"));
    EXPECT_EQ(f.CmbMonth()->currentText(), QStringLiteral("1"));
    EXPECT_THAT(GridDataNos(f.Grid()), ElementsAreArray({1, 12, 2, 13}));
    EXPECT_EQ(f.LbKilan()->text(), QStringLiteral("  2024.01.01 ～ 2024.01.31"));
    Shot(f, "overview-month.png");

    // A day chosen in the calendar (a day of the shown month tells nothing
    // by itself, so the handler of a click runs).
    f.Calendar()->SetDate(QDate(2024, 1, 9));
    f.CalendarDateChange();
    EXPECT_EQ(f.List().CurrentDataNo(), 2) << f.Calendar()->Date().toString().toStdString();
    EXPECT_EQ(f.Grid()->DataSet()->FieldByName(QStringLiteral("DATANO")).AsInteger(), 2);
    f.ActJumpExecute();
    EXPECT_THAT(jumped, ElementsAreArray({2}));

    // "年間表示" from the period menu, run by the idle work.
    f.Act(QStringLiteral("ActYear"))->trigger();
    // The action only notes that a reload is due; the query runs when the event loop is idle.
    // SpinUntil keeps that loop going until the note is gone, and the results are read after it.
    EXPECT_TRUE(f.ReloadNeeded());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !f.ReloadNeeded(); }));
    EXPECT_EQ(f.PeriodMenuButton()->text(), QStringLiteral("年間表示"));
    EXPECT_EQ(f.LbKilan()->text(), QStringLiteral("  2024.01.01 ～ 2024.12.31"));
    EXPECT_EQ(GridDataNos(f.Grid()).size(), 11u);

    f.EdSearch()->setText(QStringLiteral("牛"));
    EXPECT_THAT(GridDataNos(f.Grid()), ElementsAreArray({12, 2, 4}));
    f.Act(QStringLiteral("AcrClear"))->trigger();
    EXPECT_TRUE(f.EdSearch()->text().isEmpty());

    // Printed: the preview's first page, and every page into a PDF.
    std::unique_ptr<QWidget> w = f.MakePreview();
    auto* p = dynamic_cast<TFormPrintPreView*>(w.get());
    ASSERT_NE(p, nullptr);
    p->resize(900, 1000);
    p->show();  // the page is sized to the shown window
    zk::test::Spin(50);
    // Without a working printer set-up there is no page to draw, so the picture is skipped and the
    // test goes on.
    if (!p->PrinterKitError()) p->grab().save(Out("overview-print-preview.png"));
    const QString pdf = Out("overview-year.pdf");
    // A file from an earlier run would satisfy the size test below, so it is removed first.
    QFile::remove(pdf);
    EXPECT_TRUE(f.PrintToPdf(pdf));
    EXPECT_GT(QFile(pdf).size(), 1000);
}

TEST_F(SearchScreens, OverviewKeepsItsDateBandInPlaceWhenScrolledSideways)
{
    sql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                       "UPDATETIME) VALUES (99001, '2024-01-08', '成人の日', 1, NULL, False, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    Line(12, QDate(2024, 1, 8), kClothes, kCash, 1200, 1, 901, 901);
    CommonState().SetMainNendo(2024);
    CommonState().SetMainGetudo(1);
    TFrameItiran& f = OpenItiran();
    f.resize(760, 420);  // narrower than its bands
    TMyDBGrid* g = f.Grid();
    // The bar and the frozen width settle during event handling, so both must be above zero before
    // positions are read. A wait that runs out is reported by the ASSERTs that follow.
    QScrollBar* bar = g->horizontalScrollBar();
    // The frozen band holds once the grid is laid out at its new size.
    zk::test::SpinUntil([&] { return g->FrozenWidth() > 0 && bar->maximum() > 0; }, 5000);
    EXPECT_EQ(g->FrozenColumns(), 1) << "the date band";
    ASSERT_GT(g->FrozenWidth(), 0);
    ASSERT_GT(bar->maximum(), 0);
    // Both positions are noted before scrolling: the frozen column has to keep its own, the next
    // one has to move left.
    const int x0 = g->ColumnX(0), x1 = g->ColumnX(1);
    bar->setValue(bar->maximum() / 2);
    zk::test::SpinUntil([&] { return g->ColumnX(1) < x1; }, 5000);
    EXPECT_EQ(g->ColumnX(0), x0);
    EXPECT_LT(g->ColumnX(1), x1);
    // A line is still found under its date, and a click there scrolls nothing back.
    const QModelIndex date = g->indexAt(g->CellRect(0, 1).center());
    EXPECT_EQ(date.row(), 1);
    EXPECT_EQ(date.column(), g->ModelColumn(0));
    const int scrolled = bar->value();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(0, 1).center());
    EXPECT_EQ(bar->value(), scrolled);
    // RecNo counts from 1, so grid row 1 is record 2. The click selected the line although the bar
    // kept its value.
    EXPECT_EQ(g->DataSet()->RecNo(), 2);
    Shot(f, "overview-scrolled-sideways.png");
}

TEST_F(SearchScreens, BothScreensAreRegisteredForTheirKinds)
{
    // Registration links a kind number to a factory. Kind 9 is the extraction and kind 1 the
    // overview, and a screen made by the factory must report the same number.
    RegisterFrameTyuSyutu(dm);
    RegisterFrameItiran(dm);
    for (int kind : {1, 9}) {
        TFrameFactory make = GetFrameClass(kind);
        ASSERT_TRUE(make);
        std::unique_ptr<TCommonFrameForm> made(make(nullptr, false));
        EXPECT_EQ(made->FrameKind(), kind);
        // The registry is shared by the whole program, so the entries are taken out again and do
        // not keep pointing to this test's data module.
        UnregisterFrameClass(kind);
    }
}

// The list's record as bands: one grid column per shown band, one grid row
// per line two lines high, switched with the fields the book uses; a picture
// of each layout, the second line of a day leaving its date out.
TEST_F(SearchScreens, OverviewSwitchesItsBandLayoutsWithTheFieldsInUse)
{
    // Two lines on 10 January, number 2 and this one, give a day with a repeated date. The line on
    // the 8th falls on the holiday added below.
    Line(14, QDate(2024, 1, 10), kMedical, kCash, 640, 1, 902, 902);
    Line(15, QDate(2024, 1, 8), kClothes, kCash, 1200, 1, 901, 901);
    sql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                       "UPDATETIME) VALUES (99002, '2024-01-08', '成人の日', 1, NULL, False, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    // The holidays are read into memory, so the list is loaded again after the row is written and
    // before the calendar asks for it.
    LoadHoliDayList(dm.MainConnection());
    CommonState().SetMainNendo(2024);
    CommonState().SetMainGetudo(1);
    // The fixture does not keep this setting, so the test saves it and puts it back at its end.
    const bool savedKouza = CommonState().KouzaUse();
    struct Layout {
        const char* png;
        TUseField use;
        bool kouza;
        int bands;
    };
    TUseField all;
    all.Quantity = all.Bikou = all.Shop = all.Person = all.Zeiatukai = all.Tax = true;
    TUseField shopOnly;
    shopOnly.Quantity = shopOnly.Shop = true;
    // The last number is the count of shown bands. Five are there for any book: date, categories,
    // names, origin and marks. Quantity and shop add one each and make seven, and the account band
    // makes eight.
    const Layout layouts[] = {{"overview-layout-every-field.png", all, true, 8},
                              {"overview-layout-quantity-and-shop.png", shopOnly, false, 7},
                              {"overview-layout-plain.png", TUseField{}, false, 5}};
    TFrameItiran& f = OpenItiran();
    // The book's public holidays are marked on the calendar.
    EXPECT_TRUE(f.Calendar()->Model().IsHolyDay(QDate(2024, 1, 8)));
    EXPECT_FALSE(f.Calendar()->Model().IsHolyDay(QDate(2024, 1, 9)));
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.png);
        // The overview takes its fields from the ssNon entry, so the other entries may stay as
        // they are.
        CommonState().UseFields()[ssNon] = l.use;
        CommonState().SetKouzaUse(l.kouza);
        // The new settings have no effect until a reload has run, and part of that waits for the
        // idle work. Grid and layout are compared only after it.
        f.Reload();
        ASSERT_TRUE(zk::test::SpinUntil([&] { return !f.ReloadNeeded(); }));
        EXPECT_EQ(f.Grid()->ColumnCount(), l.bands);
        EXPECT_EQ(int(f.Bands().Layout().ShownBands().size()), l.bands);
        EXPECT_EQ(f.Grid()->TitleLines(), 2);
        // Two text lines plus 4 pixels of room in each row, taken from the layout's own line
        // height so that the font does not matter.
        EXPECT_EQ(f.Grid()->rowHeight(0), 2 * f.Bands().LineHeight() + 4);
        EXPECT_THAT(GridDataNos(f.Grid()), ElementsAreArray({1, 15, 2, 14}));
        const TBandColumn& date = *f.Bands().Layout().Find(QStringLiteral("RECDATE"));
        EXPECT_TRUE(f.Bands().CellText(2, date).startsWith(QStringLiteral("24.01.10")));
        EXPECT_EQ(f.Bands().CellText(0, *f.Bands().Layout().Find(QStringLiteral("KINGAKU"))),
                  QStringLiteral("300,000"));
        // The holiday's name on the date's second line.
        EXPECT_TRUE(f.Bands().CellText(1, date).endsWith(QStringLiteral("\n成人の日")));
        zk::test::Spin(30);
        Shot(f, l.png);
    }
    // The printed page lays the records out as the screen does.
    CommonState().UseFields()[ssNon] = all;
    CommonState().SetKouzaUse(true);
    f.Reload();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !f.ReloadNeeded(); }));
    std::unique_ptr<QWidget> w = f.MakePreview();
    auto* p = dynamic_cast<TFormPrintPreView*>(w.get());
    ASSERT_NE(p, nullptr);
    p->resize(900, 1000);
    p->show();
    zk::test::Spin(50);
    if (!p->PrinterKitError()) {
        EXPECT_FALSE(p->PageImage().isNull());
        p->PageImage().save(Out("overview-print-page.png"));
    }
    CommonState().SetKouzaUse(savedKouza);
}

// The extraction lists' widths: from caption and sample with two blanks, the
// item half as wide again, stored; a width the user drags comes back on
// the next opening.
TEST_F(SearchScreens, ExtractionWidthsAreComputedStoredAndRestored)
{
    Line(16, QDate(2024, 1, 10), kMedical, kCash, 640, 1, 902, 902);
    TFrameTyuSyutu& f = OpenTyuSyutu();
    Run();
    {
        // The second line of 10 January leaves its date out.
        TMyDBGrid* d = f.Grid(tlDeruList);
        ASSERT_THAT(GridDataNos(d), ::testing::ElementsAre(2, 16, 3, 4, 7, 10));
        int col = -1;
        // Columns can change places, so the date column is found by its field name and not by a
        // fixed index.
        for (int c = 0; c < d->ColumnCount(); ++c)
            if (d->Columns(c).FieldName() == QLatin1String("RECDATE")) col = c;
        ASSERT_GE(col, 0);
        // Lets pending layout and paint work finish before the picture is taken.
        QCoreApplication::processEvents();
        const QImage im = d->grab().toImage();
        // Returns the darkest grey value inside a cell, which tells a cell with text from an empty
        // one. The rectangle is drawn in a little to leave out the grid lines. It is given in
        // viewport coordinates while the picture covers the whole grid, so each point is mapped
        // over.
        const auto darkest = [&](int row) {
            const QRect r = d->CellRect(col, row).adjusted(1, 1, -2, -2);
            int level = 255;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    level = std::min(level, qGray(im.pixel(d->viewport()->mapTo(d, QPoint(x, y)))));
            return level;
        };
        // Dark pixels mean that the date is drawn. Row 1 must stay light because it repeats the
        // day of row 0, while row 2 begins a new day and shows its date again.
        EXPECT_LT(darkest(0), 100);
        EXPECT_GT(darkest(1), 200);
        EXPECT_LT(darkest(2), 100);
    }
    f.CalcDispSize();
    TMyDBGrid* g = f.Grid(tlDeruList);
    const QFontMetrics m = g->fontMetrics();
    TDBGridColumn* hinmei = g->ColumnOfField(QStringLiteral("HinmeiName"));
    ASSERT_NE(hinmei, nullptr);
    // Whole-number arithmetic, multiplied before it is divided: a computed 81 gives 243 / 2 = 121.
    // Dividing first would make 3 / 2 a plain 1 and lose the widening.
    EXPECT_EQ(hinmei->Width(), CalcFieldColumnWidth(QStringLiteral("HinmeiName"), 2, m) * 3 / 2);
    TDBGridColumn* gaku = g->ColumnOfField(QStringLiteral("KINGAKU"));
    ASSERT_NE(gaku, nullptr);
    EXPECT_EQ(gaku->Width(), CalcFieldColumnWidth(QStringLiteral("KINGAKU"), 2, m));
    TMyRegistryIniFile& settings = TCommonForm::FormSettings();
    // The key is the grid's name followed directly by the field's name. The default of -1 is no
    // possible width, so a missing entry cannot pass.
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("FrameTyuSyutu"), QStringLiteral("GRVMeisaiDeruHinmeiName"), -1),
              hinmei->Width());

    // Setting the width stores it at once, without waiting for the screen to close. The next
    // opening relies on that.
    gaku->SetWidth(140);  // as a drag would
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("FrameTyuSyutu"), QStringLiteral("GRVMeisaiDeruKINGAKU"), -1), 140);
    // This deletes the first screen with its grid and columns, so f, g, hinmei and gaku must not
    // be used from here on.
    TFrameTyuSyutu& again = OpenTyuSyutu();
    Run();
    EXPECT_EQ(again.Grid(tlDeruList)->ColumnOfField(QStringLiteral("KINGAKU"))->Width(), 140);
    // Computing the widths replaces a dragged one: 140 gives way to the width from caption and
    // sample.
    again.CalcDispSize();  // computed anew from the font
    EXPECT_EQ(again.Grid(tlDeruList)->ColumnOfField(QStringLiteral("KINGAKU"))->Width(),
              CalcFieldColumnWidth(QStringLiteral("KINGAKU"), 2, m));
}

// A change of look recolours the calendar's title, the list and the bars;
// the calendar panel follows the display scale.
TEST_F(SearchScreens, OverviewTakesTheLookOnASkinChange)
{
    CommonState().SetMainNendo(2024);
    CommonState().SetMainGetudo(1);
    TFrameItiran& f = OpenItiran();
    f.Reload();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !f.ReloadNeeded(); }));
    // The look belongs to the whole program, not to the screen, so it is kept here and put back
    // after the skins.
    const TLineGridLook before = LineGridLook();
    zk::test::TempFolder dir;
    // The skin choice is written to a settings file in a temporary folder, so the settings used
    // elsewhere stay as they are.
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    auto com = std::make_unique<TComMod>(settings);  // tells every open window
    QToolBar* bar = f.findChild<QToolBar*>(QStringLiteral("dxBarManager1Bar1"));
    QToolBar* dateBar = f.findChild<QToolBar*>(QStringLiteral("dxBarManager1Bar2"));
    ASSERT_TRUE(bar && dateBar);
    // One look without a painter and two with one, so both branches of the expectations below are
    // taken.
    for (const char* name : {"Native", "MySkin_Caramel", "Office2016Dark"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        // Read again after each change. It is null without a skin, and the fixed colours are then
        // expected in place of the painter's.
        const TSkinPainter* p = CurrentPainter;
        EXPECT_EQ(f.Calendar()->TitleRowColor(), p ? p->Header : CalendarTitleColor);
        EXPECT_EQ(f.Calendar()->TitleFontColor(), p ? p->HeaderText : clBlack);
        EXPECT_EQ(f.Calendar()->SelectedColor(), SelectedColor);
        EXPECT_EQ(f.Grid()->Color(), LineGridLook().Background);
        EXPECT_EQ(f.Grid()->ActiveSelectedColor(),
                  com->UseSkins() == usSkin ? LineGridLook().SkinSelection : LineGridLook().Selection);
        // Under a skin the bars take its border and colour; else none and the content colour.
        for (QToolBar* b : {bar, dateBar}) {
            EXPECT_EQ(b->styleSheet().contains(QStringLiteral("solid")), p != nullptr);
            EXPECT_EQ(b->palette().color(QPalette::Window),
                      p ? QApplication::palette().color(QPalette::Window)
                        : ToQColor(TColor(com->SkinInfo().ContentColor)));
        }
        zk::test::Spin(50);
        // The joined name is a temporary that lives until the end of this statement. Shot saves
        // the picture before it returns, so the pointer is valid long enough.
        Shot(f, (std::string("overview-skin-") + name + ".png").c_str());
    }
    // Back to no skin while the module still exists to tell the open window, then the module goes,
    // and the saved look is set last so that nothing overwrites it.
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    SetLineGridLook(before);

    // The calendar panel: 220 pixels at the design's pixels per inch, scaled.
    QWidget* panel = f.findChild<QWidget*>(QStringLiteral("PnlDate"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 220);
    // The scale is absolute and starts from the 220 of the design, not from the present width: 220
    // * 1.5 = 330, and 1.0 leads back to 220. If scales were multiplied up, the panel would stay
    // at 330.
    f.DpiScaled(1.5);
    EXPECT_EQ(panel->width(), 330);
    f.DpiScaled(1.0);
    EXPECT_EQ(panel->width(), 220);
    // The bare calculation for more scales, without a window: 220 * 1.25 = 275 and 220 * 1.75 =
    // 385.
    for (const auto& [scale, width] : std::vector<std::pair<double, int>>{{1.0, 220}, {1.25, 275}, {1.75, 385}, {2.0, 440}})
        EXPECT_EQ(ItiranDatePanelWidth(scale), width) << scale;
}

// The extraction screen's look: the condition panels, the lists, the bar.
TEST_F(SearchScreens, ExtractionTakesTheLookOnASkinChange)
{
    CommonState().SetIncludeReseved(true);
    Line(13, QDate(2024, 1, 20), kMedical, kCash, 800, 1, 0, 0, true);
    TFrameTyuSyutu& f = OpenTyuSyutu();
    TMyDBGrid* deru = f.Grid(tlDeruList);
    // A corner of a line's amount cell, where no text reaches.
    const auto amountBack = [&](int dataNo) {
        const std::vector<int> nos = GridDataNos(deru);
        const int row = int(std::find(nos.begin(), nos.end(), dataNo) - nos.begin());
        int column = 0;
        while (column < deru->ColumnCount() && deru->Columns(column).FieldName() != QLatin1String("KINGAKU")) ++column;
        const QRect r = deru->CellRect(column, row);
        return deru->viewport()->grab().toImage().pixelColor(r.left() + 1, r.top() + 1);
    };
    const TLineGridLook before = LineGridLook();
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    auto com = std::make_unique<TComMod>(settings);
    // A panel that does not exist gives an invalid colour, which equals none of the expected ones,
    // so a renamed panel fails the comparison instead of crashing.
    const auto window = [&](const char* name) {
        QWidget* w = f.findChild<QWidget*>(QLatin1String(name));
        return w ? w->palette().color(QPalette::Window) : QColor();
    };
    QToolBar* bar = f.findChild<QToolBar*>(QStringLiteral("dxBarManager1Bar1"));
    ASSERT_TRUE(bar);
    // Both names bring a painter, which the expressions below rely on when they read its colours.
    // One skin is light and takes fixed colours, the other is dark and takes the painter's.
    for (const char* name : {"MySkin_Caramel", "Office2016Dark"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        const TSkinPainter* p = CurrentPainter;
        const QColor syusi = ToQColor(LightSkin ? TColor(0xF0DCD9) : p->HeaderBackground);
        const QColor row = ToQColor(LightSkin ? TColor(0xD7D5D5) : p->Header);
        EXPECT_EQ(window("PnlSyusiJyouken"), syusi);
        EXPECT_EQ(window("PnlHuriJyouken"), syusi);
        for (const char* panel : {"PnlIriJyouken", "PnlDeruJyouken", "PnlKouzaJyouken"}) EXPECT_EQ(window(panel), row) << panel;
        EXPECT_EQ(window("PnlInfo"), ToQColor(TColor(com->SkinInfo().ContentColor)));
        EXPECT_EQ(window("RdGrpQuantity"), ToQColor(TColor(com->SkinInfo().ContentColor)));
        for (TTyuSyutuList list : {tlIriList, tlDeruList, tlKouzaList})
            EXPECT_EQ(f.Grid(list)->Color(), LineGridLook().Background) << list;
        // Only the two dark office skins give the bar its border and the default colour.
        EXPECT_EQ(bar->styleSheet().contains(QStringLiteral("solid")), DarkSkin);
        // Run again under each skin, so the rows are there and drawn in the new colours before
        // pixels are read.
        Run();
        zk::test::Spin(50);
        // The scheduled line takes its style; an ordinary one the list's background.
        const std::vector<int> nos = GridDataNos(deru);
        ASSERT_NE(std::find(nos.begin(), nos.end(), 13), nos.end());
        EXPECT_EQ(amountBack(13), ToQColor(*LineGridLook().Reserved.Back));
        // Takes the first listed line as the ordinary one, or the last if the scheduled line
        // happens to be first.
        EXPECT_EQ(amountBack(nos.front() == 13 ? nos.back() : nos.front()), ToQColor(LineGridLook().Background));
        Shot(f, (std::string("extraction-skin-") + name + ".png").c_str());
    }
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    SetLineGridLook(before);
}

// 明細出力 writes the overview list as the screen shows it: every field its
// bands show, captioned as on screen; the spreadsheet with the names and
// texts the list shows, the amount as a number and the date as a date; the
// CSV files with the same texts and the dates as the book writes them.
TEST_F(SearchScreens, OverviewExportHoldsWhatTheListShows)
{
    CommonState().SetMainNendo(2024);
    CommonState().SetMainGetudo(1);
    // Shows both tax columns, so their texts can be compared too. This comes before the screen
    // opens and lays out its bands.
    for (TUseField& u : CommonState().UseFields()) u.Zeiatukai = u.Tax = true;
    sql(QStringLiteral("UPDATE SIWAKE SET ZEIATUKAI = :Z, ZEIRITU = :R WHERE DATANO = :NO"),
        {{"Z", int(zaUti)}, {"R", 8}, {"NO", 2}});
    TFrameItiran& f = OpenItiran();
    QAbstractItemView* view = f.ExportGrid1();
    ASSERT_TRUE(view && view->model());
    // As the main window's export commands read the list.
    const TItemModelExportTable table(*view->model());
    QStringList captions;
    for (int c = 0; c < table.ColumnCount(); ++c) captions << table.Caption(c);
    // Finds a field's column by its caption, trimmed on both sides because captions may carry
    // blanks. A missing field gives -1, which the loop below catches before the number is used to
    // name a cell.
    const auto col = [&](const char* field) { return int(captions.indexOf(GetFieldCaption(QString::fromLatin1(field)).trimmed())); };
    for (const char* field : {"RECDATE", "KARICODE", "KASICODE", "HINMEINAME", "KINGAKU", "QUANTITY", "ZEIATUKAI",
                              "ZEIRITU", "SHOPNAME", "ORIGIN", "STYLE", "RESERVED", "FIXED"})
        EXPECT_GE(col(field), 0) << field << " in " << captions.join(u',').toStdString();
    // A caption of only capitals and underscores would be a raw field name that got through
    // without its translation.
    for (const QString& c : captions) EXPECT_FALSE(QRegularExpression(QStringLiteral("^[A-Z_]+$")).match(c).hasMatch()) << c.toStdString();
    ASSERT_EQ(table.RowCount(), 2) << "January: lines 1 and 2";

    // Line 2: 2024-01-10, clothes <- cash, 5,000, 2, 牛'乳, 店A; its texts as the list shows them.
    const TBandLayout& layout = f.Bands().Layout();
    // Row 1 is the second line of January, number 2. The expected texts come from the screen's own
    // drawing text, so export and list are compared with each other.
    const auto shown = [&](const char* field) { return f.Bands().CellText(1, *layout.Find(QString::fromLatin1(field))); };
    const QString folder = zk::test::outputFolder();
    const QString xlsx = SaveGridExport(TGridExportFormat::Xlsx, table, QDir(folder).filePath(QStringLiteral("overview-export.xlsx")));
    ASSERT_FALSE(xlsx.isEmpty());
    const zk::test::XlsxProbe x(xlsx);
    // Builds a cell name from a column counted from 0 and a row counted from 1: column 3, row 3 is
    // D3. One letter is enough for up to 26 columns.
    const auto ref = [](int c, int r) { return QString(QChar(u'A' + c)) + QString::number(r); };
    for (int c = 0; c < table.ColumnCount(); ++c) EXPECT_EQ(x.cell(0, ref(c, 1)).value, captions[c]);
    for (const char* field : {"KARICODE", "KASICODE", "HINMEINAME", "ZEIATUKAI", "SHOPNAME", "ORIGIN", "STYLE", "RESERVED"}) {
        const zk::test::ProbeCell cell = x.cell(0, ref(col(field), 3));
        EXPECT_EQ(cell.value, shown(field)) << field;
        // In a spreadsheet file the type s marks a shared string. A cell without a type is a
        // number, as expected below for rate, amount and date.
        EXPECT_EQ(cell.type, QStringLiteral("s")) << field;
    }
    EXPECT_EQ(x.cell(0, ref(col("KARICODE"), 3)).value, Himoku(kClothes));
    EXPECT_EQ(x.cell(0, ref(col("ZEIATUKAI"), 3)).value, QStringLiteral("込"));
    const zk::test::ProbeCell rate = x.cell(0, ref(col("ZEIRITU"), 3));
    EXPECT_TRUE(rate.type.isEmpty()) << "a number";
    EXPECT_EQ(rate.value.toDouble(), 8.0);
    const zk::test::ProbeCell amount = x.cell(0, ref(col("KINGAKU"), 3));
    EXPECT_TRUE(amount.type.isEmpty()) << "a number";
    EXPECT_EQ(amount.value.toDouble(), 5000.0);
    const zk::test::ProbeCell date = x.cell(0, ref(col("RECDATE"), 3));
    EXPECT_TRUE(date.type.isEmpty()) << "a date is a number in the sheet";
    // Spreadsheets store a date as a count of days, and counting from 30 December 1899 gives the
    // right day for modern dates: 45301 is 10 January 2024.
    EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(date.value.toDouble())), QDate(2024, 1, 10));

    for (TGridExportFormat format : {TGridExportFormat::OutputCsv, TGridExportFormat::Csv}) {
        // The format's number is part of the name, so the second file does not replace the first.
        const QString csv = QDir(folder).filePath(QStringLiteral("overview-export-%1.csv").arg(int(format)));
        ASSERT_FALSE(SaveGridExport(format, table, csv).isEmpty());
        QFile in(csv);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The files are in code page 932 with CRLF line ends, so they are decoded before the
        // Japanese texts are compared.
        const QStringList lines = zk::Cp932::decode(in.readAll()).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].contains(u'"' + GetFieldCaption(QStringLiteral("KINGAKU")).trimmed() + u'"')) << lines[0].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("\"2024/01/10\""))) << lines[2].toStdString();
        // The amount is written in quotes but without the thousands separator the screen shows,
        // and the commas around it prove that it fills a whole field.
        EXPECT_TRUE(lines[2].contains(QStringLiteral(",\"5000\","))) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains(u'"' + Himoku(kClothes) + u'"')) << lines[2].toStdString();
    }
}
