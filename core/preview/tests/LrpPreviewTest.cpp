// The report preview: building by kind from the owner screen, stored
// settings per kind, pages, printing a range to PDF, the shift dialog and
// the balance sheet; pictures under the test output folder.
#include "DataGrid.h"
#include "DataSource.h"
#include "ExpandCurrencyGrid.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "FrameLrpSisanGaiyo.h"
#include "LrpFixture.h"
#include "NumericEdits.h"
#include "PreviewFixture.h"
#include "ProjectUtil.h"

#include <QDir>
#include <QLabel>
#include <QRadioButton>

namespace {

// The passbook screen: its lines and its balance sheet.
class TTestPassbook : public QObject, public ILrpKouzaSyukeiScreen {
public:
    // Must stay declared before the view, which is initialised with a reference to it.
    zk::ds::TClientDataSet ds;
    TDataSetGridView view{ds};
    TExpandCurrencyGrid sisan, fusai;
    // Holds a share of each node, so the nodes live as long as the screen whatever the grids keep.
    std::vector<std::shared_ptr<IGridRowNode>> nodes;
    // Mode and allData are handed out through the overrides, so a test can change them while a
    // preview is open.
    THyouMode mode = hmKouzaGaiyo;
    bool allData = false;

    zk::ds::TClientDataSet* MeisaiClt() override { return &ds; }
    TField* MeisaiCltZanGaku() override { return ds.FindField(QStringLiteral("ZANGAKU")); }
    TField* MeisaiCltHinmei() override { return ds.FindField(QStringLiteral("HINMEI")); }
    IGridTableView* GRVMeisai() override { return &view; }
    TExpandCurrencyGrid* HyouSisan() override { return &sisan; }
    TExpandCurrencyGrid* HyouFusai() override { return &fusai; }
    QDate DTPGaiyoSimeBi() override { return QDate(2024, 3, 31); }
    QString LbKijyunDate() override { return QStringLiteral("収支概要（3月）"); }
    bool AllDataMode() override { return allData; }
    THyouMode HyouMode() override { return mode; }

    // A table: heading, totals, then categories (a group and its items).
    void fillTable(TExpandCurrencyGrid& g, const QString& heading, const std::vector<std::pair<QString, qint64>>& rows)
    {
        g.SetColCount(2);
        // Two rows more than the categories, for the heading in row 0 and the totals in row 1. The
        // first category therefore lands in row 2.
        g.SetRowCount(int(rows.size()) + 2);
        g.SetFixedRows(2);
        g.SetFixedCols(1);
        g.SetUseTree(true);
        g.SetCells(0, 0, heading);
        g.SetCells(1, 0, QStringLiteral("金額"));
        g.SetCells(0, 1, QStringLiteral("合計"));
        qint64 total = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = int(i) + 2;
            // The first entry is the group and the rest are its items, so the list must not be
            // empty: row 2 is written again after the loop.
            const bool group = i == 0;
            g.SetCells(0, r, rows[i].first);
            g.SetData(1, r, zk::Currency::fromInt(rows[i].second));
            // The group is left out of the sum, since its amount is the sum of its items and would
            // count twice.
            if (!group) total += rows[i].second;
            auto node = std::make_shared<TTestNode>(group ? 50 : 60, group ? 1 : 2, true, group);
            nodes.push_back(node);
            g.SetRowNode(r, node);
        }
        g.SetData(1, 1, zk::Currency::fromInt(total));
        // Replaces the 0 passed in for the group by the total of its items.
        g.SetData(1, 2, zk::Currency::fromInt(total));
    }
    void balanceSheet()
    {
        // The assets come to 150,000 + 600,000 + 250,000 = 1,000,000 against liabilities of
        // 250,000. That leaves the capital of 750,000 and the ratio of 60.0% which the balance
        // sheet test expects.
        fillTable(sisan, QStringLiteral("資　産"),
                  {{QStringLiteral("預貯金"), 0}, {QStringLiteral("現金"), 150000}, {QStringLiteral("普通預金"), 600000},
                   {QStringLiteral("定期預金"), 250000}});
        fillTable(fusai, QStringLiteral("負　債"), {{QStringLiteral("借入金"), 0}, {QStringLiteral("カード未払"), 250000}});
    }
};

