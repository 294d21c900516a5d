// Pick lists, the account summary's journal filter and the small services
// of the data module on a new sample book.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "OpenBookFixture.h"
#include "Provider.h"

namespace {

using PickListBook = OpenBookFixture;

// SetStringList is run against a fixed two-row result, so each expected list can be written out in
// full.
TEST_F(PickListBook, StringListsWithCodesOmittedCodesAndFixedEntries)
{
    // 現金 100 and 食費 101 of the sample book.
    const QString sql = QStringLiteral("SELECT CODE, NAME FROM HIMOKU WHERE CODE IN (100, 101) ORDER BY CODE");
    struct Case {
        // The fields from add to omit are passed to SetStringList as they stand. The value -1 for
        // omit leaves out neither row.
        const char* name;
        QStringList add;
        bool withCode;
        int omit;
        TStringListItems expected;
    };
    // With codes, row 100 becomes "100: 現金" and keeps 100 as its code; without, only the name is
    // shown. The fixed entry is a pair of text and code, and the empty code comes out as nullopt.
    // It stands before the rows of the query.
    const Case cases[] = {
        {"codes", {}, true, -1, {{"100: 現金", 100}, {"101: 食費", 101}}},
        {"omitted code", {}, false, 100, {{"食費", 101}}},
        {"fixed entry", {"すべて", ""}, false, -1, {{"すべて", std::nullopt}, {"現金", 100}, {"食費", 101}}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry that no case expects, so equality also proves that the
        // earlier contents are replaced.
        TStringListItems list{{"古い項目", 1}};
        dm.SetStringList(list, sql, c.add, c.withCode, c.omit);
        EXPECT_EQ(list, c.expected) << c.name;
    }
    // A statement that fails leaves the list as it was.
    TStringListItems kept{{"古い項目", 1}};
    EXPECT_ANY_THROW(dm.SetStringList(kept, QStringLiteral("SELECT CODE, NAME FROM NO_SUCH_TABLE"), {}, false, -1));
    // The comparison comes after the throw, so a list that was cleared before its statement ran
    // would be caught here.
    EXPECT_EQ(kept, (TStringListItems{{"古い項目", 1}}));

    // The category list of a list type, with its fixed entry and without the omitted account.
    TStringListItems accounts;
    dm.SetHimokuList(accounts, hlSyuSiIdo, ssKouza, QStringLiteral("なし"), kkNon, 100);
    ASSERT_FALSE(accounts.isEmpty());
    EXPECT_EQ(accounts.first(), (TStringListItem{"なし", std::nullopt}));
    EXPECT_FALSE(accounts.contains(TStringListItem{"現金", 100}));
    // A second account must still be there, which shows that the omission took out 100 and not the
    // whole list.
    EXPECT_TRUE(accounts.contains(TStringListItem{"普通預金", 124}));
}

TEST_F(PickListBook, JournalFilterOffTopClassAndGroup)
{
    // A group over two expense categories.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, VISIBLE, SYSTEM, DELETED, "
                       "TOKUBETU, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (300, 1, 'まとめ', 50, 2, 2, TRUE, FALSE, "
                       "FALSE, FALSE, 0, 'T', CURRENT_TIMESTAMP)"));
    // Both categories now hang under 300, which is why the group case expects the codes 300, 101
    // and 102.
    sql(QStringLiteral("UPDATE HIMOKU SET OYACODE = 300 WHERE CODE IN (101, 102)"));
    // The two statements were committed by another connection after the fixture had opened the
    // book, so the settings are loaded again before the filter is built from the new group.
    dm.LoadSetting(false);

