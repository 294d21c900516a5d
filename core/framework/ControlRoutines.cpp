/*
 * Helpers for focus, grid columns and fonts, mouse-press hooks on whole widget trees, and year and
 * month pick lists. The hooks are event filters, with a property on each hooked control marking it
 * so that a repeated call does not hook it twice. The pick lists store their value as item data
 * beside the text, and selection searches that data rather than the text. Filling runs with the
 * box's signals blocked, so slots connected to the box do not see the intermediate states.
 */
#include "ControlRoutines.h"

#include "DataGrid.h"

#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWidget>

bool SetFocusIfShowing(QWidget* Control, Qt::FocusReason Reason)
{
    if (!Control || !Control->window() || !Control->isVisible()) return false;
    if (Control->isEnabled() && Control->focusPolicy() != Qt::NoFocus) Control->setFocus(Reason);
    // Reports the actual focus, not the request: in a window that is not active, Qt only remembers
    // the control and this is still false.
    return Control->hasFocus();
}

void SetGridColumnVisible(TMyDBGrid* Grid, const QString& FieldName, bool Visible)
{
    if (!Grid) return;
    if (TDBGridColumn* column = Grid->ColumnOfField(FieldName)) column->SetVisible(Visible);
}

void SetDBGridFont(TMyDBGrid* Grid, const QFont& Font)
{
    if (!Grid) return;
    Grid->setFont(Font);
    Grid->SetTitleFont(Font);
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
        Grid->Columns(i).SetFont(Font);
        Grid->Columns(i).SetTitleFont(Font);
    }
}

namespace {

const char* const kMouseDownProperty = "zkOnMouseDown";

// Calls the handler on a mouse press and lets the event continue to the control. It is a child of
// the control it watches, so Qt deletes both together.
class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QWidget* owner, TMouseDownHandler handler) : QObject(owner), m_handler(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_handler)
            m_handler(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
        return false;
    }

private:
    TMouseDownHandler m_handler;
};

}  // namespace

bool HasOnMouseDown(const QWidget* Control)
{
    return Control && Control->property(kMouseDownProperty).toBool();
}

void SetOnMouseDownAll(QWidget* Control, const TMouseDownFilter& Filter, const TMouseDownHandler& Handler)
{
    if (!Control) return;
    // Returning here skips the whole subtree, not just this control; the same goes for a selecter
    // target below.
    if (Filter && !Filter(Control)) return;
    if (auto* target = dynamic_cast<ISelecterTargetInterface*>(Control); target && target->IsSelecterTarget()) return;
    // A control already hooked keeps its first handler, but its children are still visited, so a
    // repeated call reaches widgets added since.
    if (!HasOnMouseDown(Control)) {
        Control->installEventFilter(new MouseDownFilter(Control, Handler));
        Control->setProperty(kMouseDownProperty, true);
    }
    for (QWidget* child : Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        SetOnMouseDownAll(child, Filter, Handler);
}

// ---------------------------------------------------------------- pick lists

namespace {

void fillYears(QComboBox* Box, int from, int to)
{
    Box->clear();
    for (int year = from; year <= to; ++year) Box->addItem(QString::number(year), year);
}

void fillMonths(QComboBox* Box, int SimeTuki)
{
    Box->clear();
    // SimeTuki 12 (or anything outside 1..11) gives January first.
    const int first = SimeTuki >= 1 && SimeTuki <= 11 ? SimeTuki + 1 : 1;
    for (int i = 0; i < 12; ++i) {
        // With SimeTuki 3, first is 4: i = 0 gives 4, i = 8 gives 12, i = 9 wraps to 1 and i = 11
        // ends on 3, the closing month.
        const int month = (first - 1 + i) % 12 + 1;
        Box->addItem(QString::number(month), month);
    }
}

}  // namespace

void SetYearComboItems(QComboBox* Box, int Before, int After, int Year)
{
    if (!Box) return;
    const QSignalBlocker block(Box);
    const int thisYear = QDate::currentDate().year();
    // The range is built around today, not around Year. In 2024, Before 2 and After 1 list 2022 to
    // 2025, so a Year of 2010 is not found below.
    fillYears(Box, thisYear - Before, thisYear + After);
    const int year = Year == 0 ? thisYear : Year;
    if (!SelectComboObject(Box, year)) {
        // Clearing the selection also empties the edit text, so the year has to be written
        // afterwards.
        Box->setCurrentIndex(-1);
        if (Box->isEditable()) Box->setEditText(QString::number(year));
    }
}

void SetYearComboProperties(QComboBox* Box, int Before, int After, int Year)
{
    if (!Box) return;
    const QSignalBlocker block(Box);
    // Here the range is centred on Year itself, and choosing an entry is left to the caller.
    const int centre = Year == 0 ? QDate::currentDate().year() : Year;
    fillYears(Box, centre - Before, centre + After);
}

void SetMonthComboItems(QComboBox* Box, int SimeTuki, int Month)
{
    if (!Box) return;
    const QSignalBlocker block(Box);
    fillMonths(Box, SimeTuki);
    SelectComboObject(Box, Month == 0 ? QDate::currentDate().month() : Month);
}

void SetMonthComboProperties(QComboBox* Box, int SimeTuki)
{
    if (!Box) return;
    const QSignalBlocker block(Box);
    fillMonths(Box, SimeTuki);
}

void SetMonthListItems(QComboBox* Box, int Count, const QDate& Start)
{
    if (!Box) return;
    const QSignalBlocker block(Box);
    QDate first = Start;
    if (!first.isValid()) {
        const QDate today = QDate::currentDate();
        // Puts the current month near the middle: in June 2024 a Count of 12 starts at December
        // 2023 and ends at November 2024.
        first = QDate(today.year(), today.month(), 1).addMonths(-(Count / 2));
    }
    // Counting from the first of the month keeps each stored date a first; from the 31st,
    // addMonths would shorten the day in shorter months.
    first = QDate(first.year(), first.month(), 1);
    Box->clear();
    // The blank entry carries the number 0 instead of a date, which tells it apart from the
    // months.
    Box->addItem(QString(), 0);
    for (int i = 0; i < Count; ++i) {
        const QDate month = first.addMonths(i);
        Box->addItem(QStringLiteral("%1/%2").arg(month.year()).arg(month.month()), month);
    }
}

bool SelectComboObject(QComboBox* Box, int Value)
{
    if (!Box) return false;
    for (int i = 0; i < Box->count(); ++i) {
        const QVariant data = Box->itemData(i);
        // Entries holding a QDate are passed over, so in a list from SetMonthListItems only the
        // blank entry can match, with Value 0. The first match wins, and without one the selection
        // stays unchanged.
        if (data.isValid() && data.canConvert<int>() && data.toInt() == Value && data.typeId() != QMetaType::QDate) {
            Box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
