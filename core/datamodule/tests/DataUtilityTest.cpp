// Category look-ups, field texts, names and codes of a real book, pick-list
// registrations and card payment dates.
#include "DataUtility.h"

#include "ClientDataSet.h"
#include "HimokuListMaker.h"
#include "OpenBookFixture.h"

using namespace zk::ds;

namespace {

// Fills just the three members that the look-up tests need; the rest keep their defaults.
THimokuData record(THimokuNodeType nodeType, int code, const char* name)
{
    THimokuData h;
    h.NodeType = nodeType;
    h.Code = code;
    h.DataName = QString::fromUtf8(name);
    return h;
}

TEST(HimokuLookup, ALeafIsPreferredAndNoSystemGroupIsEverFound)
{
    THimokuData group = record(50, 140, "食費");
    THimokuData leaf = record(60, 101, "食費");
    THimokuData userGroup = record(50, 141, "車");
    THimokuData systemGroup = record(30, 51, "資産");
    // The group 140 stands ahead of the leaf 101 with the same name, so a search that stopped at
    // the first match would give 140. The list holds pointers to the local records above, which
    // must outlive it.
    const TPHimokuArray list{&group, &systemGroup, &leaf, &userGroup};
    struct Case {
        const char* name;
        TPHimokuArray list;
        int expected;
    };
    const Case cases[] = {
        {"食費", list, 101},                 // the leaf, though the group comes first
        {"車", list, 141},                   // a user's group when no leaf has the name
        {"資産", list, -1},                  // a group below code 100 never
        {"なし", list, -1},
        {"食費", {}, -1},
        {"食費", {&group, nullptr}, 140},    // holes in a list are stepped over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name without a match gives -1, and so does an empty list.
        EXPECT_EQ(GetHimokuCodeByName(QString::fromUtf8(c.name), c.list), c.expected);
    }
}

using DataUtilityBook = OpenBookFixture;

// Runs the display handlers on a one-row dataset, whose field V is overwritten for each case. The
// categories come from the open book, while the other texts depend on the value alone.
TEST_F(DataUtilityBook, FieldTextsOfCodesFlagsAndOutOfRangeValues)
{
    TClientDataSet ds;
    ds.AddField(QStringLiteral("V"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("B"), TFieldType::ftBoolean);
    ds.CreateDataSet();
    ds.Append();
    ds.Post();
    using Handler = void (*)(TField&, QString&, bool);
    struct Case {
        const char* label;
        Handler handler;
        QVariant value;
        QString expected;
    };
    // An unknown category still shows its code, so the user can see what is stored. The other
    // handlers give an empty text for null or for a value outside their range.
    const Case cases[] = {
        {"category", HimokuFieldGetText, 101, QStringLiteral("食費")},
        {"hidden category", HimokuFieldGetText, 1, QStringLiteral("収入")},
        {"unknown category", HimokuFieldGetText, 999, QStringLiteral("不明なコード:999")},
        {"no category", HimokuFieldGetText, QVariant(), QString()},
        {"bonus", PayKindGetText, 4, QStringLiteral("ボーナス払い")},
        {"no pay kind", PayKindGetText, QVariant(), QString()},
        {"pay kind out of range", PayKindGetText, 6, QString()},
        {"tax included", ZeiatukaiGetText, 1, QStringLiteral("込")},
        {"tax added", ZeiatukaiGetText, 2, QStringLiteral("抜")},
        {"tax unspecified", ZeiatukaiGetText, 3, QString()},
        {"transfer", OriginGetText, 3, QStringLiteral("振替")},
        {"origin out of range", OriginGetText, -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ds.Edit();
        ds.FieldByName(QStringLiteral("V")).SetValue(c.value);
        ds.Post();
        // Starts with a leftover text, so a handler that returns without setting it fails the
        // cases that expect an empty result.
        QString text = QStringLiteral("old");
        c.handler(ds.FieldByName(QStringLiteral("V")), text, true);
        EXPECT_EQ(text, c.expected);
    }
    // Null is tried as well as true and false: only true shows the mark, and a missing value looks
    // the same as false.
    for (const QVariant& v : {QVariant(true), QVariant(false), QVariant()}) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("B")).SetValue(v);
        ds.Post();
        QString text;
        FixedGetText(ds.FieldByName(QStringLiteral("B")), text, true);
        EXPECT_EQ(text, v.isValid() && v.toBool() ? QStringLiteral("○") : QString());
    }
}

TEST_F(DataUtilityBook, NamesOfCodesAndWhichCodesAreUsers)
{
    struct Case {
        TTableNo table;
        int code;
        bool userOnly;
        QString name;
    };
    // Table 4 holds items and table 3 categories. Code 0 means nothing chosen and gives an empty
    // name, unlike a code that is not registered, which gives the text for unknown codes.
    const Case cases[] = {
        {4, 3, true, QString()},                          // a system item is no user's
        {4, 3, false, QStringLiteral("請求書自動引落")},
        {4, 101, true, QStringLiteral("牛乳")},
        {4, 0, false, QString()},
        {4, 99999, false, QStringLiteral("不明なコード:99999")},
        {3, 101, false, QStringLiteral("食費")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetMasterName(dm, c.table, c.code, c.userOnly), c.name);
    }
    EXPECT_EQ(GetHinmeiName(dm, 102), QStringLiteral("卵"));
    // For items the user's codes begin at 101: 3 and 100 are refused and 101 is accepted.
    // Categories already accept 100.
    EXPECT_FALSE(ExistsMasterCode(dm, 4, 3));
    EXPECT_FALSE(ExistsMasterCode(dm, 4, 100));
    EXPECT_TRUE(ExistsMasterCode(dm, 4, 101));
    EXPECT_TRUE(ExistsMasterCode(dm, 3, 100));  // cash is a category a user books on
    EXPECT_EQ(GetHimokuBunruiDB(dm, 126), 59);
    // An unknown code gives 0 rather than an exception.
    EXPECT_EQ(GetHimokuBunruiDB(dm, 9999), 0);
    // The row is only marked as deleted and remains in the table, yet the code no longer counts as
    // existing and its name is not offered as a user's.
    sql(QStringLiteral("UPDATE HINMEI SET DELETED = TRUE WHERE CODE = 101"));
    EXPECT_FALSE(ExistsMasterCode(dm, 4, 101));
    EXPECT_EQ(GetMasterName(dm, 4, 101, true), QString());
}

TEST_F(DataUtilityBook, CodesByTypedNamesAreBoundAndDuplicatesWarnOnce)
{
    // An empty name gives 0, for no code, while -1 stands for a name that cannot be resolved.
    EXPECT_EQ(GetMasterCodeByName(dm, 4, QString()), 0);
    EXPECT_EQ(GetMasterCodeByName(dm, 4, QStringLiteral("卵")), 102);
    EXPECT_EQ(GetMasterCodeByName(dm, 4, QStringLiteral("消費税")), 2);  // system items up to 7 may be typed
    EXPECT_EQ(GetMasterCodeByName(dm, 4, QStringLiteral("予約")), -1);   // the later ones may not
    EXPECT_EQ(GetMasterCodeByName(dm, 3, QStringLiteral("食費")), 101);
    EXPECT_TRUE(prompt.asked.isEmpty());

    // A quote in a name is a character like any other.
    const QString quoted = QStringLiteral("O'Neil's 'tea'");
    // The name is not registered yet, so this adds it under a new user code. The two look-ups
    // below must then find that same code, which fails if the quotes upset the statement.
    const int code = GetOrAddMasterCode(dm, 4, quoted, false);
    EXPECT_GT(code, 100);
    EXPECT_EQ(GetMasterCodeByName(dm, 4, quoted), code);
    EXPECT_EQ(AskMasterCode(dm, 4, quoted), code);

    // Adds a second 卵 with code 900 next to the existing 102, directly in the table, since
    // GetOrAddMasterCode would return the existing code instead.
    sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, SYSTEM, DELETED, "
                       "UPDATEUSER, UPDATETIME) VALUES (900, '卵', 'たまご', 1, 0, 3, FALSE, FALSE, 'T', "
                       "CURRENT_TIMESTAMP)"));
    // With two matches the lower code, 102, is returned and the user is warned.
    EXPECT_EQ(GetMasterCodeByName(dm, 4, QStringLiteral("卵")), 102);
    // Comparing the whole list shows that there was exactly one warning and that the earlier
    // look-ups asked nothing.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("同じ名称で複数のコードが登録されています。\r"
                                                       "登録情報を整理してください。")});
}

