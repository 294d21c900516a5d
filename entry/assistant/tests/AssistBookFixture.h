/*
 * Builds the test book and puts a TDatModSelecter on it for the assistant's tests. The base SetUp
 * prepares the book and dm, with MakeBook supplying the file: entry data first, then the rows of
 * AddAssistRows. After that, sel is created on dm, and TearDown drops it before the base cleans
 * up. OpenInterBaseForm swaps the open book for one of the other form in the middle of a test and
 * builds sel anew.
 */
#pragma once
// The entry book grown with what the input assistant's lists need, in the
// Firebird form and in the smartphone (InterBase) form, and an assistant data
// module on it.
//
// Added (both forms; readings made by the reading converter):
//   categories 141 精肉 and 142 お茶 in the new group 145 食材 (expense),
//   143 隠し費目 (hidden), the special account 144 特別預金;
//   items 901 牛肉 (980, tax included 8 %), 902 豚肉, 903 ひき肉 (a child of
//   牛肉 under 141), 904 緑茶, 905 麦茶 (a child of 緑茶 under 142),
//   906 珈琲豆 (used with 141 only through HIMOKU_HINMEILIST, debit side),
//   907 隠し品 (listed under 143), 908 特売50%肉 (141);
//   shops 901 八百屋 (141), 902 酒屋 (142) with the child 903 酒屋二号店,
//   904 コンビニ毎日 (receipt shops, 13) with the child 905 毎日駅前店;
//   persons 50 古い知人 and 205 佐藤 (the sample book has 101 共同).
#include "DatModSelecter.h"
#include "EntryBookFixture.h"

#include "AimaiConvert.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "DataUtility.h"
#include "HimokuTree.h"
#include "Query.h"

#include <QDir>

