// The local zone pinned at start (LocalZone.h) must give every stamp the
// local date and time it had before: those bound to a book, those read back,
// and those the engine makes itself; and a zone the user chose stays his.
#include "FbTestBook.h"
#include "LocalZone.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace zk::db;

namespace {

// TZ as given (unset for nullopt) for the scope; the run's own TZ after it.
class ZoneScope {
public:
    explicit ZoneScope(const std::optional<std::string>& tz)
    {
        if (const char* was = std::getenv("TZ")) m_was = was;
        set(tz);
    }
    ~ZoneScope() { set(m_was); }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;
    static void set(const std::optional<std::string>& tz)
    {
        if (tz) ::setenv("TZ", tz->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_was;
};

struct Stamp {
    int n;
    QDateTime at;
};

// A winter and a summer stamp (either side of a daylight-saving change where
// the zone has one), the first instant of the epoch and a far one.
const std::vector<QDateTime> kBound = {
    QDateTime(QDate(2025, 1, 12), QTime(8, 0)),
    QDateTime(QDate(2025, 7, 1), QTime(23, 59, 59, 123)),
    QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
    QDateTime(QDate(2100, 3, 1), QTime(12, 30, 15)),
};

class LocalZoneTest : public FbBookTest {
protected:
    void SetUp() override
    {
        FbBookTest::SetUp();
        exec(QStringLiteral("CREATE TABLE T (N INTEGER, TS TIMESTAMP)"));
    }
    // The bound stamps as rows from `first` on, and one made by the engine.
    void write(int first)
    {
        Query ins(*db);
        ins.setSql(QStringLiteral("INSERT INTO T VALUES (:N, :TS)"));
        int n = first;
        for (const QDateTime& at : kBound) {
            ins.param("N").setInt(n++);
            ins.param("TS").setDateTime(QDateTime(at.date(), at.time()));
            ins.execute();
        }
        Query now(*db);
        now.setSql(QStringLiteral("INSERT INTO T VALUES (:N, CURRENT_TIMESTAMP)"));
        now.param("N").setInt(n);
        now.execute();
    }
    std::vector<Stamp> read()
    {
        Query sel(*db);
        sel.setSql(QStringLiteral("SELECT N, TS FROM T ORDER BY N"));
        sel.open();
        std::vector<Stamp> rows;
        while (sel.next()) rows.push_back({sel.field("N").asInt(), sel.field("TS").asDateTime()});
        return rows;
    }
    // The engine's stamp of row `n` against the program's clock of the moment.
    static void expectNow(const std::vector<Stamp>& rows, int n, const QDateTime& before, const QDateTime& after)
    {
        for (const Stamp& s : rows)
            if (s.n == n) {
                EXPECT_GE(s.at, before.addSecs(-1)) << s.at.toString(Qt::ISODate).toStdString();
                EXPECT_LE(s.at, after.addSecs(1)) << s.at.toString(Qt::ISODate).toStdString();
                return;
            }
        ADD_FAILURE() << "no row " << n;
    }
};

void expectSame(const std::vector<Stamp>& a, const std::vector<Stamp>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].n, b[i].n);
        EXPECT_EQ(a[i].at.date(), b[i].at.date()) << a[i].n;
        EXPECT_EQ(a[i].at.time(), b[i].at.time()) << a[i].n;
        EXPECT_EQ(a[i].at.offsetFromUtc(), b[i].at.offsetFromUtc()) << a[i].n;
        EXPECT_EQ(a[i].at.toMSecsSinceEpoch(), b[i].at.toMSecsSinceEpoch()) << a[i].n;
    }
}

}  // namespace

TEST_F(LocalZoneTest, StampsWrittenReadAndMadeByTheEngineKeepTheirLocalTimeWhenTheZoneIsPinned)
{
    ZoneScope unset(std::nullopt);
    const QByteArray zoneBefore = QTimeZone::systemTimeZoneId();
    QDateTime before = QDateTime::currentDateTime();
    write(1);
    QDateTime after = QDateTime::currentDateTime();
    const int engineRow = 1 + int(kBound.size());
    const std::vector<Stamp> unpinned = read();
    ASSERT_EQ(unpinned.size(), kBound.size() + 1);
    for (size_t i = 0; i < kBound.size(); ++i) EXPECT_EQ(unpinned[i].at, kBound[i]);
    expectNow(unpinned, engineRow, before, after);

    ASSERT_TRUE(zk::PinLocalZone());
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zoneBefore);
    // What was written before reads the same.
    expectSame(read(), unpinned);
    // What is written now reads back as it was bound, and the engine's
    // clock agrees with the program's.
    before = QDateTime::currentDateTime();
    write(100);
    after = QDateTime::currentDateTime();
    const std::vector<Stamp> pinned = read();
    ASSERT_EQ(pinned.size(), 2 * unpinned.size());
    for (size_t i = 0; i < kBound.size(); ++i) EXPECT_EQ(pinned[unpinned.size() + i].at, kBound[i]);
    expectNow(pinned, 100 + int(kBound.size()), before, after);

    // Read again without the pin, every row is what the pinned run saw.
    ZoneScope::set(std::nullopt);
    expectSame(read(), pinned);
}

TEST_F(LocalZoneTest, AZoneTheUserSetIsKept)
{
    // A zone far from the machine's (which is often UTC), named by rule so
    // that it needs no zone files, and an empty TZ, which means UTC.
    for (const auto& [tz, offset] : {std::pair{std::string("JST-9"), 9 * 3600}, std::pair{std::string(), 0}}) {
        SCOPED_TRACE(tz);
        ZoneScope user(tz);
        EXPECT_FALSE(zk::PinLocalZone());
        EXPECT_EQ(std::string(std::getenv("TZ")), tz);
        const QDateTime before = QDateTime::currentDateTime();
        exec(QStringLiteral("DELETE FROM T"));
        write(1);
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(before.offsetFromUtc(), offset);
        const std::vector<Stamp> rows = read();
        ASSERT_EQ(rows.size(), kBound.size() + 1);
        for (size_t i = 0; i < kBound.size(); ++i) {
            EXPECT_EQ(rows[i].at, kBound[i]);
            EXPECT_EQ(rows[i].at.offsetFromUtc(), offset);
        }
        // The engine's clock is in the user's zone too.
        expectNow(rows, 1 + int(kBound.size()), before, after);
    }
}
