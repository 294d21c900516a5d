// A first-version folder imported and then converted into a new book: every
// first-version entry is a journal line once, with its date, amount,
// category, account, item, shop and person.
#include "Ver1Fixture.h"

#include "ConvertFixture.h"
#include "Currency.h"

#include <QDate>

namespace {

class ver1_newbook : public Ver1Fixture {};

// Follows the standard folder through both steps, first into the old-format book in Target(), then
// into the new file, and reads the result back with SQL.
TEST_F(ver1_newbook, EveryEntryArrivesOnceWithItsNamesAndTheTotalsAgree)
{
    // Just this one category gets a typed account, so the two salary entries land on 銀行 and each
    // expense stays on 現金.
    Accounts[QStringLiteral("給料")] = QStringLiteral("銀行");
    ASSERT_TRUE(Import());
    // The same data module serves both steps, so it lets go of the imported book and leaves
    // work-in-place before ConvertBook takes that folder as its source.
    m_dm->LogOut();
    m_dm->SetWorkInPlace(false);
    TMyRegistryIniFile settings(UserSettingsKey());
    const QString file = m_root.file("new/新家計簿.fdb");
    ConvertBook(*m_dm, Target(), file, settings);
    m_dm->LogOut();

    // The inner joins drop a line whose debit or credit code has no HIMOKU row, which the row
    // count below then catches. The left joins keep lines without item, shop or person, and
    // COALESCE turns those nulls into "". DATANO settles the order within one date, as for the two
    // entries of 2016-01-02.
    const QString lines =
        "SELECT s.RECDATE, s.KINGAKU, k.NAME, a.NAME, COALESCE(i.NAME, ''), COALESCE(p.NAME, ''), COALESCE(c.NAME, '') "
        "FROM SIWAKE s JOIN HIMOKU k ON k.CODE = s.KARICODE JOIN HIMOKU a ON a.CODE = s.KASICODE "
        "LEFT JOIN HINMEI i ON i.CODE = s.HINMEICODE AND s.HINMEICODE > 0 "
        "LEFT JOIN SHOP p ON p.CODE = s.SHOPCODE AND s.SHOPCODE > 0 "
        "LEFT JOIN PERSON c ON c.CODE = s.PERSONCODE AND s.PERSONCODE > 0 "
        "WHERE NOT s.DELETED ORDER BY s.RECDATE, s.DATANO";
    const QList<QVariantList> rows = QueryRows(file, lines);
    struct Expect {
        QDate date;
        double amount;
        const char *debit, *credit, *item, *shop, *person;
    };
    // Income has the account as debit and the category as credit; expenses are the other way
    // round. The long category shows its cut NAME.
    const QList<Expect> expected{
        {QDate(2015, 12, 25), 250000, "銀行", "給料", "", "", ""},
        {QDate(2015, 12, 30), 800, "食費", "現金", "牛乳", "スーパー", "父"},
        {QDate(2015, 12, 31), 400, "日用品", "現金", "洗剤", "", "祖母"},
        {QDate(2016, 1, 2), 3000, "とても長い名前の支出", "現金", "", "", ""},
        {QDate(2016, 1, 2), 150, "雑費", "現金", "", "コンビニ", ""},
        {QDate(2016, 1, 3), 1200, "食費", "現金", "キャベツ", "スーパー", "母"},
        {QDate(2016, 1, 25), 260000, "銀行", "給料", "", "", ""},
    };
    // Must stop the test on a mismatch, since the loop indexes expected by the row number.
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        const Expect& e = expected[i];
        const QVariantList& r = rows[i];
        EXPECT_EQ(r[0].toDate(), e.date) << i;
        EXPECT_EQ(r[1].toDouble(), e.amount) << i;
        EXPECT_EQ(r[2].toString(), QString::fromUtf8(e.debit)) << i;
        EXPECT_EQ(r[3].toString(), QString::fromUtf8(e.credit)) << i;
        EXPECT_EQ(r[4].toString(), QString::fromUtf8(e.item)) << i;
        EXPECT_EQ(r[5].toString(), QString::fromUtf8(e.shop)) << i;
        EXPECT_EQ(r[6].toString(), QString::fromUtf8(e.person)) << i;
    }
    // The totals the import showed.
    EXPECT_EQ(QueryValue(file, "SELECT SUM(KINGAKU) FROM SIWAKE WHERE NOT DELETED AND ORIGIN = 1").toDouble(), 510000);
    // The expenses above: 800 + 400 + 3000 + 150 + 1200 = 5550.
    EXPECT_EQ(QueryValue(file, "SELECT SUM(KINGAKU) FROM SIWAKE WHERE NOT DELETED AND ORIGIN = 2").toDouble(), 5550);
    // Two tax rates, both carried.
    EXPECT_EQ(QueryValue(file, "SELECT COUNT(*) FROM ZEILIST WHERE NOT DELETED").toInt(), 2);
}

}  // namespace
