// Scheduled-entry cards on a book: the lines a card generates, and the
// card's save, refusals, numbers, names and deletion.
#include "ScheduleBookFixture.h"

#include "MeisaiDatMod.h"
#include "ReserveClock.h"
#include "ReserveMod.h"

#include <QScopeGuard>

using namespace zk::scheduletest;

namespace {


// The part of a generated line that the tests compare. The tax handling defaults to 1, so expected
// lines spell it out only when it differs, as in the untaxed cases with 0.
struct Line {
    QDate date;
    qint64 amount;
    bool reserved;
    QVariant rate;  // null: no rate
    int zeiatukai = 1;
};

// EXPECT_EQ on vectors of lines needs this. Two lines without a rate match because two invalid
// QVariants compare equal, while no rate and a rate of 10 differ.
bool operator==(const Line& a, const Line& b)
{
    return a.date == b.date && a.amount == b.amount && a.reserved == b.reserved && a.rate == b.rate &&
           a.zeiatukai == b.zeiatukai;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show a line in a failure
// message instead of its raw bytes.
void PrintTo(const Line& l, std::ostream* os)
{
    *os << l.date.toString(Qt::ISODate).toStdString() << " " << l.amount << (l.reserved ? " 予約" : " 済")
        << " rate " << l.rate.toString().toStdString() << " zei " << l.zeiatukai;
}

// Runs a TReserveMod against the fixture's book with the clock held at kToday, so whether a line
// comes out posted or scheduled doesn't depend on the day the tests run. The usual path is NewCard
// to fill the card, then either MakeReserveList for lines in memory or SaveCard and SaveToDB for
// the book, then Lines or SQL to look at the result.
class ReserveModTest : public ScheduleBookFixture {
protected:
    void SetUp() override
    {
        ScheduleBookFixture::SetUp();
        if (HasFatalFailure()) return;
        SetReserveToday([] { return kToday; });
        rm = std::make_unique<TReserveMod>(dm);
    }
    void TearDown() override
    {
        // The module was built on dm, so it goes before the base class takes the book down. The
        // clock override is then cleared, because it is set through a free function and would
        // otherwise outlast this test.
        rm.reset();
        SetReserveToday({});
        ScheduleBookFixture::TearDown();
    }
    // A new card of the side with these fields, as the user types them.
    void NewCard(TSyuSiIdo side, const QVariantMap& fields)
    {
        rm->SetSyuSiIdo(side);
        rm->LoadCard(0);
        zk::ds::TClientDataSet& c = rm->ReserveCardClt;
        c.Edit();
        for (auto it = fields.begin(); it != fields.end(); ++it) c.FieldByName(it.key()).SetValue(it.value());
        // The card also holds its period as separate year and month fields, and these are derived
        // here from the two dates: a STARTDATE of 2024-01-01 gives StartYear 2024 and StartMonth
        // 1. They are written after the caller's fields, so a StartMonth passed in the map would
        // be overwritten; a test that needs an odd month edits the card after this call.
        for (const char* f : {"STARTDATE", "ENDDATE"}) {
            const QDate d = c.FieldByName(QString::fromLatin1(f)).AsDate();
            const QString p = QString::fromLatin1(f[0] == 'S' ? "Start" : "End");
            c.FieldByName(p + QStringLiteral("Year")).SetValue(d.year());
            c.FieldByName(p + QStringLiteral("Month")).SetValue(d.month());
        }
        c.Post();
    }
    // Reads the generated lines in date order, whatever order they were made in, so expected lists
    // can be written chronologically. The sort is applied to the clone through its index fields
    // and the earlier index is put back afterwards.
    std::vector<Line> Lines()
    {
        std::vector<Line> out;
        zk::ds::TClientDataSet& l = rm->Meisai().MeisaiCltClone;
        const QString index = l.IndexFieldNames();
        l.SetIndexFieldNames(QStringLiteral("RECDATE"));
        for (l.First(); !l.Eof(); l.Next()) {
            const TField& rate = l.FieldByName(QStringLiteral("ZEIRITU"));
            // Amount and rate are cut to whole numbers, so a fraction in either would not show up
            // in a comparison.
            out.push_back({l.FieldByName(QStringLiteral("RECDATE")).AsDate(),
                           l.FieldByName(QStringLiteral("KINGAKU")).AsCurrency().truncated(),
                           l.FieldByName(QStringLiteral("RESERVED")).AsBoolean(),
                           rate.IsNull() ? QVariant() : QVariant(int(rate.AsCurrency().truncated())),
                           l.FieldByName(QStringLiteral("ZEIATUKAI")).AsInteger()});
        }
        l.SetIndexFieldNames(index);
        return out;
    }
    // A grocery expense paid in cash, with the posting day and amount given. Entries in `more`
    // replace defaults of the same key, because inserting one QMap into another overwrites:
    // {"KARICODE", kNewspaper} changes the category and keeps the rest.
    static QVariantMap Card(const QDate& start, const QDate& end, int postDate, qint64 amount, QVariantMap more = {})
    {
        QVariantMap card{{"STARTDATE", start},
                         {"ENDDATE", end},
                         {"POSTDATE", postDate},
                         {"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(amount))},
                         {"KARICODE", kGroceries},
                         {"KASICODE", kCash}};
        card.insert(more);
        return card;
    }
    std::unique_ptr<TReserveMod> rm;
};

// Each case generates lines in memory and compares the full list, so a surplus line fails as
// surely as a missing one. Nothing is saved, and the cases share no lines.
TEST_F(ReserveModTest, GeneratedLines)
{
    const QVariant none;
    auto gaku = [](qint64 v) { return QVariant::fromValue(zk::Currency::fromInt(v)); };
    struct Case {
        const char* name;
        QVariantMap card;
        std::vector<Line> expected;
    };
    // A posting day of 0 means the month's last day, hence 02-29 in 2024. A line dated up to
    // 2024-06-15 comes out posted and one from 06-16 on scheduled. In the monthly case November
    // and February have no amount and give no line, while a fixed amount of 0 still gives a line
    // for each month. The rate follows the line's own date, 8 in September 2019 and 10 in October,
    // unless the card or the category sets one; untaxed lines have none.
    const Case cases[] = {
        {"month end, fixed amount, category rate by date",
         Card({2024, 1, 1}, {2024, 3, 1}, 0, 1000),
         {{{2024, 1, 31}, 1000, false, 10}, {{2024, 2, 29}, 1000, false, 10}, {{2024, 3, 31}, 1000, false, 10}}},
        {"today posted, tomorrow scheduled",
         Card({2024, 6, 1}, {2024, 7, 1}, 15, 500, {{"ZEIATUKAI", 0}}),
         {{{2024, 6, 15}, 500, false, none, 0}, {{2024, 7, 15}, 500, true, none, 0}}},
        {"tomorrow scheduled", Card({2024, 6, 1}, {2024, 6, 1}, 16, 500, {{"ZEIATUKAI", 0}}),
         {{{2024, 6, 16}, 500, true, none, 0}}},
        {"monthly with empty months",
         Card({2023, 11, 1}, {2024, 2, 1}, 10, 0, {{"MONTHLY", true}, {"M12GAKU", gaku(500)}, {"M1GAKU", gaku(700)}}),
         {{{2023, 12, 10}, 500, false, 10}, {{2024, 1, 10}, 700, false, 10}}},
        {"a fixed amount of 0", Card({2024, 4, 1}, {2024, 5, 1}, 1, 0, {{"ZEIATUKAI", 0}}),
         {{{2024, 4, 1}, 0, false, none, 0}, {{2024, 5, 1}, 0, false, none, 0}}},
        {"the card's rate", Card({2024, 5, 1}, {2024, 5, 1}, 20, 300, {{"ZEIRITU", gaku(8)}, {"ZEIATUKAI", 2}}),
         {{{2024, 5, 20}, 300, false, 8, 2}}},
        {"the category's own rate", Card({2019, 9, 1}, {2019, 10, 1}, 5, 300, {{"KARICODE", kNewspaper}}),
         {{{2019, 9, 5}, 300, false, 8}, {{2019, 10, 5}, 300, false, 8}}},
        {"the rate changes within the card", Card({2019, 9, 1}, {2019, 10, 1}, 5, 300),
         {{{2019, 9, 5}, 300, false, 8}, {{2019, 10, 5}, 300, false, 10}}},
        {"not taxable", Card({2024, 5, 1}, {2024, 5, 1}, 20, 300, {{"ZEIRITU", gaku(8)}, {"ZEIATUKAI", 0}}),
         {{{2024, 5, 20}, 300, false, none, 0}}},
        // 2024-08-31 is a Saturday.
        {"before weekends, weekends only",
         Card({2024, 8, 1}, {2024, 8, 1}, 0, 100, {{"HOLIDAYSHIFT", int(hsBfSutHoli)}, {"ZEIATUKAI", 0}}),
         {{{2024, 8, 30}, 100, true, none, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module for each case keeps the lines and card of the previous one out of the
        // comparison.
        rm = std::make_unique<TReserveMod>(dm);
        NewCard(ssDeru, c.card);
        rm->MakeReserveList(true);
        EXPECT_EQ(Lines(), c.expected);
    }
}

// January and February are stored at 1000 before the card changes to 2000 and runs to March. Only
// March lacks a line, so only March gets the new amount, and the book's sum is 1000 + 1000 + 2000
// = 4000.
TEST_F(ReserveModTest, RegenerationLeavesMonthsThatHaveALine)
{
    NewCard(ssDeru, Card({2024, 1, 1}, {2024, 2, 1}, 10, 1000, {{"ZEIATUKAI", 0}}));
    ASSERT_TRUE(rm->SaveCard()) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(rm->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    zk::ds::TClientDataSet& c = rm->ReserveCardClt;
    c.Edit();
    c.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(2000)));
    // The period is extended through the month field, the one NewCard fills from ENDDATE, and not
    // through the date itself.
    c.FieldByName(QStringLiteral("EndMonth")).SetValue(3);
    c.Post();
    ASSERT_TRUE(rm->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(Lines(), (std::vector<Line>{{{2024, 1, 10}, 1000, false, {}, 0},
                                          {{2024, 2, 10}, 1000, false, {}, 0},
                                          {{2024, 3, 10}, 2000, false, {}, 0}}));
    EXPECT_EQ(column(QStringLiteral("SELECT SUM(KINGAKU) FROM SIWAKE WHERE STYLE = 4 AND DELETED = False")).value(0).toInt(),
              4000);
}

// Each case spoils one part of an otherwise valid card. The save must return false, show the
// matching message and store no card, and it must leave FailedUpdate false: a refused input is not
// a failed write, which would block later saves until cancelled.
TEST_F(ReserveModTest, CardSaveRefusals)
{
    struct Case {
        const char* name;
        QVariantMap edit;
        QString message;
    };
    const Case cases[] = {
        {"no codes", {{"KARICODE", 0}, {"KASICODE", QVariant()}}, QStringLiteral("費目・口座を設定してください。")},
        {"start month 13", {{"StartMonth", 13}}, QStringLiteral("開始年月が不正です。")},
        {"no start year", {{"StartYear", QVariant()}}, QStringLiteral("開始年月が不正です。")},
        {"end month 0", {{"EndMonth", 0}}, QStringLiteral("終了年月が不正です。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rm = std::make_unique<TReserveMod>(dm);
        prompt.asked.clear();
        // The valid card comes first and the bad values are put in by a second edit, since NewCard
        // would overwrite the year and month fields.
        NewCard(ssDeru, Card({2024, 1, 1}, {2024, 2, 1}, 10, 1000));
        zk::ds::TClientDataSet& card = rm->ReserveCardClt;
        card.Edit();
        for (auto it = c.edit.begin(); it != c.edit.end(); ++it) card.FieldByName(it.key()).SetValue(it.value());
        card.Post();
        EXPECT_FALSE(rm->SaveCard());
        EXPECT_TRUE(prompt.asked.join(u'\n').contains(c.message)) << prompt.asked.join(u'\n').toStdString();
        EXPECT_TRUE(column(QStringLiteral("SELECT DATANO FROM RESERVELIST")).isEmpty());
        EXPECT_FALSE(rm->FailedUpdate());
    }
}

TEST_F(ReserveModTest, CardNumbersNamesAndStamps)
{
    // A code of -1 with a name stands for an item or shop that is not in the book yet; SaveCard
    // has to create both and store their codes in the card.
    NewCard(ssDeru, Card({2024, 1, 1}, {2024, 1, 1}, 10, 1000, {{"HINMEICODE", -1}, {"HinmeiName", QStringLiteral("家賃")},
                                                           {"SHOPCODE", -1}, {"ShopName", QStringLiteral("大家さん")}}));
    // In Firebird, GEN_ID with a step of 0 reads the generator without advancing it, so the card's
    // number can be predicted as this value plus one.
    const int before = column(QStringLiteral("SELECT GEN_ID(SIWAKE_HEADER, 0) FROM RDB$DATABASE")).value(0).toInt();
    ASSERT_TRUE(rm->SaveCard()) << prompt.asked.join(u'\n').toStdString();
    const int no = rm->CurrentCard();
    EXPECT_EQ(no, before + 1) << "from the voucher generator";
    EXPECT_NE(dm.GetAutoIncNo(TTableNo(1)), no) << "a voucher never gets a card's number";
    // The inner joins return a row only if both codes were resolved, so the shop is covered too
    // although just the item's name is selected.
    const QVariantList row = column(QStringLiteral("SELECT H.NAME FROM RESERVELIST L JOIN HINMEI H ON H.CODE = "
                                                   "L.HINMEICODE JOIN SHOP S ON S.CODE = L.SHOPCODE WHERE L.DATANO = :N"),
                                    {{"N", no}});
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("家賃")) << "names are created at save";
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM RESERVELIST")).value(0).toString(), QStringLiteral("新規予約1"));
    // The lines are written with the card stamp in their transaction.
    ASSERT_TRUE(rm->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE RECEIPTNO = :N AND STYLE = 4 AND "
                                    "RESERVEGETUDO = '2024-01-01' AND HINMEICODE > 0"),
                     {{"N", no}})
                  .value(0)
                  .toInt(),
              1);
    // The tabs list it, and a fresh name skips the numbers in use.
    sql(QStringLiteral("UPDATE RESERVELIST SET NAME = '新規予約3'"));
    // With the first card renamed to number 3, the new card takes 1, and FreshName then gives 2:
    // the lowest free number is used, not the highest plus one.
    NewCard(ssDeru, Card({2024, 1, 1}, {2024, 1, 1}, 10, 1000));
    ASSERT_TRUE(rm->SaveCard());
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM RESERVELIST ORDER BY DATANO")),
              (QVariantList{QStringLiteral("新規予約3"), QStringLiteral("新規予約1")}));
    EXPECT_EQ(rm->FreshName(), QStringLiteral("新規予約2"));
    rm->SetSyuSiIdo(ssDeru);
    EXPECT_EQ(rm->CardTabs().size(), 2);
    rm->SetSyuSiIdo(ssIri);
    // A side without cards still gets one tab, with number 0, the number NewCard loads for a new
    // card.
    const auto empty = rm->CardTabs();
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].No, 0);
}

// The changed UPDATETIME makes the loaded card stale, so its save fails. From then on the failure
// flag stays set, SaveToDB also returns false and the user's text is kept, until CancelCard clears
// the flag and brings back the stored, empty note.
TEST_F(ReserveModTest, AFailedCardSaveStandsUntilCancelled)
{
    NewCard(ssDeru, Card({2024, 1, 1}, {2024, 1, 1}, 10, 1000));
    ASSERT_TRUE(rm->SaveCard());
    ASSERT_TRUE(rm->SaveToDB());
    // Another program changes the card meanwhile.
    sql(QStringLiteral("UPDATE RESERVELIST SET UPDATETIME = '2030-01-01 00:00:00'"));
    zk::ds::TClientDataSet& c = rm->ReserveCardClt;
    c.Edit();
    c.FieldByName(QStringLiteral("BIKOU")).SetValue(QStringLiteral("変更"));
    c.Post();
    EXPECT_FALSE(rm->SaveCard());
    EXPECT_TRUE(rm->FailedUpdate());
    EXPECT_TRUE(rm->HasFailedUpdate());
    EXPECT_FALSE(rm->SaveToDB()) << "a failed card save is no success";
    EXPECT_EQ(c.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("変更")) << "the edit stays";
    rm->CancelCard();
    EXPECT_FALSE(rm->FailedUpdate());
    EXPECT_EQ(c.FieldByName(QStringLiteral("BIKOU")).AsString(), QString());
}

// A card with a live line can't be deleted and stays in the book. Once its lines are marked
// deleted the same call succeeds.
TEST_F(ReserveModTest, DeletingACard)
{
    NewCard(ssDeru, Card({2024, 1, 1}, {2024, 1, 1}, 10, 1000));
    ASSERT_TRUE(rm->SaveCard());
    ASSERT_TRUE(rm->SaveToDB());
    EXPECT_FALSE(rm->DeleteCard());
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("削除できません"))) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM RESERVELIST WHERE DELETED = False")).value(0).toInt(), 1);
    // A card whose lines are gone can go.
    sql(QStringLiteral("UPDATE SIWAKE SET DELETED = True"));
    // The lines were changed by SQL behind the module's back, so the card is loaded again before
    // the second attempt.
    rm->LoadCard(rm->CurrentCard());
    EXPECT_TRUE(rm->DeleteCard()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM RESERVELIST WHERE DELETED = False")).value(0).toInt(), 0);
}

}  // namespace
