// The names of a merge: phone names the PC book has no user row of are
// registered, by their text alone; everything else stays as the PC has it.
#include "MergeFixture.h"

using namespace merge_test;

namespace {

class MergeNames : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_F(MergeNames, RegistersTheNewNamesOnlyAndLeavesThePcRowsAlone)
{
    TPhoneSimulator phone = makePhone();
    // Made on the PC meanwhile: a live item and a deleted one.
    pc().sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, "
                            "UPDATEUSER, UPDATETIME) VALUES (GEN_ID(HINMEI, 1), '豆乳ラテ', 'とうにゅうらて', 2, 200, 1, 10, "
                            "FALSE, FALSE, 'pc', '2025-01-05')"));
    pc().sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, "
                            "UPDATEUSER, UPDATETIME) VALUES (GEN_ID(HINMEI, 1), '麦芽飲料', 'ばくがいんりょう', 1, 0, 0, NULL, "
                            "FALSE, TRUE, 'pc', '2025-01-05')"));
    const QString item = QStringLiteral("HINMEI");
    for (const TPhoneSimulator::Name& n : std::vector<TPhoneSimulator::Name>{
             {item, QStringLiteral("豆乳ラテ"), 5, 999, 2, 8},   // the PC has it: nothing of the phone's is taken
             {item, QStringLiteral("麦芽飲料"), 1, 120, 2, 8},  // deleted on the PC: stays deleted
             {item, QStringLiteral("消費税"), 1, 0, 0, {}},   // a name of the program's own item
             {item, QStringLiteral("パン"), 3, 150, 2, 8},
             {item, QStringLiteral("塩飴"), 1, 100, 1, {}},   // no rate: 0
             {item, QVariant(), 1, 0, 0, {}},
             {item, QStringLiteral(""), 1, 0, 0, {}},
             {QStringLiteral("SHOP"), QStringLiteral("コンビニ")},
             {QStringLiteral("SHOP"), QStringLiteral("")},
             {QStringLiteral("PERSON"), QStringLiteral("祖母")},
             {QStringLiteral("PERSON"), QStringLiteral("だんな")},
         })
        phone.AddName(n);
    const QStringList empty = pc().rows(QStringLiteral("SELECT 'HINMEI', COUNT(*) FROM HINMEI WHERE COALESCE(NAME, '') = '' "
                                                       "UNION ALL SELECT 'SHOP', COUNT(*) FROM SHOP WHERE COALESCE(NAME, '') = ''"));

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT NAME, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, UPDATEUSER, "
                                       "IIF(AIMAI > '', 'aimai', '') FROM HINMEI "
                                       "WHERE NAME IN ('豆乳ラテ', '麦芽飲料', '消費税', 'パン', '塩飴') ORDER BY CODE")),
              (QStringList{QStringLiteral("消費税|1|0|0|<null>|true|false|") +
                               pc().value(QStringLiteral("SELECT UPDATEUSER FROM HINMEI WHERE CODE = 2")).toString() +
                               QStringLiteral("|aimai"),
                           QStringLiteral("豆乳ラテ|2|200|1|10|false|false|pc|aimai"),
                           QStringLiteral("麦芽飲料|1|0|0|<null>|false|true|pc|aimai"),
                           QStringLiteral("消費税|1|0|0|0|false|false|tester|aimai"),
                           QStringLiteral("パン|3|150|2|8|false|false|tester|aimai"),
                           QStringLiteral("塩飴|1|100|1|0|false|false|tester|aimai")}));
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT 'HINMEI', COUNT(*) FROM HINMEI WHERE COALESCE(NAME, '') = '' "
                                       "UNION ALL SELECT 'SHOP', COUNT(*) FROM SHOP WHERE COALESCE(NAME, '') = ''")),
              empty);
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT NAME, SYSTEM, UPDATEUSER FROM SHOP WHERE NAME = 'コンビニ'")),
              QStringList{QStringLiteral("コンビニ|false|tester")});
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT NAME, VISIBLE, UPDATEUSER FROM PERSON WHERE NAME IN ('祖母', 'だんな') "
                                       "ORDER BY CODE")),
              (QStringList{QStringLiteral("だんな|true|") +
                               pc().value(QStringLiteral("SELECT UPDATEUSER FROM PERSON WHERE CODE = 102")).toString(),
                           QStringLiteral("祖母|false|tester")}));
}
