/*
 * Draws the totals held in FData on a Qt chart and turns a click on a bar or line into a caption
 * and the key of the row behind it. SetTreeAndChart builds the category tree and passes it to
 * SetChart, which clears the old drawing and hands over to the actuals or the budget builder. Both
 * builders run the calculation through GetSeriesHimokuList before they read rows, then fill the
 * series and finish with the axes. The builders append to shared member lists, so ClearSeries has
 * to come first. Data columns count from 1, while chart points and click indexes count from 0.
 */
#include "ChartEngine.h"

#include "ColorUtils.h"
#include "CommonState.h"
#include "FrameHimokuTree.h"
#include "HimokuTree.h"
#include "NenSyusiRules.h"
#include "ProjectUtil.h"
#include "Tree.h"

#include <QBarCategoryAxis>
#include <QBarLegendMarker>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace zk::chartengine {

// The colour constants below are TColor numbers, not QRgb values, so they must go through this
// conversion before they reach Qt.
QColor colorOf(quint32 tcolor) { return ToQColor(TColor(tcolor)); }

constexpr quint32 kIriColor = 0xFF0000, kDeruColor = 255, kLineColor = 12615935;
constexpr quint32 kYosanColor = 0xFF0000, kJissekiColor = 255, kOverColor = 255, kWithinColor = 0xFF0000,
                  kNoneColor = 0xFFFFFF;

// The budget kinds share the set of their plain counterparts. A value outside the enum falls
// through the switch and comes back with known false, which callers must test before using the
// set.
TBunrui1Set kindBunrui(TDispKind kind, bool& known)
{
    known = true;
    switch (kind) {
    case dkIri:
    case dkIriYosanJisseki: return TBunrui1Set{bu1Iri};
    case dkDeru:
    case dkDeruYosanJisseki: return TBunrui1Set{bu1Deru};
    case dkIriDeru: return TBunrui1Set{bu1Iri, bu1Deru};
    case dkKouzaSuii: return TBunrui1Set{bu1Sisan, bu1Fusai};
    }
    known = false;
    return {};
}

}  // namespace zk::chartengine

using namespace zk::chartengine;
using zk::Currency;

TChartEngine::TChartEngine(QObject* owner, QChart* chart, TNenSyukeiData& data)
    : QObject(owner), FNenkanChart(chart), FData(data)
{
    // Whether the category labels fit depends on the plot width, so each change of the plot area
    // checks them again. Using this as the context ends the connection together with the engine.
    if (FNenkanChart) connect(FNenkanChart, &QChart::plotAreaChanged, this, &TChartEngine::fitCategoryLabels);
}

// Takes the series and axes off the chart, which can live on without the engine, and frees a
// series that was kept back from it.
TChartEngine::~TChartEngine() { ClearSeries(); }

// The number of drawn columns, capped at 12: a MaxIndex of 13 gives 12, one of 6 gives 5. The
// loops start at 1, so a result of 0 or less draws no points.
int TChartEngine::pointCount() const { return std::min(FData.MaxIndex() - 1, 12); }

// Returns a new tree that the caller owns, or null when the kind is unknown or the source tree
// isn't there.
std::unique_ptr<TTree> TChartEngine::GetChartTree(bool inSimulation) const
{
    bool known = false;
    const TBunrui1Set bu1 = kindBunrui(FData.DispKind(), known);
    THimokuTree* source = inSimulation ? SimuHimokuTree.get() : MainHimokuTree.get();
    if (!known || !source) return nullptr;
    return source->GetBu1SetHimokuTree(bu1, inSimulation, false, CommonState().TokubetuShow());
}

std::unique_ptr<TTree> TChartEngine::MakeChartTree(bool inSimulation)
{
    // The frame only gets a plain pointer, so whoever receives the returned tree has to keep it as
    // long as the frame shows it.
    std::unique_ptr<TTree> tree = GetChartTree(inSimulation);
    if (FrHimokuTree) {
        if (tree)
            FrHimokuTree->TreeSetSim(tree.get(), {}, inSimulation);
        else
            FrHimokuTree->Clear();
    }
    return tree;
}

