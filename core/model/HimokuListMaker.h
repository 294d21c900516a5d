#pragma once
// The category model of the open book: one record per classification and per
// live category, group or account, with closing-day and tax-rate histories,
// the classification table, the filtered record lists, the dictionaries from
// code to record and the three category trees (HimokuTree.h).
//
// THimokuListMaker builds it from plain rows of the tables HIMOKU, BUNRUI,
// ZEILIST and SIMEBILIST, whoever read them (a query on the book, or a client
// dataset). Everything is built into new containers first and takes the place
// of the previous model only when the whole build has succeeded, so a failed
// rebuild leaves the model that screens point into as it was. After a
// successful rebuild every pointer into the previous model is invalid.
// Main thread only.
#include "DefineUnit.h"
#include "HimokuTree.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// One row of HIMOKU. Null columns read as 0, False or an empty text, except
// ZEIRITU, which keeps its null.
struct THimokuRow {
    int CODE = 0;
    int POS = 0;
    QString NAME;
    int NODETYPE = 0;
    int BUNRUI = 0;
    int OYACODE = 0;
    zk::Currency SYOKIZAN;
    int SIMEBI = 0;
    int FURIKOMIBI = 0;
    int CYCLE = 0;
    int HOLIDAYSHIFT = 0;
    bool AUTOPAY = false;
    int AITECODE = 0;
    int SIMESHIFT = 0;
    int SIMEADDDAY = 0;
    int SIMEHOLIDAYSHIFT = 0;
    int ZEIATUKAI = 0;
    QVariant ZEIRITU;  // percent; null when none
    bool TOKUBETU = false;
    bool YOSANWARN = false;
    bool SYUSIHANDLE = false;
    bool VISIBLE = false;
    bool DELETED = false;
};

// One row of BUNRUI.
struct TBunruiRow {
    int CODE = 0;
    int SYUSIIDO = 0;
    int BU1 = 0;
    int BU2 = 0;
    int PARENT = 0;
    int BULEVEL = 0;
    bool DELETED = false;
};

// One row of ZEILIST.
struct TZeiListRow {
    int DATANO = 0;
    int HIMOKUCODE = 0;
    QDate STARTDATE;   // null: before every date
    QVariant ZEIRITU;  // percent; null when none
    bool DELETED = false;
};

// One row of SIMEBILIST.
struct TSimebiListRow {
    int DATANO = 0;
    int HIMOKUCODE = 0;
    QDate STARTDATE;
    QVariant SIMEBI;  // null when none
    bool DELETED = false;
};

// Every row the category model is built from; deleted rows may be included
// and are left out by the build.
struct THimokuBookRows {
    std::vector<THimokuRow> Himoku;
    std::vector<TBunruiRow> Bunrui;
    std::vector<TZeiListRow> ZeiList;
    std::vector<TSimebiListRow> SimebiList;
};

// What the build takes from the program's state.
struct THimokuListOptions {
    bool TokubetuShow = false;  // special records join the pick lists
    bool KouzaUse = true;       // accounts are in use
    // The book's value in the registry section "DataOpenNodes": codes of the
    // nodes to reopen, as comma text. Empty in ZumiDataSync.
    QString OpenNodes;
    // Called when a node of a category tree is opened or closed, by the user
    // or by a build; the data module stamps its last-update time with it.
    std::function<void()> ExpandChanged;
};

class THimokuListMaker {
public:
    THimokuListMaker() = default;

    // Rebuilds the whole category model and the three trees from the rows.
    // When it throws, the previous model is untouched.
    void HimokuListSet(const THimokuBookRows& rows, const THimokuListOptions& options);
    // Reads the rows with `load` (which may throw, e.g. a database error) and
    // rebuilds from them; the previous model stays when either step throws.
    void HimokuListSet(const std::function<THimokuBookRows()>& load, const THimokuListOptions& options);

    // Category code to its tax-rate history (pointing into ZeiLists), as of
    // this maker's last successful rebuild.
    QHash<int, PZeiList> HimokuZeiListDic;
};

// The root record: the data of every tree's top node.
extern THimokuData RootHimokuData;
// Every record: the classification records, then the live HIMOKU rows with
// code 99 or more. Lists, dictionaries and trees point into it.
extern THimokuArray HimokuRecords;
extern TPHimokuArray AllHimokuList;       // every record, hidden and special ones included
extern TPHimokuArray VisibleHimokuList;   // every visible record, special ones included
extern TPHimokuArray IriHimokuList;       // income; with accounts in use, then assets and liabilities
extern TPHimokuArray DeruHimokuList;      // expense; likewise
extern TPHimokuArray KouzaHimokuList;     // visible assets and liabilities without top classifications
extern TPHimokuArray IriOnlyHimokuList;   // visible income records only
extern TPHimokuArray DeruOnlyHimokuList;  // visible expense records only
extern QHash<int, PHimokuData> HimokuDic;     // code to record over VisibleHimokuList
extern QHash<int, PHimokuData> AllHimokuDic;  // code to record over AllHimokuList

// Empties the whole model and frees the trees (when the book is closed).
void FreeHimokuModel();

// The tax rate of the record on the date (today for a null date): Null
// without record or history, or when every entry starts later.
QVariant FindZeiritu(PHimokuData himoku, const QDate& date);
// FindZeiritu of the record, else of the expense root (code 2), else 0.
QVariant GetHimokuZeiritu(PHimokuData himoku, const QDate& date);
// GetHimokuZeiritu of the visible record of the code (none for an unknown
// or hidden code), as a number.
double GetZeirituByCode(int code, const QDate& date);
