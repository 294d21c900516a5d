// The calendar settings window and the missing-holidays chooser: the modes,
// the year box, and their pictures.
#include "ScheduleBookFixture.h"

#include "CalenderMod.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "FormCalender.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace zk::scheduletest;

namespace {

class FormCalenderTest : public ScheduleBookFixture {};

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
    for (const Case& c : {Case{"", 2024, true}, Case{"abc", 2024, true}, Case{"0", 2024, true}, Case{"2019", 2019, false}}) {
        SCOPED_TRACE(c.text);
        prompt.asked.clear();
        prompt.answers = {zk::MsgButton::No};  // leave the generated year unsaved
        form.CbBoxYear->setCurrentText(QString::fromUtf8(c.text));
        form.CbBoxYearChange();
        EXPECT_EQ(form.Calender().Year(), c.shown);
        EXPECT_EQ(form.CbBoxYear->currentText(), QString::number(c.shown));
        EXPECT_EQ(prompt.asked.join(u'\n').contains(QStringLiteral("正しい整数ではありません")), c.error);
    }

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
        if (row < 0) return -1;
        // The date is the list's first column.
        grid.scrollTo(grid.model()->index(row, grid.ModelColumn(0)));
        zk::test::Spin(10);
        const QImage shot = grid.viewport()->grab(grid.CellRect(0, row)).toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                red += p.red() > 150 && p.green() < 110 && p.blue() < 110;
            }
        return red;
    };
    EXPECT_GT(redIn({2024, 2, 11}), 5) << "建国記念の日 falls on a Sunday";
    EXPECT_EQ(redIn({2024, 2, 23}), 0) << "天皇誕生日 falls on a Friday";
}

TEST_F(FormCalenderTest, TheMissingHolidaysChooser)
{
    for (bool thisYear : {false, true}) {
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
