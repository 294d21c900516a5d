/*
 * Checks the sums behind the status bar against a book with known entries, and then the texts made
 * from such sums. The first test goes through a real database file, the second needs none.
 */
#include "StatusTotals.h"

#include "BookFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusTotals, AssetsAndLiabilitiesByTheSwitches)
{
    zk::test::TempFolder dir;
    const QString file = dir.file(QStringLiteral("合計.fdb"));
    ASSERT_FALSE(zk::test::NewBook(file).isEmpty());
    zk::test::AddTotalsFixture(file);
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();

    // A row turns on one switch at most, so its distance from the first row is the effect of that
    // switch: the asset falls by 300 with all data and by 900 with the scheduled lines, and rises
    // by 1,000 with the special accounts, which also add 2,000 to the liability.
    const struct {
        const char* name;
        TStatusTotalOptions options;
        qint64 asset, liability;
    } cases[] = {
        {"up to today", {}, 492000, 1037000},
        {"all entered data: tomorrow's line and account count", {.AllData = true}, 491700, 1037000},
        {"scheduled lines shown", {.IncludeReserved = true}, 491100, 1037000},
        // A special asset's line counts, its opening balance never does; a
        // special liability's opening balance counts.
        {"special accounts shown", {.TokubetuShow = true}, 493000, 1039000},
    };
    for (const auto& cs : cases) {
        TStatusTotalOptions o = cs.options;
        // Set here for each row, because the table leaves the day out.
        o.Today = QDate::currentDate();
        const TStatusTotals t = QueryStatusTotals(c, o);
        EXPECT_EQ(t.Asset, zk::Currency::fromInt(cs.asset)) << cs.name;
        EXPECT_EQ(t.Liability, zk::Currency::fromInt(cs.liability)) << cs.name;
    }
}

TEST(StatusTotals, PanelTextsAndTheRedNet)
{
    const QDate day(2026, 3, 9);
    // The net is asset less liability and red only below zero: 1000 - 1001 gives -1 in red, while
    // 1000 - 1000 gives 0 and stays plain.
    const struct {
        qint64 asset, liability;
        bool allData;
        const char* net;
        bool red;
    } cases[] = {
        {1000, 1001, false, "差引計　-1", true},
        {1000, 1000, false, "差引計　0", false},
        {1234567, 0, true, "差引計　1,234,567", false},
    };
    for (const auto& c : cases) {
        const TStatusPanelTexts t =
            StatusPanelTexts({zk::Currency::fromInt(c.asset), zk::Currency::fromInt(c.liability)}, c.allData, day);
        EXPECT_EQ(t.Net, QString::fromUtf8(c.net));
        EXPECT_EQ(t.NetNegative, c.red) << c.net;
        EXPECT_EQ(t.TypeCaption, c.allData ? QStringLiteral("全て") : QStringLiteral("現在"));
        EXPECT_EQ(t.Scope, c.allData ? QStringLiteral("入力済み全データ") : QStringLiteral("2026/03/09 時点"));
    }
    const TStatusPanelTexts t = StatusPanelTexts({zk::Currency::fromInt(492000), zk::Currency::fromInt(1037000)}, false, day);
    EXPECT_EQ(t.Asset, QStringLiteral("資産計　492,000"));
    EXPECT_EQ(t.Liability, QStringLiteral("負債計　1,037,000"));
}

}  // namespace
