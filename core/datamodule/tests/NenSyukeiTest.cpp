/*
 * Runs TNenSyukeiData on a small known book and compares its yearly table, by month or by ten
 * years, with sums worked out by hand. The suite writes one book file; a test then opens its own
 * connection, loads the categories into a BookModel, adjusts modes or filters, calls calc() and
 * reads rows by type and code. A changed setting shows up only after another calc(). Closing
 * month, year shift and current year sit in the shared CommonState, so they are saved in SetUp and
 * put back in TearDown.
 */
#include "BookCalendar.h"
#include "CommonState.h"
#include "CreateDatMod.h"
#include "Exceptions.h"
#include "NenSyukei.h"
#include "Query.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

using zk::Currency;

Currency yen(qint64 v) { return Currency::fromInt(v); }

// The categories of the new book that the cases use, in the order of the
// category lists: classifications first, then categories and accounts.
const int Codes[] = {1, 2, 3, 51, 52, 53, 100, 101, 102, 118, 124, 125, 126};

// The category model of the book, read the way the list maker reads it (no
// roll-up of opening balances, which the totals do not depend on).
struct BookModel {
    // The source lists keep pointers to these elements. A deque does not move its elements on
    // push_back, but copying the model would leave the copy's lists pointing into the original.
    std::deque<THimokuData> records;
    TNenSyukeiPlainSource source;
    TNenSyukeiParentTree tree;

    // Call it once per model: records and the source lists are appended to, never cleared.
    void load(zk::db::Connection& c)
    {
        zk::db::Query q(c);
        q.setSql(QStringLiteral(
            "SELECT H.CODE, H.NAME, H.NODETYPE, H.BUNRUI, H.OYACODE, H.SYOKIZAN, H.SIMEBI, H.SIMESHIFT, B.BU1, B.BU2, "
            "B.BULEVEL, B.PARENT FROM HIMOKU H INNER JOIN BUNRUI B ON B.CODE = H.BUNRUI WHERE H.DELETED = False"));
        q.open();
        QHash<int, THimokuData> read;
        while (q.next()) {
            THimokuData h;
            h.Code = q.field(0).asInt();
            h.DataName = q.field(1).asString();
            h.Bunrui = THimokuBunrui(q.field(3).asInt());
            // Codes below 99 are classifications, whose level and parent come from BUNRUI; the
            // rest take both from HIMOKU.
            const bool classification = h.Code < 99;
            h.NodeType = classification ? THimokuNodeType(q.field(10).asInt() == 1 ? 20 : q.field(10).asInt() == 2 ? 30 : 40)
                                        : THimokuNodeType(q.field(2).asInt());
            h.OyaCode = classification ? q.field(11).asInt() : q.field(4).asInt();
            h.SyokiZan = q.field(5).asCurrency();
            // A stored closing day of 0 becomes 31, which stands for the month end whatever the
            // month's length.
            h.Simebi = q.field(6).asInt() == 0 ? 31 : q.field(6).asInt();
            h.SimebiShift = q.field(7).asInt();
            h.Bunrui1 = TBunrui1(q.field(8).asInt());
            h.Bunrui2 = TBunrui2(q.field(9).asInt());
            // The finer class decides the debit side when there is one, otherwise the coarse class
            // does; code 3 is set to debit regardless of both.
            h.Kari = h.Code == 3 || (h.Bunrui2 != bu2Non ? Bunrui2Data[h.Bunrui2].KariKasi == kkKari
                                                          : Bunrui1Data[h.Bunrui1].KariKasi == kkKari);
            h.Visible = true;
            h.ChildHimokuList = {h.Code};
            read.insert(h.Code, h);
        }
        // The order follows Codes, not the query, which has no ORDER BY. A code the query did not
        // return gives a default record here instead of an error.
        for (int code : Codes) records.push_back(read.value(code));
        // The cash class holds the cash account in the fixed-classification tree.
        record(53).ChildHimokuList = {53, 100};
        // Runs after the last push_back and the change to 53, so the pointers refer to finished
        // records. One record can be in several lists: 101 goes into All, Deru and both
        // dictionaries.
        for (THimokuData& h : records) {
            source.All.push_back(&h);
            if (h.Bunrui1 == bu1Iri) source.Iri.push_back(&h);
            if (h.Bunrui1 == bu1Deru) source.Deru.push_back(&h);
            source.AllDic.insert(h.Code, &h);
            source.SimuTreeDic.insert(h.Code, &h);
        }
        tree = TNenSyukeiParentTree::FromRecords(source.All);
        LoadBookCalendar(c, nullptr, source.Days);
    }
    // Returns the stored record itself, so a test that changes Simebi through it changes what the
    // calculation reads through the source pointers.
    THimokuData& record(int code)
    {
        for (THimokuData& h : records)
            if (h.Code == code) return h;
        throw zk::Exception(QStringLiteral("no record %1").arg(code));
    }
};

