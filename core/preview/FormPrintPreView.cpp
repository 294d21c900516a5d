/*
 * Shows a document page as a picture on a drawn sheet of paper and sends a page range to the
 * printer through the same DrawPage. The printer's measures are held in FExtents, the margins laid
 * on them in FView and the scaled picture in FImage, and PaperChanged refreshes them in that
 * order. SetPreViewPaperSize sizes the panel and PaperImegeSizeSet then fits paper and page into
 * it; both must run before PaintPageArea, which renders the page into an image that paint events
 * merely copy. Derived previews hook in by overriding DrawPage, PaperChanged and
 * OrientationChanged.
 */
#include "FormPrintPreView.h"

#include "AppRegistry.h"
#include "BarHelpRoutines.h"
#include "FormatSettings.h"
#include "PageSetDlg.h"
#include "PreviewLayout.h"
#include "Prompt.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// One of the three painted boxes: the whole panel with the shadow, the
// paper, and the printable area with the page drawing.
class TPreviewBox : public QWidget {
public:
    // The boxes are nested, Page inside Paper inside Panel, so the position of each is relative to
    // the box around it.
    enum Kind { Panel, Paper, Page };
    TPreviewBox(Kind kind, TFormPrintPreView* owner, QWidget* parent) : QWidget(parent), FKind(kind), FOwner(owner) {}
    Kind kind() const { return FKind; }

protected:
    // The box keeps no picture of its own; sizes, shadow and page image all live in the owner.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FOwner->paintBox(*this, p);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (FKind != Page) return QWidget::mousePressEvent(e);
        // The point is passed in panel coordinates because the zoom methods scale it together with
        // the panel. It is taken before the zoom moves the boxes.
        FOwner->pageMouse(e->button(), e->modifiers(), mapTo(FOwner->PanelBox(), e->position().toPoint()));
    }

private:
    Kind FKind;
    TFormPrintPreView* FOwner;
};

namespace {
// The colour of the paper's drop shadow.
const QColor ShadowColor(0x95, 0x94, 0xA9);

// Draws text whose bottom lies at `bottom`, right-aligned to `right` or
// centred over left..right.
void drawTextAt(QPainter& c, int left, int right, int bottom, const QString& text, Qt::Alignment align)
{
    // The box is one line of the painter's current font high, so callers must set the font first.
    // TextDontClip keeps a text wider than left..right whole.
    const int h = c.fontMetrics().height();
    c.drawText(QRect(left, bottom - h, right - left, h), int(align | Qt::AlignBottom) | Qt::TextDontClip, text);
}
}  // namespace

