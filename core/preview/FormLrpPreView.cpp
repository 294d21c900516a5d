/*
 * Builds a printable report from the screen that opened the preview, shows it one page at a time
 * and prints a page range. The constructor has build() pick a report frame for the kind, takes the
 * report, rows per page and page count from it, then applies the stored shift, orientation and
 * paper. Drawing first moves the records to the start of the wanted page, so the rows per page
 * must match the paper; PaperChanged keeps them in step. The shift dialog writes straight to the
 * report and the printer, and the preview puts the old values back when the dialog is cancelled.
 */
#include "FormLrpPreView.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "Exceptions.h"
#include "FrameAutoLightRep.h"
#include "FrameLrpMemoList.h"
#include "FrameLrpSisanGaiyo.h"
#include "FrameLrpYosan.h"
#include "MyRegistryIniFile.h"
#include "NumericEdits.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Cross-casts from QObject to a screen interface. dynamic_cast also yields null for a null owner,
// so that case throws the same message as an owner of the wrong type.
template <class T>
T* ownerAs(QObject* owner, const char* message)
{
    T* screen = dynamic_cast<T*>(owner);
    if (!screen) throw zk::Exception(QString::fromUtf8(message));
    return screen;
}

// A view without a dataset counts as open; a null view or a closed dataset is refused.
bool viewDataOpen(IGridTableView* view)
{
    if (!view) return false;
    zk::ds::TClientDataSet* ds = view->DataSet();
    return !ds || ds->Active();
}
}  // namespace

// One hook serves all previews of the process. It starts empty, and PageSetupCommand then runs the
// dialog modally.
std::function<int(TFormPrintShift&)>& TFormLrpPreView::ShiftDialogHook()
{
    static std::function<int(TFormPrintShift&)> hook;
    return hook;
}

TFormLrpPreView::TFormLrpPreView(QObject* owner, TLrpRepKind kind, QWidget* parent, TMyRegistryIniFile* settings)
    : TFormPrintPreView(parent, settings), FLrpRepKind(kind)
{
    TWaitCursor wait;
    FGyouCount = 0;
    // The base constructor found no usable printer. Nothing is built, so FTargetLrp stays null and
    // drawing, saving and the shift dialog return at once.
    if (PrinterKitError()) return;
    build(owner);
    if (FLrpFrameInterface) {
        // The frame can tell its page count itself, so FormShow need not run the counting pass.
        SetNeedPageCount(false);
        FGyouCount = FLrpFrameInterface->GetRecordsPerPage();
        FTargetLrp = FLrpFrameInterface->GetLightRep();
        SetPageCount(FLrpFrameInterface->GetPageCount());
    }
    // Must come before the load below: SaveSection() decides where the settings are read from and
    // later written to.
    SetSaveSection(LrpRepKindName(kind));
    if (FTargetLrp) {
        // The report's own wishes serve as defaults: no shift, its orientation and its paper. A
        // landscape report gives Portrait = false here.
        const TLrpSettings d{0, 0, !FTargetLrp->Landscape, LrpPaperNo(FTargetLrp->Paper)};
        const TLrpSettings s = LoadLrpSettings(Settings(), SaveSection(), d);
        FTargetLrp->ShiftX = s.ShiftX;
        FTargetLrp->ShiftY = s.ShiftY;
        // This call and the next may run PaperChanged. Inside this constructor body that is
        // already this class's override, which uses FTargetLrp and the frame, so both have to be
        // set by now.
        SetLandscape(!s.Portrait);
        SetPaperSize(s.PaperSize);
    } else {
        // Nothing to show: no pages, and printing says so.
        SetNeedPageCount(false);
        SetPageCount(0);
    }
    SetCurrentPage(1);
    UpdateCaption();
}

// Frees nothing: both pointers are borrowed from frames that were created with this window as
// their parent.
TFormLrpPreView::~TFormLrpPreView()
{
    FTargetLrp = nullptr;
    FLrpFrameInterface = nullptr;
}

