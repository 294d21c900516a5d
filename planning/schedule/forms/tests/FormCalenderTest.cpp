// The calendar settings window and the missing-holidays chooser: the modes,
// the year box, and their pictures.
#include "ScheduleBookFixture.h"

#include "CalenderMod.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "FormCalender.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace zk::scheduletest;

namespace {

// Drives the calendar window and the missing-holidays chooser with simulated clicks and keys, then
// compares the grids, the questions asked and the DATELIST and DATEMST tables with what is
// expected. The helpers turn a caption, a field name or a cell text into a place on screen, so a
// test does not depend on the column order. A test sets prompt.answers before the step that may
// ask, and clears prompt.asked before it checks the questions of one step.
class FormCalenderTest : public ScheduleBookFixture {
protected:
    // A click on the button of a row command.
    static void ClickRow(TFormCalender& form, const char* caption)
    {
        // A failed ASSERT leaves just this helper, so the calling test goes on and its next check
        // reports the consequence.
        QAction* a = form.RowAction(QString::fromUtf8(caption));
        ASSERT_TRUE(a) << caption;
        ASSERT_TRUE(a->isEnabled()) << caption;
        QWidget* button = nullptr;
        // An action can be attached to menus and other objects as well, so the cast picks out the
        // tool button. The click then goes through the button as a user's would, instead of
        // triggering the action directly.
        for (QObject* o : a->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o)) button = b;
        ASSERT_TRUE(button) << caption;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The column of a field in a grid.
    static int ColumnOf(TMyDBGrid& g, const char* field)
    {
        // The index counts the grid's own columns, as CellRect and Columns expect, and is not a
        // model column. A field without a column gives -1.
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName() == QLatin1String(field)) return c;
        return -1;
    }
    // The display row of the first row whose field shows the text.
    static int RowOf(zk::ds::TClientDataSet& ds, const char* field, const QString& text)
    {
        // Rows are counted in display order and compared by their display text. The tests also use
        // the result -1 as proof that a rule or holiday is absent.
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            if (ds.DisplayValue(r, ds.FieldByName(QString::fromLatin1(field))).toString() == text) return r;
        return -1;
    }
    // A click on a cell and the keys typed into the editor it opens, then Enter.
    static void TypeCell(TMyDBGrid& g, int row, const char* field, const QString& text, int downs = 0)
    {
        const int column = ColumnOf(g, field);
        ASSERT_GE(column, 0) << field;
        // The click makes the cell current, and F2 then opens its editor, so both have to come
        // before InplaceEditor is read.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(column, row).center());
        QTest::keyClick(&g, Qt::Key_F2);
        ASSERT_TRUE(g.InplaceEditor()) << field;
        QWidget* editor = g.InplaceEditor();
        // An editable combo box takes its typing in the inner line edit, so the keys are
        // redirected there. Selecting the whole text first makes the typed text replace the old
        // value instead of extending it.
        if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit()) {
            combo->lineEdit()->selectAll();
            editor = combo->lineEdit();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->selectAll();
        }
        // The steps down the list come before the text. With an empty text and downs = 3 the loop
        // below leaves ascii true, nothing is typed, and the third entry after the current one is
        // what Enter commits.
        for (int i = 0; i < downs; ++i) QTest::keyClick(editor, Qt::Key_Down);
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(editor, text);
        } else {  // Japanese comes through the input method
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(editor, &commit);
        }
        QTest::keyClick(editor, Qt::Key_Return);
    }
    int HolidaysNamed(const QString& name, int year)
    {
        // Rows marked DELETED do not count, so a result of 1 means one live holiday of that name
        // in the year, without duplicates.
        return value(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE NAME = :N AND EXTRACT(YEAR FROM RECDATE) = :Y"
                                    " AND DELETED = False"),
                     {{"N", name}, {"Y", year}})
            .toInt();
    }
};