class NenSyukeiTest : public ::testing::Test {
protected:
    // Builds the book once for the whole suite. The tests change only settings and the model in
    // memory, so they can share the file in any order.
    static void SetUpTestSuite()
    {
        folder = new zk::test::TempFolder;
        file = new QString(folder->file(QStringLiteral("年次集計.fdb")));
        ASSERT_TRUE(zk::test::CopyNewBook(*file));
        zk::db::Connection c(params());
        c.open();
        // The lines, opening balances and budgets share this transaction; the connections the
        // tests open later see them only because of the commit at the end.
        zk::db::Transaction t(c);
        t.start();
        // Debit code first, credit code second: 101, 100, 700 is food for 700 paid from cash.
        // Quantity is 1 unless given, and a line is neither scheduled nor deleted by default.
        auto line = [&](QDate d, int kari, int kasi, qint64 amount, qint64 quantity = 1, bool reserved = false,
                        bool deleted = false) {
            zk::db::Query q(c, &t);
            q.setSql(QStringLiteral(
                "INSERT INTO SIWAKE (RECDATE, KARICODE, KASICODE, KINGAKU, QUANTITY, RESERVED, DELETED, IDENTKEY, "
                "UPDATEUSER, UPDATETIME) VALUES (:D, :KARI, :KASI, :G, :Q, :R, :DEL, 1, 'TEST', CURRENT_TIMESTAMP)"));
            q.param(QStringLiteral("D")).setDate(d);
            q.param(QStringLiteral("KARI")).setInt(kari);
            q.param(QStringLiteral("KASI")).setInt(kasi);
            q.param(QStringLiteral("G")).setCurrency(yen(amount));
            q.param(QStringLiteral("Q")).setInt(quantity);
            q.param(QStringLiteral("R")).setBool(reserved);
            q.param(QStringLiteral("DEL")).setBool(deleted);
            q.execute();
        };
        // The lines of 2022 and 2023 lie before the shown year 2024; the first tells whether
        // anything older than the previous year is read.
        line(QDate(2022, 5, 5), 101, 100, 700);
        line(QDate(2023, 6, 10), 101, 100, 1000, 2);
        line(QDate(2024, 1, 15), 101, 100, 2000, 3);
        line(QDate(2024, 3, 20), 101, 100, 3000);
        line(QDate(2024, 3, 25), 124, 118, 300000);
        // One day after the 25th, so that with a closing day of 25 this line moves into April
        // while the line above stays in March.
        line(QDate(2024, 3, 26), 124, 118, 1000);
        line(QDate(2024, 12, 31), 101, 100, 500);
        line(QDate(2025, 1, 5), 101, 100, 9999);  // after the shown year
        line(QDate(2024, 2, 1), 101, 100, 111, 1, true);   // scheduled
        line(QDate(2024, 2, 2), 101, 100, 222, 1, false, true);  // deleted
        line(QDate(2024, 4, 10), 102, 100, 800);
        line(QDate(2024, 5, 10), 101, 126, 400);  // paid by card

        auto opening = [&](int code, qint64 amount) {
            zk::db::Query q(c, &t);
            q.setSql(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = :S WHERE CODE = :C"));
            q.param(QStringLiteral("S")).setCurrency(yen(amount));
            q.param(QStringLiteral("C")).setInt(code);
            q.execute();
        };
        // Cash has lines and 125 has none, so one balance must move during the year and the other
        // must stay at 10000.
        opening(100, 10000);
        opening(125, 10000);

        auto budget = [&](QDate d, int code, qint64 amount) {
            zk::db::Query q(c, &t);
            q.setSql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, "
                                    "UPDATETIME) VALUES (:D, :C, 2, :G, False, 'TEST', CURRENT_TIMESTAMP)"));
            q.param(QStringLiteral("D")).setDate(d);
            q.param(QStringLiteral("C")).setInt(code);
            q.param(QStringLiteral("G")).setCurrency(yen(amount));
            q.execute();
        };
        // March has a budget in both years, which gives the budget comparison a base other than
        // zero: 5000 against 4000.
        budget(QDate(2024, 1, 1), 101, 5000);
        budget(QDate(2024, 3, 1), 101, 5000);
        budget(QDate(2023, 3, 1), 101, 4000);
        t.commit();
    }
    static void TearDownTestSuite()
    {
        delete file;
        delete folder;
    }
    // Dereferences file, so it may be called only after SetUpTestSuite has set it.
    static zk::db::ConnectionParams params()
    {
        zk::db::ConnectionParams p;
        p.database = *file;
        return p;
    }

    void SetUp() override
    {
        connection = std::make_unique<zk::db::Connection>(params());
        connection->open();
        model.load(*connection);
        // Must come before setSime and before any calc(), since calc() overwrites the current
        // year.
        saved = {CommonState().MainSimeTuki(), CommonState().MainNendoShift(), CommonState().MainNendo()};
        setSime(12, 0);
        data = std::make_unique<TNenSyukeiData>(*connection, nullptr, model.source);
        // The calculation is built from the loaded model, so load() has to come first. The next
        // line selects calendar months; the accounting-month test turns the other mode on itself.
        data->SetGetudoMode(false);
    }
    void TearDown() override
    {
        // Released first, while the connection and the model it was built from still exist.
        data.reset();
        setSime(saved.sime, saved.shift);
        CommonState().SetMainNendo(saved.nendo);
    }
    static void setSime(int sime, int shift)
    {
        CommonState().SetMainSimeTuki(quint16(sime));
        CommonState().SetMainNendoShift(shift);
    }

    // The tests fetch their rows again after a further calc() instead of relying on references
    // from the earlier one.
    void calc(int year = 2024) { data->CalcExec(year, model.tree); }
    // Turns a null result into an exception that names the code, so a missing row fails the test
    // instead of being dereferenced.
    const TNenSyukeiRec& row(TSyukeiType type, int code)
    {
        const TNenSyukeiRec* r = data->GetDataByCode(type, code);
        if (!r) throw zk::Exception(QStringLiteral("no row %1").arg(code));
        return *r;
    }
    // The working arrays share one index per code, so the same lookup serves both AllData and
    // AllSumData.
    const THimokuDataRec& working(const THimokuDataArray& rows, int code)
    {
        return rows.at(std::size_t(data->GetIndexByCode(code)));
    }

    static zk::test::TempFolder* folder;
    static QString* file;
    std::unique_ptr<zk::db::Connection> connection;
    BookModel model;
    std::unique_ptr<TNenSyukeiData> data;
    struct {
        int sime, shift, nendo;
    } saved{};
};

