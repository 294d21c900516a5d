// The preview windows on the offscreen display: stored settings, turning
// the paper, zoom, printing a page range to PDF, the page setup dialog and
// the table and chart contents.
#include "FormPrintPreView.h"

#include "BarHelpRoutines.h"
#include "FormPrintPreViewChart.h"
#include "FormPrintPreViewHyou.h"
#include "PageSetDlg.h"
#include "PreviewFixture.h"
#include "NumericEdits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>

#include <QChart>
#include <QLineSeries>
#include <QPieSeries>

namespace {

// Separates building a preview from showing it, so that a test can choose the section, grids and
// page count in between. The window size is the same for each form, which keeps the fitted sizes
// comparable between forms.
class PrintPreview : public PreviewFixture {
protected:
    template <class T>
    std::unique_ptr<T> make()
    {
        // The form borrows the fixture's store. Forms are locals of the test body and are gone
        // before the fixture destroys its settings.
        auto form = std::make_unique<T>(nullptr, settings.get());
        form->resize(900, 640);
        return form;
    }
    static void showUp(TFormPrintPreView& f)
    {
        f.show();
        zk::test::Spin(20);
    }
};

}  // namespace

TEST_F(PrintPreview, FirstShowUsesTheDefaultMarginsOnA4Landscape)
{
    auto f = make<TFormPrintPreView>();
    ASSERT_FALSE(f->PrinterKitError());
    f->SetTitle(QStringLiteral("収支表"));
    showUp(*f);
    const TPrinterExtents& e = f->Extents();
    EXPECT_EQ(f->PaperSize(), 9);
    EXPECT_TRUE(f->Landscape());
    EXPECT_GT(e.PaperWidth, e.PaperHeight);
    EXPECT_EQ(e.PaperWidthTenthMM, 2970);
    // The right and bottom defaults come from the printer in use, so they are computed from its
    // extents and not written as numbers.
    const TMarginsMM expected{15, 20, RightStripMM(e), BottomStripMM(e), 13, 3};
    EXPECT_EQ(f->GetMMSize(), expected);
    EXPECT_EQ(f->View(), ViewFromMargins(e, expected, true, true));
    // The fallback is 0, so reading 9 proves that the first show wrote the defaults to the store.
    EXPECT_EQ(settings->ReadInteger("FormPrintPreView", "PaperSize", 0), 9);
    // The base counts one page and draws it.
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("収支表  1/1"));
    EXPECT_FALSE(f->PageImage().isNull());
    // The picture has one pixel for each pixel of its box, so it is shown without scaling.
    EXPECT_EQ(f->PageImage().size(), f->PageBox()->size());
    EXPECT_FALSE(f->ActNextPage()->isVisible());
}

