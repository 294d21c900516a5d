// Instalment and bonus plans: the rows each plan posts, locked months, the
// refusals and the year limits.
#include "CardEngineFixture.h"

namespace zk::cardtest {
namespace {

// Runs repayment plans through MakeBunkatu on an in-memory dataset and judges each by the rows it
// leaves there, not by a return value. A Spread holds the inputs, make() lays them out as the
// engine's arguments, Plan() reads back months and amounts, and Asked() gives the messages shown
// on the way. Rows left by one plan count as existing rows for the next unless they are replaced.
// The month shown is March 2024, so plans start by default in its payment month, April.
const QString kLockedSkipped = QStringLiteral(
    "ロックされたデータがありましたので、そのデータは除外して生成しました。\r\nデータを確認してください。");

// Month 0 leaves the pair unused. The month decides, not the amount: month 7 with amount 0 still
// posts a row of 0.
struct Bonus {
    quint16 month = 0;
    qint64 gaku = 0;
};

// Cases fill this both by position and by field name, so the order of the fields is fixed:
// {yen(10000), btTeigaku, 0, 3000} relies on count standing before teigaku.
struct Spread {
    Currency amount;
    TBunkatuType type = btKaisu;
    int count = 0;
    qint64 teigaku = 0;
    Bonus b1, b2, b3;
    // Adds the bonus months to an instalment plan; a btBunsOnly plan posts them with this left
    // false.
    bool heiyou = false;
    QDate start = ym(2024, 4);
};

class BunkatuTest : public CardEngineFixture {
protected:
    void SetUp() override
    {
        CardEngineFixture::SetUp();
        // A fatal failure in the base only ends the base's SetUp, and the engine may then be null,
        // which Show() would dereference.
        if (HasFatalFailure()) return;
        Show(2024, 3);
    }
    void make(const Spread& p)
    {
        engine->MakeBunkatu(p.start, p.amount, p.type, p.count, yen(p.teigaku), p.b1.month, yen(p.b1.gaku),
                            p.b2.month, yen(p.b2.gaku), p.b3.month, yen(p.b3.gaku), p.heiyou);
    }
};

TEST_F(BunkatuTest, PlansAndTheirRows)
{
    struct Case {
        const char* name;
        Spread plan;
        std::vector<Row> existing;
        QStringList rows;
        QString asked;
    };
    // Bonuses come off the amount first and the rest is cut into instalments: 120000 less 30000 is
    // 90000, ten times 9000, and July holds 9000 + 30000 = 39000. Units left over go to the
    // earliest months, so 2 units over 3 months give 1, 1 and 0. An unlocked existing row is added
    // to, 100 + 3333 = 3433, while a locked one stays at 777 and its share of 3333 moves to no
    // other month.
    const Case cases[] = {
        {"3 instalments, the first month takes the cut", {yen(10000), btKaisu, 3}, {},
         {"2024-04 3334", "2024-05 3333", "2024-06 3333"}, {}},
        {"10 instalments with a July bonus",
         {.amount = yen(120000), .type = btKaisu, .count = 10, .b1 = {7, 30000}, .heiyou = true},
         {},
         {"2024-04 9000", "2024-05 9000", "2024-06 9000", "2024-07 39000", "2024-08 9000", "2024-09 9000",
          "2024-10 9000", "2024-11 9000", "2024-12 9000", "2025-01 9000"},
         {}},
        {"bonus only in December and June from April",
         {.amount = yen(100000), .type = btBunsOnly, .b1 = {12, 40000}, .b2 = {6, 40000}},
         {},
         {"2024-06 40000", "2024-12 40000", "2025-06 20000"},
         {}},
        {"bonus only in December and June from July",
         {.amount = yen(100000), .type = btBunsOnly, .b1 = {12, 40000}, .b2 = {6, 40000}, .start = ym(2024, 7)},
         {},
         {"2024-12 40000", "2025-06 40000", "2025-12 20000"},
         {}},
        {"a count of 1", {yen(10000), btKaisu, 1}, {}, {"2024-04 10000"}, {}},
        {"a fixed monthly amount", {yen(10000), btTeigaku, 0, 3000}, {},
         {"2024-04 3000", "2024-05 3000", "2024-06 3000", "2024-07 1000"}, {}},
        {"a fixed amount above the whole amount", {yen(30000), btTeigaku, 0, 50000}, {}, {"2024-04 30000"}, {}},
        {"two bonus pairs in one month, bonus only",
         {.amount = yen(50000), .type = btBunsOnly, .b1 = {12, 20000}, .b2 = {12, 15000}},
         {},
         {"2024-12 35000", "2025-12 15000"},
         {}},
        {"two bonus pairs in one month with instalments",
         {.amount = yen(100000), .type = btKaisu, .count = 5, .b1 = {12, 20000}, .b3 = {12, 10000}, .heiyou = true},
         {},
         {"2024-04 14000", "2024-05 14000", "2024-06 14000", "2024-07 14000", "2024-08 14000", "2024-12 30000"},
         {}},
        {"a combined plan pays its bonus month once",
         {.amount = yen(100000), .type = btKaisu, .count = 2, .b1 = {4, 10000}, .heiyou = true},
         {},
         {"2024-04 55000", "2024-05 45000"},
         {}},
        {"a bonus month of amount 0 still gets its row",
         {.amount = yen(10000), .type = btKaisu, .count = 2, .b1 = {7, 0}, .heiyou = true},
         {},
         {"2024-04 5000", "2024-05 5000", "2024-07 0"},
         {}},
        {"more instalments than units", {yen(2), btKaisu, 3}, {}, {"2024-04 1", "2024-05 1", "2024-06 0"}, {}},
        {"an existing row of the month takes its share",
         {yen(10000), btKaisu, 3},
         {{.dataNo = 50, .gaku = 100, .kind = 3, .cg = ym(2024, 5), .style = dsCreditAutoPay}},
         {"2024-04 3334", "2024-05 3433", "2024-06 3333"},
         {}},
        {"a locked row in the third month keeps its amount and loses its share",
         {yen(10000), btKaisu, 3},
         {{.dataNo = 50, .gaku = 777, .kind = 3, .cg = ym(2024, 6), .style = dsCreditAutoPay, .fixed = true}},
         {"2024-04 3334", "2024-05 3333", "2024-06 777 fixed"},
         kLockedSkipped},
        {"an amount of 0", {yen(0), btKaisu, 3}, {}, {}, "返済金額が0以下です。"},
        {"a negative amount", {yen(-1), btKaisu, 3}, {}, {}, "返済金額が0以下です。"},
        {"a count of 0", {yen(10000), btKaisu, 0}, {}, {}, "分割回数が0です。"},
        {"a negative count", {yen(10000), btKaisu, -3}, {}, {}, "分割回数が0です。"},
        {"a count of 0 keeps the bonus rows posted",
         {.amount = yen(120000), .type = btKaisu, .count = 0, .b1 = {7, 30000}, .heiyou = true},
         {},
         {"2024-07 30000"},
         "分割回数が0です。"},
        {"a fixed amount of 0", {yen(10000), btTeigaku, 3, 0}, {}, {}, "月極返済額0です。"},
        {"a negative fixed amount", {yen(10000), btTeigaku, 3, -500}, {}, {}, "月極返済額0です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the rows of the case before. It has to precede make(), which adds its shares to
        // the rows it finds.
        Repayment(c.existing);
        prompt.asked.clear();
        make(c.plan);
        EXPECT_EQ(Plan(), c.rows);
        EXPECT_EQ(Asked(), c.asked);
        // Plan() drops the pay kind, so it is checked on the full row text; the blanks keep k3
        // from matching a longer number.
        for (const QString& r : Rows(hensai)) EXPECT_TRUE(r.contains(" k3 ")) << r.toStdString();
    }
}

TEST_F(BunkatuTest, CurrencyDecimalsDoNotChangeTheWholeUnitCut)
{
    // At two decimals an even cut of 10000 would give 3333.34 and 3333.33; the expected rows stay
    // at whole units. TearDown puts the setting back.
    FormatSettings().CurrencyDecimals = 2;
    make({Currency::parse(u"10000.50"), btKaisu, 3});
    // Three times 3333 leaves 1.50 of 10000.50: the first month takes 1 and the second the
    // remaining 0.50.
    EXPECT_EQ(Plan(), (QStringList{"2024-04 3334", "2024-05 3333.5", "2024-06 3333"}));
    Repayment({});
    make({yen(10000), btKaisu, 3});
    EXPECT_EQ(Plan(), (QStringList{"2024-04 3334", "2024-05 3333", "2024-06 3333"}));
}

TEST_F(BunkatuTest, GeneratedRowsTakeTheLineDefaultsAndTheRepaymentFields)
{
    // The engine asks for the date through a callback that reads this member, so setting it after
    // the engine was made still works.
    today = QDate(2024, 5, 20);
    make({yen(60000), btKaisu, 6});
    QList<QDate> dates;
    QVariantList keys, reserved;
    TClientDataSet rows;
    rows.CloneCursor(hensai, true);
    ASSERT_EQ(rows.RecordCount(), 6);
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const auto f = [&](const char* n) { return rows.FieldByName(QString::fromLatin1(n)).Value(); };
        dates << f("RECDATE").toDate();
        keys << f("DATANO");
        reserved << f("RESERVED");
        const std::pair<const char*, QVariant> expected[] = {
            {"GYONO", 0},          {"KARICODE", kCard},     {"KASICODE", kBank},    {"HINMEICODE", 6},
            {"HinmeiName", QStringLiteral("クレジット自動引落")}, {"QUANTITY", 1.0},  {"ZEIATUKAI", 0},
            {"RECEIPTNO", 0},      {"RECKIND", 1},          {"STYLE", 9},           {"ORIGIN", 3},
            {"PAYKIND", 3},        {"FIXED", false},        {"DELETED", false},     {"UPDATEUSER", "Dummy"},
            {"KINGAKU", QVariant::fromValue(yen(10000))}};
        for (const auto& [name, v] : expected) EXPECT_EQ(f(name), v) << name;
        // Empty must mean NULL here: a stored 0, as RECEIPTNO has above, would not pass.
        for (const char* name : {"BIKOU", "PAYDATANO", "PAYGETUDO", "ZEIRITU", "RESERVEGETUDO"})
            EXPECT_TRUE(f(name).isNull()) << name;
        // dates.last() is this row's own RECDATE, appended above; the month column has to hold the
        // first day of its month.
        EXPECT_EQ(f("CREDITGETUDO").toDate(), ym(dates.last().year(), dates.last().month()));
        EXPECT_FALSE(f("IDENTKEY").isNull());
    }
    // The payment day in each month, moved before Saturdays and Sundays;
    // rows after today are scheduled.
    EXPECT_EQ(dates, (QList<QDate>{QDate(2024, 4, 10), QDate(2024, 5, 10), QDate(2024, 6, 10), QDate(2024, 7, 10),
                                   QDate(2024, 8, 9), QDate(2024, 9, 10)}));
    EXPECT_EQ(keys, (QVariantList{-1, -2, -3, -4, -5, -6}));
    EXPECT_EQ(reserved, (QVariantList{false, false, true, true, true, true}));
    EXPECT_EQ(hensai.ChangeCount(), 6);
}

// The rows posted before the limit stay in the dataset when the exception leaves the engine.
// December 2024 to December 2074 makes 51 bonus rows; at 1 a month, April 2024 to December 2074
// makes 9 + 50 * 12 = 609 rows, short of the 1000 needed.
TEST_F(BunkatuTest, PlansThatRunPastFiftyYearsStopThere)
{
    struct Case {
        const char* name;
        Spread plan;
        QString message;
        int rows;
        QString last;
    };
    const Case cases[] = {
        {"bonus only without a bonus month", {.amount = yen(1000), .type = btBunsOnly}, "ボーナス払い期間オーバー", 0, {}},
        {"bonus only with amounts of 0",
         {.amount = yen(1000), .type = btBunsOnly, .b1 = {12, 0}},
         "ボーナス払い期間オーバー",
         51,
         "2074-12 0"},
        {"a fixed amount too small", {yen(1000), btTeigaku, 0, 1}, "返済期間オーバー", 609, "2074-12 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repayment({});
        try {
            make(c.plan);
            ADD_FAILURE() << "no exception";
        } catch (const EKikanOverError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        const QStringList rows = Plan();
        EXPECT_EQ(rows.size(), c.rows);
        if (!rows.isEmpty()) EXPECT_EQ(rows.last(), c.last);
    }
}

TEST_F(BunkatuTest, ANegativeBonusAmountIsRefusedBeforeAnythingIsPosted)
{
    // Each plan has a valid June bonus ahead of the negative one, so a check made while posting
    // would leave a June row behind.
    for (const Spread& p :
         {Spread{.amount = yen(10000), .type = btBunsOnly, .b1 = {6, 5000}, .b2 = {12, -100}},
          Spread{.amount = yen(10000), .type = btKaisu, .count = 3, .b1 = {6, 5000}, .b3 = {7, -1}, .heiyou = true}}) {
        EXPECT_THROW(make(p), zk::EAssertionFailed);
        EXPECT_TRUE(Plan().isEmpty());
    }
    // Without a bonus pass the bonus amounts are not used.
    make({.amount = yen(10000), .type = btKaisu, .count = 2, .b1 = {6, -100}});
    // June gets no row either: 10000 / 2 fills April and May.
    EXPECT_EQ(Plan(), (QStringList{"2024-04 5000", "2024-05 5000"}));
}

}  // namespace
}  // namespace zk::cardtest