// The settings pointer is kept and not owned, so a given object must outlive the form. When the
// printer reports no usable paper the constructor stops early with FPrinterKitError set; layout,
// painting and FormShow then return at once.
TFormPrintPreView::TFormPrintPreView(QWidget* parent, TMyRegistryIniFile* settings)
    : TSimpleCommonForm(parent), FSettings(settings ? settings : &AppSettings())
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FMenuBar = new QMenuBar(this);
    layout->setMenuBar(FMenuBar);
    FScroll = new QScrollArea(this);
    // The scroll area must not resize its content: fitScrollArea gives FClient its size.
    FScroll->setWidgetResizable(false);
    FScroll->setFrameShape(QFrame::NoFrame);
    FScroll->setBackgroundRole(QPalette::Window);
    // Created without a parent because setWidget takes ownership.
    FClient = new QWidget;
    FScroll->setWidget(FClient);
    layout->addWidget(FScroll);
    FPanel = new TPreviewBox(TPreviewBox::Panel, this, FClient);
    FPaper = new TPreviewBox(TPreviewBox::Paper, this, FPanel);
    FPage = new TPreviewBox(TPreviewBox::Page, this, FPaper);
    FPage->setCursor(Qt::SizeAllCursor);

    QMenu* print = FMenuBar->addMenu(QStringLiteral("印刷"));
    FActPrint = print->addAction(QStringLiteral("印刷実行"), this, &TFormPrintPreView::PrintCommand);
    FActPageSetup = print->addAction(QStringLiteral("印刷調整"), this, [this] { PageSetupCommand(); });
    FActPrinterSetup = print->addAction(QStringLiteral("プリンタ設定"), this, &TFormPrintPreView::PrinterSetupCommand);
    FMenuColor = FMenuBar->addMenu(QStringLiteral("カラー"));
    FMenuColor->menuAction()->setVisible(false);
    // An action group is exclusive by default, so checking one mode clears the other.
    auto* colorGroup = new QActionGroup(this);
    FActBW = FMenuColor->addAction(QStringLiteral("白黒"), this, [this] { SetBWMode(true); });
    FActColor = FMenuColor->addAction(QStringLiteral("カラー"), this, [this] { SetBWMode(false); });
    for (QAction* a : {FActBW, FActColor}) {
        a->setCheckable(true);
        colorGroup->addAction(a);
    }
    QMenu* zoom = FMenuBar->addMenu(QStringLiteral("表示倍率"));
    FActToubai = zoom->addAction(QStringLiteral("等倍"), this, &TFormPrintPreView::ToubaiCommand);
    FActStandard = zoom->addAction(QStringLiteral("標準"), this, &TFormPrintPreView::StandardCommand);
    QMenu* area = FMenuBar->addMenu(QStringLiteral("印刷可能範囲"));
    FActShowArea = area->addAction(QStringLiteral("表示する"));
    FActShowArea->setCheckable(true);
    // Both areas are refreshed because the dotted frames are drawn in two places: around the page
    // box by paintBox, and inside the page picture by DrawPage.
    connect(FActShowArea, &QAction::toggled, this, [this] {
        PaintPaperArea();
        PaintPageArea();
    });
    FActPrev = FMenuBar->addAction(QStringLiteral("前のページ"), this, &TFormPrintPreView::PrevPageCommand);
    FActNext = FMenuBar->addAction(QStringLiteral("次のページ"), this, &TFormPrintPreView::NextPageCommand);
    FActFont = FMenuBar->addAction(QStringLiteral("印刷フォントの選択"), this, &TFormPrintPreView::FontSelectCommand);
    FActFont->setVisible(false);
    FMenuHelp = FMenuBar->addMenu(QStringLiteral("ヘルプ"));
    FMenuHelp->addAction(QStringLiteral("ヘルプ"), this, [] { ShowHelpTopic(10117); });
    FMenuHelp->menuAction()->setVisible(false);
    FMenuBar->addAction(QStringLiteral("終了"), this, &QWidget::close);

    // The printer starts on A4 landscape.
    FPrinter.SetPaperSize(PaperSizes::A4);
    if (FPrinter.CanChangeOrientation()) FPrinter.SetLandscape(true);
    FPrinter.Apply();
    readExtents();
    if (FExtents.PaperWidth <= 0 || FExtents.PaperHeight <= 0 || FExtents.PageWidth <= 0) {
        FPrinterKitError = true;
        zk::showError(QStringLiteral("プリンタの設定ができません。"));
        return;
    }
    // A printer without colour starts in black and white, and the colour choice is disabled.
    FBWMode = !FPrinter.CanColor();
    FActColor->setEnabled(FPrinter.CanColor());
    (FBWMode ? FActBW : FActColor)->setChecked(true);
    // Stands in until FormShow loads the stored margins.
    FView = ProvisionalView(FExtents);
    FTitle = QApplication::applicationDisplayName();
    FPrintFont = font();
    SetPagingVisible(false);
    resize(900, 640);
}

TFormPrintPreView::~TFormPrintPreView() = default;

QWidget* TFormPrintPreView::PanelBox() const { return FPanel; }
QWidget* TFormPrintPreView::PaperBox() const { return FPaper; }
QWidget* TFormPrintPreView::PageBox() const { return FPage; }

void TFormPrintPreView::readExtents() { FExtents = FPrinter.Extents(); }

// With 0 or 1 pages the two paging actions are hidden.
void TFormPrintPreView::SetPageCount(int v)
{
    FPageCount = v;
    SetPagingVisible(v > 1);
}

void TFormPrintPreView::SetPagingVisible(bool visible)
{
    FActPrev->setVisible(visible);
    FActNext->setVisible(visible);
}

void TFormPrintPreView::SetLandscape(bool landscape)
{
    if (landscape == FLandscape) return;
    // Set before PaperChanged, because overrides of it read Landscape() to turn their own content.
    FLandscape = landscape;
    FPrinter.SetLandscape(landscape);
    FPrinter.Apply();
    PaperChanged();
}

