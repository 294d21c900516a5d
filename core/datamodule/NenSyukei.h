#pragma once
// Yearly totals: for one fiscal year, the journal (SIWAKE) and the budget
// (YOSAN) of every category summed over 12 accounting or calendar months, or
// over 10 fiscal years, the same for the year before, rolled up a category
// tree, with running totals, totals and percentages. The yearly income and
// expense table, the asset and liability tables and the charts read its rows.
//
// Every amount or ratio array has 14 columns, 0 to 13; MaxIndex() is 13 in
// month mode and 11 in year mode:
//   0             everything before the shown year(s): "期間以前" / "繰越額"
//   1..MaxIndex-1 the 12 months from the one after the closing month on, or
//                 the fiscal years CurrentYear-9 .. CurrentYear
//   MaxIndex      the whole year / all ten years: "年間" / "総合計"
// Columns above MaxIndex are unused.
//
// The categories come through INenSyukeiSource (the lists and dictionaries of
// the last rebuild of the category model) and the tree the sums roll up
// through INenSyukeiTree, so the engine depends on neither the list maker nor
// the tree classes. Main thread only.
#include "Connection.h"
#include "Currency.h"
#include "DateEngine.h"
#include "DefineUnit.h"
#include "Transaction.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// ---------------------------------------------------------------------------
// Columns and rows

inline constexpr int NenSyukeiColumns = 14;

// One column's period. A null StartDay is open towards the past (column 0);
// a null EndDay makes a column that holds no date.
struct TStartEnd {
    QDate StartDay;
    QDate EndDay;
    int Simebi = 0;  // closing day the period was made with; 0 for whole months
};
using TKikanArray = std::array<TStartEnd, NenSyukeiColumns>;
using PStartEnd = const TStartEnd*;
using TPKikanArray = std::array<PStartEnd, NenSyukeiColumns>;
using TGakuArray = std::array<zk::Currency, NenSyukeiColumns>;
using THiArray = std::array<double, NenSyukeiColumns>;

// One result row.
struct TNenSyukeiRec {
    int CODE = 0;  // category code; 0 to 3 for the total rows
    QString Name;
    THimokuNodeType NodeType = 0;
    bool Kari = false;  // debit side
    THimokuBunrui Bunrui = 0;
    zk::Currency SyokiZan;  // opening balance
    TPKikanArray Kikan{}, KikanB{};  // this year's and last year's period of each column
    TGakuArray Gaku{}, GakuB{};
    TGakuArray RuiGaku{}, RuiGakuB{};  // running totals
    THiArray Hiritu{}, RuiHiritu{};    // this year as percent of last year
    TGakuArray Yosan{}, YosanB{};      // budget
    TGakuArray YosanRuiGaku{}, YosanRuiGakuB{};
    THiArray YosanHiritu{}, YosanRuiHiritu{};  // budget as percent of last year's budget
    THiArray YosanRitu{}, YosanRituB{};        // amount as percent of budget
    THiArray YosanRituRui{}, YosanRituRuiB{};
    THiArray YosanRituHiritu{}, YosanRituRuiHiritu{};
    TNode* Node = nullptr;  // the category's node in the simulation tree (not owned)
};
using PNenSyukeiRec = TNenSyukeiRec*;
using TNenSyukeiArray = std::vector<TNenSyukeiRec>;

// One working row: what was booked on a category, by side.
struct THimokuDataRec {
    int CODE = 0;
    QString Name;
    THimokuNodeType NodeType = 0;
    bool Kari = false;
    THimokuBunrui Bunrui = 0;
    zk::Currency SyokiZan;
    TPKikanArray Kikan{}, KikanB{};
    TGakuArray KariGaku{}, KasiGaku{}, KariGakuB{}, KasiGakuB{};
    TGakuArray Yosan{}, YosanB{};
};
using THimokuDataArray = std::vector<THimokuDataRec>;

enum TDispValue : std::uint8_t { dvGaku, dvRitu };
enum TDispKind : std::uint8_t { dkIri, dkDeru, dkIriDeru, dkKouzaSuii, dkIriYosanJisseki, dkDeruYosanJisseki };
enum TSyukeiType : std::uint8_t { stNon, stIri, stDeru, stKouza, stSyusi };
enum TDispMode : std::uint8_t { dmTounen, dmZennen, dmHi };
enum TNaiouMode : std::uint8_t { nmGaku, nmYosanGaku, nmYosanRitu, nmSuryo };

// ---------------------------------------------------------------------------
// What the engine reads of the category model

class INenSyukeiSource {
public:
    virtual ~INenSyukeiSource() = default;
    // The record lists of the last rebuild, in list order.
    virtual const TPHimokuArray& AllHimokuList() const = 0;
    virtual const TPHimokuArray& IriHimokuList() const = 0;
    virtual const TPHimokuArray& DeruHimokuList() const = 0;
    // A code in the dictionary of all categories (closing-day settings).
    virtual const THimokuData* FindHimokuAll(int code) const = 0;
    // The record of a code's node in the simulation tree (the filter's
    // category and account); null when the tree has none.
    virtual const THimokuData* FindSimuTreeHimoku(int code) const = 0;
    // The book's calendar days (holiday moves of closing dates).
    virtual const IHoliDayCalendar& Calendar() const = 0;
};