TEST_F(PrintPreview, KeepsThePrintValuesAndItsHiddenHelpOpensItsTopic)
{
    auto f = make<TFormPrintPreView>();
    // The page font is the window's own; the 9 points are the printer's text size.
    EXPECT_EQ(f->PrintFont(), f->font());
    EXPECT_EQ(f->PrintFontSize(), 9);
    EXPECT_EQ(f->Copies(), 1);
    EXPECT_EQ(f->PrintDate(), QDate::currentDate());
    f->SetCopies(3);
    f->SetPrintDate(QDate(2024, 5, 1));
    EXPECT_EQ(f->Copies(), 3);
    EXPECT_EQ(f->PrintDate(), QDate(2024, 5, 1));

    int topic = -1;
    {
        // Opening for writing creates an empty file at the help path. The inner block closes it
        // before the menu action runs.
        QFile file(HelpFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The opener refers to the local variable topic, so it is replaced by an empty one right after
    // the action has run.
    SetHelpOpener([&](const QString&, int t) {
        topic = t;
        return true;
    });
    QMenu* help = nullptr;
    for (QMenu* m : f->findChildren<QMenu*>())
        if (m->title() == QStringLiteral("ヘルプ")) help = m;
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->menuAction()->isVisible());
    ASSERT_FALSE(help->actions().isEmpty());
    // The menu is hidden, but its action can still be triggered and has to lead to the right
    // topic.
    help->actions().first()->trigger();
    SetHelpOpener({});
    QFile::remove(HelpFilePath());
    EXPECT_EQ(topic, 10117);
}

TEST_F(PrintPreview, TurningThePrinterTurnsTheStoredMargins)
{
    // The portrait settings have to be in the store before the form is made and shown, since the
    // form starts from them.
    SavePageSettings(*settings, "FormPrintPreView", TPageSettings{9, {10, 20, 30, 40, 13, 3}, true, true, true});
    auto f = make<TFormPrintPreView>();
    showUp(*f);
    ASSERT_FALSE(f->Landscape());
    // The hook takes the place of the printer's dialog: it turns the printer and returns true, as
    // if the user had accepted.
    TPrinterKit::SetupDialogHook() = [](TPrinterKit& p) {
        p.SetLandscape(true);
        return true;
    };
    f->PrinterSetupCommand();
    EXPECT_TRUE(f->Landscape());
    // Going from portrait to landscape is the clockwise turn: the old bottom of 40 becomes the
    // left margin and the old left of 10 the top.
    EXPECT_EQ(f->GetMMSize(), (TMarginsMM{40, 10, 20, 30, 13, 3}));
    // The fallback is true, so false can only come from a stored value.
    EXPECT_FALSE(settings->ReadBool("FormPrintPreView", "Portrait", true));
    EXPECT_GT(f->Extents().PaperWidth, f->Extents().PaperHeight);
    EXPECT_EQ(f->View(), ViewFromMargins(f->Extents(), {40, 10, 20, 30, 13, 3}, true, true));
}

TEST_F(PrintPreview, ZoomStepsAndUnsupportedPaper)
{
    auto f = make<TFormPrintPreView>();
    showUp(*f);
    const int fitted = f->PaperBox()->width();
    // Three steps in, of which the third has no effect: the width ends at four times the fitted
    // one. The tolerance leaves room for rounding in the paper and its shadow.
    for (int i = 0; i < 3; ++i) f->ZoomIn(QPoint(10, 10));
    EXPECT_EQ(f->MagCount(), 2);
    EXPECT_NEAR(f->PaperBox()->width(), 4 * fitted, 4);
    for (int i = 0; i < 5; ++i) f->ZoomOut(QPoint(10, 10));
    EXPECT_EQ(f->MagCount(), -2);
    EXPECT_NEAR(f->PaperBox()->width(), fitted / 4.0, 2);
    f->StandardCommand();
    EXPECT_EQ(f->PaperBox()->width(), fitted);

    // Pictures too large for the memory return to the fitted view.
    f->ToubaiCommand();
    EXPECT_FALSE(f->TouBai());
    EXPECT_EQ(f->MagCount(), 0);
    EXPECT_EQ(f->PaperBox()->width(), fitted);
    // A refused change to actual size falls back silently, unlike the refused zoom step below,
    // which shows a message.
    EXPECT_TRUE(prompts.asked.isEmpty());
    // A larger window has a larger fitted picture. The first step in still works, but the second,
    // which passed at 900 x 640, is now refused.
    f->resize(3000, 2200);
    zk::test::Spin(20);
    f->ZoomIn(QPoint(10, 10));
    EXPECT_EQ(f->MagCount(), 1);
    f->ZoomIn(QPoint(10, 10));
    // A refused step returns to the last size that worked, step 1, and the page keeps its picture.
    EXPECT_EQ(f->MagCount(), 1);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0], QStringLiteral("これ以上大きくできません"));
    EXPECT_FALSE(f->PageImage().isNull());
    // Emptied so that the next count covers the paper message alone.
    prompts.asked.clear();
    f->StandardCommand();

    // A paper number that is not supported leaves the extents as they were, still 297 mm wide.
    f->SetPaperSize(4711);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0], QStringLiteral("この紙はサポートしていません。"));
    EXPECT_EQ(f->Extents().PaperWidthTenthMM, 2970);
}

