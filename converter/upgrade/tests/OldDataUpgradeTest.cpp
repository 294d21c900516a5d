// The upgrade of old books written in each earlier layout: a login raises
// the work copy to the last level, step by step, and the user's folder
// stays as it was, also when a step cannot run.
#include "OldBookFixture.h"

#include "BDEDatMod.h"
#include "CrashHarness.h"
#include "Currency.h"
#include "OldDataUpgrade.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"

#include <QDate>
#include <QDir>

using zk::Currency;
using zk::px::TParadoxFieldType;
using zk::px::TParadoxTable;

// GoogleTest finds this printer by argument-dependent lookup, and QVariant lives in the global
// namespace, so the function has to stay outside the unnamed namespace below. It prints the type
// beside the text, so a failed comparison of int 1 with the string "1" can be told apart.
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << "(" << v.toString().toStdString() << ")";
}

namespace {

// Rows and expected values are both QVariants, so an amount has to hold a Currency on both sides.
// A plain integer would be a different type from what the amount fields are written with.
QVariant Yen(qint64 units)
{
    return QVariant::fromValue(Currency::fromInt(units));
}

// The number also gives the day and the amount: no = 3 makes 3 March 2015 and 300, so it has to
// stay within 1 to 31 for a valid date. The row carries both ZEIKOMI and ZEIATUKAI = 1, which lets
// one builder serve old and newer layouts. zeikomi is a QVariant so that a test can also pass
// null.
TOldRow Journal(int no, const QVariant& zeikomi, int hinmei = 101, int shop = 101, int person = 101, int style = 1)
{
    return {{"DATANO", no},       {"GYONO", 1},           {"RECDATE", QDate(2015, 3, no)}, {"KINGAKU", Yen(100 * no)},
            {"QUANTITY", 1.0},    {"SHOPCODE", shop},     {"HINMEICODE", hinmei},           {"PERSONCODE", person},
            {"KARICODE", 101},    {"KASICODE", 100},      {"RESERVED", false},              {"LOOKUPNO", no},
            {"RECEIPTNO", 0},     {"RECKIND", 1},         {"STYLE", style},                 {"ORIGIN", 2},
            {"ZEIKOMI", zeikomi}, {"ZEIATUKAI", 1}};
}

// Some values differ on purpose from what the early steps write: OTHERCODE 5 becomes 0, YOSANWARN
// false becomes true and SIMEHOLIDAYSHIFT 2 becomes 0. A test can therefore see whether a step
// touched the row. Keep them apart from the upgraded values when editing.
TOldRow HimokuRow(int code, const QString& name, int bunrui, int simeShift = 0)
{
    return {{"CODE", code},        {"POS", code},       {"NAME", name},          {"MEMO", name},    {"BUNRUI", bunrui},
            {"SYOKIZAN", Yen(0)},  {"SIMEBI", 31},      {"CYCLE", 0},            {"FURIKOMIBI", 31}, {"HOLIDAYSHIFT", 0},
            {"VISIBLE", true},     {"SYSTEM", false},   {"STARTDATE", QDate(2015, 1, 1)}, {"TOKUBETU", false},
            {"AITECODE", 100},     {"SIMEHISTROY", false}, {"SIMESHIFT", simeShift}, {"OTHERCODE", 5},
            {"ZEIATUKAI", 0},      {"YOSANWARN", false}, {"SIMEHOLIDAYSHIFT", 2}, {"SIMEADDDAY", 0}};
}

// A row can give its date by month and day, by week and YOBI, or by both. start is a QVariant so
// that it goes into the row as it is given.
TOldRow Day(int no, const QString& name, int month, int day, const QVariant& start, int week = 0, int yobi = 0)
{
    return {{"DATANO", no}, {"NAME", name}, {"AYEAR", 0},      {"AMONTH", month},  {"ADAY", day},
            {"AWEEK", week}, {"YOBI", yobi}, {"TYPE", 1},      {"STARTDAY", start}};
}

// Shared ground of the plain and the parameterised upgrade tests. Each test fills a plan, writes
// it as a book, sets the prompt's answers, logs in with Open, and then reads the raised work copy
// through the helpers below.
class upgrade : public OldBookFixture {
protected:
    void SetUp() override
    {
        // The base comes first because m_dm is used on the next line. The upgrader has to be in
        // place before a test calls Open, since the login is what runs it.
        OldBookFixture::SetUp();
        InstallOldDataUpgrader(*m_dm);
    }
    const TParadoxTable& T(const char* file) { return m_dm->Table(QString::fromLatin1(file)).Data(); }
    // The first row whose field has the value.
    int Row(const TParadoxTable& t, const char* field, const QVariant& value)
    {
        // A linear search that stops at the first match, so a key that occurs twice finds only the
        // earlier row. After the holiday step two rows are named みどりの日, which is why the tests
        // look those up by DATANO. A missing row gives -1.
        for (int r = 0; r < t.RowCount(); ++r)
            if (t.Value(r, QString::fromLatin1(field)) == value) return r;
        return -1;
    }
    // Reads one field of the row picked by another field, fetching the table anew on each call.
    QVariant At(const char* file, const char* key, const QVariant& keyValue, const char* field)
    {
        const TParadoxTable& t = T(file);
        const int r = Row(t, key, keyValue);
        EXPECT_GE(r, 0) << file << " " << key << "=" << keyValue.toString().toStdString();
        // EXPECT_GE does not end the function, so the missing row has to be handled here before -1
        // is used as an index. The text returned is a valid QVariant, so checks that a field is
        // null fail too instead of passing by accident.
        return r < 0 ? QVariant(QStringLiteral("<no row>")) : t.Value(r, QString::fromLatin1(field));
    }
    // Read as text with a default no level can have, so a missing entry is not mistaken for a
    // stored 0.
    QString StoredLevel() { return m_dm->IniFile()->ReadString("DataLevel", "DataLevel", "<none>"); }
    void ExpectLastLayout()
    {
        // Compares every table of the current definitions by number, order, name and type of its
        // fields. A step that adds a field at the wrong position fails here even when its values
        // are right.
        for (const TBDETableDef& def : BDETableDefs()) {
            const auto& fields = m_dm->Table(def.FileName).Data().Fields();
            EXPECT_EQ(fields.size(), def.Fields.size()) << def.FileName.toStdString();
            // A differing field count is already reported above without stopping. The smaller
            // count keeps the index inside both lists and still shows where they part.
            for (qsizetype i = 0; i < std::min(fields.size(), def.Fields.size()); ++i) {
                EXPECT_EQ(fields[i].Name, def.Fields[i].Name) << def.FileName.toStdString();
                EXPECT_EQ(fields[i].Type, def.Fields[i].Type) << def.FileName.toStdString() << " " << i;
            }
        }
    }
};

// The first layout: every step, every part of it.
TEST_F(upgrade, ABookWithoutALevelReachesTheLastLevelWithEveryChange)
{
    TOldBookPlan plan;
    plan.DataLevel = 0;
    // Leaves the level out of the settings, so the rule that a missing level counts as 0 is what
    // starts the upgrade.
    plan.StoreDataLevel = false;
    // Master has no line 0 yet; taxes given as ZEIKOMI.
    plan.Rows["Master.DB"] = {Journal(1, true), Journal(2, false), Journal(3, QVariant())};
    // One row with a tax value and one without: false has to become ZEIATUKAI 2, and a missing
    // value 0.
    plan.Rows["ReserveList.DB"] = {{{"DATANO", 1}, {"NAME", QStringLiteral("家賃")}, {"ZEIKOMI", false}},
                                   {{"DATANO", 2}, {"NAME", QStringLiteral("会費")}}};
    // Items 4 and 5 carry wrong names, and item 5 a quantity of 2.0, to show that fixed rows are
    // corrected and not just added when absent. There is no row 0, so that one has to be made.
    plan.Rows["HinmeiMast.db"] = {{{"CODE", 4}, {"NAME", QStringLiteral("古い名前")}},
                                  {{"CODE", 5}, {"NAME", QStringLiteral("調整")}, {"QUANTITY", 2.0}},
                                  {{"CODE", 101}, {"NAME", QStringLiteral("キャベツ")}}};
    plan.Rows["ShopMast.db"] = {{{"CODE", 101}, {"NAME", QStringLiteral("店")}}};
    // Here row 0 exists but is visible, the opposite case to the item and shop tables: the step
    // has to change the row it finds.
    plan.Rows["Person.DB"] = {{{"CODE", 0}, {"NAME", QStringLiteral("x")}, {"VISIBLE", true}},
                              {{"CODE", 101}, {"NAME", QStringLiteral("髙橋")}}};
    plan.Rows["ShopList.db"] = {{{"DATANO", 1}, {"HIMOKUCODE", 101}, {"VISIBLE", true}, {"SHOPCODE", 101}}};
    // Rows 1 and 2 carry the month shifts 1 and 2 that the budget rows below are moved by. Rows
    // 11, 12, 13 and 99 have dummy names that the steps must replace. Rows 101 and 102 differ in
    // BUNRUI, which decides their ZEIATUKAI: 2 gives 2, and 1 gives 3.
    plan.Rows["Himoku.db"] = {HimokuRow(1, "収入", 1, 1),  HimokuRow(2, "支出", 2, 2),  HimokuRow(11, "a", 3),
                              HimokuRow(12, "b", 3),       HimokuRow(13, "c", 3),       HimokuRow(99, "x", 3),
                              HimokuRow(101, "食費", 2),   HimokuRow(102, "給与", 1)};
    // Both budgets start in April. The one of BUNRUI 1 goes back by the shift of row 1, to March,
    // and the one of BUNRUI 2 by the shift of row 2, to February. The shift of their own rows 102
    // and 101 is 0, so using it would leave April.
    plan.Rows["Yosan.db"] = {{{"DATANO", 1}, {"RECDATE", QDate(2015, 4, 1)}, {"HIMOKUCODE", 102}, {"BUNRUI", 1}},
                             {{"DATANO", 2}, {"RECDATE", QDate(2015, 4, 1)}, {"HIMOKUCODE", 101}, {"BUNRUI", 2}}};
    // One closing day of 0, which has to become 31, and one ordinary day that has to stay 25.
    plan.Rows["SimebiList.db"] = {{{"DATANO", 1}, {"CODE", 101}, {"SIMEBI", 0}}, {{"DATANO", 2}, {"CODE", 102}, {"SIMEBI", 25}}};
    // Row 3 gives both a fixed day, 23, and a week and YOBI; the upgrade has to clear the fixed
    // day to 0. Row 7 holds the highest number, so holidays added later get 8 and 9.
    plan.Rows["DateMast.DB"] = {Day(3, "海の日", 7, 23, QDate(2003, 1, 1), 3, 2), Day(7, "みどりの日", 4, 29, QDate(1989, 1, 1))};
    // The numbers start at 40 so that renumbering to 1, 2, 3 shows. The dates lie on both sides of
    // 2007: 29 April 2006 keeps its name, 29 April 2008 becomes 昭和の日 and 4 May 2008 becomes みどりの日.
    plan.Rows["DateList.db"] = {{{"DATANO", 40}, {"RECDATE", QDate(2006, 4, 29)}, {"NAME", QStringLiteral("みどりの日")}},
                                {{"DATANO", 41}, {"RECDATE", QDate(2008, 4, 29)}, {"NAME", QStringLiteral("みどりの日")}},
                                {{"DATANO", 42}, {"RECDATE", QDate(2008, 5, 4)}, {"NAME", QStringLiteral("国民の休日")}}};
    WriteBook(plan);
    m_prompt.answers = {zk::MsgButton::OK};

    // A failing step reports through the prompt, so the questions asked so far are printed to tell
    // why the login failed.
    ASSERT_TRUE(Open()) << m_prompt.asked.join('|').toStdString();
    // Comparing the whole list also proves that no other message came up on the way.
    EXPECT_EQ(m_prompt.asked, QStringList{HolidayQuestionText()});
    EXPECT_EQ(StoredLevel(), "6");
    ExpectLastLayout();
    ExpectBookUntouched();

    // 0 -> 1: rows 0, the journal's line 0, taxes, monthly fields, shop lists, fixed rows.
    for (const char* file : {"HinmeiMast.db", "ShopMast.db", "Person.DB"}) EXPECT_GE(Row(T(file), "CODE", 0), 0) << file;
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 0, "GAKU"), Yen(0));
    EXPECT_EQ(At("Person.DB", "CODE", 0, "VISIBLE"), false);
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 4, "NAME"), "繰越残高");
    EXPECT_EQ(At("Master.DB", "DATANO", 0, "HINMEICODE"), 4);
    EXPECT_EQ(At("Master.DB", "DATANO", 0, "RECKIND"), 1);
    EXPECT_FALSE(At("Master.DB", "DATANO", 0, "RECDATE").isValid());
    EXPECT_EQ(At("Master.DB", "DATANO", 1, "ZEIATUKAI"), 1);
    EXPECT_EQ(At("Master.DB", "DATANO", 2, "ZEIATUKAI"), 2);
    EXPECT_EQ(At("Master.DB", "DATANO", 3, "ZEIATUKAI"), 0);
    EXPECT_EQ(At("ReserveList.DB", "DATANO", 1, "ZEIATUKAI"), 2);
    EXPECT_EQ(At("ReserveList.DB", "DATANO", 2, "ZEIATUKAI"), 0);
    EXPECT_FALSE(At("ReserveList.DB", "DATANO", 1, "M1GAKU").isValid());
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "ZEIATUKAI"), 2);
    EXPECT_EQ(At("Himoku.db", "CODE", 102, "ZEIATUKAI"), 3);
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "OTHERCODE"), 0);
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "YOSANWARN"), true);
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 101, "ZEIATUKAI"), 3);
    // The row was written without a quantity, so 1.0 is the value filled in by the upgrade.
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 101, "QUANTITY"), 1.0);
    EXPECT_EQ(At("ShopList.db", "DATANO", 1, "OYACODE"), 101);
    EXPECT_EQ(At("ShopList.db", "DATANO", 1, "KOCODE"), 0);
    EXPECT_EQ(At("Himoku.db", "CODE", 13, "MEMO"), "レシート入力用");
    EXPECT_EQ(At("Himoku.db", "CODE", 13, "SIMEBI"), -1);
    EXPECT_EQ(At("Himoku.db", "CODE", 99, "NAME"), "諸口");
    EXPECT_EQ(At("Himoku.db", "CODE", 99, "POS"), -1);
    EXPECT_EQ(At("Himoku.db", "CODE", 99, "SYSTEM"), true);
    EXPECT_EQ(At("DateMast.DB", "DATANO", 3, "ADAY"), 0);
    // 1 -> 2: the diary rebuilt with its rows, names, budget months, holiday shift.
    EXPECT_EQ(T("Memo.db").RowCount(), 2);
    // The text is compared with the rows of the first layout, so rebuilding the table must not
    // lose or alter an entry. The old table stays in the work folder under the name checked next,
    // which is the sign that a rebuild took place.
    EXPECT_EQ(At("Memo.db", "DATANO", 2, "MEMO"), StandardRows("Memo.db", 0).at(1).value("MEMO"));
    EXPECT_TRUE(zk::px::TableExists(m_dm->WorkDataBaseDir(), "Memo_old.db"));
    EXPECT_EQ(At("Himoku.db", "CODE", 11, "NAME"), "口座フリー入力用");
    EXPECT_EQ(At("Himoku.db", "CODE", 12, "NAME"), "金券入力用");
    EXPECT_EQ(At("Yosan.db", "DATANO", 1, "RECDATE"), QDate(2015, 3, 1));
    EXPECT_EQ(At("Yosan.db", "DATANO", 2, "RECDATE"), QDate(2015, 2, 1));
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "SIMEHOLIDAYSHIFT"), 0);
    // 2 -> 3
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 5, "NAME"), "残高調整");
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 5, "QUANTITY"), 1.0);
    EXPECT_EQ(At("HinmeiMast.db", "CODE", 5, "ZEIATUKAI"), 0);
    // 3 -> 4: closing days, the calendar renumbered with its numbering row.
    EXPECT_EQ(At("SimebiList.db", "DATANO", 1, "SIMEBI"), 31);
    EXPECT_EQ(At("SimebiList.db", "DATANO", 2, "SIMEBI"), 25);
    EXPECT_EQ(At("DateList.db", "RECDATE", QDate(2006, 4, 29), "DATANO"), 1);
    EXPECT_EQ(At("DateList.db", "RECDATE", QDate(2008, 5, 4), "DATANO"), 3);
    EXPECT_EQ(At("AutoInc.db", "NAME", "datelist.db", "MAXNO"), 3);
    // 4 -> 5 (OK): the new holidays and the calendar's names.
    EXPECT_EQ(At("DateMast.DB", "DATANO", 8, "AMONTH"), 5);
    EXPECT_EQ(At("DateMast.DB", "DATANO", 8, "STARTDAY"), QDate(2007, 1, 1));
    EXPECT_EQ(At("DateMast.DB", "NAME", "昭和の日", "ADAY"), 29);
    EXPECT_EQ(At("DateMast.DB", "NAME", "昭和の日", "DATANO"), 9);  // after the new みどりの日 (8)
    EXPECT_EQ(At("DateMast.DB", "DATANO", 8, "NAME"), "みどりの日");
    // The old row is not renamed but closed on the last day of 2006, while its successor, row 8,
    // starts on the next day. Dates before 2007 thus keep their holiday.
    EXPECT_EQ(At("DateMast.DB", "DATANO", 7, "ENDDAY"), QDate(2006, 12, 31));
    EXPECT_EQ(At("DateList.db", "DATANO", 1, "NAME"), "みどりの日");
    EXPECT_EQ(At("DateList.db", "DATANO", 2, "NAME"), "昭和の日");
    EXPECT_EQ(At("DateList.db", "DATANO", 3, "NAME"), "みどりの日");
    // 5 -> 6
    EXPECT_EQ(At("Himoku.db", "CODE", 1, "SIMEADDDAY"), 0);
}