    zk::ds::TDataSetProvider prv(dm.MainConnection(), &dm.MainTransaction());
    prv.SetSQL(QStringLiteral("SELECT M.DATANO FROM SIWAKE M"));
    zk::ds::TClientDataSet ds;
    ds.SetProvider(&prv);
    // The statement is handed over in two pieces because the filter has to put its joins and
    // conditions between FROM and ORDER BY.
    const QStringList head{QStringLiteral("SELECT M.DATANO"), QStringLiteral("FROM SIWAKE M")};
    const QStringList tail{QStringLiteral(" ORDER BY M.DATANO")};
    struct Case {
        const char* name;
        TJyouken filter;
        QStringList present, absent;
        QStringList params;
    };
    // The category and shop codes are set on purpose: with the filter off they must leave no
    // trace, while the two dates still apply.
    TJyouken off;
    off.JyoukenON = false;
    off.HimokuCode = 101;
    off.ShopCode = 3;
    off.StartDate = QDate(2024, 1, 1);
    off.EndDate = QDate(2024, 1, 31);
    // Code 2 is a top class here, so it is compared with BUNRUI on both sides of the entry through
    // two joins. No dates are set and reserved entries are included, so neither condition may
    // appear.
    TJyouken top;
    top.JyoukenON = true;
    top.HimokuCode = 2;
    top.IncludeReserve = true;
    // The group is written into the text as a list of codes and needs no parameter, while account
    // 100 and person 4 are bound by name.
    TJyouken group;
    group.JyoukenON = true;
    group.HimokuCode = 300;
    group.KouzaCode = 100;
    group.PersonCode = 4;
    const Case cases[] = {
        {"off", off, {"M.RECDATE >= :StartDay", "M.RECDATE <= :EndDay", "M.RESERVED = False", "WHERE\n     0 = 0"},
         {"HimokuCode", "SHOPCODE", "INNER JOIN"}, {"StartDay", "EndDay"}},
        {"top class", top,
         {"INNER JOIN HIMOKU HR1\n            ON M.KARICODE = HR1.CODE", "INNER JOIN HIMOKU HS1",
          "(HR1.BUNRUI = 2 OR HS1.BUNRUI = 2)"},
         {"RESERVED", "RECDATE", ":HimokuCode", "HR2"}, {}},
        {"group", group,
         {"(M.KARICODE IN (300,101,102) OR M.KASICODE IN (300,101,102))",
          "(M.KARICODE = :KouzaCode OR M.KASICODE = :KouzaCode)", "M.PERSONCODE = :PersonCode"},
         {":HimokuCode", "INNER JOIN"}, {"KouzaCode", "PersonCode"}},
    };
    for (const Case& c : cases) {
        dm.SetJyoukenSql(ds, c.filter, head, tail, {}, {});
        const QString text = ds.CommandText();
        for (const QString& p : c.present) EXPECT_TRUE(text.contains(p)) << c.name << ": " << p.toStdString() << "\n" << text.toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(text.contains(a)) << c.name << ": " << a.toStdString();
        // One data set serves all cases, so this also shows that no parameter of an earlier case
        // stays behind. Both lists are sorted because the order of the keys does not matter.
        QStringList params = ds.Params().keys();
        params.sort();
        QStringList expected = c.params;
        expected.sort();
        EXPECT_EQ(params, expected) << c.name;
        EXPECT_TRUE(text.endsWith(QStringLiteral(" ORDER BY M.DATANO"))) << c.name;
        // The statement runs.
        ds.Open();
        ds.Close();
    }
}

TEST_F(PickListBook, CopyBufferStartsEmptyAndQueryFieldsBecomeWritable)
{
    EXPECT_EQ(dm.CopyCltCltSyuSiIdo, ssNon);
    EXPECT_EQ(dm.CopyCltCltDataStyle, dsNon);
    EXPECT_EQ(dm.CopyCltCltMeisaiMode, msNon);
    EXPECT_FALSE(dm.CopyClt().Active());
    EXPECT_FALSE(dm.CopyHeaderClt().Active());

    QObject form;
    zk::ds::TClientDataSet ds;
    // Both flags are set first, so the expectations below can only hold if the call has cleared
    // them.
    ds.AddField(QStringLiteral("CODE"), zk::ds::TFieldType::ftInteger).SetRequired(true);
    ds.AddField(QStringLiteral("NAME"), zk::ds::TFieldType::ftString, 20).SetReadOnly(true);
    // The form is all that SetQueryFieldsWritable receives, so it has to get from there through
    // this data source to the fields.
    new TDataSource(&ds, &form);
    TDatMod::SetQueryFieldsWritable(&form);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("CODE")).Required());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("NAME")).ReadOnly());
}

}  // namespace
