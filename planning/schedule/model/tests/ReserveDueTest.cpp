// The lines of scheduled entries whose day has come: which are offered, and
// what the save, leaving and the cancel-all do to the book.
#include "ScheduleBookFixture.h"

#include "ReserveDue.h"

using namespace zk::scheduletest;

namespace {


// Five stored lines surround the due limit of 2024-06-15, and only 901 and 902 are live, still
// scheduled and dated no later than that day. Each of the other three fails exactly one of those
// conditions.
class ReserveDue : public ScheduleBookFixture {
protected:
    void SetUp() override
    {
        ScheduleBookFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the inserts would run on a book that was not set up.
        if (HasFatalFailure()) return;
        Stored(901, kToday.addDays(-40), true);         // long due
        Stored(902, kToday, true);                      // due today
        Stored(903, kToday.addDays(1), true);           // tomorrow
        Stored(904, kToday, true, /*deleted*/ true);    // deleted
        Stored(905, kToday.addDays(-3), false);         // already posted
        mod->SetDataStyle(dsAutoRegister);
    }
    QList<int> Offered()
    {
        QList<int> out;
        zk::ds::TClientDataSet& m = mod->MeisaiClt;
        for (m.First(); !m.Eof(); m.Next()) out << m.FieldByName(QStringLiteral("DATANO")).AsInteger();
        return out;
    }
};

TEST_F(ReserveDue, OffersTheLiveScheduledLinesUpToTodayAsPosted)
{
    EXPECT_EQ(SetReserveData(*mod, kToday), 2);
    EXPECT_EQ(Offered(), (QList<int>{901, 902}));
    zk::ds::TClientDataSet& m = mod->MeisaiClt;
    for (m.First(); !m.Eof(); m.Next()) {
        EXPECT_FALSE(m.FieldByName(QStringLiteral("RESERVED")).AsBoolean());
        EXPECT_EQ(m.FieldByName(QStringLiteral("HinmeiName")).AsString(), QString());
    }
    EXPECT_GT(m.ChangeCount(), 0);
    // Nothing is written before the save.
    EXPECT_EQ(StillScheduled(), (QList<int>{901, 902, 903}));
}

TEST_F(ReserveDue, TheOutcomesOfTheWindowInTheBook)
{
    struct Case {
        const char* name;
        bool cancelAll;
        bool save;
        QList<int> scheduledAfter;
    };
    // Saving posts 901 and 902 and leaves 903. Leaving without a save changes nothing, and a
    // cancel-all makes the following save a write of nothing.
    for (const Case& c : {Case{"保存", false, true, {903}}, Case{"保存しない", false, false, {901, 902, 903}},
                          Case{"全取消 then 保存", true, true, {901, 902, 903}}}) {
        SCOPED_TRACE(c.name);
        // The first case's save posts both lines, so each case makes them due again. The fixed
        // UPDATETIME also lets the cancel case detect a write that leaves RESERVED as it was.
        sql(QStringLiteral("UPDATE SIWAKE SET RESERVED = True, UPDATETIME = '2024-01-01 09:00:00' WHERE DATANO IN "
                           "(901, 902)"));
        Fresh();
        mod->SetDataStyle(dsAutoRegister);
        ASSERT_EQ(SetReserveData(*mod, kToday), 2);
        if (c.cancelAll) {
            CancelReserveData(*mod);
            EXPECT_EQ(Offered(), (QList<int>{901, 902}));
            EXPECT_TRUE(mod->MeisaiClt.FieldByName(QStringLiteral("RESERVED")).AsBoolean());
            // With no pending change left, the save below succeeds without touching a row.
            EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 0);
        }
        if (c.save) EXPECT_TRUE(mod->ApplyUpdatesExecute(nullptr)) << prompt.asked.join(u'\n').toStdString();
        EXPECT_EQ(StillScheduled(), c.scheduledAfter);
        if (c.cancelAll)
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE UPDATETIME <> '2024-01-01 09:00:00'"))
                          .value(0)
                          .toInt(),
                      0)
                << "a line was written";
        // The next start offers what is left.
        Fresh();
        mod->SetDataStyle(dsAutoRegister);
        // Only a save without a cancel uses up the due lines; the other two cases offer both
        // again.
        EXPECT_EQ(SetReserveData(*mod, kToday), c.save && !c.cancelAll ? 0 : 2);
        mod->CloseMeisai();
    }
}

}  // namespace
