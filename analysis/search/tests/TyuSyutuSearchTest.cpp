// The extraction search without a window on the small search book: the
// condition lines and bound values each setting gives, and what they find.
#include "SearchBookFixture.h"
#include "TyuSyutuSearch.h"

#include "DatMod.h"
#include "Exceptions.h"

#include <gmock/gmock.h>

#include <optional>

using namespace zk::searchtest;
using zk::Currency;
using ::testing::ElementsAreArray;

namespace {

Currency Yen(qint64 v) { return Currency::fromInt(v); }

// Each test gets a fresh search over the fixture's book, with the period set to 2024. The search
// is built without a window, and its item, shop and account names are turned into codes by a
// callback into the fixture's data module.
class TyuSyutu : public SearchBookFixture {
protected:
    void SetUp() override
    {
        SearchBookFixture::SetUp();
        // A fatal assertion in the base SetUp ends that function alone, so this one has to stop
        // itself before it uses a book that may not have opened.
        if (HasFatalFailure()) return;
        // The callback captures this and reads dm on each lookup, so the search must not outlive
        // the fixture's book.
        search = std::make_unique<TTyuSyutuSearch>(
            dm.CommonPrv(), [this](TTableNo t, const QString& n) { return GetMasterCodeByName(dm, t, n); });
        Year2024();
    }
    void TearDown() override
    {
        // The search goes first, because it was built on dm, which belongs to the base fixture
        // that is torn down next.
        search.reset();
        SearchBookFixture::TearDown();
    }
    // Tests that want other dates change them after this call. A null QDate on either side drops
    // that bound from the condition.
    void Year2024()
    {
        search->Settings.StartDate = QDate(2024, 1, 1);
        search->Settings.EndDate = QDate(2024, 12, 31);
    }
    // Reads the rows in the order the result gives them, so comparing with ElementsAreArray checks
    // the sorting as well as the selection. The walk leaves the cursor at the end; a test that
    // cares about the current row must look at it before calling this.
    std::vector<int> DataNos(TTyuSyutuList list)
    {
        std::vector<int> out;
        zk::ds::TClientDataSet& ds = search->Result(list);
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
        return out;
    }
    // The statistics rows as "item/shop max min avg count sum".
    std::vector<std::string> StatRows(TTyuSyutuList list)
    {
        std::vector<std::string> out;
        zk::ds::TClientDataSet& ds = search->Result(list);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // When rows are grouped by item alone, the statement selects the item name a second
            // time as ShopName, which is why the expected text reads "AxB/AxB". With grouping by
            // shop, a line without a shop gives nothing after the slash.
            QStringList f{ds.FieldByName(QStringLiteral("HinmeiName")).AsString() + u'/' +
                          ds.FieldByName(QStringLiteral("ShopName")).AsString()};
            for (const char* n : {"MAXVALUE", "MINVALUE", "AVGVALUE", "COUNTVALUE", "SUMVALUE"})
                f << ds.FieldByName(QString::fromLatin1(n)).AsString();
            out.push_back(f.join(u' ').toStdString());
        }
        return out;
    }
    std::unique_ptr<TTyuSyutuSearch> search;
};

// One setting of the controls (applied after the period 2024 is set), an
// optional first run, and what the expense list then holds.
struct ConditionCase {
    const char* name;
    std::function<void(TTyuSyutuSettings&, TyuSyutu&)> first;  // run once before, when set
    std::function<void(TTyuSyutuSettings&, TyuSyutu&)> set;
    // A case that gives {} here also skips the check on the number of bound values; the values it
    // does list are still compared.
    std::optional<QString> where;  // the pending condition lines of the expense list (unset: not compared)
    // Keys are the placeholder names without the colon. For partial matches the value is the
    // finished pattern: the caret is the escape sign, so a typed % becomes ^%, ^ becomes ^^ and _
    // becomes ^_, and "A_B" under tlContains is bound as "%A^_B%".
    QVariantHash params;
    std::vector<int> dataNos;
    qint64 total;
};

