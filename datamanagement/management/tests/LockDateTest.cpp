// The lock date: the state, the setting and the marks always agree.
#include "KanriFixture.h"

#include "CrashHarness.h"
#include "EventListener.h"
#include "FormLockDate.h"
#include "LockDate.h"

#include <QCheckBox>
#include <QDateTimeEdit>

#include <gmock/gmock.h>

namespace {

// Checks that three records of one lock date stay in step: the date held by CommonState, the day
// number stored in the book's settings, and the FIXED marks on the SIWAKE and GETUDO_UNIQUE rows.
// The tests move the lock through the dialog's Ok() or through ApplyLockDate and then compare
// these with the expected date; an invalid QDate means unlocked. Row versions show which rows a
// move wrote, and a trigger forces a failure halfway through. For the crash test a second process
// keeps moving the lock until it is killed, and setting and marks must still agree.
QString DaysText(const QDate& d) { return QString::number(LockDateDays(d)); }

}  // namespace

class LockDateTest : public KanriFixture {
protected:
    // The base set-up runs first because the dated rows go into the book it prepares. The move
    // test below shows dates they cover: lines on 15 January, 15 and 20 February and 10 March
    // 2024, months on the first of each.
    void SetUp() override
    {
        KanriFixture::SetUp();
        AddDatedRows();
    }
};

TEST_F(LockDateTest, EveryOkLeavesStateSettingAndMarksInAgreement)
{
    // `edit` carries a time of day because the date control can hold one; an invalid `expected`
    // stands for no lock.
    struct Step {
        const char* what;
        bool checked;
        QDateTime edit;
        QDate expected;
    };
    // The steps share one book, so each starts from the lock the previous one left and their order
    // matters. "move earlier" goes from 31 March back to 15 February, so marks must come off
    // again. The time 23:59:59 must still give 20 February, and "unlock" ignores the date in the
    // edit because the box is clear.
    const QList<Step> steps = {
        {"set", true, QDateTime(QDate(2024, 1, 31), QTime(0, 0)), QDate(2024, 1, 31)},
        {"move later", true, QDateTime(QDate(2024, 3, 31), QTime(0, 0)), QDate(2024, 3, 31)},
        {"move earlier", true, QDateTime(QDate(2024, 2, 15), QTime(0, 0)), QDate(2024, 2, 15)},
        {"a time of day", true, QDateTime(QDate(2024, 2, 20), QTime(23, 59, 59)), QDate(2024, 2, 20)},
        {"unlock", false, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDate()},
    };
    // Another program on the book: it is told to reload after each OK.
    zk::db::Connection watcher(other());
    watcher.open();
    zk::db::EventListener listener;
    listener.setNames({QStringLiteral("REFRESH_IMMEDIATE")});
    int refreshes = 0;
    // One notification can stand for several posted events, so its count is added rather than one.
    QObject::connect(&listener, &zk::db::EventListener::eventReceived, [&](const QString&, int n) { refreshes += n; });
    listener.start(watcher);
    zk::test::Spin(200);
    // Events that arrived while the listener was starting are dropped here, so the steps count
    // from zero.
    refreshes = 0;

    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        TFormLockDate form(dm);
        form.CBLockDate()->setChecked(s.checked);
        form.DTPLockDate()->setDateTime(s.edit);
        const QDateTime before = dm.LastUpdateTime();
        // Taken before Ok(), because the wait at the end of the step looks for an increase over
        // this value.
        const int seen = refreshes;
        ASSERT_TRUE(form.Ok()) << prompt.asked.join(u'\n').toStdString();
        EXPECT_EQ(CommonState().MainLockDate(), s.expected);
        EXPECT_EQ(StoredLockDate(), DaysText(s.expected));
        // A missing entry would come back as -1 and fail, instead of passing for the 0 that the
        // kill test below reads as unlocked.
        EXPECT_EQ(dm.ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("LockDate"), -1), LockDateDays(s.expected));
        EXPECT_THAT(WrongMarks(QStringLiteral("SIWAKE"), s.expected), ::testing::IsEmpty());
        EXPECT_THAT(WrongMarks(QStringLiteral("GETUDO_UNIQUE"), s.expected), ::testing::IsEmpty());
        // Equality is allowed, since a quick step may finish within one tick of the clock.
        EXPECT_GE(dm.LastUpdateTime(), before);
        // The event arrives asynchronously through the event loop. Any increase is enough, as one
        // OK may post more than one event.
        EXPECT_TRUE(zk::test::SpinUntil([&] { return refreshes > seen; }, 5000));
    }
    // `refreshes` is declared after the listener and so is destroyed before it; stopping here ends
    // the deliveries that write to it.
    listener.stop();
}

