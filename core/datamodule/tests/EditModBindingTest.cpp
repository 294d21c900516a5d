/*
 * Checks what an edit module shows once it is bound to an open book. A test makes a TEditMod,
 * binds it to the fixture's dm with BindEditMod, then reads the filled combos, the cached lists or
 * the codes found for typed names. The last test follows the link over time: a settings load
 * pushes changed cards and decimals into existing widgets, and closing the book empties the card
 * lists. The decimals live in the shared FormatSettings, so that test puts them back.
 */
#include "EditModBinding.h"

#include "FormatSettings.h"
#include "OpenBookFixture.h"

#include <QComboBox>
#include <QToolBar>

#include <map>

namespace {

using EditModBook = OpenBookFixture;

// The entries of a combo as name -> code.
std::map<QString, int> Entries(const QComboBox& combo)
{
    // Two rows with the same text collapse to the later code, and a row without data reads as 0,
    // because toInt() on an empty QVariant gives 0.
    std::map<QString, int> entries;
    for (int i = 0; i < combo.count(); ++i) entries[combo.itemText(i)] = combo.itemData(i).toInt();
    return entries;
}

TEST_F(EditModBook, CategoryListsOfEachListTypeFromTheBook)
{
    TEditMod mod;
    BindEditMod(mod, dm);
    // The sample book: 現金 100 (account), 食費 101 (expense), 賃金 118
    // (income), the credit cards ショッピングカード 126 and ガソリンカード 131.
    struct Case {
        THimokuListType type;
        TSyuSiIdo syuSiIdo;
        TKariKasi kari;
        // A subset, not the whole list: other entries may appear, so a wrong category is caught
        // through the absent names.
        std::map<QString, int> present;
        QStringList absent;
    };
    const Case cases[] = {
        {hlCredit, ssKouza, kkNon, {{"ショッピングカード", 126}, {"ガソリンカード", 131}}, {"現金", "食費"}},
        {hlSyuSiIdo, ssIri, kkNon, {{"賃金", 118}}, {"食費", "現金"}},
        {hlSyuSiIdo, ssDeru, kkNon, {{"食費", 101}}, {"賃金", "現金"}},
        {hlSyuSiIdo, ssKouza, kkNon, {{"現金", 100}, {"普通預金", 124}}, {"食費", "賃金"}},
        {hlIriDeru, ssNon, kkNon, {{"食費", 101}, {"賃金", 118}}, {"現金"}},
        {hlNon, ssNon, kkKari, {{"食費", 101}, {"現金", 100}}, {"賃金"}},
        {hlNon, ssNon, kkKasi, {{"賃金", 118}, {"現金", 100}}, {"食費"}},
    };
    for (const auto& c : cases) {
        QComboBox combo;
        mod.SetHimokuCombo(&combo, c.type, c.syuSiIdo, true, c.kari, false);
        const auto entries = Entries(combo);
        EXPECT_EQ(combo.itemText(0), QStringLiteral("すべて")) << int(c.type);
        EXPECT_EQ(combo.itemData(0).toInt(), 0);
        for (const auto& [name, code] : c.present) {
            const auto it = entries.find(name);
            // ASSERT rather than EXPECT, since the next line would dereference end() if the name
            // were missing.
            ASSERT_NE(it, entries.end()) << int(c.type) << " " << name.toStdString();
            EXPECT_EQ(it->second, code) << int(c.type) << " " << name.toStdString();
        }
        for (const QString& name : c.absent)
            EXPECT_EQ(entries.count(name), 0u) << int(c.type) << " " << name.toStdString();
    }
    // The credit combo is exactly the visible user cards.
    QComboBox cards;
    mod.SetCreditCombo(&cards, false, false);
    // Comparing whole maps fails on an extra card as well as a missing one, but not on row order,
    // which the map loses.
    EXPECT_EQ(Entries(cards), (std::map<QString, int>{{"ショッピングカード", 126}, {"ガソリンカード", 131}}));
}

TEST_F(EditModBook, ItemShopAndPersonListsAndTypedNames)
{
    TEditMod mod;
    BindEditMod(mod, dm);
    QComboBox persons;
    persons.setEditable(true);
    mod.SetPersonCombo(&persons, true);
    const auto entries = Entries(persons);
    EXPECT_EQ(entries.at(QStringLiteral("だんな")), 102);
    EXPECT_EQ(entries.at(QStringLiteral("すべて")), 0);

    QComboBox items;
    mod.SetHinmeiLookupCombo(&items, 0, false, 0);
    EXPECT_EQ(items.itemText(0), QString());
    EXPECT_EQ(items.currentIndex(), 0);
    // Row 0 is the blank one, so more than one row means the book supplied items.
    EXPECT_GT(items.count(), 1);

    // Typed texts are looked up in the book, never registered.
    struct Case {
        int kind;
        const char* typed;
        int code;
    };
    const Case cases[] = {
        {TEditMod::lkPerson, "かみさん", 103},
        {TEditMod::lkPerson, "となりの人", -1},
        {TEditMod::lkHinmei, "牛乳", 101},
        {TEditMod::lkHinmei, "存在しない品名", -1},
        {TEditMod::lkShop, "存在しない店", -1},
        {TEditMod::lkHimoku, "食費", 101},
        {TEditMod::lkHimoku, "存在しない費目", -1},
    };
    // This combo has no rows, so a code such as 103 for かみさん can come only from the lookup in the
    // book, not from item data.
    QComboBox typed;
    typed.setEditable(true);
    for (const auto& c : cases) {
        typed.setEditText(QString::fromUtf8(c.typed));
        EXPECT_EQ(mod.GetComboCode(&typed, c.kind), c.code) << c.typed;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEI WHERE NAME = '存在しない品名'")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM PERSON WHERE NAME = 'となりの人'")).toInt(), 0);
}