// Setting FLrpFrameInterface is what makes the constructor ask the frame for its report and page
// count. The frame is still empty; the caller has to give it a grid.
TFrameAutoLightRep* TFormLrpPreView::newAutoFrame()
{
    FAutoFrame = new TFrameAutoLightRep(this);
    FLrpFrameInterface = FAutoFrame;
    return FAutoFrame;
}

// Without open data no frame is made, and the constructor then ends with zero pages. No title is
// set on this path, so the one from the base constructor stays.
void TFormLrpPreView::buildGridView(IGridTableView* view)
{
    if (!viewDataOpen(view)) return;
    newAutoFrame()->SetTargetGridView(view);
}

// Kinds that use ownerAs throw on a wrong owner; those with a plain dynamic_cast just build
// nothing. Each early return for closed data comes before a frame is created, so the report
// pointer stays null and the preview has no pages.
void TFormLrpPreView::build(QObject* owner)
{
    switch (FLrpRepKind) {
    case lpDeruMeisei: {
        auto* s = ownerAs<ILrpDeruScreen>(owner, "オーナーがTFrameDeruではありません。");
        if (!s->MeisaiClt() || !s->MeisaiClt()->Active()) return;
        SetTitle(QStringLiteral("家計簿の明細"));
        newAutoFrame()->SetTargetGridView(s->GRVMeisai());
        return;
    }
    case lpTutyo: {
        auto* s = ownerAs<ILrpKouzaSyukeiScreen>(owner, "オーナーがTFrameKouzaSyukeiではありません。");
        if (!s->MeisaiClt() || !s->MeisaiClt()->Active()) return;
        SetTitle(QStringLiteral("通帳"));
        TFrameAutoLightRep* f = newAutoFrame();
        f->SetSumField(s->MeisaiCltZanGaku());
        f->SetCommentField(s->MeisaiCltHinmei());
        f->SetTargetGridView(s->GRVMeisai());
        return;
    }
    case lpNenSyukei:
    case lpYosanMeisai:
    case lpChartMeisai:
        if (auto* s = dynamic_cast<IPrintMeisaiGridInterface*>(owner)) buildGridView(s->GetMeisaiGridView());
        return;
    case lpTyuSyutuIri:
    case lpTyuSyutuDeru:
    case lpTyuSyutuKouza:
        if (auto* s = dynamic_cast<ILrpTyuSyutuScreen*>(owner))
            buildGridView(FLrpRepKind == lpTyuSyutuIri    ? s->GRVMeisaiIri()
                          : FLrpRepKind == lpTyuSyutuDeru ? s->GRVMeisaiDeru()
                                                          : s->GRVMeisaiKouza());
        return;
    case lpReserve: {
        auto* s = ownerAs<ILrpReserveScreen>(owner, "オーナーがTFrameReserveではありません。");
        IGridTableView* view = s->FrMeisaiGRVMeisai();
        // Stricter than buildGridView: here a view without a dataset is refused too.
        if (!view || !view->DataSet() || !view->DataSet()->Active()) return;
        SetTitle(QStringLiteral("予約"));
        newAutoFrame()->SetTargetGridView(view);
        return;
    }
    case lpSisanGaiyo: {
        auto* s = ownerAs<ILrpKouzaSyukeiScreen>(owner, "オーナーがTFrameKouzaSyukeiではありません。");
        SetTitle(QStringLiteral("資産概要"));
        FSisanFrame = new TFrameLrpSisanGaiyo(this);
        FSisanFrame->SetTargetFrame(s);
        // A report of one fixed page hands over its TLightRep directly and leaves
        // FLrpFrameInterface null. The constructor's frame block is therefore skipped, which is
        // why the page count is set here, and positionForPage has no records to move.
        FTargetLrp = FSisanFrame->LightRep();
        SetNeedPageCount(false);
        SetPageCount(1);
        return;
    }
    case lpOpeMain:
    case lpOpeMast:
    case lpOpeList:
    case lpOpeSQL: {
        auto* s = ownerAs<ILrpDataOperationScreen>(owner, "オーナーがTFormDataOperationではありません。");
        TMyDBGrid* grid = FLrpRepKind == lpOpeMain   ? s->DBGridMain()
                          : FLrpRepKind == lpOpeMast ? s->DBGridMast()
                          : FLrpRepKind == lpOpeList ? s->DBGridList()
                                                     : s->DBGridSql();
        if (!grid || !grid->DataSet() || !grid->DataSet()->Active()) return;
        SetTitle(QStringLiteral("データ操作"));
        newAutoFrame()->SetTargetDBGrid(grid);
        return;
    }
    case lpCreditSiyouMeisai:
    case lpCreditHensaiMeisai:
    case lpCreditFurikomiMeisai:
    case lpCreditSiyouGaiyou:
    case lpCreditHensaiGaiyou:
    case lpCreditFurikomiGaiyou:
        if (auto* s = dynamic_cast<ILrpCreditScreen*>(owner)) {
            // The order must follow the enum: the index is the kind minus lpCreditSiyouMeisai, so
            // that kind takes entry 0. The six kinds have to stay consecutive; a new one between
            // them would pick the wrong grid or run past the array.
            IGridTableView* views[] = {s->GrvSiyouMeisai(),  s->GrvHensaiMeisai(), s->GrvFurikomiMeisai(),
                                       s->GrvSiyouGaiyou(), s->GrvHensaiGaiyou(), s->GrvFurikomiGaiyou()};
            buildGridView(views[FLrpRepKind - lpCreditSiyouMeisai]);
        }
        return;
    case lpNikki:
    case lpNikkiAWeek:
    case lpNikkiADay:
    case lpNikkiAMonth: {
        auto* s = ownerAs<ILrpDiaryScreen>(owner, "オーナーがTFrameDiaryではありません。");
        if (!s->LrpDiaryListClt() || !s->LrpDiaryListClt()->Active()) return;
        SetTitle(QStringLiteral("日記"));
        FMemoFrame = new TFrameLrpMemoList(this);
        FLrpFrameInterface = FMemoFrame;
        FMemoFrame->SetTargetGridView(s->LrpCardView());
        FMemoFrame->SetTargetFrame(owner);
        FMemoFrame->ItemMemoFont = s->LrpGridFont();
        // The constructor asks for rows per page and page count after build() returns, so the
        // counts set here are already in place. lpNikki leaves the column count as the frame has
        // it. The default branch is reached by lpNikkiAMonth alone, as the outer case admits these
        // four kinds.
        switch (FLrpRepKind) {
        case lpNikki: FMemoFrame->SetRowCount(31); break;
        case lpNikkiAWeek:
            FMemoFrame->SetRowCount(7);
            FMemoFrame->SetColCount(1);
            break;
        case lpNikkiADay:
            FMemoFrame->SetRowCount(1);
            FMemoFrame->SetColCount(1);
            break;
        default:
            FMemoFrame->SetRowCount(7);
            FMemoFrame->SetColCount(3);
            break;
        }
        FMemoFrame->LRItemTitle = s->LrpTitleText();
        return;
    }
    case lpYosan: {
        auto* s = ownerAs<ILrpYosanScreen>(owner, "オーナーがTFrameYosanではありません。");
        SetTitle(QStringLiteral("予算と実績"));
        FYosanFrame = new TFrameLrpYosan(this);
        FYosanFrame->SetTargetFrame(s);
        FTargetLrp = FYosanFrame->LightRep();
        SetNeedPageCount(false);
        SetPageCount(1);
        return;
    }
    }
}