zk::test::TempFolder* NenSyukeiTest::folder = nullptr;
QString* NenSyukeiTest::file = nullptr;

}  // namespace

TEST_F(NenSyukeiTest, DefaultsAndMonthLabels)
{
    EXPECT_TRUE(data->MonthMode());
    // Column 0 is the time before the year, 1 to 12 are the months and 13 is the year's total.
    EXPECT_EQ(data->MaxIndex(), 13);
    EXPECT_TRUE(data->HasseiMode());
    EXPECT_EQ(data->DispKind(), dkDeru);
    EXPECT_EQ(data->ShopName(), QStringLiteral("すべて"));

    calc();
    EXPECT_EQ(data->CurrentYear(), 2024);
    EXPECT_EQ(CommonState().MainNendo(), 2024);
    const QStringList& l = data->DataLabel();
    ASSERT_EQ(l.size(), 14);
    EXPECT_EQ(l[0], QStringLiteral("期間以前"));
    EXPECT_EQ(l[1], QStringLiteral("1月"));
    EXPECT_EQ(l[12], QStringLiteral("12月"));
    EXPECT_EQ(l[13], QStringLiteral("年間"));

    // With March as closing month the year starts in April: months 4 to 12 take columns 1 to 9,
    // and January to March take 10 to 12.
    setSime(3, 0);
    calc();
    EXPECT_EQ(data->DataLabel()[1], QStringLiteral("4月"));
    EXPECT_EQ(data->DataLabel()[9], QStringLiteral("12月"));
    EXPECT_EQ(data->DataLabel()[12], QStringLiteral("3月"));
    EXPECT_EQ(data->GetMonthIndex(4), 1);
    EXPECT_EQ(data->GetMonthIndex(12), 9);
    EXPECT_EQ(data->GetMonthIndex(3), 12);

    data->SetMonthMode(false);
    // By years, column 0 is the carry-over, 1 to 10 are ten years ending with the requested one,
    // and 11 is their total. For 2024, column c stands for 2014 + c.
    EXPECT_EQ(data->MaxIndex(), 11);
    calc();
    EXPECT_EQ(data->DataLabel()[0], QStringLiteral("繰越額"));
    EXPECT_EQ(data->DataLabel()[1], QStringLiteral("2015年"));
    EXPECT_EQ(data->DataLabel()[10], QStringLiteral("2024年"));
    EXPECT_EQ(data->DataLabel()[11], QStringLiteral("総合計"));
    EXPECT_EQ(data->DataLabel()[12], QString());
}

