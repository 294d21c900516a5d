// Programs killed at the worst moment for the lock folder: while they hold
// one of its mutexes, or with their areas still there. The other programs on
// the book go on, new attaches and new databases work, and the leftovers go.
#include "LockFolder.h"
#include "LockTableEvents.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string_view>

namespace {

// A group of programs with a lock folder of their own, so that a stuck mutex
// can hang no other test.
class LockFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        book = folder.file(QStringLiteral("book.fdb"));
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(book));
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUMIKA_ENGINE_DIR"), folder.file(QStringLiteral("engine")));
        env.remove(QStringLiteral("FIREBIRD"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
    }
    void TearDown() override
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }
    QString lockFolder() const { return folder.file(QStringLiteral("engine/lock")); }
    QSet<QString> lockFiles() const
    {
        const QStringList names = QDir(lockFolder()).entryList(QDir::Files);
        return QSet<QString>(names.begin(), names.end());
    }

    // A one-shot probe; its output and whether it said "ok" in time.
    struct Run {
        bool ended = false;
        bool killed = false;
        int exitCode = -1;
        QString output;
    };
    Run run(const QString& mode, const QString& file, const QProcessEnvironment& with, int limitMs = 20000)
    {
        QProcess p;
        p.setProcessEnvironment(with);
        p.setProgram(QStringLiteral(ZK_LOCK_PROBE));
        p.setArguments({mode, file});
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start();
        Run r;
        r.ended = p.waitForFinished(limitMs);
        if (!r.ended) {
            p.kill();
            p.waitForFinished();
        }
        r.killed = p.exitStatus() == QProcess::CrashExit;
        r.exitCode = p.exitCode();
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }
    ::testing::AssertionResult works(const QString& mode, const QString& file)
    {
        const Run r = run(mode, file, env);
        if (!r.ended) return ::testing::AssertionFailure() << mode.toStdString() << " hung";
        if (r.killed || r.exitCode != 0) return ::testing::AssertionFailure() << mode.toStdString() << ": " << r.output.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The program that has the book open all along.
    void startHolder()
    {
        holder.setProcessEnvironment(env);
        holder.setProgram(QStringLiteral(ZK_LOCK_PROBE));
        holder.setArguments({QStringLiteral("hold"), book});
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start();
        ASSERT_EQ(holderSays(QByteArray()), "ready");
    }
    // Sends a line to the holder and gives its answer ("" when none came in time).
    QByteArray holderSays(const QByteArray& line, int ms = 15000)
    {
        if (!line.isEmpty()) holder.write(line + '\n');
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (!holder.canReadLine() && t.elapsed() < ms) holder.waitForReadyRead(int(ms - t.elapsed()));
            if (!holder.canReadLine()) return QByteArray();
            const QByteArray answer = holder.readLine().trimmed();
            if (!answer.startsWith("event ")) return answer;  // what it hears of the others
        }
    }

    zk::test::TempFolder folder;
    QString book;
    QProcessEnvironment env;
    QProcess holder;
};

struct MutexCase {
    const char* name;
    const char* file;  // the area's file name starts so
    const char* mode;  // what the killed program does
    bool newBook;      // on a database of its own it creates
    // Which of the area's mutexes: its own ("16"), or "peer": the wake-up
    // event of another program, inside the lock table, taken to tell that
    // program to give up a lock.
    const char* mutexAt = "16";
};
void PrintTo(const MutexCase& c, std::ostream* os) { *os << c.name; }

class KilledHoldingAMutex : public LockFolderTest, public ::testing::WithParamInterface<MutexCase> {};