TEST_F(PrintPreview, PrintingNothingOnlyWarns)
{
    auto f = make<TFormPrintPreViewHyou>();
    showUp(*f);
    bool asked = false;
    // The assignment inside the return both records the call and accepts the dialog. It must not
    // run: with no grid set, the warning comes before the dialog is offered.
    TPrinterKit::PrintDialogHook() = [&](int, int, int&, int&) { return asked = true; };
    f->PrinterKit().SetOutputFile(dir.file("none.pdf"));
    f->PrintCommand();
    EXPECT_FALSE(asked);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0], QStringLiteral("印刷するものがありません。"));
    EXPECT_FALSE(QFile::exists(dir.file("none.pdf")));
    // The window stays open after the warning, whereas a print that went through ends the form
    // with Accepted.
    EXPECT_TRUE(f->isVisible());
}

TEST_F(PrintPreview, TablePreviewStoresItsOwnDefaultsAndSplitsInTwoPages)
{
    TExpandCurrencyGrid grid;
    fillTable(grid);
    auto f = make<TFormPrintPreViewHyou>();
    f->SetSaveSection(QStringLiteral("PreViewHyouFormMonth"));
    f->SetPaperTitle(QStringLiteral("月別収支表"));
    f->SetPaperSubTitle(QStringLiteral("2024年1月～2024年12月"));
    f->SetPageCount(2);
    f->SetDrawGrid1(&grid, 0, 13);
    f->SetDrawGrid2(nullptr, 0, 0);
    f->SetDrawGrid3(&grid, 0, 13);  // after the end of the list: not printed
    showUp(*f);
    EXPECT_EQ(f->GetMMSize(), (TMarginsMM{10, 20, 10, 10, 8, 0}));
    EXPECT_TRUE(f->HeaderOn());
    EXPECT_FALSE(f->FooterOn());
    EXPECT_TRUE(f->Landscape());
    // The empty second place ends the list, so the grid in the third place does not count.
    EXPECT_EQ(f->Grids().size(), 1u);
    EXPECT_TRUE(f->ActNextPage()->isVisible());

    // Both halves start with the category column and share one scale.
    EXPECT_EQ(f->PrintedRange(0, 1), (TColRange{0, 6}));
    EXPECT_EQ(f->PrintedRange(0, 2), (TColRange{7, 13}));
    const double scale1 = f->ScaleX();
    f->NextPageCommand();
    EXPECT_EQ(f->CurrentPage(), 2);
    EXPECT_EQ(f->windowTitle().right(3), QStringLiteral("2/2"));
    EXPECT_DOUBLE_EQ(f->ScaleX(), scale1);
    // The first index is the column, the second the row. Page two prints column 0 and columns 7 to
    // 13, so column 3 is off and column 8 is on.
    const TAlignArray page2 = f->MakeAlignArray(0, 2);
    EXPECT_NE(page2[0][1], caOff);
    EXPECT_EQ(page2[3][1], caOff);
    EXPECT_EQ(page2[8][1], caRightJustify);  // an amount
    EXPECT_EQ(page2[8][0], caLeftJustify);   // a heading string keeps its alignment

    // Two two-layer rows take two lines each.
    EXPECT_EQ(f->BudgetLines(), 8 + 2);
    // The widest half fills the main width.
    const int widest = 2 + 120 + 7 * 70;
    EXPECT_DOUBLE_EQ(scale1, double(f->Sizes().MainWidth - 2) / widest);
}

