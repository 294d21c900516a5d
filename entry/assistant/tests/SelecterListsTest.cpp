// The candidate lists: their statements and parameters for every kind of
// request, run on the book in both forms, the reuse of an unchanged list and
// the category code of the current line.
#include "AssistBookFixture.h"

#include "CommonState.h"
#include "DatMod.h"
#include "Query.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zk::assisttest;

namespace {

// Drives the module behind `sel` through its lists and compares the statements it builds with what
// the book then returns. A table row holds a request and its expected outcome: prepare() puts the
// request into `sel` and the shared CommonState, and runTable() builds the text with BuildSql
// before opening the list with GridSelecterSet. Whether a list was reused is measured as a
// difference of the StatementsRun counter around a call. The last test leads one long-lived module
// through cumulative changes and compares its statement after each step with that of a new module
// in the same state.
struct ListCase {
    const char* name;
    TSelecterItem item;
    TSyuSiIdo page;
    TDataStyle style;
    int mode;  // 60 one category, 50 the group 145
    int code;
    const char* search;  // null: no assist
    bool codeInput;
    QStringList lines;   // lines the statement holds, in this order
    // An empty list skips the comparison; it does not claim that the statement has no parameters.
    QStringList params;  // NAME=value, in order
    // Only the codes named here are checked; the opened list may hold others.
    QList<int> listed, notListed;
    int oya = 0;  // parent of the prepaid lists
};

QString u(const char* s) { return QString::fromUtf8(s); }

// Every line of `want` appears in `lines`, in this order.
bool inOrder(const QStringList& lines, const QStringList& want, QString& missing)
{
    // `at` is kept from one wanted line to the next, so a line counts only after the previous
    // match. Other lines may lie in between.
    int at = 0;
    for (const QString& w : want) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) {
            // The line may still occur earlier in the statement; then it is the order that
            // differs.
            missing = w;
            return false;
        }
        // Steps past the match, so that a line wanted twice must also occur twice.
        ++at;
    }
    return true;
}

// Turns parameters into NAME=value texts, so numbers and strings compare alike and a failure
// prints both name and value. The order is kept and is therefore part of the comparison.
QStringList paramText(const TSqlParams& params)
{
    QStringList out;
    for (const TSqlParam& p : params) out << p.Name + u'=' + p.Value.toString();
    return out;
}

// The leading spaces matter, because inOrder compares whole lines.
const QString kOrderAimai = QStringLiteral("     H.AIMAI");
const QString kPlainList = QStringLiteral(" AND L.HIMOKUCODE = :HIMOKUCODE");