TEST_P(KilledHoldingAMutex, TheOthersGoOnAndNewAttachesAndBooksWork)
{
    const MutexCase& c = GetParam();
    startHolder();
    ASSERT_EQ(holderSays("listen"), "ok");
    // A creation maps the user mapping area, and it stays mapped.
    if (c.newBook) ASSERT_EQ(holderSays("create"), "ok");

    QProcessEnvironment killed = env;
    const QString mark = folder.file(QStringLiteral("mark"));
    killed.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZK_LOCK_HOLDER_KILL));
    killed.insert(QStringLiteral("ZK_LOCKKILL_FILE"), QString::fromLatin1(c.file));
    killed.insert(QStringLiteral("ZK_LOCKKILL_MARK"), mark);
    killed.insert(QStringLiteral("ZK_LOCKKILL_OFFSET"), QString::fromLatin1(c.mutexAt));
    if (c.mutexAt != std::string_view("16")) ASSERT_EQ(holderSays("query"), "ok");  // it holds page locks now
    const Run victim = run(QString::fromLatin1(c.mode), c.newBook ? folder.file(QStringLiteral("new.fdb")) : book, killed);
    ASSERT_TRUE(victim.ended);
    ASSERT_TRUE(victim.killed) << "not killed while holding the mutex: " << victim.output.toStdString();
    const QByteArray marked = zk::test::FileBytes(mark);
    ASSERT_TRUE(marked.contains(c.file));
    if (c.mutexAt == std::string_view("peer"))
        ASSERT_TRUE(marked.trimmed().endsWith(' ' + QByteArray::number(holder.processId()))) << "not the holder's event: " << marked.toStdString();

    EXPECT_EQ(holderSays("query"), "ok");
    EXPECT_TRUE(works(QStringLiteral("attach"), book));
    EXPECT_TRUE(works(QStringLiteral("create"), folder.file(QStringLiteral("another.fdb"))));
    if (c.mode != QLatin1String("attach") && c.mode != QLatin1String("create"))
        EXPECT_TRUE(works(QString::fromLatin1(c.mode), book));
    EXPECT_EQ(holderSays("quit"), "bye");
    EXPECT_TRUE(holder.waitForFinished(15000)) << "the holder hangs at its exit";
}

INSTANTIATE_TEST_SUITE_P(
    Areas, KilledHoldingAMutex,
    ::testing::Values(MutexCase{"TheBooksLockTable", "fb_lock_", "attach", false},
                      MutexCase{"TheUserMapping", "fb_user_mapping", "create", true},
                      MutexCase{"TheMonitoringArea", "fb12_monitor_", "monitor", false},
                      MutexCase{"TheEventArea", "fb_event_", "events", false},
                      MutexCase{"AnotherProgramsWakeUpInTheLockTable", "fb_lock_", "attach", false, "peer"}),
    [](const auto& info) { return std::string(info.param.name); });

class HangingHoldingAMutex : public LockFolderTest, public ::testing::WithParamInterface<MutexCase> {};