TEST_F(EditModBook, EachSettingsLoadRebindsDecimalsAndCards)
{
    const int savedDecimals = FormatSettings().CurrencyDecimals;
    TEditMod mod;
    // Both widgets are created before the binding, so they can get the cards and the decimals only
    // if BindEditMod updates widgets that already exist.
    std::unique_ptr<QComboBox> cards(mod.CreateCmbCredit(nullptr));
    std::unique_ptr<TMyCalcEdit> gaku(mod.CreateCalcGaku(nullptr));
    gaku->SetValue(zk::Currency::fromInt(1234));
    BindEditMod(mod, dm);  // a book is open: bound at once
    using List = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(mod.CreditList(), (List{{126, "ショッピングカード"}, {131, "ガソリンカード"}}));
    EXPECT_EQ(cards->count(), 2);
    // is_sorted passes on an empty list, so the list must first be shown to hold something.
    ASSERT_FALSE(mod.HimokuAllList().empty());
    EXPECT_TRUE(std::is_sorted(mod.HimokuAllList().begin(), mod.HimokuAllList().end()));
    EXPECT_EQ(gaku->text(), QStringLiteral("1,234"));

    // Another program hides a card and the book turns to two decimals.
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = False WHERE CODE = 131"));
    dm.WriteBookString(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"), QStringLiteral("2"));
    ASSERT_TRUE(dm.LoadSetting(false));
    EXPECT_EQ(mod.CreditList(), (List{{126, "ショッピングカード"}}));
    EXPECT_EQ(cards->count(), 1);
    EXPECT_EQ(mod.GakuDecimals(), 2);
    EXPECT_EQ(gaku->text(), QStringLiteral("1,234.00"));

    // A load of the settings alone takes the decimals as well.
    dm.WriteBookString(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"), QStringLiteral("0"));
    dm.LoadSetting(true);
    EXPECT_EQ(mod.GakuDecimals(), 0);
    EXPECT_EQ(gaku->text(), QStringLiteral("1,234"));

    // Once the edit module is gone a settings load leaves it alone.
    cards.reset();
    gaku.reset();
    {
        // The inner scope destroys this module before the next load; a link left in dm would then
        // call into a dead object.
        TEditMod second;
        BindEditMod(second, dm);
        // One card, because 131 is still hidden in the book.
        EXPECT_EQ(second.CreditList().size(), 1u);
    }
    EXPECT_TRUE(dm.LoadSetting(false));

    // Closing the book drops its cards from every list that shows them.
    TEditMod third;
    BindEditMod(third, dm);
    // Here the combo is created after the binding and must show the remaining card without a
    // further load.
    std::unique_ptr<QComboBox> thirdCards(third.CreateCmbCredit(nullptr));
    EXPECT_EQ(thirdCards->count(), 1);
    dm.MainConnectionClose();
    EXPECT_TRUE(third.CreditList().empty());
    EXPECT_EQ(thirdCards->count(), 0);
    FormatSettings().CurrencyDecimals = savedDecimals;
}

}  // namespace
