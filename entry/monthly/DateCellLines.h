#pragma once
// Where the two lines of a day's cell in the table's date row go: the date
// at the top, the day's name (holiday, closing day, weekday) below it in a
// smaller font. The name takes only the room the date leaves: its font
// shrinks until it fits that room, a name still too wide is shortened with
// an ellipsis, and with no room left it is not drawn, so the two lines never
// meet, whatever the column's width, the row's height or the table's font.
#include <QFont>
#include <QRect>
#include <QString>

struct TDateCellLines {
    QRect Date;         // the date's line
    QRect Name;         // the name's line; empty: the name is not drawn
    QFont NameFont;
    QString NameText;   // the name as drawn (shortened when too wide)
};

// `inner`: the cell's text area. `nameFont`: the name's font before fitting.
TDateCellLines PlaceDateCellLines(const QRect& inner, const QFont& dateFont, const QFont& nameFont,
                                  const QString& name);

// The name's font before fitting: the date's, two points smaller for a short
// name, one for a long one (a font sized in pixels keeps its size).
QFont DateCellNameFont(const QFont& dateFont, const QString& name);