// A program that hangs while it holds the mutex is alive: nothing may free
// it. The next attach or creation gives up after its limit and says why.
TEST_P(HangingHoldingAMutex, TheNextAttachOrCreationEndsWithAMessageNamingTheBookAndTheLockFolder)
{
    const MutexCase& c = GetParam();
    const bool peer = c.mutexAt == std::string_view("peer");
    if (peer) {
        startHolder();
        ASSERT_EQ(holderSays("query"), "ok");
    }
    QProcessEnvironment hanging = env;
    const QString mark = folder.file(QStringLiteral("mark"));
    hanging.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZK_LOCK_HOLDER_KILL));
    hanging.insert(QStringLiteral("ZK_LOCKKILL_FILE"), QString::fromLatin1(c.file));
    hanging.insert(QStringLiteral("ZK_LOCKKILL_MARK"), mark);
    hanging.insert(QStringLiteral("ZK_LOCKKILL_SIGNAL"), QStringLiteral("STOP"));
    hanging.insert(QStringLiteral("ZK_LOCKKILL_OFFSET"), QString::fromLatin1(c.mutexAt));
    QProcess stopped;
    stopped.setProcessEnvironment(hanging);
    stopped.setProgram(QStringLiteral(ZK_LOCK_PROBE));
    stopped.setArguments({QString::fromLatin1(c.mode), c.newBook ? folder.file(QStringLiteral("new.fdb")) : book});
    stopped.start();
    QElapsedTimer t;
    t.start();
    while (!zk::test::FileBytes(mark).contains(c.file) && t.elapsed() < 20000) stopped.waitForFinished(50);
    ASSERT_TRUE(zk::test::FileBytes(mark).contains(c.file));

    QProcessEnvironment limited = env;
    limited.insert(QStringLiteral("ZUMIKA_ATTACH_LIMIT_MS"), QStringLiteral("2000"));
    const QString target = c.newBook ? folder.file(QStringLiteral("another.fdb")) : book;
    QProcess waiting;
    waiting.setProcessEnvironment(limited);
    waiting.setProgram(QStringLiteral(ZK_LOCK_PROBE));
    waiting.setArguments({QString::fromLatin1(c.mode), target});
    waiting.start();
    t.restart();
    QByteArray said;
    while (!said.contains("error:") && !said.contains("ok\n") && t.elapsed() < 20000 &&
           waiting.state() != QProcess::NotRunning) {
        waiting.waitForReadyRead(100);
        said += waiting.readAllStandardOutput();
    }
    said += waiting.readAllStandardOutput();
    const QString text = QString::fromUtf8(said);
    // Another program's wake-up is held only while it is being woken; an
    // attach that needs nothing of that program goes through.
    if (!(peer && said.startsWith("ok\n"))) {
        EXPECT_TRUE(text.contains(QStringLiteral("データベースが応答しません"))) << said.toStdString();
        EXPECT_TRUE(text.contains(target)) << said.toStdString();
        EXPECT_TRUE(text.contains(lockFolder())) << said.toStdString();
    }
    EXPECT_LT(t.elapsed(), 15000);

    // Once the hanging program is gone, the waiting one's engine goes on and it ends.
    stopped.kill();
    stopped.waitForFinished();
    EXPECT_TRUE(waiting.state() == QProcess::NotRunning || waiting.waitForFinished(15000)) << "it hangs at its exit";
    if (waiting.state() != QProcess::NotRunning) waiting.kill();
    waiting.waitForFinished();
    EXPECT_TRUE(works(QString::fromLatin1(c.mode), c.newBook ? folder.file(QStringLiteral("third.fdb")) : book));
    if (peer) {
        EXPECT_EQ(holderSays("query"), "ok");
        EXPECT_EQ(holderSays("quit"), "bye");
        EXPECT_TRUE(holder.waitForFinished(15000)) << "the holder hangs at its exit";
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, HangingHoldingAMutex,
                         ::testing::Values(MutexCase{"TheBooksLockTable", "fb_lock_", "attach", false},
                                           MutexCase{"TheUserMapping", "fb_user_mapping", "create", true},
                                           MutexCase{"AnotherProgramsWakeUpInTheLockTable", "fb_lock_", "attach", false,
                                                     "peer"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wake-up events are found in a live lock table as the engine keeps
// them; a copy of that table with one event mutex held by a thread that is
// gone gets it freed, and a copy that does not hold together, or whose
// mutex a program on it holds, is not touched.
TEST_F(LockFolderTest, TheLockTablesWakeUpEventsAreFoundAndOnlyASoundTableIsWritten)
{
    startHolder();
    ASSERT_EQ(holderSays("query"), "ok");
    const QStringList tables = QDir(lockFolder()).entryList({QStringLiteral("fb_lock_*")}, QDir::Files);
    ASSERT_EQ(tables.size(), 1);
    const QString live = lockFolder() + u'/' + tables.first();
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    const auto events = zk::db::lockfolder::lockTableEvents(liveFd);
    ::close(liveFd);
    ASSERT_TRUE(events.has_value()) << "the live table is not read as a lock table";
    const std::int32_t holderPid = std::int32_t(holder.processId());
    bool process = false, owner = false;
    for (const auto& e : *events) {
        EXPECT_EQ(e.process, holderPid) << "only the holder is on the book";
        (e.ofAProcess ? process : owner) = true;
    }
    EXPECT_TRUE(process && owner);

    // A thread that is gone: a finished child's. A number that came round
    // again to a thread of a program that does not map the table: a living
    // child's. A thread of a program that maps it: this one's, with the copy
    // mapped here as the engine maps a book's table.
    QProcess child, living;
    child.start(QStringLiteral("true"));
    ASSERT_TRUE(child.waitForStarted());
    const std::int32_t dead = std::int32_t(child.processId());
    ASSERT_TRUE(child.waitForFinished());
    living.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(living.waitForStarted());
    const std::int32_t reused = std::int32_t(living.processId());
    const std::int32_t mapping = std::int32_t(::getpid());
    const QByteArray table = zk::test::FileBytes(live);
    const std::uint32_t mutexAt = events->front().mutexAt;
    struct Case {
        const char* what;
        std::int32_t holder;  // the thread the copy's event mutex is held by
        std::size_t at;       // a word changed in the copy besides the held mutex, or 0
        std::int32_t word;
        int freed;
    };
    for (const Case& c : {Case{"a sound table, its holder gone", dead, 0, 0, 1},
                          Case{"a sound table, its holder's number taken again", reused, 0, 0, 1},
                          Case{"a sound table, held by a program that maps it", mapping, 0, 0, 0},
                          Case{"the processes' queue points outside the table", dead, 100, 0x7ff00000, 0},
                          Case{"the table's layout is another one", dead, 4, 0x93, 0},
                          Case{"the event wakes another process", dead, mutexAt - 4, holderPid + 1, 0}}) {
        SCOPED_TRACE(c.what);
        QByteArray copy = table;
        std::int32_t words[3] = {1, 0, c.holder};  // locked, count, owner
        std::memcpy(copy.data() + mutexAt, words, sizeof words);
        if (c.at) std::memcpy(copy.data() + c.at, &c.word, c.at == 4 ? 2 : 4);
        const QString file = folder.file(QStringLiteral("table-copy"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(copy);
        out.close();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        void* mapped = c.holder == mapping ? ::mmap(nullptr, std::size_t(copy.size()), PROT_READ, MAP_SHARED, fd, 0)
                                           : MAP_FAILED;
        if (c.holder == mapping) ASSERT_NE(mapped, MAP_FAILED);
        EXPECT_EQ(zk::db::lockfolder::freeEventMutexesOfTheDead(fd), c.freed);
        if (mapped != MAP_FAILED) ::munmap(mapped, std::size_t(copy.size()));
        ::close(fd);
        const QByteArray after = zk::test::FileBytes(file);
        std::int32_t lock = -1, count = -1, countBefore = -1;
        std::memcpy(&lock, after.constData() + mutexAt, sizeof lock);
        std::memcpy(&count, after.constData() + mutexAt - 8, sizeof count);
        std::memcpy(&countBefore, copy.constData() + mutexAt - 8, sizeof countBefore);
        if (c.freed) {
            EXPECT_EQ(lock, 0);
            EXPECT_EQ(count, countBefore + 1) << "the wake-up the dead one owed is not given";
        } else
            EXPECT_EQ(after, copy) << "written into a table that is not sound or a mutex that is held";
    }
    living.kill();
    living.waitForFinished();
    EXPECT_EQ(holderSays("quit"), "bye");
}

TEST_F(LockFolderTest, LeftoversOfTheDeadGoAndAreasInUseStay)
{
    startHolder();
    ASSERT_EQ(holderSays("query"), "ok");
    const QSet<QString> inUse = lockFiles();

    // Another program on a book of its own, killed: its lock table and
    // monitoring area stay behind.
    QProcess other;
    other.setProcessEnvironment(env);
    other.setProgram(QStringLiteral(ZK_LOCK_PROBE));
    const QString second = folder.file(QStringLiteral("second.fdb"));
    ASSERT_TRUE(zk::test::CopyEmptyDatabase(second));
    other.setArguments({QStringLiteral("hold"), second});
    other.start();
    ASSERT_TRUE(other.waitForReadyRead(20000));
    other.kill();
    other.waitForFinished();
    const QSet<QString> left = lockFiles() - inUse;
    ASSERT_FALSE(left.isEmpty());

    // The killed program's shared locks on its files may outlive the wait
    // for its end by a moment; a start a little later removes them.
    QStringList removed;
    QSet<QString> removedSet;
    QElapsedTimer waited;
    waited.start();
    do {
        const QStringList now = zk::db::lockfolder::removeLeftovers(lockFolder());
        removed += now;
        removedSet.unite(QSet<QString>(now.begin(), now.end()));
        if (!removedSet.contains(left)) QThread::msleep(50);
    } while (!removedSet.contains(left) && waited.elapsed() < 5000);
    EXPECT_TRUE(removedSet.contains(left)) << removed.join(u' ').toStdString();
    EXPECT_FALSE(removedSet.intersects(inUse)) << removed.join(u' ').toStdString();
    EXPECT_TRUE(lockFiles().contains(inUse));
    EXPECT_EQ(holderSays("query"), "ok");
    EXPECT_TRUE(works(QStringLiteral("attach"), second));
    EXPECT_EQ(holderSays("quit"), "bye");
}

}  // namespace
