#pragma once
// Plain routines every screen shares: category codes to category data over
// the lists and dictionaries of the category model, display texts of grid
// fields, item, shop and person names to codes and back (registering new
// names on the way), the pick lists of the input assistant, and the payment
// dates of credit cards. The calendar days are in DataUtilityHoliday.h.
//
// The database routines take the one data module of the program and run on
// its transaction when one is active; where a routine commits or rolls back
// itself, its comment says so. Main thread only.
#include "DatMod.h"
#include "DataUtilityHoliday.h"
#include "DefineUnit.h"

#include <QDate>
#include <QString>
#include <QVariant>

class TTree;
namespace zk::ds {
class TClientDataSet;
}

// ---------------------------------------------------------------------------
// Category look-ups (in memory)

// The first leaf (NodeType 60) named `name`; else the first group with code
// 100 or above of that name; else -1 (also for an empty array).
int GetHimokuCodeByName(const QString& name, const TPHimokuArray& list);
// The same in the list of the entry kind (ssNon: the visible list of all
// kinds); -1 for another kind.
int GetHimokuCodeBySyuSi(const QString& name, TSyuSiIdo syuSiIdo);
// The element with the code; null when absent.
PHimokuData FindHimokuData(int code, const TPHimokuArray& list);
// Pos of the element, -1 when absent (so it doubles as an existence test).
int GetHimokuPos(int code, const TPHimokuArray& list);
QString GetHimokuNameOf(int code, const TPHimokuArray& list);  // empty when absent
bool GetHimokuKari(int code, const TPHimokuArray& list);       // True when absent
int GetHimokuAiteCode(int code, const TPHimokuArray& list);    // -1 when absent
// Data of the first node of the tree's node list with the code; null when
// absent or without a tree.
PHimokuData GetTreeHimokuData(int code, const TTree* tree);
int GetTreeAiteCode(int code, const TTree* tree);          // -1 when absent
TZeiAtukai GetTreeZeiatukai(int code, const TTree* tree);  // zaDontCare when absent
// Look-ups in the visible dictionary and in the one of all categories.
bool TryGetHimokuData(int code, PHimokuData& data);
bool TryGetHimokuDataAll(int code, PHimokuData& data);
// The entry kind of the category's first classification (visible ones / all
// ones); ssNon when absent.
TSyuSiIdo GetSyuSiIdo(int code);
TSyuSiIdo GetSyuSiIdoAll(int code);
TBunrui1 GetBunrui1(int code);  // over all categories, bu1Non when absent
TBunrui2 GetBunrui2(int code);  // over visible categories, bu2Non when absent
// The paying account over all categories; 100 (cash) when absent.
int GetHimokuAiteCodeAll(int code);
// A visible credit card with automatic repayment.
bool IsCreditAutoPay(int code);
bool IsInCodeList(int code, const TCodeList& list);
// Income and expense roots close on the same day and shift, and neither has
// a closing-day history.
bool IsSameIriDeruSimebi();
// The roots of income and expense and every account close like the income
// root, none has a closing-day history, and nothing above code 99 is special.
bool IsSimpleSimebi();
// Classification code 0 ssNon, 1 ssIri, 2 ssDeru, any other ssKouza.
TSyuSiIdo BunruiToSyuSiIdo(int bunrui);
TSyuSiIdo Bunrui1ToSyuSiIdo(TBunrui1 bu1);
// Of the classification's row in BunruiTable (zero values outside it).
TBunrui1 GetBu1(int bunrui);
TBunrui2 GetBu2(int bunrui);
THimokuBunrui GetBunruiParent(int bunrui);
// The debit or credit side of the classification's second classification.
TKariKasi GetBunruiKari(int bunrui);

// ---------------------------------------------------------------------------
// Display texts of grid fields (TField::OnGetText handlers)

void HimokuFieldGetText(TField& sender, QString& text, bool displayText);
void ZeiatukaiGetText(TField& sender, QString& text, bool displayText);
void PayKindGetText(TField& sender, QString& text, bool displayText);
void OriginGetText(TField& sender, QString& text, bool displayText);
void FixedGetText(TField& sender, QString& text, bool displayText);

// ---------------------------------------------------------------------------
// Names and codes in the book. `table` is a master table: 3 HIMOKU, 4 HINMEI,
// 5 SHOP, 6 PERSON (another number raises zk::EAssertionFailed where a
// table is read). Codes up to 100 (HIMOKU: below 100) are the program's own.

