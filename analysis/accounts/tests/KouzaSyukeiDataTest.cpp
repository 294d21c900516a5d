// The account summary engine on a small book: periods and balances per
// record, the overview amounts, and the entry lists with their carry-forward.
#include "KouzaBookFixture.h"

#include <gmock/gmock.h>

using namespace zk::kouzatest;

namespace {

// Checks the engine against amounts worked out by hand from the fixture's seven lines. A test
// books its lines, sets view, month mode, year and month as it needs them, then calls
// MakeKouzaList and CalcKouzaSimbi before it asks for a summary or a list. SyukeiSyousaiExec fills
// the detail amounts, SyukeiGaiyouExec the overview amounts, and DoMeisaiSet or DoMeisaiSetAll the
// list that Rows reads back. Engine settings last until they are changed or Reload builds a new
// engine; the filter is a fixture member and outlives both.
class KouzaSyukei : public KouzaBookFixture {
protected:
    // The detail of January 2024, searched and overviewed at its last day.
    void Detail(bool getudoMode)
    {
        engine->SetHyouMode(hmKouzaSyousai);
        engine->SetGetudoMode(getudoMode);
        engine->SetCurrentNendo(2024);
        engine->SetCurrentGetudo(1);
        engine->MakeKouzaList();
        engine->CalcKouzaSimbi(QDate(2024, 1, 31));
        // The first date governs NowGaku and the second DateGaku: the card stands at 8,000 on the
        // 20th and at 4,000 on the 31st, when the repayment of the 25th has been counted.
        engine->SyukeiSyousaiExec(QDate(2024, 1, 20), QDate(2024, 1, 31));
    }
};

// What a record must hold after Detail. The nine amounts stand in the order of the got array in
// the test, so a new one has to go into got and want at the same place. now, simebi and date are
// balances on the 20th, on the closing day and on the 31st; ato is the movement after the month.
struct DetailCase {
    const char* name;
    bool getudoMode;
    int expenseSimebi;  // the expense root's closing day
    int code;
    QDate getudoStart, getudoEnd;
    qint64 nendoMae, getudoMae, kari, kasi, ato, now, simebi, date, all;
};

// Cash traced through: 10,000 + 50,000 gives 60,000 before January, less 3,000 gives 57,000 on the
// closing day, and the 2,000 of 1 February leaves 55,000 in all. When expenses close on the 25th,
// the grocery payment of 31 January falls after the month, so kari and simebi are 0 while ato is
// 3,000.
TEST_F(KouzaSyukei, DetailBalancesOfOneMonthPerRecord)
{
    AddLines();
    const QDate jan1(2024, 1, 1), jan31(2024, 1, 31);
    const DetailCase cases[] = {
        // Cash: the opening balance and last year's wages come before the month.
        {"cash", true, 31, kCash, jan1, jan31, 60000, 60000, 0, 3000, -2000, 60000, 57000, 57000, 55000},
        {"cash, calendar months", false, 31, kCash, jan1, jan31, 60000, 60000, 0, 3000, -2000, 60000, 57000, 57000, 55000},
        // The card is credit-side: what is bought on it raises its balance.
        {"card", true, 31, kCard, jan1, jan31, 0, 0, 4000, 8000, 0, 8000, 4000, 4000, 4000},
        // The month-end line counts inside the month.
        {"groceries", true, 31, kGroceries, jan1, jan31, 0, 0, 3000, 0, 0, 0, 3000, 3000, 3000},
        // Income counts from the fiscal year on: last year's wages drop out
        // (and are no movement after the month either).
        {"wages", true, 31, kWages, jan1, jan31, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // Expense closing on the 25th: the month ends before the 31st.
        {"groceries closing 25th", true, 25, kGroceries, QDate(2023, 12, 26), QDate(2024, 1, 25), 0, 0, 0, 0, 3000, 0,
         0, 3000, 3000},
        {"drinks closing 25th", true, 25, kDrinks, QDate(2023, 12, 26), QDate(2024, 1, 25), 0, 0, 0, 0, 2000, 0, 0, 0,
         2000},
        // Calendar months ignore the closing day.
        {"groceries closing 25th, calendar", false, 25, kGroceries, jan1, jan31, 0, 0, 3000, 0, 0, 0, 3000, 3000,
         3000},
        // The scheduled and the deleted lines count nowhere.
        {"clothes", true, 31, kClothes, jan1, jan31, 0, 0, 8000, 0, 0, 8000, 8000, 8000, 8000},
    };
    // The closing day the book holds at the moment. HIMOKU is written and the engine rebuilt only
    // when a case names another day; as each case names its own, they can be reordered freely.
    int simebi = 31;
    for (const DetailCase& c : cases) {
        if (c.expenseSimebi != simebi) {
            // Only the expense root is changed. Groceries and drinks are expected to follow it,
            // with a month from 26 December to 25 January.
            sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = :S WHERE CODE = 2"), {{"S", c.expenseSimebi}});
            simebi = c.expenseSimebi;
            Reload();
        }
        Detail(c.getudoMode);
        // Looked up after Reload, so that it comes from the engine now in use and not from the one
        // just replaced.
        const TKouzaData& k = Rec(c.code);
        EXPECT_EQ(k.GetudoStartDay, c.getudoStart) << c.name;
        EXPECT_EQ(k.GetudoEndDay, c.getudoEnd) << c.name;
        EXPECT_EQ(k.Nendo, 2024) << c.name;
        EXPECT_EQ(k.Getudo, 1) << c.name;
        // Compared as one array, so a failure shows all nine amounts of the record together.
        const qint64 got[] = {k.NendoMaeGaku.truncated(), k.GetudoMaeGaku.truncated(), k.KariGaku.truncated(),
                              k.KasiGaku.truncated(),     k.GetudoAtoGaku.truncated(), k.NowGaku.truncated(),
                              k.SimebiGaku.truncated(),   k.DateGaku.truncated(),      k.AllGaku.truncated()};
        const qint64 want[] = {c.nendoMae, c.getudoMae, c.kari, c.kasi, c.ato, c.now, c.simebi, c.date, c.all};
        EXPECT_THAT(got, ::testing::ElementsAreArray(want)) << c.name;
    }
    EXPECT_TRUE(engine->SyukeiOK());
}

// Without lines each balance equals the opening balance, and the list holds the carry-forward row
// alone, numbered 0.
TEST_F(KouzaSyukei, EmptyBookKeepsTheOpeningBalances)
{
    sql(QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = 1234 WHERE CODE = 124"));
    Reload();
    Detail(true);
    const TKouzaData& bank = Rec(kBank);
    for (Currency v : {bank.NendoMaeGaku, bank.GetudoMaeGaku, bank.NowGaku, bank.SimebiGaku, bank.DateGaku,
                       bank.AllGaku})
        EXPECT_EQ(v, yen(1234));
    engine->SetMeisaiKikanMode(mkAll);
    engine->DoMeisaiSet(&Rec(kBank), {}, true);
    ASSERT_EQ(Rows().size(), 1u);
    // With no line to take dates from, the list spans 20 days either side of the fixture's fixed
    // today, 10 March: 19 February to 30 March. The carry-forward row is dated one day before
    // that, 18 February.
    EXPECT_EQ(Rows()[0], (ListRow{0, QDate(2024, 3, 10).addDays(-21), yen(1234)}));
    EXPECT_EQ(engine->MeisaiEndDay(), QDate(2024, 3, 30));
}

// An account and an expense category must get the same span in both views, so neither the view nor
// the kind of category may shift the years.
TEST_F(KouzaSyukei, PastYearSpansInBothMonthModes)
{
    struct Case {
        TMeisaiKianMode mode;
        bool getudo;
        int startYear;
    };
    // A span of n years starts n - 1 years before the current one: 2024 - 4 = 2020 for five years.
    // All data reaches back to 2004 in accounting months but to 2005 in calendar months.
    const Case cases[] = {{mkNenkan, true, 2024},    {mkNenkan, false, 2024},   {mkKako2nen, true, 2023},
                          {mkKako2nen, false, 2023}, {mkKako5nen, true, 2020},  {mkKako5nen, false, 2020},
                          {mkKako10nen, true, 2015}, {mkKako10nen, false, 2015}, {mkAll, true, 2004},
                          {mkAll, false, 2005}};
    for (const Case& c : cases) {
        for (THyouMode hyou : {hmKouzaSyousai, hmKouzaGaiyo}) {
            engine->SetMeisaiKikanMode(c.mode);
            engine->SetHyouMode(hyou);
            engine->SetGetudoMode(c.getudo);
            engine->SetCurrentNendo(2024);
            engine->SetCurrentGetudo(5);
            engine->MakeKouzaList();
            engine->CalcKouzaSimbi(QDate(2024, 5, 10));
            for (int code : {kCash, kExpenseRoot}) {
                const TKouzaData& k = Rec(code);
                EXPECT_EQ(k.NendoStartDay, QDate(c.startYear, 1, 1)) << int(c.mode) << c.getudo << hyou << code;
                EXPECT_EQ(k.NendoEndDay, QDate(2024, 12, 31)) << int(c.mode) << c.getudo << hyou << code;
            }
        }
    }
}

// Around January 2024 the twelve months run from six months before it to five after it, July 2023
// to June 2024, whichever month mode is set.
TEST_F(KouzaSyukei, TwelveMonthSpanInBothModes)
{
    for (bool getudo : {true, false}) {
        engine->SetMeisaiKikanMode(mkMonth12);
        engine->SetHyouMode(hmKouzaGaiyo);
        engine->SetGetudoMode(getudo);
        engine->MakeKouzaList();
        engine->CalcKouzaSimbi(QDate(2024, 1, 31));
        EXPECT_EQ(Rec(kCash).MeisaiStartDay, QDate(2023, 7, 1)) << getudo;
        EXPECT_EQ(Rec(kCash).MeisaiEndDay, QDate(2024, 6, 30)) << getudo;
        EXPECT_EQ(engine->CurrentNendo(), getudo ? engine->CurrentNendo() : 2024);
    }
}

TEST_F(KouzaSyukei, AssetOverviewAddsToTheAccountItsClassAndItsGroupOnce)
{
    AddLines();
    engine->SetHyouMode(hmKouzaGaiyo);
    engine->MakeKouzaList();
    engine->CalcKouzaSimbi(QDate(2024, 1, 31));
    // The first argument picks the accounts (true) or income and expense (false); the last one,
    // when true, lifts the limit set by the date.
    engine->SyukeiGaiyouExec(true, QDate(2024, 1, 31), false);
    const THimokuData& cash = *AllHimokuDic.value(kCash);
    // Cash sits right below the asset group; bank is in the same group. The
    // class and the group start from the opening balances below them.
    ASSERT_NE(cash.Bunrui, cash.OyaCode);
    EXPECT_EQ(Rec(kCash).GaiyouGaku, yen(57000));
    EXPECT_EQ(Rec(kBank).GaiyouGaku, yen(-4000));
    EXPECT_EQ(Rec(cash.Bunrui).GaiyouGaku, yen(57000));
    EXPECT_EQ(Rec(cash.OyaCode).GaiyouGaku, yen(57000 - 4000));
    // The card is credit-side: 8,000 bought less 4,000 repaid is a balance of 4,000, shown as
    // positive.
    EXPECT_EQ(Rec(kCard).GaiyouGaku, yen(4000));
    // All data: the February line too.
    engine->SyukeiGaiyouExec(true, QDate(2024, 1, 31), true);
    EXPECT_EQ(Rec(kCash).GaiyouGaku, yen(55000));
}

// A line booked to the class itself raises the class but neither cash nor the group. In the plain
// case cash is 10,000 + 50,000 + 600 - 3,000 = 57,600, the class has 1,000 more, and the group is
// cash less the bank's 4,000, 53,600.
TEST_F(KouzaSyukei, AssetOverviewTakesTheConditionsAndALineOfAClassCountsToTheClassAlone)
{
    AddLines();
    const THimokuData& cash = *AllHimokuDic.value(kCash);
    Line(8, QDate(2024, 1, 5), cash.Bunrui, kWages, 1000);  // booked to the class itself
    Line(9, QDate(2024, 1, 6), kCash, kWages, 600);
    // Shop 7 gets one card line and one cash line. The shop case then leaves cash at 10,000 + 600,
    // which shows that the opening balance stays whatever the filter takes out.
    sql(QStringLiteral("UPDATE SIWAKE SET SHOPCODE = 7 WHERE DATANO IN (4, 9)"));
    Reload();
    engine->SetHyouMode(hmKouzaGaiyo);
    engine->MakeKouzaList();
    engine->CalcKouzaSimbi(QDate(2024, 1, 31));
    struct Case {
        const char* name;
        TJyouken filter;
        QDate day;
        qint64 cash, bank, cls, group, card;
    };
    TJyouken reserved;
    // JyoukenON is left at its default here, and the scheduled 5,000 must still come off cash:
    // 57,600 becomes 52,600.
    reserved.IncludeReserve = true;
    TJyouken shop;
    shop.JyoukenON = true;
    shop.ShopCode = 7;
    TJyouken clothes;
    clothes.JyoukenON = true;
    clothes.HimokuCode = kClothes;
    clothes.IncludeReserve = true;
    const Case cases[] = {
        {"plain", {}, QDate(2024, 1, 31), 57600, -4000, 58600, 53600, 4000},
        {"scheduled lines too", reserved, QDate(2024, 1, 31), 52600, -4000, 53600, 48600, 4000},
        {"one shop", shop, QDate(2024, 1, 31), 10600, 0, 10600, 10600, 8000},
        {"one category", clothes, QDate(2024, 1, 31), 5000, 0, 5000, 5000, 8000},
        {"an earlier day", {}, QDate(2024, 1, 5), 60000, 0, 61000, 60000, 0},
    };
    for (const Case& c : cases) {
        // The engine asks for the filter through the fixture's callback, so a new filter takes
        // effect without rebuilding it.
        filter = c.filter;
        engine->SyukeiGaiyouExec(true, c.day, false);
        EXPECT_EQ(Rec(kCash).GaiyouGaku, yen(c.cash)) << c.name;
        EXPECT_EQ(Rec(kBank).GaiyouGaku, yen(c.bank)) << c.name;
        EXPECT_EQ(Rec(cash.Bunrui).GaiyouGaku, yen(c.cls)) << c.name;
        EXPECT_EQ(Rec(cash.OyaCode).GaiyouGaku, yen(c.group)) << c.name;
        EXPECT_EQ(Rec(kCard).GaiyouGaku, yen(c.card)) << c.name;
    }
    EXPECT_FALSE(dm.InTransaction());
}

// Each amount is added to its category and to the parents above it. The expense root gets 3,000 of
// groceries and 8,000 of clothes; the drinks of 1 February lie after the day. The wages of
// December 2023 are inside the period of this view.
TEST_F(KouzaSyukei, IncomeAndExpenseOverviewClimbsTheTreeAndStopsOnALoop)
{
    AddLines();
    engine->SetHyouMode(hmSyusiGaiyo);
    engine->MakeKouzaList();
    engine->CalcKouzaSimbi(QDate(2024, 1, 31));
    engine->SyukeiGaiyouExec(false, QDate(2024, 1, 31), false);
    EXPECT_EQ(Rec(kGroceries).GaiyouGaku, yen(3000));
    EXPECT_EQ(Rec(kFood).GaiyouGaku, yen(3000));
    EXPECT_EQ(Rec(kExpenseRoot).GaiyouGaku, yen(3000 + 8000));
    EXPECT_EQ(Rec(kIncomeRoot).GaiyouGaku, yen(50000));
    EXPECT_EQ(Rec(kCash).GaiyouGaku, yen(10000)) << "accounts keep their opening balance here";

    // A category naming itself, and two naming each other, as stored.
    THimokuData& groceries = *AllHimokuDic.value(kGroceries);
    THimokuData& food = *AllHimokuDic.value(kFood);
    const int savedG = groceries.OyaCode, savedF = food.OyaCode;
    // First groceries is its own parent, then groceries and food are each other's. A climb without
    // a stop would never end, and one that stopped a round late would count the 3,000 twice.
    for (auto [g, f] : {std::pair{kGroceries, savedF}, std::pair{kFood, kGroceries}}) {
        groceries.OyaCode = g;
        food.OyaCode = f;
        engine->SyukeiGaiyouExec(false, QDate(2024, 1, 31), false);
        EXPECT_EQ(Rec(kGroceries).GaiyouGaku, yen(3000)) << g;
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so the parents are put back
    // even when one fails.
    groceries.OyaCode = savedG;
    food.OyaCode = savedF;
    // Nothing is recalculated after the parents are restored: this is food's amount from the
    // second loop, where it too is counted once.
    EXPECT_EQ(Rec(kFood).GaiyouGaku, yen(3000));
}

TEST_F(KouzaSyukei, OneAccountListCarriesForwardAndRunsTheBalance)
{
    AddLines();
    Detail(true);
    engine->SetMeisaiKikanMode(mkGekkan);
    engine->DoMeisaiSet(&Rec(kCash), {}, true);
    EXPECT_EQ(engine->KuriKosiGaku(), yen(60000));
    EXPECT_THAT(Rows(), ::testing::ElementsAre(ListRow{0, QDate(2023, 12, 31), yen(60000)},
                                               ListRow{2, QDate(2024, 1, 31), yen(57000)}));
    list->First();
    EXPECT_EQ(list->FieldByName("HinmeiName").AsString(), QStringLiteral("繰越金額"));
    list->Last();
    EXPECT_EQ(list->FieldByName("KasiGaku").AsCurrency(), yen(3000));
    // A line fills the column of its own side only. The other one stays null rather than zero.
    EXPECT_TRUE(list->FieldByName("KariGaku").IsNull());
    EXPECT_EQ(engine->KikanDeruGaku(), yen(3000));
    EXPECT_TRUE(list->ReadOnly());
    EXPECT_FALSE(dm.InTransaction());
    // Filling the list must not leave its rows behind as pending changes.
    EXPECT_EQ(list->ChangeCount(), 0);

    // All data: the initial balance alone, whatever the age of the oldest line.
    engine->SetMeisaiKikanMode(mkAll);
    engine->DoMeisaiSet(&Rec(kCash), {}, true);
    EXPECT_THAT(Rows(), ::testing::ElementsAre(ListRow{0, QDate(2023, 12, 30), yen(10000)},
                                               ListRow{1, QDate(2023, 12, 31), yen(60000)},
                                               ListRow{2, QDate(2024, 1, 31), yen(57000)},
                                               ListRow{3, QDate(2024, 2, 1), yen(55000)}));
    list->First();
    EXPECT_EQ(list->FieldByName("HinmeiName").AsString(), QStringLiteral("初期残高"));
    EXPECT_EQ(engine->MeisaiEndDay(), QDate(2024, 2, 1));

    // The same category again without a refresh: nothing is read.
    sql(QStringLiteral("DELETE FROM SIWAKE WHERE DATANO = 3"));
    engine->DoMeisaiSet(&Rec(kCash), {}, false);
    EXPECT_EQ(Rows().size(), 4u);

    // An expense category in one month starts from the fiscal year's start.
    engine->SetMeisaiKikanMode(mkGekkan);
    engine->DoMeisaiSet(&Rec(kGroceries), {}, true);
    EXPECT_EQ(engine->KuriKosiGaku(), yen(0));
    EXPECT_THAT(Rows(), ::testing::ElementsAre(ListRow{0, QDate(2023, 12, 31), yen(0)},
                                               ListRow{2, QDate(2024, 1, 31), yen(3000)}));
}

// The carry-forward takes both sides of the lines before the list: for a
// group, a transfer between two of its accounts adds and takes away the same
// amount; scheduled lines count only when the filter takes them, deleted
// lines never.
TEST_F(KouzaSyukei, CarryForwardOfAnAccountAndOfItsGroup)
{
    AddLines();
    Line(8, QDate(2023, 12, 15), kCash, kBank, 1000);
    Line(9, QDate(2023, 12, 20), kGroceries, kCash, 700, true);
    Line(10, QDate(2023, 12, 22), kGroceries, kCash, 900, false, true);
    Reload();
    const int group = AllHimokuDic.value(kCash)->OyaCode;
    ASSERT_EQ(AllHimokuDic.value(kBank)->OyaCode, group);
    struct Case {
        int code;
        bool reserve;
        qint64 kuri;
    };
    // Cash carries 10,000 + 50,000 + 1,000 = 61,000, or 60,300 with the scheduled 700. In the
    // group the 1,000 goes in and out, which leaves 60,000 and 59,300. The deleted 900 shows up in
    // none of them.
    for (const Case& c : {Case{kCash, false, 61000}, Case{kCash, true, 60300}, Case{kBank, false, -1000},
                          Case{kBank, true, -1000}, Case{group, false, 60000}, Case{group, true, 59300}}) {
        filter.IncludeReserve = c.reserve;
        Detail(true);
        engine->SetMeisaiKikanMode(mkGekkan);
        engine->DoMeisaiSet(&Rec(c.code), {}, true);
        EXPECT_EQ(engine->KuriKosiGaku(), yen(c.kuri)) << c.code << " reserve " << c.reserve;
        ASSERT_FALSE(Rows().empty());
        EXPECT_EQ(Rows().front().zan, yen(c.kuri)) << c.code;
    }
}

// Rows run by date, not by number, hence 4, 7, 2. The balance goes 60,000 - 8,000 = 52,000, stays
// there over the repayment, and ends at 49,000. The period's outflow is 8,000 + 3,000, and the
// repayment counts neither as inflow nor as outflow.
TEST_F(KouzaSyukei, AllAccountsListCarriesTheAssetsLessTheLiabilities)
{
    AddLines();
    Detail(true);
    engine->SetHyouMode(hmKouzaGaiyo);
    engine->SetMeisaiKikanMode(mkGekkan);
    engine->DoMeisaiSetAll(&Rec(3), kouza::mmAllKouza, {}, true);
    EXPECT_EQ(engine->KuriKosiGaku(), yen(60000));
    // The card purchase and the grocery payment lower the assets; the card
    // repayment moves money between accounts only.
    EXPECT_THAT(Rows(), ::testing::ElementsAre(ListRow{0, QDate(2023, 12, 31), yen(60000)},
                                               ListRow{4, QDate(2024, 1, 15), yen(52000)},
                                               ListRow{7, QDate(2024, 1, 25), yen(52000)},
                                               ListRow{2, QDate(2024, 1, 31), yen(49000)}));
    EXPECT_EQ(engine->KikanDeruGaku(), yen(11000));
    EXPECT_EQ(engine->KikanIriGaku(), yen(0));
    // A repeated call with the same mode and no refresh keeps the list.
    list->Last();
    engine->DoMeisaiSetAll(&Rec(3), kouza::mmAllKouza, {}, false);
    EXPECT_TRUE(list->Eof() || list->RecNo() == 4);
}

TEST_F(KouzaSyukei, SearchDateGraphAndRunningBalanceLookup)
{
    AddLines();
    // A second line on 1 February shows which row of a day wins: the search and the graph must
    // both take the later one, with 55,500.
    Line(8, QDate(2024, 2, 1), kCash, kWages, 500);
    Detail(true);
    engine->SetCurrentNendo(2024);
    engine->SetCurrentGetudo(2);
    engine->MakeKouzaList();
    engine->CalcKouzaSimbi(QDate(2024, 2, 29));
    engine->SetMeisaiKikanMode(mkGekkan);
    engine->DoMeisaiSet(&Rec(kCash), {}, true);
    ASSERT_THAT(Rows(), ::testing::ElementsAre(ListRow{0, QDate(2024, 1, 31), yen(57000)},
                                               ListRow{3, QDate(2024, 2, 1), yen(55000)},
                                               ListRow{8, QDate(2024, 2, 1), yen(55500)}));
    struct Search {
        QDate day;
        int dataNo;
    };
    // The search stops at the last row on or before the day, and at the first row when the day
    // lies before the whole list.
    for (const Search& s : {Search{QDate(2024, 1, 1), 0}, Search{QDate(2024, 1, 31), 0}, Search{QDate(2024, 2, 1), 8},
                            Search{QDate(2024, 3, 1), 8}}) {
        engine->SearchDate(s.day);
        EXPECT_EQ(list->FieldByName("DATANO").AsInteger(), s.dataNo) << s.day.toString(Qt::ISODate).toStdString();
    }
    TClientDataSet clone;
    clone.CloneCursor(*list);
    engine->GraphDataSet(clone);
    const TGraphDataList& g = engine->GraphDataList();
    // One point for each day from the carry-forward row on: 31 January and the 29 days of February
    // 2024.
    ASSERT_EQ(g.size(), 30u);  // 31 January to 29 February
    EXPECT_EQ(g[0].Kingaku, yen(57000));
    EXPECT_TRUE(g[1].Setted);
    EXPECT_EQ(g[1].Kingaku, yen(55500)) << "the later line of the day";
    EXPECT_FALSE(g[2].Setted);

    // The lookup goes by DATANO and gives the balance right after that line, 55,000, not the day's
    // final 55,500. An unknown number must clear the result of the lookup before it.
    engine->CheckZanKinData(3);
    ASSERT_TRUE(engine->ZankinDakaOK());
    EXPECT_EQ(engine->CurrZankinDaka().ZanGaku, yen(55000));
    EXPECT_EQ(engine->CurrZankinDaka().KariKasi, kkbKasi);
    engine->CheckZanKinData(99);
    EXPECT_FALSE(engine->ZankinDakaOK());
}

// A list field without a column behind it makes the fill throw. Afterwards the transaction, the
// read-only state, the calculating flag and the disabled controls must all be back as they were,
// or the next use of the list would start from a half-finished state.
TEST_F(KouzaSyukei, AListThatFailsLeavesNoTransactionAndAReadOnlyList)
{
    AddLines();
    Detail(true);
    list->AddField(QStringLiteral("NOSUCHCOLUMN"), zk::ds::TFieldType::ftInteger);
    EXPECT_ANY_THROW(engine->DoMeisaiSet(&Rec(kCash), {}, true));
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_TRUE(list->ReadOnly());
    EXPECT_FALSE(engine->NowCalc());
    EXPECT_FALSE(list->ControlsDisabled());
}

TEST_F(KouzaSyukei, TheListSeesOneStateOfTheBook)
{
    AddLines();
    Detail(true);
    engine->SetMeisaiKikanMode(mkGekkan);
    // Another program books a line between the carry-forward and the list:
    // the list must not see it, since the carry-forward did not.
    bool once = false;
    engine->SetHyouMode(hmKouzaSyousai);
    TJyouken plain;
    auto inject = [&] {
        if (!once && dm.InTransaction()) {
            once = true;
            Line(9, QDate(2023, 12, 1), kCash, kWages, 100);
        }
        return plain;
    };
    // The callback is handed over on construction, so a new engine is needed. It has none of the
    // settings made by Detail, and view, year, month and periods are set up once more.
    engine = std::make_unique<TKouzaSyukeiData>(dm, *prv, *list, inject);
    engine->SetHyouMode(hmKouzaSyousai);
    engine->SetCurrentNendo(2024);
    engine->SetCurrentGetudo(1);
    engine->SetMeisaiKikanMode(mkAll);
    engine->MakeKouzaList();
    engine->CalcKouzaSimbi(QDate(2024, 1, 31));
    engine->DoMeisaiSet(&Rec(kCash), {}, true);
    // If the callback had never booked its line, the four rows below would prove nothing.
    ASSERT_TRUE(once);
    EXPECT_EQ(Rows().size(), 4u) << "line 9 was committed after the snapshot began";
}

}  // namespace
