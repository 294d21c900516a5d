// The chart engine without a window, on the small book of the account tests
// (lines in January and February 2024): the series of every kind and display
// value, the points, the liabilities below zero, the budget bars and the
// captions of clicks.
#include "ChartEngine.h"
#include "KouzaBookFixture.h"

#include "ColorUtils.h"
#include "CommonState.h"
#include "HimokuTree.h"
#include "TestSupport.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLineSeries>
#include <QPercentBarSeries>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedBarSeries>
#include <gmock/gmock.h>

using namespace zk::kouzatest;

namespace {

class ChartEngineTest : public KouzaBookFixture {
protected:
    void SetUp() override
    {
        KouzaBookFixture::SetUp();
        if (HasFatalFailure()) return;
        savedNendo = CommonState().MainNendo();
        savedGetudo = CommonState().MainGetudo();
        savedReserved = CommonState().IncludeReseved();
        savedKouzaUse = CommonState().KouzaUse();
        CommonState().SetMainNendo(2024);
        CommonState().SetMainGetudo(1);
        CommonState().SetIncludeReseved(false);
        CommonState().SetKouzaUse(true);
        AddLines();
        TNenSyukeiData& n = dm.NenSyukeiData();
        n.SetMonthMode(true);
        n.SetHasseiMode(true);
        n.SetGetudoMode(true);
        n.SetNaiyouMode(nmGaku);
        n.SetDispValue(dvGaku);
        chart = std::make_unique<QChart>();
        eng = std::make_unique<TChartEngine>(nullptr, chart.get(), n);
    }
    void TearDown() override
    {
        eng.reset();
        chart.reset();
        CommonState().SetMainNendo(savedNendo);
        CommonState().SetMainGetudo(savedGetudo);
        CommonState().SetIncludeReseved(savedReserved);
        CommonState().SetKouzaUse(savedKouzaUse);
        KouzaBookFixture::TearDown();
    }
    void Draw(TDispKind kind, TDispValue value = dvGaku)
    {
        dm.NenSyukeiData().SetDispKind(kind);
        dm.NenSyukeiData().SetDispValue(value);
        eng->SetTreeAndChart(false);
    }
    QBarSet* SetOf(const QString& label, const std::vector<QBarSet*>& sets)
    {
        for (QBarSet* s : sets)
            if (s->label() == label) return s;
        return nullptr;
    }
    std::vector<QString> Labels(const std::vector<QBarSet*>& sets)
    {
        std::vector<QString> out;
        for (QBarSet* s : sets) out.push_back(s->label());
        return out;
    }

