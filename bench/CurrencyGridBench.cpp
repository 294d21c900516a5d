// Filling and painting a money grid of 12 months × 200 category rows (the
// tree money grid with its rows bound to category nodes, two heading
// levels, the screens' look: no grid lines, gradient headings), against a
// plain QTableView over a QStandardItemModel holding the same texts, in the
// same window size and the same run. A repaint draws the whole visible page
// into an image; each repaint scrolls to another page first, as a user
// scrolling the table would see.
#include "BenchSupport.h"
#include "ExpandCurrencyGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <vector>

namespace {

// Compares two widgets on filling and on repainting, with amount and categoryName supplying the
// same figures and names to both. main builds the shared row nodes first, because makeGrid fills
// its grid at once and binds each row to one of them. The fill benchmarks refill one object again
// and again without showing it; the repaint benchmarks fill once, show the widget and then only
// scroll and render.
constexpr int kMonths = 12;
constexpr int kRows = 200;
const QSize kWindow(1100, 700);

// A row node whose type, level and children flag are fixed at construction. It always reports
// itself expanded and ignores SetExpanded, so the tree cannot fold during a run and no rows drop
// out of the measurement.
class BenchNode : public IGridRowNode {
public:
    BenchNode(int type, int level, bool children) : m_type(type), m_level(level), m_children(children) {}
    int Level() const override { return m_level; }
    bool HasChildren() const override { return m_children; }
    bool Expanded() const override { return true; }
    void SetExpanded(bool) override {}
    IGridRowNode* Parent() const override { return nullptr; }
    const void* Data() const override { return this; }
    int NodeType() const override { return m_type; }
    IGridRowNode* TreeNode(TGridTreeMode) const override { return nullptr; }

private:
    int m_type, m_level;
    bool m_children;
};

// The node of grid row r is at index r - 1, as row 0 holds the headings.
std::vector<std::shared_ptr<BenchNode>> g_nodes;

zk::Currency amount(int row, int month)
{
    // Spreads the amounts from -120000 to 399999, with negative ones only in every ninth row. Row
    // 9, month 4: 71271 + 418916 = 490187, modulo 400000 is 90187, less 120000 gives -29813.
    const int64_t v = (row * 7919 + month * 104729) % 400000 - (row % 9 == 0 ? 120000 : 0);
    return zk::Currency::fromInt(v);
}

QString categoryName(int row) { return QStringLiteral("費目%1").arg(row); }

QList<QPixmap> images()
{
    QPixmap closed(12, 12), open(12, 12);
    closed.fill(Qt::darkGray);
    open.fill(Qt::gray);
    return {closed, open};
}

void fillGrid(TExpandCurrencyGrid& g)
{
    g.Clear();  // every fill starts from an empty grid, as the model's does
    g.BeginSizeChnage();
    // One more than the months and rows: column 0 holds the names and row 0 the headings, making
    // 13 by 201.
    g.SetColCount(kMonths + 1);
    g.SetRowCount(kRows + 1);
    g.EndSizeChnage();
    for (int m = 1; m <= kMonths; ++m) g.SetCells(m, 0, QStringLiteral("%1月").arg(m));
    for (int r = 1; r <= kRows; ++r) {
        g.SetCells(0, r, categoryName(r));
        g.SetRowNode(r, g_nodes[size_t(r - 1)]);
        // The grid is given the currency value itself, while fillModel has to format each amount
        // into text within its timed fill.
        for (int m = 1; m <= kMonths; ++m) g.SetData(m, r, amount(r, m));
    }
}

std::unique_ptr<TExpandCurrencyGrid> makeGrid()
{
    auto g = std::make_unique<TExpandCurrencyGrid>();
    g->setFrameShape(QFrame::NoFrame);
    g->SetOptions(g->Options() & ~GridLineOptions);
    g->SetDefaultColWidth(78);
    g->SetColWidths(0, 120);
    g->SetImages(images());
    g->SetUseTree(true);
    g->SetFixedColor(0xE6D8C8);
    g->SetFixEndColor(0xCDB8A0);
    g->SetRowOddColor(0xFAF6F2);
    g->resize(kWindow);
    fillGrid(*g);
    // Set again because fillGrid has cleared and resized the grid since the first call.
    g->SetColWidths(0, 120);
    return g;
}

void fillModel(QStandardItemModel& model)
{
    model.clear();
    model.setColumnCount(kMonths + 1);
    model.setRowCount(kRows);
    QStringList headings{QStringLiteral("費目")};
    for (int m = 1; m <= kMonths; ++m) headings << QStringLiteral("%1月").arg(m);
    model.setHorizontalHeaderLabels(headings);
    for (int r = 0; r < kRows; ++r) {
        // The model takes ownership of each item, and clear() deletes them at the next fill. Rows
        // count from 0 here, hence r + 1 for the same data as the grid.
        model.setItem(r, 0, new QStandardItem(categoryName(r + 1)));
        for (int m = 1; m <= kMonths; ++m) {
            auto* item = new QStandardItem(amount(r + 1, m).format(0, true));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            model.setItem(r, m, item);
        }
    }
}

void BM_MoneyGridFill(benchmark::State& state)
{
    auto g = makeGrid();
    for (auto _ : state) fillGrid(*g);
}

void BM_TableViewFill(benchmark::State& state)
{
    QStandardItemModel model;
    for (auto _ : state) fillModel(model);
}

void BM_MoneyGridRepaint(benchmark::State& state)
{
    auto g = makeGrid();
    g->show();
    QApplication::processEvents();
    QImage image(kWindow, QImage::Format_RGB32);
    int page = 0;
    for (auto _ : state) {
        // Moves 23 rows a time and wraps at 180: top rows 1, 24, 47 up to 162, then 8 * 23 = 184
        // wraps to 4 and gives row 5. The 1 added skips the heading row.
        g->SetTopRow(1 + (page++ * 23) % (kRows - 20));
        g->render(&image);
    }
}

void BM_TableViewRepaint(benchmark::State& state)
{
    QStandardItemModel model;
    fillModel(model);
    QTableView view;
    view.setFrameShape(QFrame::NoFrame);
    view.setModel(&model);
    view.horizontalHeader()->setDefaultSectionSize(78);
    view.setColumnWidth(0, 120);
    view.verticalHeader()->setDefaultSectionSize(24);
    view.verticalHeader()->hide();
    view.resize(kWindow);
    view.show();
    QApplication::processEvents();
    QImage image(kWindow, QImage::Format_RGB32);
    int page = 0;
    for (auto _ : state) {
        // The same steps as in the money grid, without the 1, since the model's rows start at 0.
        view.scrollTo(model.index((page++ * 23) % (kRows - 20), 0), QAbstractItemView::PositionAtTop);
        view.render(&image);
    }
}

BENCHMARK(BM_MoneyGridFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableViewFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoneyGridRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableViewRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // r counts from 0, so the categories are grid rows 1, 11, 21 and so on, each followed by nine
    // items one level deeper.
    for (int r = 0; r < kRows; ++r) {
        // Every tenth row a category with children, the rest its items.
        const bool category = r % 10 == 0;
        g_nodes.push_back(std::make_shared<BenchNode>(category ? 50 : 60, category ? 2 : 3, category));
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("fill 12 x 200, money grid vs QTableView", "BM_MoneyGridFill", "BM_TableViewFill");
    reporter.printRatio("repaint a page, money grid vs QTableView", "BM_MoneyGridRepaint", "BM_TableViewRepaint");
    return 0;
}