// Steps 0 -> 1 and 1 -> 2 test the tables first: over a layout that has
// their fields (and a diary already a memo) they leave those parts alone.
class upgrade_fields_present : public upgrade, public ::testing::WithParamInterface<int> {};

TEST_P(upgrade_fields_present, TheGuardedPartsChangeNothing)
{
    TOldBookPlan plan;
    plan.DataLevel = 2;
    // The tables have the layout of level 2 while the settings claim 0 or 1. The early steps
    // therefore run over fields that already exist.
    plan.Settings = {{"DataLevel", "DataLevel", QString::number(GetParam())}};
    TOldRow journal = Journal(1, true);
    plan.Rows["Master.DB"] = {StandardRows("Master.DB", 2).at(0), journal};
    TOldRow reserve = StandardRows("ReserveList.DB", 2).at(0);
    // A rerun of the tax step would give 0 or 2 here, and new monthly fields would be empty. The
    // values 3 and 7 can only be there if both parts left the row alone.
    reserve["ZEIATUKAI"] = 3;
    reserve["M5GAKU"] = Yen(7);
    plan.Rows["ReserveList.DB"] = {reserve};
    plan.Rows["Himoku.db"] = {HimokuRow(1, "収入", 1, 1), HimokuRow(2, "支出", 2, 2), HimokuRow(101, "食費", 2)};
    plan.Rows["ShopList.db"] = {{{"DATANO", 1}, {"HIMOKUCODE", 101}, {"OYACODE", 101}, {"KOCODE", 7}}};
    plan.Rows["Yosan.db"] = {{{"DATANO", 1}, {"RECDATE", QDate(2015, 4, 1)}, {"HIMOKUCODE", 101}, {"BUNRUI", 2}}};
    WriteBook(plan);
    // The later steps still run, so the holiday question comes up here as well. Cancel keeps the
    // calendar out of this test.
    m_prompt.answers = {zk::MsgButton::Cancel};

    ASSERT_TRUE(Open()) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(StoredLevel(), "6");
    ExpectLastLayout();
    EXPECT_EQ(At("Master.DB", "DATANO", 1, "ZEIATUKAI"), 1);
    EXPECT_EQ(At("ReserveList.DB", "DATANO", 1, "ZEIATUKAI"), 3);
    EXPECT_EQ(At("ReserveList.DB", "DATANO", 1, "M5GAKU"), Yen(7));
    // With BUNRUI 2 this would be 2 had the step filled the field, as it does for the first
    // layout.
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "ZEIATUKAI"), 0);
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "OTHERCODE"), 5);
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "YOSANWARN"), false);
    EXPECT_EQ(At("Himoku.db", "CODE", 101, "SIMEHOLIDAYSHIFT"), 2);
    EXPECT_EQ(At("ShopList.db", "DATANO", 1, "KOCODE"), 7);
    EXPECT_FALSE(zk::px::TableExists(m_dm->WorkDataBaseDir(), "Memo_old.db"));
    EXPECT_EQ(At("Memo.db", "DATANO", 2, "MEMO"), StandardRows("Memo.db", 2).at(1).value("MEMO"));
    // Row 2 has a month shift of 2, so a repeated move would show as 1 February.
    EXPECT_EQ(At("Yosan.db", "DATANO", 1, "RECDATE"), QDate(2015, 4, 1));
}

