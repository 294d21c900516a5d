// The import of a first-version folder into an old-format book, step by
// step, and on into a new book through the ordinary conversion.
#include "Ver1Fixture.h"

#include "ConvertFixture.h"
#include "Cp932.h"
#include "Currency.h"
#include "MyMemIniFile.h"
#include "MyRegistryIniFile.h"
#include "ProjectUtil.h"
#include "Ver1Tables.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>

using zk::Currency;
using zk::px::TParadoxTable;

namespace {

// The row of Himoku.db whose MEMO and BUNRUI are given; -1 when none.
int HimokuRow(const TParadoxTable& himoku, const QString& memo, int kind)
{
    for (int r = 0; r < himoku.RowCount(); ++r)
        if (himoku.Value(r, "MEMO").toString() == memo && himoku.Value(r, "BUNRUI").toInt() == kind) return r;
    return -1;
}

// The code of the converted row (above 100) of that name; -1 when none.
int CodeOf(const TParadoxTable& table, const QString& field, const QString& value)
{
    for (int r = 0; r < table.RowCount(); ++r)
        if (table.Value(r, "CODE").toInt() > 100 && table.Value(r, field).toString() == value)
            return table.Value(r, "CODE").toInt();
    return -1;
}

int AutoIncOf(const TParadoxTable& autoInc, const QString& name)
{
    for (int r = 0; r < autoInc.RowCount(); ++r)
        if (autoInc.Value(r, "NAME").toString() == name) return autoInc.Value(r, "MAXNO").toInt();
    return -1;
}

QString Column(const TParadoxTable& t, const QString& field)
{
    QStringList out;
    for (int r = 0; r < t.RowCount(); ++r) {
        const QVariant v = t.Value(r, field);
        out << (v.metaType() == QMetaType::fromType<Currency>() ? QString::number(v.value<Currency>().raw() / 10000)
                                                                 : v.toString());
    }
    return out.join(QLatin1Char(','));
}

class ver1_henkan : public Ver1Fixture {};

TEST_F(ver1_henkan, TheStandardFolderBecomesARegisteredOldFormatBook)
{
    Accounts[QStringLiteral("給料")] = QStringLiteral("銀行");
    ASSERT_TRUE(Import()) << m_prompt.asked.join('|').toStdString();
    // The totals, then nothing else was said.
    ASSERT_EQ(m_prompt.asked.size(), 1) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_prompt.asked[0], QStringLiteral("収入合計： 510,000\r支出合計： 5,550\r差額： 504,450"));

    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    EXPECT_EQ(store.ReadString("DataFolders", "家計簿1", ""), QDir::cleanPath(Target()));
    EXPECT_EQ(store.ReadString("CurrentFolders", "Current", ""), "家計簿1");
    EXPECT_EQ(TMyMemIniFile(QDir(Target()).filePath("ZumiVantorData.ini")).ReadString("State", "TaxCalc", ""), "0");

    const TParadoxTable himoku = Table("Himoku.db");
    // Categories in table order with their positions; the long name cut in
    // NAME and whole in MEMO; a category only the entries know is hidden.
    struct Expect {
        QString memo;
        int kind, pos;
        bool visible;
    };
    for (const Expect& e : {Expect{"食費", 2, 0, true}, Expect{"日用品", 2, 1, true}, Expect{Ver1LongName(), 2, 2, true},
                            Expect{"給料", 1, 0, true}, Expect{"賞与", 1, 1, true}, Expect{"雑費", 2, 50, false},
                            Expect{"予算だけ", 2, 50, false}}) {
        const int r = HimokuRow(himoku, e.memo, e.kind);
        ASSERT_GE(r, 0) << e.memo.toStdString();
        EXPECT_GT(himoku.Value(r, "CODE").toInt(), 100) << e.memo.toStdString();
        EXPECT_EQ(himoku.Value(r, "POS").toInt(), e.pos) << e.memo.toStdString();
        EXPECT_EQ(himoku.Value(r, "VISIBLE").toBool(), e.visible) << e.memo.toStdString();
        EXPECT_EQ(himoku.Value(r, "NAME").toString(), LeftByteStr(e.memo, 20)) << e.memo.toStdString();
        EXPECT_EQ(himoku.Value(r, "STARTDATE").toDate(), QDate(2015, 12, 25)) << e.memo.toStdString();
    }
    EXPECT_EQ(himoku.Value(HimokuRow(himoku, Ver1LongName(), 2), "NAME").toString(), "とても長い名前の支出");
    // Each category once (the long one found again by its memo).
    EXPECT_EQ(HimokuRow(himoku, "雑費", 1), -1);
    int longRows = 0;
    for (int r = 0; r < himoku.RowCount(); ++r) longRows += himoku.Value(r, "MEMO").toString() == Ver1LongName();
    EXPECT_EQ(longRows, 1);
    const int bank = himoku.Value(HimokuRow(himoku, "銀行", 3), "CODE").toInt();
    EXPECT_GT(bank, 100);
    EXPECT_EQ(himoku.Value(HimokuRow(himoku, "銀行", 3), "POS").toInt(), 1);

