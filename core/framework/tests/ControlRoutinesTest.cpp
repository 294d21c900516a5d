/*
 * Checks helpers that fill month and year boxes, install one mouse handler for a whole window, set
 * the focus and change a grid's fonts and columns. The box tests compare the number or date stored
 * with an item as well as its text, since the selection is read back from that data. The mouse and
 * focus tests show real windows, because clicks and focus need them. Several expected values are
 * worked out from today's date, so the lists are right in any year.
 */
#include "ControlRoutines.h"

#include "DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the stored data and not the text; an item without a number would show up as 0.
QList<int> numbers(const QComboBox& box)
{
    QList<int> n;
    for (int i = 0; i < box.count(); ++i) n << box.itemData(i).toInt();
    return n;
}

TEST(ControlRoutines, MonthListsFollowTheClosingMonth)
{
    struct Case {
        int simeTuki;
        int month;
        QList<int> months;
        int selected;
    };
    // The list starts in the month after the closing month, and the selection is a position in it,
    // not a month. With closing month 3 the list starts at 4, so month 7 is at index 3 and month
    // 3, the last, at 11.
    const Case cases[] = {
        {3, 7, {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}, 3},
        {3, 3, {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}, 11},
        {12, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
        {12, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
    };
    for (const Case& c : cases) {
        QComboBox items, properties;
        // Connected before the box is filled, so it would catch a signal from adding items as well
        // as from selecting one.
        QSignalSpy changed(&items, &QComboBox::currentIndexChanged);
        SetMonthComboItems(&items, c.simeTuki, c.month);
        SetMonthComboProperties(&properties, c.simeTuki);
        EXPECT_EQ(numbers(items), c.months) << c.simeTuki;
        EXPECT_EQ(numbers(properties), c.months) << c.simeTuki;
        EXPECT_EQ(items.itemText(0), QString::number(c.months.first()));
        EXPECT_EQ(items.currentIndex(), c.selected) << c.simeTuki << "/" << c.month;
        // Filling tells the box's own handlers nothing.
        EXPECT_EQ(changed.count(), 0);
    }
    // Month 0 is this month.
    QComboBox now;
    SetMonthComboItems(&now, 12, 0);
    EXPECT_EQ(now.currentData().toInt(), QDate::currentDate().month());
}

TEST(ControlRoutines, YearListsAndTheirSelection)
{
    const int thisYear = QDate::currentDate().year();
    QComboBox box;
    // Two years back, one ahead, and 0 for the selection, which means this year.
    SetYearComboItems(&box, 2, 1, 0);
    EXPECT_EQ(numbers(box), (QList<int>{thisYear - 2, thisYear - 1, thisYear, thisYear + 1}));
    EXPECT_EQ(box.currentData().toInt(), thisYear);

    // A year outside the list is typed into an editable box.
    QComboBox editable;
    // Must come before the call: only an editable box can show a text that is not in its list.
    editable.setEditable(true);
    SetYearComboItems(&editable, 1, 1, 1990);
    EXPECT_EQ(editable.currentIndex(), -1);
    EXPECT_EQ(editable.currentText(), QStringLiteral("1990"));

    // A grid column's list selects nothing; the given year is its centre.
    QComboBox properties;
    SetYearComboProperties(&properties, 1, 2, 2024);
    EXPECT_EQ(numbers(properties), (QList<int>{2023, 2024, 2025, 2026}));

    EXPECT_TRUE(SelectComboObject(&properties, 2025));
    EXPECT_EQ(properties.currentIndex(), 2);
    // A value that is not found leaves the selection where it was.
    EXPECT_FALSE(SelectComboObject(&properties, 1999));
    EXPECT_EQ(properties.currentIndex(), 2);
}

TEST(ControlRoutines, MonthListStartsAtTheGivenOrHalfTheCountBack)
{
    const QDate today = QDate::currentDate();
    // The first day of the month, since the items hold whole months as their first day.
    const QDate thisMonth(today.year(), today.month(), 1);
    struct Case {
        int count;
        QDate start;
        QDate first;
    };
    // A given start is moved to the first of its month. Without one the list starts half the count
    // back, rounded down: 6 months for 12, 2 for 5. The first case runs from November 2024 to
    // January 2025, so it also crosses a year.
    const Case cases[] = {{3, QDate(2024, 11, 20), QDate(2024, 11, 1)}, {12, QDate(), thisMonth.addMonths(-6)},
                          {5, QDate(), thisMonth.addMonths(-2)}};
    for (const Case& c : cases) {
        QComboBox box;
        SetMonthListItems(&box, c.count, c.start);
        // One more than the count, because an empty item with the value 0 stands first.
        ASSERT_EQ(box.count(), c.count + 1);
        EXPECT_EQ(box.itemText(0), QString());
        EXPECT_EQ(box.itemData(0).toInt(), 0);
        EXPECT_EQ(box.itemData(1).toDate(), c.first);
        const QDate last = c.first.addMonths(c.count - 1);
        EXPECT_EQ(box.itemText(c.count), QStringLiteral("%1/%2").arg(last.year()).arg(last.month()));
    }
}

class Target : public QWidget, public ISelecterTargetInterface {
public:
    explicit Target(QWidget* parent) : QWidget(parent) {}
    bool target = true;
    // Answering true keeps the mouse handler off this widget and off everything inside it.
    bool IsSelecterTarget() override { return target; }
};

TEST(ControlRoutines, OneMouseHandlerForAWindowLeavesOutFilteredAndSelecterTargets)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* skipped = new QWidget(&form);
    auto* insideSkipped = new QLineEdit(skipped);
    auto* target = new Target(&form);
    auto* insideTarget = new QLineEdit(target);
    QList<QWidget*> pressed;
    SetOnMouseDownAll(
        &form, [&](QWidget* w) { return w != skipped; }, [&](QWidget* sender, QMouseEvent*) { pressed << sender; });

    EXPECT_TRUE(HasOnMouseDown(&form));
    EXPECT_TRUE(HasOnMouseDown(edit));
    // The filter turns down only the outer widget and would accept the line edit inside it. That
    // this one has no handler either shows that a refused widget's children are left out with it.
    for (QWidget* w : {static_cast<QWidget*>(skipped), static_cast<QWidget*>(insideSkipped),
                       static_cast<QWidget*>(target), static_cast<QWidget*>(insideTarget)})
        EXPECT_FALSE(HasOnMouseDown(w));

    form.resize(200, 100);
    form.show();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(pressed, QList<QWidget*>{edit});

    // A second call does not add a second handler.
    SetOnMouseDownAll(&form, {}, [&](QWidget* sender, QMouseEvent*) { pressed << sender; });
    // Both handlers add to the same list, so after clearing it a single click would give 2 if the
    // first handler were still there beside the second.
    pressed.clear();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(pressed.size(), 1);
}

TEST(ControlRoutines, FocusOnlyWhenShowing)
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* hidden = new QLineEdit(&form);
    hidden->hide();
    EXPECT_FALSE(SetFocusIfShowing(edit));  // the window is not shown yet
    form.show();
    // Keyboard focus needs an active window, so the test stops below if the window does not become
    // active.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_FALSE(SetFocusIfShowing(hidden));
    // A null widget is accepted and answers false.
    EXPECT_FALSE(SetFocusIfShowing(nullptr));
    EXPECT_TRUE(SetFocusIfShowing(edit));
}

TEST(ControlRoutines, GridFontReachesTitlesAndColumns)
{
    TMyDBGrid grid;
    grid.AddColumn(QStringLiteral("CODE"));
    grid.AddColumn(QStringLiteral("NAME"));
    // A copy of the grid's own font, so that only the size differs afterwards.
    QFont font = grid.font();
    font.setPointSize(15);
    SetDBGridFont(&grid, font);
    EXPECT_EQ(grid.font().pointSize(), 15);
    EXPECT_EQ(grid.TitleFont().pointSize(), 15);
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        EXPECT_EQ(grid.Columns(i).Font().pointSize(), 15);
        EXPECT_EQ(grid.Columns(i).TitleFont().pointSize(), 15);
    }
    SetGridColumnVisible(&grid, QStringLiteral("NAME"), false);
    // A column name that the grid does not have is passed over without an error, and the other
    // columns stay as they are.
    SetGridColumnVisible(&grid, QStringLiteral("NONE"), false);
    EXPECT_FALSE(grid.Columns(1).Visible());
    EXPECT_TRUE(grid.Columns(0).Visible());
}

}  // namespace
