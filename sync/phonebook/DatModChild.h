#pragma once
// Reading a phone book that came back from the phone (a file from outside):
// its identity in SETTING section "Data" and in-memory copies of the six
// tables a merge uses. The book is attached without running its database
// triggers and read in read-only transactions; nothing is ever written to it.
#include "Connection.h"

#include <QString>

#include <map>
#include <memory>

namespace zk::ds {
class TClientDataSet;
}

// Table name -> its rows, usable after the phone book is closed.
using TChildDataSets = std::map<QString, std::unique_ptr<zk::ds::TClientDataSet>>;

class TDatModChild {
public:
    TDatModChild();
    // Closes the connection.
    ~TDatModChild();
    TDatModChild(const TDatModChild&) = delete;
    TDatModChild& operator=(const TDatModChild&) = delete;

    // Connects to the phone book file as a local book of the InterBase form.
    // A file that is no book raises the engine's error.
    void OpenChildConnection(const QString& inFileName);
    // Reads DataBaseID, SYNC_REV, TerminalId, ParentDBId and ParentName; a
    // missing row gives an empty text, a missing or empty SYNC_REV 0, and a
    // SYNC_REV that is no whole number raises zk::EConvertError.
    void GetDataInfo();
    // HINMEI, SHOP and PERSON without the program's own rows (SYSTEM False),
    // with the columns a merge takes of them (CODE, NAME, SYSTEM and an
    // item's QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, those the book has), HIMOKU
    // from code 100 on in the order of the codes, SIWAKE_HEADER of receipts
    // (style 2) with the shop's name as SHOPNAME, SIWAKE of styles 1, 2 and 4 with HINMEINAME,
    // SHOPNAME and PERSONNAME. Money columns (DOUBLE PRECISION) read as
    // currency.
    TChildDataSets GetDataSetFromChild();

    QString ChildOyaID() const { return FChildOyaID; }
    QString DataName() const { return FDataName; }
    QString ChildDBId() const { return FChildDBId; }
    int SyncRev() const { return FSyncRev; }
    QString TerminalId() const { return FTerminalId; }
    QString ConnectionStr() const { return FConnectionStr; }
    zk::db::Connection& ChildConnection() { return FChildConnection; }

private:
    // Splits the connection string into the connection's parameters.
    void ChildConnectionBeforeConnect();

    zk::db::Connection FChildConnection;
    QString FConnectionStr;
    QString FChildOyaID;
    QString FDataName;
    QString FChildDBId;
    int FSyncRev = -1;
    QString FTerminalId;
};