// The wanted number is remembered even if the printer lacks that paper; the printer then keeps its
// old paper and nothing is laid out again.
void TFormPrintPreView::SetPaperSize(int paperNo)
{
    FPaperSize = paperNo;
    if (!FPrinter.HasPaper(paperNo)) {
        zk::showError(QStringLiteral("この紙はサポートしていません。"));
        return;
    }
    // Compared with the printer and not with FPaperSize, which was overwritten above.
    if (FPrinter.PaperSize() == paperNo) return;
    FPrinter.SetPaperSize(paperNo);
    FPrinter.Apply();
    PaperChanged();
}

// ---------------------------------------------------------------------------
// Geometry and settings

void TFormPrintPreView::SetViewSize(const TMarginsMM& m, bool headOn, bool footOn, bool tate)
{
    // The paper is turned first: that may re-read FExtents through PaperChanged, and the margins
    // below are measured against those extents.
    SetLandscape(!tate);
    FView = ViewFromMargins(FExtents, m, headOn, footOn);
}

TMarginsMM TFormPrintPreView::GetMMSize() { return LoadMargins(*FSettings, FSaveSection, FExtents); }

// Gives the font's height in picture pixels. A 12 point font at 600 dpi is 12 * 600 / 72 = 100
// dots, which at a paper scale of 0.1 is 10 pixels. A font set in pixels reports no point size and
// is converted at 96 dpi, so 16 pixels count as 12 points.
int TFormPrintPreView::AskDrawFontHeight(const QFont& font) const
{
    const double pt = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    return int(std::lround(std::abs(pt) * FExtents.DpiY / 72.0 * FImage.PaperScale));
}

double TFormPrintPreView::AskDrawScale(const QFont& font) const
{
    (void)font;
    // Scales from screen dots to picture pixels: a 600 dpi printer, a 96 dpi screen and a paper
    // scale of 0.1 give 6.25 * 0.1 = 0.625. The lower bound of 1 avoids dividing by zero.
    return double(FExtents.DpiY) / std::max(1, logicalDpiY()) * FImage.PaperScale;
}

void TFormPrintPreView::SaveSettei(int paperSize, const TMarginsMM& m, bool headOn, bool footOn, bool tate)
{
    SavePageSettings(*FSettings, FSaveSection, TPageSettings{paperSize, m, headOn, footOn, tate});
}

// Brings printer and view into line with the stored settings. The paper goes first, as changing it
// replaces the extents that the margins are laid on.
void TFormPrintPreView::LoadSettei()
{
    const TPageSettings p = LoadPageSettings(*FSettings, FSaveSection, FExtents, FView.HeaderOn, FView.FooterOn,
                                             !FLandscape);
    SetPaperSize(p.PaperSize);
    // The margins are read again: the paper may have changed the strips.
    SetViewSize(p.Margins, p.HeaderOn, p.FooterOn, p.Portrait);
}

// The turned margins and orientation are saved before LoadSettei, which reads them straight back.
// Without the save it would load the old orientation and turn the printer again.
void TFormPrintPreView::OrientationChanged(bool toLandscape)
{
    const TMarginsMM m = TurnMargins(GetMMSize(), toLandscape);
    SaveSettei(FPaperSize, m, FView.HeaderOn, FView.FooterOn, !toLandscape);
    LoadSettei();
}

// Brings the form's copies up to date after the printer was changed directly, by a dialog or
// through FPrinter. A new paper number is merely recorded here; callers run PaperChanged to lay it
// out.
void TFormPrintPreView::AfterPrinterChanged()
{
    const int paper = FPrinter.PaperSize();
    // A paper number of 0 is ignored, so the last known paper stays.
    if (paper != 0 && paper != FPaperSize) {
        FSettings->SetData(FSaveSection, PreviewKeys::PaperSize, qint32(paper));
        FPaperSize = paper;
    }
    const bool landscape = FPrinter.Landscape();
    if (landscape != FLandscape) {
        // The printer already turned: the stored margins follow it.
        FLandscape = landscape;
        // OrientationChanged loads margins against FExtents, so the turned sheet is measured
        // first. SetLandscape would not do it, since FLandscape already has the new value.
        readExtents();
        OrientationChanged(landscape);
    }
    FLandscape = landscape;
}

