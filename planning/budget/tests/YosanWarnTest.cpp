// The budget warnings of one month: each side sees its own budgets and those
// of categories counted as income or expense; hidden, special and deleted
// rows stay out.
#include "YosanWarn.h"

#include "OpenBookFixture.h"

#include <algorithm>

namespace {

// CalcExecute depends on the closing month and the special-category switch in CommonState. Tests
// change both, so they are saved in SetUp and restored in TearDown.
class YosanWarnTest : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        savedSimeTuki = CommonState().MainSimeTuki();
        savedTokubetu = CommonState().TokubetuShow();
        // The warning objects work on dm, so they are created after the base fixture is set up and
        // freed before it is torn down.
        CreateYosanWarns(dm);
    }
    void TearDown() override
    {
        FreeYosanWarns();
        CommonState().SetMainSimeTuki(savedSimeTuki);
        CommonState().SetTokubetuShow(savedTokubetu);
        OpenBookFixture::TearDown();
    }
    // A side of 1 is income and 2 is expense, as stored in BUNRUI.
    void budget(const QDate& month, int code, int side, int amount, bool deleted = false)
    {
        sql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES (:D, :C, :B, :K, :X, 'tester', CURRENT_TIMESTAMP)"),
            {{"D", month}, {"C", code}, {"B", side}, {"K", amount}, {"X", deleted}});
    }
    // A column name cannot be an SQL parameter, so it is put into the statement text; pass only
    // literal column names.
    void setHimoku(int code, const QString& column, bool on)
    {
        sql(QStringLiteral("UPDATE HIMOKU SET %1 = :V WHERE CODE = :C").arg(column), {{"V", on}, {"C", code}});
    }
    // Sorted by code, so the tests do not depend on the order of the array; amounts are cut to
    // whole units.
    static std::vector<std::pair<int, qint64>> codes(const TYosanWarn& w)
    {
        std::vector<std::pair<int, qint64>> out;
        for (const auto& d : w.YosanWarnArray()) out.push_back({d.CODE, d.Gaku.truncated()});
        std::sort(out.begin(), out.end());
        return out;
    }
    quint16 savedSimeTuki = 12;
    bool savedTokubetu = true;
};

TEST_F(YosanWarnTest, EachSideSeesItsOwnAndCountedAccounts)
{
    const QDate may(2024, 5, 1);
    budget(may, 101, 2, 30000);   // expense: food
    budget(may, 103, 2, 5000);    // expense: clothes, hidden below
        budget(may, 118, 1, 200000);  // income: wages
    budget(may, 127, 2, 4000);    // an account counted as expense
    budget(QDate(2024, 4, 1), 101, 2, 99);  // another month
    budget(may, 113, 2, 7000, true);  // a deleted row keeps its amount
    setHimoku(103, QStringLiteral("VISIBLE"), false);
    // With SYUSIHANDLE set, account 127 counts on both sides: its one row, stored as expense, is
    // expected in the income list as well.
    setHimoku(127, QStringLiteral("SYUSIHANDLE"), true);
    setHimoku(101, QStringLiteral("YOSANWARN"), true);
    setHimoku(127, QStringLiteral("YOSANWARN"), false);
    // A year closing in December matches the calendar year, so 2024/5 is May 2024.
    CommonState().SetMainSimeTuki(12);

    YosanWarnDeru()->CalcExecute(2024, 5, 0);
    // Left out are 103 (hidden), 113 (deleted), 118 (income) and the 99 stored under April.
    EXPECT_EQ(codes(*YosanWarnDeru()), (std::vector<std::pair<int, qint64>>{{101, 30000}, {127, 4000}}));
    EXPECT_EQ(YosanWarnDeru()->Nendo(), 2024);
    EXPECT_EQ(YosanWarnDeru()->Gatudo(), 5);
    for (const auto& d : YosanWarnDeru()->YosanWarnArray()) {
        // YOSANWARN only sets the flag on an entry; 127 has it off and is listed all the same.
        EXPECT_EQ(d.IncludeWarn, d.CODE == 101) << d.CODE;
        // Bu1 keeps the category's own class: 127 stays an asset although it is counted as
        // expense.
        EXPECT_EQ(d.Bu1, d.CODE == 101 ? bu1Deru : bu1Sisan) << d.CODE;
    }

    YosanWarnIri()->CalcExecute(2024, 5, 0);
    EXPECT_EQ(codes(*YosanWarnIri()), (std::vector<std::pair<int, qint64>>{{118, 200000}, {127, 4000}}));
    // Accounts have no warning object, so callers must expect null for that side.
    EXPECT_EQ(YosanWarnOf(ssKouza), nullptr);
}

TEST_F(YosanWarnTest, SpecialCategoriesOnlyWhenShown)
{
    const QDate may(2024, 5, 1);
    budget(may, 101, 2, 30000);
    budget(may, 103, 2, 5000);
    setHimoku(103, QStringLiteral("TOKUBETU"), true);
    // The same object is recalculated after the switch changes, which shows that the setting is
    // read at each CalcExecute and not kept from creation.
    CommonState().SetTokubetuShow(false);
    YosanWarnDeru()->CalcExecute(2024, 5, 0);
    EXPECT_EQ(codes(*YosanWarnDeru()), (std::vector<std::pair<int, qint64>>{{101, 30000}}));
    CommonState().SetTokubetuShow(true);
    YosanWarnDeru()->CalcExecute(2024, 5, 0);
    EXPECT_EQ(codes(*YosanWarnDeru()), (std::vector<std::pair<int, qint64>>{{101, 30000}, {103, 5000}}));
}

TEST_F(YosanWarnTest, MonthFollowsClosingMonthAndShift)
{
    // With the year closing in March, fiscal 2025 month 1 is January 2025 and
    // month 4 is April 2024; a closing shift of +1 names the month before.
    budget(QDate(2025, 1, 1), 101, 2, 111);
    budget(QDate(2024, 4, 1), 101, 2, 444);
    budget(QDate(2024, 3, 1), 101, 2, 333);
    CommonState().SetMainSimeTuki(3);
    struct Case {
        int nendo, getudo, shift;
        // Months after the closing month belong to the calendar year before: 4 is above 3, so
        // 2025/4 is April 2024, and shift 1 moves it to March 2024. The three amounts differ, so a
        // wrong month shows up as a wrong figure.
        qint64 expected;
    } cases[] = {{2025, 1, 0, 111}, {2025, 4, 0, 444}, {2025, 4, 1, 333}};
    for (const Case& c : cases) {
        YosanWarnDeru()->CalcExecute(quint16(c.nendo), quint16(c.getudo), c.shift);
        // An assertion and not an expectation, because the next line indexes the first entry.
        ASSERT_EQ(YosanWarnDeru()->YosanWarnArray().size(), 1u) << c.nendo << "/" << c.getudo << "/" << c.shift;
        EXPECT_EQ(YosanWarnDeru()->YosanWarnArray()[0].Gaku.truncated(), c.expected);
    }
}

}  // namespace