void TChartEngine::SetTreeAndChart(bool)
{
    // The frame is emptied before the tree is freed, because it was given a pointer to that tree
    // when it was last filled.
    if (FrHimokuTree) FrHimokuTree->Clear();
    FCurrentTree.reset();
    FCurrentTree = MakeChartTree(FSimulation);
    SetChart(FCurrentTree.get());
}

// The numbers passed on are positions in the type table of MakeJissekiChart: 1 income, 2 expense,
// 3 accounts, 4 balance. Clearing comes before the switch, so an unknown kind ends with an empty
// chart instead of the former one.
void TChartEngine::SetChart(TTree* inTree)
{
    ClearSeries();
    switch (FData.DispKind()) {
    case dkIri: MakeJissekiChart(inTree, 1); break;
    case dkDeru: MakeJissekiChart(inTree, 2); break;
    case dkIriDeru: MakeJissekiChart(inTree, 4); break;
    case dkKouzaSuii: MakeJissekiChart(inTree, 3); break;
    case dkIriYosanJisseki: MakeYosanChart(inTree, stIri); break;
    case dkDeruYosanJisseki: MakeYosanChart(inTree, stDeru); break;
    default: break;  // an unknown kind draws nothing
    }
}

// Does two jobs: it picks the categories to draw and runs the calculation that fills FData. Rows
// must therefore be fetched from FData after this call. Without a tree the list is empty and
// nothing is calculated.
TPHimokuArray TChartEngine::GetSeriesHimokuList(TTree* inTree)
{
    // The tree the sums roll up is a fresh one of the kind; it is freed
    // whatever the calculation does.
    const std::unique_ptr<TTree> tree = GetChartTree(FSimulation);
    if (!tree) return {};
    // The ticks are read from the caller's tree where there is one; the fresh tree serves for them
    // only when inTree is null.
    TPHimokuArray list = GetCheckedHimokuList(inTree ? inTree : tree.get());
    // A code other than 0 narrows the list to that one category and drops null entries too. With 0
    // the list is left as it is, which is why the callers still test for null.
    if (FHimokuCode != 0)
        std::erase_if(list, [this](const THimokuData* h) { return !h || h->Code != FHimokuCode; });
    const TNenSyukeiTreeOf sumTree(*tree);
    FData.CalcExec(CommonState().MainNendo(), sumTree);
    return list;
}

// Draws actual figures. kind picks the title and the row type: 1 to 3 give a set for each
// category, with a line of the overall sum added for 3, while 4 compares the sums of income and
// expense.
void TChartEngine::MakeJissekiChart(TTree* inTree, int kind)
{
    FSeriesDataList.clear();
    FNenkanChart->setTitle(QString());
    QString title;
    if (FData.MonthMode()) title += QString::number(CommonState().MainNendo()) + QStringLiteral("年度 ");
    switch (kind) {
    case 1: title += QStringLiteral("収入実績"); break;
    case 2: title += QStringLiteral("支出実績"); break;
    case 3: title += QStringLiteral("口座推移"); break;
    case 4: title += FData.MonthMode() ? QStringLiteral("  月別 収支バランス") : QStringLiteral("収支バランス"); break;
    default: return;
    }
    // The balance chart's title leaves out the words on period or running totals and on the month
    // basis.
    if (kind <= 3) {
        title += FData.HasseiMode() ? QStringLiteral("　期間発生額") : QStringLiteral("　累計額");
        title += FData.GetudoMode() ? QStringLiteral("　月度集計") : QStringLiteral("　暦日集計");
    }
    if (CommonState().IncludeReseved()) title += QStringLiteral("　予約を含む");
    title += FData.DispValue() == dvGaku ? QStringLiteral("　 単位（円）") : QStringLiteral("　 単位（％）");
    FNenkanChart->setTitle(title);
    // This has to be set before GetSeriesHimokuList, which runs the calculation that is to include
    // or leave out the reservations.
    FData.SetIncludeReserve(CommonState().IncludeReseved());
    // Indexed by kind. Slot 0 only fills the gap, as kinds start at 1 and others have returned
    // above.
    static constexpr TSyukeiType types[] = {stNon, stIri, stDeru, stKouza, stSyusi};
    emit JissekiSet(types[kind]);

    const TPHimokuArray list = GetSeriesHimokuList(inTree);
    FLabels.clear();
    // One label for each drawn column, starting at column 1, so label 0 belongs to data column 1.
    for (int c = 1; c <= pointCount(); ++c) FLabels << FData.DataLabel().value(c);
    if (kind <= 3) SetHimokuSeries(list, types[kind]);
    if (kind == 3) AddKouzaLine();
    if (kind == 4) MakeSyusiBalance();
    makeAxes(FLabels, false);
}