    // Tax rates numbered 1, 2 in table order.
    const TParadoxTable zei = Table("ZeiList.DB");
    EXPECT_EQ(Column(zei, "DATANO"), "1,2");
    EXPECT_EQ(Column(zei, "PERCENT"), "5,8");
    // Menus numbered from 1; a row without a menu makes none.
    const TParadoxTable memo = Table("Memo.db");
    EXPECT_EQ(Column(memo, "DATANO"), "1,2");
    EXPECT_EQ(Column(memo, "MEMO"), "雑煮,おせち①髙");
    // Budget numbered from 1: expense rows, then income rows.
    const TParadoxTable yosan = Table("Yosan.db");
    EXPECT_EQ(Column(yosan, "DATANO"), "1,2,3");
    EXPECT_EQ(Column(yosan, "BUNRUI"), "2,2,1");
    // Persons: the list's (shown), then the entries' (hidden).
    const TParadoxTable person = Table("Person.DB");
    EXPECT_EQ(CodeOf(person, "NAME", "母"), 101);
    EXPECT_EQ(CodeOf(person, "NAME", "父"), 102);
    EXPECT_EQ(person.Value(person.RowCount() - 1, "NAME").toString(), "祖母");
    EXPECT_FALSE(person.Value(person.RowCount() - 1, "VISIBLE").toBool());

    // The journal: the template's row 0, then every entry once in date order.
    const TParadoxTable master = Table("Master.DB");
    ASSERT_EQ(master.RowCount(), 8);
    EXPECT_EQ(Column(master, "DATANO"), "0,1,2,3,4,5,6,7");
    EXPECT_EQ(Column(master, "KINGAKU"), ",250000,800,400,3000,150,1200,260000");
    const TParadoxTable autoInc = Table("AutoInc.db");
    EXPECT_EQ(AutoIncOf(autoInc, "master.db"), 7);
    EXPECT_EQ(AutoIncOf(autoInc, "yosan.db"), 3);
    EXPECT_EQ(AutoIncOf(autoInc, "himoku.db"), himoku.MaxValue("CODE").toInt());

    const TParadoxTable items = Table("HinmeiMast.db");
    const TParadoxTable shops = Table("ShopMast.db");
    const int food = himoku.Value(HimokuRow(himoku, "食費", 2), "CODE").toInt();
    const int salary = himoku.Value(HimokuRow(himoku, "給料", 1), "CODE").toInt();
    // 2015-12-25 salary: into the typed account, from the category.
    EXPECT_EQ(master.Value(1, "KARICODE").toInt(), bank);
    EXPECT_EQ(master.Value(1, "KASICODE").toInt(), salary);
    EXPECT_EQ(master.Value(1, "ORIGIN").toInt(), 1);
    EXPECT_EQ(master.Value(1, "ZEIATUKAI").toInt(), 0);
    // 2015-12-30 food: from cash, with its shop, item and person.
    EXPECT_EQ(master.Value(2, "KARICODE").toInt(), food);
    EXPECT_EQ(master.Value(2, "KASICODE").toInt(), 100);
    EXPECT_EQ(master.Value(2, "SHOPCODE").toInt(), CodeOf(shops, "NAME", "スーパー"));
    EXPECT_EQ(master.Value(2, "HINMEICODE").toInt(), CodeOf(items, "NAME", "牛乳"));
    EXPECT_EQ(master.Value(2, "PERSONCODE").toInt(), 102);
    EXPECT_EQ(master.Value(2, "ZEIATUKAI").toInt(), 2);
    EXPECT_EQ(master.Value(2, "STYLE").toInt(), 1);
    EXPECT_TRUE(master.Value(2, "KARISIDE").isNull());
    // The long-named category's entry points at its one row.
    EXPECT_EQ(master.Value(4, "KARICODE").toInt(), himoku.Value(HimokuRow(himoku, Ver1LongName(), 2), "CODE").toInt());
    // GYONO runs in reading order: expense rows 1-5, then income 6-7.
    EXPECT_EQ(Column(master, "GYONO"), "0,6,2,5,3,4,1,7");
}

