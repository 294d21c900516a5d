// Scrolling a data grid page by page over 100,000 records, against a plain
// QTableView over the same dataset through the same item model. Each
// iteration moves one page down and paints the whole widget (cells and
// headers) into one image.
#include "BenchSupport.h"
#include "DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <memory>

using namespace zk::ds;

namespace {

// Measures paging through one large dataset in two widgets that go through the same scrollAndPaint
// loop. main fills the dataset once and publishes it and its data source through the two pointers,
// so the benchmarks must run while main's locals are alive. Each benchmark builds its own widget,
// has prepare give it the same size, row height and column widths, and then scrolls.
constexpr int kRows = 100000;
const QSize kSize(900, 600);

TClientDataSet* g_ds = nullptr;
TDataSource* g_source = nullptr;

void fill(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger).SetDisplayLabel(QStringLiteral("番号"));
    ds.AddField(QStringLiteral("HIZUKE"), TFieldType::ftDate).SetDisplayFormat(QStringLiteral("yyyy/mm/dd"));
    ds.AddField(QStringLiteral("HIMOKU"), TFieldType::ftString, 20).SetDisplayLabel(QStringLiteral("費目"));
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40).SetDisplayLabel(QStringLiteral("備考"));
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
    ds.AddField(QStringLiteral("KAKUTEI"), TFieldType::ftBoolean).SetDisplayValues(QStringLiteral("済;未"));
    // The fields have to be defined before this call, which creates the dataset from them.
    ds.CreateDataSet();
    static const char* const himoku[] = {"食費", "交通費", "光熱費", "通信費", "日用品"};
    ds.DisableControls();
    for (int i = 1; i <= kRows; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(i);
        // Integer division puts 30 records on a day, but 29 on the first as i starts at 1; record
        // 100,000 falls 3,333 days after the start.
        ds.FieldByName(QStringLiteral("HIZUKE")).SetAsDate(QDate(2020, 1, 1).addDays(i / 30));
        ds.FieldByName(QStringLiteral("HIMOKU")).SetAsString(QString::fromUtf8(himoku[i % 5]));
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("スーパーで買い物 %1").arg(i));
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt((i * 37) % 50000));
        ds.FieldByName(QStringLiteral("KAKUTEI")).SetAsBoolean(i % 3 == 0);
        ds.Post();
    }
    ds.EnableControls();
    // Makes the appended records part of the base data, so that the dataset does not carry 100,000
    // pending inserts.
    ds.MergeChangeLog();
    ds.First();
}

// One page down (from the top again at the end), then the whole widget painted.
void scrollAndPaint(benchmark::State& state, QTableView& view)
{
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    // At least 1, since a step of 0 would paint the same page for ever.
    const int page = std::max(1, bar->pageStep());
    for (auto _ : state) {
        const int next = bar->value() + page;
        // A step past the end goes back to the top rather than stopping at a last, partial page.
        bar->setValue(next > bar->maximum() ? 0 : next);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows_per_page"] = page;
}

void prepare(QTableView& view, int rowHeight)
{
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The column count comes from the model, so the view must have its model or data source before
    // prepare is called.
    for (int c = 0; c < view.model()->columnCount(); ++c) view.setColumnWidth(c, 130);
    view.resize(kSize);
    view.show();
    // Lets the pending show and layout events run before timing starts and before scrollAndPaint
    // reads the page step.
    QApplication::processEvents();
}

void BM_PlainTableView(benchmark::State& state)
{
    TDataSetModel model(g_ds);
    QTableView view;
    view.setModel(&model);
    // A temporary grid supplies its default row height, so that both widgets show rows of the same
    // height and paint comparable pages.
    prepare(view, TMyDBGrid().verticalHeader()->defaultSectionSize());
    scrollAndPaint(state, view);
}

void BM_DataGrid(benchmark::State& state)
{
    TMyDBGrid grid;
    grid.SetDataSource(g_source);
    grid.SetMultiSelectMode(true);
    prepare(grid, grid.verticalHeader()->defaultSectionSize());
    grid.SelectAllRows();  // bookmark colours on the first page
    scrollAndPaint(state, grid);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TClientDataSet ds;
    fill(ds);
    // Attached only after the fill, so the source is not involved in the 100,000 appends.
    TDataSource source(&ds);
    g_ds = &ds;
    g_source = &source;
    // Alternate ours and the baseline so drift of the machine hits both.
    for (int round = 0; round < 2; ++round) {
        benchmark::RegisterBenchmark("PlainTableView", BM_PlainTableView)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("DataGrid", BM_DataGrid)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("scroll a page of 100,000 rows and repaint", "DataGrid", "PlainTableView");
    return 0;
}
