#pragma once
// The arithmetic and texts of the choice grid and the sub-item panel, apart
// from their widgets: layout counts, what a press on the header strip does,
// the search box limit, the text of a panel and the information line.
#include "Currency.h"
#include "DefineUnit.h"

#include <QString>
#include <QVariant>

namespace SelecterGridRules {

// The nearest whole number, halves to the even one.
int RoundHalfEven(double v);
// length / unit rounded that way, at least 1 (1 also for a unit of 0).
int LayoutCount(int length, int unit);

enum THeaderPress { hpNone, hpFewerRows, hpMoreRows };
// A press at x on the header section of width w: the left half takes a row
// away (taller panels), the right half adds one, the 5 pixels at either end
// do nothing; a row is never added when rows would get lower than 14 pixels.
THeaderPress HeaderPress(int x, int w, int gridHeight, int rowCount);
inline constexpr int MinPanelHeight = 14;

// The search box's limit: two below the name length of the item.
int SearchBoxLimit(TSelecterItem item);

// The text of a panel: tax handlings and the reserve mark by name, else the
// name; "code: " first in code-input mode.
QString PanelText(TSelecterItem item, int code, const QString& name, bool codeInput);

// The information line of an item: amount (rounded to whole units in the
// choice grid), quantity when the screen uses them, tax handling and rate.
QString InfoLine(zk::Currency gaku, bool roundGaku, bool useQuantity, double quantity, const QVariant& zeiAtukai,
                 const QVariant& zeiRitu);

}  // namespace SelecterGridRules