TEST_F(ver1_henkan, ItemsAndShopsGetMastersAndListRowsPerCategory)
{
    ASSERT_TRUE(Import());
    const TParadoxTable himoku = Table("Himoku.db");
    const TParadoxTable items = Table("HinmeiMast.db");
    const TParadoxTable itemList = Table("HinmeiList.db");
    const TParadoxTable shops = Table("ShopMast.db");
    const TParadoxTable shopList = Table("ShopList.db");
    const int food = himoku.Value(HimokuRow(himoku, "食費", 2), "CODE").toInt();
    const int daily = himoku.Value(HimokuRow(himoku, "日用品", 2), "CODE").toInt();
    const int salary = himoku.Value(HimokuRow(himoku, "給料", 1), "CODE").toInt();
    auto item = [&](const char* name) { return CodeOf(items, "NAME", QString::fromUtf8(name)); };
    auto lists = [](const TParadoxTable& t) {
        QStringList out;
        for (int r = 0; r < t.RowCount(); ++r)
            out << QStringLiteral("%1:%2/%3/%4")
                       .arg(t.Value(r, "DATANO").toInt())
                       .arg(t.Value(r, "HIMOKUCODE").toInt())
                       .arg(t.Value(r, "OYACODE").toInt())
                       .arg(t.Value(r, "KOCODE").toInt());
        return out.join(QLatin1Char(' '));
    };
    // A parent with its detail, a plain item, an item of an income-only
    // category under that category alone, and a template item's name
    // (positions 2 to 100) as a new master.
    EXPECT_EQ(lists(itemList), QStringLiteral("1:%1/%2/%3 2:%1/%4/0 3:%5/%6/0 4:%7/%8/0")
                                   .arg(food).arg(item("野菜")).arg(item("キャベツ")).arg(item("牛乳"))
                                   .arg(salary).arg(item("基本給")).arg(daily).arg(item("繰越残高")));
    EXPECT_GT(item("繰越残高"), 100);
    EXPECT_GT(item("野菜"), 100);
    // One master per name, list rows visible.
    EXPECT_EQ(Column(itemList, "VISIBLE"), "true,true,true,true");
    // Shops: one master for a name used twice, no row for an unknown category.
    const int super = CodeOf(shops, "NAME", "スーパー");
    EXPECT_GT(super, 100);
    EXPECT_EQ(lists(shopList), QStringLiteral("1:%1/%2/0 2:%3/%2/0").arg(food).arg(super).arg(daily));
    EXPECT_EQ(CodeOf(shops, "NAME", "どこか"), -1);
    EXPECT_EQ(AutoIncOf(Table("AutoInc.db"), "hinmeilist.db"), 4);
}

TEST_F(ver1_henkan, AnItemTableWithoutDetailsGivesPlainListRows)
{
    TFirstVersionPlan plan = Ver1StandardPlan();
    plan.DetailedItems = false;
    plan.Rows["品名.db"] = {{{"分類名", QStringLiteral("食費")}, {"品名", QStringLiteral("野菜")}},
                            {{"分類名", QStringLiteral("賞与")}, {"品名", QStringLiteral("夏")}}};
    ASSERT_TRUE(Import(plan)) << m_prompt.asked.join('|').toStdString();
    const TParadoxTable list = Table("HinmeiList.db");
    const TParadoxTable items = Table("HinmeiMast.db");
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Value(0, "OYACODE").toInt(), CodeOf(items, "NAME", "野菜"));
    EXPECT_EQ(list.Value(1, "OYACODE").toInt(), CodeOf(items, "NAME", "夏"));
    EXPECT_EQ(Column(list, "KOCODE"), "0,0");
}

TEST_F(ver1_henkan, ATemplateShopNameBecomesANewShop)
{
    const QString folder = m_root.file("template");
    Ver1RestoreTemplate(folder);
    const TParadoxTable templateShops = TParadoxTable::Read(QDir(folder).filePath("ShopMast.db"));
    QString name;
    for (int r = 1; r < templateShops.RowCount() && name.isEmpty(); ++r) name = templateShops.Value(r, "NAME").toString();
    ASSERT_FALSE(name.isEmpty());
    TFirstVersionPlan plan = Ver1StandardPlan();
    plan.Rows["店名.db"] = {{{"分類名", QStringLiteral("食費")}, {"店名", name}}};
    ASSERT_TRUE(Import(plan));
    EXPECT_GT(CodeOf(Table("ShopMast.db"), "NAME", name), 100);
}

