// The calendar settings window and the missing-holidays chooser: the modes,
// the year box, and their pictures.
#include "ScheduleBookFixture.h"

#include "CalenderMod.h"
#include "ClientDataSet.h"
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
