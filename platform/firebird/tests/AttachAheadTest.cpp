// An attachment begun ahead is the one an open with the same parameters
// takes, and one that nobody takes does not stay attached to the book.
#include "FbError.h"
#include "FbTestBook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using namespace zk::db;

namespace {

// The other attachments of the fixture's book, waited for while an attach
// or detach on another thread is under way.
bool othersBecome(Connection& probe, int count)
{
    QElapsedTimer t;
    t.start();
    while (probe.otherAttachmentCount() != count && t.elapsed() < 20000) QThread::msleep(10);
    return probe.otherAttachmentCount() == count;
}

}  // namespace

class AttachAheadBook : public FbBookTest {
protected:
    // The engine's number of the one attachment besides the fixture's.
    int64_t otherId()
    {
        return scalar(QStringLiteral("SELECT MAX(MON$ATTACHMENT_ID) FROM MON$ATTACHMENTS "
                                     "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    }
    static int64_t ownId(Connection& c)
    {
        Query q(c);
        q.setSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        q.open();
        EXPECT_TRUE(q.next());
        return q.field(0).asInt64();
    }
};

TEST_F(AttachAheadBook, TheOpenTakesItOnlyWithTheSameParametersAndNothingIsLeftAttached)
{
    ConnectionParams other = params;
    other.noDatabaseTriggers = true;
    const struct {
        const char* name;
        bool sameParams;
    } cases[] = {{"same parameters: taken", true}, {"other parameters: let go", false}};
    for (const auto& cs : cases) {
        auto ahead = std::make_unique<AttachAhead>(params);
        ASSERT_TRUE(othersBecome(*db, 1)) << cs.name;
        const int64_t aheadId = otherId();
        Connection c(cs.sameParams ? params : other);
        c.offer(std::move(ahead));
        c.open();
        EXPECT_EQ(ownId(c) == aheadId, cs.sameParams) << cs.name;
        EXPECT_EQ(db->otherAttachmentCount(), 1) << cs.name;
        c.close();
        EXPECT_TRUE(othersBecome(*db, 0)) << cs.name;
    }

    // Offered to a connection that never opens, or offered to none.
    {
        Connection c(params);
        c.offer(std::make_unique<AttachAhead>(params));
        ASSERT_TRUE(othersBecome(*db, 1));
    }
    EXPECT_TRUE(othersBecome(*db, 0));
    {
        AttachAhead unused(params);
        ASSERT_TRUE(othersBecome(*db, 1));
    }
    EXPECT_TRUE(othersBecome(*db, 0));
    // Let go while it may still be attaching: gone once it is let go, and
    // no thread of it is left to run into the process's end.
    { AttachAhead hurried(params); }
    EXPECT_EQ(db->otherAttachmentCount(), 0);
}

TEST(FbOpen, AnAttachAheadThatFailedLeavesTheOpenItsOwnError)
{
    zk::test::TempFolder folder;
    ConnectionParams p;
    p.database = folder.file(QStringLiteral("ない.fdb"));
    QString plain;
    try {
        Connection(p).open();
        FAIL();
    } catch (const DatabaseError& e) {
        plain = QString::fromUtf8(e.what());
    }
    Connection c(p);
    c.offer(std::make_unique<AttachAhead>(p));
    try {
        c.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), plain);
    }
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(QFile::exists(p.database));
}