// Moving the lock writes only the rows between the old and the new date;
// every other row keeps its version and its mark as it was, also a line
// without a date and lines never marked (FIXED still NULL).
TEST_F(LockDateTest, MovingTheLockWritesOnlyTheRowsBetweenTheTwoDates)
{
    // FIXED is left out of the column list, so this line starts with a NULL mark as well as a NULL
    // date.
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, RECEIPTNO, DELETED, IDENTKEY, "
                       "UPDATEUSER, UPDATETIME) VALUES (990, NULL, 101, 100, 100, 0, FALSE, 1, 'T', CURRENT_TIMESTAMP)"));
    // Firebird gives a row a new RDB$RECORD_VERSION when another transaction writes it, even with
    // equal values. Comparing versions therefore also finds needless writes that the marks alone
    // would hide.
    struct Row {
        qint64 version;
        QString mark;  // "null" for NULL
        QDate date;
    };
    // Each row by its key (the line's number; a month row's date).
    auto rows = [&](const QString& table, const QString& key) {
        QMap<qint64, Row> out;
        // A fresh connection for each reading sees what has been committed, not the state inside
        // the connection of `dm`.
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT %1, RDB$RECORD_VERSION, FIXED, RECDATE FROM %2").arg(key, table));
        q.open();
        while (q.next()) {
            // NULL is kept apart from false: a row never marked must not turn into a released one.
            const QVariant fixed = q.field(2).asVariant();
            out.insert(q.field(0).asVariant().toLongLong(),
                       {q.field(1).asVariant().toLongLong(), fixed.isNull() ? QStringLiteral("null") : fixed.toString(),
                        q.field(3).asVariant().toDate()});
        }
        return out;
    };
    struct Move {
        const char* what;
        QDate to;
        QList<QDate> lines, months;  // the rows written
    };
    // In turn, from a book never locked (every mark NULL).
    const QList<Move> moves = {
        {"set", QDate(2024, 1, 31), {QDate(2024, 1, 15)}, {QDate(2024, 1, 1)}},
        {"later", QDate(2024, 3, 10), {QDate(2024, 2, 15), QDate(2024, 2, 20), QDate(2024, 3, 10)},
         {QDate(2024, 2, 1), QDate(2024, 3, 1)}},
        {"earlier", QDate(2024, 2, 15), {QDate(2024, 2, 20), QDate(2024, 3, 10)}, {QDate(2024, 3, 1)}},
        {"the same", QDate(2024, 2, 15), {}, {}},
    };
    // A month row is keyed by its date, turned into a day count so that it fits the same integer
    // key as DATANO: 2024-01-01 becomes 8766.
    const QString monthKey = QStringLiteral("DATEDIFF(DAY FROM DATE '2000-01-01' TO RECDATE)");
    const std::pair<QString, QString> tables[] = {{QStringLiteral("SIWAKE"), QStringLiteral("DATANO")},
                                                  {QStringLiteral("GETUDO_UNIQUE"), monthKey}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        QList<QMap<qint64, Row>> before;
        // The snapshots are appended in the order of `tables`, so the index `t` below finds the
        // matching one.
        for (const auto& [table, key] : tables) before << rows(table, key);
        ApplyLockDate(dm, m.to);
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(tables[t].first.toStdString());
            const auto after = rows(tables[t].first, tables[t].second);
            // The rows must be the same before any are compared by key; a lookup of a missing key
            // would only yield an empty Row.
            ASSERT_EQ(after.keys(), before[t].keys());
            QList<QDate> written;
            for (auto it = before[t].begin(); it != before[t].end(); ++it) {
                const std::string date = it->date.toString(Qt::ISODate).toStdString();
                // An unchanged version means the row was not written, so its mark must be the old
                // one, "null" included.
                if (after[it.key()].version == it->version) {
                    EXPECT_EQ(after[it.key()].mark, it->mark) << date;
                    continue;
                }
                written << it->date;
                // In the move back to 15 February, the line of 20 February lies after the lock and
                // must now read "false"; in the first move, 15 January must read "true".
                EXPECT_EQ(after[it.key()].mark, it->date <= m.to ? QStringLiteral("true") : QStringLiteral("false"))
                    << date;
            }
            // The rows were visited in key order, while the expected dates are listed in ascending
            // order.
            std::sort(written.begin(), written.end());
            auto text = [](const QList<QDate>& dates) {
                QStringList out;
                for (const QDate& d : dates) out << d.toString(Qt::ISODate);
                return out.join(u' ').toStdString();
            };
            // A month counts by its first day: a lock on 10 March marks the row of 1 March, and
            // moving back to 15 February releases it but leaves 1 February marked. As text, a
            // mismatch prints readable dates.
            EXPECT_EQ(text(written), text(t == 0 ? m.lines : m.months));
        }
    }
    // The line without a date was never marked nor released.
    EXPECT_TRUE(value(QStringLiteral("SELECT FIXED FROM SIWAKE WHERE DATANO = 990")).isNull());
}

