#pragma once
// The upkeep of the input assistant's pick lists, without a window: opening
// and deleting single pick-list or person rows, deleting one choice after
// the user's confirmation, the bulk copy, move and delete of many choices to
// or from another category, and registering a choice typed into the choice
// editor. Every question and message goes through the prompt.
#include "DefineUnit.h"

#include <QString>
#include <QVariant>

#include <functional>

class TDatMod;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

// ---- single rows (scratch dataset of the data module)

// The live row of the pick list (HINMEILIST or SHOPLIST) with these codes,
// editable with DATANO and the stamps as its key; a first-level entry has
// KOCODE 0.
void OpenListRow(TDatMod& dm, zk::ds::TClientDataSet& Dataset, const QString& TableName, int HimokuCode,
                 int KoCode, int OyaCode);
void OpenPersonRow(TDatMod& dm, zk::ds::TClientDataSet& Dataset, int Code);
// In one transaction: a person (table 6) becomes invisible, pick-list rows
// (7 HINMEILIST, 8 SHOPLIST) are soft-deleted. A failure rolls back and
// reaches the caller.
void DeleteListRows(TDatMod& dm, TTableNo TableNo, zk::ds::TClientDataSet& Dataset,
                    zk::ds::TDataSetProvider& Provider);

// Waits (at most a few seconds) until the book's list-change event has come
// back; nothing on a smartphone-form book, which posts none. Clear the flag
// with ClearListChanged before the write.
void ClearListChanged();
void WaitListChanged(TDatMod& dm);

// ---- one choice

struct TChoiceRef {
    TSelecterItem Item = siNon;
    int HimokuCode = 0;  // the list's category
    TDataStyle DataStyle = dsNon;
    int OyaHinmeiCode = 0, OyaShopCode = 0;  // the prepaid dialog's parents
    int Code = 0;  // the choice
    QString Name;
};

// Asks, then deletes the choice from the list's category (a person is
// hidden). True when a pick-list row was deleted and the list is to be
// rebuilt; a refused delete has been shown.
bool DeleteOneChoice(TDatMod& dm, const TChoiceRef& choice);

// ---- many choices

enum TBulkKind { bkDelete = 1, bkCopy = 2, bkMove = 3 };
// The choices of the candidate list (from its first row) after a question
// each, to the target category (copy and move) or away from the list's
// category (delete); a move copies and deletes in one transaction. True when
// the list is to be reopened (also after a failure, which is shown and
// rolled back whole).
bool SelectBulkExecute(TDatMod& dm, TBulkKind kind, TSelecterItem item, int listCode, int targetCode,
                       zk::ds::TClientDataSet& candidates);

// ---- the choice editor's registration

struct TChoiceEntry {
    TSelecterItem Item = siNon;
    int HimokuCode = -1;
    TDataStyle DataStyle = dsNon;
    bool ChildMode = false;  // a second-level entry under OyaCode
    int OyaCode = -1;
    QString Name;
    // Items only: as typed (empty: 0, or no rate).
    QString Gaku, Quantity, ZeiRitu;
    int ZeiAtukai = zaDontCare;
};
enum class TRegisterResult {
    Nothing,     // an empty name
    Refused,     // a message was shown; the dialog stays with what was typed
    Failed,      // the routine failed; shown, the dialog stays
    Registered,
};
TRegisterResult RegisterChoice(TDatMod& dm, const TChoiceEntry& entry);
// The tax rate typed into the editor: null when empty, false when unreadable.
bool ParseZeiRitu(const QString& text, QVariant& rate);
