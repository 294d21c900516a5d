/*
 * Adapts one grid to two column numberings and stores column widths. TMeisaiFieldGridView passes
 * the index straight to the grid, so hidden columns count. TMeisaiGridTableView first translates
 * the index through shown(), so the same number can mean different columns in the two views.
 * TSettingsWidthStore keeps a stack of write batches, in which ending or abandoning affects the
 * innermost one.
 */
#include "MeisaiGridView.h"

#include "DataGrid.h"
#include "ExcelExport.h"
#include "Field.h"
#include "MyRegistryIniFile.h"

int TMeisaiFieldGridView::ColumnCount() const
{
    return FGrid.ColumnCount();
}

QString TMeisaiFieldGridView::ColumnFieldName(int column) const
{
    return FGrid.Columns(column).FieldName();
}

void TMeisaiFieldGridView::SetColumnCaption(int column, const QString& caption)
{
    FGrid.Columns(column).SetTitleCaption(caption);
}

int TMeisaiFieldGridView::ColumnWidth(int column) const
{
    return FGrid.Columns(column).Width();
}

void TMeisaiFieldGridView::SetColumnWidth(int column, int width)
{
    FGrid.Columns(column).SetWidth(width);
}

QFontMetrics TMeisaiFieldGridView::CanvasFontMetrics() const
{
    return FGrid.fontMetrics();
}

void TMeisaiFieldGridView::BeginUpdate()
{
    // This is an on/off flag, not a counter: with nested pairs the first EndUpdate already turns
    // painting on again.
    FGrid.setUpdatesEnabled(false);
}

void TMeisaiFieldGridView::EndUpdate()
{
    FGrid.setUpdatesEnabled(true);
}

// Lists the visible grid columns bound to a model column. With column 1 of four hidden it gives 0,
// 2, 3, so view column 1 is grid column 2. It is rebuilt per call, so an index holds only until
// visibility or order changes.
std::vector<int> TMeisaiGridTableView::shown() const
{
    std::vector<int> c;
    for (int i = 0; i < FGrid.ColumnCount(); ++i)
        if (FGrid.Columns(i).Visible() && FGrid.ModelColumn(i) >= 0) c.push_back(i);
    return c;
}

QString TMeisaiGridTableView::ColumnCaption(int column) const
{
    // at() throws std::out_of_range for a bad index, here and in the other column getters;
    // DisplayText returns an empty text instead.
    return FGrid.Columns(shown().at(size_t(column))).TitleCaption();
}

int TMeisaiGridTableView::ColumnWidth(int column) const
{
    return FGrid.Columns(shown().at(size_t(column))).Width();
}

Qt::Alignment TMeisaiGridTableView::ColumnAlignment(int column) const
{
    return FGrid.Columns(shown().at(size_t(column))).Alignment();
}

QString TMeisaiGridTableView::ColumnFieldName(int column) const
{
    return FGrid.Columns(shown().at(size_t(column))).FieldName();
}

zk::ds::TClientDataSet* TMeisaiGridTableView::DataSet() const
{
    return FGrid.DataSet();
}

int TMeisaiGridTableView::RecordCount() const
{
    return FGrid.DataSet() ? FGrid.Model().rowCount() : 0;
}

QString TMeisaiGridTableView::DisplayText(int record, int column) const
{
    const std::vector<int> s = shown();
    if (column < 0 || column >= int(s.size()) || record < 0 || record >= RecordCount()) return {};
    // The index is mapped twice, from shown position to grid column and from there to model
    // column.
    return FGrid.Model().index(record, FGrid.ModelColumn(s[size_t(column)])).data(Qt::DisplayRole).toString();
}

QList<int> TMeisaiGridTableView::ModelColumns() const
{
    QList<int> m;
    for (int c : shown()) m.push_back(FGrid.ModelColumn(c));
    return m;
}

void TMeisaiGridTableView::SetToExport(TcxGridExcelExport& exporter) const
{
    // The exporter gets the live model by address, not a copy of the rows.
    exporter.SetGrid(&FGrid.Model(), ModelColumns());
}

TSettingsWidthStore::TSettingsWidthStore(TMyRegistryIniFile& settings) : FSettings(settings) {}

// Batches left open, for example after an exception, are dropped innermost first.
TSettingsWidthStore::~TSettingsWidthStore()
{
    while (!FBatches.empty()) AbandonWrites();
}

void TSettingsWidthStore::BeginWrites() { FBatches.push_back(std::make_unique<TRegistryWriteBatch>(FSettings)); }

void TSettingsWidthStore::EndWrites()
{
    if (FBatches.empty()) return;
    // The batch leaves the stack before Commit, so if that throws, a following AbandonWrites
    // cannot hit the same batch again.
    const std::unique_ptr<TRegistryWriteBatch> batch = std::move(FBatches.back());
    FBatches.pop_back();
    batch->Commit();
}

void TSettingsWidthStore::AbandonWrites()
{
    if (!FBatches.empty()) FBatches.pop_back();  // what it holds is still written, quietly
}

int TSettingsWidthStore::ReadInteger(const QString& section, const QString& ident, int def)
{
    return FSettings.GetData(section, ident, qint32(def));
}

void TSettingsWidthStore::WriteInteger(const QString& section, const QString& ident, int value)
{
    FSettings.SetData(section, ident, qint32(value));
}
