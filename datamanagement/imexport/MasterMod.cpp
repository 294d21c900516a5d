/*
 * Sets up six client datasets over one shared provider: two whose fields are defined here, for new
 * journal lines and vouchers, and four that read the book's name tables. RefreshMaster loads the
 * name tables, CreateEmptySiwake readies the other two to be filled, and ApplyTable sends a
 * table's changes to the book. The provider works on the data module's main connection and main
 * transaction, so that module must outlive this object, and committing or rolling back is left to
 * the caller.
 */
#include "MasterMod.h"

#include "DatMod.h"
#include "Delta.h"
#include "ProjectUtil.h"

#include <QDateTime>

using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

namespace {

// The fields are defined by hand so that CreateDataSet can make the table without reading the
// book. The same dataset also selects * from SIWAKE, so names and types have to follow that
// table's columns.
void defineSiwake(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("GYONO"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("KARICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("KASICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("QUANTITY"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("ZEIATUKAI"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("ZEIRITU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("HINMEICODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("SHOPCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("PERSONCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("RESERVED"), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("RECEIPTNO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECKIND"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("STYLE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("ORIGIN"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("CREDITGETUDO"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("PAYGETUDO"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("PAYDATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("PAYKIND"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("RESERVEGETUDO"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("FIXED"), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("DELETED"), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("IDENTKEY"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime);
}

// The voucher counterpart of defineSiwake, under the same condition: the fields follow the columns
// of SIWAKE_HEADER.
void defineHeader(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("HIMOKUCODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("SHOPCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("STYLE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("ORIGIN"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("GETUDO"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("RECKIND"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("DELETED"), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("IDENTKEY"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime);
}

// The limit is inclusive and is copied into the predicate, which outlives this call. A NULL code
// reads as 0 and is therefore hidden by the limits used below.
zk::ds::TFilterPredicate codeFrom(int first)
{
    return [first](const zk::ds::TRecordRef& r) { return r.Value(QStringLiteral("CODE")).toInt() >= first; };
}

}  // namespace

// Only prepares the datasets; no table is opened here, so a lookup needs RefreshMaster first.
TMasterMod::TMasterMod(TDatMod& dm) : m_dm(dm)
{
    m_prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    defineSiwake(SiwakeTbl);
    defineHeader(SiwakeHeaderTbl);
    SiwakeTbl.SetCommandText(QStringLiteral("SELECT * FROM SIWAKE"));
    SiwakeHeaderTbl.SetCommandText(QStringLiteral("SELECT * FROM SIWAKE_HEADER"));
    HimokuTbl.SetCommandText(QStringLiteral("SELECT * FROM HIMOKU"));
    HinmeiTbl.SetCommandText(QStringLiteral("SELECT * FROM HINMEI"));
    ShopTbl.SetCommandText(QStringLiteral("SELECT * FROM SHOP"));
    PersonTbl.SetCommandText(QStringLiteral("SELECT * FROM PERSON"));
    for (TClientDataSet* t : {&SiwakeTbl, &HimokuTbl, &HinmeiTbl, &ShopTbl, &PersonTbl, &SiwakeHeaderTbl})
        t->SetProvider(m_prv.get());
    // Categories start at 99, the other three tables at 101: category 99 is still seen, item 100
    // is not.
    HimokuTbl.SetFilter(codeFrom(99));
    HinmeiTbl.SetFilter(codeFrom(101));
    ShopTbl.SetFilter(codeFrom(101));
    PersonTbl.SetFilter(codeFrom(101));
    HimokuTbl.SetFiltered(true);
}

// The tables are closed while the provider still exists: m_prv is declared after them and so is
// destroyed before them.
TMasterMod::~TMasterMod()
{
    CloseMaster();
    SiwakeTbl.Close();
    SiwakeHeaderTbl.Close();
}

// Closing first drops the rows held, so that Open fetches the book's present ones.
void TMasterMod::RefreshMaster()
{
    for (TClientDataSet* t : {&HimokuTbl, &HinmeiTbl, &ShopTbl, &PersonTbl}) {
        t->Close();
        t->Open();
    }
}

void TMasterMod::CloseMaster()
{
    for (TClientDataSet* t : {&HimokuTbl, &HinmeiTbl, &ShopTbl, &PersonTbl}) t->Close();
}

// Not a no-op when `on` equals the present value: after construction only the category filter is
// on, so writing true switches on the other three as well.
void TMasterMod::SetNoSystem(bool on)
{
    FNoSystem = on;
    for (TClientDataSet* t : {&HimokuTbl, &HinmeiTbl, &ShopTbl, &PersonTbl}) t->SetFiltered(on);
}

// Both tables are emptied together, so lines and vouchers of an earlier import cannot mix with the
// new ones.
void TMasterMod::CreateEmptySiwake()
{
    for (TClientDataSet* t : {&SiwakeTbl, &SiwakeHeaderTbl}) {
        t->Close();
        t->CreateDataSet();
    }
}

void TMasterMod::ApplyTable(TClientDataSet& table, const QString& tableName)
{
    // A table that is closed or has no changes is left alone, so callers need not check before the
    // call.
    if (!table.Active() || table.ChangeCount() == 0) return;
    // The provider serves all six tables, so the target has to be named before each apply;
    // otherwise the rows would go to the table named last.
    m_prv->SetUpdateTableName(tableName);
    zk::ds::TDeltaDataSet delta = table.Delta();
    m_prv->ApplyUpdates(delta, 0);
}

// Writes into the table's current row, so the new row must already be there. The other fields,
// code and name among them, are left to the caller.
void TMasterMod::MasterNewRecordSet(TClientDataSet& table)
{
    table.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    // Fetched anew on each call, so rows do not share a key taken once.
    table.FieldByName(QStringLiteral("IDENTKEY")).SetValue(MakeIdentKey());
    table.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(QStringLiteral("Dummy"));
    table.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
}