void TFormPrintPreView::PaperChanged()
{
    // Copied before the reading below overwrites it: the view is converted from the old extents to
    // the new ones.
    const TPrinterExtents before = FExtents;
    readExtents();
    FView = ViewAfterPaperChange(FView, before, FExtents);
    SetPreViewPaperSize();
    PaperImegeSizeSet();
}

// The leading :: calls the free function; without it the method would call itself. The height sets
// the scale: the paper box's height gives the fitted picture, FExtents.PaperHeight one pixel per
// printer dot.
void TFormPrintPreView::CalcImageSize(double imageHeight) { FImage = ::CalcImageSize(FExtents, FView, imageHeight); }

// ---------------------------------------------------------------------------
// The paper image

void TFormPrintPreView::SetPreViewPaperSize()
{
    // Sizes the panel alone. Callers follow it with PaperImegeSizeSet, which derives paper and
    // page from the panel.
    if (FPrinterKitError) return;
    const QSize client = FScroll->viewport()->size();
    const TPaperImageLayout l = LayoutPaperImage(FExtents, client, FMagCount, FTouBai);
    FKageWidth = l.KageWidth;
    FPanel->setGeometry(l.Panel);
    fitScrollArea();
}

void TFormPrintPreView::fitScrollArea()
{
    const QSize view = FScroll->viewport()->size();
    const QRect p = FPanel->geometry();
    // The fitted view needs no scroll bars, and showing them would take room from the viewport
    // that the panel was fitted to.
    if (FMagCount == 0 && !FTouBai) {
        FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // QRect::right() is left + width - 1, hence the + 1: a panel at 10 with width 500 ends at 509
    // and needs 510. The content is never smaller than the viewport.
    FClient->resize(std::max(view.width(), p.right() + 1), std::max(view.height(), p.bottom() + 1));
}

void TFormPrintPreView::PaperImegeSizeSet()
{
    if (FPrinterKitError) return;
    // The paper leaves the shadow's strip free at the right and bottom: a panel 500 wide with a
    // shadow of 5 holds paper 495 wide. Relies on SetPreViewPaperSize having set both values.
    FPaper->setGeometry(0, 0, std::max(1, FPanel->width() - FKageWidth), std::max(1, FPanel->height() - FKageWidth));
    CalcImageSize(FTouBai ? FExtents.PaperHeight : FPaper->height());
    FPage->setGeometry(FImage.PageLeft, FImage.PageTop, std::max(1, FImage.PageWidth), std::max(1, FImage.PageHeight));
}

// Merely schedules repaints of panel and paper. The page is left out because it has to be rendered
// again by PaintPageArea.
void TFormPrintPreView::PaintPaperArea()
{
    FPanel->update();
    FPaper->update();
}

void TFormPrintPreView::paintBox(TPreviewBox& box, QPainter& p)
{
    switch (box.kind()) {
    case TPreviewBox::Panel:
        p.fillRect(box.rect(), box.palette().window());
        // The shadow is as large as the panel but moved by its width. The widget clips the excess
        // and the paper covers the rest, so a strip at the right and bottom stays visible.
        p.fillRect(QRect(QPoint(FKageWidth, FKageWidth), box.size()), ShadowColor);
        break;
    case TPreviewBox::Paper:
        p.fillRect(box.rect(), Qt::white);
        if (FActShowArea->isChecked()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            // The outline runs one pixel outside the page box, which would otherwise cover it: for
            // a box over pixels 20 to 119 the lines fall on 19 and 120.
            p.drawRect(FPage->geometry().adjusted(-1, -1, 0, 0));
        }
        break;
    case TPreviewBox::Page:
        // There is no image until the first rendering.
        if (!FPageImage.isNull()) p.drawImage(0, 0, FPageImage);
        break;
    }
}

// Returns false when the picture is too large or cannot be created. The previous image is then
// still in place and the caller chooses what to fall back to.
bool TFormPrintPreView::RenderPageImage()
{
    CalcImageSize(FTouBai ? FExtents.PaperHeight : FPaper->height());
    // A page picture beyond this counts as running out of graphics memory.
    constexpr qint64 MaxImageBytes = qint64(256) << 20;
    // Computed in 64 bits so that large sides cannot overflow, at 4 bytes per pixel. The limit is
    // 268435456 bytes: 8192 by 8192 pixels just fits, one more row does not.
    if (qint64(std::max(1, FImage.PageWidth)) * std::max(1, FImage.PageHeight) * 4 > MaxImageBytes) return false;
    QImage image(std::max(1, FImage.PageWidth), std::max(1, FImage.PageHeight), QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is converted or copied below.
        QPainter p(&image);
        if (!p.isActive()) return false;
        // DrawPage clears and frames this rectangle, so it must match the canvas; PrintExecute
        // sets it to the printed page instead.
        FCanvasRect = image.rect();
        DrawPage(p);
    }
    // Pages are drawn in colour in both modes; black and white is a conversion of the finished
    // picture.
    FPageImage = FBWMode ? image.convertToFormat(QImage::Format_Grayscale8) : image;
    FPage->update();
    return !FPageImage.isNull();
}

void TFormPrintPreView::PaintPageArea()
{
    // While printing, FImage and FCanvasRect hold printer sizes that a screen rendering would
    // overwrite.
    if (FPrinting || FPrinterKitError) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = RenderPageImage();
    QApplication::restoreOverrideCursor();
    UpdatePageActions();
    // StandardCommand comes back here through PaintPageArea. The flag ends the recursion if the
    // fitted picture fails as well.
    if (!ok && !FFallingBack) {
        // Too large an image for the memory at hand: back to the fitted view.
        FFallingBack = true;
        StandardCommand();
        FFallingBack = false;
    }
}

void TFormPrintPreView::UpdatePageActions()
{
    FActPrev->setEnabled(FCurrentPage > 1);
    FActNext->setEnabled(FCurrentPage < FPageCount);
}

void TFormPrintPreView::UpdateCaption() { setWindowTitle(PreviewCaption(FTitle, FCurrentPage, FPageCount)); }

void TFormPrintPreView::DrawNewPaper()
{
    if (FNeedPageCount) countPages();
    PaintPageArea();
}

// Finds the page total by a trial drawing: with FPageCounting set, DrawPage has to leave the total
// in FPageCount. The layout must be ready, as the pass renders a picture like any other.
void TFormPrintPreView::countPages()
{
    FPageCounting = true;
    FPageCount = FStartPage = FEndPage = FCurrentPage = FDrawingPageNo = 1;
    FActPrev->setEnabled(false);
    FActNext->setEnabled(false);
    PaintPageArea();
    FPageCounting = false;
    UpdateCaption();
    // FPageCount already holds this value; the call is needed for showing or hiding the paging
    // actions.
    SetPageCount(FPageCount);
}

// ---------------------------------------------------------------------------
// Drawing

void TFormPrintPreView::DrawPage(QPainter& c)
{
    // This base drawing has exactly one page. Overrides with more report their own total here.
    if (FPageCounting) {
        FPageCount = 1;
        FCurrentPage = 1;
    }
    c.setFont(FPrintFont);
    c.fillRect(FCanvasRect, Qt::white);
    if (FActShowArea->isChecked() && !FPrinting) {
        c.setPen(QPen(Qt::black, 1, Qt::DotLine));
        c.setBrush(Qt::NoBrush);
        // The frame lies one pixel outside the view area, so it does not run over the text, and it
        // is left out on paper.
        c.drawRect(QRect(FImage.ViewLeft - 1, FImage.ViewTop - 1, FImage.ViewWidth + 1, FImage.ViewHeight + 1));
    }
    DrawHeader(c);
    DrawFooter(c);
}

void TFormPrintPreView::DrawHeader(QPainter& c)
{
    // While pages are counted the total is not yet known, so header and footer are left out.
    if (FPageCounting || !FView.HeaderOn) return;
    const int h = FImage.HeaderHeight;
    if (h <= 0) return;
    const QFont saved = c.font();
    c.setPen(Qt::black);
    c.setBrush(Qt::white);
    // The rule lies at 80 percent of the header's height, and both texts stand on it: a header of
    // 50 puts it 40 below the view's top.
    const int line = FImage.ViewTop + RoundToInt(h * 0.8);
    const int right = FImage.ViewLeft + FImage.ViewWidth;
    const QString date = QDate::currentDate().toString(FormatSettings().ShortDateFormat);
    // The date is measured first because its width limits the title.
    SetFontPixelHeight(c, RoundToInt(h * 0.4));
    const int dateWidth = c.fontMetrics().horizontalAdvance(date);
    drawTextAt(c, FImage.ViewLeft, right, line, date, Qt::AlignRight);
    int th = RoundToInt(h * 0.8);
    SetFontPixelHeight(c, th);
    const int titleWidth = c.fontMetrics().horizontalAdvance(FTitle);
    // Shrinks a title that would not fit beside the date with a tenth to spare. With 400 pixels
    // free, a height of 40 and a title 500 wide, 550 exceeds 400, so the height becomes 400 * 40 /
    // 500 * 0.9, about 29. An empty title has width 0 and is kept out of the division.
    if (titleWidth > 0 && FImage.MainWidth - dateWidth < 1.1 * titleWidth) {
        th = RoundToInt(double(FImage.MainWidth - dateWidth) * th / titleWidth * 0.9);
        SetFontPixelHeight(c, th);
    }
    drawTextAt(c, FImage.MainLeft, FImage.MainLeft + FImage.MainWidth, line, FTitle, Qt::AlignHCenter);
    // The line grows with the header, 2 pixels at a height of 48, and is at least 1.
    c.setPen(QPen(Qt::black, std::max(1, RoundToInt(h / 24.0))));
    c.drawLine(FImage.ViewLeft, line, right, line);
    c.setFont(saved);
}

void TFormPrintPreView::DrawFooter(QPainter& c)
{
    if (FPageCounting || !FView.FooterOn) return;
    const int f = FImage.FooterHeight;
    if (f <= 0) return;
    const QFont saved = c.font();
    const int bottom = FImage.ViewTop + FImage.ViewHeight;
    const int top = bottom - f;
    const int right = FImage.ViewLeft + FImage.ViewWidth;
    c.setPen(Qt::black);
    SetFontPixelHeight(c, RoundToInt(f * 0.8));
    // The number comes from FDrawingPageNo, not from the page on screen, so a printed range can
    // carry its own numbers.
    drawTextAt(c, FImage.ViewLeft, right, bottom, PreviewFooterText(QDate::currentDate(), FDrawingPageNo, FPageCount),
               Qt::AlignRight);
    c.setPen(QPen(Qt::black, std::max(1, RoundToInt(f / 36.0))));
    c.drawLine(FImage.ViewLeft, top, right, top);
    c.setFont(saved);
}

// ---------------------------------------------------------------------------
// Showing and commands

void TFormPrintPreView::Prepare()
{
    // FormShow runs once, however often the window is shown again. From here on resizeEvent lays
    // out the paper; earlier resizes are ignored.
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TFormPrintPreView::showEvent(QShowEvent* event)
{
    TSimpleCommonForm::showEvent(event);
    Prepare();
}

void TFormPrintPreView::FormShow()
{
    if (FPrinterKitError) return;
    // Stored paper and margins come first, then the layout, then the count, since the counting
    // pass draws with those sizes.
    LoadSettei();
    FCurrentPage = 1;
    FDrawingPageNo = 1;
    SetPreViewPaperSize();
    PaperImegeSizeSet();
    if (FNeedPageCount) {
        countPages();
        FNeedPageCount = false;
    }
    // Draws again after the count, as the counting pass leaves out header and footer.
    PaintPageArea();
    UpdateCaption();
}

void TFormPrintPreView::resizeEvent(QResizeEvent* event)
{
    TSimpleCommonForm::resizeEvent(event);
    if (!FShown || FPrinterKitError) return;
    // The fitted view is scaled to the new window. A zoomed or full-size picture keeps its size
    // and is only centred again, so it need not be rendered.
    if (FMagCount == 0 && !FTouBai) {
        SetPreViewPaperSize();
        PaperImegeSizeSet();
        PaintPageArea();
    } else {
        const QSize view = FScroll->viewport()->size();
        QRect p = FPanel->geometry();
        // A panel 500 wide in a view of 900 starts at 200; one wider than the view starts at 0 and
        // is scrolled.
        p.moveTo(std::max(0, (view.width() - p.width()) / 2), std::max(0, (view.height() - p.height()) / 2));
        FPanel->setGeometry(p);
        fitScrollArea();
    }
}

void TFormPrintPreView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TSimpleCommonForm::keyPressEvent(event);
}

// Queued, so the handler that asks for the close can finish first.
void TFormPrintPreView::PostClose() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

void TFormPrintPreView::PrintCommand()
{
    if (FPageCount == 0) {
        zk::showMessage(QStringLiteral("印刷するものがありません。"), zk::MsgType::Warning);
        return;
    }
    int from = 1, to = FPageCount;
    // Cancelling leaves the range as it was. Printer changes made in this dialog are picked up at
    // the start of PrintExecute.
    if (!FPrinter.PrintDialog(this, 1, FPageCount, from, to)) return;
    FStartPage = from;
    FEndPage = to;
    if (FPrinter.CanColor()) FPrinter.SetColor(!FBWMode);
    // The preview closes itself only after a successful print; otherwise it stays open.
    if (PrintExecute()) done(QDialog::Accepted);
}

bool TFormPrintPreView::PrintExecute()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Set before the steps below, so that a PaintPageArea they lead to does nothing.
    FPrinting = true;
    bool ok = false;
    try {
        AfterPrinterChanged();
        PaperChanged();
        LoadSettei();
        // Must be the last sizing step: PaperChanged and LoadSettei can set FImage back to screen
        // scale, while printing needs one unit per printer dot.
        CalcImageSize(FExtents.PaperHeight);
        if (QPainter* canvas = FPrinter.BeginDoc(FTitle)) {
            QFont printerFont = canvas->font();
            printerFont.setPointSize(FPrintFontSize);
            canvas->setFont(printerFont);
            FCanvasRect = QRect(0, 0, FExtents.PageWidth, FExtents.PageHeight);
            // Called once for the whole job. A DrawPage with several pages goes through FStartPage
            // to FEndPage and starts the new sheets itself.
            DrawPage(*canvas);
            FPrinter.EndDoc();
            ok = true;
        }
    } catch (...) {
        // The job is closed and flag and cursor are reset before the exception goes on; a flag
        // left set would stop the preview from painting.
        FPrinter.EndDoc();
        FPrinting = false;
        QApplication::restoreOverrideCursor();
        throw;
    }
    FPrinting = false;
    QApplication::restoreOverrideCursor();
    // Returns FImage to screen scale and renders the page again, now that FPrinting is off.
    PaperImegeSizeSet();
    PaintPageArea();
    if (!ok) zk::showError(QStringLiteral("印刷を開始できませんでした。"));
    return ok;
}