// Joins with a newline between the lines and none at the end, the same way the tests join the
// search's own lines. The text is read as UTF-8.
QString Lines(std::initializer_list<const char*> l)
{
    QStringList out;
    for (const char* s : l) out << QString::fromUtf8(s);
    return out.join(u'\n');
}

}  // namespace

TEST_F(TyuSyutu, ConditionCasesGiveTheirLinesValuesAndRows)
{
    const QString period = QStringLiteral("  M.RECDATE >= :J1 AND M.RECDATE <= :J2");
    const QVariantHash year{{"J1", QDate(2024, 1, 1)}, {"J2", QDate(2024, 12, 31)}};
    // Takes the hash by value, so the shared year values stay unchanged from one case to the next.
    const auto with = [](QVariantHash h, std::initializer_list<std::pair<const char*, QVariant>> more) {
        for (const auto& [k, v] : more) h.insert(QString::fromLatin1(k), v);
        return h;
    };
    const auto clothes = [](TTyuSyutuSettings& s, TyuSyutu& t) { s.Deru.Himoku = t.Himoku(kClothes); };
    // Needed in a case because the loop sets the year before it applies the case's own settings.
    const auto noDates = [](TTyuSyutuSettings& s, TyuSyutu&) {
        s.StartDate = QDate();
        s.EndDate = QDate();
    };
    const std::vector<ConditionCase> cases = {
        {"no dates, everything", {}, noDates, QString(""), {}, {8, 2, 3, 4, 7, 10}, 17199},
        {"start only", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.EndDate = QDate(); s.StartDate = QDate(2024, 2, 1); },
         QStringLiteral("  M.RECDATE >= :J1 "), {{"J1", QDate(2024, 2, 1)}}, {3, 4, 7, 10}, 11200},
        {"end only", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.StartDate = QDate(); s.EndDate = QDate(2024, 2, 1); },
         QStringLiteral("  M.RECDATE <= :J1 "), {{"J1", QDate(2024, 2, 1)}}, {8, 2, 3}, 8999},
        {"both dates", {}, [](TTyuSyutuSettings&, TyuSyutu&) {}, period, year, {2, 3, 4, 7, 10}, 16200},
        {"exact category", {}, clothes, Lines({"(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND     (M.KARICODE = :J3)", ")"}),
         with(year, {{"J3", kClothes}}), {2, 4, 10}, 13000},
        {"excluded category keeps the period", {},
         [&](TTyuSyutuSettings& s, TyuSyutu& t) { clothes(s, t); s.Deru.PickUp = false; },
         Lines({"(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND NOT (M.KARICODE = :J3)", ")"}),
         with(year, {{"J3", kClothes}}), {3, 7}, 3200},
        {"category and item without dates", {},
         [&](TTyuSyutuSettings& s, TyuSyutu& t) { noDates(s, t); clothes(s, t); s.Deru.Hinmei = QStringLiteral("牛'乳"); },
         Lines({"(", "    (M.KARICODE = :J1 AND M.HINMEICODE = :J2)", ")"}), {{"J1", kClothes}, {"J2", 901}}, {2, 4}, 13000},
        {"starting with", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Like = tlForward; s.Deru.Hinmei = QStringLiteral("A"); },
         Lines({"(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2",
                "    AND     (M.HINMEICODE IN (SELECT CODE FROM HINMEI WHERE NAME Like CAST(:J3 AS VARCHAR(202)) ESCAPE '^' AND DELETED = False))", ")"}),
         with(year, {{"J3", QStringLiteral("A%")}}), {7, 10}, 200},
        {"containing a quote", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Like = tlContains; s.Deru.Hinmei = QStringLiteral("'"); },
         {}, with(year, {{"J3", QStringLiteral("%'%")}}), {2, 4}, 13000},
        {"containing a percent sign", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Like = tlContains; s.Deru.Hinmei = QStringLiteral("%"); },
         {}, with(year, {{"J3", QStringLiteral("%^%%")}}), {3}, 3000},
        {"containing a caret", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Like = tlContains; s.Deru.Hinmei = QStringLiteral("^"); },
         {}, with(year, {{"J3", QStringLiteral("%^^%")}}), {10}, 0},
        {"containing an underscore matches it alone", {},
         [](TTyuSyutuSettings& s, TyuSyutu&) { s.Like = tlContains; s.Deru.Hinmei = QStringLiteral("A_B"); s.IncludeReserved = true; },
         {}, with(year, {{"J3", QStringLiteral("%A^_B%")}}), {5}, 1000},
        {"a name no live row carries", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Deru.Hinmei = QStringLiteral("A%B"); },
         {}, with(year, {{"J3", -1}}), {}, 0},
        {"a name under two codes takes the first", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Deru.Hinmei = QStringLiteral("パン"); },
         {}, with(year, {{"J3", 906}}), {}, 0},
        {"per unit leaves out quantity 0", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Tanka = ttPer1; }, period, year,
         {2, 4, 7, 10}, 4700},
        {"per 100 units", {}, [](TTyuSyutuSettings& s, TyuSyutu&) { s.Tanka = ttPer100; }, period, year, {2, 4, 7, 10}, 470000},
        {"new start with nothing set", clothes, noDates, QString(""), {}, {8, 2, 3, 4, 7, 10}, 17199},
        {"added (OR) to a first run", clothes,
         [](TTyuSyutuSettings& s, TyuSyutu& t) { s.Next = tnOr; s.Deru.Himoku = t.Himoku(kMedical); },
         Lines({"(", "(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND     (M.KARICODE = :J3)", ")", ")", "OR",
                "(", "  M.RECDATE >= :J6 AND M.RECDATE <= :J7", "    AND     (M.KARICODE = :J8)", ")"}),
         with(year, {{"J3", kClothes}, {"J6", QDate(2024, 1, 1)}, {"J7", QDate(2024, 12, 31)}, {"J8", kMedical}}),
         {2, 3, 4, 7, 10}, 16200},
        {"added twice the same: no line twice", clothes,
         [&](TTyuSyutuSettings& s, TyuSyutu& t) { s.Next = tnOr; clothes(s, t); }, {}, {}, {2, 4, 10}, 13000},
        {"added with nothing new keeps the last run", clothes, [&](TTyuSyutuSettings& s, TyuSyutu& t) { noDates(s, t); s.Next = tnOr; },
         Lines({"(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND     (M.KARICODE = :J3)", ")"}),
         with(year, {{"J3", kClothes}}), {2, 4, 10}, 13000},
        {"narrowed (AND) by an item", clothes,
         [](TTyuSyutuSettings& s, TyuSyutu& t) { s.Next = tnAnd; s.Deru.Himoku = TyuSyutuAll; s.StartDate = QDate(); s.EndDate = QDate(); s.Like = tlContains; s.Deru.Hinmei = QStringLiteral("牛"); (void)t; },
         Lines({"(", "(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND     (M.KARICODE = :J3)", ")", ")", "AND",
                "(", "    (M.HINMEICODE IN (SELECT CODE FROM HINMEI WHERE NAME Like CAST(:J6 AS VARCHAR(202)) ESCAPE '^' AND DELETED = False))", ")"}),
         with(year, {{"J3", kClothes}, {"J6", QStringLiteral("%牛%")}}), {2, 4}, 13000},
        {"narrowed with nothing new keeps the last run", clothes, [&](TTyuSyutuSettings& s, TyuSyutu& t) { noDates(s, t); s.Next = tnAnd; },
         Lines({"(", "  M.RECDATE >= :J1 AND M.RECDATE <= :J2", "    AND     (M.KARICODE = :J3)", ")"}),
         with(year, {{"J3", kClothes}}), {2, 4, 10}, 13000},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new search for each case, so that no condition from the previous case's last run can
        // be joined to this one.
        search = std::make_unique<TTyuSyutuSearch>(
            dm.CommonPrv(), [this](TTableNo t, const QString& n) { return GetMasterCodeByName(dm, t, n); });
        Year2024();
        prompt.asked.clear();
        // The first run has to be executed, not just built: OR and AND join the new condition to
        // that of the last run.
        if (c.first) {
            c.first(search->Settings, *this);
            search->MakeSql(false);
            search->Execute();
            // Puts the category of the first run back to its default, so the second run sees just
            // what the case sets. The dates are reset with it and must be set again.
            search->Settings = TTyuSyutuSettings{};
            Year2024();
        }
        c.set(search->Settings, *this);
        search->MakeSql(false);
        const TJouken& j = search->NewJouken(tlDeruList);
        if (c.where) {
            EXPECT_EQ(j.Lines.join(u'\n'), *c.where);
            // Catches a bound value the case doesn't list, which the loop below would miss.
            EXPECT_EQ(j.Params.size(), c.params.size());
        }
        for (auto it = c.params.begin(); it != c.params.end(); ++it)
            EXPECT_EQ(j.Params.value(it.key()), it.value()) << it.key().toStdString();
        // The question about an ambiguous name is expected for the case whose name contains "two
        // codes", so renaming that case, or using the phrase in another, changes what is checked
        // here.
        EXPECT_EQ(!prompt.asked.isEmpty(), QString::fromLatin1(c.name).contains(QStringLiteral("two codes")));
        // A throw here ends the whole test, and the remaining cases are not run.
        ASSERT_NO_THROW(search->Execute());
        EXPECT_THAT(DataNos(tlDeruList), ElementsAreArray(c.dataNos));
        EXPECT_EQ(search->Goukei(tlDeruList), Yen(c.total));
        // Once the run succeeds, the pending condition has become the last run's condition.
        EXPECT_EQ(search->Jouken(tlDeruList), j);
    }
}