// Amounts are stacked, except that the balance chart puts income and expense side by side. Shares
// use percent bars, except that account bars stay stacked with their amounts, for which makeAxes
// leaves the scale open. The casts give both branches of each ?: a common type.
QAbstractBarSeries* TChartEngine::newBarSeries(bool minus) const
{
    const bool gaku = FData.DispValue() == dvGaku;
    QAbstractBarSeries* s = nullptr;
    if (minus)
        s = gaku ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries) : new QPercentBarSeries;
    else if (gaku)
        s = FData.DispKind() == dkIriDeru ? static_cast<QAbstractBarSeries*>(new QBarSeries) : new QStackedBarSeries;
    else
        s = FData.DispKind() == dkKouzaSuii ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                            : new QPercentBarSeries;
    s->setLabelsVisible(false);
    return s;
}

// The border is the fill colour made darker by a factor of 1.3, which keeps stacked neighbours
// apart.
QBarSet* TChartEngine::newSet(const QString& title, quint32 color)
{
    auto* set = new QBarSet(title);
    set->setColor(colorOf(color));
    set->setBorderColor(colorOf(color).darker(130));
    return set;
}

// addSeries passes the ownership to the chart, and only from then on does the legend have markers
// for the series. Bars get their click handler here; the line series connect their own.
void TChartEngine::attach(QAbstractSeries* s)
{
    FNenkanChart->addSeries(s);
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(s))
        connect(bars, &QAbstractBarSeries::clicked, this, [this](int index, QBarSet* set) { ClickBar(set, index); });
}

// Draws each category as two sets, one for values from zero up and one for values below, kept at
// the same position in two series.
void TChartEngine::SetHimokuSeries(const TPHimokuArray& list, TSyukeiType type)
{
    const int n = int(list.size());
    FSeriesDataList.assign(std::size_t(n), TSeriesDataList{});
    FMinusSeries = newBarSeries(true);
    FBarSeries = newBarSeries(false);
    // All sets are made first, empty and without a name, because they are filled in reverse order
    // and a skipped category must still hold its position.
    for (int s = 0; s < n; ++s) {
        FMinusSets.push_back(newSet(QString(), 0));
        FBarSets.push_back(newSet(QString(), 0));
    }
    for (int k = 0; k < n; ++k) {
        if (!list[std::size_t(k)]) continue;
        const int row = FData.GetIndexByCode(type, list[std::size_t(k)]->Code);
        if (row < 0) continue;  // a category without a row draws nothing
        // The order is turned round: of three categories the first goes into set 2 and the last
        // into set 0. Stacking starts with set 0 at the bottom, so the first category of the list
        // ends on top.
        SetSeriesValues(n - k - 1, row, type, list[std::size_t(k)]->ColorIndex);
    }
    for (int s = 0; s < n; ++s) {
        FMinusSeries->append(FMinusSets[std::size_t(s)]);
        FBarSeries->append(FBarSets[std::size_t(s)]);
    }
    // Bar series of one chart stand side by side in each column: the minus
    // series goes on the chart only when it holds a value below zero, else
    // the bars would sit off their column's centre beside an empty one.
    bool anyMinus = false;
    for (const QBarSet* set : FMinusSets)
        for (int i = 0; i < set->count() && !anyMinus; ++i) anyMinus = set->at(i) < 0;
    // When the minus series stays off the chart, the engine becomes its parent. ClearSeries knows
    // by this that it has to free the series itself.
    if (anyMinus)
        attach(FMinusSeries);
    else
        FMinusSeries->setParent(this);
    attach(FBarSeries);
    // The minus sets repeat the categories: the legend shows each once. A
    // category without a row has a set without name or points: not listed.
    for (QLegendMarker* m : FNenkanChart->legend()->markers(FMinusSeries)) m->setVisible(false);
    for (QLegendMarker* m : FNenkanChart->legend()->markers(FBarSeries))
        if (auto* bm = qobject_cast<QBarLegendMarker*>(m); bm && bm->barset()->label().isEmpty()) m->setVisible(false);
}