// The tree the sums roll up: a category tree or a filtered copy of one.
class INenSyukeiTree {
public:
    virtual ~INenSyukeiTree() = default;
    // False when the tree has no node for the code, or its node is hidden,
    // unchecked or disabled. Otherwise true, with the codes of the node's
    // ancestors that carry a record, nearest first, the top node left out.
    virtual bool CountedNode(int code, std::vector<int>& ancestorCodes) const = 0;
};

// A tree given as plain (code, parent code, counted) entries.
class TNenSyukeiParentTree : public INenSyukeiTree {
public:
    void Add(int code, int parentCode, bool counted = true);
    void SetCounted(int code, bool counted);
    // Every record under its OyaCode, all counted.
    static TNenSyukeiParentTree FromRecords(const TPHimokuArray& records);
    bool CountedNode(int code, std::vector<int>& ancestorCodes) const override;

private:
    struct Node {
        int parent = 0;
        bool counted = true;
    };
    QHash<int, Node> FNodes;
};

// A source over plain lists and dictionaries the caller fills.
class TNenSyukeiPlainSource : public INenSyukeiSource {
public:
    TPHimokuArray All, Iri, Deru;
    QHash<int, const THimokuData*> AllDic, SimuTreeDic;
    TDateListCalendar Days;

    const TPHimokuArray& AllHimokuList() const override { return All; }
    const TPHimokuArray& IriHimokuList() const override { return Iri; }
    const TPHimokuArray& DeruHimokuList() const override { return Deru; }
    const THimokuData* FindHimokuAll(int code) const override { return AllDic.value(code, nullptr); }
    const THimokuData* FindSimuTreeHimoku(int code) const override { return SimuTreeDic.value(code, nullptr); }
    const IHoliDayCalendar& Calendar() const override { return Days; }
};

// ---------------------------------------------------------------------------

class TNenSyukeiData {
public:
    // The queries run on the connection, in the transaction when it is active
    // (the main data module passes its own), else each in a short one of its
    // own. Nothing is owned; all must outlive the engine.
    TNenSyukeiData(zk::db::Connection& Connection, zk::db::Transaction* Transaction, const INenSyukeiSource& Source);
    TNenSyukeiData(const TNenSyukeiData&) = delete;
    TNenSyukeiData& operator=(const TNenSyukeiData&) = delete;

    // Sets CurrentYear, builds the rows, labels and periods, sums the journal
    // and the budget, rolls the sums up inTree and derives the results.
    // Database errors pass on (the rows are then partly filled).
    void CalcExec(int inYear, const INenSyukeiTree& inTree);
    // Whether the recalculations sum last year's journal as well (the
    // default). Without it a year is read instead of two, and last year's
    // amounts (GakuB, RuiGakuB and the ratios to them) stay zero; its
    // periods and budget are made all the same.
    void SetSumLastYear(bool value) { FSumLastYear = value; }
    bool SumLastYear() const { return FSumLastYear; }
    // Whether the last recalculation summed last year's journal.
    bool LastYearSummed() const { return FLastYearSummed; }
    // How many recalculations ran: a screen that filled its grids from the
    // rows recalculates when another screen has recomputed them since.
    quint64 CalcCount() const { return FCalcCount; }
    // The transaction the queries run in when it is active (a report's
    // snapshot); null: each in a short one of its own. Not owned.
    zk::db::Transaction* Transaction() const { return FTransaction; }
    void SetTransaction(zk::db::Transaction* value) { FTransaction = value; }

    // Index of the row with the code among the rows of the type; -1 when
    // absent or for stNon. Without a type: among the working rows.
    int GetIndexByCode(TSyukeiType Type, int Code) const;
    int GetIndexByCode(int Code) const;
    // The row at the index of the income, expense or account rows; null for
    // another type or an index out of range.
    PNenSyukeiRec GetData(TSyukeiType Type, int Index);
    // The row with the code among the rows of the type, null when absent.
    // A type outside stIri .. stSyusi raises "集計タイプが範囲外です。".
    const TNenSyukeiRec* GetDataByCode(TSyukeiType Type, int Code) const;
    // The total row of the type (stSyusi 収支合計, stIri 収入合計, stDeru
    // 支出合計, stKouza 口座); other types raise.
    PNenSyukeiRec GetSyusiSumData(TSyukeiType Type);
    // The number of rows of the type; other types raise.
    int GetDataCount(TSyukeiType Type) const;
    // The column of a calendar month (1..12) in the fiscal year.
    int GetMonthIndex(int Month) const;

    // Working rows: what was booked on each category, and the same rolled up.
    const THimokuDataArray& AllData() const { return FAllData; }
    const THimokuDataArray& AllSumData() const { return FAllSumData; }
    // The periods of a kind (0 income minus expense, 1 income, 2 expense,
    // 3 accounts), this year's and last year's, and the budget's.
    const TKikanArray& Kikan(int kind) const { return FKikan.at(std::size_t(kind)); }
    const TKikanArray& KikanB(int kind) const { return FKikanB.at(std::size_t(kind)); }
    const TKikanArray& YosanKikan() const { return FYosanKikan; }
    const TKikanArray& YosanKikanB() const { return FYosanKikanB; }

