// The categories of a merge: which phone categories become PC categories,
// which are added and where they hang, the partner accounts, and a partner
// the map does not know.
#include "MergeFixture.h"

using namespace merge_test;

namespace {

// A code in a case: a plain code, or -n for the n-th phone category added.
struct Cat {
    const char* name;
    int bunrui = 2;
    int oya = 2;
    int nodeType = 60;
    std::optional<int> aite = std::nullopt;
};

struct CategoryCase {
    const char* name;
    std::vector<Cat> pcAfterMake;  // made on the PC after the phone book
    std::vector<Cat> phone;        // made on the phone, in order
    const char* query;             // on the PC book after the merge
    QStringList expected;
    bool merged = true;
};

void PrintTo(const CategoryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Name, who made it, parent, class and how many mapping rows point at it
// (食費 is a category of the sample book).
const char* const kRows =
    "SELECT H.NAME, IIF(H.UPDATEUSER = 'phone', 'phone', 'pc'), H.OYACODE, H.BUNRUI, "
    "(SELECT COUNT(*) FROM RELATION R WHERE R.TABLE_NO = 3 AND R.PARENT_NO = H.CODE) FROM HIMOKU H "
    "WHERE H.NAME IN ('ケーキ', '食費', 'お小遣い', 'グループ', '食料費') ORDER BY H.CODE";

const CategoryCase kCases[] = {
    {"APcCategoryMadeAfterThePhoneBookIsTaken", {{"ケーキ"}}, {{"ケーキ"}}, kRows, {"食費|pc|2|2|0", "ケーキ|pc|2|2|1"}},
    // Names are compared as the book compares texts: trailing blanks aside.
    {"TrailingBlanksDoNotCount", {{"ケーキ"}}, {{"ケーキ "}}, kRows, {"食費|pc|2|2|0", "ケーキ|pc|2|2|1"}},
    {"WidthCounts", {{"ケーキ"}}, {{"ｹｰｷ"}}, kRows, {"食費|pc|2|2|0", "ケーキ|pc|2|2|0"}},
    {"AnOlderPcCategoryIsNoMatch", {}, {{"食費"}}, kRows, {"食費|pc|2|2|0", "食費|phone|2|2|1"}},
    {"TheFirstOfTwoTakesThePcCategory", {{"ケーキ"}}, {{"ケーキ"}, {"ケーキ"}}, kRows,
     {"食費|pc|2|2|0", "ケーキ|pc|2|2|1", "ケーキ|phone|2|2|1"}},
    {"AnotherClassIsNoMatch", {{"ケーキ"}}, {{"ケーキ", 1, 1}}, kRows,
     {"食費|pc|2|2|0", "ケーキ|pc|2|2|0", "ケーキ|phone|1|1|1"}},
    {"UnderAUserGroupGoesUnderTheClassTop", {}, {{"グループ", 2, 2, 50}, {"ケーキ", 2, -1}}, kRows,
     {"食費|pc|2|2|0", "ケーキ|phone|2|2|1"}},
    {"UnderASystemNodeOrCode100KeepsItsParent", {}, {{"お小遣い", 54, 51}, {"ケーキ", 53, 100}}, kRows,
     {"食費|pc|2|2|0", "お小遣い|phone|51|54|1", "ケーキ|phone|100|53|1"}},
    {"PartnerAccountsAreMapped", {},
     {{"マイ銀行", 55, 51}, {"マイカード", 59, 52, 60, -1}, {"Bカード", 59, 52, 60, 124}},
     "SELECT C.NAME, A.NAME FROM HIMOKU C JOIN HIMOKU A ON A.CODE = C.AITECODE "
     "WHERE C.NAME IN ('マイカード', 'Bカード') ORDER BY C.NAME",
     {"Bカード|普通預金", "マイカード|マイ銀行"}},
    {"APartnerTheMapDoesNotKnowRollsBack", {}, {{"グループ", 2, 2, 50}, {"マイカード", 59, 52, 60, -1}}, kRows, {},
     false},
};

class MergeHimoku : public ::testing::TestWithParam<CategoryCase>, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(MergeHimoku, MatchesOrAddsThePhoneCategories)
{
    const CategoryCase& c = GetParam();
    TPhoneSimulator phone = makePhone();
    for (const Cat& p : c.pcAfterMake)
        pc().sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, OTHERCODE, AITECODE, "
                                "VISIBLE, SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (GEN_ID(HIMOKU, 1), "
                                "900, :N, :NT, :B, :O, 0, 100, TRUE, FALSE, FALSE, 7, 'pc', '2025-01-05')"),
                 {{QStringLiteral("N"), QString::fromUtf8(p.name)}, {QStringLiteral("NT"), p.nodeType},
                  {QStringLiteral("B"), p.bunrui}, {QStringLiteral("O"), p.oya}});
    std::vector<int> codes;
    const auto code = [&codes](int c) { return c < 0 ? codes.at(size_t(-c - 1)) : c; };
    for (const Cat& p : c.phone) {
        TPhoneSimulator::Category cat{QString::fromUtf8(p.name), p.bunrui, code(p.oya), p.nodeType};
        if (p.aite) cat.AiteCode = code(*p.aite);
        codes.push_back(phone.AddCategory(cat));
    }
    const QStringList before = bookState(pc());

    EXPECT_EQ(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")), c.merged);
    if (c.merged) {
        EXPECT_EQ(pc().rows(QString::fromUtf8(c.query)), c.expected);
    } else {
        EXPECT_EQ(bookState(pc()), before);
        EXPECT_TRUE(prompt.asked.last().startsWith(QStringLiteral("費目の対応が見つかりません。"))) << prompt.asked.last().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(merge, MergeHimoku, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.name); });


namespace {
class MergeHimokuKept : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};
}  // namespace

TEST_F(MergeHimokuKept, ACategoryThePcHadStaysAsThePcHasItAndAMergedOneIsNotTakenAgain)
{
    TPhoneSimulator phone = makePhone();
    phone.Change(QStringLiteral("HIMOKU"), QStringLiteral("CODE"), 101, QStringLiteral("NAME"), QStringLiteral("食料費"));
    phone.SoftDelete(QStringLiteral("HIMOKU"), QStringLiteral("CODE"), 102);
    phone.AddCategory({QStringLiteral("ケーキ")});
    const QStringList old = pc().rows(QStringLiteral("SELECT * FROM HIMOKU WHERE CODE IN (101, 102) ORDER BY CODE"));
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT * FROM HIMOKU WHERE CODE IN (101, 102) ORDER BY CODE")), old);
    // The same phone book again, as a later backup: its category is mapped already.
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/13 8:00:00")));
    EXPECT_EQ(count(QStringLiteral("HIMOKU WHERE NAME = 'ケーキ'")), 1);
    EXPECT_EQ(count(QStringLiteral("RELATION WHERE TABLE_NO = 3 AND PARENT_NO <> -1")), 1);
}