// Fills the pair of sets at position s from one row and remembers the figures behind each column
// for later clicks. An unknown position or a missing row leaves both sets empty.
void TChartEngine::SetSeriesValues(int s, int row, TSyukeiType type, int colorIndex)
{
    if (s < 0 || row < 0 || s >= int(FBarSets.size())) return;
    const PNenSyukeiRec rec = FData.GetData(type, row);
    if (!rec) return;
    const quint32 color = HimokuColorOf(colorIndex);
    QBarSet* bar = FBarSets[std::size_t(s)];
    QBarSet* minus = FMinusSets[std::size_t(s)];
    // Both sets lead to the same data entry, so a click above or below zero finds the same row.
    for (QBarSet* set : {bar, minus}) {
        set->setLabel(rec->Name);
        set->setColor(colorOf(color));
        set->setBorderColor(colorOf(color).darker(130));
        FDataIndex.insert(set, s);
    }
    TSeriesDataList& data = FSeriesDataList[std::size_t(s)];
    for (int c = 1; c <= pointCount(); ++c) {
        // rec->Gaku holds the amounts of the single periods, rec->RuiGaku the running totals.
        const Currency value = FData.HasseiMode() ? rec->Gaku[std::size_t(c)] : rec->RuiGaku[std::size_t(c)];
        // The value is stored before its sign is turned for drawing, so captions show the amount
        // as it is booked. The key lets RowOf look the row up again without relying on the
        // pointer.
        data[std::size_t(c - 1)] = {value, rec, {type, rec->CODE, false}};
        Currency drawn = value;
        // Liabilities draw below zero, except when counting quantities.
        if (type == stKouza && FData.NaiyouMode() != nmSuryo && !rec->Kari) drawn = -drawn;
        // Each column gets an entry in both sets, with 0 in the one that doesn't apply, so that a
        // click index means the same column in both. A liability of 3000 draws as 0 in bar and
        // -3000 in minus, while its caption still says 3000.
        if (drawn >= Currency()) {
            bar->append(drawn.toDouble());
            minus->append(0.0);
        } else {
            bar->append(0.0);
            minus->append(drawn.toDouble());
        }
    }
}

// Adds the sum of all accounts as a line over the bars. The line isn't entered in FDataIndex, so
// ClickLine takes the amount from the point itself and leaves the detail row empty.
void TChartEngine::AddKouzaLine()
{
    const PNenSyukeiRec sum = FData.GetSyusiSumData(stKouza);
    FLineSeries = new QLineSeries;
    FLineSeries->setName(QStringLiteral("資産・負債総合"));
    FLineSeries->setColor(colorOf(kLineColor));
    for (int c = 1; c <= pointCount(); ++c) {
        const Currency v = FData.HasseiMode() ? sum->Gaku[std::size_t(c)] : sum->RuiGaku[std::size_t(c)];
        // Category axes place their first category at x = 0, so data column 1 goes to x = 0 to
        // stand on its own bar.
        FLineSeries->append(c - 1, v.toDouble());
    }
    attach(FLineSeries);
    connect(FLineSeries, &QXYSeries::clicked, this, [this](const QPointF& p) {
        // A click reports a position in chart coordinates; rounding takes it to the nearest
        // column, so 2.4 becomes 2.
        ClickLine(FLineSeries, int(std::lround(p.x())));
    });
}