// Without a frame there is nothing to move and the page can be drawn, hence true. The offset
// counts from the first record, so 0 means the first record itself.
bool TFormLrpPreView::positionForPage(int page)
{
    if (!FLrpFrameInterface) return true;
    const int first = LrpFirstRecordOfPage(FGyouCount, page);
    if (zk::ds::TClientDataSet* ds = FLrpFrameInterface->GetTargetDataSet()) {
        if (!ds->Active()) return false;
        // Going to the start first makes the result independent of where an earlier drawing left
        // the cursor.
        ds->First();
        if (first > 0) ds->MoveBy(first);
        return true;
    }
    // Without a dataset the frame keeps the position itself, as a record index.
    FLrpFrameInterface->First();
    FLrpFrameInterface->SetRecordIndex(first);
    return true;
}

void TFormLrpPreView::PaintPaperArea()
{
    // An empty report is shown as one page. From then on the zero-page check in PrintCommand
    // passes, so the empty form can be printed; without a report the count stays 0 and printing is
    // refused.
    if (FTargetLrp && PageCount() == 0) {
        SetPageCount(1);
        SetStartPage(1);
        SetEndPage(1);
        SetCurrentPage(1);
    }
    TFormPrintPreView::PaintPaperArea();
}

// The report is laid out from the paper's corner, but the canvas begins at the printable area. The
// origin is therefore moved back by the margin: with PageLeft 100, a point 100 from the paper's
// edge lands on canvas x 0. The caller must have checked FTargetLrp.
void TFormLrpPreView::drawReportPage(QPainter& canvas, int page, bool printMode)
{
    SetDrawingPageNo(page);
    if (printMode) {
        const TPrinterExtents& e = Extents();
        FTargetLrp->DrawPage(canvas, page, e.PaperWidth, true, QPointF(-e.PageLeft, -e.PageTop));
    } else {
        const TImageSizes& s = Sizes();
        // The paper's width in picture pixels: at a scale of 0.1 a sheet of 5000 printer dots
        // becomes 500 wide.
        const int width = RoundToInt(s.PaperScale * Extents().PaperWidth);
        FTargetLrp->DrawPage(canvas, page, width, false, QPointF(-s.PageLeft, -s.PageTop));
    }
}