TEST_F(NenSyukeiTest, CalendarMonthsOfOneYearAndTheYearBefore)
{
    calc();
    const TNenSyukeiRec& food = row(stDeru, 101);
    EXPECT_EQ(food.Gaku[1], yen(2000));
    EXPECT_EQ(food.Gaku[2], yen(0));  // the scheduled and the deleted line do not count
    EXPECT_EQ(food.Gaku[3], yen(3000));
    EXPECT_EQ(food.Gaku[5], yen(400));
    EXPECT_EQ(food.Gaku[12], yen(500));
    // 2000 + 3000 + 400 + 500 = 5900; the card purchase counts as an expense in the month of its
    // date.
    EXPECT_EQ(food.Gaku[13], yen(5900));  // the 2025 line adds nothing
    EXPECT_EQ(food.Gaku[0], yen(0));      // income and expense rows have no carry-forward
    // GakuB lines up with Gaku by month, so June 2023 is in column 6 next to June 2024.
    EXPECT_EQ(food.GakuB[6], yen(1000));
    EXPECT_EQ(food.GakuB[13], yen(1000));
    // The running sum to March: 2000 + 0 + 3000.
    EXPECT_EQ(food.RuiGaku[3], yen(5000));
    EXPECT_EQ(food.Kikan[3]->StartDay, QDate(2024, 3, 1));
    EXPECT_EQ(food.KikanB[3]->EndDay, QDate(2023, 3, 31));

    // rolled up into the expense root, and the total rows
    const TNenSyukeiRec& expense = row(stDeru, 2);
    EXPECT_EQ(expense.Gaku[4], yen(800));
    // 5900 for 101 plus the 800 of 102.
    EXPECT_EQ(expense.Gaku[13], yen(6700));
    EXPECT_EQ(row(stIri, 118).Gaku[3], yen(301000));
    EXPECT_EQ(data->GetSyusiSumData(stIri)->Gaku[3], yen(301000));
    EXPECT_EQ(data->GetSyusiSumData(stDeru)->Gaku[3], yen(3000));
    // Income minus expense: 301000 - 3000.
    EXPECT_EQ(data->GetSyusiSumData(stSyusi)->Gaku[3], yen(298000));
    EXPECT_EQ(data->GetSyusiSumData(stSyusi)->Gaku[13], yen(301000 - 6700));

    // budget
    EXPECT_EQ(food.Yosan[1], yen(5000));
    EXPECT_EQ(food.Yosan[13], yen(10000));
    EXPECT_EQ(food.YosanB[3], yen(4000));
    EXPECT_EQ(food.YosanRuiGaku[3], yen(10000));

    data->SetIncludeReserve(true);
    calc();
    // The scheduled 111 now counts, while the deleted 222 stays out; otherwise this would be 333.
    EXPECT_EQ(row(stDeru, 101).Gaku[2], yen(111));
}

