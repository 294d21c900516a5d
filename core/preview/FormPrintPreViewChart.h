#pragma once
// TFormPrintPreViewChart: the print preview of one chart, drawn into the
// page's main area with a small print-date footer.
#include "FormPrintPreView.h"

#include <QPointer>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

class TFormPrintPreViewChart : public TFormPrintPreView {
    Q_OBJECT
public:
    explicit TFormPrintPreViewChart(QWidget* parent = nullptr, TMyRegistryIniFile* settings = nullptr);
    ~TFormPrintPreViewChart() override;

    // The chart to print; not owned.
    QPointer<QChart> TargetChart;

    void PaintPageArea() override;
    void DrawPage(QPainter& canvas) override;
    void DrawFooter(QPainter& canvas) override;

protected:
    void FormShow() override;
    void ConfigurePageSetDlg(TPageSetDlg& dialog) override;
};

// Draws the chart into `target` of the canvas, its shapes stretched to the
// rectangle and its texts at the chart's own sizes scaled with it.
void PrintChart(QChart& chart, QPainter& canvas, const QRect& target);
