// The summary lines of a card month, the totals by pay kind from the loaded
// rows and the sums of the rows not loaded, and the summary datasets.
#include "CardEngineFixture.h"

namespace zk::cardtest {
namespace {

// Checks how the engine adds up a card month, from rows set through the fixture to the totals it
// publishes. A test shows a month, fills usage, repayment or transfer rows, in some tests hands
// over the sums of the database, and calls DoSyukei, whose results are then read as summary lists,
// sum sets and totals. The sums have to be in place before DoSyukei(true, ...), which takes the
// loaded rows out of them; DoSyukei(false, ...) counts the loaded rows again and keeps that
// remainder. The static helpers turn lines into text and build or check amounts by kind.
class CreditTotalsTest : public CardEngineFixture {
protected:
    // One summary line as a string, so that a mismatch prints whole: "k2 2024-04 2024-05 R- s0
    // 5400" is kind 2, used in April, repaid in May, no receipt number, style 0, amount 5400. The
    // dash keeps a missing receipt number apart from a receipt numbered 0.
    static QString text(const TCreditSumData& l)
    {
        const auto m = [](const QDate& d) { return d.isNull() ? QStringLiteral("-") : d.toString("yyyy-MM"); };
        return QStringLiteral("k%1 %2 %3 R%4 s%5 %6")
            .arg(int(l.PayKind))
            .arg(m(l.Getudo), m(l.PayGetudo))
            .arg(l.ReceiptNo ? QString::number(*l.ReceiptNo) : QStringLiteral("-"))
            .arg(int(l.DataStyle))
            .arg(l.Gaku.toString());
    }
    // Keeps the order of the list, so the comparisons also pin the order in which the engine puts
    // its lines.
    static QStringList lines(const TCreditSumList& list)
    {
        QStringList out;
        for (const auto& l : list) out << text(*l);
        return out;
    }
    // Kinds that are not named stay zero, and pkSum is not worked out here. Sums handed to the
    // engine this way carry no total, so a right pkSum afterwards is the engine's own work.
    static TSyukeiGaku kinds(std::initializer_list<std::pair<TPayKind, qint64>> amounts)
    {
        TSyukeiGaku g{};
        for (const auto& [k, v] : amounts) g[k] = yen(v);
        return g;
    }
    // The total sits in the same array as the kinds it adds up, so the loop runs from pkNon to
    // pkManual only and leaves pkSum itself out.
    static void expectSums(const TSyukeiGaku& g)
    {
        Currency sum;
        for (int k = pkNon; k <= pkManual; ++k) sum += g[size_t(k)];
        EXPECT_EQ(g[pkSum], sum);
    }
};

// April 2024 under a fiscal year that closes in March: bills are filed under
// the billing month April 2025; the card is repaid in May 2024.
TEST_F(CreditTotalsTest, SummaryLinesByAgeUnderBothMethods)
{
    CommonState().SetMainSimeTuki(3);
    NewEngine();
    Show(2024, 4);
    // The ages below are measured against these two months, so a wrong one ends the test here
    // instead of failing each list.
    ASSERT_EQ(engine->SeikyuGetudo(), ym(2025, 4));
    ASSERT_EQ(engine->PayGetudo(), ym(2024, 5));
    // Rows of the same kind, usage month and payment month share a line, placed where its first
    // row stands. Rows 1 and 2 give one bill line of 3000 with the style of row 1. Rows 4 and 5
    // give 5400; the receipt number of row 5 is dropped, as it is no bill. Rows 8 and 11 give
    // 11800 although other rows lie between them. Row 10, which has no kind, joins row 12 under
    // kind 0: 10 + 12 = 22.
    Usage({
        {.dataNo = 1, .gaku = 1000, .kind = 1, .cg = ym(2025, 4), .style = dsBill, .receipt = 50},
        {.dataNo = 2, .gaku = 2000, .kind = 1, .cg = ym(2025, 4), .style = dsBillPay, .receipt = 50},
        {.dataNo = 3, .gaku = 30, .kind = 1, .cg = ym(2024, 4), .style = dsBill, .receipt = 51},
        {.dataNo = 4, .gaku = 400, .kind = 2, .cg = ym(2024, 4), .pg = ym(2024, 5)},
        {.dataNo = 5, .gaku = 5000, .kind = 2, .cg = ym(2024, 4), .pg = ym(2024, 5), .style = dsReceipt, .receipt = 60},
        {.dataNo = 6, .gaku = 60, .kind = 2, .cg = ym(2024, 3), .pg = ym(2024, 5)},
        {.dataNo = 7, .gaku = 7, .kind = 2, .cg = ym(2024, 4), .pg = ym(2024, 6)},
        {.dataNo = 8, .gaku = 800, .kind = 0},
        {.dataNo = 9, .gaku = 9, .kind = 3, .cg = ym(2024, 5)},
        {.dataNo = 10, .gaku = 10, .kind = QVariant(), .cg = ym(2024, 4)},
        {.dataNo = 11, .gaku = 11000, .kind = 0},
        {.dataNo = 12, .gaku = 12, .kind = 9, .cg = ym(2024, 4)},  // no such kind: counted as 0
    });
    // Against the payment month May 2024, row 23 is before and row 25 after; row 24 has no month
    // and counts as now. Rows 26 and 27 merge into 6000 + 70 = 6070 and keep style 9 of row 26.
    Repayment({
        {.dataNo = 21, .gaku = 100, .kind = 2, .cg = ym(2024, 5), .style = dsCreditAutoPay},
        {.dataNo = 22, .gaku = 3000, .kind = 1, .cg = ym(2024, 5), .style = dsBillPay, .receipt = 50},
        {.dataNo = 23, .gaku = 20, .kind = 5, .cg = ym(2024, 4)},
        {.dataNo = 24, .gaku = 4, .kind = 5},
        {.dataNo = 25, .gaku = 500, .kind = 3, .cg = ym(2024, 6), .style = dsCreditAutoPay},
        {.dataNo = 26, .gaku = 6000, .kind = 3, .cg = ym(2024, 5), .style = dsCreditAutoPay},
        {.dataNo = 27, .gaku = 70, .kind = 3, .cg = ym(2024, 5)},
    });
    // Repayment rows age by their month against the payment month under both methods.
    const QStringList hensaiPre{"k5 2024-04 - R- s0 20"};
    const QStringList hensaiNow{"k2 2024-05 - R- s9 100", "k1 2024-05 - R50 s6 3000", "k5 - - R- s0 4",
                                "k3 2024-05 - R- s9 6070"};
    const QStringList hensaiFut{"k3 2024-06 - R- s9 500"};

    // Next month: a month of payment decides first; a bill by the billing month.
    engine->SetPayMethod(pmNextMonth);
    engine->DoSyukei(false, gmThisOnly);
    // Row 6 was bought in March but is repaid in May, so it is in the now list; row 7 is repaid in
    // June and waits in the future list though it was bought in April. Row 9 has no payment month
    // and falls back on its usage month, May, which is after the shown April. Bill 51 of April
    // 2024 lies a year before the billing month.
    EXPECT_EQ(lines(engine->SiyouSumList()[agPre]), (QStringList{"k1 2024-04 - R51 s3 30"}));
    EXPECT_EQ(lines(engine->SiyouSumList()[agNow]),
              (QStringList{"k1 2025-04 - R50 s3 3000", "k2 2024-04 2024-05 R- s0 5400", "k2 2024-03 2024-05 R- s0 60",
                           "k0 - - R- s0 11800", "k0 2024-04 - R- s0 22"}));
    EXPECT_EQ(lines(engine->SiyouSumList()[agFut]),
              (QStringList{"k2 2024-04 2024-06 R- s0 7", "k3 2024-05 - R- s0 9"}));
    EXPECT_EQ(lines(engine->HensaiSumList()[agPre]), hensaiPre);
    EXPECT_EQ(lines(engine->HensaiSumList()[agNow]), hensaiNow);
    EXPECT_EQ(lines(engine->HensaiSumList()[agFut]), hensaiFut);
    // The two kind 2 lines of the now list, 5400 + 60; the 7 in the future list stays out. The
    // kind 0 lines below give 11800 + 22 in the same way.
    EXPECT_EQ(engine->SiyouAgeSum()[agNow][pkNextMonth], yen(5460));
    EXPECT_EQ(engine->SiyouAgeSum()[agNow][pkNon], yen(11822));
    EXPECT_EQ(engine->SiyouAgeSum()[agNow][pkSum], yen(3000 + 5460 + 11822));

    // Instalments: the usage month alone decides.
    engine->SetPayMethod(pmBunkatu);
    engine->DoSyukei(false, gmThisOnly);
    // Rows 6 and 7 change lists: usage in March puts the 60 before the shown month, and usage in
    // April brings the 7 into it. The 7 does not join the 5400, because the payment months differ.
    // Bills still go by the billing month.
    EXPECT_EQ(lines(engine->SiyouSumList()[agPre]),
              (QStringList{"k1 2024-04 - R51 s3 30", "k2 2024-03 2024-05 R- s0 60"}));
    EXPECT_EQ(lines(engine->SiyouSumList()[agNow]),
              (QStringList{"k1 2025-04 - R50 s3 3000", "k2 2024-04 2024-05 R- s0 5400", "k2 2024-04 2024-06 R- s0 7",
                           "k0 - - R- s0 11800", "k0 2024-04 - R- s0 22"}));
    EXPECT_EQ(lines(engine->SiyouSumList()[agFut]), (QStringList{"k3 2024-05 - R- s0 9"}));
    EXPECT_EQ(lines(engine->HensaiSumList()[agPre]), hensaiPre);
    EXPECT_EQ(lines(engine->HensaiSumList()[agNow]), hensaiNow);
    EXPECT_EQ(lines(engine->HensaiSumList()[agFut]), hensaiFut);

    // With the closing month 12 the billing month is the shown month: the
    // bill of April 2024 is this month's.
    CommonState().SetMainSimeTuki(12);
    Show(2024, 4, pmNextMonth);
    engine->DoSyukei(false, gmThisOnly);
    // Both bills move on by one age: bill 51 from before to now, bill 50 from now to the future.
    // Each heads its list because its row comes before the others of that age.
    EXPECT_EQ(lines(engine->SiyouSumList()[agNow]).first(), "k1 2024-04 - R51 s3 30");
    EXPECT_EQ(lines(engine->SiyouSumList()[agFut]).first(), "k1 2025-04 - R50 s3 3000");
}

// Kind 3 rows of each age, usage and repayment; the database holds 3,000 and
// 30,000 more usage and 4,000 and 40,000 more repayment rows that are not
// loaded. (The next-month load takes no repayment of a later month.)
TEST_F(CreditTotalsTest, TargetsFollowTheMethodAndOverviewsTheMode)
{
    Show(2024, 4);
    Card().SyokiZan = yen(100000);
    Usage({{.dataNo = 1, .gaku = 1, .kind = 3, .cg = ym(2024, 3)},
           {.dataNo = 2, .gaku = 10, .kind = 3, .cg = ym(2024, 4)},
           {.dataNo = 3, .gaku = 100, .kind = 3, .cg = ym(2024, 5)},
           {.dataNo = 4, .gaku = 5, .kind = 2, .cg = ym(2024, 4)}});
    // The database counts the loaded rows too. Up to the shown month that is 3000 + 1 + 10 = 3011,
    // for the whole card 3000 + 30000 + 1 + 10 + 100 = 33111. The engine has to take the loaded
    // rows out again, or they would count twice.
    engine->SetSiyouWithThisSumGaku(kinds({{pkBunkatu, 3011}, {pkNextMonth, 5}}));
    engine->SetSiyouAllSumGaku(kinds({{pkBunkatu, 33111}, {pkNextMonth, 5}}));
    // The Taisyou amounts depend on the method alone, the All amounts on the mode, and sageku is
    // what GetThisSageku should return.
    struct Case {
        TPayMethod method;
        TGaiyoeMode mode;
        qint64 siyouTaisyou, siyouAll, hensaiTaisyou, hensaiAll, sageku;
    };
    // Next month targets the usage of April, 10, and the repayments of May, 20. Instalments target
    // the usage up to April, 3011, against the repayments of the whole card, 44222, which is why
    // gmToThis already gives 44222 there. The balance follows the same split: next month takes
    // kind 2 alone, 5 - 7 = -2, without the opening balance; instalments take 100000 + (3011 + 5)
    // - (44222 + 7) = 58787.
    const Case cases[] = {
        {pmNextMonth, gmThisOnly, 10, 10, 20, 20, 5 - 7},
        {pmNextMonth, gmToThis, 10, 3011, 20, 4022, 5 - 7},
        {pmNextMonth, gmAll, 10, 33111, 20, 44022, 5 - 7},
        {pmBunkatu, gmThisOnly, 3011, 10, 44222, 20, 100000 + 3016 - 44229},
        {pmBunkatu, gmToThis, 3011, 3011, 44222, 44222, 100000 + 3016 - 44229},
        {pmBunkatu, gmAll, 3011, 33111, 44222, 44222, 100000 + 3016 - 44229},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " mode " << int(c.mode));
        const bool bunkatu = c.method == pmBunkatu;
        std::vector<Row> repayments{{.dataNo = 11, .gaku = 2, .kind = 3, .cg = ym(2024, 4)},
                                    {.dataNo = 12, .gaku = 20, .kind = 3, .cg = ym(2024, 5)},
                                    {.dataNo = 14, .gaku = 7, .kind = 2, .cg = ym(2024, 5)}};
        // The June repayment is loaded under instalments only, and the sums set below have to
        // include it exactly then: 4000 + 2 + 20 + 200 = 4222 with it, 4022 without. If rows and
        // sums disagreed, the difference would pass for rows that are not loaded.
        if (bunkatu) repayments.push_back({.dataNo = 13, .gaku = 200, .kind = 3, .cg = ym(2024, 6)});
        Repayment(repayments);
        engine->SetHensaiWithThisSumGaku(kinds({{pkBunkatu, bunkatu ? 4222 : 4022}, {pkNextMonth, 7}}));
        engine->SetHensaiAllSumGaku(kinds({{pkBunkatu, bunkatu ? 44222 : 44022}, {pkNextMonth, 7}}));
        engine->SetPayMethod(c.method);
        engine->DoSyukei(true, c.mode);
        EXPECT_EQ(engine->GaiyoeMode(), c.mode);
        EXPECT_EQ(engine->SiyouSum.TaisyouSumGaku[pkBunkatu], yen(c.siyouTaisyou));
        EXPECT_EQ(engine->SiyouSum.AllSumGuku[pkBunkatu], yen(c.siyouAll));
        EXPECT_EQ(engine->HensaiSum.TaisyouSumGaku[pkBunkatu], yen(c.hensaiTaisyou));
        EXPECT_EQ(engine->HensaiSum.AllSumGuku[pkBunkatu], yen(c.hensaiAll));
        EXPECT_EQ(engine->SiyouSum.TaisyouSumGaku[pkNextMonth], yen(5));
        EXPECT_EQ(engine->HensaiSum.TaisyouSumGaku[pkNextMonth], yen(7));
        // A pkSum merely carried over from the sums handed in would be zero and fail here.
        for (const TSyukeiGaku* g : {&engine->SiyouSum.TaisyouSumGaku, &engine->SiyouSum.AllSumGuku,
                                     &engine->HensaiSum.TaisyouSumGaku, &engine->HensaiSum.AllSumGuku})
            expectSums(*g);
        // The opening balance is an input to the balance below, so no count may change it.
        EXPECT_EQ(engine->SyokiZan(), yen(100000));
        EXPECT_EQ(engine->GetThisSageku(), yen(c.sageku));
    }
}

// One loaded row of 100 (kind 3) and a database that holds only that row,
// read as the load of the method reads it: the whole card counts it once.
TEST_F(CreditTotalsTest, TheRowsNotLoadedLeaveOutEveryLoadedRow)
{
    Show(2024, 4);
    // curr and othe are the remainders expected for kind 3 after the loaded row is taken out, up
    // to the shown period and beyond it. thisOnly is the overview total of the same row in mode
    // gmThisOnly.
    struct Case {
        const char* name;
        bool usage;
        TPayMethod method;
        QDate cg;
        bool inPeriodSum;  // the database's sum up to the shown period takes it
        qint64 curr, othe, thisOnly;
    };
    // The earlier repayment under instalments is the special case: the period sum lacks the row,
    // yet the row is taken out of that part, so curr is 0 - 100 = -100 and othe is 100 - 0 = 100.
    // With the loaded row the card still comes to 100 - 100 + 100 = 100. A usage row after the
    // month is taken out of the other part instead: 100 - 0 - 100 = 0.
    const Case cases[] = {
        {"usage before, next month", true, pmNextMonth, ym(2024, 3), true, 0, 0, 0},
        {"usage now, next month", true, pmNextMonth, ym(2024, 4), true, 0, 0, 100},
        {"usage after, next month", true, pmNextMonth, ym(2024, 5), false, 0, 0, 0},
        {"usage before, instalments", true, pmBunkatu, ym(2024, 3), true, 0, 0, 0},
        {"usage now, instalments", true, pmBunkatu, ym(2024, 4), true, 0, 0, 100},
        {"usage after, instalments", true, pmBunkatu, ym(2024, 5), false, 0, 0, 0},
        {"repayment before, next month", false, pmNextMonth, ym(2024, 4), true, 0, 0, 0},
        {"repayment now, next month", false, pmNextMonth, ym(2024, 5), true, 0, 0, 100},
        {"repayment before, instalments", false, pmBunkatu, ym(2024, 4), false, -100, 100, 0},
        {"repayment now, instalments", false, pmBunkatu, ym(2024, 5), true, 0, 0, 100},
        {"repayment after, instalments", false, pmBunkatu, ym(2024, 6), true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> row{{.dataNo = 1, .gaku = 100, .kind = 3, .cg = c.cg}};
        // The side not under test is emptied, so that no row of the case before is counted.
        Usage(c.usage ? row : std::vector<Row>{});
        Repayment(c.usage ? std::vector<Row>{} : row);
        const TSyukeiGaku none{}, all = kinds({{pkBunkatu, 100}}), upTo = c.inPeriodSum ? all : none;
        engine->SetSiyouWithThisSumGaku(c.usage ? upTo : none);
        engine->SetSiyouAllSumGaku(c.usage ? all : none);
        engine->SetHensaiWithThisSumGaku(c.usage ? none : upTo);
        engine->SetHensaiAllSumGaku(c.usage ? none : all);
        engine->SetPayMethod(c.method);
        engine->DoSyukei(true, gmAll);
        const TSyukeiSumGakuSet& notLoaded = c.usage ? engine->SiyouSumGaku() : engine->HensaiSumGaku();
        // A reference to the engine's own totals, so the last check of the loop reads what the
        // second DoSyukei wrote.
        const TSyukeiGakuData& sum = c.usage ? engine->SiyouSum : engine->HensaiSum;
        EXPECT_EQ(notLoaded[saCurr][pkBunkatu], yen(c.curr));
        EXPECT_EQ(notLoaded[saOthe][pkBunkatu], yen(c.othe));
        EXPECT_EQ(sum.AllSumGuku[pkBunkatu], yen(100));
        EXPECT_EQ(sum.AllSumGuku[pkSum], yen(100));
        // The mode changes without a new load. A row outside the shown period now gives 0, and the
        // remainders, -100 and 100 among them, must not enter the total.
        engine->DoSyukei(false, gmThisOnly);
        EXPECT_EQ(sum.AllSumGuku[pkBunkatu], yen(c.thisOnly));
    }
}

TEST_F(CreditTotalsTest, AnEditChangesTheTotalsByExactlyTheEdit)
{
    Show(2024, 4);
    Usage({{.dataNo = 1, .gaku = 1, .kind = 3, .cg = ym(2024, 3)},
           {.dataNo = 2, .gaku = 10, .kind = 3, .cg = ym(2024, 4)},
           {.dataNo = 3, .gaku = 100, .kind = 3, .cg = ym(2024, 5)}});
    Repayment({{.dataNo = 11, .gaku = 20, .kind = 3, .cg = ym(2024, 5)}});
    engine->SetSiyouWithThisSumGaku(kinds({{pkBunkatu, 3011}}));
    engine->SetSiyouAllSumGaku(kinds({{pkBunkatu, 33111}}));
    engine->SetHensaiWithThisSumGaku(kinds({{pkBunkatu, 520}}));
    engine->SetHensaiAllSumGaku(kinds({{pkBunkatu, 9520}}));
    for (TPayMethod method : {pmNextMonth, pmBunkatu}) {
        SCOPED_TRACE(int(method));
        // The pass before has edited these rows through its grid, so each method starts again from
        // the same three.
        Usage({{.dataNo = 1, .gaku = 1, .kind = 3, .cg = ym(2024, 3)},
               {.dataNo = 2, .gaku = 10, .kind = 3, .cg = ym(2024, 4)},
               {.dataNo = 3, .gaku = 100, .kind = 3, .cg = ym(2024, 5)}});
        engine->SetPayMethod(method);
        engine->DoSyukei(true, gmAll);
        // Copies, since the next DoSyukei writes to these members and a reference would compare
        // the new totals with themselves.
        const TSyukeiGakuData siyouBefore = engine->SiyouSum, hensaiBefore = engine->HensaiSum;
        const TSyukeiSumGakuSet notLoaded = engine->SiyouSumGaku();

        // The screen edits through its own cursor on the same rows.
        TClientDataSet grid;
        // The clone shares the rows of siyou but has its own position and edit state, so what is
        // posted here is what the engine counts next.
        grid.CloneCursor(siyou);
        ASSERT_TRUE(grid.Locate(QStringLiteral("DATANO"), 2));
        grid.Edit();
        grid.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(yen(510));
        grid.Post();
        grid.Append();
        for (const auto& [name, v] : std::initializer_list<std::pair<QString, QVariant>>{
                 {"DATANO", 4}, {"KINGAKU", QVariant::fromValue(yen(40))}, {"PAYKIND", 3}, {"CREDITGETUDO", ym(2024, 4)},
                 {"STYLE", 1}, {"UPDATEUSER", "tester"}})
            grid.FieldByName(name).SetValue(v);
        grid.Post();
        // The remainder stays as it was at the load. Taking the edited rows out of the database
        // sum would leave 3011 - 1 - 510 - 40 = 2460 instead of 3000, and the edit would cancel
        // itself out.
        engine->DoSyukei(false, gmAll);

        // Row 2 goes from 10 to 510 and the new row 4 adds 40: 500 + 40. Both are April rows, so
        // the target moves by the same amount under either method, from 10 to 550 or from 3011 to
        // 3551.
        const Currency change = yen(540);
        EXPECT_EQ(engine->SiyouSum.AllSumGuku[pkBunkatu], siyouBefore.AllSumGuku[pkBunkatu] + change);
        EXPECT_EQ(engine->SiyouSum.AllSumGuku[pkSum], siyouBefore.AllSumGuku[pkSum] + change);
        EXPECT_EQ(engine->SiyouSum.TaisyouSumGaku[pkBunkatu], siyouBefore.TaisyouSumGaku[pkBunkatu] + change);
        EXPECT_EQ(engine->HensaiSum.AllSumGuku, hensaiBefore.AllSumGuku);
        EXPECT_EQ(engine->HensaiSum.TaisyouSumGaku, hensaiBefore.TaisyouSumGaku);
        EXPECT_EQ(engine->SiyouSumGaku(), notLoaded);
    }
}

TEST_F(CreditTotalsTest, TransferTotalAndSummaryDatasets)
{
    Show(2024, 4);
    Usage({{.dataNo = 1, .gaku = 1000, .kind = 1, .cg = ym(2024, 4), .style = dsBill, .receipt = 50},
           {.dataNo = 2, .gaku = 200, .kind = 0, .cg = ym(2024, 4)},
           {.dataNo = 3, .gaku = 30, .kind = 2}});
    Repayment({{.dataNo = 11, .gaku = 300, .kind = 2, .cg = ym(2024, 5), .style = dsCreditAutoPay},
               {.dataNo = 12, .gaku = 40, .kind = 0, .cg = ym(2024, 5)},
               {.dataNo = 13, .gaku = 5, .kind = 5},
               {.dataNo = 14, .gaku = 1000, .kind = 1, .cg = ym(2024, 5), .style = dsBillPay, .receipt = 50}});
    Transfers({{.dataNo = 21, .gaku = 500, .kind = 2, .cg = ym(2024, 4), .style = dsCreditAutoPay},
               {.dataNo = 22, .gaku = 60, .kind = 2, .cg = ym(2024, 5), .style = dsCreditAutoPay},
               {.dataNo = 23, .gaku = 7, .kind = 0}});
    engine->DoSyukei(true, gmThisOnly);
    // The total takes the April transfer alone. The lines are aged by the payment month May
    // instead, so the now list holds the 60 and the 7 without a month, which the total leaves out.
    EXPECT_EQ(engine->FurikomiSyukeiSum, yen(500));
    EXPECT_EQ(lines(engine->FurikomiSumList()[agNow]), (QStringList{"k2 2024-05 - R- s9 60", "k0 - - R- s0 7"}));
    // The transfers are read only with a load: their lines stay too.
    Transfers({{.dataNo = 21, .gaku = 9, .kind = 2, .cg = ym(2024, 4)}});
    engine->DoSyukei(false, gmThisOnly);
    EXPECT_EQ(engine->FurikomiSyukeiSum, yen(500));

    TClientDataSet siyouGaiyou, hensaiGaiyou, furikomiGaiyou;
    // Reads the rows in the order of the dataset's index and under its filter, so both can be
    // checked from the text. The inner lambda names TField& as its return type, because plain
    // deduction would return a copy of the field.
    const auto rowsOf = [](TClientDataSet& ds) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const auto f = [&](const char* n) -> TField& { return ds.FieldByName(QString::fromLatin1(n)); };
            out << QStringLiteral("%1 %2 %3 R%4 k%5 %6")
                       .arg(f("Title").AsString(), f("Getudo").IsNull() ? "-" : f("Getudo").AsDate().toString("yyyy-MM"),
                            f("PayGetudo").IsNull() ? "-" : f("PayGetudo").AsDate().toString("yyyy-MM"),
                            f("ReceiptNo").IsNull() ? "-" : f("ReceiptNo").AsString(), f("PayKind").AsString(),
                            f("KinGaku").AsCurrency().toString());
        }
        return out;
    };
    for (int run = 0; run < 2; ++run) {  // a second run refills
        engine->MakeGaiyouData(siyouGaiyou, hensaiGaiyou, furikomiGaiyou);
        // The index puts rows without a month first, then goes by month and kind, whatever the
        // order of the usage rows. A row without a month has the same title in the three datasets,
        // though its kind here is 2, 5 or 0; the other titles go by kind.
        EXPECT_EQ(rowsOf(siyouGaiyou),
                  (QStringList{"未定分 - - R- k2 30", "一般入力 2024-04 - R- k0 200", "請求書 2024-04 - R50 k1 1000"}));
        EXPECT_EQ(rowsOf(hensaiGaiyou), (QStringList{"未定分 - - R- k5 5", "一般入力 2024-05 - R- k0 40",
                                                     "請求書 2024-05 - R50 k1 1000", "翌月払い 2024-05 - R- k2 300"}));
        EXPECT_EQ(rowsOf(furikomiGaiyou), (QStringList{"未定分 - - R- k0 7", "翌月払い 2024-04 - R- k2 500",
                                                       "翌月払い 2024-05 - R- k2 60"}));
    }
    EXPECT_EQ(siyouGaiyou.IndexFieldNames(), "Getudo;PayKind;ReceiptNo;PayKind");
    // Filling the dataset must not leave changes that look like edits waiting to be saved.
    EXPECT_EQ(siyouGaiyou.ChangeCount(), 0);
    EXPECT_FALSE(hensaiGaiyou.Filtered());
    // MakeGaiyouData leaves a filter set but switched off. Turned on, it hides the repayment
    // without a month, the bill and the next-month row.
    hensaiGaiyou.SetFiltered(true);
    EXPECT_EQ(rowsOf(hensaiGaiyou), (QStringList{"一般入力 2024-05 - R- k0 40"}));
}

}  // namespace
}  // namespace zk::cardtest
