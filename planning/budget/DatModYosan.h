#pragma once
// The budget of one "current" accounting month beside the budget and the
// actual amounts of one "comparison" month, for both sides (income and
// expense) at once. The budget screen edits the current month's amounts here
// and saves one side at a time. One instance lives beside the main data
// module for as long as it does.
//
// A month's budget is stored in YOSAN under the first day of the calendar
// month the accounting month falls in (with the book's closing month, the
// fiscal-year naming shift and the closing-day shift of the side's root).
// Rows are never removed: a budget set to 0 stays as a row marked deleted.
// Main thread only.
#include "Currency.h"
#include "DefineUnit.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class TDatMod;
class TNode;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

// Which amount of a category.
enum TDataType { dtOldYosan, dtOldJisseki, dtNowYosan, dtNowJisseki, dtDBYosan };

// One category of one side.
struct TYosanJissekiRec {
    int CODE = 0;
    QString Name;
    zk::Currency OldYosan;    // budget of the comparison month
    zk::Currency OldJisseki;  // actual amount of the comparison month
    zk::Currency NowYosan;    // budget of the current month as edited
    zk::Currency NowJisseki;  // actual amount of the current month
    zk::Currency DBYosan;     // budget of the current month as last read; NowYosan differing is an unsaved edit
    TNode* Node = nullptr;    // the category's node in the main tree (not owned)
};
using TYosanJissekiArray = std::vector<TYosanJissekiRec>;

struct TYosanJissekiSum {
    zk::Currency OldYosanSum;
    zk::Currency OldJissekiSum;
    zk::Currency NowYosanSum;
    zk::Currency NowJissekiSum;
};

// The texts of the two range errors.
QString YosanTypeRangeMessage();      // "予算タイプが範囲外です。"
QString YosanDataTypeRangeMessage();  // "予算のデータタイプが範囲外です。"

class TDatModYosan {
public:
    explicit TDatModYosan(TDatMod& dm);
    ~TDatModYosan();
    TDatModYosan(const TDatModYosan&) = delete;
    TDatModYosan& operator=(const TDatModYosan&) = delete;

    // Comparison month := (inOldYear, inOldMonth), current month :=
    // (inNowYear, inNowMonth) (the global state's); then the arrays are
    // rebuilt from the category lists, and the budgets and actual amounts
    // of both months read. Clears HasUpdateError.
    void CalcExec(int inOldYear, int inOldMonth, int inNowYear, int inNowMonth);
    void SetNowYearMonth(int inYear, int inMonth);
    void SetOldYearMonth(int inYear, int inMonth);

    // The side's array (ssIri or ssDeru; null for another side).
    TYosanJissekiArray* GetData(TSyuSiIdo YosanType);
    TYosanJissekiSum GetSumData(TSyuSiIdo YosanType) const;
    int GetDataCount(TSyuSiIdo YosanType) const;

    // The amount of a tree node: a group sums the records of its child-code
    // list (dtOldYosan..dtNowJisseki only); another node gives its record's
    // amount, 0 without one.
    zk::Currency GetGaku(TSyuSiIdo YosanType, const TNode* inNode, TDataType inDataType) const;
    // The edited budget of a user category's record; the side's sum follows.
    void SetNowYosanGaku(TSyuSiIdo YosanType, const TNode* inNode, zk::Currency inNewGaku);
    zk::Currency GetSumGaku(TSyuSiIdo YosanType, TDataType inDataType) const;
    bool IsModified(TSyuSiIdo YosanType) const;
    // Every record's edited budget := its comparison budget (inYosan) or
    // comparison actual amount; the sums are left for the reload after the save.
    void CopyOld(TSyuSiIdo inYosanType, bool inYosan);
    // Merges the side's edited budgets (those that differ from the loaded
    // ones) into an open dataset holding every YOSAN row of that month and
    // side; rows of categories no longer listed are marked deleted with their
    // amounts kept. An edited category whose row no longer holds the loaded
    // budget raises the update conflict.
    void DataToDataSet(TSyuSiIdo inYosanType, zk::ds::TClientDataSet& inDataSet, const QDate& inDate);
    // Writes the current month's budget of one side in a transaction of its
    // own; updates and deletes are guarded by the rows' old stamps. A failed
    // save is shown and rolled back, the edits stay, and every further save
    // answers False without writing until the next load.
    bool SaveToDB(TSyuSiIdo inSyuSiIdo);

    // The current month's budget pace of the expense side, as the entry
    // screens' month table measures it: the spending of the categories
    // counted in the budget warning against their saved budgets for the days
    // gone by `today` (the whole month once it has ended or before it
    // begins), in percent; 0 without a positive budget.
    double DeruPace(const QDate& today) const;

    // The first day of the calendar month an accounting month of the side is stored under.
    QDate StoredMonth(TSyuSiIdo inSyuSiIdo, int inNendo, int inGetudo) const;

    int CurrentNendo() const;
    void SetCurrentNendo(int v);
    int CurrentGetudo() const;
    void SetCurrentGetudo(int v);
    int OldNendo() const { return FOldNendo; }
    int OldGetudo() const { return FOldGetudo; }
    bool IncludeReserve() const { return FIncludeReserve; }
    void SetIncludeReserve(bool v) { FIncludeReserve = v; }
    bool TokubetuShow() const { return FTokubetuShow; }
    void SetTokubetuShow(bool v) { FTokubetuShow = v; }
    const TYosanJissekiSum& IriSum() const { return FIriSum; }
    const TYosanJissekiSum& DeruSum() const { return FDeruSum; }
    bool IriFixed() const { return FIriFixed; }
    bool DeruFixed() const { return FDeruFixed; }
    bool HasUpdateError() const { return FHasUpdateError; }

    // The periods of the comparison and current accounting months of each side.
    QDate OldIriStartDate, OldIriEndDate, NowIriStartDate, NowIriEndDate;
    QDate OldDeruStartDate, OldDeruEndDate, NowDeruStartDate, NowDeruEndDate;

private:
    TYosanJissekiArray& side(TSyuSiIdo t);
    const TYosanJissekiArray& side(TSyuSiIdo t) const;
    TYosanJissekiSum& sum(TSyuSiIdo t);
    const TYosanJissekiSum& sum(TSyuSiIdo t) const;
    const TYosanJissekiRec* find(TSyuSiIdo t, int code) const;
    void rebuild();
    void loadBudgets();
    void loadActuals();
    bool saveSide(TSyuSiIdo inSyuSiIdo);

    TDatMod& FDatMod;
    TYosanJissekiArray FIriData, FDeruData;
    int FOldNendo = 0;
    int FOldGetudo = 0;
    bool FIncludeReserve = false;
    bool FTokubetuShow = false;
    TYosanJissekiSum FIriSum, FDeruSum;
    bool FIriFixed = false;
    bool FDeruFixed = false;
    bool FHasUpdateError = false;
    std::unique_ptr<zk::ds::TDataSetProvider> FYosanPrv;
    std::unique_ptr<zk::ds::TClientDataSet> FYosanSql;
};

// The program's instance, made beside the main data module and freed with
// it; null while not made.
void CreateDatModYosan(TDatMod& dm);
void FreeDatModYosan();
TDatModYosan* DatModYosan();
