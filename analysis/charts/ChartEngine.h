#pragma once
// Fills one chart with series computed from the shared yearly totals: per
// category a bar set (income, expense, accounts), the income and expense
// balance, or per category the budget against the actual amount. It keeps for
// every drawn point the amount and the totals row behind it, so that a click
// on a bar can list the journal lines of that row and column.
//
// On Qt Charts a category is one bar set of a bar series, so "one series per
// category" is one QBarSet per category in a shared bar series; the negative
// values go into a second bar series of the same kind whose sets stay out of
// the legend. Every value is drawn in yen (or units in quantity mode).
#include "Currency.h"
#include "DefineUnit.h"
#include "NenSyukei.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QAbstractSeries;
class QAbstractBarSeries;
class QBarSet;
class QChart;
class QLineSeries;
class TFrameHimokuTree;
class TTree;

// Where a row of the totals stands: a category's row of a kind, or the
// kind's total row. A recalculation of the totals clears and refills their
// rows, so a row kept past one is found again by this, never by address.
struct TNenSyukeiRowKey {
    TSyukeiType Type = stNon;  // stNon: no row
    int Code = 0;
    bool Sum = false;
};
// One drawn point: the amount (before a liability's negation) and its row
// (the address valid until the totals are recalculated).
struct TSeriesData {
    zk::Currency DispGaku;
    PNenSyukeiRec NenSyukeiRec = nullptr;
    TNenSyukeiRowKey Row;
};
// Per data column 1..12 (entry k is column k + 1).
using TSeriesDataList = std::array<TSeriesData, 12>;
using TNenSyukeiRecArray = std::vector<PNenSyukeiRec>;

class TChartEngine : public QObject {
    Q_OBJECT
public:
    // The chart and the totals are not owned and must outlive the engine.
    TChartEngine(QObject* owner, QChart* chart, TNenSyukeiData& data);
    ~TChartEngine() override;

    int HimokuCode() const { return FHimokuCode; }
    void SetHimokuCode(int value) { FHimokuCode = value; }
    bool Simulation() const { return FSimulation; }
    void SetSimulation(bool value) { FSimulation = value; }
    bool NeedExcuteSQL() const { return FNeedExcuteSQL; }
    void SetNeedExcuteSQL(bool value) { FNeedExcuteSQL = value; }
    TTree* CurrentTree() const { return FCurrentTree.get(); }
    // The rows of a budget chart's bars as drawn (addresses valid until the
    // totals are recalculated); MeisaiListRec finds one in the present rows.
    const TNenSyukeiRecArray& MeisaiNenSyukeiRecList() const { return FMeisaiNenSyukeiRecList; }
    PNenSyukeiRec MeisaiListRec(int index) const;
    // The row behind the last clicked point, found in the rows the totals
    // hold now (null when none, or when that row is gone).
    PNenSyukeiRec MeisaiNenSyukeiRec() const { return RowOf(FMeisaiRow); }
    // The present row of a key; null when the totals have none.
    PNenSyukeiRec RowOf(const TNenSyukeiRowKey& key) const;
    int MeisaiValueIndex() const { return FMeisaiValueIndex; }
    // The tree frame that shows the tree of a drawing; may stay null.
    void SetFrHimokuTree(TFrameHimokuTree* value) { FrHimokuTree = value; }
    QChart* Chart() const { return FNenkanChart; }
    TNenSyukeiData& NenSyukei() const { return FData; }

    // A new tree of the chart kind from the simulation or the main tree;
    // Simulation decides, the argument is kept for the callers.
    void SetTreeAndChart(bool inSimulation);
    // Draws the chart kind; the categories are the checked ones of inTree.
    void SetChart(TTree* inTree);
    // A new tree of the chart kind's first classifications; null for an
    // unknown kind or before the category model is built. Virtual so that a
    // test can watch the trees a drawing makes and frees.
    virtual std::unique_ptr<TTree> GetChartTree(bool inSimulation) const;
    // GetChartTree, shown in the tree frame.
    std::unique_ptr<TTree> MakeChartTree(bool inSimulation);
    // The checked categories of inTree (of a new chart tree when null), only
    // HimokuCode's when set, after a recalculation of the totals for the
    // main fiscal year. Errors of the calculation pass on.
    TPHimokuArray GetSeriesHimokuList(TTree* inTree);

    // kind 1 income, 2 expense, 3 accounts, 4 income and expense.
    void MakeJissekiChart(TTree* inTree, int kind);
    void SetHimokuSeries(const TPHimokuArray& list, TSyukeiType type);
    void SetSeriesValues(int s, int row, TSyukeiType type, int colorIndex);
    void AddKouzaLine();
    void MakeSyusiBalance();
    void MakeYosanChart(TTree* inTree, TSyukeiType type);
    void ClearSeries();

    // A click on point index of the bar set or line: sets the clicked row and
    // index, emits ChartClick with the caption and returns the caption.
    QString ClickBar(QBarSet* set, int index);
    QString ClickLine(QLineSeries* line, int index);

    // What tests and the screen read of a drawing.
    const std::vector<QBarSet*>& BarSets() const { return FBarSets; }
    const std::vector<QBarSet*>& MinusSets() const { return FMinusSets; }
    QAbstractBarSeries* BarSeries() const { return FBarSeries; }
    QAbstractBarSeries* MinusSeries() const { return FMinusSeries; }
    QLineSeries* LineSeries() const { return FLineSeries; }
    const TSeriesDataList* SeriesData(const QBarSet* set) const;
    // The column labels of the drawing.
    const QStringList& Labels() const { return FLabels; }

signals:
    void ChartClick(const QString& caption);
    // An actual-figures chart of this type is being drawn.
    void JissekiSet(TSyukeiType type);

private:
    int pointCount() const;
    QAbstractBarSeries* newBarSeries(bool minus) const;
    QBarSet* newSet(const QString& title, quint32 color);
    void attach(QAbstractSeries* s);
    void makeAxes(const QStringList& labels, bool horizontal);
    void removeAxes();
    void fitCategoryLabels();
    QString moneyCaption(const QString& title, zk::Currency value, const QString& unit) const;

    QChart* FNenkanChart;
    TNenSyukeiData& FData;
    TFrameHimokuTree* FrHimokuTree = nullptr;
    int FHimokuCode = 0;
    bool FSimulation = false;
    bool FNeedExcuteSQL = false;
    std::unique_ptr<TTree> FCurrentTree;
    QAbstractBarSeries* FBarSeries = nullptr;
    QAbstractBarSeries* FMinusSeries = nullptr;
    QLineSeries* FLineSeries = nullptr;
    std::vector<QBarSet*> FBarSets, FMinusSets;
    // The data entry of a set or line (in place of a series tag).
    QHash<const QObject*, int> FDataIndex;
    std::vector<TSeriesDataList> FSeriesDataList;
    TNenSyukeiRecArray FMeisaiNenSyukeiRecList;
    std::vector<TNenSyukeiRowKey> FMeisaiRowKeys;  // of FMeisaiNenSyukeiRecList
    TNenSyukeiRowKey FMeisaiRow;
    int FMeisaiValueIndex = -1;
    bool FYosan = false;
    QStringList FLabels;
};