    int savedNendo = 0, savedGetudo = 0;
    bool savedReserved = false, savedKouzaUse = false;
    std::unique_ptr<QChart> chart;
    std::unique_ptr<TChartEngine> eng;
};

TEST_F(ChartEngineTest, SeriesTypesTitlesAndColoursByKindAndValue)
{
    enum Shape { Side, Stacked, Percent, HorizSide, HorizStacked };
    struct Case {
        TDispKind kind;
        TDispValue value;
        Shape bars;
        bool minus;      // a minus series beside the bars
        bool lineShown;  // a line series on the chart
        const char16_t* title;
    };
    const Case cases[] = {
        {dkIri, dvGaku, Stacked, true, false, u"2024年度 収入実績　期間発生額　月度集計　 単位（円）"},
        {dkDeru, dvRitu, Percent, true, false, u"2024年度 支出実績　期間発生額　月度集計　 単位（％）"},
        {dkKouzaSuii, dvGaku, Stacked, true, true, u"2024年度 口座推移　期間発生額　月度集計　 単位（円）"},
        {dkKouzaSuii, dvRitu, Stacked, true, true, u"2024年度 口座推移　期間発生額　月度集計　 単位（％）"},
        {dkIriDeru, dvGaku, Side, false, true, u"2024年度   月別 収支バランス　 単位（円）"},
        {dkIriDeru, dvRitu, Percent, false, false, u"2024年度   月別 収支バランス　 単位（％）"},
        {dkIriYosanJisseki, dvGaku, HorizSide, false, false, u"予算と収入実績　単位（円）"},
        {dkDeruYosanJisseki, dvRitu, HorizStacked, false, false, u"予算に対する使用率　単位（％）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind) * 10 + int(c.value));
        Draw(c.kind, c.value);
        EXPECT_EQ(chart->title(), QString::fromUtf16(c.title));
        QAbstractBarSeries* b = eng->BarSeries();
        ASSERT_NE(b, nullptr);
        switch (c.bars) {
        case Side: EXPECT_EQ(b->type(), QAbstractSeries::SeriesTypeBar); break;
        case Stacked: EXPECT_EQ(b->type(), QAbstractSeries::SeriesTypeStackedBar); break;
        case Percent: EXPECT_EQ(b->type(), QAbstractSeries::SeriesTypePercentBar); break;
        case HorizSide: EXPECT_EQ(b->type(), QAbstractSeries::SeriesTypeHorizontalBar); break;
        case HorizStacked: EXPECT_EQ(b->type(), QAbstractSeries::SeriesTypeHorizontalStackedBar); break;
        }
        EXPECT_EQ(eng->MinusSeries() != nullptr, c.minus);
        const bool lineOnChart = eng->LineSeries() && chart->series().contains(eng->LineSeries());
        EXPECT_EQ(lineOnChart, c.lineShown);
    }
    // The balance chart's sets and line colours; the budget chart's legend.
    Draw(dkIriDeru);
    ASSERT_EQ(eng->BarSets().size(), 2u);
    EXPECT_EQ(eng->BarSets()[0]->label(), QStringLiteral("収入実績"));
    EXPECT_EQ(eng->BarSets()[0]->color(), ToQColor(TColor(0xFF0000)));
    EXPECT_EQ(eng->BarSets()[1]->color(), ToQColor(TColor(255)));
    EXPECT_EQ(eng->LineSeries()->name(), QStringLiteral("収支差額"));
    EXPECT_EQ(eng->LineSeries()->color(), ToQColor(TColor(12615935)));
    // The balance line of the ratio chart is computed, only not shown.
    Draw(dkIriDeru, dvRitu);
    ASSERT_NE(eng->LineSeries(), nullptr);
    EXPECT_EQ(eng->LineSeries()->count(), 12);
    EXPECT_DOUBLE_EQ(eng->LineSeries()->at(0).y(), -11000.0);  // January: 0 in, 3,000 + 8,000 out
}

TEST_F(ChartEngineTest, PointsPerModeAndCategoriesInTheirColours)
{
    Draw(dkDeru);
    ASSERT_FALSE(eng->BarSets().empty());
    for (QBarSet* s : eng->BarSets()) EXPECT_EQ(s->count(), 12) << s->label().toStdString();
    EXPECT_EQ(eng->Labels().first(), QStringLiteral("1月"));
    // Every category is one set in the legend colour of its category.
    for (const THimokuData* h : GetCheckedHimokuList(eng->CurrentTree())) {
        QBarSet* s = SetOf(h->DataName, eng->BarSets());
        ASSERT_NE(s, nullptr) << h->DataName.toStdString();
        EXPECT_EQ(s->color(), ToQColor(TColor(HimokuColorOf(h->ColorIndex))));
    }
    // Drawn in yen, the scale of the line and the caption.
    QBarSet* food = SetOf(QStringLiteral("食費"), eng->BarSets());
    ASSERT_NE(food, nullptr);
    EXPECT_DOUBLE_EQ(food->at(0), 3000.0);
    EXPECT_DOUBLE_EQ(food->at(1), 2000.0);

    dm.NenSyukeiData().SetMonthMode(false);
    Draw(dkDeru);
    for (QBarSet* s : eng->BarSets()) EXPECT_EQ(s->count(), 10);
    EXPECT_EQ(chart->title(), QStringLiteral("支出実績　期間発生額　月度集計　 単位（円）"));
    dm.NenSyukeiData().SetMonthMode(true);

    // A category code draws that category alone.
    eng->SetHimokuCode(kClothes);
    Draw(dkDeru);
    EXPECT_THAT(Labels(eng->BarSets()), ::testing::ElementsAre(QStringLiteral("被服費")));
}

TEST_F(ChartEngineTest, LiabilitiesBelowZeroExceptInQuantities)
{
    Draw(dkKouzaSuii);
    const auto card = std::find_if(eng->MinusSets().begin(), eng->MinusSets().end(), [this](QBarSet* s) {
        const TSeriesDataList* d = eng->SeriesData(s);
        return d && (*d)[0].NenSyukeiRec && (*d)[0].NenSyukeiRec->CODE == kCard;
    });
    ASSERT_NE(card, eng->MinusSets().end());
    const std::size_t i = std::size_t(card - eng->MinusSets().begin());
    EXPECT_LT((*card)->at(0), 0.0);                   // drawn negative
    EXPECT_DOUBLE_EQ(eng->BarSets()[i]->at(0), 0.0);  // nothing above zero
    const TSeriesData d = (*eng->SeriesData(*card))[0];
    EXPECT_GT(d.DispGaku, zk::Currency());  // the kept amount is the balance itself
    ASSERT_NE(d.NenSyukeiRec, nullptr);
    EXPECT_FALSE(d.NenSyukeiRec->Kari);
    EXPECT_EQ(eng->LineSeries()->name(), QStringLiteral("資産・負債総合"));
    EXPECT_TRUE(chart->series().contains(eng->MinusSeries()));

    dm.NenSyukeiData().SetNaiyouMode(nmSuryo);
    Draw(dkKouzaSuii);
    for (QBarSet* s : eng->MinusSets())
        for (int c = 0; c < s->count(); ++c) EXPECT_GE(s->at(c), 0.0) << s->label().toStdString();
    // Nothing below zero: the bars alone in their columns.
    EXPECT_FALSE(chart->series().contains(eng->MinusSeries()));
    dm.NenSyukeiData().SetNaiyouMode(nmGaku);
    Draw(dkDeru);
    ASSERT_NE(eng->MinusSeries(), nullptr);
    EXPECT_FALSE(chart->series().contains(eng->MinusSeries()));
    Draw(dkIri);  // the kept minus series of the last drawing is freed
}

TEST_F(ChartEngineTest, BudgetBarsAndTheirColourClasses)
{
    auto budget = [&](int code, qint64 amount) {
        sql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, "
                           "UPDATETIME) VALUES ('2024-01-01', :C, 2, :G, False, 'TEST', CURRENT_TIMESTAMP)"),
            {{"C", code}, {"G", double(amount)}});
    };
    Draw(dkDeruYosanJisseki);
    ASSERT_EQ(eng->BarSets().size(), 2u);
    EXPECT_EQ(eng->BarSets()[0]->label(), QStringLiteral("予算"));
    EXPECT_EQ(eng->MeisaiNenSyukeiRecList().size(), std::size_t(eng->BarSets()[0]->count()));