TEST_F(NenSyukeiTest, AccountsCarryTheirOpeningBalanceForward)
{
    calc();
    // the 2023 line lands in this year's column 0; the 2022 line is not read
    const TNenSyukeiRec& cash = row(stKouza, 100);
    EXPECT_EQ(cash.Gaku[0], yen(-1000));
    // The opening balance of 10000 less the 1000 spent in 2023. January's 2000 then leaves 7000,
    // and March's 3000, April's 800 and December's 500 leave 2700.
    EXPECT_EQ(cash.RuiGaku[0], yen(9000));
    EXPECT_EQ(cash.RuiGaku[1], yen(7000));
    EXPECT_EQ(cash.RuiGaku[12], yen(2700));
    // The year's movement without column 0: -(2000 + 3000 + 800 + 500). The running balance is
    // left at 0 in this column.
    EXPECT_EQ(cash.Gaku[13], yen(-6300));
    EXPECT_EQ(cash.RuiGaku[13], yen(0));
    // The previous year starts from the bare opening balance, since the 700 of 2022 is not read in
    // this mode.
    EXPECT_EQ(cash.RuiGakuB[0], yen(10000));
    EXPECT_EQ(cash.YosanRuiGaku[0], yen(9000));

    const TNenSyukeiRec& idle = row(stKouza, 125);
    // Stops at 12 because column 13 carries no running balance, as checked below.
    for (int c = 0; c <= 12; ++c) EXPECT_EQ(idle.RuiGaku[std::size_t(c)], yen(10000)) << c;
    EXPECT_EQ(idle.Gaku[13], yen(0));
    EXPECT_EQ(idle.RuiGaku[13], yen(0));

    // a liability counts credit minus debit; 口座 is assets minus liabilities
    EXPECT_EQ(row(stKouza, 126).Gaku[5], yen(400));
    EXPECT_EQ(row(stKouza, 52).Gaku[5], yen(400));
    // Wages of 301000 paid into 124 less 3000 of cash spent on food.
    EXPECT_EQ(row(stKouza, 51).Gaku[3], yen(298000));
    EXPECT_EQ(data->GetSyusiSumData(stKouza)->Gaku[5], yen(-400));
    EXPECT_EQ(data->GetSyusiSumData(stKouza)->Gaku[3], yen(298000));
    EXPECT_EQ(row(stKouza, 3).Gaku[5], yen(-400));

    // without HasseiMode everything before the year is read into column 0
    data->SetHasseiMode(false);
    calc();
    // -1000 from 2023 and -700 from 2022. The previous year's start drops to 9300 for the same
    // reason, while the expense rows do not change.
    EXPECT_EQ(row(stKouza, 100).Gaku[0], yen(-1700));
    EXPECT_EQ(row(stKouza, 100).RuiGaku[0], yen(8300));
    EXPECT_EQ(row(stKouza, 100).RuiGakuB[0], yen(9300));
    EXPECT_EQ(row(stDeru, 101).Gaku[13], yen(5900));
}

TEST_F(NenSyukeiTest, RatiosWithZeroBases)
{
    calc();
    const TNenSyukeiRec& food = row(stDeru, 101);
    EXPECT_DOUBLE_EQ(food.Hiritu[6], 0.0);   // nothing this year
    EXPECT_DOUBLE_EQ(food.Hiritu[3], 0.0);   // nothing last year: zero base
    // 5900 against 1000 last year, in percent. A zero base gives 0 instead of a division by zero,
    // as in March.
    EXPECT_DOUBLE_EQ(food.Hiritu[13], 590.0);
    EXPECT_DOUBLE_EQ(food.YosanRitu[1], 40.0);
    EXPECT_DOUBLE_EQ(food.YosanRitu[3], 60.0);
    EXPECT_DOUBLE_EQ(food.YosanRitu[5], 0.0);  // no budget
    // Compares the two March budgets: 5000 / 4000 is 125 percent.
    EXPECT_DOUBLE_EQ(food.YosanHiritu[3], 125.0);
    EXPECT_DOUBLE_EQ(food.YosanRituB[3], 0.0);
    EXPECT_DOUBLE_EQ(food.YosanRituHiritu[3], 0.0);
    // Running actual against running budget: 5000 / 10000 at March, and 2000 / 5000 at January.
    EXPECT_DOUBLE_EQ(food.YosanRituRui[3], 50.0);
    EXPECT_NEAR(food.YosanRituRui[1], 40.0, 1e-12);

    data->SetMonthMode(false);
    calc();
    const TNenSyukeiRec& years = row(stDeru, 101);
    EXPECT_EQ(years.Gaku[8], yen(700));
    EXPECT_EQ(years.Gaku[9], yen(1000));
    EXPECT_EQ(years.Gaku[10], yen(5900));
    // 700 + 1000 + 5900 for 2022, 2023 and 2024.
    EXPECT_EQ(years.Gaku[11], yen(7600));
    EXPECT_EQ(years.GakuB[10], yen(1000));
    EXPECT_DOUBLE_EQ(years.Hiritu[10], 590.0);
    EXPECT_DOUBLE_EQ(years.Hiritu[11], 0.0);  // the ten-year total has no percentages
    EXPECT_DOUBLE_EQ(years.YosanRitu[11], 0.0);
    EXPECT_EQ(years.Kikan[10]->StartDay, QDate(2024, 1, 1));
    EXPECT_EQ(years.Kikan[1]->StartDay, QDate(2015, 1, 1));
}