    // ---- options
    const QStringList& DataLabel() const { return FDataLabel; }
    // The fiscal year: the global state's MainNendo.
    int CurrentYear() const;
    void SetCurrentYear(int value);
    bool IncludeReserve() const { return FIncludeReserve; }
    void SetIncludeReserve(bool value) { FIncludeReserve = value; }
    int HimokuCode() const { return FHimokuCode; }
    void SetHimokuCode(int value) { FHimokuCode = value; }
    int HinmeiCode() const { return FHinmeiCode; }
    void SetHinmeiCode(int value) { FHinmeiCode = value; }
    int ShopCode() const { return FShopCode; }
    void SetShopCode(int value) { FShopCode = value; }
    int PersonCode() const { return FPersonCode; }
    void SetPersonCode(int value) { FPersonCode = value; }
    int KouzaCode() const { return FKouzaCode; }
    void SetKouzaCode(int value) { FKouzaCode = value; }
    // Month mode (13) or year mode (11) sets MaxIndex.
    bool MonthMode() const { return FMonthMode; }
    void SetMonthMode(bool value);
    int MaxIndex() const { return FMaxIndex; }
    // Accounting months (closing days of the roots) or calendar months.
    bool GetudoMode() const { return FGetudoMode; }
    void SetGetudoMode(bool value) { FGetudoMode = value; }
    // Only the shown and the previous periods are read; without it everything
    // before the shown periods is read too (into column 0).
    bool HasseiMode() const { return FHasseiMode; }
    void SetHasseiMode(bool value) { FHasseiMode = value; }
    TNaiouMode NaiyouMode() const { return FNaiouMode; }
    void SetNaiyouMode(TNaiouMode value) { FNaiouMode = value; }
    // The category, account, item, shop and person filter is on.
    bool JyoukenON() const { return FJyoukenON; }
    void SetJyoukenON(bool value) { FJyoukenON = value; }
    // Kept for the screens; they do not change the computation.
    const QString& HimokuName() const { return FHimokuName; }
    void SetHimokuName(const QString& value) { FHimokuName = value; }
    const QString& HinmeiName() const { return FHinmeiName; }
    void SetHinmeiName(const QString& value) { FHinmeiName = value; }
    const QString& ShopName() const { return FShopName; }
    void SetShopName(const QString& value) { FShopName = value; }
    const QString& PersonName() const { return FPersonName; }
    void SetPersonName(const QString& value) { FPersonName = value; }
    const QString& KouzaName() const { return FKouzaName; }
    void SetKouzaName(const QString& value) { FKouzaName = value; }
    TDispMode DispMode() const { return FDispMode; }
    void SetDispMode(TDispMode value) { FDispMode = value; }
    TDispKind DispKind() const { return FDispKind; }
    void SetDispKind(TDispKind value) { FDispKind = value; }
    TDispValue DispValue() const { return FDispValue; }
    void SetDispValue(TDispValue value) { FDispValue = value; }

private:
    void makeRows();
    void makeLabels();
    void makePeriods(int year, std::array<TKikanArray, 4>& kikan, TKikanArray& yosan);
    void fillPeriods(TKikanArray& arr, int kind, int year, bool accounting) const;
    void completePeriods(TKikanArray& arr) const;
    void pointRows();
    void sumJournal();
    void sumBudget();
    void rollUp(const INenSyukeiTree& tree);
    void makeResults();
    void makeTotals();
    void makeRatios(TNenSyukeiRec& r) const;
    int rowOf(int code) const;
    int columnOf(const TKikanArray& kikan, const QDate& d) const;
    const TNenSyukeiArray& rowsOf(TSyukeiType type) const;

    zk::db::Connection& FConnection;
    zk::db::Transaction* FTransaction;
    const INenSyukeiSource& FSource;

    std::array<TKikanArray, 4> FKikan{}, FKikanB{};
    TKikanArray FYosanKikan{}, FYosanKikanB{};
    THimokuDataArray FAllData, FAllSumData;
    QHash<int, int> FRowByCode;  // code -> index into FAllData
    TNenSyukeiArray FIriData, FDeruData, FKouzaData, FSyusiData;

    quint64 FCalcCount = 0;
    bool FSumLastYear = true, FLastYearSummed = true;
    bool FIncludeReserve = false;
    int FPersonCode = 0;
    int FKouzaCode = 0;
    bool FMonthMode = true;
    int FMaxIndex = 13;
    bool FGetudoMode = true;
    TDispMode FDispMode = dmTounen;
    bool FHasseiMode = true;
    QStringList FDataLabel;
    int FShopCode = 0;
    int FHinmeiCode = 0;
    TNaiouMode FNaiouMode = nmGaku;
    int FHimokuCode = 0;
    QString FHinmeiName, FPersonName, FShopName, FKouzaName, FHimokuName;
    bool FJyoukenON = false;
    TDispKind FDispKind = dkDeru;
    TDispValue FDispValue = dvGaku;
};