void TChartEngine::MakeSyusiBalance()
{
    FBarSeries = newBarSeries(false);
    QBarSet* iri = newSet(QStringLiteral("収入実績"), kIriColor);
    QBarSet* deru = newSet(QStringLiteral("支出実績"), kDeruColor);
    FBarSets = {iri, deru};
    FLineSeries = new QLineSeries;
    FLineSeries->setName(QStringLiteral("収支差額"));
    FLineSeries->setColor(colorOf(kLineColor));
    // Three entries are added from here on: the difference line at base, expense at base + 1,
    // income at base + 2. The index entries below and the fills in the loop must keep to this
    // order.
    const std::size_t base = FSeriesDataList.size();
    FSeriesDataList.resize(base + 3);
    FDataIndex.insert(FLineSeries, int(base));
    FDataIndex.insert(deru, int(base + 1));
    FDataIndex.insert(iri, int(base + 2));
    const PNenSyukeiRec iriSum = FData.GetSyusiSumData(stIri);
    const PNenSyukeiRec deruSum = FData.GetSyusiSumData(stDeru);
    const PNenSyukeiRec syusiSum = FData.GetSyusiSumData(stSyusi);
    // Picks period amount or running total by the mode, in the same way as for the category bars.
    const auto pick = [this](const TNenSyukeiRec* r, int c) {
        return FData.HasseiMode() ? r->Gaku[std::size_t(c)] : r->RuiGaku[std::size_t(c)];
    };
    for (int c = 1; c <= pointCount(); ++c) {
        const std::size_t k = std::size_t(c - 1);
        // These keys have Sum set and the code 0, so RowOf fetches the total of the type instead
        // of searching for a category.
        FSeriesDataList[base + 2][k] = {pick(iriSum, c), iriSum, {stIri, 0, true}};
        FSeriesDataList[base + 1][k] = {pick(deruSum, c), deruSum, {stDeru, 0, true}};
        FSeriesDataList[base][k] = {pick(syusiSum, c), syusiSum, {stSyusi, 0, true}};
        iri->append(pick(iriSum, c).toDouble());
        deru->append(pick(deruSum, c).toDouble());
        FLineSeries->append(c - 1, pick(syusiSum, c).toDouble());
    }
    FBarSeries->append(iri);
    FBarSeries->append(deru);
    attach(FBarSeries);
    // The difference is an amount and has no place on a scale of 0 to 100, so the line goes on the
    // chart only when amounts are shown.
    if (FData.DispValue() == dvGaku) {
        attach(FLineSeries);
        connect(FLineSeries, &QXYSeries::clicked, this, [this](const QPointF& p) {
            ClickLine(FLineSeries, int(std::lround(p.x())));
        });
    } else {
        FLineSeries->setParent(this);  // computed, not shown
    }
}