std::vector<ListCase> cases()
{
    const QString group = QStringLiteral("141,142");
    // A parameter that stands at two places in the statement is expected twice, as HIMOKUCODE is
    // for the items of a category. The receipt shops ask with code 0 but expect category 13, so
    // the style decides there and not the code passed in. The prepaid rows pass a parent, and
    // OYACODE must carry it: kBeef gives 901 and kLiquor gives 902. Rows with empty lines and
    // parameters test only which codes the book returns.
    return {
        {"items of a category", siHinmei, ssDeru, dsNormal, 60, kMeat, nullptr, false,
         {"                    L.HIMOKUCODE = :HIMOKUCODE AND", "     HINMEILIST L", kPlainList,
          " AND L.KOCODE = :KOCODE", "ORDER BY", kOrderAimai},
         {"HIMOKUCODE=141", "HIMOKUCODE=141", "KOCODE=0"},
         {kBeef, kPork, kSaleMeat}, {kMince, kBeans, kGreenTea}},
        {"items by reading", siHinmei, ssDeru, dsNormal, 60, kMeat, "にく", false,
         {"     HINMEI H", " AND (H.NAME LIKE :NAME_ASIST OR H.AIMAI LIKE :NAME_ASIST2)", "AND", "(",
          " OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE = :KARICODE1 AND M.KARI = True)",
          " )", "AND H.DELETED = False"},
         {"HIMOKUCODE=141", "NAME_ASIST=%にく%", "NAME_ASIST2=%にく%", "HIMOKUCODE1=141", "HIMOKUCODE2=141",
          "KARICODE1=141"},
         {kBeef, kPork, kMince}, {kGreenTea}},
        {"an item used with the category on the debit side", siHinmei, ssDeru, dsNormal, 60, kMeat, "珈琲", false,
         {}, {}, {kBeans}, {kBeef}},
        {"not on the credit side", siHinmei, ssIri, dsNormal, 60, kMeat, "珈琲", false,
         {" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE = :KASICODE1 AND M.KARI = False)"},
         {}, {}, {kBeans}},
        {"a plain list leaves out what only earlier entries used", siHinmei, ssDeru, dsNormal, 60, kMeat, nullptr,
         false, {}, {}, {kBeef}, {kBeans}},
        {"items of a group", siHinmei, ssDeru, dsNormal, 50, kFoodGroup, nullptr, false,
         {"                    L.HIMOKUCODE IN (141,142)", " AND (L.HIMOKUCODE in (141,142))"}, {"KOCODE=0"},
         {kBeef, kPork, kGreenTea}, {kMince, kBarleyTea}},
        {"items of a group by name", siHinmei, ssDeru, dsNormal, 50, kFoodGroup, "茶", false,
         {"    H.CODE IN (SELECT L.OYACODE FROM HINMEILIST L WHERE L.HIMOKUCODE IN (141,142) AND L.VISIBLE = True AND "
          "L.DELETED = False)"},
         {"NAME_ASIST=%茶%", "NAME_ASIST2=%茶%"}, {kGreenTea, kBarleyTea}, {kBeef}},
        {"free input lists every category's names", siHinmei, ssKouza, dsNormal, 60, 11, "茶", false,
         {" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M)"}, {"NAME_ASIST=%茶%", "NAME_ASIST2=%茶%"},
         {kGreenTea, kBarleyTea}, {kBeef}},
        {"items by code prefix", siHinmei, ssDeru, dsNormal, 60, kMeat, "90", true,
         {" AND CAST(H.CODE AS CHAR(10)) LIKE :CODE_ASIST"},
         {"HIMOKUCODE=141", "CODE_ASIST=90%", "HIMOKUCODE1=141", "HIMOKUCODE2=141", "KARICODE1=141"},
         {kBeef, kPork, kMince, kBeans, kSaleMeat}, {kGreenTea}},
        {"a name is no code", siHinmei, ssDeru, dsNormal, 60, kMeat, "にく", true,
         {" AND (H.NAME LIKE :NAME_ASIST OR H.AIMAI LIKE :NAME_ASIST2)"}, {}, {kBeef}, {}},
        {"shops of a category", siShop, ssDeru, dsNormal, 60, kTea, nullptr, false,
         {"SELECT DISTINCT", "     SHOPLIST L", " AND L.HIMOKUCODE = :HIMOKUCODE", "ORDER BY", "     S.AIMAI"},
         {"HIMOKUCODE=142", "HIMOKUCODE=142", "KOCODE=0"}, {kLiquor}, {kLiquor2, kGreengrocer}},
        {"shops of a group", siShop, ssDeru, dsNormal, 50, kFoodGroup, nullptr, false,
         {" AND L.HIMOKUCODE IN (141,142)"}, {"KOCODE=0"}, {kLiquor, kGreengrocer}, {kLiquor2}},
        {"shops by name, any category", siShop, ssDeru, dsNormal, 60, kMeat, "酒屋", false,
         {"     SHOP S", "AND (S.NAME LIKE :NAME_ASIST OR S.AIMAI LIKE :NAME_ASIST2)", " AND S.DELETED = False"}, {},
         {kLiquor, kLiquor2}, {kGreengrocer}},
        {"receipt shops", siAllShop, ssDeru, dsReceipt, 60, 0, nullptr, false, {kPlainList},
         {"HIMOKUCODE=13", "HIMOKUCODE=13", "KOCODE=0"}, {kConbini}, {kConbiniEki, kLiquor}},
        {"persons", siPerson, ssDeru, dsNormal, 60, kMeat, nullptr, false,
         {"     PERSON P", "     P.VISIBLE = True", " AND P.DELETED = False", "ORDER BY", "     P.NAME"}, {},
         {kOldFriend, kSato, kKyoudou}, {}},
        {"persons by reading", siPerson, ssDeru, dsNormal, 60, kMeat, "さとう", false,
         {"AND (P.NAME LIKE :NAME_ASIST OR P.AIMAI LIKE :NAME_ASIST2)"}, {}, {kSato}, {kKyoudou}},
        {"persons by code, only above 100", siPerson, ssDeru, dsNormal, 60, kMeat, "5", true,
         {"AND CAST(P.CODE AS CHAR(10)) LIKE :CODE_ASIST AND P.CODE > 100"}, {"CODE_ASIST=5%"}, {}, {kOldFriend}},
        {"persons by code", siPerson, ssDeru, dsNormal, 60, kMeat, "20", true, {}, {"CODE_ASIST=20%"}, {kSato},
         {kKyoudou}},
        {"tax rates", siZeiRitu, ssDeru, dsNormal, 60, kMeat, nullptr, false,
         {"     CAST(ZEIRITU AS Integer) AS CODE", "     ZEILIST"}, {}, {8, 10}, {}},
        {"the children of the prepaid card's item", siHinmei, ssKouza, dsPrePayedPopup, 60, kMeat, nullptr, false,
         {"   , False AS HasSub", "            ON H.CODE = L.KOCODE", " AND L.OYACODE = :OYACODE"},
         {"HIMOKUCODE=141", "OYACODE=901"}, {kMince}, {kBeef}, kBeef},
        {"the children of the prepaid card's shop", siShop, ssKouza, dsPrePayedPopup, 60, kTea, nullptr, false,
         {"      ON S.CODE = L.KOCODE"}, {"HIMOKUCODE=142", "OYACODE=902"}, {kLiquor2}, {kLiquor}, kLiquor},
    };
}