// Covers the full income statement, the parts in which the expense statement differs, and the
// balance as income less expense.
TEST_F(TyuSyutu, FirstRunListsIncomeAndExpenseOfTheYearWithTheirBalance)
{
    search->MakeSql(false);
    const QString iri = search->Sql(tlIriList).Lines.join(u'\n');
    // The inner join on HM picks the income lines by the class of the credit account, while KR and
    // KS just supply names. The period is bound as J3 and J4 because the expense list already
    // holds J1 and J2.
    EXPECT_EQ(iri.toStdString(), Lines({"SELECT M.DATANO,M.RECDATE,M.QUANTITY,M.KINGAKU,M.BIKOU,M.RESERVED,KR.NAME AS KariName ,KS.NAME "
                          "AS KasiName , H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName",
                          "FROM SIWAKE M", "INNER JOIN HIMOKU HM", "  ON M.KASICODE = HM.CODE AND HM.BUNRUI = 1",
                          "LEFT OUTER JOIN HIMOKU KR ON M.KARICODE = KR.CODE",
                          "LEFT OUTER JOIN HIMOKU KS ON M.KASICODE = KS.CODE",
                          "LEFT OUTER JOIN HINMEI H ON M.HINMEICODE = H.CODE",
                          "LEFT OUTER JOIN SHOP S ON M.SHOPCODE = S.CODE",
                          "LEFT OUTER JOIN PERSON P ON M.PERSONCODE = P.CODE", "WHERE ", "    M.DELETED = False",
                          " AND M.RESERVED = False", " AND (", "  M.RECDATE >= :J3 AND M.RECDATE <= :J4", "     )",
                          "ORDER BY RECDATE,M.KASICODE"}).toStdString());
    // Expenses are picked by the debit account instead, with class 2, and are sorted by that
    // account within a date.
    EXPECT_THAT(search->Sql(tlDeruList).Lines, ::testing::Contains(QStringLiteral("  ON M.KARICODE = HM.CODE AND HM.BUNRUI = 2")));
    EXPECT_EQ(search->Sql(tlDeruList).Lines.last(), QStringLiteral("ORDER BY RECDATE,M.KARICODE"));
    search->Execute();
    EXPECT_THAT(DataNos(tlIriList), ElementsAreArray({1}));
    EXPECT_EQ(search->Goukei(tlIriList), Yen(300000));
    EXPECT_EQ(search->Syusi(), Yen(300000 - 16200));
    // Scheduled lines once they are shown, with their mark.
    search->Settings.IncludeReserved = true;
    search->MakeSql(true);
    search->Execute();
    EXPECT_THAT(DataNos(tlDeruList), ElementsAreArray({2, 3, 4, 5, 7, 10}));
    search->Detail(tlDeruList).Locate(QStringLiteral("DATANO"), 5);
    EXPECT_EQ(search->Detail(tlDeruList).FieldByName(QStringLiteral("RESERVED")).DisplayText(), QStringLiteral("未"));
    EXPECT_EQ(search->Detail(tlDeruList).FieldByName(QStringLiteral("KariName")).AsString(), Himoku(kClothes));
}