// Compares budget and actuals of the current month with one horizontal bar group for each
// category. Amounts stand side by side; in ratio mode a single bar shows the used percentage.
void TChartEngine::MakeYosanChart(TTree* inTree, TSyukeiType type)
{
    // makeAxes and ClickBar read this flag, so it must be set before either runs. ClearSeries
    // takes it back.
    FYosan = true;
    const bool gaku = FData.DispValue() == dvGaku;
    if (type == stIri)
        FNenkanChart->setTitle(gaku ? QStringLiteral("予算と収入実績　単位（円）")
                                    : QStringLiteral("予算に対する充足率　単位（％）"));
    else
        FNenkanChart->setTitle(gaku ? QStringLiteral("予算と使用実績　単位（円）")
                                    : QStringLiteral("予算に対する使用率　単位（％）"));
    const TPHimokuArray list = GetSeriesHimokuList(inTree);
    // The clamp keeps the index within columns 0 to 13 when the month isn't found or lies outside,
    // so -1 reads column 0.
    const std::size_t m = std::size_t(std::clamp(FData.GetMonthIndex(CommonState().MainGetudo()), 0, 13));
    std::vector<PNenSyukeiRec> rows;
    // A vertical category axis starts at the bottom, so the list is walked backwards to put its
    // first category on top. Categories without a row are left out here, before the labels and
    // bars are made.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!*it) continue;
        const int r = FData.GetIndexByCode(type, (*it)->Code);
        if (const PNenSyukeiRec rec = r < 0 ? nullptr : FData.GetData(type, r)) rows.push_back(rec);
    }
    FLabels.clear();
    if (gaku) {
        FBarSeries = new QHorizontalBarSeries;
        QBarSet* yosan = newSet(QStringLiteral("予算"), kYosanColor);
        QBarSet* jisseki = newSet(QStringLiteral("実績"), kJissekiColor);
        FBarSets = {yosan, jisseki};
        for (const PNenSyukeiRec rec : rows) {
            // The two detail lists grow in step with the labels and bars. The index of a clicked
            // bar is thereby also the index for MeisaiListRec.
            FMeisaiNenSyukeiRecList.push_back(rec);
            FMeisaiRowKeys.push_back({type, rec->CODE, false});
            FLabels << rec->Name;
            yosan->append(rec->Yosan[m].toDouble());
            jisseki->append(rec->Gaku[m].toDouble());
        }
    } else {
        // A set has one colour: each bar goes into the set of its colour
        // class; the legend shows the over-budget set alone.
        FBarSeries = new QHorizontalStackedBarSeries;
        QBarSet* over = newSet(QStringLiteral("予算オーバー"), kOverColor);
        QBarSet* within = newSet(QStringLiteral("予算内"), kWithinColor);
        QBarSet* none = newSet(QStringLiteral("予算無し"), kNoneColor);
        FBarSets = {over, within, none};
        for (const PNenSyukeiRec rec : rows) {
            FMeisaiNenSyukeiRecList.push_back(rec);
            FMeisaiRowKeys.push_back({type, rec->CODE, false});
            // At most one of the three values is above 0, so the stacked bar looks like a single
            // one in the colour of its class.
            double v[3] = {0, 0, 0};
            if (!rec->Yosan[m].isZero()) {
                const double r = std::round(rec->YosanRitu[m]);  // half away from zero
                // The class is chosen after rounding: 100.4 becomes 100 and counts as within the
                // budget, 100.5 becomes 101 and counts as over.
                v[r > 100 ? 0 : 1] = r;
                FLabels << rec->Name;
            } else {
                FLabels << rec->Name + QStringLiteral(" 予算無し");
            }
            // Every set gets a value for every row, zeros included; otherwise later bars would
            // slip to the wrong category.
            for (int i = 0; i < 3; ++i) FBarSets[std::size_t(i)]->append(v[i]);
        }
    }
    FBarSeries->setLabelsVisible(false);
    for (QBarSet* s : FBarSets) FBarSeries->append(s);
    attach(FBarSeries);
    // The markers can be hidden only now, because they come into being when attach puts the series
    // on the chart.
    if (!gaku)
        for (QLegendMarker* mk : FNenkanChart->legend()->markers(FBarSeries))
            if (auto* bm = qobject_cast<QBarLegendMarker*>(mk); bm && bm->barset() != FBarSets[0]) mk->setVisible(false);
    makeAxes(FLabels, true);
}

// removeAxis hands the ownership back to the caller, so each axis has to be deleted here.
void TChartEngine::removeAxes()
{
    if (!FNenkanChart) return;
    for (QAbstractAxis* a : FNenkanChart->axes()) {
        FNenkanChart->removeAxis(a);
        delete a;
    }
}

