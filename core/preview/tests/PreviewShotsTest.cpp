// Pictures of the previews and the page setup dialog for a reviewer, under
// the test output folder.
#include "FormPrintPreViewChart.h"
#include "FormPrintPreViewHyou.h"
#include "PageSetDlg.h"
#include "PreviewFixture.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>

namespace {

// Renders live windows into image files and checks little more than that each file was written and
// that no window is smaller than its layout asks for, so a changed look does not fail here. The
// settings come from the fixture's own temporary ini file, which makes each test start from the
// default margins.
class PreviewShots : public PreviewFixture {
protected:
    static void save(QWidget& w, const char* name)
    {
        const QString file = QDir(zk::test::outputFolder()).filePath(QString::fromUtf8(name));
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on
        // and still takes its remaining pictures.
        ASSERT_TRUE(w.grab().save(file)) << file.toStdString();
        EXPECT_GE(w.width(), w.minimumSizeHint().width());
        EXPECT_GE(w.height(), w.minimumSizeHint().height());
    }
    static void saveImage(const QImage& image, const char* name)
    {
        ASSERT_TRUE(image.save(QDir(zk::test::outputFolder()).filePath(QString::fromUtf8(name))));
    }
};

}  // namespace

TEST_F(PreviewShots, TablePreviewAndItsPageSetup)
{
    TExpandCurrencyGrid grid;
    fillTable(grid);
    bindNodes(grid);
    // The preview borrows both the settings store and the grid. The grid is declared first, so it
    // is destroyed after the form that points to it.
    TFormPrintPreViewHyou f(nullptr, settings.get());
    f.resize(1000, 720);
    f.SetTitle(QStringLiteral("月別収支表"));
    f.SetPaperTitle(QStringLiteral("月別収支表"));
    f.SetPaperSubTitle(QStringLiteral("2024年1月～2024年12月"));
    f.SetPageCount(2);
    f.SetDrawGrid1(&grid, 0, 13);
    f.show();
    zk::test::Spin(30);
    save(f, "preview-table-page1.png");
    saveImage(f.PageImage(), "preview-table-page1-image.png");
    f.NextPageCommand();
    zk::test::Spin(10);
    save(f, "preview-table-page2.png");
    f.ActShowArea()->setChecked(true);
    f.ZoomIn(QPoint(200, 150));
    zk::test::Spin(10);
    save(f, "preview-table-zoomed.png");

    auto made = f.MakePageSetDlg();
    TPageSetDlg& dlg = *made;
    dlg.show();
    zk::test::Spin(20);
    save(dlg, "preview-page-setup-table.png");
    // The table preview's dialog comes with the footer group hidden. Switching it on and resizing
    // to the new content gives a second picture with this group in view.
    dlg.SetFooterGroupVisible(true);
    dlg.adjustSize();
    zk::test::Spin(10);
    save(dlg, "preview-page-setup.png");
    dlg.CancelCommand();
}

TEST_F(PreviewShots, BaseAndChartPreviews)
{
    TFormPrintPreView base(nullptr, settings.get());
    base.resize(900, 640);
    base.SetTitle(QStringLiteral("家計簿の印刷"));
    base.ActShowArea()->setChecked(true);
    base.show();
    zk::test::Spin(30);
    save(base, "preview-base.png");

    QChart chart;
    auto* set = new QBarSet(QStringLiteral("支出"));
    // The amounts run from 150000 (m = 5 and 10) to 190000 (m = 4 and 9), so the bars differ in
    // height.
    for (int m = 1; m <= 12; ++m) *set << 150000 + 10000 * (m % 5);
    auto* series = new QBarSeries;
    series->append(set);
    // The chart takes over the series, and the series its bar set, so neither is deleted here. The
    // axes are built from the series already added, which is why createDefaultAxes has to follow.
    chart.addSeries(series);
    chart.createDefaultAxes();
    chart.setTitle(QStringLiteral("月別支出"));
    chart.resize(640, 400);
    TFormPrintPreViewChart f(nullptr, settings.get());
    f.resize(900, 640);
    // TargetChart is a plain pointer to a local that is declared before the form and therefore
    // outlives it.
    f.TargetChart = &chart;
    f.show();
    zk::test::Spin(30);
    save(f, "preview-chart.png");
}
