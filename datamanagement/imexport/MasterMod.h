#pragma once
// In-memory copies of the book's name tables (categories and accounts,
// items, shops, persons) for turning codes into names on export and names
// into codes on import, and the empty journal-line and voucher tables the
// import fills before it applies them to the book in one transaction.
//
// The master tables hold every row, deleted and system rows included; the
// filters limit what a lookup sees. With NoSystem (the default) the
// category table shows codes 99 and above; the other three filters exist
// but are off until NoSystem is written.
#include "ClientDataSet.h"
#include "Provider.h"

#include <memory>

class TDatMod;

class TMasterMod {
public:
    explicit TMasterMod(TDatMod& dm);
    ~TMasterMod();
    TMasterMod(const TMasterMod&) = delete;
    TMasterMod& operator=(const TMasterMod&) = delete;

    zk::ds::TClientDataSet SiwakeTbl;
    zk::ds::TClientDataSet HimokuTbl;
    zk::ds::TClientDataSet HinmeiTbl;
    zk::ds::TClientDataSet ShopTbl;
    zk::ds::TClientDataSet PersonTbl;
    zk::ds::TClientDataSet SiwakeHeaderTbl;

    zk::ds::TDataSetProvider& CommonPrv() { return *m_prv; }
    TDatMod& DatMod() { return m_dm; }

    // Closes and reads the four master tables again.
    void RefreshMaster();
    void CloseMaster();
    bool NoSystem() const { return FNoSystem; }
    void SetNoSystem(bool on);

    // The journal-line and voucher tables, closed and made empty (no read).
    void CreateEmptySiwake();
    // Writes a table's pending changes through the shared provider in the
    // caller's transaction; the first failed row raises.
    void ApplyTable(zk::ds::TClientDataSet& table, const QString& tableName);

    // Defaults of a new row of a master table.
    static void MasterNewRecordSet(zk::ds::TClientDataSet& table);

private:
    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;
    bool FNoSystem = true;
};
