// The posting window at start-up: shown only when lines are due, and what
// its buttons leave in the book.
#include "ScheduleBookFixture.h"

#include "ComMod.h"
#include "DataGrid.h"
#include "LineGridLook.h"
#include "FormAutoRegister.h"
#include "MeisaiDatMod.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace zk::scheduletest;

namespace {


// RunAutoRegister does not return while its window is open, so the tests reach the window from a
// timer that ticks inside that call.
class FormAutoRegisterTest : public ScheduleBookFixture {
protected:
    // Runs the start-up step; `act` runs on the window once it is shown.
    bool Run(const std::function<void(TFormAutoRegister&)>& act)
    {
        bool acted = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            TFormAutoRegister* f = TFormAutoRegister::Instance();
            if (!f || !f->isVisible() || acted) return;
            // Set before act runs, so that a tick arriving while act is still busy cannot run it a
            // second time.
            acted = true;
            act(*f);
        });
        timer.start();
        const bool shown = RunAutoRegister(dm, nullptr, kToday);
        // The returned flag must agree with what the timer saw: with nothing due, no window
        // appears and both stay false.
        EXPECT_EQ(shown, acted);
        EXPECT_EQ(TFormAutoRegister::Instance(), nullptr) << "the window goes in every case";
        return shown;
    }
};

TEST_F(FormAutoRegisterTest, NoWindowWithoutDueLines)
{
    // One day past kToday is the nearest date that is not yet due.
    Stored(903, kToday.addDays(1), true);
    EXPECT_FALSE(Run([](TFormAutoRegister& f) { f.ShapeBtn2Click(); }));
    EXPECT_EQ(StillScheduled(), QList<int>{903});
}

TEST_F(FormAutoRegisterTest, TheButtonsOfTheWindow)
{
    // 901 lies 31 days back and 902 on the day itself, so both are due and the window lists two
    // lines; 903, a day ahead, stays out.
    Stored(901, kToday.addDays(-31), true, false, 1200);
    Stored(902, kToday, true, false, 800, kDrinks);
    Stored(903, kToday.addDays(1), true);
    struct Case {
        const char* name;
        const char* button;
        QList<int> scheduledAfter;
    };
    // The order matters: "BtnNoSave" leaves all three scheduled, so the second pass finds the same
    // two due lines, and "BtnApply" then leaves only 903.
    for (const Case& c : {Case{"保存しない", "BtnNoSave", {901, 902, 903}}, Case{"保存", "BtnApply", {903}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Run([&](TFormAutoRegister& f) {
            EXPECT_EQ(f.GRVMeisai->DataSet()->RecordCount(), 2);
            EXPECT_TRUE(f.windowFlags().testFlag(Qt::Window));
            EXPECT_EQ(f.parentWidget(), nullptr) << "a window of its own in the taskbar";
            if (QByteArray(c.button) == "BtnApply")
                f.grab().save(zk::test::outputFolder() + QStringLiteral("/schedule-posting-window.png"));
            f.findChild<QPushButton*>(QLatin1String(c.button))->click();
        }));
        EXPECT_EQ(StillScheduled(), c.scheduledAfter);
    }
    // 903 is still scheduled here, but its date lies after kToday.
    EXPECT_FALSE(Run([](TFormAutoRegister& f) { f.ShapeBtn2Click(); })) << "after the save nothing is due";
}

TEST_F(FormAutoRegisterTest, CancelAllThenSaveWritesNothing)
{
    Stored(901, kToday.addDays(-1), true);
    EXPECT_TRUE(Run([](TFormAutoRegister& f) {
        // The mark column shows a tick or nothing, never the words True or False.
        zk::ds::TClientDataSet& lines = f.Meisai().MeisaiClt;
        // RESERVED reads against the action: false shows an empty text and the line is posted on
        // saving, true shows the tick and the line stays scheduled.
        zk::ds::TField& mark = lines.FieldByName(QStringLiteral("RESERVED"));
        EXPECT_EQ(lines.DisplayTextAt(0, mark), QString()) << "to be posted";
        f.findChild<QPushButton*>(QStringLiteral("BtnCancelAll"))->click();
        EXPECT_TRUE(mark.AsBoolean());
        EXPECT_EQ(lines.DisplayTextAt(0, mark), QStringLiteral("✓")) << "stays scheduled";
        f.findChild<QPushButton*>(QStringLiteral("BtnApply"))->click();
    }));
    EXPECT_EQ(StillScheduled(), QList<int>{901});
    // The old time stamp shows that the save did not rewrite the line, which the unchanged
    // schedule alone would not prove.
    EXPECT_EQ(column(QStringLiteral("SELECT UPDATETIME FROM SIWAKE")).value(0).toDateTime(),
              QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
}

}  // namespace

// A dialog is not told of the look: its grid takes it when made.
TEST_F(FormAutoRegisterTest, TheGridTakesTheLook)
{
    // The look is shared by the whole process, so it is kept here and put back for the tests that
    // follow.
    const TLineGridLook before = LineGridLook();
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    // The skin name has to be in the settings before TComMod is built from them, as no SetSkin
    // call comes before the window.
    settings.WriteString("MainForm", "SkinName", "MySkin_Caramel");
    auto com = std::make_unique<TComMod>(settings);
    {
        TFormAutoRegister f(dm, nullptr, true);
        EXPECT_EQ(f.GRVMeisai->Color(), LineGridLook().Background);
        EXPECT_EQ(f.GRVMeisai->ActiveSelectedColor(), LineGridLook().Selection);
        EXPECT_EQ(f.GRVMeisai->SelectedColor(), LineGridLook().Inactive);
        EXPECT_EQ(f.GRVMeisai->FixedColor(), LineGridLook().Header);
    }
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    // Comes last, so that a look set by the switch to "Native" does not remain.
    SetLineGridLook(before);
}