// The caller owns the dialog. The target is set before ConfigurePageSetDlg gets to adjust it.
std::unique_ptr<TPageSetDlg> TFormPrintPreView::MakePageSetDlg()
{
    auto dialog = std::make_unique<TPageSetDlg>(this);
    dialog->SetTarget(this);
    ConfigurePageSetDlg(*dialog);
    return dialog;
}

// The temporary owner lives until exec returns, then deletes the dialog.
void TFormPrintPreView::PageSetupCommand() { MakePageSetDlg()->exec(); }

void TFormPrintPreView::PrinterSetupCommand()
{
    if (!FPrinter.SetupDialog(this)) return;
    // Orientation and paper number are taken over first; PaperChanged then lays out the sheet,
    // which is also needed when only the size changed.
    AfterPrinterChanged();
    PaperChanged();
    DrawNewPaper();
}

void TFormPrintPreView::ToubaiCommand()
{
    // FMagCount keeps its value, so a later zoom leaves full size and steps on from there.
    FTouBai = true;
    SetPreViewPaperSize();
    PaperImegeSizeSet();
    PaintPageArea();
}

// Returns to the fitted view, where FMagCount is 0. It is also the way back when a picture proves
// too large.
void TFormPrintPreView::StandardCommand()
{
    FMagCount = 0;
    FTouBai = false;
    SetPreViewPaperSize();
    PaperImegeSizeSet();
    PaintPaperArea();
    PaintPageArea();
}