// Call this after the series have been attached, since it ties the new axes only to the series
// already on the chart. With horizontal bars the two axes change sides.
void TChartEngine::makeAxes(const QStringList& labels, bool horizontal)
{
    removeAxes();
    auto* cat = new QBarCategoryAxis;
    cat->append(labels);
    auto* val = new QValueAxis;
    val->setLabelFormat(QStringLiteral("%.0f"));
    FNenkanChart->addAxis(cat, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    FNenkanChart->addAxis(val, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    for (QAbstractSeries* s : FNenkanChart->series()) {
        s->attachAxis(cat);
        s->attachAxis(val);
    }
    // Only shares of a whole are sure to end at 100. Budget use can go beyond it, and account bars
    // hold amounts even in ratio mode, so those scales follow the data.
    if (FData.DispValue() == dvRitu && !FYosan && FData.DispKind() != dkKouzaSuii) val->setRange(0, 100);
    else val->applyNiceNumbers();
    fitCategoryLabels();
}

// The chart cuts a category label that is wider than its category to "1…",
// so that on a narrow chart 10月 to 12月 could not be told apart. Labels
// under the bars that do not fit side by side are turned upright instead.
void TChartEngine::fitCategoryLabels()
{
    if (!FNenkanChart) return;
    const QRectF plot = FNenkanChart->plotArea();
    // Only a category axis along the bottom matters. With horizontal bars the bottom axis holds
    // values, the cast gives null and the loop moves on.
    for (QAbstractAxis* a : FNenkanChart->axes(Qt::Horizontal)) {
        auto* cat = qobject_cast<QBarCategoryAxis*>(a);
        if (!cat || cat->count() == 0 || plot.width() <= 0) continue;
        const QFontMetricsF fm(cat->labelsFont());
        qreal widest = 0;
        for (const QString& label : cat->categories()) widest = std::max(widest, fm.horizontalAdvance(label));
        // A label is drawn as a text item with a margin of its own, and the
        // chart keeps some air between neighbours: leave room for both.
        const qreal room = plot.width() / cat->count() - 14;
        const int angle = widest > room ? -90 : 0;
        // Turning the labels changes the layout and can bring the plot area signal back here.
        // Leaving an angle that is already right stops that from going round in circles.
        if (cat->labelsAngle() == angle) continue;
        cat->setLabelsAngle(angle);
        // Turned inside a layout pass, the labels keep the room they had
        // lying down; lay the chart out again for their new height.
        if (QGraphicsLayout* l = FNenkanChart->layout()) l->invalidate();
    }
}

// Returns null for a set that was never indexed, which is the case for the sets of the budget
// charts.
const TSeriesDataList* TChartEngine::SeriesData(const QBarSet* set) const
{
    const int i = FDataIndex.value(set, -1);
    return i < 0 || i >= int(FSeriesDataList.size()) ? nullptr : &FSeriesDataList[std::size_t(i)];
}

QString TChartEngine::moneyCaption(const QString& title, Currency value, const QString& unit) const
{
    return title + QStringLiteral(": ") + GakuToStr(value) + unit;
}

// Finds the row by its key at the time of the call, so the answer comes from the present contents
// of FData. A key of type stNon is the empty one and gives null.
PNenSyukeiRec TChartEngine::RowOf(const TNenSyukeiRowKey& key) const
{
    if (key.Type == stNon) return nullptr;
    if (key.Sum) return FData.GetSyusiSumData(key.Type);
    return FData.GetData(key.Type, FData.GetIndexByCode(key.Type, key.Code));
}

PNenSyukeiRec TChartEngine::MeisaiListRec(int index) const
{
    if (index < 0 || index >= int(FMeisaiRowKeys.size())) return nullptr;
    return RowOf(FMeisaiRowKeys[std::size_t(index)]);
}

// Returns the caption and also emits it. A click outside the set gives an empty text and no
// signal, but the former detail row has been dropped by then.
QString TChartEngine::ClickBar(QBarSet* set, int index)
{
    FMeisaiRow = {};
    FMeisaiValueIndex = index;
    if (!set || index < 0 || index >= set->count()) return {};
    QString caption;
    const bool gaku = FData.DispValue() == dvGaku;
    const QString unit = FData.NaiyouMode() == nmSuryo ? QStringLiteral("個") : QStringLiteral("円");
    // Budget bars have no entry in FSeriesDataList, so the figure comes from the bar itself and
    // FMeisaiRow stays empty; MeisaiListRec gives their row. In ratio mode the set's label names
    // only the colour class, so the category name is taken from FLabels.
    if (FYosan) {
        const Currency v = Currency::fromDouble(set->at(index));
        if (gaku)
            caption = moneyCaption(set->label(), v, unit);
        else
            caption = moneyCaption(FLabels.value(index), v, QStringLiteral("％"));
    } else {
        const TSeriesDataList* data = SeriesData(set);
        const TSeriesData d = data && index < 12 ? (*data)[std::size_t(index)] : TSeriesData{};
        FMeisaiRow = d.Row;
        if (gaku) {
            caption = moneyCaption(set->label(), d.DispGaku, unit);
        } else {
            // The share of this set in the column's bars; a column of
            // negative values alone sums to 0 and shows 0.0 ％.
            double sum = 0;
            for (const QBarSet* s : FBarSets) sum += s->at(index);
            // A bar of 300 in a column with 300 and 700 gives 30.0 ％. The test for 0 avoids a
            // division by zero in an empty column.
            const double share = sum == 0 ? 0.0 : set->at(index) * 100.0 / sum;
            caption = set->label() + QStringLiteral(": ") + QString::number(share, 'f', 1) + QStringLiteral("％");
        }
    }
    // Set before the signal goes out, so that a receiver already sees that the details have to be
    // read again.
    FNeedExcuteSQL = true;
    emit ChartClick(caption);
    return caption;
}

// Works like ClickBar for a line. An indexed line gives its stored amount and row, while another
// one falls back on the y value of the point.
QString TChartEngine::ClickLine(QLineSeries* line, int index)
{
    FMeisaiRow = {};
    FMeisaiValueIndex = index;
    if (!line || index < 0 || index >= line->count()) return {};
    const QString unit = FData.NaiyouMode() == nmSuryo ? QStringLiteral("個") : QStringLiteral("円");
    const int i = FDataIndex.value(line, -1);
    Currency v = Currency::fromDouble(line->at(index).y());
    if (i >= 0 && i < int(FSeriesDataList.size()) && index < 12) {
        const TSeriesData& d = FSeriesDataList[std::size_t(i)][std::size_t(index)];
        FMeisaiRow = d.Row;
        v = d.DispGaku;
    }
    const QString caption = moneyCaption(line->name(), v, unit);
    FNeedExcuteSQL = true;
    emit ChartClick(caption);
    return caption;
}

void TChartEngine::ClearSeries()
{
    // The axes belong to the drawing: a drawing that stops early (an unknown
    // kind, a failed calculation) must not leave the last one's scales.
    if (FNenkanChart) FNenkanChart->removeAllSeries();
    removeAxes();
    FLabels.clear();
    if (FLineSeries && FLineSeries->parent() == this) delete FLineSeries;
    if (FMinusSeries && FMinusSeries->parent() == this) delete FMinusSeries;
    FBarSeries = FMinusSeries = nullptr;
    FLineSeries = nullptr;
    FBarSets.clear();
    FMinusSets.clear();
    // The index is keyed by pointers to sets and series that are gone now. A new set could get an
    // old address and would then find the wrong data.
    FDataIndex.clear();
    FSeriesDataList.clear();
    FMeisaiNenSyukeiRecList.clear();
    FMeisaiRowKeys.clear();
    FYosan = false;
}
