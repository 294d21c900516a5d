#pragma once
// The printed overview list: the grid's shown columns and rows on A4 pages
// under the caption "ずみか君　一覧", in font size 8 with both grid lines,
// the columns scaled to fit the page width, the column captions on every
// page (the band headers are not printed).
#include "FormPrintPreView.h"
#include "LrpTypes.h"

class TFormItiranPreView : public TFormPrintPreView {
    Q_OBJECT
public:
    TFormItiranPreView(IGridTableView& view, QWidget* parent = nullptr);

    void DrawPage(QPainter& canvas) override;
    // Rows that fit on one page.
    int RowsPerPage() const { return FRowsPerPage; }
    // Prints every page into a PDF file; false when that failed.
    bool WritePdf(const QString& fileName);

private:
    void drawList(QPainter& c, int page);
    IGridTableView& FView;
    int FRowsPerPage = 1;
};