void TFormPrintPreView::SetBWMode(bool bw)
{
    // Checking the action from code does not trigger it, so this method is not entered again.
    FBWMode = bw;
    (bw ? FActBW : FActColor)->setChecked(true);
    if (FPrinting || FPrinterKitError || RenderPageImage()) return;
    // Too large a picture in colour: the fitted view, else black and white.
    if (zk::prompt().ask(QStringLiteral("画像が大きすぎます。画面のサイズに調整しますか？"), zk::MsgType::Confirmation,
                         {zk::MsgButton::Yes, zk::MsgButton::Cancel}, zk::MsgButton::Yes) == zk::MsgButton::Yes) {
        FMagCount = 0;
        FTouBai = false;
        SetPreViewPaperSize();
        PaperImegeSizeSet();
        if (RenderPageImage()) return;
        zk::showMessage(QStringLiteral("画像が大きすぎます。白黒表示します"), zk::MsgType::Information);
    }
    // Reached when the user declines or the fitted colour picture fails too.
    FBWMode = true;
    FActBW->setChecked(true);
    StandardCommand();
}

void TFormPrintPreView::PrevPageCommand()
{
    if (FCurrentPage > 1) --FCurrentPage;
    // Keeps the footer's page number in step with the page shown. On the first page the command
    // merely repaints.
    FDrawingPageNo = FCurrentPage;
    UpdatePageActions();
    PaintPaperArea();
    PaintPageArea();
    UpdateCaption();
}