TEST_F(FormCalenderTest, BothModesAndTheYearBox)
{
    TFormCalender form(dm, 2024, 2024, 2024);
    form.show();
    zk::ds::TClientDataSet& days = form.Calender().DateListClt;
    EXPECT_GT(days.RecordCount(), 10) << "a year without rows is generated at once";
    zk::test::Spin(30);
    form.grab().save(zk::test::outputFolder() + QStringLiteral("/schedule-calendar-days.png"));

    struct Case {
        const char* text;
        int shown;
        bool error;
    };
    // The order matters: each refused text must put the box back to the year shown before it,
    // which is still 2024 because the valid 2019 comes last.
    for (const Case& c : {Case{"", 2024, true}, Case{"abc", 2024, true}, Case{"0", 2024, true}, Case{"2019", 2019, false}}) {
        SCOPED_TRACE(c.text);
        prompt.asked.clear();
        prompt.answers = {zk::MsgButton::No};  // leave the generated year unsaved
        form.CbBoxYear->setCurrentText(QString::fromUtf8(c.text));
        // Setting the text from code does not emit the signal of a user's choice, so the handler
        // is called directly.
        form.CbBoxYearChange();
        EXPECT_EQ(form.Calender().Year(), c.shown);
        EXPECT_EQ(form.CbBoxYear->currentText(), QString::number(c.shown));
        // The comparison works both ways: the message must appear for the three refused texts and
        // must be absent for 2019, whatever else was asked.
        EXPECT_EQ(prompt.asked.join(u'\n').contains(QStringLiteral("正しい整数ではありません")), c.error);
    }

    // The same button switches in both directions. The first click shows the rules and turns its
    // caption into "戻る", the second returns to the days.
    form.FrBtnDayDefClick();
    ASSERT_TRUE(form.RuleMode());
    EXPECT_EQ(form.FrBtnDayDef->text(), QStringLiteral("戻る"));
    EXPECT_EQ(form.Calender().DayMastClt.RecordCount(), 28);
    EXPECT_FALSE(form.CbBoxYear->isVisible());
    zk::test::Spin(30);
    form.grab().save(zk::test::outputFolder() + QStringLiteral("/schedule-calendar-rules.png"));
    form.FrBtnDayDefClick();
    EXPECT_FALSE(form.RuleMode());
}

// Sundays' dates are red and Saturdays' blue in the day list, on screen too.
TEST_F(FormCalenderTest, DaysAreColouredByTheirWeekday)
{
    // 11 February 2024 is a Sunday and 10 February a Saturday. 1 January, a Monday, and 23
    // February, a Friday, are public holidays and still black, so the colour follows the weekday
    // and not the holiday.
    const struct {
        QDate day;
        TColor colour;
    } cases[] = {{{2024, 2, 11}, clRed}, {{2024, 2, 10}, clBlue}, {{2024, 1, 1}, clBlack}, {{2024, 2, 23}, clBlack}};
    for (const auto& c : cases) EXPECT_EQ(CalenderDayTextColor(c.day), c.colour) << c.day.toString().toStdString();

    TFormCalender form(dm, 2024, 2024, 2024);
    form.resize(900, 700);
    form.show();
    zk::test::Spin(30);
    TMyDBGrid& grid = *form.MyDBGridDateList;
    zk::ds::TClientDataSet& days = form.Calender().DateListClt;
    // The share of reddish pixels in the first column's cell of a day.
    auto redIn = [&](const QDate& day) {
        int row = -1;
        for (int i = 0; i < days.DisplayRowCount(); ++i)
            if (days.DisplayValue(i, days.FieldByName(QStringLiteral("RECDATE"))).toDate() == day) row = i;
        // A day missing from the list gives -1, which fails both the check for more than 5 and the
        // check for exactly 0.
        if (row < 0) return -1;
        // The date is the list's first column.
        grid.scrollTo(grid.model()->index(row, grid.ModelColumn(0)));
        // CellRect is in viewport coordinates, so the scrolling has to settle before the rectangle
        // is read and grabbed.
        zk::test::Spin(10);
        const QImage shot = grid.viewport()->grab(grid.CellRect(0, row)).toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                // Pure red (255, 0, 0) counts, white fails on green and blue, and black fails on
                // red. Softened glyph edges count as long as green and blue stay under 110.
                red += p.red() > 150 && p.green() < 110 && p.blue() < 110;
            }
        return red;
    };
    EXPECT_GT(redIn({2024, 2, 11}), 5) << "建国記念の日 falls on a Sunday";
    EXPECT_EQ(redIn({2024, 2, 23}), 0) << "天皇誕生日 falls on a Friday";
}