// On screen one call draws the current page; when printing, one call draws the whole range,
// because PrintExecute calls it once between BeginDoc and EndDoc.
void TFormLrpPreView::DrawPage(QPainter& canvas)
{
    if (!FTargetLrp) return;
    // A report that cannot read its screen stops this drawing with its
    // message; painting and printing go on without it.
    try {
        if (!Printing()) {
            canvas.fillRect(CanvasRect(), Qt::white);
            const int page = std::max(1, CurrentPage());
            if (!positionForPage(page)) return;
            drawReportPage(canvas, page, false);
            if (ActShowArea()->isChecked()) {
                canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
                // An outline of pen width 1 falls one pixel past the rectangle's right and bottom,
                // so it is drawn one smaller to stay on the canvas.
                canvas.drawRect(CanvasRect().adjusted(0, 0, -1, -1));
            }
            return;
        }
        // A start below 1 becomes 1 and an end before the start becomes the start, so at least one
        // page is drawn.
        const int start = std::max(1, StartPage()), end = std::max(start, EndPage());
        // Records are positioned once for the range. Each later page relies on the report going on
        // from where the page before it stopped.
        if (!positionForPage(start)) return;
        for (int page = start; page <= end; ++page) {
            drawReportPage(canvas, page, true);
            // Breaks go between pages: pages 2 to 4 need two, and EndDoc finishes the last page.
            if (page < end) PrinterKit().NewPage();
        }
    } catch (const zk::Exception& e) {
        // The page is painted again once the message closes; the same fault
        // would otherwise bring the message back for ever.
        if (e.message() != FPaintError) {
            FPaintError = e.message();
            zk::showError(e.message());
        }
    }
}

// The base refreshes the extents and picture sizes first. Then the report learns its orientation,
// the frame lays out its items again, and the row and page counts are read from that new layout.
void TFormLrpPreView::PaperChanged()
{
    TFormPrintPreView::PaperChanged();
    if (!FTargetLrp) return;
    FTargetLrp->Landscape = Landscape();
    if (!FLrpFrameInterface) return;
    FLrpFrameInterface->CalcItemSzie();
    // The rows per page follow the paper, and with them where each page starts.
    FGyouCount = FLrpFrameInterface->GetRecordsPerPage();
    SetPageCount(FLrpFrameInterface->GetPageCount());
    // Fewer pages may remain: from page 5 of a report that now has 3 the preview goes to page 3,
    // and with no pages it stays on 1.
    if (CurrentPage() > std::max(1, PageCount())) SetCurrentPage(std::max(1, PageCount()));
    UpdateCaption();
}

