/*
 * Turns paper sizes into report units and draws a page by scaling the painter, so a frame lays out
 * in fixed units whatever the canvas width. DrawPage sets up the transform, runs the frame's
 * OnPrintPage and puts the outline on top; the frame in turn paints with the Lr helpers.
 * LrDrawText restores the painter's state, while LrDrawLines leaves its last pen set.
 */
#include "LightRep.h"

#include <QPainter>

#include <cmath>

double LrUnitsFromMM(double mm) { return mm * LrUnitsPerInch / 25.4; }

namespace {
QSizeF paperMM(TLrPaper paper)
{
    switch (paper) {
    case TLrPaper::A3: return {297, 420};
    case TLrPaper::A4: return {210, 297};
    case TLrPaper::A5: return {148, 210};
    case TLrPaper::B4: return {257, 364};
    case TLrPaper::B5: return {182, 257};
    case TLrPaper::None: break;
    }
    // None is measured as A5, the paper whose number LrpPaperNo also gives it.
    return {148, 210};
}
}  // namespace

int TLightRep::Width() const
{
    const QSizeF s = paperMM(Paper);
    return int(std::lround(LrUnitsFromMM(Landscape ? s.height() : s.width())));
}

int TLightRep::Height() const
{
    const QSizeF s = paperMM(Paper);
    return int(std::lround(LrUnitsFromMM(Landscape ? s.width() : s.height())));
}

void TLightRep::DrawPage(QPainter& canvas, int page, int width, bool printMode, QPointF paperOrigin)
{
    FCurrentPage = page;
    canvas.save();
    const double scale = double(width) / std::max(1, Width());
    // The order matters: the origin is in canvas units, so it comes before the scaling; the print
    // shift follows the scaling and so stays true to millimetres on the paper.
    canvas.translate(paperOrigin);
    canvas.scale(scale, scale);
    if (printMode) canvas.translate(LrUnitsFromMM(ShiftX), LrUnitsFromMM(ShiftY));
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    // The callback must balance its own saves and restores, as the outline relies on this
    // transform.
    if (OnPrintPage) OnPrintPage(canvas, page);
    LrDrawLines(canvas, Body(), Outline, OutlineColor);
    canvas.restore();
}

// For example 0xC08080 becomes red 0x80, green 0x80 and blue 0xC0.
QColor LrColor(unsigned bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

double LrLineWidth(TLrLine line)
{
    switch (line) {
    case TLrLine::None: return 0;
    case TLrLine::Half: return 0.35;
    case TLrLine::SingleHalf: return 0.6;
    case TLrLine::Single: return 1.0;
    }
    return 0;
}

void LrDrawLines(QPainter& p, const QRectF& r, const TLrLines& lines, const QColor& color)
{
    auto side = [&](TLrLine style, QPointF a, QPointF b) {
        const double w = LrLineWidth(style);
        if (w <= 0) return;
        QPen pen(color, w);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(a, b);
    };
    side(lines.Left, r.topLeft(), r.bottomLeft());
    side(lines.Top, r.topLeft(), r.topRight());
    side(lines.Right, r.topRight(), r.bottomRight());
    side(lines.Bottom, r.bottomLeft(), r.bottomRight());
}

void LrDrawText(QPainter& p, const QRectF& r, const QString& text, Qt::Alignment align, const QFont& font,
                const QColor& color, int margin, Qt::Alignment vAlign, bool wrap)
{
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.setClipRect(r);
    p.setFont(font);
    p.setPen(color);
    QRectF t = r;
    if (align & Qt::AlignRight)
        t.setRight(t.right() - margin);
    else if (!(align & Qt::AlignHCenter))
        t.setLeft(t.left() + margin);
    int flags = int((align & Qt::AlignHorizontal_Mask) | vAlign);
    if (wrap) flags |= Qt::TextWordWrap;
    p.drawText(t, flags, text);
    p.restore();
}

QFont LrFont(int height, bool bold, const QString& family)
{
    QFont f(family);
    // The sign is dropped, so -15 and 15 give the same size, and the floor of 1 is there because
    // Qt refuses a pixel size of zero.
    f.setPixelSize(std::max(1, std::abs(height)));
    f.setBold(bold);
    return f;
}
