/*
 * Previews and prints one chart as a single page with a date footer. Painting sets up page 1 when
 * there are no pages yet and hides the paging commands. DrawPage hands the main area to PrintChart
 * and then adds the footer. PrintChart works on the live chart, so it resizes it for the drawing
 * and puts its size back afterwards.
 */
#include "FormPrintPreViewChart.h"

#include "PageSetDlg.h"
#include "PreviewLayout.h"

#include <QChart>
#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>

void PrintChart(QChart& chart, QPainter& canvas, const QRect& target)
{
    if (target.isEmpty()) return;
    // The chart lays itself out at its own height with the target's shape,
    // then the picture is scaled onto the target.
    const QSizeF saved = chart.size();
    const double h = saved.height() > 10 ? saved.height() : 400;
    // For a 2000 by 1000 target and a chart 500 high the layout is 1000 by 500, so the render
    // scales by 2 both ways and nothing is distorted.
    const QSizeF shape(h * target.width() / target.height(), h);
    std::unique_ptr<QGraphicsScene> own;
    QGraphicsScene* scene = chart.scene();
    if (!scene) {
        // Rendering goes through a scene, so a chart without one gets a temporary one. addItem
        // makes that scene the chart's owner; without the removeItem at the end, destroying the
        // scene would delete the caller's chart.
        own = std::make_unique<QGraphicsScene>();
        own->addItem(&chart);
        scene = own.get();
    }
    chart.resize(shape);
    scene->render(&canvas, target, chart.sceneBoundingRect(), Qt::IgnoreAspectRatio);
    chart.resize(saved);
    if (own) own->removeItem(&chart);
}

TFormPrintPreViewChart::TFormPrintPreViewChart(QWidget* parent, TMyRegistryIniFile* settings)
    : TFormPrintPreView(parent, settings)
{
    SetLandscape(true);
    SetSaveSection(QStringLiteral("PreViewHyouFrameChart"));
}

TFormPrintPreViewChart::~TFormPrintPreViewChart() { TargetChart = nullptr; }

void TFormPrintPreViewChart::FormShow()
{
    if (PrinterKitError()) return;
    if (Settings().SectionKeyCount(SaveSection()) == 0)
        SaveSettei(PaperSizes::A4, TMarginsMM{10, 30, 10, 10, 0, 8}, false, true, false);
    TFormPrintPreView::FormShow();
}

void TFormPrintPreViewChart::ConfigurePageSetDlg(TPageSetDlg& dialog)
{
    dialog.SetTitleGroupVisible(false);
    dialog.SetFooterGroupVisible(false);
}

void TFormPrintPreViewChart::PaintPageArea()
{
    if (!TargetChart || Printing() || PrinterKitError()) return;
    SetDrawingPageNo(CurrentPage());
    if (PageCount() == 0) {
        SetPageCount(1);
        SetCurrentPage(1);
        SetDrawingPageNo(1);
    }
    const bool ok = RenderPageImage();
    UpdatePageActions();
    SetPagingVisible(false);
    if (!ok) StandardCommand();
}

void TFormPrintPreViewChart::DrawPage(QPainter& c)
{
    if (!Printing()) c.fillRect(CanvasRect(), Qt::white);
    const TImageSizes& s = Sizes();
    if (TargetChart) PrintChart(*TargetChart, c, QRect(s.MainLeft, s.MainTop, s.MainWidth, s.MainHeight));
    DrawFooter(c);
}

void TFormPrintPreViewChart::DrawFooter(QPainter& c)
{
    if (PageCounting() || !FooterOn()) return;
    const TImageSizes& s = Sizes();
    const QFont saved = c.font();
    QFont f = PrintFont();
    f.setPointSize(9);
    // The font must be at 9 points when AskDrawFontHeight reads it, as setPixelSize then replaces
    // the point size.
    f.setPixelSize(std::max(1, AskDrawFontHeight(f)));
    c.setFont(f);
    c.setPen(Qt::black);
    const int bottom = s.ViewTop + s.ViewHeight;
    const int h = c.fontMetrics().height();
    c.drawText(QRect(s.ViewLeft, bottom - h, s.ViewWidth, h), Qt::AlignRight | Qt::AlignBottom | Qt::TextDontClip,
               ChartFooterText(QDate::currentDate()));
    c.setFont(saved);
}