// Replaces the base version, which turns the margins as well. The key must be written before
// LoadSettei reads it, or the old orientation would turn the printer back. AfterPrinterChanged has
// already set the new orientation, so SetLandscape sees no change there and PaperChanged has to be
// called here.
void TFormLrpPreView::OrientationChanged(bool toLandscape)
{
    Settings().SetData(SaveSection(), PreviewKeys::Portrait, !toLandscape);
    LoadSettei();
    PaperChanged();
}

void TFormLrpPreView::SaveReportSettei()
{
    if (!FTargetLrp) return;
    SaveLrpSettings(Settings(), SaveSection(), {FTargetLrp->ShiftX, FTargetLrp->ShiftY, !Landscape(), PaperSize()});
}

// Saves whatever the result is, so closing without printing also keeps the shift and paper.
void TFormLrpPreView::done(int result)
{
    SaveReportSettei();
    TFormPrintPreView::done(result);
}

void TFormLrpPreView::PageSetupCommand()
{
    // FPrintShift blocks a second dialog while one is open. It is a QPointer and turns null by
    // itself when the dialog is destroyed.
    if (FPrintShift || !FTargetLrp) return;
    std::unique_ptr<TFormPrintShift> dialog(new TFormPrintShift(this));
    FPrintShift = dialog.get();
    // Remembered because the dialog's apply button changes the report and the printer at once; the
    // cancel branch needs these values.
    const double shiftX = FTargetLrp->ShiftX, shiftY = FTargetLrp->ShiftY;
    const bool landscape = PrinterKit().Landscape();
    const TPrinterExtents e = PrinterKit().Extents();
    dialog->FsEditShiftX()->SetValue(shiftX);
    dialog->FsEditShiftY()->SetValue(shiftY);
    // The extents are in tenths of a millimetre: 2970 is shown as 297.0.
    dialog->KamiTaka()->setText(QString::asprintf("　%8.1f (mm)", e.PaperHeightTenthMM / 10.0));
    dialog->KamiHaba()->setText(QString::asprintf("　%8.1f (mm)", e.PaperWidthTenthMM / 10.0));
    (landscape ? dialog->RbYoko() : dialog->RbTate())->setChecked(true);
    const int result = ShiftDialogHook() ? ShiftDialogHook()(*dialog) : dialog->exec();
    if (result == QDialog::Accepted) {
        FTargetLrp->ShiftX = dialog->FsEditShiftX()->Value();
        FTargetLrp->ShiftY = dialog->FsEditShiftY()->Value();
        PrinterKit().SetLandscape(!dialog->RbTate()->isChecked());
        PrinterKit().Apply();
        AfterPrinterChanged();
        // Has to follow AfterPrinterChanged, since it stores Landscape() and PaperSize() of the
        // preview, which are brought up to date there.
        SaveReportSettei();
    } else {
        // Undoes an earlier apply. If that had turned the paper, AfterPrinterChanged notices it
        // turning back and stores the old orientation again.
        FTargetLrp->ShiftX = shiftX;
        FTargetLrp->ShiftY = shiftY;
        PrinterKit().SetLandscape(landscape);
        PrinterKit().Apply();
        AfterPrinterChanged();
    }
    PaintPaperArea();
    PaintPageArea();
}

// ---------------------------------------------------------------------------