// Runs one table against either form of the book. The test must open the form it wants beforehand;
// runTable is only told which one is open.
class SelecterLists : public AssistBookFixture {
protected:
    // Sets the request on the module before BuildSql is called directly, since BuildSql itself
    // receives only the item. Clear comes first so that no list or search of the previous case is
    // carried over.
    void prepare(const ListCase& c)
    {
        CommonState().SetCodeInput(c.codeInput);
        sel->Clear();
        sel->SetSyuSiIdo(c.page);
        // A group hands over its members twice: as codes, and as the text that the expected lines
        // show inside IN (141,142).
        if (c.mode == 50) sel->SetHimokuMode(50, {kMeat, kTea}, QStringLiteral("141,142"));
        else sel->SetHimokuMode(60, {}, QString());
        // One value can serve both parents because a case asks for either items or shops, not
        // both.
        sel->OyaHinmeiCode = sel->OyaShopCode = c.oya;
        sel->SetSearchText(c.search ? u(c.search) : QString());
        // Assist follows the null pointer and not the text, so a case without a search sets an
        // empty text and switches assist off.
        sel->SetNeedAsist(c.search != nullptr);
        sel->SetSelecterHimokuCODE(c.code);
        sel->SetDataStyle(c.style);
    }
    // Checks a case twice: first the statement as text, then the rows that the book returns for
    // the same request. The text alone would not show a statement that is well formed but selects
    // the wrong rows.
    void runTable(bool interBase)
    {
        for (const ListCase& c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (interBase ? " (smartphone form)" : ""));
            prepare(c);
            QString text;
            TSqlParams params;
            // A fatal failure here leaves runTable, so the remaining cases do not run; the trace
            // above names the case that stopped it.
            ASSERT_TRUE(sel->BuildSql(c.item, text, params, false));
            const QStringList lines = text.split(u'\n');
            QString missing;
            // A copy, because the smartphone form strikes out the expected lines that it writes
            // differently.
            QStringList want = c.lines;
            if (interBase) {
                // The same statement with the values written in.
                // (and no sub-item column: its lines are the indented ones)
                want.removeIf([](const QString& l) { return l.contains(u':') || l.startsWith(QString(14, u' ')); });
                EXPECT_TRUE(params.isEmpty());
                EXPECT_EQ(lines.last(), QStringLiteral("ROWS 50"));
                // A colon would be a placeholder left in the text, and with an empty parameter
                // list nothing could fill it.
                EXPECT_FALSE(text.contains(u':')) << text.toStdString();
                if (c.item == siHinmei || c.item == siShop || c.item == siAllShop)
                    EXPECT_TRUE(lines.contains(QStringLiteral("   , False AS HasSub")));
                // The expected parameters are used again here, but only their values: in this form
                // the names do not reach the statement.
                for (const QString& p : c.params) {
                    const QString value = p.section(u'=', 1);
                    // Whole numbers stand bare in the text and anything else as a quoted literal.
                    // KOCODE=0 looks for 0, while CODE_ASIST=90% does not convert to a number and
                    // so looks for the quoted 90%.
                    bool number = false;
                    value.toInt(&number);
                    EXPECT_TRUE(text.contains(number ? value : QuotedSqlStr(value))) << p.toStdString();
                }
            } else if (!c.params.isEmpty()) {
                // Compares names, values, order and repetitions at once, so moving a condition
                // within the statement can change the expected list.
                EXPECT_EQ(paramText(params), c.params);
            }
            EXPECT_TRUE(inOrder(lines, want, missing)) << "missing: " << missing.toStdString() << "\n"
                                                       << text.toStdString();
            // And on the book.
            sel->GridSelecterSet(c.item, c.code, c.page, c.style, false, false);
            zk::ds::TClientDataSet* ds = sel->DataSetOf(c.item);
            ASSERT_TRUE(ds && ds->Active());
            const QList<int> got = codes(*ds);
            for (int code : c.listed) EXPECT_TRUE(got.contains(code)) << code;
            for (int code : c.notListed) EXPECT_FALSE(got.contains(code)) << code;
            // Asisted reports whether the opened list came from a search, so it must be false
            // again for a plain case that follows an assisted one.
            EXPECT_EQ(sel->Asisted, c.search != nullptr);
            EXPECT_EQ(sel->SelecterSrc.DataSet(), ds);
        }
    }
};

