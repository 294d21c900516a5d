#pragma once
// The band-header row above the journal-line grid: one band per shown
// column (the reserve style puts every column into band 0), each with a
// text that the remembered values fill and that takes clicks. A band is as
// wide as its column; dragging a band's right edge sizes that column. The
// bands of the grid's frozen columns stay in place when it scrolls sideways.
#include "DataGrid.h"
#include "MeisaiGridRules.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class TMyDBGrid;

struct TMeisaiBand {
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Visible = false;
    bool Fixed = false;  // fixed to the left of the view
    int Tag = -1;        // the tool-button entry it shows
    std::vector<int> Columns;  // the grid columns it holds
};

class TMeisaiBandHeader : public QWidget {
    Q_OBJECT
public:
    explicit TMeisaiBandHeader(TMyDBGrid& grid, QWidget* parent = nullptr);

    static constexpr int BandCount() { return MeisaiBandCount; }
    TMeisaiBand& Band(int band) { return FBands.at(size_t(band)); }
    const TMeisaiBand& Band(int band) const { return FBands.at(size_t(band)); }
    // Every band hidden, empty, not fixed and holding no column.
    void Reset();
    // The band that holds a grid column; -1 for none.
    int BandOfColumn(int column) const;
    // A shown band's width: the sum of its shown columns' widths while the
    // band headers are shown, else 0 (the band is sized by its column).
    int BandWidth(int band) const;
    void SetBandText(int band, const QString& text);
    // The band under a point of this widget; -1 for none.
    int BandAt(const QPoint& p) const;
    QRect BandRect(int band) const;

    // Band headers shown (the remembered values); off gives every band width 0.
    bool ControlBtn() const { return FControlBtn; }
    void SetControlBtn(bool on);

    std::function<void(int band)> OnBandHeaderClick;
    // A band's width was changed by dragging its edge (its columns resized).
    std::function<void(int band)> OnBandResized;
    // A look's own drawing of a band header in place of the gradient; unset: the gradient.
    std::function<void(QPainter& painter, const QRect& rect, const TMeisaiBand& band, THeaderCellState state)>
        OnDrawBand;
    THeaderCellState BandState(int band) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    int edgeAt(const QPoint& p) const;
    // A band whose columns are the grid's frozen columns stays in place.
    bool bandFrozen(int band) const;
    // Where the frozen bands end in this widget; -1 without any.
    int frozenRight() const;
    int gridOffset() const;

    TMyDBGrid& FGrid;
    std::array<TMeisaiBand, MeisaiBandCount> FBands;
    bool FControlBtn = true;
    int FDragBand = -1;
    int FHotBand = -1, FPressedBand = -1;
    int FDragStartX = 0, FDragStartWidth = 0;
};
