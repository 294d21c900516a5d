#pragma once
// The printed overview list: the grid's banded records on A4 pages under the
// caption "ずみか君　一覧", in font size 8 with both grid lines, the bands
// scaled to fit the page width, the column captions laid out as the record
// on every page (the band headers are not printed).
#include "FormPrintPreView.h"

class TBandedGrid;

class TFormItiranPreView : public TFormPrintPreView {
    Q_OBJECT
public:
    TFormItiranPreView(const TBandedGrid& grid, int recordCount, QWidget* parent = nullptr);

    void DrawPage(QPainter& canvas) override;
    // Records that fit on one page.
    int RowsPerPage() const { return FRowsPerPage; }
    // Prints every page into a PDF file; false when that failed.
    bool WritePdf(const QString& fileName);

private:
    void drawList(QPainter& c, int page);
    const TBandedGrid& FGrid;
    int FRecordCount = 0;
    int FRowsPerPage = 1;
};