TEST_F(DataUtilityBook, RegisteringNamesAndTheirDefaults)
{
    // An unknown item gives -1 and is not registered, as the count of 0 below confirms. For table
    // 3 the answer is 0 even though 食費 exists there as 101.
    EXPECT_EQ(AskMasterCode(dm, 4, QStringLiteral("抹茶ラテ")), -1);
    EXPECT_EQ(AskMasterCode(dm, 3, QStringLiteral("食費")), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEI WHERE NAME = '抹茶ラテ'")).toInt(), 0);

    // Registers the item with its defaults: a rate of 8, a quantity of 2 and an amount of 150.
    const int tea = GetOrAddHinmeiCode(dm, QStringLiteral("抹茶ラテ"), zaUti, QVariant(8), 2, zk::Currency::fromInt(150));
    THinmeiRec rec;
    GetHinmeiRec(dm, tea, rec);
    EXPECT_EQ(rec.CODE, tea);
    EXPECT_EQ(rec.Gaku, zk::Currency::fromInt(150));
    EXPECT_EQ(rec.Quantity, 2.0);
    EXPECT_EQ(rec.Zeiatukai, zaUti);
    EXPECT_EQ(rec.ZeiRitu.value<zk::Currency>(), zk::Currency::fromInt(8));
    // Named again from an entry line: the item keeps its defaults.
    EXPECT_EQ(GetOrAddMasterCode(dm, 4, QStringLiteral("抹茶ラテ"), false), tea);
    GetHinmeiRec(dm, tea, rec);
    EXPECT_EQ(rec.Gaku, zk::Currency::fromInt(150));
    // An item without a rate keeps "none", which is not 0 %.
    GetHinmeiRec(dm, 101, rec);
    EXPECT_EQ(rec.CODE, 101);
    EXPECT_TRUE(rec.ZeiRitu.isNull());
    // rec still holds item 101 at this point. An unknown code must overwrite that with -1 and
    // zaDontCare, or the caller would go on with another item's values.
    GetHinmeiRec(dm, 99999, rec);
    EXPECT_EQ(rec.CODE, -1);
    EXPECT_EQ(rec.Zeiatukai, zaDontCare);

    // A person typed in an entry stays out of the pick list until registered there.
    const int taro = GetOrAddMasterCode(dm, 6, QStringLiteral("太郎"), false);
    const QString visible = QStringLiteral("SELECT VISIBLE FROM PERSON WHERE CODE = :C");
    EXPECT_FALSE(value(visible, {{"C", taro}}).toBool());
    // Turns the existing row visible; the check below reads it by the code handed out earlier.
    EXPECT_TRUE(AddPerson(dm, QStringLiteral("太郎"), false));
    EXPECT_TRUE(value(visible, {{"C", taro}}).toBool());
    // AddPerson has finished its own transaction and leaves none open for the caller.
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(DataUtilityBook, NameRegistrationsInTurnEachWriteTheirOwnValues)
{
    // One after another, in and out of transactions, each call's values and
    // none of the call before (a rate, then none; an amount, then 0).
    const struct {
        const char* name;
        TZeiAtukai zei;
        QVariant rate;
        double quantity;
        int gaku;
        const char* expected;  // GAKU|QUANTITY|ZEIATUKAI|ZEIRITU
    } calls[] = {
        {"煎茶", zaUti, QVariant(8), 2, 150, "150|2|1|8"},
        {"番茶", zaSoto, QVariant(), 1, 0, "0|1|2|<null>"},
        {"玄米茶", zaNon, QVariant(10), 3, 90, "90|3|0|10"},
    };
    // The second round repeats everything after the book has been closed and reopened. The round
    // number is added to each name, so that the names are new again.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : calls) {
            const QString name = QString::fromUtf8(c.name) + QString::number(round);
            // c refers to an element of calls, so comparing addresses tells the first entry from
            // the others: it registers outside a transaction and the next two inside one.
            const bool inTransaction = &c != &calls[0];
            if (inTransaction) dm.StartTransaction();
            const int code = GetOrAddHinmeiCode(dm, name, c.zei, c.rate, c.quantity, zk::Currency::fromInt(c.gaku));
            if (inTransaction) dm.Commit();
            EXPECT_GT(code, 100);
            // Puts the stored row into one text, such as 150|2|1|8. COALESCE writes a missing rate
            // as <null>, since joining a null would make the whole text null.
            const QVariantList row = column(
                QStringLiteral("SELECT CAST(GAKU AS INTEGER) || '|' || CAST(QUANTITY AS INTEGER) || '|' || ZEIATUKAI || "
                               "'|' || COALESCE(CAST(CAST(ZEIRITU AS INTEGER) AS VARCHAR(10)), '<null>') FROM HINMEI "
                               "WHERE CODE = :C"),
                {{"C", code}});
            EXPECT_EQ(row, QVariantList{QString::fromUtf8(c.expected)}) << name.toStdString();
        }
        // A rolled-back registration leaves nothing; the next one still works.
        dm.StartTransaction();
        // Registered inside the open transaction, so the code is valid here, but the row
        // disappears with the rollback.
        EXPECT_GT(GetOrAddMasterCode(dm, 5, QStringLiteral("茶屋%1").arg(round), true), 0);
        dm.RollBack();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SHOP WHERE NAME = :N"), {{"N", QStringLiteral("茶屋%1").arg(round)}})
                      .toInt(),
                  0);
        EXPECT_GT(GetOrAddMasterCode(dm, 6, QStringLiteral("次郎%1").arg(round), false), 0);
        // The book closed and opened again: the calls run on its new connection.
        dm.LogOut(false, true);
        ASSERT_TRUE(dm.OpenKakeibo(QString()));
    }
    // One person per round, 次郎0 and 次郎1. The first must have survived the closing of the book.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PERSON WHERE NAME STARTING WITH '次郎'")).toInt(), 2);
}

