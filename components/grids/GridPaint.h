#pragma once
// Small painting helpers of the grids, in the pixel conventions of their
// cell rules: a rectangle's Right and Bottom are exclusive (x + width,
// y + height), and a line from A to B covers A but not B.
#include <QColor>
#include <QPoint>
#include <QRect>

#include <initializer_list>

class QPainter;

namespace GridPaint {

constexpr int Right(const QRect& r) { return r.x() + r.width(); }
constexpr int Bottom(const QRect& r) { return r.y() + r.height(); }
// The rectangle from (left, top) to (right, bottom), both exclusive ends.
inline QRect FromEdges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// A horizontal or vertical line of one pixel from `from` up to, not
// including, `to` (other directions: a plain line).
void Line(QPainter& p, QPoint from, QPoint to, const QColor& color);
// Lines through the points in turn, each without its end point.
void Polyline(QPainter& p, std::initializer_list<QPoint> points, const QColor& color);
// A raised or lowered frame `width` pixels wide just inside `rect`: the top
// and left edges in `topLeft`, the bottom and right ones in `bottomRight`.
void Frame3D(QPainter& p, const QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width);
// One pixel outline just inside `rect`.
void FrameRect(QPainter& p, const QRect& rect, const QColor& color);
// A two-colour gradient filling `rect`: from top to bottom when vertical,
// else from left to right.
void Gradient(QPainter& p, const QRect& rect, const QColor& from, const QColor& to, bool vertical);
// The dotted focus mark just inside `rect`.
void FocusRect(QPainter& p, const QRect& rect);

}  // namespace GridPaint