// The rules are edited through the row commands: the vernal equinox rule
// deleted and saved is no longer generated; added again (its month chosen
// from the column's list) and saved, it is.
TEST_F(FormCalenderTest, RulesAreDeletedAndAddedThroughTheRowCommands)
{
    TFormCalender form(dm, 2024, 2024, 2024);
    form.show();
    form.activateWindow();
    zk::test::Spin(20);
    // The answer has to be ready before the click, since leaving a generated year that is not
    // saved asks a question.
    prompt.answers = {zk::MsgButton::No};  // a generated 2024 stays unsaved
    QTest::mouseClick(form.FrBtnDayDef, Qt::LeftButton);
    ASSERT_TRUE(form.RuleMode());
    TMyDBGrid& rules = *form.MyDBGridDayMast;
    zk::ds::TClientDataSet& mst = form.Calender().DayMastClt;
    // The choices of the rule columns.
    const int year = QDate::currentDate().year();
    // Each list starts with "-" for no value: 1 + 12 months = 13, 1 + 31 days = 32, 1 + 7 weekdays
    // = 8. The years run from the real current year to ten years later, 1 + 11 = 12 entries, so
    // their last entry is computed and stands here as nullptr.
    const struct {
        const char* field;
        int count;
        const char* first;
        const char* last;
    } lists[] = {{"AYEAR", 12, "-", nullptr}, {"AMONTH", 13, "-", "12"}, {"ADAY", 32, "-", "31"},
                 {"AWEEK", 6, "-", "5"}, {"YOBI", 8, "-", "土"}};
    for (const auto& l : lists) {
        const QStringList pick = rules.Columns(ColumnOf(rules, l.field)).PickList();
        ASSERT_EQ(pick.size(), l.count) << l.field;
        EXPECT_EQ(pick.first(), QString::fromUtf8(l.first)) << l.field;
        EXPECT_EQ(pick.last(), l.last ? QString::fromUtf8(l.last) : QString::number(year + 10)) << l.field;
    }
    EXPECT_EQ(rules.Columns(ColumnOf(rules, "AYEAR")).PickList().at(1), QString::number(year));

    const int equinox = RowOf(mst, "NAME", QStringLiteral("春分の日"));
    ASSERT_GE(equinox, 0);
    // The click makes the equinox rule the current row, which is the row that "削除" works on.
    QTest::mouseClick(rules.viewport(), Qt::LeftButton, {}, rules.CellRect(ColumnOf(rules, "NAME"), equinox).center());
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::OK};
    ClickRow(form, "削除");
    // value(0) gives an empty string when nothing was asked, so a missing question fails the
    // comparison and does not crash.
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("レコードを削除してもよいですか？"));
    EXPECT_EQ(RowOf(mst, "NAME", QStringLiteral("春分の日")), -1);
    QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE NAME = '春分の日' AND DELETED = False")).toInt(), 0);
    // A year generated now has no vernal equinox.
    QTest::mouseClick(form.FrBtnDayDef, Qt::LeftButton);
    form.CbBoxYear->setCurrentText(QStringLiteral("2031"));
    // Enter in the box's line edit commits the year as a user would, without calling the handler
    // as the first test does.
    QTest::keyClick(form.CbBoxYear->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(form.Calender().Year(), 2031);
    EXPECT_EQ(RowOf(form.Calender().DateListClt, "NAME", QStringLiteral("春分の日")), -1);

    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::No};  // the generated 2031 stays unsaved
    QTest::mouseClick(form.FrBtnDayDef, Qt::LeftButton);
    ASSERT_TRUE(form.RuleMode()) << prompt.asked.join(u'|').toStdString();
    ClickRow(form, "追加");
    ASSERT_EQ(mst.State(), zk::ds::TDataSetState::dsInsert);
    // The row is read while the new record is still being inserted, and the three cells below are
    // typed into that same row.
    const int row = rules.currentIndex().row();
    TypeCell(rules, row, "NAME", QStringLiteral("春分の日"));
    TypeCell(rules, row, "AMONTH", {}, 3);  // "-", 1, 2, 3
    TypeCell(rules, row, "ADAY", QStringLiteral("21"));
    // "登録" posts the record to the data set, which returns to browsing. The row reaches DATEMST
    // with the save button that follows.
    ClickRow(form, "登録");
    EXPECT_EQ(mst.State(), zk::ds::TDataSetState::dsBrowse);
    QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE NAME = '春分の日' AND AMONTH = 3 AND ADAY = 21"
                                   " AND DATANO > 0 AND DELETED = False"))
                  .toInt(),
              1);
    // The day list still stands on 2031, so the holidays are created again for that year, now with
    // the new rule. The check goes by name and year, and so does not depend on the day that is
    // computed.
    QTest::mouseClick(form.FrBtnDayDef, Qt::LeftButton);
    QTest::mouseClick(form.FrBtnCreateHoliday, Qt::LeftButton);
    QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    EXPECT_EQ(HolidaysNamed(QStringLiteral("春分の日"), 2031), 1) << "the computed equinox of 2031";
    zk::test::Spin(20);
    form.grab().save(zk::test::outputFolder() + QStringLiteral("/schedule-calendar-rows.png"));
}

TEST_F(FormCalenderTest, TheMissingHolidaysChooser)
{
    for (bool thisYear : {false, true}) {
        // With thisYear the chooser gets a single year and hides the weekend button. In both cases
        // the year selected at first is the first of the list.
        TFormNonHoliday f(thisYear ? QList<int>{2024} : QList<int>{2023, 2024, 2025}, thisYear);
        f.show();
        EXPECT_EQ(f.BtnWeekend->isVisible(), !thisYear);
        EXPECT_EQ(f.SelectYear(), thisYear ? 2024 : 2023);
        zk::test::Spin(30);
        f.grab().save(zk::test::outputFolder() +
                      (thisYear ? QStringLiteral("/schedule-nonholiday-thisyear.png")
                                : QStringLiteral("/schedule-nonholiday-years.png")));
    }
}

}  // namespace