    // Food 3,000 of 2,000 budget (150 %), clothes 8,000 of 10,000 (80 %),
    // the rest without budget.
    budget(kGroceries, 2000);  // rolls up into food
    budget(kClothes, 10000);
    Draw(dkDeruYosanJisseki, dvRitu);
    const std::vector<QBarSet*>& sets = eng->BarSets();
    ASSERT_EQ(sets.size(), 3u);
    const QStringList& labels = eng->Labels();
    const int food = int(labels.indexOf(QStringLiteral("食費")));
    const int clothes = int(labels.indexOf(QStringLiteral("被服費")));
    ASSERT_GE(food, 0);
    ASSERT_GE(clothes, 0);
    EXPECT_DOUBLE_EQ(sets[0]->at(food), 150.0);  // over budget: red
    EXPECT_DOUBLE_EQ(sets[1]->at(food), 0.0);
    EXPECT_DOUBLE_EQ(sets[1]->at(clothes), 80.0);  // within: blue
    EXPECT_EQ(sets[0]->color(), ToQColor(TColor(255)));
    EXPECT_EQ(sets[1]->color(), ToQColor(TColor(0xFF0000)));
    EXPECT_EQ(sets[2]->color(), ToQColor(TColor(0xFFFFFF)));
    const int none = int(labels.indexOf(QRegularExpression(QStringLiteral(".* 予算無し$"))));
    ASSERT_GE(none, 0);
    for (QBarSet* s : sets) EXPECT_DOUBLE_EQ(s->at(none), 0.0);
    // Clicks: the label and the percent of a ratio bar, the set and yen of an amount bar.
    EXPECT_EQ(eng->ClickBar(sets[0], food), QStringLiteral("食費: 150％"));
    Draw(dkDeruYosanJisseki);
    const int clothes2 = int(eng->Labels().indexOf(QStringLiteral("被服費")));
    EXPECT_EQ(eng->ClickBar(eng->BarSets()[0], clothes2), QStringLiteral("予算: 10,000円"));
    EXPECT_EQ(eng->MeisaiValueIndex(), clothes2);
}