TEST_F(SelecterLists, EveryKindOfListBuildsItsStatementAndRunsOnTheBook)
{
    runTable(false);
}

TEST_F(SelecterLists, TheSmartphoneFormWritesTheValuesIntoTheStatement)
{
    OpenInterBaseForm();
    // A fatal assertion inside a called function returns only from that function, so the test has
    // to stop itself when the form did not open.
    if (HasFatalFailure()) return;
    runTable(true);
}

TEST_F(SelecterLists, ASearchTextIsMatchedLiterallyAndCutToTheNameLength)
{
    struct Text {
        QString text;
        QList<int> listed;
    };
    // In a LIKE pattern % stands for any run of characters, so a typed % must be escaped to match
    // itself. The apostrophe would end a quoted literal early if it were written in as it is. The
    // last text is one character longer than the 40 allowed below.
    const std::vector<Text> texts{
        {QStringLiteral("0%肉"), {kSaleMeat}},
        {QStringLiteral("売%肉"), {}},  // % is no wildcard
        {QStringLiteral("牛'肉"), {}},
        {QStringLiteral("^肉"), {}},
        {QStringLiteral("5^0%"), {}},
        {QString(41, u'肉'), {}},
    };
    for (bool ib : {false, true}) {
        if (ib) {
            OpenInterBaseForm();
            if (HasFatalFailure()) return;
        }
        for (const Text& t : texts) {
            SCOPED_TRACE(t.text.toStdString() + (ib ? " (smartphone form)" : ""));
            sel->SetSyuSiIdo(ssDeru);
            sel->SetSearchText(t.text);
            sel->SetNeedAsist(true);
            QString text;
            TSqlParams params;
            ASSERT_TRUE(sel->BuildSql(siHinmei, text, params, false));
            // The limit of 40 includes the % signs set around the text, as in %にく%, so 41 typed
            // characters must be cut by more than one. The smartphone form returns no parameters,
            // so this loop has nothing to measure there.
            for (const TSqlParam& p : params)
                if (p.Name == QLatin1String("NAME_ASIST")) EXPECT_LE(p.Value.toString().size(), 40);
            // The refresh argument is true, so the list is opened again for each text although
            // category, page and style stay the same.
            EXPECT_NO_THROW(sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, true, false));
            // Compares the entire list, so a text that matches too much fails as well as one that
            // matches too little.
            EXPECT_EQ(codes(sel->HinmeiClt), t.listed);
        }
    }
}

TEST_F(SelecterLists, OneCharacterIsClearedUnlessTheAssistButtonForcedTheRefresh)
{
    // With this setting on, a search of a single character is not carried out by an ordinary
    // request.
    CommonState().SetAsist2Moji(true);
    sel->SetSyuSiIdo(ssDeru);
    sel->SetSearchText(QStringLiteral("茶"));
    sel->SetNeedAsist(true);
    sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, false, false);
    EXPECT_TRUE(sel->SearchText().isEmpty());
    EXPECT_FALSE(sel->Asisted);
    EXPECT_TRUE(codes(sel->HinmeiClt).contains(kBeef)) << "the full pick list";
    // The text has to be set again, because the request before cleared it.
    sel->SetSearchText(QStringLiteral("茶"));
    // The last argument marks the refresh as forced by the assist button, which lets the single
    // character through.
    sel->GridSelecterSet(siHinmei, kTea, ssDeru, dsNormal, false, true);
    EXPECT_TRUE(sel->Asisted);
    // The plain list of kTea holds only kGreenTea, as the reuse test below shows, so kBarleyTea
    // can only come from the search.
    EXPECT_EQ(codes(sel->HinmeiClt), (QList<int>{kBarleyTea, kGreenTea}));
}

TEST_F(SelecterLists, ListsWithoutADatasetOrAStatementOpenNothing)
{
    int procRuns = 0;
    const auto proc = [&](TSelecterItem) { ++procRuns; };
    // The counter covers the statements run so far, so only its difference across the calls below
    // says anything.
    const uint64_t before = zk::db::StatementsRun();
    sel->GridSelecterSet(siZeiNum, kMeat, ssDeru, dsNormal, false, false, nullptr, nullptr, proc);
    EXPECT_FALSE(sel->ZeiNumClt.CommandText().size());
    // The tax rates do have a statement in the normal style; it is the prepaid popup style that
    // leaves them without one.
    sel->GridSelecterSet(siZeiRitu, kMeat, ssKouza, dsPrePayedPopup, false, false, nullptr, nullptr, proc);
    EXPECT_FALSE(sel->ZeiRituClt.Active());
    // This is the request that does not reach the procedure: the two before it have datasets,
    // ZeiNumClt and ZeiRituClt, and account for the count of 2.
    sel->GridSelecterSet(siBikou, kMeat, ssDeru, dsNormal, false, false, nullptr, nullptr, proc);
    EXPECT_EQ(procRuns, 2) << "an item without a dataset ends before the procedure";
    sel->GridSelecterSet(siZei, kMeat, ssDeru, dsNormal, false, false, nullptr, nullptr, proc);
    EXPECT_EQ(sel->SelecterSrc.DataSet(), &sel->TaxClt);
    // These three rows are there without a query, which the unchanged counter below confirms.
    EXPECT_EQ(codes(sel->TaxClt), (QList<int>{0, 1, 2}));
    EXPECT_EQ(zk::db::StatementsRun(), before);
}

