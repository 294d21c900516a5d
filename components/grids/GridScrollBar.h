#pragma once
// The grids' vertical scroll bar. At rest (no pointer over it, nothing
// pressed) it is painted in bands of at most 95 rows: the raster engine hands
// a fill or a stroked line of 96 spans or more to the global thread pool and
// blocks until the pool is done, and for a bar 16 pixels wide the wake-ups of
// those threads cost far more than the drawing (most of a table's repaint on
// a loaded machine). The pixels are the same; a hovered or pressed bar, and a
// horizontal one, paint as Qt does.
#include <QScrollBar>

class TGridScrollBar : public QScrollBar {
    Q_OBJECT
public:
    using QScrollBar::QScrollBar;
    // The longest band drawn at once.
    static constexpr int kBand = 95;

protected:
    void paintEvent(QPaintEvent* event) override;
};