INSTANTIATE_TEST_SUITE_P(upgrade, upgrade_fields_present, ::testing::Values(0, 1),
                         [](const auto& info) { return "StoredLevel" + std::to_string(info.param); });

// The 2007 holidays: asked once for a book at level 4, at its first login
// and never again; Cancel changes nothing and still moves on.
class upgrade_holidays : public upgrade, public ::testing::WithParamInterface<bool> {};

TEST_P(upgrade_holidays, TheQuestionIsAskedOnceAndCancelLeavesTheCalendar)
{
    const bool ok = GetParam();
    TOldBookPlan plan;
    plan.DataLevel = 4;
    // Unlike the first test, this calendar has a 国民の休日 row on 4 May. With OK that row itself
    // becomes the new みどりの日, and only 昭和の日 is added, so three rows become four and the new one
    // gets number 4.
    plan.Rows["DateMast.DB"] = {Day(1, "元日", 1, 1, QDate(1948, 7, 20)), Day(2, "国民の休日", 5, 4, QDate(1988, 1, 1)),
                                Day(3, "みどりの日", 4, 29, QDate(1989, 1, 1))};
    plan.Rows["DateList.db"] = {{{"DATANO", 1}, {"RECDATE", QDate(2007, 1, 1)}, {"NAME", QStringLiteral("元日")}},
                                {{"DATANO", 2}, {"RECDATE", QDate(2009, 5, 4)}, {"NAME", QStringLiteral("国民の休日")}}};
    WriteBook(plan);
    m_prompt.answers = {ok ? zk::MsgButton::OK : zk::MsgButton::Cancel};

    ASSERT_TRUE(Open());
    EXPECT_EQ(m_prompt.asked, QStringList{HolidayQuestionText()});
    EXPECT_EQ(StoredLevel(), "6");
    EXPECT_EQ(T("DateMast.DB").RowCount(), ok ? 4 : 3);
    EXPECT_EQ(At("DateMast.DB", "DATANO", 2, "NAME"), ok ? "みどりの日" : "国民の休日");
    EXPECT_EQ(At("DateMast.DB", "DATANO", 2, "STARTDAY"), ok ? QDate(2007, 1, 1) : QDate(1988, 1, 1));
    // Cancel has to leave the end date null, so the expected value is an empty QVariant and not
    // some date.
    EXPECT_EQ(At("DateMast.DB", "DATANO", 3, "ENDDAY"), ok ? QVariant(QDate(2006, 12, 31)) : QVariant());
    if (ok) EXPECT_EQ(At("DateMast.DB", "NAME", "昭和の日", "DATANO"), 4);
    EXPECT_EQ(At("DateList.db", "DATANO", 1, "NAME"), "元日");
    EXPECT_EQ(At("DateList.db", "DATANO", 2, "NAME"), ok ? "みどりの日" : "国民の休日");

    // The copy now says level 6: running the upgrade again asks nothing.
    m_dm->CloseDataSet(false);
    // Called directly, outside a login. The stored level is already the last one, so no step may
    // run and the question count stays at 1.
    UpdateOldData(*m_dm);
    EXPECT_EQ(m_prompt.asked.size(), 1);

    // The next login of the same book works on a fresh copy at level 4: the
    // answer given stands, nothing is asked again.
    m_dm->LogOut();
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_prompt.asked.size(), 1) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(StoredLevel(), "6");
    // The row count shows that the earlier answer is applied to the fresh copy and not just that
    // the question is skipped: after OK the new copy has four rows again, after Cancel three.
    EXPECT_EQ(T("DateMast.DB").RowCount(), ok ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(upgrade, upgrade_holidays, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OK" : "Cancel"; });

// The user's lines of a system name move to a user row of that name.
struct TNameCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the list.
    const char* label;
    const char* table;  // the master table
    const char* field;  // its field in the journal
    const char* name;
    // The CODE of the system row, below the user range that begins above 100.
    int systemCode;
    bool userRow;       // a row of the name above 100 exists (CODE 120)
};

class upgrade_names : public upgrade, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(upgrade_names, TheUsersLinesMoveAndTheBooksOwnStay)
{
    const TNameCase& c = GetParam();
    const QString name = QString::fromUtf8(c.name);
    TOldBookPlan plan;
    plan.DataLevel = 0;
    TOldRows master = StandardRows(c.table, 0);
    // The system row, and in some cases the user row, go after the standard rows, so the table
    // still has its usual content when the name is looked for.
    master.append({{"CODE", c.systemCode}, {"NAME", name}});
    if (c.userRow) master.append({{"CODE", 120}, {"NAME", name}});
    plan.Rows[c.table] = master;
    // Sets only the field under test. The other two codes keep the 101 of Journal, so the line
    // touches the system name in one table only.
    auto line = [&](int no, int code, int style = 1) {
        TOldRow row = Journal(no, true);
        row[c.field] = code;
        row["STYLE"] = style;
        return row;
    };
    // Line 0 gets the carried balance (item 4) in the same step.
    plan.Rows["Master.DB"] = {StandardRows("Master.DB", 0).at(0), line(1, c.systemCode), line(2, c.userRow ? 120 : 101), line(3, c.systemCode, 6)};
    WriteBook(plan);

    ASSERT_TRUE(Open()) << m_prompt.asked.join('|').toStdString();
    const TParadoxTable& t = T(c.table);
    // Without a user row one is made with the table's next number.
    const int user = c.userRow ? 120 : StandardRows(c.table, 0).last().value("CODE").toInt() + 1;
    const int row = Row(t, "CODE", user);
    ASSERT_GE(row, 0);
    EXPECT_EQ(t.Value(row, "NAME"), name);
    // A row made by the upgrade is hidden, while the visibility of a user row that was already
    // there is not checked. HasField is asked first because the three tables do not share all
    // fields.
    if (t.HasField("VISIBLE") && !c.userRow) EXPECT_EQ(t.Value(row, "VISIBLE"), false);
    if (t.HasField("ZEIATUKAI")) EXPECT_EQ(t.Value(row, "ZEIATUKAI"), 3);
    // Moving the lines must not delete or renumber the system row itself.
    EXPECT_EQ(Row(t, "CODE", c.systemCode) >= 0, true);
    EXPECT_EQ(At("Master.DB", "DATANO", 1, c.field), user);
    EXPECT_EQ(At("Master.DB", "DATANO", 2, c.field), c.userRow ? 120 : 101);
    const bool carried = name == QStringLiteral("繰越残高"), automatic = name == QStringLiteral("自動引落");
    // For the item field this is 4 in each case, whatever name is tested, because the carried
    // balance is set in the same upgrade. Shop and person stay 0.
    EXPECT_EQ(At("Master.DB", "DATANO", 0, c.field), QByteArray(c.field) == "HINMEICODE" ? 4 : 0);
    (void)carried;
    EXPECT_EQ(At("Master.DB", "DATANO", 3, c.field), automatic ? c.systemCode : user);
}

INSTANTIATE_TEST_SUITE_P(
    upgrade, upgrade_names,
    ::testing::Values(TNameCase{"ItemReserved", "HinmeiMast.db", "HINMEICODE", "予約", 1, false},
                      TNameCase{"ItemReservedUserRow", "HinmeiMast.db", "HINMEICODE", "予約", 1, true},
                      TNameCase{"ItemAutomatic", "HinmeiMast.db", "HINMEICODE", "自動引落", 2, false},
                      TNameCase{"ItemAutomaticUserRow", "HinmeiMast.db", "HINMEICODE", "自動引落", 2, true},
                      TNameCase{"ItemCarried", "HinmeiMast.db", "HINMEICODE", "繰越残高", 4, false},
                      TNameCase{"ItemCarriedUserRow", "HinmeiMast.db", "HINMEICODE", "繰越残高", 4, true},
                      TNameCase{"ShopReserved", "ShopMast.db", "SHOPCODE", "予約", 1, false},
                      TNameCase{"ShopReservedUserRow", "ShopMast.db", "SHOPCODE", "予約", 1, true},
                      TNameCase{"PersonReserved", "Person.DB", "PERSONCODE", "予約", 1, false},
                      TNameCase{"PersonReservedUserRow", "Person.DB", "PERSONCODE", "予約", 1, true}),
    [](const auto& info) { return std::string(info.param.label); });

// No line uses the name: no row is made.
TEST_F(upgrade, AnUnusedSystemNameAddsNoRow)
{
    TOldBookPlan plan;
    plan.DataLevel = 0;
    TOldRows items = StandardRows("HinmeiMast.db", 0);
    items.append({{"CODE", 1}, {"NAME", QStringLiteral("予約")}});
    plan.Rows["HinmeiMast.db"] = items;
    WriteBook(plan);
    ASSERT_TRUE(Open());
    // The count includes the system row appended above, so one extra row made for the unused name
    // would break it.
    EXPECT_EQ(T("HinmeiMast.db").RowCount(), items.size());
}

// A step that cannot run stops the login with its error; nothing is read
// and the user's folder is as it was.
TEST_F(upgrade, AStepThatCannotRunStopsTheLogin)
{
    TOldBookPlan plan;  // the last layout, but said to be at level 5
    // The step from 5 to 6 adds SIMEADDDAY, which this layout already has, so it cannot run. The
    // message has to name both the step and the field.
    plan.Settings = {{"DataLevel", "DataLevel", "5"}};
    WriteBook(plan);
    EXPECT_FALSE(Open());
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    // A fatal check, because the next lines read the first entry.
    ASSERT_EQ(m_prompt.asked.size(), 1);
    EXPECT_TRUE(m_prompt.asked[0].contains("データレベル 5 → 6")) << m_prompt.asked[0].toStdString();
    EXPECT_TRUE(m_prompt.asked[0].contains("SIMEADDDAY")) << m_prompt.asked[0].toStdString();
    // After the failed login no work folder is left set, so nothing can go on reading the
    // half-raised copy.
    EXPECT_TRUE(m_dm->WorkDataBaseDir().isEmpty());
    ExpectBookUntouched();
}

// A converter killed at any moment of its upgrade: the user's folder stays
// as it was and the next login upgrades a fresh copy to the end.
TEST_F(upgrade, AKilledUpgradeLeavesTheFolderAndTheNextLoginFinishes)
{
    TOldBookPlan plan;
    plan.DataLevel = 0;
    plan.StoreDataLevel = false;
    WriteBook(plan);
    // The writer at the end of the document runs in a second process on this same book and is
    // killed there. The function given here then checks each trial from this process.
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("OldBookUpgrade"), {Book()}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             // Has to come before Open, so that it sees the folder just as the
                             // killed process left it.
                             ExpectBookUntouched();
                             // The prompt lives across all trials, so the old questions are
                             // dropped and the answer is given again for each login.
                             m_prompt.asked.clear();
                             m_prompt.answers = {zk::MsgButton::OK};
                             // Inside this function a fatal check ends only the current trial's
                             // checks, not the test body around it.
                             ASSERT_TRUE(Open()) << m_prompt.asked.join('|').toStdString();
                             EXPECT_EQ(StoredLevel(), "6");
                             ExpectLastLayout();
                             // The folder is checked once more after the logout, since closing
                             // must not write the upgraded copy back either. It also leaves the
                             // module free for the next trial's login.
                             m_dm->LogOut();
                             ExpectBookUntouched();
                         });
}

}  // namespace

// Logs in a book of the first layout again and again: each login upgrades
// a fresh copy.
ZK_CRASH_WRITER(OldBookUpgrade)
{
    // The writer process has nobody to answer, so it brings its own prompt. It is declared before
    // the scope that uses it and is therefore destroyed after it.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBDEDatMod dm;
    InstallOldDataUpgrader(dm);
    // Told only after the setup, so that the kills fall into logins and upgrades rather than into
    // the start of the process.
    zk::test::CrashWriterReady();
    for (;;) {
        QString dir = args.value(0);
        prompt.answers = {zk::MsgButton::OK};
        // Ends the writer when a login fails instead of looping over a book that cannot be opened.
        if (!dm.SetDataBaseDir(QStringLiteral("家計簿"), dir, false) || !dm.LogIn()) return;
        dm.LogOut();
        // Counted after the logout, so one unit is a whole cycle of copying, upgrading and
        // closing.
        zk::test::CrashUnitDone();
    }
}
