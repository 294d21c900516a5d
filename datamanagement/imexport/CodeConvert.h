#pragma once
// Name converters of an import: each turns the names of a file column into
// positions of a per-import list (position 0 is the empty name) and, when
// the import saves, the positions into the book's codes. Names are matched
// with live rows of the book only, so a file name never lands on a deleted
// category or item. The category converter asks the user where a name is
// unknown or matching is manual, the tax converter where a tax text is
// unknown, through IImportDialogs; a refused dialog raises ECanceledError.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "Exceptions.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDatMod;

namespace zk::imexport {

inline const QString CanceledMessage = QStringLiteral("インポートがキャンセルされました。");

class ECanceledError : public zk::Exception {
public:
    ECanceledError() : zk::Exception(CanceledMessage) {}
};

enum TConvertType { ctHimoku, ctHinmei, ctShop, ctPerson, ctReceipt, ctZei };

struct TConvertPear {
    int ToCode = 0;  // the book's code, -1 while unknown
    QString FromName;
    QString ToName;
    TSyuSiIdo ToSyuSiIdo = ssNon;
    int ToBunrui = 0;
    TKariKasi ToKariKasi = kkNon;
    bool ToVisible = false;
    TZeiAtukai ToZeiAtukai = zaNon;
};
using TConvertPearArray = std::vector<TConvertPear>;

// What the category dialog is asked, and what it answers.
struct THimokuQuestion {
    QString FromName;
    bool SimpleHimokuMode = false;
    bool AiteMode = false;
    QList<TSyuSiIdo> Kinds{ssIri, ssDeru, ssKouza};
};
struct THimokuAnswer {
    QString ToName;
    TSyuSiIdo SyuSiIdo = ssNon;
    TKariKasi KariKasi = kkNon;
    int Bunrui = 0;
};

class TCodeConvert;
class THimokuConvert;

// The dialogs the converters open; the window installs the real ones, tests script them.
class IImportDialogs {
public:
    virtual ~IImportDialogs() = default;
    // Nullopt: cancelled.
    virtual std::optional<THimokuAnswer> SelectHimoku(TCodeConvert& converter, const THimokuQuestion& q) = 0;
    // The tax handling 0 to 2; nullopt: cancelled.
    virtual std::optional<int> SelectZei(const QString& fromName) = 0;
    // The counter account of a file with one category column, starting
    // from `current`; nullopt: cancelled.
    virtual std::optional<QString> SelectAite(const QString& current) { return current; }
    // The consumption-tax settings of the expense categories and the tax
    // key words before converting; false: cancelled.
    virtual bool EditZei(THimokuConvert& converter, QStringList& keyWords)
    {
        (void)converter;
        (void)keyWords;
        return true;
    }
};

// The four tax captions, by handling 0 to 3.
const QStringList& ZeiCaptions();

class TCodeConvert {
public:
    explicit TCodeConvert(TConvertType type, zk::ds::TClientDataSet* masterTbl = nullptr);
    virtual ~TCodeConvert() = default;

    TConvertType ConvertType() const { return FConvertType; }
    zk::ds::TClientDataSet* MasterTbl() const { return FMasterTbl; }
    void SetMasterTbl(zk::ds::TClientDataSet* t) { FMasterTbl = t; }
    int LastIndex() const { return FLastIndex; }
    void SetLastIndex(int v);
    // Read only: from-names are set through AddList, which keeps their index.
    const TConvertPearArray& PearArray() const { return FPearArray; }

    void ClearPearArray();
    int AddList(const QString& fromName, const QString& toName, int code);
    virtual int GetIndex(const QString& name);
    int GetIndexOfCode(int code) const;
    int GetCode(int index) const;
    QString GetFromName(int index) const;
    QString GetToName(int index) const;
    TSyuSiIdo GetSyuSiIdo(int index) const;
    TKariKasi GetKariKasi(int index) const;
    // The field := position of strings[index], or NULL outside the strings.
    void SetFieldIndex(zk::ds::TField& field, const QStringList& strings, int index);
    // Gives every new entry its code in the book, inside the caller's
    // transaction (see the .cpp for each kind).
    virtual void SaveToTable(TDatMod& dm);

    // What a rolled-back save hands back: the entries as they were before.
    TConvertPearArray Snapshot() const { return FPearArray; }
    void Restore(const TConvertPearArray& saved);

protected:
    int nextPosition(int grow);
    // The first live row of the master table whose NAME is `name`.
    bool findMaster(const QString& name, int& code, int& bunrui) const;
    bool inRange(int index) const { return index >= 0 && index <= FLastIndex; }
    // The first position from `first` on whose from-name is `name`, or -1;
    // served by an index, since every row of a file asks.
    int findFromName(const QString& name, int first) const;
    void rebuildNameIndex();

    int FLastIndex = 0;
    TConvertPearArray FPearArray;
    QHash<QString, int> FNameIndex;  // from-name -> its first position up to FLastIndex
    zk::ds::TClientDataSet* FMasterTbl = nullptr;
    TConvertType FConvertType;
};

class THimokuConvert : public TCodeConvert {
public:
    explicit THimokuConvert(zk::ds::TClientDataSet* masterTbl = nullptr, IImportDialogs* dialogs = nullptr);
    using TCodeConvert::AddList;
    int AddList(const QString& fromName, const QString& toName, int bunrui, TKariKasi kariKasi, TSyuSiIdo kind,
                int code);
    int GetIndex(const QString& name) override;
    int GetIndex(const QString& name, const QList<TSyuSiIdo>& kinds);
    TZeiAtukai GetZeiAtukai(int index) const;
    // The tax handling an expense category's lines get (the consumption-tax settings).
    void SetZeiAtukai(int index, TZeiAtukai z)
    {
        if (inRange(index)) FPearArray[size_t(index)].ToZeiAtukai = z;
    }
    int SyokutiIndex() const { return GetIndexOfCode(99); }
    void SaveToTable(TDatMod& dm) override;

    bool AutoMode() const { return FAutoMode; }
    void SetAutoMode(bool v) { FAutoMode = v; }
    bool SimpleHimokuMode() const { return FSimpleHimokuMode; }
    void SetSimpleHimokuMode(bool v) { FSimpleHimokuMode = v; }
    bool AiteMode() const { return FAiteMode; }
    void SetAiteMode(bool v) { FAiteMode = v; }
    void SetDialogs(IImportDialogs* d) { FDialogs = d; }

private:
    bool FAutoMode = true;
    bool FSimpleHimokuMode = false;
    bool FAiteMode = false;
    IImportDialogs* FDialogs = nullptr;
};

// A tax value that is no tax handling (the own format holds 0 to 3).
class EZeiValueError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

class TZeiConvert : public TCodeConvert {
public:
    explicit TZeiConvert(IImportDialogs* dialogs = nullptr);
    int AddList(const QString& fromName, const QString& toName, int zeiAtukai);
    int GetIndex(const QString& name) override;
    TZeiAtukai GetZeiAtukai(int index) const;
    bool ZumiMode() const { return FZumiMode; }
    void SetZumiMode(bool v) { FZumiMode = v; }
    void SetDialogs(IImportDialogs* d) { FDialogs = d; }

private:
    bool FZumiMode = true;
    IImportDialogs* FDialogs = nullptr;
};

}  // namespace zk::imexport
