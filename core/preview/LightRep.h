#pragma once
// The small report kit the report frames draw with, over QPainter: a page
// of paper in report units (1/96 inch) with its margins, orientation and
// print shift, drawn one numbered page at a time into a canvas of a given
// width, and the boxes and texts the frames are made of.
#include "LrpLayout.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <functional>

class QPainter;

// Report units per inch.
inline constexpr int LrUnitsPerInch = 96;
// Millimetres in report units.
double LrUnitsFromMM(double mm);

class TLightRep {
public:
    TLrPaper Paper = TLrPaper::A4;
    bool Landscape = false;
    int MarginTop = 40, MarginLeft = 78, MarginRight = 30, MarginBottom = 40;
    double ShiftX = 0, ShiftY = 0;  // mm, applied when printing
    // The outline drawn around the printable part of the page.
    TLrLines Outline;
    QColor OutlineColor{0x00, 0x00, 0x80};

    // The paper in report units (turned in landscape).
    int Width() const;
    int Height() const;
    // The area inside the margins.
    QRect Body() const { return QRect(MarginLeft, MarginTop, Width() - MarginLeft - MarginRight, Height() - MarginTop - MarginBottom); }
    // The page number being drawn.
    int CurrentPage() const { return FCurrentPage; }
    // Draws one page in report units.
    std::function<void(QPainter& p, int page)> OnPrintPage;
    // Draws page `page` into a canvas whose paper is `width` units wide, its
    // corner at `paperOrigin`; print mode shifts the picture by ShiftX, ShiftY.
    void DrawPage(QPainter& canvas, int page, int width, bool printMode, QPointF paperOrigin = {});

private:
    int FCurrentPage = 0;
};

// A colour laid out $00BBGGRR.
QColor LrColor(unsigned bgr);
// The pen width of a line style in report units; 0 for none.
double LrLineWidth(TLrLine line);
// The four sides of a box in one colour.
void LrDrawLines(QPainter& p, const QRectF& r, const TLrLines& lines, const QColor& color);
// A text inside a box, `margin` units from the aligned side, vertically
// centred unless `vAlign` says otherwise; clipped to the box.
void LrDrawText(QPainter& p, const QRectF& r, const QString& text, Qt::Alignment align, const QFont& font,
                const QColor& color, int margin, Qt::Alignment vAlign = Qt::AlignVCenter, bool wrap = false);
// The report font: a face and a height in units.
QFont LrFont(int height, bool bold = false, const QString& family = QStringLiteral("ＭＳ Ｐ明朝"));