// Checks the grouped statistics: the select list, the extra filters, the sort order, and the rows
// with their total, for amounts and for unit prices.
TEST_F(TyuSyutu, HighAndLowPerItemAndShop)
{
    struct Case {
        const char* name;
        TTyuSyutuTanka tanka;
        bool byShop;
        // Null where the select list is not compared.
        const char* select;
        std::vector<std::string> rows;
        qint64 total;
    };
    const std::vector<Case> cases = {
        {"amounts per item", ttNone, false,
         "SELECT MAX(M.KINGAKU) AS MAXVALUE, MIN(M.KINGAKU) AS MINVALUE , AVG(M.KINGAKU) AS AVGVALUE, COUNT(M.KINGAKU) "
         "AS COUNTVALUE, SUM(M.KINGAKU) AS SUMVALUE, H.NAME AS HinmeiName, H.NAME AS ShopName",
         {"50%引き/50%引き 3000 3000 3000 1 3000", "AxB/AxB 200 200 200 1 200", "牛'乳/牛'乳 8000 5000 6500 2 13000"}, 16200},
        {"amounts per item and shop", ttNone, true, nullptr,
         {"50%引き/店B 3000 3000 3000 1 3000", "AxB/ 200 200 200 1 200", "牛'乳/店A 5000 5000 5000 1 5000",
          "牛'乳/店B 8000 8000 8000 1 8000"}, 16200},
        {"unit prices per item", ttPer1, false,
         "SELECT MAX(M.KINGAKU/M.QUANTITY) AS MAXVALUE,MIN(M.KINGAKU/M.QUANTITY) AS MINVALUE,AVG(M.KINGAKU/M.QUANTITY) AS "
         "AVGVALUE,COUNT(M.KINGAKU) AS COUNTVALUE, SUM(M.KINGAKU/M.QUANTITY) AS SUMVALUE, H.NAME AS HinmeiName, H.NAME AS ShopName",
         {"AxB/AxB 200 200 200 1 200", "牛'乳/牛'乳 2500 2000 2250 2 4500"}, 4700},
        {"per 100 units", ttPer100, false, nullptr,
         {"AxB/AxB 20000 20000 20000 1 20000", "牛'乳/牛'乳 250000 200000 225000 2 450000"}, 470000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same search serves all cases here, so each one sets all three values and inherits
        // nothing from the case before.
        search->Settings.Takane = true;
        search->Settings.Tanka = c.tanka;
        search->Settings.ByShop = c.byShop;
        search->MakeSql(false);
        const TTyuSyutuStatement& s = search->Sql(tlDeruList);
        if (c.select) EXPECT_EQ(s.Lines.first(), QString::fromUtf8(c.select));
        EXPECT_THAT(s.Lines, ::testing::Contains(QStringLiteral(" AND M.KINGAKU > 0")));
        EXPECT_EQ(s.Lines.contains(QStringLiteral(" AND M.QUANTITY <> 0")), c.tanka != ttNone);
        EXPECT_EQ(s.Lines.last(), c.byShop ? QStringLiteral("ORDER BY H.NAME, S.NAME") : QStringLiteral("ORDER BY H.NAME"));
        search->Execute();
        std::vector<std::string> want;
        for (const std::string& r : c.rows) want.push_back(r);
        EXPECT_THAT(StatRows(tlDeruList), ElementsAreArray(want));
        EXPECT_EQ(search->Goukei(tlDeruList), Yen(c.total));
    }
}

// In this mode a single list takes the place of income and expense, and the account class no
// longer filters the lines.
TEST_F(TyuSyutu, TransferModeListsEveryRealLine)
{
    search->Settings.SyusiMode = false;
    search->Settings.StartDate = QDate();
    search->Settings.EndDate = QDate();
    search->MakeSql(false);
    EXPECT_TRUE(search->Sql(tlIriList).IsEmpty());
    const QStringList& l = search->Sql(tlKouzaList).Lines;
    EXPECT_FALSE(l.join(u'\n').contains(QStringLiteral("INNER JOIN")));
    // With no dates and no names there is no condition, and the bracketed block must be left out
    // altogether, since empty brackets would not be valid SQL.
    EXPECT_FALSE(l.contains(QStringLiteral(" AND (")));
    search->Execute();
    EXPECT_THAT(DataNos(tlKouzaList), ElementsAreArray({8, 1, 2, 3, 4, 7, 9, 10}));
    // Debit and credit accounts by name.
    search->Settings.Kouza.Himoku = Himoku(kBank);
    search->Settings.Kouza.Kouza = Himoku(kCash);
    search->MakeSql(false);
    EXPECT_EQ(search->NewJouken(tlKouzaList).Lines.join(u'\n'),
              QStringLiteral("(\n    (M.KARICODE = :J1 AND M.KASICODE = :J2)\n)"));
    search->Execute();
    EXPECT_THAT(DataNos(tlKouzaList), ElementsAreArray({9}));
    EXPECT_EQ(search->Goukei(tlKouzaList), Yen(10000));
}

// Total and last condition must keep describing the last run that worked, even though a new
// statement has already been built.
TEST_F(TyuSyutu, AFailingStatementLeavesTheListClosedAndTheLastRunAsItWas)
{
    search->Settings.Deru.Himoku = Himoku(kClothes);
    search->MakeSql(false);
    search->Execute();
    // A copy, so that the comparison at the end is with the state before the failure.
    const TJouken last = search->Jouken(tlDeruList);
    search->Settings.Deru.Himoku = Himoku(kMedical);
    search->MakeSql(false);
    // A statement the engine refuses, as a broken book would give it.
    auto& sql = const_cast<TTyuSyutuStatement&>(search->Sql(tlDeruList));
    // Overwrites the select line in place. This has to come after MakeSql, which builds the
    // statement, and before the list is opened.
    sql.Lines.replace(0, QStringLiteral("SELECT NOSUCHCOLUMN"));
    EXPECT_THROW(search->OpenResult(tlDeruList), zk::Exception);
    EXPECT_FALSE(search->Detail(tlDeruList).Active());
    // Still the total for clothes, 5000 + 8000 + 0, and not one for the medical category that was
    // pending.
    EXPECT_EQ(search->Goukei(tlDeruList), Yen(13000));
    EXPECT_EQ(search->Jouken(tlDeruList), last);
}

// Leaving the screen closes the lists but keeps the number of the current line, and coming back
// looks that line up again in the fresh result.
TEST_F(TyuSyutu, ReentryAfterAChangeElsewhereFindsTheRowAgain)
{
    search->MakeSql(false);
    search->Execute();
    ASSERT_TRUE(search->Detail(tlDeruList).Locate(QStringLiteral("DATANO"), 4));
    search->Deactivate();
    EXPECT_EQ(search->KeptDataNo(tlDeruList), 4);
    // -1 stands for no kept line; the transfer list was not opened in this run.
    EXPECT_EQ(search->KeptDataNo(tlKouzaList), -1);
    EXPECT_FALSE(search->Detail(tlDeruList).Active());
    // Another screen adds a line before it.
    Line(11, QDate(2024, 1, 2), kClothes, kCash, 50, 1);
    search->Reload();
    // Must come before DataNos, which moves the cursor to the end.
    EXPECT_EQ(TTyuSyutuSearch::GetCurrentDataNo(search->Detail(tlDeruList)), 4);
    EXPECT_THAT(DataNos(tlDeruList), ElementsAreArray({11, 2, 3, 4, 7, 10}));
}
