#pragma once
// Small routines on controls that many windows share: focusing a control
// only when it can be seen, grid fonts and columns, one mouse handler for a
// whole window, and the year and month pick lists.
#include <QDate>
#include <QFont>
#include <QString>

#include <functional>

class QComboBox;
class QMouseEvent;
class QWidget;
class TMyDBGrid;

// A control that the input assistant serves: SetOnMouseDownAll leaves it
// (and its children) alone while it answers True.
class ISelecterTargetInterface {
public:
    virtual ~ISelecterTargetInterface() = default;
    virtual bool IsSelecterTarget() = 0;
};

// When the control is in a window and showing, focuses it if it can take
// the focus; whether it has the focus then. The reason reaches the control
// (Tab and Backtab select an edit's text).
bool SetFocusIfShowing(QWidget* Control, Qt::FocusReason Reason = Qt::OtherFocusReason);

// Shows or hides the grid's column of that field, when it has one.
void SetGridColumnVisible(TMyDBGrid* Grid, const QString& FieldName, bool Visible);
// The grid, its titles and every column and column title take the font.
void SetDBGridFont(TMyDBGrid* Grid, const QFont& Font);

// A mouse-press handler for a control and, through it, its children: a
// control gets it unless it has one already, the filter answers False for
// it or it is a selecter target that answers True. A control left out keeps
// its children out too. The handler runs before the control's own press.
using TMouseDownHandler = std::function<void(QWidget* Sender, QMouseEvent* Event)>;
using TMouseDownFilter = std::function<bool(QWidget* Control)>;
void SetOnMouseDownAll(QWidget* Control, const TMouseDownFilter& Filter, const TMouseDownHandler& Handler);
// The control was given a handler by SetOnMouseDownAll.
bool HasOnMouseDown(const QWidget* Control);

// ---- pick lists; the box's signals are blocked while it is filled.
// This year - Before to this year + After, each year as text and number;
// Year selected (this year when 0), typed into an editable box when it is
// not listed.
void SetYearComboItems(QComboBox* Box, int Before, int After, int Year);
// The same list without a selection, for a grid column's editor; a Year
// other than 0 stands in for this year (the book's fiscal year).
void SetYearComboProperties(QComboBox* Box, int Before, int After, int Year = 0);
// The twelve months of a fiscal year that closes with SimeTuki (1 to 12
// when it is 12), each as text and number; Month selected (this month when 0).
void SetMonthComboItems(QComboBox* Box, int SimeTuki, int Month);
void SetMonthComboProperties(QComboBox* Box, int SimeTuki);
// An empty item (number 0), then Count months "yyyy/M" with the first day
// as the item's date: from Start's month, or without a Start from the month
// Count / 2 months before this one.
void SetMonthListItems(QComboBox* Box, int Count, const QDate& Start);
// Selects the first item whose number (item data) equals the value; false
// when there is none.
bool SelectComboObject(QComboBox* Box, int Value);