TEST_F(NenSyukeiTest, ClosingMonthAndYearShift)
{
    setSime(3, 0);
    calc();
    // fiscal 2024: April 2023 .. March 2024
    const TNenSyukeiRec& food = row(stDeru, 101);
    EXPECT_EQ(food.Kikan[0]->EndDay, QDate(2023, 3, 31));
    EXPECT_EQ(food.Kikan[13]->StartDay, QDate(2023, 4, 1));
    EXPECT_EQ(food.Kikan[13]->EndDay, QDate(2024, 3, 31));
    // June 2023 is the third month of a year that starts in April; January and March 2024 fall in
    // columns 10 and 12.
    EXPECT_EQ(food.Gaku[3], yen(1000));
    EXPECT_EQ(food.Gaku[10], yen(2000));
    EXPECT_EQ(food.Gaku[12], yen(3000));
    // Only the line of May 2022 lies before April 2023; the June 2023 line now belongs to the
    // shown year.
    EXPECT_EQ(row(stKouza, 100).Gaku[0], yen(-700));

    // A shift of 1 makes year 2024 cover calendar 2023, so the June line returns to column 6.
    setSime(12, 1);
    calc();
    EXPECT_EQ(row(stDeru, 101).Kikan[1]->StartDay, QDate(2023, 1, 1));
    EXPECT_EQ(row(stDeru, 101).Gaku[6], yen(1000));
}

TEST_F(NenSyukeiTest, AccountingMonthsOfDifferentRootsLeaveTheBalanceColumnsEmpty)
{
    // Only the root's closing day changes, yet row 118 below it must take over the new periods.
    model.record(1).Simebi = 25;  // income closes on the 25th, expense at the month end
    data->SetGetudoMode(true);
    calc();
    const TNenSyukeiRec& wage = row(stIri, 118);
    EXPECT_EQ(wage.Kikan[3]->StartDay, QDate(2024, 2, 26));
    EXPECT_EQ(wage.Kikan[3]->EndDay, QDate(2024, 3, 25));
    EXPECT_EQ(wage.Gaku[3], yen(300000));
    EXPECT_EQ(wage.Gaku[4], yen(1000));  // the 26th opens April's period
    EXPECT_EQ(row(stDeru, 101).Kikan[3]->EndDay, QDate(2024, 3, 31));
    const TNenSyukeiRec* balance = data->GetSyusiSumData(stSyusi);
    // March ends on the 25th for income and on the 31st for expense, so no single period fits the
    // balance row and its dates stay invalid.
    EXPECT_FALSE(balance->Kikan[3]->StartDay.isValid());
    EXPECT_FALSE(balance->Kikan[3]->EndDay.isValid());
    EXPECT_FALSE(balance->Kikan[0]->EndDay.isValid());

    // where income and expense agree, the balance takes their periods
    model.record(1).Simebi = 31;
    calc();
    balance = data->GetSyusiSumData(stSyusi);
    EXPECT_EQ(balance->Kikan[3]->StartDay, QDate(2024, 3, 1));
    EXPECT_EQ(balance->Kikan[3]->EndDay, QDate(2024, 3, 31));
    EXPECT_EQ(balance->Kikan[0]->EndDay, QDate(2023, 12, 31));
    EXPECT_EQ(balance->Kikan[13]->EndDay, QDate(2024, 12, 31));
    EXPECT_EQ(row(stIri, 118).Gaku[3], yen(301000));
}