TEST_F(PrintPreview, MonthlyTableHalvesBelowEachOther)
{
    TExpandCurrencyGrid grid;
    fillTable(grid);
    auto f = make<TFormPrintPreViewHyou>();
    f->SetPageCount(1);
    // 14 / 2 = 7, so the upper part prints columns 0 to 7 and the lower part 8 to 13, both on the
    // same page.
    f->SetDrawGrid1(&grid, 0, grid.ColCount() / 2);
    f->SetDrawGrid2(&grid, grid.ColCount() / 2 + 1, grid.ColCount() - 1);
    int calls = 0;
    // The handler receives the row height by reference and may change it; here it takes one off at
    // each call.
    f->SetOnCellHeightCalc([&](QObject*, int& rowHeight, int&) {
        ++calls;
        rowHeight -= 1;
    });
    showUp(*f);
    EXPECT_GT(calls, 0);
    // Each part takes ten lines, eight rows and two for the stacked ones, and one more line
    // separates the two parts.
    EXPECT_EQ(f->BudgetLines(), 2 * 10 + 1);
    const TAlignArray second = f->MakeAlignArray(1, 1);
    // The lower part starts at column 8 and still repeats the category column; columns 1 and 5
    // belong to the upper part and are off here.
    EXPECT_NE(second[0][2], caOff);
    for (int r = 0; r < grid.RowCount(); ++r) EXPECT_EQ(second[1][size_t(r)], caOff);
    EXPECT_EQ(second[8][2], caRightJustify);
    EXPECT_EQ(second[5][2], caOff);
}

