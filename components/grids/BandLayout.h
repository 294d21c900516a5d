#pragma once
// The layout of a banded record: the record's columns sit in bands side by
// side, and inside a band in up to three rows, several columns beside one
// another in a row. A column may be more than one line high. Rows whose
// columns are all hidden take no room, and a band without a shown column
// takes none either. Every band is as high as the record: a band of fewer
// lines than the tallest one shares the record's height out among its rows
// by their lines. A band is as wide as its widest row; the other rows widen
// their columns in proportion to fill it. Pure geometry: no window.
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

struct TBandColumn {
    QString FieldName;     // empty for a column of fixed text
    QString Caption;       // the header's text
    QString Text;          // the fixed text of an unbound column
    int Band = 0;
    int Row = 0;           // 0 .. 2 within its band
    int Lines = 1;         // how many lines high
    int Width = 64;        // in pixels, before the row is widened
    bool Visible = true;
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Merged = false;   // equal values of neighbouring records form one cell
    int RightLineTop = 0;  // the right-edge line starts this far below the top
};

struct TBandDef {
    bool Fixed = false;   // stays on the left when the rest scrolls
    bool Visible = true;
};

// A shown column placed inside its band's rectangle.
struct TBandCell {
    int Column = -1;  // index into TBandLayout::Columns
    int ShownBand = -1;
    QRect Rect;       // relative to the band's top-left corner
};

class TBandLayout {
public:
    std::vector<TBandDef> Bands;
    std::vector<TBandColumn> Columns;

    TBandColumn* Find(const QString& fieldName);
    const TBandColumn* Find(const QString& fieldName) const;
    // Shows or hides a column; false when there is none of that name.
    bool SetVisible(const QString& fieldName, bool on);
    void SetLines(const QString& fieldName, int lines);

    // The bands that take room, in order (indexes into Bands).
    std::vector<int> ShownBands() const;
    // The shown columns' indexes of a band, row by row (empty rows left out).
    std::vector<std::vector<int>> BandRows(int band) const;
    // Lines of a band: the sum over its shown rows of each row's tallest column.
    int BandLines(int band) const;
    // Lines of the record: those of its tallest band (at least 1).
    int RecordLines() const;
    // The widest row's width (sum of its columns' widths).
    int BandWidth(int band) const;
    // The shown bands' field names as text, one band per entry, rows split by
    // " / " and columns of a row by ",", a column of more than one line with
    // "*" and its lines (what a test compares).
    QStringList Describe() const;

    // The shown columns of a band laid out in a band of Width × Height pixels.
    std::vector<TBandCell> Place(int band, int width, int height) const;
};

// Whether a record's value of a merged column is written: the first record
// of a run of equal values, or the first on screen.
inline bool MergedCellShowsText(int row, int topRow, bool sameAsAbove) { return row <= topRow || !sameAsAbove; }
// Whether a record's merged cell closes with a line below: only the last of a run.
inline bool MergedCellClosesBelow(bool sameAsBelow) { return !sameAsBelow; }

// A grid drawn as bands keeps its layout in the property "BandLayout", so
// that what reads the grid from outside (the widget probe) finds the cells
// it draws.
Q_DECLARE_METATYPE(TBandLayout)
