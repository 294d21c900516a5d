/*
 * Tests that events posted by a trigger reach EventListener as signals carrying the event's name
 * and count. Both tests create the table and its trigger, start the listener on the fixture's
 * connection, then change rows from elsewhere: a separate process in one, a second connection in
 * the other. The spy is attached before the listener starts, and its waits run the event loop that
 * delivers the signals.
 */
#include "EventListener.h"
#include "FbTestBook.h"
#include "Script.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

using namespace zk::db;

namespace {

void makeTableWithTrigger(Connection& db)
{
    Transaction t(db);
    Script s(db, t);
    // SET TERM makes ^ the terminator while the trigger is read, so the semicolons in its body do
    // not split it.
    s.execute(QStringLiteral(
        "CREATE TABLE SIWAKE (DATANO INTEGER NOT NULL PRIMARY KEY);\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER SIWAKE_CHANGED FOR SIWAKE AFTER INSERT OR UPDATE OR DELETE AS\n"
        "BEGIN POST_EVENT 'SIWAKE_CHANGED'; END^\n"
        "SET TERM ; ^\n"));
    t.commit();
}

bool waitFor(QSignalSpy& spy, int count, int ms)
{
    // Each spy.wait() ends at a signal or after 50 ms, so the loop recounts until enough have
    // arrived or time is up.
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count && timer.elapsed() < ms) spy.wait(50);
    return spy.count() >= count;
}

}  // namespace

TEST_F(FbBookTest, EventPostedByAnotherProcessArrivesOnTheMainThread)
{
    makeTableWithTrigger(*db);
    EventListener listener;
    listener.setNames({QStringLiteral("LIST_CHANGED"), QStringLiteral("SIWAKE_CHANGED")});
    QSignalSpy spy(&listener, &EventListener::eventReceived);
    listener.start(*db);
    QCoreApplication::processEvents();
    spy.wait(200);  // the engine's first answer only reports counts
    EXPECT_EQ(spy.count(), 0);

    QProcess other;
    other.start(QStringLiteral(ZK_FB_EXEC), {params.database, QStringLiteral("INSERT INTO SIWAKE VALUES (1)")});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    ASSERT_TRUE(waitFor(spy, 1, 10000));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("SIWAKE_CHANGED"));
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
}

TEST_F(FbBookTest, EventsOfOneTransactionArriveOnceAndRollbackPostsNothing)
{
    makeTableWithTrigger(*db);
    EventListener listener;
    listener.setNames({QStringLiteral("SIWAKE_CHANGED")});
    QSignalSpy spy(&listener, &EventListener::eventReceived);
    listener.start(*db);

    Connection second(params);
    second.open();
    {
        Transaction t(second);
        t.start();
        Query q(second, &t);
        q.setSql("INSERT INTO SIWAKE VALUES (:N)");
        for (int i = 10; i < 13; ++i) {
            q.param("N").setInt(i);
            q.execute();
        }
        t.rollback();
    }
    // Events go out at commit, so after the rollback this wait should run its full 300 ms without
    // a signal.
    spy.wait(300);
    EXPECT_EQ(spy.count(), 0);
    {
        Transaction t(second);
        t.start();
        Query q(second, &t);
        q.setSql("INSERT INTO SIWAKE VALUES (:N)");
        for (int i = 20; i < 23; ++i) {
            q.param("N").setInt(i);
            q.execute();
        }
        t.commit();
    }
    ASSERT_TRUE(waitFor(spy, 1, 10000));
    // Rows 20, 21 and 22 each fire the trigger once; their single commit gives one signal with
    // count 3.
    EXPECT_EQ(spy.at(0).at(1).toInt(), 3);

    // Stopped: nothing more is reported, and the listener can go while the connection stays.
    listener.stop();
    {
        Query q(second);
        q.setSql("DELETE FROM SIWAKE");
        q.execute();
    }
    spy.wait(300);
    // Still the one signal from the committed inserts.
    EXPECT_EQ(spy.count(), 1);
}