// BUNRUI of the live HIMOKU row; 0 when none.
int GetHimokuBunruiDB(TDatMod& dm, int code);
// The live row's name. Empty for code 0; for a missing row empty with
// `userCodesOnly`, otherwise "不明なコード:" and the code.
QString GetMasterName(TDatMod& dm, TTableNo table, int code, bool userCodesOnly);
QString GetHimokuName(TDatMod& dm, int code);
QString GetHinmeiName(TDatMod& dm, int code);
QString GetShopName(TDatMod& dm, int code);
QString GetPersonName(TDatMod& dm, int code);
// A live user row of that code exists.
bool ExistsMasterCode(TDatMod& dm, TTableNo table, int code);
// NAME of the dataset's row with that CODE, "不明なコード:" and the code
// when none; empty for 0.
QString LookupCodeName(zk::ds::TClientDataSet& dataSet, int code);
// The code of a live row of that name that a user may pick: 0 for an empty
// name, -1 when none. When several codes carry the name, the user is warned
// and the smallest is returned.
int GetMasterCodeByName(TDatMod& dm, TTableNo table, const QString& name);
// The item's defaults. Without a live item: code -1, quantity 1, no amount,
// zaDontCare, rate 0. The name is not read. A rate the item does not have
// stays null.
void GetHinmeiRec(TDatMod& dm, int code, THinmeiRec& rec);
// The current row of an item dataset; a closed or empty one gives code 0.
void HinmeiRecFromDataSet(zk::ds::TClientDataSet& dataSet, THinmeiRec& rec);

// The code of the live user item, shop or person of that name, -1 when none;
// nothing is written. 0 for an empty name or another table.
int AskMasterCode(TDatMod& dm, TTableNo table, const QString& name);
// The code of that name, creating the row when there is none (an existing
// item keeps its defaults; a new person stays out of the person pick list).
// 0 for an empty name or another table. Unless `callerCommits`, the work is
// committed with the transaction kept open.
int GetOrAddMasterCode(TDatMod& dm, TTableNo table, const QString& name, bool callerCommits);
// The item of that name with these defaults (an existing item takes them).
// Never commits.
int GetOrAddHinmeiCode(TDatMod& dm, const QString& name, TZeiAtukai zeiatukai, const QVariant& zeiRitu,
                       double quantity, zk::Currency gaku);

// Names registered while a voucher is saved, and read back in its second
// transaction. The caches hold codes of the book that is open; they are
// emptied whenever a book is connected or closed.
void CacheMasterCode(TDatMod& dm, TTableNo table, const QString& name, bool callerCommits);
int GetCachedMasterCode(TTableNo table, const QString& name);  // -1 when not cached
// ClearNameCaches() is declared with the data module.

// Records that the item was used with the category on that side. Nothing for
// a category below 100 or an item of 100 or less. The caller owns the
// transaction.
void AddHimokuHinmeiList(TDatMod& dm, int himokuCode, bool kari, int hinmeiCode);

// ---------------------------------------------------------------------------
// Pick lists of the input assistant

// A first-level row of the category (deleted rows count too).
bool ExistsHinmeiListOya(TDatMod& dm, int himokuCode, int oyaCode);
// In a transaction of their own (false, and nothing written, when one is
// already open or anything fails). An item code below 1 (second level: 0 or
// less) creates the item of that name with the given defaults.
bool AddHinmeiListOya(TDatMod& dm, int himokuCode, int hinmeiCode, const QString& name, const QVariant& zeiRitu,
                      TZeiAtukai zeiatukai, double quantity, zk::Currency gaku);
bool AddHinmeiListKo(TDatMod& dm, int himokuCode, int oyaCode, int hinmeiCode, const QVariant& zeiRitu,
                     TZeiAtukai zeiatukai, double quantity, zk::Currency gaku, const QString& name);
// A shop code below 1 (second level: 0 or less) creates the shop. Unless
// `callerCommits` they run in a transaction of their own and answer false on
// a failure; with it they use the caller's (starting it when none is open),
// roll it back on a failure and raise.
bool AddShopListOya(TDatMod& dm, int himokuCode, int shopCode, const QString& name, bool callerCommits);
bool AddShopListKo(TDatMod& dm, int himokuCode, int oyaCode, int shopCode, bool callerCommits, const QString& name);
// Registers the person in the person pick list (an invisible one becomes
// visible); transaction and failures as for the shop lists.
bool AddPerson(TDatMod& dm, const QString& name, bool callerCommits);

// ---------------------------------------------------------------------------
// Card dates, on the calendar days of the open book (HoliDayDic)

// The payment date of the card for a use on `useDate`: its payment day (0:
// month end) of the month Cycle months later, moved off holidays by the
// card's rule; `unshifted` is the date before the move. Null for an unknown
// card or a negative payment day or cycle.
QDate GetFurikomiDate(int cardCode, QDate& unshifted, const QDate& useDate);
// The card's payment day in the date's own month, moved off holidays.
QDate GetFurikomiDateInMonth(int cardCode, const QDate& date);
// The paying account (from the accounts list), payment date and repayment
// month (first day of the unshifted date's month) of a use on `useDate`.
// False when the card has no paying account (account -1 or 0 or less) or no
// payment date; the dates are null then.
bool GetPayKouzaDate(int cardCode, int& account, QDate& payDate, QDate& payMonth, const QDate& useDate);
