// The journal query of the data-operation dialog: which lines each filter
// shows, and how it sorts.
#include "OperationFixture.h"

namespace {

struct SiwakeCase {
    const char* name;
    std::function<void(TSiwakeQueryArgs&)> set;
    // The DATANO values expected, compared as a set, so their order here has no meaning.
    QList<int> rows;
};

// A null bound switches that side of the period off and leaves its date at the default.
void dates(TSiwakeQueryArgs& a, const char* from, const char* to)
{
    a.StartChecked = from != nullptr;
    a.EndChecked = to != nullptr;
    if (from) a.StartDate = QDate::fromString(QLatin1String(from), Qt::ISODate);
    if (to) a.EndDate = QDate::fromString(QLatin1String(to), Qt::ISODate);
}

}  // namespace

class SiwakeQueryTest : public OperationFixture {};

TEST_F(SiwakeQueryTest, EachFilterShowsExactlyItsLines)
{
    // Makes the setter for an item condition. As the cases show, mode 0 is an exact match, 1
    // begins with and 2 contains; pick false turns the condition into an exclusion. The captures
    // are copies because the returned function outlives this call.
    auto item = [](const char* text, int mode, bool pick = true) {
        return [=](TSiwakeQueryArgs& a) {
            a.HinmeiText = QString::fromUtf8(text);
            a.LikeMode = mode;
            a.PickUp = pick;
        };
    };
    const QList<SiwakeCase> cases = {
        {"no condition: every live line", [](TSiwakeQueryArgs&) {}, {1, 2, 3, 4, 5, 6}},
        {"all-data mode ignores what is set",
         [](TSiwakeQueryArgs& a) {
             a.Conditional = false;
             a.KariCode = kDrink;
             dates(a, "2026-03-01", "2026-03-31");
         },
         {1, 2, 3, 4, 5, 6}},
        {"from a date", [](TSiwakeQueryArgs& a) { dates(a, "2026-03-01", nullptr); }, {3, 4, 5, 6}},
        {"up to a date", [](TSiwakeQueryArgs& a) { dates(a, nullptr, "2026-02-28"); }, {1, 2}},
        {"a period", [](TSiwakeQueryArgs& a) { dates(a, "2026-02-01", "2026-04-30"); }, {2, 3, 4}},
        {"receiving category", [](TSiwakeQueryArgs& a) { a.KariCode = kFood; }, {1, 2, 5, 6}},
        {"paying category", [](TSiwakeQueryArgs& a) { a.KasiCode = kWages; }, {4}},
        {"category within a period",
         [](TSiwakeQueryArgs& a) {
             a.KariCode = kFood;
             dates(a, "2026-02-01", "2026-05-31");
         },
         {2, 5}},
        {"excluding a category",
         [](TSiwakeQueryArgs& a) {
             a.KariCode = kFood;
             a.PickUp = false;
         },
         {3, 4}},
        {"excluding keeps the period",
         [](TSiwakeQueryArgs& a) {
             // The exclusion turns round the category but not the dates: the period holds 2, 3 and
             // 4, and taking food away drops 2.
             a.KariCode = kFood;
             a.PickUp = false;
             dates(a, "2026-02-01", "2026-04-30");
         },
         {3, 4}},
        {"item exact", item("りんご", 0), {3}},
        {"item exact, no such name", item("ないもの", 0), {}},
        {"excluding a name that does not exist excludes nothing", item("ないもの", 0, false), {1, 2, 3, 4, 5, 6}},
        {"item begins with", item("りんご", 1), {3, 6}},
        {"item contains", item("んご", 2), {3, 6}},
        {"quote, exact", item("O'Neil茶", 0), {1}},
        {"quote, begins with", item("O'N", 1), {1}},
        {"quote, contains", item("'Neil", 2), {1}},
        {"percent, exact", item("100%果汁", 0), {2}},
        {"percent keeps its pattern meaning", item("%", 2), {1, 2, 3, 6}},
        {"underscore keeps its pattern meaning", item("りんご_", 1), {6}},
        {"すべて sets no condition", item("すべて", 0), {1, 2, 3, 4, 5, 6}},
        {"shop", [](TSiwakeQueryArgs& a) { a.ShopText = QStringLiteral("店A"); }, {1}},
        {"person", [](TSiwakeQueryArgs& a) { a.PersonText = QStringLiteral("父"); }, {1}},
        {"conditions select as a group",
         [](TSiwakeQueryArgs& a) {
             a.KariCode = kFood;
             a.HinmeiText = QStringLiteral("りんご");
             a.LikeMode = 1;
         },
         {6}},
    };
    for (const SiwakeCase& c : cases) {
        // Each case starts from default arguments, so no condition carries over from the case
        // before.
        TSiwakeQueryArgs a;
        c.set(a);
        op->OpenSiwakeSql(a);
        EXPECT_EQ(asSet(shown(op->SiwakeSql)), asSet(c.rows)) << c.name << "\n" << op->SiwakeStatement().toStdString();
    }
}