TEST_F(PrintPreview, PrintsAPageRangeToPdf)
{
    TExpandCurrencyGrid grid;
    fillTable(grid);
    struct Case {
        int from, to, pages;
    } cases[] = {{1, 2, 2}, {2, 2, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        auto f = make<TFormPrintPreViewHyou>();
        f->SetPageCount(2);
        f->SetDrawGrid1(&grid, 0, 13);
        showUp(*f);
        int offeredMax = 0;
        // The hook plays the user's choice: it notes the highest page on offer, writes the range
        // through the references and accepts.
        TPrinterKit::PrintDialogHook() = [&](int, int maxPage, int& from, int& to) {
            offeredMax = maxPage;
            from = c.from;
            to = c.to;
            return true;
        };
        // Every printed page is laid out at the printer's own scale: 9 points at its resolution.
        QList<int> printedFonts;
        f->SetOnCellHeightCalc([&](QObject*, int&, int& fontHeight) {
            // The handler may also run while the screen picture is drawn, so just the calls made
            // during printing are kept.
            if (f->Printing()) printedFonts.append(fontHeight);
        });
        const QString file = dir.file(QStringLiteral("range-%1-%2.pdf").arg(c.from).arg(c.to));
        f->PrinterKit().SetOutputFile(file);
        f->PrintCommand();
        EXPECT_EQ(offeredMax, 2);
        EXPECT_EQ(f->StartPage(), c.from);
        EXPECT_EQ(f->EndPage(), c.to);
        EXPECT_EQ(pdfPages(file), c.pages) << c.from << ".." << c.to;
        // One layout per printed page: a range from 2 to 2 must not lay out page one as well.
        ASSERT_EQ(printedFonts.size(), c.pages);
        // A point is 1/72 inch, so 9 points at 600 dpi would be 75 dots. The print does not depend
        // on the zoom or size of the window.
        const int ninePoints = int(std::lround(9.0 * f->Extents().DpiY / 72.0));
        for (int h : printedFonts) EXPECT_EQ(h, ninePoints);
        EXPECT_EQ(f->result(), QDialog::Accepted);
        EXPECT_FALSE(f->Printing());
    }
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(PrintPreview, PageSetupLimitsApplyAndCancel)
{
    auto f = make<TFormPrintPreViewHyou>();
    showUp(*f);
    TPageSetDlg dlg(f.get());
    dlg.SetTarget(f.get());
    dlg.show();
    zk::test::Spin(10);
    EXPECT_EQ(dlg.Fields(), (TMarginsMM{10, 20, 10, 10, 8, 0}));
    EXPECT_TRUE(dlg.CbHead()->isChecked());
    // The footer is off for this kind of preview, so its height cannot be edited.
    EXPECT_FALSE(dlg.EdFoot()->isEnabled());
    EXPECT_TRUE(dlg.RbYoko()->isChecked());
    EXPECT_DOUBLE_EQ(dlg.EdRight()->MaxValue(), 297 - 10);
    dlg.EdLeft()->SetValue(50);
    // The limits are worked out again from the current fields; a left margin of 50 leaves 247 for
    // the right one.
    dlg.CalcLimits();
    EXPECT_DOUBLE_EQ(dlg.EdRight()->MaxValue(), 297 - 50);
    // 210 less the bottom margin of 10 and the header of 8 gives 192; the footer is off and takes
    // nothing.
    EXPECT_DOUBLE_EQ(dlg.EdTop()->MaxValue(), 210 - 10 - 8);

    // A right margin beyond its limit is cut on apply; the preview takes and stores the values.
    dlg.EdRight()->setText(QStringLiteral("400"));
    ASSERT_TRUE(dlg.ApplyCommand());
    const TMarginsMM applied = dlg.Fields();
    EXPECT_DOUBLE_EQ(applied.Right, 297 - 50);
    EXPECT_EQ(f->GetMMSize(), applied);
    EXPECT_EQ(f->View(), ViewFromMargins(f->Extents(), applied, true, false));

    // Turning to portrait turns the fields; cancel turns the printer back.
    dlg.RbTate()->setChecked(true);
    EXPECT_FALSE(f->PrinterKit().Landscape());
    EXPECT_DOUBLE_EQ(dlg.Fields().Top, applied.Right);
    EXPECT_DOUBLE_EQ(dlg.Fields().Left, applied.Top);
    dlg.CancelCommand();
    EXPECT_TRUE(f->PrinterKit().Landscape());
    EXPECT_TRUE(f->Landscape());

    TPageSetDlg other(f.get());
    other.SetTarget(f.get());
    // This dialog is never shown, so the fields are loaded by hand.
    other.LoadFields();
    other.DefaultCommand();
    const TPrinterExtents& e = f->Extents();
    EXPECT_EQ(other.Fields(), (TMarginsMM{15, TopStripMM(e), RightStripMM(e), BottomStripMM(e), 13, 3}));
    // The defaults switch the footer on, although this preview itself has it off.
    EXPECT_TRUE(other.CbFoot()->isChecked());

    // OK hands the values over, stores them and closes.
    auto ok = f->MakePageSetDlg();
    ok->show();
    zk::test::Spin(10);
    ok->EdTop()->SetValue(25);
    ok->CbHead()->setChecked(false);
    ok->OkCommand();
    EXPECT_EQ(ok->result(), QDialog::Accepted);
    EXPECT_FALSE(ok->isVisible());
    EXPECT_DOUBLE_EQ(f->GetMMSize().Top, 25);
    EXPECT_FALSE(f->HeaderOn());
    // With true as the fallback, false shows that OK also wrote the flag to the store.
    EXPECT_FALSE(settings->ReadBool(f->SaveSection(), "HeaderOn", true));

    // Each preview kind hides the groups it does not use.
    EXPECT_FALSE(f->MakePageSetDlg()->FooterGroupVisible());
    EXPECT_TRUE(f->MakePageSetDlg()->TitleGroupVisible());
    TFormPrintPreViewChart chart(nullptr, settings.get());
    EXPECT_FALSE(chart.MakePageSetDlg()->TitleGroupVisible());
    TFormPrintPreView base(nullptr, settings.get());
    EXPECT_TRUE(base.MakePageSetDlg()->FooterGroupVisible());

    // Without a target the dialog closes at once.
    TPageSetDlg lonely;
    // No form is handed over and SetTarget is not called, so there is nothing to edit.
    lonely.show();
    zk::test::Spin(20);
    EXPECT_FALSE(lonely.isVisible());
}

TEST_F(PrintPreview, ChartPreviewWithAndWithoutAChart)
{
    auto empty = make<TFormPrintPreViewChart>();
    showUp(*empty);
    // Without a chart there is no picture, but the form still takes and stores this kind's own
    // margins and flags.
    EXPECT_TRUE(empty->PageImage().isNull());
    EXPECT_EQ(empty->GetMMSize(), (TMarginsMM{10, 30, 10, 10, 0, 8}));
    EXPECT_FALSE(settings->ReadBool("PreViewHyouFrameChart", "HeaderOn", true));

    QChart chart;
    // The chart owns the series once it is added. The chart itself stays with the test and must
    // outlive the form that points to it.
    auto* series = new QLineSeries;
    for (int m = 1; m <= 12; ++m) series->append(m, 1000 * m);
    chart.addSeries(series);
    chart.createDefaultAxes();
    chart.setTitle(QStringLiteral("月別支出"));
    auto f = make<TFormPrintPreViewChart>();
    f->TargetChart = &chart;
    showUp(*f);
    EXPECT_EQ(f->PageCount(), 1);
    EXPECT_FALSE(f->ActNextPage()->isVisible());
    ASSERT_FALSE(f->PageImage().isNull());
    // The chart leaves ink in the main area.
    const TImageSizes& s = f->Sizes();
    // Cutting out the main area keeps the header and footer bands from counting as ink.
    const QImage main = f->PageImage().copy(s.MainLeft, s.MainTop, s.MainWidth, s.MainHeight);
    int ink = 0;
    // Every third pixel in both directions is sampled; each comparison adds one when the pixel is
    // not pure white.
    for (int y = 0; y < main.height(); y += 3)
        for (int x = 0; x < main.width(); x += 3) ink += main.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(ink, 100);
    // The hook accepts without touching the range, so the page numbers offered by the preview are
    // printed as they are.
    TPrinterKit::PrintDialogHook() = [](int, int, int&, int&) { return true; };
    f->PrinterKit().SetOutputFile(dir.file("chart.pdf"));
    f->PrintCommand();
    EXPECT_EQ(pdfPages(dir.file("chart.pdf")), 1);
}

TEST_F(PrintPreview, ChosenPrintFontIsKeptPerSectionAndTheWindowFollowsItsSize)
{
    auto f = make<TFormPrintPreViewHyou>();
    f->SetSaveSection(QStringLiteral("PreViewHyouFormYear"));
    showUp(*f);
    QFont font = f->PrintFont();
    font.setPointSize(12);
    // The chosen font is handed in directly, without opening a font dialog.
    f->FontChosen(font);
    EXPECT_EQ(f->PrintFont().pointSize(), 12);
    EXPECT_EQ(settings->ReadInteger("PreViewHyouFormYear", "FontSize", 0), 12);
    // A second form on the same section has the 12 points from the store alone, as the first form
    // shares nothing else with it.
    auto again = make<TFormPrintPreViewHyou>();
    again->SetSaveSection(QStringLiteral("PreViewHyouFormYear"));
    showUp(*again);
    EXPECT_EQ(again->PrintFont().pointSize(), 12);

    // The fitted view follows the window; Escape closes it.
    const int before = again->PaperBox()->width();
    again->resize(600, 500);
    zk::test::Spin(20);
    EXPECT_LT(again->PaperBox()->width(), before);
    EXPECT_EQ(again->PageImage().size(), again->PageBox()->size());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the window is already closed at the next
    // check.
    QApplication::sendEvent(again.get(), &esc);
    EXPECT_FALSE(again->isVisible());
    // PostClose puts the closing off: the window is still visible right after the call and goes
    // once events have run. A caller can therefore finish its own work on the form first.
    f->PostClose();
    EXPECT_TRUE(f->isVisible());
    zk::test::Spin(20);
    EXPECT_FALSE(f->isVisible());
}