TEST_F(ChartEngineTest, ClickCaptionsAndRows)
{
    Draw(dkDeru);
    QSignalSpy spy(eng.get(), &TChartEngine::ChartClick);
    QBarSet* food = SetOf(QStringLiteral("食費"), eng->BarSets());
    ASSERT_NE(food, nullptr);
    const QString first = eng->ClickBar(food, 0);
    const PNenSyukeiRec row = eng->MeisaiNenSyukeiRec();
    EXPECT_EQ(first, QStringLiteral("食費: 3,000円"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->CODE, kFood);
    EXPECT_EQ(eng->ClickBar(food, 0), first);  // the same point again
    EXPECT_EQ(eng->MeisaiNenSyukeiRec(), row);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(eng->NeedExcuteSQL());
    // Out of range: nothing reported.
    EXPECT_TRUE(eng->ClickBar(food, -1).isEmpty());
    EXPECT_EQ(eng->MeisaiNenSyukeiRec(), nullptr);

    // Ratio: the share in the column; a column of a refund alone shows 0.0 ％.
    Line(20, QDate(2024, 3, 5), kCash, kGroceries, 1000);
    Reload();
    Draw(dkDeru, dvRitu);
    food = SetOf(QStringLiteral("食費"), eng->BarSets());
    QBarSet* clothes = SetOf(QStringLiteral("被服費"), eng->BarSets());
    ASSERT_TRUE(food && clothes);
    EXPECT_EQ(eng->ClickBar(food, 0), QStringLiteral("食費: 27.3％"));  // 3,000 of 11,000
    EXPECT_EQ(eng->ClickBar(food, 2), QStringLiteral("食費: 0.0％"));
    // The balance line of the income and expense chart.
    Draw(dkIriDeru);
    EXPECT_EQ(eng->ClickLine(eng->LineSeries(), 0), QStringLiteral("収支差額: -11,000円"));
    ASSERT_NE(eng->MeisaiNenSyukeiRec(), nullptr);
}

TEST_F(ChartEngineTest, AnUnknownKindDrawsNothing)
{
    Draw(dkDeru);
    ASSERT_FALSE(chart->series().isEmpty());
    Draw(TDispKind(17));
    EXPECT_TRUE(chart->series().isEmpty());
    EXPECT_TRUE(chart->axes().isEmpty());  // no scales of the last drawing left
    EXPECT_EQ(eng->CurrentTree(), nullptr);
}

// A tree that counts itself while it lives.
class WatchedTree : public TTree {
public:
    WatchedTree(int& live, int& made) : FLive(live) { ++FLive, ++made; }
    ~WatchedTree() override { --FLive; }

private:
    int& FLive;
};
// An engine whose new trees are watched: the kind's own nodes, moved into a
// counting tree.
class WatchingEngine : public TChartEngine {
public:
    using TChartEngine::TChartEngine;
    std::unique_ptr<TTree> GetChartTree(bool inSimulation) const override
    {
        std::unique_ptr<TTree> tree = TChartEngine::GetChartTree(inSimulation);
        if (!tree) return tree;
        auto watched = std::make_unique<WatchedTree>(live, made);
        watched->SwapNodes(*tree);
        return watched;
    }
    mutable int live = 0, made = 0;
};

// The calculation's own tree is freed when the calculation fails, and the
// error reaches the caller; only the drawn tree (shown in the tree dock) stays.
TEST_F(ChartEngineTest, AFailedCalculationFreesItsTreeAndPassesTheErrorOn)
{
    QChart own;
    WatchingEngine w(nullptr, &own, dm.NenSyukeiData());
    dm.NenSyukeiData().SetDispKind(dkDeru);
    w.SetTreeAndChart(false);
    ASSERT_FALSE(own.series().isEmpty());
    EXPECT_EQ(w.live, 1) << "the drawn tree";
    // The book's connection lost: the calculation's queries fail.
    dm.MainConnection().close();
    w.made = 0;
    EXPECT_ANY_THROW(w.SetTreeAndChart(false));
    EXPECT_EQ(w.made, 2) << "the drawn tree and the calculation's";
    EXPECT_EQ(w.live, 1);
    EXPECT_ANY_THROW(w.SetChart(w.CurrentTree()));
    EXPECT_EQ(w.made, 3);
    EXPECT_EQ(w.live, 1);
    dm.MainConnection().open();
    w.SetTreeAndChart(false);
    EXPECT_EQ(w.live, 1);
    EXPECT_FALSE(own.series().isEmpty());
}

// Each drawing brings its own two axes, whatever was drawn before: the
// category axis holds the new drawing's columns, the old ones are gone.
TEST_F(ChartEngineTest, ARedrawReplacesTheAxesOfTheLastDrawing)
{
    const auto categories = [this] {
        QStringList out;
        for (QAbstractAxis* a : chart->axes())
            if (auto* c = qobject_cast<QBarCategoryAxis*>(a)) out << c->categories();
        return out;
    };
    Draw(dkDeru);
    ASSERT_EQ(chart->axes().size(), 2);
    EXPECT_EQ(categories().size(), 12);
    QPointer<QAbstractAxis> old = chart->axes().first();
    dm.NenSyukeiData().SetMonthMode(false);
    Draw(dkDeru);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_EQ(categories().size(), 10);
    // From columns to categories down the side and back.
    Draw(dkDeruYosanJisseki);
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_EQ(chart->axes(Qt::Vertical).size(), 1);
    EXPECT_TRUE(qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).first()));
    Draw(dkIriDeru);
    EXPECT_EQ(chart->axes().size(), 2);
    EXPECT_TRUE(qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).first()));
    for (QAbstractSeries* s : chart->series()) EXPECT_EQ(s->attachedAxes().size(), 2);
}

}  // namespace

