#pragma once
// The sample book with the categories the entry tests need, and an entry
// model on it whose datasets are filled in memory the way a load leaves them.
//
// Added to the sample book (a template made once per test run, copied per test):
//   101 食費 becomes a group with the children 134 食料品 and 135 飲料;
//   136 新聞, an expense category with its own rate 8 from 2019-10-01;
//   137 通販, an expense category with tax added;
//   the item 286 缶コーヒー presets quantity 2 and tax included at 8 (its amount is 130).
// The sample book already has cash 100, bank 124, the cards 126 and 131
// repaid automatically from 124, the prepaid accounts 127 and 130, expense
// categories with tax included (112 without), income categories 118..121 and
// 133, and the expense root's rates 8 from 2014-04-01 and 10 from 2019-10-01.
//
// Other folders' tests include this header and extend the fixture; their
// CMake adds this folder and core/datamodule/tests to the include path.
#include "ClientDataSet.h"
#include "CommonState.h"
#include "MeisaiDatMod.h"
#include "OpenBookFixture.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

namespace zk::entrytest {

inline constexpr int kCash = 100, kBank = 124, kCard = 126, kCard2 = 131, kPrepaid = 127;
inline constexpr int kFood = 101, kGroceries = 134, kDrinks = 135, kNewspaper = 136, kMailOrder = 137;
inline constexpr int kClothes = 103, kMedical = 112, kWages = 118;
inline constexpr int kCannedCoffee = 286;

// One journal line as stored. Codes, amounts and dates left at 0 or null are
// empty; `more` holds any other column (or display field) by name.
struct TestLine {
    int DataNo = 0;
    int Kari = 0;
    int Kasi = 0;
    qint64 Kingaku = 0;  // whole units
    int Style = dsNormal;
    int Origin = ogDeru;
    QDate Date;
    QVariantMap more;
};

// The events of a dataset and of its fields, off for the life of the scope:
// a provider's fill runs none of them either.
class EventsOff {
public:
    explicit EventsOff(zk::ds::TClientDataSet& ds)
        : m_ds(ds),
          m_slots{&ds.BeforeOpen,  &ds.AfterOpen,   &ds.BeforeClose,  &ds.AfterClose,  &ds.BeforeInsert,
                  &ds.AfterInsert, &ds.BeforeEdit,  &ds.AfterEdit,    &ds.BeforePost,  &ds.AfterPost,
                  &ds.BeforeCancel, &ds.AfterCancel, &ds.BeforeDelete, &ds.AfterDelete, &ds.BeforeScroll,
                  &ds.AfterScroll, &ds.OnNewRecord}
    {
        for (auto* slot : m_slots) m_saved.push_back(std::exchange(*slot, nullptr));
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField& f = ds.Fields(i);
            m_fields.push_back({std::exchange(f.OnChange, nullptr), std::exchange(f.OnValidate, nullptr)});
        }
    }
    ~EventsOff()
    {
        for (size_t i = 0; i < m_slots.size(); ++i) *m_slots[i] = std::move(m_saved[i]);
        for (int i = 0; i < m_ds.FieldCount() && size_t(i) < m_fields.size(); ++i) {
            m_ds.Fields(i).OnChange = std::move(m_fields[size_t(i)].change);
            m_ds.Fields(i).OnValidate = std::move(m_fields[size_t(i)].validate);
        }
    }
    EventsOff(const EventsOff&) = delete;
    EventsOff& operator=(const EventsOff&) = delete;

private:
    struct FieldEvents {
        zk::ds::TFieldNotifyEvent change, validate;
    };
    zk::ds::TClientDataSet& m_ds;
    std::vector<zk::ds::TDataSetNotifyEvent*> m_slots;
    std::vector<zk::ds::TDataSetNotifyEvent> m_saved;
    std::vector<FieldEvents> m_fields;
};

// Puts rows into a new empty in-memory dataset with no event running and
// merges them, so they stand as read from the book.
inline void PutRows(zk::ds::TClientDataSet& ds, const std::vector<QVariantMap>& rows)
{
    EventsOff off(ds);
    ds.Close();
    ds.CreateDataSet();
    for (const QVariantMap& row : rows) {
        ds.Append();
        for (auto it = row.begin(); it != row.end(); ++it) ds.FieldByName(it.key()).SetValue(it.value());
        ds.Post();
    }
    ds.MergeChangeLog();
    ds.First();
}