TEST_F(SelecterLists, AnUnchangedRequestOpensNothingAndAChangedOneReopens)
{
    sel->SetSyuSiIdo(ssDeru);
    sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, false, false);
    // Taken after the first opening, so that its own statements are not counted against the
    // repeated request.
    uint64_t before = zk::db::StatementsRun();
    sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, false, false);
    EXPECT_EQ(zk::db::StatementsRun(), before);
    // The list is not reopened, but the grid's source must still point to it.
    EXPECT_EQ(sel->SelecterSrc.DataSet(), &sel->HinmeiClt);
    sel->GridSelecterSet(siHinmei, kTea, ssDeru, dsNormal, false, false);
    EXPECT_GT(zk::db::StatementsRun(), before);
    EXPECT_EQ(codes(sel->HinmeiClt), QList<int>{kGreenTea});
    before = zk::db::StatementsRun();
    // The same request as the last one except for the refresh argument, so that argument alone
    // causes the reopening.
    sel->GridSelecterSet(siHinmei, kTea, ssDeru, dsNormal, true, false);
    EXPECT_GT(zk::db::StatementsRun(), before) << "a refresh reopens";
    // Cleared lists reopen on the next request.
    sel->Clear();
    before = zk::db::StatementsRun();
    sel->GridSelecterSet(siHinmei, kTea, ssDeru, dsNormal, false, false);
    EXPECT_GT(zk::db::StatementsRun(), before);
    // A list without parameters after one with them.
    const QStringList plain{QStringLiteral("SELECT CODE, NAME, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, False AS HasSub"),
                            QStringLiteral("FROM HINMEI WHERE CODE = 905")};
    // The statement is passed in without parameters. HIMOKUCODE and KOCODE from the list before
    // must be gone, since this text has no place for them.
    sel->GridSelecterSet(siHinmei, kTea, ssDeru, dsNormal, false, false, &plain, nullptr);
    EXPECT_EQ(codes(sel->HinmeiClt), QList<int>{kBarleyTea});
}

TEST_F(SelecterLists, AFailingQueryReachesTheCallerWithItsWorkUndone)
{
    int procRuns = 0;
    const QStringList bad{QStringLiteral("SELECT NOSUCH FROM HINMEI")};
    // Set beforehand so that the check below can tell a flag reset by the failing call from one
    // that was never set.
    sel->NeedRefesh = true;
    EXPECT_ANY_THROW(sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, false, false, &bad, nullptr,
                                          [&](TSelecterItem) { ++procRuns; }));
    // The procedure runs once for the request even though the query fails.
    EXPECT_EQ(procRuns, 1);
    // The failing call must undo its own disabling, otherwise the controls bound to the list would
    // stay frozen after the exception.
    EXPECT_FALSE(sel->HinmeiClt.ControlsDisabled());
    EXPECT_FALSE(sel->NeedRefesh) << "the window would run it again at every idle moment";
    // The next request works.
    sel->GridSelecterSet(siHinmei, kMeat, ssDeru, dsNormal, false, false);
    EXPECT_TRUE(codes(sel->HinmeiClt).contains(kBeef));
}

TEST_F(SelecterLists, SetItemsFillsNamesWithTheirCodes)
{
    int procRuns = 0;
    TStringListItems items;
    sel->SetSyuSiIdo(ssDeru);
    // Each entry pairs the name with its code, which lets a caller find the code of a chosen name
    // without asking the book again.
    sel->SetItems(siShop, kTea, ssDeru, dsNormal, items, [&](TSelecterItem) { ++procRuns; });
    EXPECT_EQ(procRuns, 1);
    EXPECT_EQ(items, (TStringListItems{{QStringLiteral("酒屋"), kLiquor}}));
    // The one entry checked below is the shop from the call before: an item that SetItems does not
    // handle neither clears nor fills the list.
    sel->SetItems(siZeiNum, kTea, ssDeru, dsNormal, items);
    EXPECT_EQ(items.size(), 1) << "other items leave the list alone";
}