namespace {

// Each kind in amounts and two in ratios, drawn into a view and saved under
// the build's test output to be looked at.
TEST_F(ChartEngineTest, PicturesOfEveryKind)
{
    QChartView view(chart.get());
    chart.release();  // the view owns the chart now
    view.resize(900, 560);
    view.show();
    struct Shot {
        TDispKind kind;
        TDispValue value;
        const char* file;
    };
    const Shot shots[] = {{dkKouzaSuii, dvGaku, "chart-accounts-first.png"}, {dkIri, dvGaku, "chart-income.png"},           {dkDeru, dvGaku, "chart-expense.png"},
                          {dkIriDeru, dvGaku, "chart-balance.png"},      {dkKouzaSuii, dvGaku, "chart-accounts.png"},
                          {dkIriYosanJisseki, dvGaku, "chart-income-budget.png"},
                          {dkDeruYosanJisseki, dvGaku, "chart-expense-budget.png"},
                          {dkDeru, dvRitu, "chart-expense-ratio.png"},
                          {dkDeruYosanJisseki, dvRitu, "chart-expense-budget-ratio.png"}};
    for (const Shot& s : shots) {
        Draw(s.kind, s.value);
        // The chart lays out its new series and axes in posted events, and
        // frees the items of the old axes later: as the event loop would.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(view.chart()->axes().size(), 2) << s.file;
        EXPECT_TRUE(view.grab().save(QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(s.file))));
    }
    eng.reset();  // before the view frees the chart
}

}  // namespace