void TFormPrintPreView::NextPageCommand()
{
    if (FCurrentPage < FPageCount) ++FCurrentPage;
    FDrawingPageNo = FCurrentPage;
    UpdatePageActions();
    PaintPaperArea();
    PaintPageArea();
    UpdateCaption();
}

void TFormPrintPreView::FontSelectCommand()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FPrintFont, this);
    if (ok) FontChosen(chosen);
}

void TFormPrintPreView::FontChosen(const QFont& font)
{
    FPrintFont = font;
    PaintPageArea();
}

void TFormPrintPreView::ZoomIn(QPoint panelPoint)
{
    if (FMagCount >= MaxMagCount) return;
    FTouBai = false;
    FMagCount = ZoomInStep(FMagCount);
    // Zooming in from a reduced size can arrive at 0, the fitted view, which has its own layout
    // without scroll bars.
    if (FMagCount == 0) return StandardCommand();
    SetPreViewPaperSize();
    PaperImegeSizeSet();
    if (!RenderPageImage()) {
        // Steps back to the size before, so the view is not left at one that cannot be drawn.
        FMagCount = ZoomOutStep(FMagCount);
        SetPreViewPaperSize();
        PaperImegeSizeSet();
        PaintPageArea();
        zk::showMessage(QStringLiteral("これ以上大きくできません"), zk::MsgType::Information);
        return;
    }
    UpdatePageActions();
    // The clicked point stays under the view's centre.
    const QPoint target = FPanel->pos() + panelPoint * 2 - QPoint(FScroll->viewport()->width(), FScroll->viewport()->height()) / 2;
    // The picture doubles, so the point's position does too, less half the viewport: a click at
    // 300 with the panel at 0 and a view 800 wide scrolls to 600 - 400 = 200. Scroll bars clamp
    // values out of range.
    FScroll->horizontalScrollBar()->setValue(target.x());
    FScroll->verticalScrollBar()->setValue(target.y());
}