TEST_F(NenSyukeiTest, UncheckedNodesAndFilters)
{
    // An unchecked category drops out of its parent's total and shows 0 itself, but AllData still
    // holds its 800; the exclusion shows only in AllSumData.
    model.tree.SetCounted(102, false);
    calc();
    EXPECT_EQ(row(stDeru, 2).Gaku[4], yen(0));
    EXPECT_EQ(row(stDeru, 102).Gaku[4], yen(0));
    EXPECT_EQ(working(data->AllData(), 102).KariGaku[4], yen(800));
    EXPECT_EQ(working(data->AllSumData(), 102).KariGaku[4], yen(0));
    // Checked again before the filters are tried, because the expense filter below expects the 800
    // of 102.
    model.tree.SetCounted(102, true);

    data->SetJyoukenON(true);
    data->SetHimokuCode(101);  // one category
    calc();
    EXPECT_EQ(row(stDeru, 101).Gaku[13], yen(5900));
    EXPECT_EQ(row(stIri, 118).Gaku[3], yen(0));
    EXPECT_EQ(row(stDeru, 102).Gaku[4], yen(0));

    data->SetHimokuCode(2);  // a top classification: every expense line
    calc();
    EXPECT_EQ(row(stDeru, 102).Gaku[4], yen(800));
    EXPECT_EQ(row(stIri, 118).Gaku[3], yen(0));

    // 0 lifts the category filter, so the account filter that follows is tested alone.
    data->SetHimokuCode(0);
    data->SetKouzaCode(53);  // an account class: the lines of its accounts
    calc();
    EXPECT_EQ(row(stDeru, 101).Gaku[1], yen(2000));
    EXPECT_EQ(row(stDeru, 101).Gaku[5], yen(0));  // paid by card
    // The wages went into 124, which is not an account of class 53.
    EXPECT_EQ(row(stIri, 118).Gaku[3], yen(0));

    data->SetKouzaCode(0);
    data->SetShopCode(7);  // no line has a shop
    calc();
    // The inserted lines never set a shop, so a shop filter leaves nothing, even in the expense
    // root.
    EXPECT_EQ(row(stDeru, 2).Gaku[13], yen(0));
}

TEST_F(NenSyukeiTest, QuantitiesAddBothSides)
{
    data->SetNaiyouMode(nmSuryo);
    calc();
    EXPECT_EQ(row(stDeru, 101).Gaku[1], yen(3));
    // Positive although cash is on the credit side here; with amounts the same line lowers the
    // balance by 2000.
    EXPECT_EQ(row(stKouza, 100).Gaku[1], yen(3));
    EXPECT_EQ(row(stKouza, 100).Gaku[0], yen(2));
    EXPECT_EQ(row(stKouza, 100).RuiGaku[0], yen(2));  // no opening balance in quantities
}

TEST_F(NenSyukeiTest, RowsByTypeAndTypesOutOfRange)
{
    calc();
    // The four total rows: income, expense, balance and accounts. They are read through
    // GetSyusiSumData; GetData returns null for this type.
    EXPECT_EQ(data->GetDataCount(stSyusi), 4);
    EXPECT_EQ(data->GetDataCount(stKouza), int(std::size(Codes)));
    EXPECT_EQ(data->GetDataCount(stIri), 2);
    const int i = data->GetIndexByCode(stDeru, 101);
    ASSERT_GE(i, 0);
    EXPECT_EQ(data->GetData(stDeru, i)->CODE, 101);
    EXPECT_EQ(data->GetData(stDeru, 999), nullptr);
    EXPECT_EQ(data->GetData(stSyusi, 0), nullptr);
    // An index lookup answers -1 for a type without rows, whereas GetDataByCode throws for the
    // same type.
    EXPECT_EQ(data->GetIndexByCode(stNon, 101), -1);
    EXPECT_EQ(data->GetIndexByCode(stDeru, 118), -1);
    EXPECT_EQ(data->GetDataByCode(stIri, 101), nullptr);
    EXPECT_EQ(data->GetSyusiSumData(stSyusi)->Name, QStringLiteral("収支合計"));

    // The cast makes a value outside the types used here, to check the upper bound as well as
    // stNon.
    for (TSyukeiType bad : {stNon, TSyukeiType(9)}) {
        try {
            // Caught by hand because EXPECT_THROW cannot check the message; FAIL is reached only
            // if nothing is thrown.
            data->GetDataByCode(bad, 1);
            FAIL();
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("集計タイプが範囲外です。"));
        }
        EXPECT_THROW(data->GetSyusiSumData(bad), zk::Exception);
        EXPECT_THROW(data->GetDataCount(bad), zk::Exception);
    }
}