namespace zk::assisttest {

// The codes are fixed, so tests can compare against them directly, for instance expecting kBeef
// alone from a search.
inline constexpr int kMeat = 141, kTea = 142, kHidden = 143, kSpecial = 144, kFoodGroup = 145;
inline constexpr int kBeef = 901, kPork = 902, kMince = 903, kGreenTea = 904, kBarleyTea = 905, kBeans = 906,
                     kHiddenItem = 907, kSaleMeat = 908;
// Shop codes reuse the numbers of items: 901 is both kBeef and kGreengrocer. They belong to
// different tables, so a bare code means nothing without its list.
inline constexpr int kGreengrocer = 901, kLiquor = 902, kLiquor2 = 903, kConbini = 904, kConbiniEki = 905;
inline constexpr int kOldFriend = 50, kSato = 205, kKyoudou = 101;

// Uses plain INSERTs with fixed codes, so run it once on a book that does not have them yet. It
// opens a connection of its own from the path.
inline void AddAssistRows(const QString& path)
{
    zk::db::ConnectionParams p;
    p.database = path;
    zk::db::Connection c(p);
    c.open();
    // Makes a fresh query for each statement and binds the values by name, so a null QVariant can
    // stand for SQL NULL.
    auto run = [&c](const QString& text, const QVariantMap& params = {}) {
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    };
    const QString himoku = QStringLiteral(
        "INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE, STARTDATE, "
        "SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT, SIMEADDDAY, "
        "SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, VISIBLE, SYSTEM, DELETED, "
        "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:CODE, :POS, :NAME, :AIMAI, '', :NODE, :BUNRUI, :OYA, 0, "
        "'1980-01-01', 0, 31, -1, -1, 0, False, 100, 0, 0, 0, 1, NULL, :TOKU, True, False, :VIS, False, False, 0, "
        "'SYSTEM', '2014-01-01 00:00:00')");
    struct Cat {
        int code, pos;
        const char16_t* name;
        int node, bunrui, oya;
        bool toku, vis;
    };
    // Group 145 is inserted ahead of the two categories that name it as their OYACODE. The values
    // follow the order of Cat: 精肉 is code 141, position 1, node type 60, BUNRUI 2, parent 145, not
    // special, visible.
    for (const Cat& k : {Cat{kFoodGroup, 20, u"食材", 50, 2, 2, false, true}, Cat{kMeat, 1, u"精肉", 60, 2, kFoodGroup, false, true},
                         Cat{kTea, 2, u"お茶", 60, 2, kFoodGroup, false, true},
                         Cat{kHidden, 21, u"隠し費目", 60, 2, 2, false, false},
                         Cat{kSpecial, 9, u"特別預金", 60, 55, 51, true, true}}) {
        const QString name = QString::fromUtf16(k.name);
        run(himoku, {{"CODE", k.code}, {"POS", k.pos}, {"NAME", name}, {"AIMAI", GetAimaiText(name)},
                     {"NODE", k.node}, {"BUNRUI", k.bunrui}, {"OYA", k.oya}, {"TOKU", k.toku}, {"VIS", k.vis}});
    }
    const QString hinmei = QStringLiteral(
        "INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, UPDATEUSER, "
        "UPDATETIME) VALUES (:CODE, :NAME, :AIMAI, :Q, :GAKU, :ZEI, :RATE, False, False, 'SYSTEM', "
        "'2014-01-01 00:00:00')");
    struct Item {
        int code;
        const char16_t* name;
        double q;
        int gaku, zei;
        QVariant rate;
    };
    // 牛肉 has price 980, ZEIATUKAI 1 and rate 8, and is the one item with a rate; the others pass a
    // null QVariant and store NULL. The name 特売50%肉 holds a percent sign, which is a wildcard in
    // SQL LIKE and starts a placeholder in QString::arg.
    for (const Item& i : {Item{kBeef, u"牛肉", 1, 980, 1, 8}, Item{kPork, u"豚肉", 0, 0, 3, QVariant()},
                          Item{kMince, u"ひき肉", 2, 450, 2, QVariant()}, Item{kGreenTea, u"緑茶", 1, 0, 0, QVariant()},
                          Item{kBarleyTea, u"麦茶", 1, 0, 3, QVariant()}, Item{kBeans, u"珈琲豆", 1, 0, 3, QVariant()},
                          Item{kHiddenItem, u"隠し品", 1, 0, 3, QVariant()},
                          Item{kSaleMeat, u"特売50%肉", 1, 0, 3, QVariant()}}) {
        const QString name = QString::fromUtf16(i.name);
        run(hinmei, {{"CODE", i.code}, {"NAME", name}, {"AIMAI", GetAimaiText(name)}, {"Q", i.q}, {"GAKU", i.gaku},
                     {"ZEI", i.zei}, {"RATE", i.rate}});
    }
    const QString shop = QStringLiteral(
        "INSERT INTO SHOP (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES (:CODE, :NAME, "
        ":AIMAI, False, False, 'SYSTEM', '2014-01-01 00:00:00')");
    struct Named {
        int code;
        const char16_t* name;
    };
    for (const Named& s : {Named{kGreengrocer, u"八百屋"}, Named{kLiquor, u"酒屋"}, Named{kLiquor2, u"酒屋二号店"},
                           Named{kConbini, u"コンビニ毎日"}, Named{kConbiniEki, u"毎日駅前店"}}) {
        const QString name = QString::fromUtf16(s.name);
        run(shop, {{"CODE", s.code}, {"NAME", name}, {"AIMAI", GetAimaiText(name)}});
    }
    const QString person = QStringLiteral(
        "INSERT INTO PERSON (CODE, NAME, AIMAI, VISIBLE, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES (:CODE, "
        ":NAME, :AIMAI, True, False, False, 'SYSTEM', '2014-01-01 00:00:00')");
    for (const Named& s : {Named{kOldFriend, u"古い知人"}, Named{kSato, u"佐藤"}}) {
        const QString name = QString::fromUtf16(s.name);
        run(person, {{"CODE", s.code}, {"NAME", name}, {"AIMAI", GetAimaiText(name)}});
    }
    // A first-level entry has ko 0; a child row repeats its parent's code in oya. So (141, 901, 0)
    // lists 牛肉 and (141, 901, 903) puts ひき肉 beneath it.
    auto list = [&](const char* table, int himoku, int oya, int ko) {
        run(QStringLiteral("INSERT INTO %1 (HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, UPDATETIME) "
                           "VALUES (:H, :O, :K, True, False, 'SYSTEM', '2014-01-01 00:00:00')")
                .arg(QString::fromLatin1(table)),
            {{"H", himoku}, {"O", oya}, {"K", ko}});
    };
    list("HINMEILIST", kMeat, kBeef, 0);
    list("HINMEILIST", kMeat, kPork, 0);
    list("HINMEILIST", kMeat, kSaleMeat, 0);
    // ひき肉 gets no row with KOCODE 0, so the first level of category 141 holds just 901, 902 and
    // 908. A test that counts first-level entries depends on this.
    list("HINMEILIST", kMeat, kBeef, kMince);
    list("HINMEILIST", kTea, kGreenTea, 0);
    list("HINMEILIST", kTea, kGreenTea, kBarleyTea);
    list("HINMEILIST", kHidden, kHiddenItem, 0);
    list("SHOPLIST", kMeat, kGreengrocer, 0);
    list("SHOPLIST", kTea, kLiquor, 0);
    list("SHOPLIST", kTea, kLiquor, kLiquor2);
    list("SHOPLIST", 13, kConbini, 0);
    list("SHOPLIST", 13, kConbini, kConbiniEki);
    // 珈琲豆 has no HINMEILIST row at all; this row is its one link to category 141.
    run(QStringLiteral("INSERT INTO HIMOKU_HINMEILIST (HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER, UPDATETIME) "
                       "VALUES (:H, True, :I, 'SYSTEM', '2014-01-01 00:00:00')"),
        {{"H", kMeat}, {"I", kBeans}});
    c.close();
}

class AssistBookFixture : public zk::entrytest::EntryBookFixture {
protected:
    void SetUp() override
    {
        // These settings are shared state that outlives a test, so they are put back both before
        // the base SetUp and again in TearDown.
        CommonState().SetCodeInput(false);
        CommonState().SetAsist2Moji(false);
        EntryBookFixture::SetUp();
        // A failed ASSERT in the base leaves only the base function, so the failure has to be
        // checked here before sel is built on dm.
        if (HasFatalFailure()) return;
        sel = std::make_unique<TDatModSelecter>(dm);
    }
    void TearDown() override
    {
        // sel was built on dm, so it must go before the base TearDown.
        sel.reset();
        CommonState().SetCodeInput(false);
        CommonState().SetAsist2Moji(false);
        EntryBookFixture::TearDown();
    }
    bool MakeBook(const QString& bookFile) override
    {
        // AddEntryData runs before AddAssistRows, and both work on the path handed to the
        // callback, not on bookFile.
        return zk::test::CopyTemplateFile(
            QStringLiteral("assist-book.fdb"),
            [](const QString& path) {
                AddEntryData(path);
                AddAssistRows(path);
            },
            bookFile);
    }
    // Closes the book and opens the same rows in the smartphone form.
    void OpenInterBaseForm()
    {
        // Both modules are dropped before the book is logged out. A failed ASSERT further down
        // leaves only this helper, with sel still null, so a test should check for a fatal failure
        // after calling it.
        sel.reset();
        mod.reset();
        dm.LogOut(false, true);
        const QString ib = folder.file(QStringLiteral("スマホ.fdb"));
        ASSERT_TRUE(zk::test::CopyTemplateFile(
            QStringLiteral("assist-book-ib.fdb"),
            [](const QString& path) {
                // A failed copy becomes an exception, so AddAssistRows does not run on a missing
                // book. AddEntryData is not called for this form.
                if (!zk::test::CopyNewBook(path, ovInterbase2020)) throw zk::Exception(QStringLiteral("no IB book"));
                AddAssistRows(path);
            },
            ib));
        file = ib;
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, ib, true));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm.InterBase());
        // Questions asked while the book was opening are forgotten, so a test sees only what its
        // own steps ask.
        prompt.asked.clear();
        Fresh();
        sel = std::make_unique<TDatModSelecter>(dm);
    }
    // The codes of a dataset's rows, in order.
    static QList<int> codes(zk::ds::TClientDataSet& ds)
    {
        // Reads through a cloned cursor, so the current row of the dataset under test does not
        // move. A closed dataset gives an empty list, the same as one without rows.
        QList<int> out;
        if (!ds.Active()) return out;
        zk::ds::TClientDataSet c;
        c.CloneCursor(ds);
        for (c.First(); !c.Eof(); c.Next()) out << c.FieldByName(QStringLiteral("CODE")).AsInteger();
        return out;
    }

    // Null until SetUp has succeeded, and again after TearDown.
    std::unique_ptr<TDatModSelecter> sel;
};

}  // namespace zk::assisttest