TEST_F(SiwakeQueryTest, SortsByNameOrCodeAndKeepsConditionsOnSortChange)
{
    op->FMainColName = QStringLiteral("KariName");
    TSiwakeQueryArgs a;
    a.ShowCode = true;
    op->OpenSiwakeSql(a);
    // Codes: 100 cash, 101 food, 102 drinks.
    EXPECT_EQ(shown(op->SiwakeSql).first(), 4);
    EXPECT_EQ(shown(op->SiwakeSql).last(), 3);
    // shown() has run the dataset to its end, so it must go back to the first row before a field
    // is read.
    op->SiwakeSql.First();
    EXPECT_EQ(op->SiwakeSql.FieldByName("KariName").DisplayText(), QStringLiteral("100: 現金"));
    a.ShowCode = false;
    op->OpenSiwakeSql(a);
    // By name: 現金 < 酒代 < 食費 (in the book's order of the characters).
    EXPECT_EQ(shown(op->SiwakeSql).mid(0, 2), (QList<int>{4, 3}));
    op->SiwakeSql.First();
    EXPECT_EQ(op->SiwakeSql.FieldByName("KariName").DisplayText(), QStringLiteral("現金"));

    // Every name column, with and without codes, both ways.
    struct Col {
        const char* field;
        const char* code;
    };
    for (const Col& c : {Col{"KariName", "KARICODE"}, Col{"KasiName", "KASICODE"}, Col{"HinmeiName", "HINMEICODE"},
                         Col{"ShopName", "SHOPCODE"}, Col{"PersonName", "PERSONCODE"}}) {
        for (bool showCode : {true, false}) {
            for (bool desc : {false, true}) {
                op->FMainColName = QLatin1String(c.field);
                op->FMainDESC = desc;
                a.ShowCode = showCode;
                op->OpenSiwakeSql(a);
                ASSERT_TRUE(op->SiwakeSql.Active()) << c.field;
                // Codes are padded to six places so that comparing them as text orders them as
                // numbers: "   100" sorts before "  5001". Rows with equal keys may come in either
                // order, since the keys are compared and not the lines.
                QStringList keys;
                for (op->SiwakeSql.First(); !op->SiwakeSql.Eof(); op->SiwakeSql.Next())
                    keys << (showCode ? QStringLiteral("%1").arg(op->SiwakeSql.FieldByName(c.code).AsInteger(), 6)
                                      : op->SiwakeSql.FieldByName(c.field).AsString());
                QStringList sorted = keys;
                // QString compares by UTF-16 value, so this holds as long as the database sorts
                // these names in the same order.
                std::sort(sorted.begin(), sorted.end());
                if (desc) std::reverse(sorted.begin(), sorted.end());
                EXPECT_EQ(keys, sorted) << c.field << " codes " << showCode << " desc " << desc;
            }
        }
    }

    // A sort change keeps the stored condition.
    op->FMainColName = QStringLiteral("RECDATE");
    op->FMainDESC = true;
    a = {};
    a.KariCode = kFood;
    op->OpenSiwakeSql(a);
    TSiwakeQueryArgs sortOnly;
    sortOnly.ChangeSortOnly = true;
    op->FMainDESC = false;
    op->OpenSiwakeSql(sortOnly);
    EXPECT_EQ(shown(op->SiwakeSql), (QList<int>{1, 2, 5, 6}));
}