void TFormPrintPreView::ZoomOut(QPoint panelPoint)
{
    // The lower limit does not hold at full size, where leaving that mode is itself a step.
    if (FMagCount <= MinMagCount && !FTouBai) return;
    FTouBai = false;
    FMagCount = ZoomOutStep(FMagCount);
    if (FMagCount == 0) return StandardCommand();
    SetPreViewPaperSize();
    PaperImegeSizeSet();
    PaintPageArea();
    // The mirror of ZoomIn, with the position halved: a click at 600 in a view 800 wide gives 300
    // - 400 = -100, which the scroll bar turns into 0.
    const QPoint target = FPanel->pos() + panelPoint / 2 - QPoint(FScroll->viewport()->width(), FScroll->viewport()->height()) / 2;
    FScroll->horizontalScrollBar()->setValue(target.x());
    FScroll->verticalScrollBar()->setValue(target.y());
}

void TFormPrintPreView::pageMouse(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint panelPoint)
{
    FPage->hide();
    // The left button zooms in; the right one, or the left with Alt, zooms out. Other buttons
    // change nothing.
    if (button == Qt::LeftButton && !(mods & Qt::AltModifier))
        ZoomIn(panelPoint);
    else if (button == Qt::RightButton || button == Qt::LeftButton)
        ZoomOut(panelPoint);
    FPage->setCursor(Qt::SizeAllCursor);
    FPage->show();
}

void SetFontPixelHeight(QPainter& c, int height)
{
    QFont f = c.font();
    // Qt does not accept a pixel size of 0 or less, which rounding can give for a very low header
    // or footer.
    f.setPixelSize(std::max(1, height));
    c.setFont(f);
}