TEST_F(ver1_henkan, EveryAccountLeftAsCashBooksAllMoneyOnCash)
{
    ASSERT_TRUE(Import());
    const TParadoxTable master = Table("Master.DB");
    for (int r = 1; r < master.RowCount(); ++r) {
        const bool income = master.Value(r, "ORIGIN").toInt() == 1;
        EXPECT_EQ(master.Value(r, income ? "KARICODE" : "KASICODE").toInt(), 100) << r;
    }
    const TParadoxTable himoku = Table("Himoku.db");
    for (int r = 0; r < himoku.RowCount(); ++r)
        if (himoku.Value(r, "BUNRUI").toInt() == 3) EXPECT_LE(himoku.Value(r, "CODE").toInt(), 100);
}

TEST_F(ver1_henkan, TypedAccountsAreMadeOnceAndUsedByTheirCategories)
{
    Accounts[QStringLiteral("給料")] = QStringLiteral("銀行");
    Accounts[QStringLiteral("食費")] = QStringLiteral("銀行");
    Accounts[QStringLiteral("雑費")] = QStringLiteral("クレジットカード払い分");
    ASSERT_TRUE(Import());
    const TParadoxTable himoku = Table("Himoku.db");
    const int bank = himoku.Value(HimokuRow(himoku, "銀行", 3), "CODE").toInt();
    const int card = himoku.Value(HimokuRow(himoku, "クレジットカード払い分", 3), "CODE").toInt();
    int accounts = 0;
    for (int r = 0; r < himoku.RowCount(); ++r)
        accounts += himoku.Value(r, "BUNRUI").toInt() == 3 && himoku.Value(r, "CODE").toInt() > 100;
    EXPECT_EQ(accounts, 2);  // bank, card
    // The long account name is cut in NAME like a category's.
    EXPECT_EQ(himoku.Value(HimokuRow(himoku, "クレジットカード払い分", 3), "NAME").toString(), "クレジットカード払い");
    EXPECT_EQ(himoku.Value(HimokuRow(himoku, "クレジットカード払い分", 3), "POS").toInt(), 2);
    const TParadoxTable master = Table("Master.DB");
    EXPECT_EQ(Column(master, "KASICODE"), QStringLiteral("0,%1,%2,100,100,%3,%2,%1")
                                              .arg(himoku.Value(HimokuRow(himoku, "給料", 1), "CODE").toInt())
                                              .arg(bank)
                                              .arg(card));
    for (const TKouzaHenkan& k : Chosen) {
        const int r = HimokuRow(himoku, k.HimokuName, k.SyuSiIdo);
        ASSERT_GE(r, 0) << k.HimokuName.toStdString();
    }
}

TEST_F(ver1_henkan, TheTaxCalculationNumberFollowsTheSetting)
{
    using H = zk::ver1::TVer1Henkan;
    EXPECT_EQ(H::TaxCalcOf("四捨五入"), 0);
    EXPECT_EQ(H::TaxCalcOf("切り捨て"), 1);
    EXPECT_EQ(H::TaxCalcOf("切り上げ"), 2);
    struct Case {
        QString value;  // null: no such key
        const char* expected;
    };
    for (const Case& c : {Case{"切り捨て", "1"}, Case{QString(), "2"}}) {
        TFirstVersionPlan plan = Ver1StandardPlan();
        plan.Settings = {{"設定", "収入締め日", "25"}};
        if (!c.value.isNull()) plan.Settings.append({"設定", "消費税計算", c.value});
        ASSERT_TRUE(Import(plan));
        EXPECT_EQ(TMyMemIniFile(QDir(Target()).filePath("ZumiVantorData.ini")).ReadString("State", "TaxCalc", ""),
                  c.expected);
        ASSERT_TRUE(QDir(Target()).removeRecursively());
        m_dm->LogOut();
        m_dm->SetWorkInPlace(false);
    }
}

