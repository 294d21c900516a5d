#pragma once
// The one global state every screen reads: which date, fiscal year and month
// are shown, how the fiscal year is cut, the lock date, display switches,
// input options and the optional fields of each entry screen. Beside it, the
// few process-wide values of the common module.
//
// Changing anything that alters what screens show stamps the main data
// module's last-update time, so every screen reloads when it is next shown.
// The state reaches the book and the data module only through
// ICommonStateHost, so it works (and is tested) without either.
// Main thread only.
#include "DefineUnit.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// What the state asks of the open book and the main data module.
class ICommonStateHost {
public:
    virtual ~ICommonStateHost() = default;
    // Writes a Boolean into the open book's SETTING table.
    virtual void WriteBookSetting(const QString& section, const QString& ident, bool value) = 0;
    // Sets the main data module's last-update time to now.
    virtual void StampLastUpdateTime() = 0;
    virtual bool DataModuleExists() const = 0;
};

// Which optional fields one entry kind uses.
struct TUseField {
    bool Quantity = false;
    bool Bikou = false;  // note
    bool Shop = false;
    bool Person = false;
    bool AiteKouza = false;  // counter account
    bool Zeiatukai = false;  // tax handling
    bool Tax = false;
};
// Indexed by TSyuSiIdo.
using TUseFields = std::array<TUseField, 4>;

// Reads a Boolean of the book's SETTING table: (section, key, default) -> value.
using TBookBoolLookup = std::function<bool(const QString& section, const QString& key, bool defaultValue)>;

// Fills the entries of ssIri, ssDeru and ssKouza from SETTING (section =
// SyuSiIdoSection of the kind, keys "UseQuantity" ... "UseAiteKouza") and
// derives the ssNon entry: Quantity, Bikou, Shop and Person when any kind
// uses them, Tax and Zeiatukai as the expense kind, AiteKouza always.
void LoadUseFields(TUseFields& fields, const TBookBoolLookup& readBool);

// The values of TCommonState that belong to the book. The defaults are those
// a book without SETTING rows has.
struct TCommonBookValues {
    bool IncludeReseved = false;  // "State" "IncludeReseved"
    bool TokubetuShow = false;    // "State" "TokubetuShow"
    bool KouzaUse = true;         // "State" "KouzaUse"
    quint16 MainSimeTuki = 12;    // "Sime" "SimeTuki"
    qint32 MainNendoShift = 0;    // "Sime" "ShiftNendo"
    QDate MainLockDate;           // "Sime" "LockDate"; null: no lock
};

class TCommonState {
public:
    TCommonState();

    // The host the setters report to; null (the start) does nothing. Not owned.
    void SetHost(ICommonStateHost* host);
    ICommonStateHost* Host() const { return FHost; }

    // Takes the book's values as loaded, without writing them back or
    // stamping the last-update time.
    void AssignBookValues(const TCommonBookValues& values);

    // Show scheduled entries; a change is written to SETTING and stamped.
    bool IncludeReseved() const { return FIncludeReseved; }
    void SetIncludeReseved(bool value);
    // Show special accounts; a change is written to SETTING and stamped.
    bool TokubetuShow() const { return FTokubetuShow; }
    void SetTokubetuShow(bool value);
    // Account management on.
    bool KouzaUse() const { return FKouzaUse; }
    void SetKouzaUse(bool value) { FKouzaUse = value; }

    // Navigation, never stored. MainGetudo alone does not make screens reload.
    quint16 MainNendo() const { return FMainNendo; }
    void SetMainNendo(quint16 value);
    quint16 MainGetudo() const { return FMainGetudo; }
    void SetMainGetudo(quint16 value);
    QDate MainDate() const { return FMainDate; }
    void SetMainDate(const QDate& value);

    // Closing month of the fiscal year and its year-number shift.
    quint16 MainSimeTuki() const { return FMainSimeTuki; }
    void SetMainSimeTuki(quint16 value);
    qint32 MainNendoShift() const { return FMainNendoShift; }
    void SetMainNendoShift(qint32 value);
    // Entries on or before this date may not be changed; null: no lock.
    QDate MainLockDate() const { return FMainLockDate; }
    void SetMainLockDate(const QDate& value);
    // True when a lock date is set and the date is on or before it.
    bool IsLockedDate(const QDate& date) const;