TEST_F(DataUtilityBook, CachedCodesNeverOutliveTheirTransactionOrTheBook)
{
    // The codes are registered within this transaction, so after the rollback they would point to
    // rows that do not exist.
    dm.StartTransaction();
    CacheMasterCode(dm, 4, QStringLiteral("ほうじ茶"), true);
    CacheMasterCode(dm, 5, QStringLiteral("茶屋"), true);
    EXPECT_GT(GetCachedMasterCode(4, QStringLiteral("ほうじ茶")), 100);
    dm.RollBack();
    // The save is tried again: the name is registered anew, not taken from the cache.
    dm.StartTransaction();
    CacheMasterCode(dm, 4, QStringLiteral("ほうじ茶"), true);
    dm.Commit();
    const int code = GetCachedMasterCode(4, QStringLiteral("ほうじ茶"));
    // The cached code must be that of the stored row, which shows that the second attempt
    // registered the name and did not reuse the rolled-back code.
    EXPECT_EQ(value(QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = 'ほうじ茶'")).toInt(), code);
    // The cache keeps tables apart: a name cached for table 4 is unknown to tables 6 and 3.
    EXPECT_EQ(GetCachedMasterCode(6, QStringLiteral("ほうじ茶")), -1);
    EXPECT_EQ(GetCachedMasterCode(3, QStringLiteral("ほうじ茶")), -1);

    // Another book may give the same name another code, so closing the book empties the cache.
    dm.LogOut(false, true);
    EXPECT_EQ(GetCachedMasterCode(4, QStringLiteral("ほうじ茶")), -1);
    EXPECT_EQ(GetCachedMasterCode(5, QStringLiteral("茶屋")), -1);
}

TEST_F(DataUtilityBook, ItemUseIsRecordedForUserCodesOnly)
{
    // Five calls leave two rows: two are skipped because of a system code and one because it
    // repeats the call before.
    dm.StartTransaction();
    AddHimokuHinmeiList(dm, 99, true, 101);    // a system category
    AddHimokuHinmeiList(dm, 101, true, 100);   // a system item
    AddHimokuHinmeiList(dm, 101, true, 101);
    AddHimokuHinmeiList(dm, 101, true, 101);   // once is enough
    AddHimokuHinmeiList(dm, 101, false, 101);  // the other side is another use
    dm.Commit();
    // Ordered by KARI, where FALSE sorts before TRUE, so the row recorded last comes first.
    EXPECT_EQ(column(QStringLiteral("SELECT HIMOKUCODE || '/' || KARI || '/' || HINMEICODE FROM HIMOKU_HINMEILIST "
                                    "ORDER BY KARI")),
              (QVariantList{QStringLiteral("101/FALSE/101"), QStringLiteral("101/TRUE/101")}));
}

TEST_F(DataUtilityBook, PickListRowsAndTheirTransactions)
{
    // The sample book lists items under 104 and no shops under 106.
    const auto itemRows = [&](int oyaCode) {
        return column(QStringLiteral("SELECT OYACODE || '/' || KOCODE FROM HINMEILIST WHERE HIMOKUCODE = 104 "
                                     "AND OYACODE = :O ORDER BY DATANO"),
                      {{"O", oyaCode}});
    };
    const auto shopRows = [&] {
        return column(QStringLiteral("SELECT OYACODE || '/' || KOCODE FROM SHOPLIST WHERE HIMOKUCODE = 106 "
                                     "ORDER BY DATANO"));
    };
    // Code 0 together with a name registers the item first and then lists it under category 104.
    EXPECT_TRUE(AddHinmeiListOya(dm, 104, 0, QStringLiteral("映画"), QVariant(), zaUti, 1, zk::Currency::fromInt(1800)));
    const int movie = value(QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = '映画'")).toInt();
    EXPECT_TRUE(ExistsHinmeiListOya(dm, 104, movie));
    // A child needs a parent: with parent code 0 the call returns false, and the same call with
    // the real parent succeeds.
    EXPECT_FALSE(AddHinmeiListKo(dm, 104, 0, 0, QVariant(), zaUti, 1, {}, QStringLiteral("前売り")));
    EXPECT_TRUE(AddHinmeiListKo(dm, 104, movie, 0, QVariant(), zaUti, 1, {}, QStringLiteral("前売り")));
    const int advance = value(QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = '前売り'")).toInt();
    EXPECT_EQ(itemRows(movie), (QVariantList{QStringLiteral("%1/0").arg(movie),
                                             QStringLiteral("%1/%2").arg(movie).arg(advance)}));
    // No name and no code: nothing to list.
    EXPECT_FALSE(AddHinmeiListOya(dm, 104, 0, QString(), QVariant(), zaUti, 1, {}));
    EXPECT_TRUE(itemRows(0).isEmpty());

    // A caller's open transaction is neither used nor rolled back.
    dm.StartTransaction();
    // Registered within the open transaction, so the shop must survive the two refused calls below
    // to be usable in the third.
    const int shop = GetOrAddMasterCode(dm, 5, QStringLiteral("映画館"), true);
    // This call has no way to join the caller's transaction and so refuses while one is open. The
    // shop call below refuses likewise as long as its last argument is false.
    EXPECT_FALSE(AddHinmeiListOya(dm, 104, 101, QString(), QVariant(), zaUti, 1, {}));
    EXPECT_FALSE(AddShopListOya(dm, 106, shop, QString(), false));
    ASSERT_TRUE(dm.InTransaction());
    // With true as the last argument the row is written in the caller's transaction, and it is the
    // Commit below that stores it.
    EXPECT_TRUE(AddShopListOya(dm, 106, shop, QString(), true));
    dm.Commit();
    EXPECT_EQ(shopRows(), QVariantList{QStringLiteral("%1/0").arg(shop)});
    EXPECT_TRUE(AddShopListKo(dm, 106, shop, 0, false, QStringLiteral("売店")));
    const int kiosk = value(QStringLiteral("SELECT CODE FROM SHOP WHERE NAME = '売店'")).toInt();
    EXPECT_EQ(shopRows(), (QVariantList{QStringLiteral("%1/0").arg(shop), QStringLiteral("%1/%2").arg(shop).arg(kiosk)}));

    // A failure: false on its own, raised into the caller's transaction (rolled back).
    EXPECT_FALSE(AddShopListOya(dm, 70000, shop, QString(), false));
    dm.StartTransaction();
    // By the time the exception arrives the caller's transaction is already rolled back, so the
    // caller must not commit or go on using it.
    EXPECT_THROW(AddShopListOya(dm, 70000, shop, QString(), true), zk::Exception);
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(DataUtilityBook, CardPaymentDatesAcrossMonthEndsAndYears)
{
    // Card 126 pays on the 10th of the next month, before a Saturday, Sunday or holiday.
    sql(QStringLiteral("UPDATE HIMOKU SET FURIKOMIBI = 0 WHERE CODE = 126"));
    // The dates are worked out from the categories in memory, so they must be loaded again after
    // the table was changed directly.
    dm.HimokuListSet();
    QDate unshifted;
    EXPECT_EQ(GetFurikomiDate(126, unshifted, QDate(2024, 1, 20)), QDate(2024, 2, 29));
    EXPECT_EQ(unshifted, QDate(2024, 2, 29));
    int account = 0;
    QDate payDate, payMonth;
    EXPECT_TRUE(GetPayKouzaDate(126, account, payDate, payMonth, QDate(2024, 1, 20)));
    EXPECT_EQ(account, 124);
    EXPECT_EQ(payDate, QDate(2024, 2, 29));
    // The payment month is given as its first day, 2024-02-01, whatever the payment day is.
    EXPECT_EQ(payMonth, QDate(2024, 2, 1));

    // Fourteen months after November: January of the second year, whose 31st is a Saturday.
    sql(QStringLiteral("UPDATE HIMOKU SET CYCLE = 14 WHERE CODE = 126"));
    dm.HimokuListSet();
    EXPECT_EQ(GetFurikomiDate(126, unshifted, QDate(2024, 11, 15)), QDate(2026, 1, 30));
    EXPECT_EQ(unshifted, QDate(2026, 1, 31));
    // Stays in the month of the given date and ignores the cycle of 14: the last day, 2024-11-30,
    // is a Saturday, so the payment moves to Friday the 29th.
    EXPECT_EQ(GetFurikomiDateInMonth(126, QDate(2024, 11, 15)), QDate(2024, 11, 29));

    EXPECT_FALSE(GetFurikomiDate(9999, unshifted, QDate(2024, 1, 20)).isValid());
    // For an unknown card the output values are reset as well: account no longer holds 124 but -1,
    // and payDate becomes invalid.
    EXPECT_FALSE(GetPayKouzaDate(9999, account, payDate, payMonth, QDate(2024, 1, 20)));
    EXPECT_EQ(account, -1);
    EXPECT_FALSE(payDate.isValid());
}

}  // namespace