TFormPrintShift::TFormPrintShift(QObject* owner)
    : QDialog(qobject_cast<QWidget*>(owner)), FTargetLrpPreView(qobject_cast<TFormLrpPreView*>(owner))
{
    // The cast gives null for a null owner or another class. Refusing both here lets ApplyClick
    // use the pointer without a check.
    if (!FTargetLrpPreView) throw zk::Exception(QStringLiteral("オーナーがTFormLrpPreViewではありません。"));
    setWindowTitle(QStringLiteral("印刷位置調整"));
    auto* layout = new QVBoxLayout(this);

    auto* paper = new QGroupBox(QStringLiteral("紙の向き"), this);
    auto* pl = new QHBoxLayout(paper);
    // Both buttons share the group box as parent, which makes them exclude each other.
    FRbTate = new QRadioButton(QStringLiteral("たて"), paper);
    FRbYoko = new QRadioButton(QStringLiteral("よこ"), paper);
    FRbTate->setChecked(true);
    pl->addWidget(FRbTate);
    pl->addWidget(FRbYoko);
    layout->addWidget(paper);

    auto* shift = new QGroupBox(QStringLiteral("印字位置をずらします。"), this);
    auto* sl = new QGridLayout(shift);
    FEditShiftY = new TFloatSpinEdit(shift);
    FEditShiftX = new TFloatSpinEdit(shift);
    for (TFloatSpinEdit* e : {FEditShiftY, FEditShiftX}) {
        e->SetIncrement(0.1);
        e->SetMinValue(0);
        e->SetMaxValue(0);
    }
    sl->addWidget(new QLabel(QStringLiteral("上下"), shift), 0, 0);
    sl->addWidget(FEditShiftY, 0, 1);
    sl->addWidget(new QLabel(QStringLiteral("(mm)"), shift), 0, 2);
    sl->addWidget(new QLabel(QStringLiteral("左右"), shift), 1, 0);
    sl->addWidget(FEditShiftX, 1, 1);
    sl->addWidget(new QLabel(QStringLiteral("(mm)"), shift), 1, 2);
    layout->addWidget(shift);

    auto* size = new QGroupBox(QStringLiteral("紙サイズ"), this);
    auto* zl = new QGridLayout(size);
    FKamiTaka = new QLabel(size);
    FKamiHaba = new QLabel(size);
    zl->addWidget(new QLabel(QStringLiteral("高さ"), size), 0, 0);
    zl->addWidget(FKamiTaka, 0, 1);
    zl->addWidget(new QLabel(QStringLiteral("横幅"), size), 1, 0);
    zl->addWidget(FKamiHaba, 1, 1);
    layout->addWidget(size);

    auto* buttons = new QHBoxLayout;
    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    FBtnApply = new QPushButton(QStringLiteral("適用"), this);
    buttons->addStretch();
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnApply);
    layout->addLayout(buttons);
    connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FBtnApply, &QPushButton::clicked, this, &TFormPrintShift::ApplyClick);
    // clicked, unlike toggled, is not sent when code calls setChecked, so PageSetupCommand can
    // preset the orientation without swapping the size labels.
    connect(FRbTate, &QRadioButton::clicked, this, &TFormPrintShift::OrientationClick);
    connect(FRbYoko, &QRadioButton::clicked, this, &TFormPrintShift::OrientationClick);
}

void TFormPrintShift::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Notes the preset choice that OrientationClick compares with, so the buttons must be set before
// the dialog is shown.
void TFormPrintShift::FormShow() { FTate = FRbTate->isChecked(); }

void TFormPrintShift::OrientationClick()
{
    if (!FTargetLrpPreView || !FTargetLrpPreView->TargetLrp()) return;
    // Only a change of the choice turns the size labels.
    if (FTate == FRbTate->isChecked()) return;
    FTate = FRbTate->isChecked();
    // Turning swaps the two texts: height 297.0 and width 210.0 become 210.0 and 297.0. The
    // printer is not touched until apply or OK.
    const QString taka = FKamiTaka->text();
    FKamiTaka->setText(FKamiHaba->text());
    FKamiHaba->setText(taka);
}

// Takes the same steps as accepting the dialog, but without SaveReportSettei, so the shifts are
// not yet stored. An orientation change is stored at once, by way of AfterPrinterChanged.
void TFormPrintShift::ApplyClick()
{
    TLightRep* rep = FTargetLrpPreView->TargetLrp();
    if (!rep) return;
    rep->ShiftX = FEditShiftX->Value();
    rep->ShiftY = FEditShiftY->Value();
    FTargetLrpPreView->PrinterKit().SetLandscape(!FRbTate->isChecked());
    FTargetLrpPreView->PrinterKit().Apply();
    FTargetLrpPreView->AfterPrinterChanged();
    FTargetLrpPreView->PaintPaperArea();
    FTargetLrpPreView->PaintPageArea();
}
