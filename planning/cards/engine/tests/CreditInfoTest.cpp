// A card month's closing periods, payment date and payment month, and the
// billing month under the book's fiscal year.
#include "CardEngineFixture.h"

#include "Exceptions.h"

namespace zk::cardtest {
namespace {

// Puts card settings into the category model in memory, lets CreaditInfo work out the dates of a
// month and compares the engine's getters with them. The settings have to be in place before
// CreaditInfo runs, since the dates come from that call. The table of months takes a new engine
// per case, so no earlier result can stand in for a missing one; the tests of a missing card and
// of a bad month call the same engine again, to see what such a call leaves alone.
class CreditInfoTest : public CardEngineFixture {};

// The card's settings for one case; the rest as the sample card has them.
struct CardSetup {
    // 0 and 31 both close at the month end; 25 makes January run from 26 December to 25 January.
    int simebi = 31;
    std::vector<std::pair<QDate, int>> history;  // closing days from a month on
    // 0 stands for the last day of the month, 31 is cut to the month's length (30 April), and a
    // negative day is refused.
    int furikomibi = 10;
    // Months from the shown month to the payment month: 0 pays in the same one, and 13 takes
    // November 2023 to December 2024.
    int cycle = 1;
    // Without a shift the day stays on a weekend: 10 February 2024, a Saturday, is expected as it
    // is.
    THoliDayShift shift = hsNone;
    int aite = kBank;
};

void apply(THimokuData& card, const CardSetup& s)
{
    card.Simebi = s.simebi;
    // The cases of a test change the same card object, so history left from an earlier one would
    // otherwise stay in the list.
    card.SimebiChangeList.clear();
    for (const auto& [from, day] : s.history) card.SimebiChangeList.push_back({from, quint16(day), QDate()});
    card.SimeHistory = !s.history.empty();
    card.SimebiCount = int(s.history.size());
    card.Furikomibi = s.furikomibi;
    card.Cycle = s.cycle;
    card.FurikomiHoliDayShift = s.shift;
    card.AiteCode = s.aite;
}

// As text a failed comparison is readable, and a null date shows as a dash instead of an empty
// string.
QString d(const QDate& date) { return date.isNull() ? QStringLiteral("-") : date.toString(Qt::ISODate); }

TEST_F(CreditInfoTest, DatesOfACardMonth)
{
    struct Case {
        const char* name;
        CardSetup card;
        int year, month;
        // With closing month 3, April 2024 already belongs to the year named 2025, so its billing
        // month is 2025-04, while March stays 2024-03. The shift is then added to the year: -1
        // brings April back to 2024-04, and with closing month 12 to 2023-04.
        int simeTuki, nendoShift;
        // billing month, payment date, payment month, closing period, payment month's closing period
        QDate seikyu, payDate, payGetudo, simeStart, simeEnd, payStart, payEnd;
    };
    // A period starts the day after the previous month's closing day, each month taking the
    // closing day valid for it. With 20 up to December and 10 from January 2024, January runs from
    // 21 December to 10 January and February from 11 January to 10 February.
    const Case cases[] = {
        {"payment day 0 in February of a leap year", {.furikomibi = 0}, 2024, 1, 12, 0, ym(2024, 1),
         QDate(2024, 2, 29), ym(2024, 2), QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 2, 1),
         QDate(2024, 2, 29)},
        {"payment day 0 in February of a common year", {.furikomibi = 0}, 2023, 1, 12, 0, ym(2023, 1),
         QDate(2023, 2, 28), ym(2023, 2), QDate(2023, 1, 1), QDate(2023, 1, 31), QDate(2023, 2, 1),
         QDate(2023, 2, 28)},
        {"payment day 31 in April", {.furikomibi = 31}, 2024, 3, 12, 0, ym(2024, 3), QDate(2024, 4, 30),
         ym(2024, 4), QDate(2024, 3, 1), QDate(2024, 3, 31), QDate(2024, 4, 1), QDate(2024, 4, 30)},
        {"cycle 1 in December pays in January", {}, 2023, 12, 12, 0, ym(2023, 12), QDate(2024, 1, 10), ym(2024, 1),
         QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"cycle 0 in December pays in December", {.cycle = 0}, 2023, 12, 12, 0, ym(2023, 12), QDate(2023, 12, 10),
         ym(2023, 12), QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2023, 12, 1), QDate(2023, 12, 31)},
        {"cycle 13 carries a year", {.cycle = 13}, 2023, 11, 12, 0, ym(2023, 11), QDate(2024, 12, 10), ym(2024, 12),
         QDate(2023, 11, 1), QDate(2023, 11, 30), QDate(2024, 12, 1), QDate(2024, 12, 31)},
        // 2017-12-31 is a Sunday and 2018-01-01 a holiday: paid on 2 January,
        // still December's payment.
        {"payment day moved across the month end", {.furikomibi = 31, .shift = hsAfHoli}, 2017, 11, 12, 0,
         ym(2017, 11), QDate(2018, 1, 2), ym(2017, 12), QDate(2017, 11, 1), QDate(2017, 11, 30), QDate(2017, 12, 1),
         QDate(2017, 12, 31)},
        // 2019-03-10 is a Sunday: moved before Saturdays, Sundays and holidays.
        {"payment day moved back over a weekend", {.shift = hsBfSutHoli}, 2019, 2, 12, 0, ym(2019, 2),
         QDate(2019, 3, 8), ym(2019, 3), QDate(2019, 2, 1), QDate(2019, 2, 28), QDate(2019, 3, 1),
         QDate(2019, 3, 31)},
        {"closing day 0 around the year end", {.simebi = 0}, 2023, 12, 12, 0, ym(2023, 12), QDate(2024, 1, 10),
         ym(2024, 1), QDate(2023, 12, 1), QDate(2023, 12, 31), QDate(2024, 1, 1), QDate(2024, 1, 31)},
        {"closing day 31 around the year end", {.simebi = 31}, 2024, 1, 12, 0, ym(2024, 1), QDate(2024, 2, 10),
         ym(2024, 2), QDate(2024, 1, 1), QDate(2024, 1, 31), QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {"closing day 25 around the year end", {.simebi = 25}, 2024, 1, 12, 0, ym(2024, 1), QDate(2024, 2, 10),
         ym(2024, 2), QDate(2023, 12, 26), QDate(2024, 1, 25), QDate(2024, 1, 26), QDate(2024, 2, 25)},
        {"closing day 25 in December", {.simebi = 25}, 2023, 12, 12, 0, ym(2023, 12), QDate(2024, 1, 10),
         ym(2024, 1), QDate(2023, 11, 26), QDate(2023, 12, 25), QDate(2023, 12, 26), QDate(2024, 1, 25)},
        {"closing day changed from 20 to 10 in January",
         {.simebi = 10, .history = {{ym(2023, 1), 20}, {ym(2024, 1), 10}}}, 2024, 1, 12, 0, ym(2024, 1),
         QDate(2024, 2, 10), ym(2024, 2), QDate(2023, 12, 21), QDate(2024, 1, 10), QDate(2024, 1, 11),
         QDate(2024, 2, 10)},
        {"closing month 12 without a naming shift", {}, 2024, 4, 12, 0, ym(2024, 4), QDate(2024, 5, 10), ym(2024, 5),
         QDate(2024, 4, 1), QDate(2024, 4, 30), QDate(2024, 5, 1), QDate(2024, 5, 31)},
        {"closing month 12 with a naming shift", {}, 2024, 4, 12, -1, ym(2023, 4), QDate(2024, 5, 10), ym(2024, 5),
         QDate(2024, 4, 1), QDate(2024, 4, 30), QDate(2024, 5, 1), QDate(2024, 5, 31)},
        {"closing month 3, April", {}, 2024, 4, 3, 0, ym(2025, 4), QDate(2024, 5, 10), ym(2024, 5), QDate(2024, 4, 1),
         QDate(2024, 4, 30), QDate(2024, 5, 1), QDate(2024, 5, 31)},
        {"closing month 3, March", {}, 2024, 3, 3, 0, ym(2024, 3), QDate(2024, 4, 10), ym(2024, 4), QDate(2024, 3, 1),
         QDate(2024, 3, 31), QDate(2024, 4, 1), QDate(2024, 4, 30)},
        {"closing month 3 with a naming shift, April", {}, 2024, 4, 3, -1, ym(2024, 4), QDate(2024, 5, 10),
         ym(2024, 5), QDate(2024, 4, 1), QDate(2024, 4, 30), QDate(2024, 5, 1), QDate(2024, 5, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apply(Card(), c.card);
        // These settings live outside the engine; the fixture saved them in SetUp and restores
        // them in TearDown.
        CommonState().SetMainSimeTuki(quint16(c.simeTuki));
        CommonState().SetMainNendoShift(c.nendoShift);
        NewEngine();
        ASSERT_TRUE(engine->CreaditInfo(kCard, c.year, c.month));
        EXPECT_EQ(engine->CurrentGetudo(), ym(c.year, c.month));
        EXPECT_EQ(d(engine->SeikyuGetudo()), d(c.seikyu));
        EXPECT_EQ(d(engine->PayDate()), d(c.payDate));
        // The payment month follows the cycle, not the final payment date: a payment due on 31
        // December 2017 and moved to 2 January 2018 stays in 2017-12.
        EXPECT_EQ(d(engine->PayGetudo()), d(c.payGetudo));
        EXPECT_EQ(d(engine->SimeStartDay()), d(c.simeStart));
        EXPECT_EQ(d(engine->SimeEndDay()), d(c.simeEnd));
        EXPECT_EQ(d(engine->PayStartDate()), d(c.payStart));
        EXPECT_EQ(d(engine->PayEndDate()), d(c.payEnd));
        EXPECT_EQ(engine->AiteCode(), kBank);
        EXPECT_EQ(engine->HimokuData(), &Card());
        EXPECT_EQ(engine->Simebi(), c.card.simebi);
    }
}

TEST_F(CreditInfoTest, NoCardKeepsTheEarlierDates)
{
    NewEngine();
    // Before the first card the code is -1 and both months come from today, 2024-03 here.
    EXPECT_EQ(engine->HimokuCode(), -1);
    EXPECT_EQ(engine->CurrentGetudo(), ym(today.year(), today.month()));
    EXPECT_EQ(engine->SeikyuGetudo(), ym(today.year(), today.month()));
    EXPECT_EQ(engine->PayMethod(), pmNextMonth);

    ASSERT_TRUE(engine->CreaditInfo(kCard, 2024, 3));
    // A code of -1 gives false, not an exception. The call asks for July so that a month taken
    // over in spite of the refusal would show in the checks below.
    EXPECT_FALSE(engine->CreaditInfo(-1, 2024, 7));
    // The code does change, while the dates below are still those of the card read before; only
    // the return value tells that they are old.
    EXPECT_EQ(engine->HimokuCode(), -1);
    EXPECT_EQ(engine->CurrentGetudo(), ym(2024, 3));
    EXPECT_EQ(engine->PayDate(), QDate(2024, 4, 10));
    EXPECT_EQ(engine->PayGetudo(), ym(2024, 4));
    EXPECT_EQ(engine->SimeEndDay(), QDate(2024, 3, 31));
    EXPECT_EQ(engine->AiteCode(), kBank);
}

TEST_F(CreditInfoTest, ACardWithoutPaymentRaisesTheScreensMessage)
{
    const QString message = QStringLiteral("返済日を決定できません。\r\n口座の設定を確認してください。");
    struct Case {
        const char* name;
        CardSetup card;
    };
    for (const Case& c : {Case{"no paying account", {.aite = 0}}, Case{"negative payment day", {.furikomibi = -1}},
                          Case{"negative cycle", {.cycle = -1}}}) {
        SCOPED_TRACE(c.name);
        apply(Card(), c.card);
        // Starts without a payment date, so the last check shows that the failed call has set
        // none.
        NewEngine();
        try {
            engine->CreaditInfo(kCard, 2024, 3);
            ADD_FAILURE() << "no exception";
        } catch (const zk::EAssertionFailed&) {
            // This handler has to stand before the one for zk::Exception: handlers are tried in
            // order, and the general one could hide which kind was raised.
            ADD_FAILURE() << "the assertion instead of the message";
        } catch (const zk::Exception& e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_TRUE(engine->PayDate().isNull());
    }
}

TEST_F(CreditInfoTest, AMonthOutsideTheYearIsRefusedBeforeAnythingChanges)
{
    // Gives the engine valid dates first, so that the refused calls have something they could
    // disturb.
    ASSERT_TRUE(engine->CreaditInfo(kCard, 2024, 3));
    EXPECT_THROW(engine->CreaditInfo(kCard, 2024, 13), zk::EAssertionFailed);
    EXPECT_THROW(engine->CreaditInfo(kCard, 2024, 0), zk::EAssertionFailed);
    EXPECT_EQ(engine->CurrentMonth(), 3);
    EXPECT_EQ(engine->PayGetudo(), ym(2024, 4));
}

}  // namespace
}  // namespace zk::cardtest