    TKakiKata MainKakikata() const { return FMainKakikata; }
    void SetMainKakikata(TKakiKata value) { FMainKakikata = value; }
    TKakiKata Kakikata() const { return FKakikata; }
    void SetKakikata(TKakiKata value) { FKakikata = value; }
    bool YokoMove() const { return FYokoMove; }
    void SetYokoMove(bool value) { FYokoMove = value; }
    bool CodeInput() const { return FCodeInput; }
    void SetCodeInput(bool value);
    bool AlwaysShowEditor() const { return FAlwaysShowEditor; }
    void SetAlwaysShowEditor(bool value);
    // Stamped only when the main data module exists.
    bool Asist2Moji() const { return FAsist2Moji; }
    void SetAsist2Moji(bool value);
    bool InupuFormula() const { return FInupuFormula; }
    void SetInupuFormula(bool value) { FInupuFormula = value; }
    bool SelectorAutoPupup() const { return FSelectorAutoPupup; }
    void SetSelectorAutoPupup(bool value) { FSelectorAutoPupup = value; }
    bool UseSelecter() const { return FUseSelecter; }
    void SetUseSelecter(bool value) { FUseSelecter = value; }
    bool AppendLeft() const { return FAppendLeft; }
    void SetAppendLeft(bool value) { FAppendLeft = value; }
    bool SelecterShowTree() const { return FSelecterShowTree; }
    void SetSelecterShowTree(bool value) { FSelecterShowTree = value; }
    bool SelecterYokoMove() const { return FSelecterYokoMove; }
    void SetSelecterYokoMove(bool value) { FSelecterYokoMove = value; }
    bool AllBtnShow() const { return FAllBtnShow; }
    void SetAllBtnShow(bool value) { FAllBtnShow = value; }
    // The user chose to end the program although a screen refused to be left.
    bool FouceClose() const { return FFouceClose; }
    void SetFouceClose(bool value) { FFouceClose = value; }
    bool OtherFieldImeOpen() const { return FOtherFieldImeOpen; }
    void SetOtherFieldImeOpen(bool value) { FOtherFieldImeOpen = value; }

    TUseFields& UseFields() { return FUseFields; }
    const TUseFields& UseFields() const { return FUseFields; }

private:
    void StampLastUpdateTime();

    ICommonStateHost* FHost = nullptr;
    bool FIncludeReseved = true;
    bool FTokubetuShow = true;
    bool FKouzaUse = false;
    quint16 FMainNendo = 0;
    quint16 FMainGetudo = 0;
    QDate FMainDate;
    quint16 FMainSimeTuki = 12;
    qint32 FMainNendoShift = 0;
    QDate FMainLockDate;
    TKakiKata FMainKakikata = kkRead;
    TKakiKata FKakikata = kkRead;
    bool FYokoMove = false;
    bool FCodeInput = false;
    bool FAlwaysShowEditor = false;
    bool FAsist2Moji = false;
    bool FInupuFormula = true;
    bool FSelectorAutoPupup = true;
    bool FUseSelecter = true;
    bool FAppendLeft = false;
    bool FSelecterShowTree = true;
    bool FSelecterYokoMove = false;
    bool FAllBtnShow = false;
    bool FFouceClose = false;
    bool FOtherFieldImeOpen = false;
    TUseFields FUseFields{};
};

// The state of the running program, created on first use with the defaults.
TCommonState& CommonState();

bool GetIncludeReseved();
bool GetTokubetuShow();
quint16 GetMainNendo();
quint16 GetMainGetudo();
QDate GetMainDate();
quint16 GetMainSimeTuki();
qint32 GetMainNendoShift();
QDate GetMainLockDate();
bool IsLockedDate(const QDate& date);

// ---------------------------------------------------------------------------
// Process-wide values of the common module

// UPDATEUSER is VARCHAR(20): longer names are cut to this many characters.
inline constexpr int UpdateUserNameMaxLength = 20;

// The log-on name of the user running the program ($USER, else the password
// database's entry; empty when neither is known).
QString OsLogonName();
// The name stamped into rows: the log-on name cut to 20 characters (never
// splitting a surrogate pair), "unknown" when empty.
QString MakeUpdateUserName(const QString& logonName);

// Written into UPDATEUSER of every row; already cut to fit the column.
extern QString UpdateUserName;
// True shows screens as child windows, False on tab sheets.
extern bool MdiMode;
// UseHimokuGroup (a visible user group in the main category tree) lives
// with the category trees in HimokuTree.h, which set it.
// Parts of the account summary's query.
extern QStringList SqlSelectList;
extern QStringList SqlFromList;
extern QStringList SqlWhereList;
extern QStringList SqlGroupByList;