TEST_F(LockDateTest, TheDialogStartsFromTheLockAndEnablesTheDateWithTheBox)
{
    ApplyLockDate(dm, QDate(2024, 2, 15));
    TFormLockDate locked(dm);
    EXPECT_TRUE(locked.CBLockDate()->isChecked());
    EXPECT_EQ(locked.DTPLockDate()->date(), QDate(2024, 2, 15));
    EXPECT_TRUE(locked.DTPLockDate()->isEnabled());
    // The box switches the date control at once, without an OK.
    locked.CBLockDate()->setChecked(false);
    EXPECT_FALSE(locked.DTPLockDate()->isEnabled());

    // The dialog takes its starting values when it is built, so the lock is removed before the
    // second one is made.
    ApplyLockDate(dm, QDate());
    TFormLockDate open(dm);
    EXPECT_FALSE(open.CBLockDate()->isChecked());
    EXPECT_EQ(open.DTPLockDate()->date(), QDate::currentDate());
    EXPECT_FALSE(open.DTPLockDate()->isEnabled());
}

TEST_F(LockDateTest, AFailedLockKeepsTheOldDateSettingAndMarksAndTheDialogOpen)
{
    ApplyLockDate(dm, QDate(2024, 1, 31));
    // The month rows refuse the new marks; the journal lines were marked first.
    sql(QStringLiteral("CREATE TRIGGER GU_REFUSE FOR GETUDO_UNIQUE ACTIVE BEFORE UPDATE AS BEGIN "
                       "IF (NEW.FIXED = TRUE) THEN EXCEPTION E_FIXED; END"));
    // Emptied so that the single message expected below can only come from this Ok().
    prompt.asked.clear();
    TFormLockDate form(dm);
    // The box needs no click: the dialog opened on an existing lock and is already checked. The
    // move to 31 March has to mark later month rows, which sets off the trigger.
    form.DTPLockDate()->setDate(QDate(2024, 3, 31));
    EXPECT_FALSE(form.Ok());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_THAT(prompt.asked.first().toStdString(), ::testing::HasSubstr("ロックされたデータ"));
    EXPECT_EQ(CommonState().MainLockDate(), QDate(2024, 1, 31));
    EXPECT_EQ(StoredLockDate(), DaysText(QDate(2024, 1, 31)));
    // The journal lines had already been given their new marks, so finding the old ones here shows
    // that the whole change was rolled back.
    EXPECT_THAT(WrongMarks(QStringLiteral("SIWAKE"), QDate(2024, 1, 31)), ::testing::IsEmpty());
    EXPECT_THAT(WrongMarks(QStringLiteral("GETUDO_UNIQUE"), QDate(2024, 1, 31)), ::testing::IsEmpty());
    EXPECT_FALSE(dm.InTransaction());
}

// ---- killed while locking: the setting and the marks stay in agreement.

ZK_CRASH_WRITER(LockDates)
{
    // The first argument is the path of the book the test passes in; it is registered under the
    // name that is opened below.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    // A writer that cannot open its book aborts with the reason, rather than carrying on with
    // nothing to write.
    if (!dm.ConnectDataBase(QStringLiteral("わが家")) || !dm.LogIn(false))
        qFatal("the book does not open: %s", qPrintable(prompt.asked.join(u'\n')));
    // Each step of the cycle changes the lock: marks are added up to 31 March, partly released,
    // released entirely, then set again to 20 February.
    const QList<QDate> dates = {QDate(2024, 3, 31), QDate(2024, 1, 31), QDate(), QDate(2024, 2, 20)};
    zk::test::CrashWriterReady();
    // The loop has no end of its own; the process runs until it is killed.
    for (int n = 0;; ++n) {
        ApplyLockDate(dm, dates[n % dates.size()]);
        zk::test::CrashUnitDone();
    }
}

TEST_F(LockDateTest, KilledWhileLockingTheSettingAndTheMarksAgree)
{
    // The test's own session leaves the book before the writer process works on it.
    dm.LogOut(false, true);
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("LockDates"), {file}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             EXPECT_TRUE(zk::test::ValidateBook(file));
                             const int days = StoredLockDate().toInt();
                             // The setting counts days from 1899-12-30, so 45322 is 2024-01-31,
                             // and 0 means no lock. The kill may leave any date of the cycle; the
                             // expected marks are derived from whichever one is stored.
                             const QDate lock = days == 0 ? QDate() : QDate(1899, 12, 30).addDays(days);
                             EXPECT_THAT(WrongMarks(QStringLiteral("SIWAKE"), lock), ::testing::IsEmpty());
                             EXPECT_THAT(WrongMarks(QStringLiteral("GETUDO_UNIQUE"), lock), ::testing::IsEmpty());
                         });
}