// Any other screen.
class TOtherScreen : public QObject {};

// A view of texts that records the first record read.
class TRecordingView : public TTextGridTableView {
public:
    // Mutable because DisplayText is const; -1 means that nothing has been read yet.
    mutable int firstRead = -1;
    QString DisplayText(int r, int c) const override
    {
        // Only the first read is kept. A caller who wants to measure again must set firstRead back
        // to -1.
        if (firstRead < 0) firstRead = r;
        return TTextGridTableView::DisplayText(r, c);
    }
};

// Offers a view of plain texts with no dataset of the screen's own, so records are told apart by
// their row number.
class TTestChartScreen : public QObject, public IPrintMeisaiGridInterface {
public:
    TRecordingView view;
    IGridTableView* GetMeisaiGridView() override { return &view; }
};

class LrpPreview : public PreviewFixture {
protected:
    // The hook is static and outlives a test, and some of the lambdas put there capture local
    // variables by reference. It must be emptied before the next test runs.
    void TearDown() override
    {
        TFormLrpPreView::ShiftDialogHook() = nullptr;
        PreviewFixture::TearDown();
    }
    std::unique_ptr<TFormLrpPreView> make(QObject* owner, TLrpRepKind kind)
    {
        auto f = std::make_unique<TFormLrpPreView>(owner, kind, nullptr, settings.get());
        f->resize(900, 760);
        return f;
    }
    static void showUp(TFormPrintPreView& f)
    {
        f.show();
        zk::test::Spin(20);
    }
    // Returns void because ASSERT_TRUE needs that. A failed save ends only this helper, and the
    // calling test runs on.
    static void save(QWidget& w, const char* name)
    {
        const QString file = QDir(zk::test::outputFolder()).filePath(QString::fromUtf8(name));
        ASSERT_TRUE(w.grab().save(file)) << file.toStdString();
    }
};

}  // namespace

TEST_F(LrpPreview, PassbookReportPagesAndFirstSettings)
{
    TTestPassbook screen;
    fillPassbook(screen.ds, 120, 200000);
    auto f = make(&screen, lpTutyo);
    ASSERT_NE(f->TargetLrp(), nullptr);
    ASSERT_NE(f->LrpFrame(), nullptr);
    f->AutoFrame()->ItTitle = QStringLiteral("通帳（普通預金）");
    f->AutoFrame()->ItNenGetudo = QStringLiteral("2024年3月");
    f->AutoFrame()->ItKikan = QStringLiteral("2024/03/01～2024/05/29");
    EXPECT_EQ(f->GyouCount(), 62);
    // 120 lines at 62 a page: 62 on the first and 58 on the second.
    EXPECT_EQ(f->PageCount(), 2);
    EXPECT_EQ(f->SaveSection(), QStringLiteral("lpTutyo"));
    EXPECT_EQ(f->Title(), QStringLiteral("通帳"));
    showUp(*f);
    // A4, portrait, no shift, stored under the kind's name.
    EXPECT_EQ(f->PaperSize(), 9);
    EXPECT_FALSE(f->Landscape());
    EXPECT_EQ(f->TargetLrp()->ShiftX, 0);
    // The default passed here, like the false for Portrait, differs from the expected value, so
    // the check holds only if the entry was really written.
    EXPECT_EQ(settings->ReadInteger("lpTutyo", "PaperSize", 0), 9);
    EXPECT_TRUE(settings->ReadBool("lpTutyo", "Portrait", false));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("通帳  1/2"));
    EXPECT_FALSE(f->PageImage().isNull());
    EXPECT_TRUE(f->ActNextPage()->isEnabled());
    save(*f, "report-passbook-page1.png");
    ASSERT_TRUE(f->PageImage().save(QDir(zk::test::outputFolder()).filePath("report-passbook-page1-image.png")));
    f->NextPageCommand();
    zk::test::Spin(10);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("通帳  2/2"));
    EXPECT_FALSE(f->ActNextPage()->isEnabled());
    ASSERT_TRUE(f->PageImage().save(QDir(zk::test::outputFolder()).filePath("report-passbook-page2-image.png")));
    f->close();
    // Read after closing, with a default of 9 so that a missing entry can't pass for the stored 0.
    EXPECT_EQ(settings->ReadFloat("lpTutyo", "ShiftX", 9), 0);
}

