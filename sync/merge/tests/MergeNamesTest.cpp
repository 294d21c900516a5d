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

// Whether a phone name is new is the book's own comparison of the texts:
// trailing blanks do not count, case, width, other spaces and composed or
// decomposed kana do. Every phone row whose name the PC book did not have
// when the merge began goes to the book's routine, in the order of the phone
// codes: a name twice on the phone is registered once and then takes the
// later row's defaults.
TEST_F(MergeNames, ANameIsNewExactlyWhenTheBookHasNoUserRowEqualToIt)
{
    TPhoneSimulator phone = makePhone();
    const auto item = [](const QString& name, double q = 1, double g = 0, int z = 0) {
        return TPhoneSimulator::Name{QStringLiteral("HINMEI"), name, q, g, z, {}};
    };
    const auto other = [](const char* table, const QString& name) {
        return TPhoneSimulator::Name{QLatin1String(table), name};
    };
    // Made on the PC meanwhile.
    pc().sql(QStringLiteral(
        "EXECUTE BLOCK AS BEGIN "
        "INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
        "SELECT GEN_ID(HINMEI, 1), N, N, 1, 0, 0, S, D, 'pc', '2025-01-05' FROM (SELECT CAST('abc' AS VARCHAR(40)) N, "
        "FALSE S, FALSE D FROM RDB$DATABASE UNION ALL SELECT 'Tea', FALSE, FALSE FROM RDB$DATABASE "
        "UNION ALL SELECT 'ﾐﾙｸﾃｨｰ', FALSE, FALSE FROM RDB$DATABASE UNION ALL SELECT 'milk', FALSE, FALSE FROM RDB$DATABASE "
        "UNION ALL SELECT 'pan  ', FALSE, FALSE FROM RDB$DATABASE UNION ALL SELECT 'が', FALSE, FALSE FROM RDB$DATABASE "
        "UNION ALL SELECT 'nullsys', NULL, FALSE FROM RDB$DATABASE UNION ALL SELECT 'sys', TRUE, FALSE FROM RDB$DATABASE "
        "UNION ALL SELECT 'gone', FALSE, TRUE FROM RDB$DATABASE); "
        "INSERT INTO SHOP (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
        "SELECT GEN_ID(SHOP, 1), N, N, FALSE, FALSE, 'pc', '2025-01-05' FROM (SELECT CAST('Mart' AS VARCHAR(40)) N "
        "FROM RDB$DATABASE UNION ALL SELECT 'Deli' FROM RDB$DATABASE); "
        "INSERT INTO PERSON (CODE, NAME, AIMAI, VISIBLE, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
        "VALUES (GEN_ID(PERSON, 1), '祖母', '祖母', TRUE, FALSE, FALSE, 'pc', '2025-01-05'); END"));
    const QString decomposed = QStringLiteral("か") + QChar(0x3099);
    for (const TPhoneSimulator::Name& n : std::vector<TPhoneSimulator::Name>{
             item(QStringLiteral("abc "), 7),            // trailing blank: the PC's
             item(QStringLiteral("tea"), 2),              // case: new
             item(QStringLiteral("ミルクティー")),            // width: new
             item(QStringLiteral("milk") + QChar(0x3000)),  // a full-width space counts: new
             item(QStringLiteral("pan"), 7),              // the PC's "pan  "
             item(decomposed),                            // not the PC's composed "が": new
             item(QStringLiteral("nullsys")),             // the PC row is no user row: new
             item(QStringLiteral("sys")),                 // the program's own: new
             item(QStringLiteral("gone"), 7),             // deleted on the PC: the PC's
             item(QStringLiteral("dup"), 1, 100, 1),
             item(QStringLiteral("tea "), 3),             // "tea" again: its defaults are taken
             item(QStringLiteral("dup"), 2, 250, 2),      // again: its defaults are taken
             {QStringLiteral("HINMEI"), QVariant()},
             item(QStringLiteral("ABC")),                 // case: new
             other("SHOP", QStringLiteral("MART")),
             other("SHOP", QStringLiteral("Mart ")),
             other("SHOP", QStringLiteral("Deli")),
             other("SHOP", QStringLiteral("デリ")),
             other("PERSON", QStringLiteral("祖母 ")),
             other("PERSON", QStringLiteral("祖父")),
         })
        phone.AddName(n);
    // Stored before a row of a lower code: the lower code is registered first.
    for (const auto& [code, name] : {std::pair{5000, "high"}, std::pair{4000, "low"}})
        phone.Sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, SYSTEM, DELETED, "
                                 "UPDATEUSER, UPDATETIME) VALUES (:C, :N, :N, 1, 0, 0, FALSE, FALSE, 'phone', "
                                 "'2025-01-11')"),
                  {{QStringLiteral("C"), code}, {QStringLiteral("N"), QString::fromLatin1(name)}});
    const QStringList before = pc().rows(QStringLiteral(
        "SELECT GEN_ID(HINMEI, 0), GEN_ID(SHOP, 0), GEN_ID(PERSON, 0) FROM RDB$DATABASE"));
    ASSERT_EQ(before.size(), 1);
    const QStringList gens = before.first().split(u'|');
    const QStringList pcRowsBefore = pc().rows(QStringLiteral(
        "SELECT CODE, NAME, QUANTITY, DELETED, UPDATEUSER FROM HINMEI WHERE UPDATEUSER = 'pc' ORDER BY CODE"));

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    // Each new row as its place among the codes drawn by the merge.
    const auto added = [&](const char* table, const QString& gen, const char* columns) {
        return pc().rows(QStringLiteral("SELECT CODE - %1, %2 FROM %3 WHERE CODE > %1 ORDER BY CODE")
                             .arg(gen, QLatin1String(columns), QLatin1String(table)));
    };
    EXPECT_EQ(added("HINMEI", gens.value(0), "NAME, QUANTITY, GAKU, ZEIATUKAI, SYSTEM"),
              (QStringList{QStringLiteral("1|tea|3|0|0|false"), QStringLiteral("2|ミルクティー|1|0|0|false"),
                           QStringLiteral("3|milk") + QChar(0x3000) + QStringLiteral("|1|0|0|false"),
                           QStringLiteral("4|") + decomposed + QStringLiteral("|1|0|0|false"),
                           QStringLiteral("5|nullsys|1|0|0|false"), QStringLiteral("6|sys|1|0|0|false"),
                           QStringLiteral("7|dup|2|250|2|false"), QStringLiteral("8|ABC|1|0|0|false"),
                           QStringLiteral("9|low|1|0|0|false"), QStringLiteral("10|high|1|0|0|false")}));
    EXPECT_EQ(added("SHOP", gens.value(1), "NAME"), (QStringList{QStringLiteral("1|MART"), QStringLiteral("2|デリ")}));
    EXPECT_EQ(added("PERSON", gens.value(2), "NAME"), QStringList{QStringLiteral("1|祖父")});
    // The names the PC had were not touched.
    EXPECT_EQ(pc().rows(QStringLiteral(
                  "SELECT CODE, NAME, QUANTITY, DELETED, UPDATEUSER FROM HINMEI WHERE UPDATEUSER = 'pc' ORDER BY CODE")),
              pcRowsBefore);
}