TEST_F(SelecterLists, TheOutgoingWritingModeAndTheFlags)
{
    struct Row {
        TKakiKata mode;
        bool assisted;
        TKakiKata out;
    };
    // Only kkAuto and kkAppend turn into kkFeed, and only after an assisted list: kkAuto stays
    // kkAuto when Asisted is false. The other modes pass through unchanged even with assist.
    for (const Row& r : {Row{kkRead, true, kkRead}, Row{kkAuto, false, kkAuto}, Row{kkAuto, true, kkFeed},
                         Row{kkAppend, true, kkFeed}, Row{kkChange, true, kkChange}, Row{kkFeedEmpty, true, kkFeedEmpty}}) {
        sel->SetKakiKata(r.mode);
        sel->Asisted = r.assisted;
        EXPECT_EQ(sel->GetOutKakikata(), r.out) << int(r.mode) << r.assisted;
    }
    // No assist on a calendar page; a change asks for a rebuild.
    QList<bool> told;
    sel->OnNeedAsistChange = [&](bool v) { told << v; };
    // SetNeedAsist looks at the current item, so the item has to be set before the flag is asked
    // for.
    sel->SetSelecterItem(siPayDate);
    sel->SetNeedAsist(true);
    EXPECT_FALSE(sel->NeedAsist());
    sel->SetSelecterItem(siHinmei);
    // Cleared first, so that the true value below must come from SetNeedAsist.
    sel->NeedRefesh = false;
    sel->SetNeedAsist(true);
    EXPECT_TRUE(sel->NeedRefesh);
    sel->UseAsist = false;
    sel->SetNeedAsist(true);
    EXPECT_FALSE(sel->NeedAsist());
    // The callback hears changes, not calls. The refused request on the calendar page reports
    // nothing, the accepted one reports true, and the request made with UseAsist off drops the
    // flag and reports false.
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

// ---------------------------------------------------------------------------

TEST_F(SelecterLists, TheCategoryOfTheCurrentLine)
{
    struct Row {
        const char* name;
        TSyuSiIdo page;
        TDataStyle style;
        int normal;        // the direct-entry category, 0 for a voucher
        bool move;
        TSelecterItem item;
        int kari, kasi, aite;  // the current line's codes
        // From here on the fields are expected results; those above describe the page and the
        // line.
        int code;
        int mode;
        QString list;
    };
    const QString group = QStringLiteral("145,141,142");  // the group and its members
    const QString meat = QString::number(kMeat), wages = QString::number(zk::entrytest::kWages);
    const QString bank = QString::number(zk::entrytest::kBank);
    // The item decides whose category counts. With group 145 open and a line on 142, items and
    // shops take 142 in mode 60, while persons stay with 145 in mode 50; the list text names the
    // group in each of these. On a direct transfer page of the bank, items take the other side,
    // 100, but siKouza takes the bank itself. Free input gives 11, the prepaid popup 12, and a
    // style without a rule gives -1.
    const std::vector<Row> rows{
        {"direct entry of a category", ssDeru, dsNormal, kMeat, false, siHinmei, 0, 0, 0, kMeat, 60, meat},
        {"direct entry of a group", ssDeru, dsNormal, kFoodGroup, false, siHinmei, 0, 0, 0, kFoodGroup, 50, group},
        {"a group, the line's category", ssDeru, dsNormal, kFoodGroup, false, siHinmei, kTea, 0, 0, kTea, 60, group},
        {"a group, shops of the line's category", ssDeru, dsNormal, kFoodGroup, false, siShop, kTea, 0, 0, kTea, 60, group},
        {"a group, persons stay with the group", ssDeru, dsNormal, kFoodGroup, false, siPerson, kTea, 0, 0, kFoodGroup, 50, group},
        {"categories always list the group", ssDeru, dsNormal, kMeat, false, siHimoku, 0, 0, 0, kMeat, 50, meat},
        {"income", ssIri, dsNormal, zk::entrytest::kWages, false, siHinmei, 0, 0, 0, zk::entrytest::kWages, 60, wages},
        {"move mode", ssDeru, dsNormal, kFoodGroup, true, siHinmei, kTea, 0, 0, kFoodGroup, 60, {}},
        {"a receipt: the line's debit", ssDeru, dsReceipt, 0, false, siHinmei, kTea, 100, 0, kTea, 60, {}},
        {"income voucher: the line's credit", ssIri, dsReceipt, 0, false, siHinmei, 100, 120, 0, 120, 60, {}},
        {"transfers: free input", ssKouza, dsFree, 0, false, siHinmei, 0, 0, 0, 11, 60, {}},
        {"transfers: prepaid popup", ssKouza, dsPrePayedPopup, 0, false, siHinmei, 0, 0, 0, 12, 60, {}},
        {"transfers, direct: the partner", ssKouza, dsNormal, zk::entrytest::kBank, false, siHinmei, 100,
         zk::entrytest::kBank, 0, 100, 60, bank},
        {"transfers, direct: the account", ssKouza, dsNormal, zk::entrytest::kBank, false, siKouza, 100,
         zk::entrytest::kBank, 0, zk::entrytest::kBank, 60, bank},
        {"transfers, other styles: nothing", ssKouza, dsReceipt, 0, false, siHinmei, 0, 0, 100, -1, 60, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fresh();
        // Mode and list are kept in `sel`, so they are reset here; otherwise a group from the row
        // before could pass for a result of this one.
        sel->SetHimokuMode(60, {}, QString());
        if (r.style == dsNormal) Direct(r.page, r.normal, QDate(2024, 5, 1));
        else Voucher(r.page, r.style, 1, 0, QDate(2024, 5, 1));
        mod->SetMoveMode(r.move);
        zk::entrytest::TestLine line{1, r.kari, r.kasi, 100, int(r.style), int(r.page), QDate(2024, 5, 1), {}};
        // The partner code is added only where a row gives one, so the other lines do not carry
        // the field at all.
        if (r.aite) line.more.insert("AiteCode", r.aite);
        Lines({line});
        sel->SetSyuSiIdo(r.page);
        TToolBtnRec btn;
        btn.SelecterItem = r.item;
        int code = 0;
        // Starts at a value other than the expected tnNon, so the call must really have written
        // it.
        TTopNodeMode top = tnAll;
        sel->MakeSelecterSetParam(&btn, *mod, code, top);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(top, tnNon);
        // Mode and list text are not returned through arguments; MakeSelecterSetParam leaves them
        // in the module.
        EXPECT_EQ(sel->HimokuMode(), r.mode);
        EXPECT_EQ(sel->SelecterHimokuCODEListStr(), r.list);
    }
}

}  // namespace

namespace {

// Everything a list's statement is made of, as the window sets it.
struct StatementState {
    TSelecterItem item = siHinmei;
    TSyuSiIdo page = ssDeru;
    TDataStyle style = dsNormal;
    int mode = 60;
    int code = kMeat;
    int oya = 0;
    bool tokubetu = true, kouzaUse = false, showTree = true;
    // An empty text also means no assist, unlike the case table, where a null pointer says so.
    QString search;
    // When true, a handler supplies its own statement in place of the module's.
    bool hook = false;
};

// Writes all fields at each call, including those that did not change, so that a module depends
// only on the state given and not on the steps before it. The first two settings live in
// CommonState and therefore reach both modules being compared.
void applyState(TDatModSelecter& s, const StatementState& st)
{
    CommonState().SetTokubetuShow(st.tokubetu);
    CommonState().SetKouzaUse(st.kouzaUse);
    s.SetSyuSiIdo(st.page);
    s.SetDataStyle(st.style);
    if (st.mode == 50) s.SetHimokuMode(50, {kMeat, kTea}, QStringLiteral("141,142"));
    else s.SetHimokuMode(60, {}, QString());
    s.SetSelecterHimokuCODE(st.code);
    s.OyaHinmeiCode = s.OyaShopCode = st.oya;
    s.SetSearchText(st.search);
    s.SetNeedAsist(!st.search.isEmpty());
    if (st.hook)
        s.OnGetSql = [](TSelecterItem, QStringList& sql, TSqlParams& params, bool& handled) {
            sql << QStringLiteral("SELECT CODE, NAME FROM PERSON WHERE CODE = :C");
            // The handler brings a parameter of its own, so a parameter list kept from another
            // statement would show in the comparison.
            params << TSqlParam{QStringLiteral("C"), TSqlParamType::Integer, 100};
            // Without this the module would not take the handler's statement as the answer.
            handled = true;
        };
    else
        s.OnGetSql = nullptr;
}

// The statement of the state's item: text, parameters and the assist flag.
QString statementOf(TDatModSelecter& s, const StatementState& st)
{
    QString text;
    TSqlParams params;
    // Items shown as a tree get their statement from CategorySql, the rest from BuildSql; both
    // paths end in the same text format.
    if (SelecterModeOf(st.item) == smTree) {
        QStringList sql;
        s.CategorySql(st.item, s.SearchText(), s.NeedAsist(), st.showTree, sql, text, params);
        // CategorySql returns the statement both as lines and as one text, and the two may differ
        // only in white space at the ends.
        EXPECT_EQ(sql.join(u'\n').trimmed(), text);
    } else if (!s.BuildSql(st.item, text, params, false)) {
        // A fixed word for a request without a statement, so that the kept and the new module can
        // agree on that outcome too.
        return QStringLiteral("none");
    }
    // Parameters and the assist flag are joined to the text, so a kept statement with the right
    // text but stale values or a stale flag still counts as different.
    return text + u'\n' + paramText(params).join(u' ') + (s.Asisted ? QStringLiteral(" asisted") : QString());
}

}  // namespace

// The window asks for its list's statement at every move of the focus and
// gets the one made last time while nothing it is made of changed: a walk of
// changes, one at a time, against the statement a new module makes.
TEST_F(SelecterLists, AKeptStatementFollowsEveryChangeOfWhatItIsMadeOf)
{
    using Change = std::function<void(StatementState&)>;
    // The changes add up: each works on the state left by the one before, so their order matters
    // and a name such as "of a group" continues the previous one. The two "asked again" steps
    // change nothing and cover the plain repetition. Several steps change a single field, which
    // shows that this field alone is enough to make the kept statement outdated.
    const std::vector<std::pair<const char*, Change>> changes{
        {"the item list of a category", [](StatementState&) {}},
        {"asked again", [](StatementState&) {}},
        {"another category", [](StatementState& s) { s.code = kTea; }},
        {"no category", [](StatementState& s) { s.code = 0; }},
        {"the shops", [](StatementState& s) { s.item = siShop; s.code = kMeat; }},
        {"all shops", [](StatementState& s) { s.item = siAllShop; }},
        {"the persons", [](StatementState& s) { s.item = siPerson; }},
        {"the tax rates", [](StatementState& s) { s.item = siZeiRitu; }},
        {"the items of an income", [](StatementState& s) { s.item = siHinmei; s.page = ssIri; }},
        {"of an account move", [](StatementState& s) { s.page = ssKouza; }},
        {"of a group", [](StatementState& s) { s.mode = 50; }},
        {"of one category again", [](StatementState& s) { s.mode = 60; s.page = ssDeru; }},
        {"the prepaid card's children", [](StatementState& s) { s.style = dsPrePayedPopup; s.oya = kBeef; }},
        {"of another parent", [](StatementState& s) { s.oya = kPork; }},
        {"the shops' children", [](StatementState& s) { s.item = siShop; s.oya = kLiquor; }},
        {"a normal list again", [](StatementState& s) { s.style = dsNormal; s.item = siHinmei; s.oya = 0; }},
        {"a search text", [](StatementState& s) { s.search = QStringLiteral("肉"); }},
        {"the search cleared", [](StatementState& s) { s.search.clear(); }},
        {"a screen's own statement", [](StatementState& s) { s.hook = true; }},
        {"ours again", [](StatementState& s) { s.hook = false; }},
        {"the categories", [](StatementState& s) { s.item = siHimoku; s.code = kMeat; }},
        {"asked again", [](StatementState&) {}},
        {"of an income", [](StatementState& s) { s.page = ssIri; }},
        {"with the accounts", [](StatementState& s) { s.kouzaUse = true; }},
        {"without the special ones", [](StatementState& s) { s.tokubetu = false; }},
        {"of an account move", [](StatementState& s) { s.page = ssKouza; }},
        {"from another category", [](StatementState& s) { s.code = kTea; }},
        {"as a list", [](StatementState& s) { s.showTree = false; }},
        {"of a group", [](StatementState& s) { s.mode = 50; s.showTree = true; }},
        {"a search text", [](StatementState& s) { s.search = QStringLiteral("肉"); }},
        {"the search cleared", [](StatementState& s) { s.search.clear(); }},
        {"the accounts", [](StatementState& s) { s.item = siKouza; s.mode = 60; }},
        {"the debit side", [](StatementState& s) { s.item = siKariCode; }},
        {"the credit cards", [](StatementState& s) { s.item = siCredit; }},
        {"the items again", [](StatementState& s) { s.item = siHinmei; s.page = ssDeru; s.tokubetu = true; }},
    };
    // Both settings are shared beyond this test, so their values are remembered here and put back
    // at the end.
    const bool tokubetu = CommonState().TokubetuShow(), kouzaUse = CommonState().KouzaUse();
    StatementState st;
    for (bool ib : {false, true}) {
        if (ib) {
            OpenInterBaseForm();
            if (HasFatalFailure()) return;
            // The second walk starts from the defaults again; the first one leaves kouzaUse true,
            // for example.
            st = StatementState{};
        }
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(what) + (ib ? " (smartphone form)" : ""));
            change(st);
            applyState(*sel, st);
            // `sel` lives through the entire walk and may answer with the statement it kept from
            // the step before.
            const QString kept = statementOf(*sel, st);
            // A new module has nothing kept, so it must build its statement from the state alone
            // and serves as the measure.
            TDatModSelecter fresh(dm);
            applyState(fresh, st);
            // Compared as std::string, so that a failure prints readable text.
            EXPECT_EQ(kept.toStdString(), statementOf(fresh, st).toStdString());
        }
    }
    sel->OnGetSql = nullptr;
    // The walk itself switches kouzaUse on and does not switch it off again.
    CommonState().SetTokubetuShow(tokubetu);
    CommonState().SetKouzaUse(kouzaUse);
}