TEST_F(LrpPreview, OwnersOfTheWrongClassAreRefused)
{
    TOtherScreen other;
    // Each kind names the screen class it expects, and two kinds share the passbook screen.
    struct Case {
        TLrpRepKind kind;
        const char* message;
    } cases[] = {{lpDeruMeisei, "オーナーがTFrameDeruではありません。"},
                 {lpTutyo, "オーナーがTFrameKouzaSyukeiではありません。"},
                 {lpSisanGaiyo, "オーナーがTFrameKouzaSyukeiではありません。"},
                 {lpReserve, "オーナーがTFrameReserveではありません。"},
                 {lpOpeSQL, "オーナーがTFormDataOperationではありません。"}};
    for (const Case& c : cases) {
        try {
            // The check sits in the constructor, so the preview returned is of no interest;
            // reaching the next line is already the failure.
            make(&other, c.kind);
            ADD_FAILURE() << c.kind;
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // Kinds whose owner is not checked build nothing for another screen.
    for (TLrpRepKind kind : {lpNenSyukei, lpTyuSyutuIri, lpCreditSiyouMeisai}) {
        auto f = make(&other, kind);
        // These kinds don't throw: the preview opens without a report and with 0 pages.
        EXPECT_EQ(f->TargetLrp(), nullptr);
        EXPECT_EQ(f->PageCount(), 0);
    }
    // The braces matter. With round brackets the statement would be read as declaring a reference
    // named other.
    EXPECT_THROW(TFormPrintShift{&other}, zk::Exception);
}

TEST_F(LrpPreview, ClosedDataBuildsNoReportAndPrintsNothing)
{
    TTestPassbook screen;
    fillPassbook(screen.ds, 5);
    // The fields and records were set up, so it is the closed state alone that keeps the report
    // from being built.
    screen.ds.Close();
    auto f = make(&screen, lpTutyo);
    EXPECT_EQ(f->TargetLrp(), nullptr);
    showUp(*f);
    EXPECT_EQ(f->PageCount(), 0);
    // The answer must be waiting before the command runs, because the command puts up the message.
    prompts.answers = {zk::MsgButton::OK};
    f->PrintCommand();
    // Comparing the whole list also proves that nothing else was asked.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("印刷するものがありません。")});
    f->PageSetupCommand();  // nothing to adjust
    EXPECT_EQ(f->PrintShift(), nullptr);
}

TEST_F(LrpPreview, PrintingARangeStartsAtItsFirstRecord)
{
    TTestChartScreen screen;
    screen.view.Columns = {{QStringLiteral("日付"), 80, Qt::AlignLeft}, {QStringLiteral("金額"), 100, Qt::AlignRight}};
    // 3 × 63 + 5 = 194 records: three full pages and a fourth with 5 lines.
    for (int i = 0; i < 3 * 63 + 5; ++i) screen.view.Rows.push_back({QStringLiteral("r%1").arg(i), QString::number(i)});
    // The first record is (from - 1) × 63, so page 2 starts at 63 and page 4 at 189. The PDF holds
    // to - from + 1 pages.
    struct Case {
        int from, to, pages, firstRecord;
    } cases[] = {{2, 3, 2, 63}, {1, 4, 4, 0}, {4, 4, 1, 189}};
    for (const Case& c : cases) {
        auto f = make(&screen, lpChartMeisai);
        ASSERT_EQ(f->GyouCount(), 63);
        ASSERT_EQ(f->PageCount(), 4);
        showUp(*f);
        TPrinterKit::PrintDialogHook() = [&](int, int, int& from, int& to) {
            from = c.from;
            to = c.to;
            return true;
        };
        const QString file = dir.file(QStringLiteral("report-%1-%2.pdf").arg(c.from).arg(c.to));
        f->PrinterKit().SetOutputFile(file);
        // Drops whatever was read while the preview was built and shown.
        screen.view.firstRead = -1;
        // The preview repaints after printing: only the printed reads count.
        f->AutoFrame()->GetLightRep()->OnPrintPage = [&, inner = f->AutoFrame()->GetLightRep()->OnPrintPage](QPainter& p, int page) {
            // Outside printing the handler does nothing, so a repaint can't be taken for the first
            // printed record.
            if (f->Printing()) inner(p, page);
        };
        f->PrintCommand();
        EXPECT_EQ(pdfPages(file), c.pages) << c.from << ".." << c.to;
        EXPECT_EQ(screen.view.firstRead, c.firstRecord) << c.from;
    }
}

TEST_F(LrpPreview, ShiftDialogOkIsKeptForTheKindAndCancelRestores)
{
    TTestPassbook screen;
    fillPassbook(screen.ds, 30);
    {
        // The block ends the first preview before the second is built, so the second can get the
        // shifts only from the stored settings.
        auto f = make(&screen, lpTutyo);
        showUp(*f);
        // Runs in place of the dialog's own loop, and the value it returns counts as the dialog's
        // result.
        TFormLrpPreView::ShiftDialogHook() = [](TFormPrintShift& d) {
            d.FormShow();
            EXPECT_TRUE(d.RbTate()->isChecked());
            EXPECT_EQ(d.KamiTaka()->text(), QStringLiteral("　   297.0 (mm)"));
            EXPECT_EQ(d.KamiHaba()->text(), QStringLiteral("　   210.0 (mm)"));
            d.FsEditShiftX()->SetValue(1.5);
            d.FsEditShiftY()->SetValue(-2.0);
            // Turning the paper turns the size labels, once per change.
            d.RbYoko()->click();
            // A second click on a button that is already checked must not swap the two sizes back.
            d.RbYoko()->click();
            EXPECT_EQ(d.KamiTaka()->text(), QStringLiteral("　   210.0 (mm)"));
            d.RbTate()->click();
            EXPECT_EQ(d.KamiTaka()->text(), QStringLiteral("　   297.0 (mm)"));
            return int(QDialog::Accepted);
        };
        f->PageSetupCommand();
        EXPECT_EQ(f->TargetLrp()->ShiftX, 1.5);
        // The pointer to the dialog is cleared once the dialog has ended.
        EXPECT_EQ(f->PrintShift(), nullptr);
        f->close();
    }
    {
        auto f = make(&screen, lpTutyo);
        // Checked before the window is shown: the stored shifts are already applied on
        // construction.
        EXPECT_EQ(f->TargetLrp()->ShiftX, 1.5);
        EXPECT_EQ(f->TargetLrp()->ShiftY, -2.0);
        showUp(*f);
        // Kept to compare with, as the row count must shrink in landscape and come back after
        // Cancel.
        const int portraitRows = f->GyouCount();
        // "適用" turns the paper at once; Cancel brings back the shifts and the paper of the opening.
        TFormLrpPreView::ShiftDialogHook() = [&](TFormPrintShift& d) {
            d.FormShow();
            d.FsEditShiftX()->SetValue(5);
            d.RbYoko()->click();
            d.ApplyClick();
            // Still inside the dialog, so this shows that applying works without closing it.
            EXPECT_TRUE(f->Landscape());
            EXPECT_EQ(f->TargetLrp()->ShiftX, 5);
            EXPECT_TRUE(f->TargetLrp()->Landscape);
            // Fewer rows fit across: the pages follow.
            EXPECT_LT(f->GyouCount(), portraitRows);
            // The number of pages is recounted from the new row count for the 30 records.
            EXPECT_EQ(f->PageCount(), LrpPageCount(30, f->GyouCount()));
            return int(QDialog::Rejected);
        };
        f->PageSetupCommand();
        // Cancel goes back to the 1.5 in force when this dialog opened, not to 0.
        EXPECT_EQ(f->TargetLrp()->ShiftX, 1.5);
        EXPECT_FALSE(f->Landscape());
        EXPECT_FALSE(f->TargetLrp()->Landscape);
        EXPECT_EQ(f->GyouCount(), portraitRows);
        // The landscape tried out in between must not remain in the settings.
        EXPECT_TRUE(settings->ReadBool("lpTutyo", "Portrait", false));
    }
}

TEST_F(LrpPreview, BalanceSheetIsOnePage)
{
    TTestPassbook screen;
    screen.balanceSheet();
    auto f = make(&screen, lpSisanGaiyo);
    ASSERT_NE(f->SisanFrame(), nullptr);
    // The balance sheet has a frame of its own, so the one used for record lists stays null.
    EXPECT_EQ(f->LrpFrame(), nullptr);
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_EQ(f->Title(), QStringLiteral("資産概要"));
    EXPECT_EQ(f->SisanFrame()->TitleText(), QStringLiteral("2024年3月31日現在　　わが家のバランスシート"));
    // Liabilities: heading, two categories, totals, then a blank row and four capital rows.
    const auto liab = f->SisanFrame()->PanelContent(true);
    // Indexes 0 to 3 are the table and 4 to 8 the capital section, which puts the capital at 6 and
    // the ratio at 7.
    ASSERT_EQ(liab.size(), 4u + 5u);
    EXPECT_EQ(liab[0].Name, QStringLiteral("負債の部"));
    EXPECT_EQ(liab[6].Amount, GakuToStr(zk::Currency::fromInt(750000)));
    EXPECT_EQ(liab[7].Amount, QStringLiteral("60.0%"));
    // Four categories with heading and totals; the assets side has no capital section.
    EXPECT_EQ(f->SisanFrame()->PanelContent(false).size(), 6u);
    showUp(*f);
    EXPECT_FALSE(f->ActNextPage()->isVisible());
    save(*f, "report-balance-sheet.png");
    ASSERT_TRUE(f->PageImage().save(QDir(zk::test::outputFolder()).filePath("report-balance-sheet-image.png")));
    // The chained assignment yields 1, which converts to true and so also accepts the dialog.
    TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) { return from = to = 1; };
    const QString file = dir.file("sisan.pdf");
    f->PrinterKit().SetOutputFile(file);
    f->PrintCommand();
    EXPECT_EQ(pdfPages(file), 1);

    // The income-and-expense overview: its own title, no capital section.
    screen.mode = hmSyusiGaiyo;
    screen.allData = true;
    EXPECT_EQ(f->SisanFrame()->TitleText(), QStringLiteral("入力済みデータ総計　　収支概要（3月）"));
    EXPECT_EQ(f->SisanFrame()->PanelContent(true).size(), 4u);
}

namespace {
class TTestDeru : public QObject, public ILrpDeruScreen {
public:
    zk::ds::TClientDataSet ds;
    TDataSetGridView view{ds};
    zk::ds::TClientDataSet* MeisaiClt() override { return &ds; }
    IGridTableView* GRVMeisai() override { return &view; }
};
class TTestReserve : public QObject, public ILrpReserveScreen {
public:
    zk::ds::TClientDataSet ds;
    TDataSetGridView view{ds};
    // This screen hands out only its view; the dataset is reached through the view's DataSet().
    IGridTableView* FrMeisaiGRVMeisai() override { return &view; }
};
class TTestDataOperation : public QObject, public ILrpDataOperationScreen {
public:
    zk::ds::TClientDataSet ds;
    // The order of the members counts: the source points to the dataset, and the main grid is
    // connected to the source in the constructor.
    TDataSource source{&ds};
    // The second grid is given no data source and stands in for the three other grids of the
    // screen.
    TMyDBGrid main, other;
    TTestDataOperation()
    {
        main.SetDataSource(&source);
        QFont font = main.font();
        font.setPixelSize(12);  // the report takes the grid's font: 63 rows a page
        main.setFont(font);
    }
    TMyDBGrid* DBGridMain() override { return &main; }
    TMyDBGrid* DBGridMast() override { return &other; }
    TMyDBGrid* DBGridList() override { return &other; }
    TMyDBGrid* DBGridSql() override { return &other; }
};
}  // namespace

TEST_F(LrpPreview, JournalScheduleAndDataOperationReports)
{
    TTestDeru deru;
    TTestReserve reserve;
    TTestDataOperation ope;
    fillPassbook(deru.ds, 70);
    fillPassbook(reserve.ds, 10);
    fillPassbook(ope.ds, 130);
    // 70 records take two pages and 10 take one. The 130 records of the data operation need three,
    // since two pages of 63 hold only 126.
    struct Case {
        QObject* owner;
        TLrpRepKind kind;
        const char* title;
        int pages;
    } cases[] = {{&deru, lpDeruMeisei, "家計簿の明細", 2},
                 {&reserve, lpReserve, "予約", 1},
                 {&ope, lpOpeMain, "データ操作", 3}};
    for (const Case& c : cases) {
        auto f = make(c.owner, c.kind);
        ASSERT_NE(f->LrpFrame(), nullptr) << c.kind;
        EXPECT_EQ(f->Title(), QString::fromUtf8(c.title));
        EXPECT_EQ(f->PageCount(), c.pages) << c.kind;
        EXPECT_EQ(f->SaveSection(), LrpRepKindName(c.kind));
    }
    // A grid without a dataset of its own builds nothing.
    auto none = make(&ope, lpOpeSQL);
    EXPECT_EQ(none->LrpFrame(), nullptr);
    // The dataset closed while the preview is open: the page stays blank.
    auto f = make(&deru, lpDeruMeisei);
    showUp(*f);
    // Closed only after the preview has been shown, so the report exists and its data is gone.
    deru.ds.Close();
    f->NextPageCommand();
    zk::test::Spin(10);
    // Paging still works, as the page number moves on although there is nothing to draw.
    EXPECT_EQ(f->CurrentPage(), 2);
}

TEST_F(LrpPreview, PicturesOfTheShiftDialogAndALandscapeReport)
{
    TTestPassbook screen;
    fillPassbook(screen.ds, 40);
    auto f = make(&screen, lpTutyo);
    f->AutoFrame()->ItTitle = QStringLiteral("通帳（普通預金）");
    f->AutoFrame()->ItSubTitle = QStringLiteral("普通預金");
    showUp(*f);
    TFormLrpPreView::ShiftDialogHook() = [&](TFormPrintShift& d) {
        // The dialog is shown by hand, because the hook replaces the call that would open it, and
        // it has to be laid out before its picture is taken.
        d.show();
        zk::test::Spin(20);
        save(d, "report-print-shift.png");
        EXPECT_GE(d.width(), d.minimumSizeHint().width());
        // Landscape is chosen without applying it first; accepting the dialog alone must turn the
        // paper.
        d.RbYoko()->click();
        return int(QDialog::Accepted);
    };
    f->PageSetupCommand();
    zk::test::Spin(20);
    EXPECT_TRUE(f->Landscape());
    // The default is true, so false can only come from the settings.
    EXPECT_FALSE(settings->ReadBool("lpTutyo", "Portrait", true));
    save(*f, "report-passbook-landscape.png");
    ASSERT_TRUE(f->PageImage().save(QDir(zk::test::outputFolder()).filePath("report-passbook-landscape-image.png")));
}

TEST_F(LrpPreview, BalanceSheetRowWithoutItsCategoryIsReportedNotFatal)
{
    TTestPassbook screen;
    screen.balanceSheet();
    // Grid row 3 is the first item under the group. Its node is taken away before the preview is
    // built, so drawing the sheet runs into the assertion.
    screen.sisan.SetRowNode(3, TGridRowNodeRef{});
    auto f = make(&screen, lpSisanGaiyo);
    // One answer is provided, matching the single message expected.
    prompts.answers = {zk::MsgButton::OK};
    showUp(*f);
    // Stops the test if nothing was asked, since front() on an empty list is undefined.
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.asked.front(), QStringLiteral("アサートの失敗"));
    // Drawing the page again meets the same fault without asking again.
    f->DrawNewPaper();
    zk::test::Spin(20);
    f->DrawNewPaper();
    zk::test::Spin(20);
    // Still one message after two more drawings; asking on each repaint would make the window
    // unusable.
    EXPECT_EQ(prompts.asked.size(), 1);
}