class EntryBookFixture : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        if (HasFatalFailure()) return;
        Fresh();
    }
    // The sample book with the additions above, made once per test run.
    bool MakeBook(const QString& bookFile) override
    {
        return zk::test::CopyTemplateFile(QStringLiteral("entry-book.fdb"), AddEntryData, bookFile);
    }
    static void AddEntryData(const QString& path)
    {
        if (!zk::test::CopyNewBook(path)) throw zk::Exception(QStringLiteral("no new book to start from"));
        zk::db::ConnectionParams p;
        p.database = path;
        zk::db::Connection c(p);
        c.open();
        auto run = [&c](const QString& text, const QVariantMap& params = {}) {
            zk::db::Query q(c);
            q.setSql(text);
            for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
            q.execute();
        };
        const QString insert = QStringLiteral(
            "INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE, STARTDATE, "
            "SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT, SIMEADDDAY, "
            "SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, VISIBLE, SYSTEM, DELETED, "
            "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:CODE, :POS, :NAME, '', '', 60, 2, :OYA, 0, '1980-01-01', 0, "
            "31, -1, -1, 0, False, 100, 0, 0, 0, :ZEI, NULL, False, True, False, True, False, False, 0, 'SYSTEM', "
            "'2014-01-01 00:00:00')");
        struct Cat {
            int code, pos;
            const char16_t* name;
            int oya, zei;
        };
        for (const Cat& cat : {Cat{kGroceries, 1, u"食料品", kFood, 1}, Cat{kDrinks, 2, u"飲料", kFood, 1},
                               Cat{kNewspaper, 18, u"新聞", 2, 1}, Cat{kMailOrder, 19, u"通販", 2, 2}})
            run(insert, {{"CODE", cat.code}, {"POS", cat.pos}, {"NAME", QString::fromUtf16(cat.name)},
                         {"OYA", cat.oya}, {"ZEI", cat.zei}});
        run(QStringLiteral("UPDATE HIMOKU SET NODETYPE = 50 WHERE CODE = 101"));
        run(QStringLiteral("INSERT INTO ZEILIST (DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, "
                           "UPDATETIME) VALUES (4, 136, '2019-10-01', 8, False, 'SYSTEM', '2019-01-01 00:00:00')"));
        run(QStringLiteral("UPDATE HINMEI SET QUANTITY = 2, ZEIATUKAI = 1, ZEIRITU = 8 WHERE CODE = 286"));
        c.close();
    }
    void TearDown() override
    {
        mod.reset();
        CommonState().SetMainLockDate(QDate());
        OpenBookFixture::TearDown();
    }

    // A new model on the same book, no lock date and no questions asked: the
    // start of each case of a table (nothing here writes to the book).
    void Fresh()
    {
        mod.reset();
        CommonState().SetMainLockDate(QDate());
        prompt.asked.clear();
        prompt.answers.clear();
        sums.clear();
        mod = std::make_unique<TMeisaiDatMod>(dm);
        mod->OnAfterMeisaiCalcSum = [this](TMeisaiGoukei& g) { sums.push_back(g); };
    }

    // The page kind, its own origin and the voucher style of a screen.
    void Page(TSyuSiIdo page, TDataStyle style)
    {
        mod->SetSyuSiIdo(page);
        mod->SetOrigin(TOrigin(page));
        mod->SetDataStyle(style);
    }
    // Direct entry of a day and a category (or group) with the partner
    // account new lines take, as the direct-entry load sets them.
    void Direct(TSyuSiIdo page, int category, const QDate& day, int partner = kCash)
    {
        Page(page, dsNormal);
        mod->SetNormalDate(day);
        mod->SetNormalHimokuCODE(category);
        mod->SetRecAiteCODE(partner);
    }
    // A voucher of the style with its header and its voucher-list row as a
    // load leaves them, and the keys the opened voucher gives. A DataNo
    // below 0 stands for a new voucher.
    void Voucher(TSyuSiIdo page, TDataStyle style, int dataNo, int account, const QDate& date,
                 const QVariantMap& more = {})
    {
        Page(page, style);
        QVariantMap row{{"DATANO", dataNo},
                        {"RECDATE", date},
                        {"STYLE", int(style)},
                        {"ORIGIN", int(page)},
                        {"GETUDO", QDate(date.year(), date.month(), 1)},
                        {"RECKIND", 1},
                        {"DELETED", false},
                        {"IDENTKEY", 7},
                        {"UPDATEUSER", QStringLiteral("tester")},
                        {"UPDATETIME", QDateTime(date, QTime(12, 0))}};
        if (account > 0) row.insert("HIMOKUCODE", account);
        row.insert(more);
        PutRows(mod->ReceiptListClt, {row});
        mod->ReceiptListCltAfterOpen(mod->ReceiptListClt);
        PutRows(mod->SiwakeHeaderClt, {row});
        mod->SiwakeHeaderCltAfterOpen(mod->SiwakeHeaderClt);
        mod->SetCurrentNendo(date.year());
        mod->SetCurrentGetudo(date.month());
        mod->SetNormalDate(date);
        mod->SetKouzaCODE(account > 0 ? account : -1);
        mod->SetRecAiteCODE(mod->DefaultReceiptAiteCODE() > 0 ? mod->DefaultReceiptAiteCODE() : kCash);
        mod->SetReceiptNo(dataNo);
        mod->SetShopCODE(style == dsReceipt ? row.value("SHOPCODE", -1).toInt() : -1);
        mod->SetSimeBiCODE(account > 0 ? account : int(page));
        if ((style == dsBill || style == dsPrePayed) && account >= 1) mod->SetDenpyoInfo(account);
        else mod->CalcCurrentGetudoStartEnd();
    }
    // The lines as a load leaves them: display-only fields filled, the
    // header's totals computed, nothing pending.
    void Lines(const std::vector<TestLine>& lines)
    {
        std::vector<QVariantMap> rows;
        for (const TestLine& l : lines) {
            QVariantMap r{{"DATANO", l.DataNo},
                          {"RECDATE", l.Date.isValid() ? QVariant(l.Date) : QVariant(mod->NormalDate())},
                          {"GYONO", 1},
                          {"STYLE", l.Style},
                          {"ORIGIN", l.Origin},
                          {"RESERVED", false},
                          {"FIXED", false},
                          {"DELETED", false},
                          {"RECKIND", 1},
                          {"RECEIPTNO", l.Style == dsNormal ? 0 : mod->ReceiptNo()},
                          {"IDENTKEY", l.DataNo},
                          {"UPDATEUSER", QStringLiteral("tester")},
                          {"UPDATETIME", QDateTime(QDate(2024, 1, 1), QTime(9, 0))}};
            if (l.Kari) r.insert("KARICODE", l.Kari);
            if (l.Kasi) r.insert("KASICODE", l.Kasi);
            if (l.Kingaku) r.insert("KINGAKU", QVariant::fromValue(zk::Currency::fromInt(l.Kingaku)));
            r.insert(l.more);
            rows.push_back(r);
        }
        mod->CloseMeisai();
        PutRows(mod->MeisaiClt, rows);
        mod->MeisaiCltAfterOpen(mod->MeisaiClt);
        mod->SetMeisaiCltData();
        if (mod->SiwakeHeaderClt.Active()) {
            mod->MeisaiCalcSum();
            mod->SiwakeHeaderClt.MergeChangeLog();
            mod->ReceiptListClt.MergeChangeLog();
        }
        sums.clear();
    }
    // The current line's value of a field.
    QVariant at(const char* field) const { return mod->MeisaiClt.FieldByName(QString::fromLatin1(field)).Value(); }
    // Moves the grid's cursor to the line with that DATANO.
    void go(int dataNo)
    {
        ASSERT_TRUE(mod->MeisaiClt.Locate(QStringLiteral("DATANO"), dataNo)) << dataNo;
    }
    // A field of every line of the grid's cursor, in display order.
    QVariantList values(const char* field)
    {
        QVariantList v;
        zk::ds::TClientDataSet all;
        all.CloneCursor(mod->MeisaiClt);
        for (all.First(); !all.Eof(); all.Next()) v << all.FieldByName(QString::fromLatin1(field)).Value();
        return v;
    }

    std::unique_ptr<TMeisaiDatMod> mod;
    std::vector<TMeisaiGoukei> sums;  // every OnAfterMeisaiCalcSum call since the lines were put in
};

}  // namespace zk::entrytest