TEST_F(ver1_henkan, TheLineNumberStartsAgainAtTheFirstNewDateAfter30000)
{
    TFirstVersionPlan plan = Ver1StandardPlan();
    TOldRows rows;
    const QDate day(2016, 3, 1);
    for (int i = 0; i < 30003; ++i)
        rows.append({{"分類名", QStringLiteral("食費")}, {"日付", i < 30001 ? day : day.addDays(1)},
                     {"金額", QVariant::fromValue(Currency::fromInt(1))}});
    plan.Rows["支出データ.db"] = rows;
    plan.Rows["収入データ.db"] = {{{"分類名", QStringLiteral("給料")}, {"日付", day.addDays(1)},
                                   {"金額", QVariant::fromValue(Currency::fromInt(5))}}};
    ASSERT_TRUE(Import(plan));
    const TParadoxTable master = Table("Master.DB");
    ASSERT_EQ(master.RowCount(), 30005);
    EXPECT_EQ(master.Value(30000, "GYONO").toInt(), 30000);
    EXPECT_EQ(master.Value(30001, "GYONO").toInt(), 30001);  // same date: runs on
    EXPECT_EQ(master.Value(30002, "GYONO").toInt(), 1);      // the next date
    EXPECT_EQ(master.Value(30003, "GYONO").toInt(), 2);
    EXPECT_EQ(master.Value(30004, "GYONO").toInt(), 3);      // the income table continues the count
    EXPECT_EQ(master.Value(30004, "DATANO").toInt(), 30004);
}

TEST_F(ver1_henkan, TablesAreFoundUnderCp932NamesAndAnyExtensionCase)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    // Two tables as an old copy left them: CP932 bytes, upper-case extension
    // (the menus with their memo file).
    for (const char* name : {"献立", "支出データ"}) {
        const QString utf = QString::fromUtf8(name);
        for (const char* ext : {".db", ".mb"}) {
            const QString from = QDir(Source()).filePath(utf + QLatin1String(ext));
            if (!QFile::exists(from)) continue;
            const QByteArray to = QFile::encodeName(Source()) + '/' + zk::Cp932::encode(utf) + QByteArray(ext).toUpper();
            ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), to.constData()), 0);
        }
    }
    ASSERT_FALSE(QFile::exists(QDir(Source()).filePath("献立.db")));
    EXPECT_EQ(zk::ver1::FirstMissingVer1Table(Source()), QString());
    auto engine = Engine();
    ASSERT_TRUE(engine->ChangeToVantorData(Source(), Target(), "家計簿1")) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(Column(Table("Memo.db"), "MEMO"), "雑煮,おせち①髙");
    EXPECT_EQ(Table("Master.DB").RowCount(), 8);
}

}  // namespace

namespace {

// A cut at 20 bytes that falls on the second byte of a double-byte
// character leaves that character out whole: every name below has one
// single-byte letter first, so the limit lands inside a kanji or kana. (The
// first version's person and shop fields hold no more than the cut keeps.)
TEST_F(ver1_henkan, ANameCutInsideADoubleByteCharacterDropsThatCharacter)
{
    TFirstVersionPlan plan = Ver1StandardPlan();
    const QString listed = QStringLiteral("Aとても長い名前の支出費目");     // 1 + 24 bytes
    const QString dataOnly = QStringLiteral("B雑費とても長い名前です");     // 1 + 22 bytes
    const QString account = QStringLiteral("C普通預金とても長い口座名");   // 1 + 24 bytes
    plan.Rows[QStringLiteral("支出分類名.db")].append({{QStringLiteral("分類名"), listed}});
    auto entry = [](const QString& category) {
        TOldRow row{{QStringLiteral("分類名"), category},
                    {QStringLiteral("日付"), QDate(2016, 1, 5)},
                    {QStringLiteral("金額"), QVariant::fromValue(Currency::fromInt(100))}};
        return row;
    };
    plan.Rows[QStringLiteral("支出データ.db")].append(entry(listed));
    plan.Rows[QStringLiteral("支出データ.db")].append(entry(dataOnly));
    Accounts[listed] = account;
    ASSERT_TRUE(Import(plan)) << m_prompt.asked.join('|').toStdString();

    const TParadoxTable himoku = Table("Himoku.db");
    struct Case {
        QString whole;
        int kind;
        QString name;  // as cut
    };
    for (const Case& c : {Case{listed, 2, QStringLiteral("Aとても長い名前の支")}, Case{dataOnly, 2, QStringLiteral("B雑費とても長い名前")},
                          Case{account, 3, QStringLiteral("C普通預金とても長い")}}) {
        SCOPED_TRACE(c.whole.toStdString());
        const int r = HimokuRow(himoku, c.whole, c.kind);
        ASSERT_GE(r, 0) << "the memo keeps the whole name";
        EXPECT_EQ(himoku.Value(r, "NAME").toString(), c.name);
        EXPECT_EQ(zk::Cp932::encode(c.name).size(), 19);
    }
}

}  // namespace
