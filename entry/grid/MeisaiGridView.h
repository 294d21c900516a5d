#pragma once
// The two faces a line grid shows the rest of the program: the column view
// the caption and width routines work on (every column of the grid), and
// the table view the report preview prints and the spreadsheet export reads
// (the shown columns in their order). Widths live in the per-user settings.
#include "FieldDispInfo.h"
#include "LrpTypes.h"

#include <QList>

#include <memory>
#include <vector>

class TMyDBGrid;
class TMyRegistryIniFile;
class TRegistryWriteBatch;
class TcxGridExcelExport;

class TMeisaiFieldGridView : public IFieldGridView {
public:
    TMeisaiFieldGridView(TMyDBGrid& grid, QString viewName) : FGrid(grid), FViewName(std::move(viewName)) {}
    QString ViewName() const override { return FViewName; }
    int ColumnCount() const override;
    QString ColumnFieldName(int column) const override;
    void SetColumnCaption(int column, const QString& caption) override;
    int ColumnWidth(int column) const override;
    void SetColumnWidth(int column, int width) override;
    QFontMetrics CanvasFontMetrics() const override;
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    TMyDBGrid& FGrid;
    QString FViewName;
};

class TMeisaiGridTableView : public IGridTableView {
public:
    explicit TMeisaiGridTableView(TMyDBGrid& grid) : FGrid(grid) {}
    int ColumnCount() const override { return int(shown().size()); }
    QString ColumnCaption(int column) const override;
    int ColumnWidth(int column) const override;
    Qt::Alignment ColumnAlignment(int column) const override;
    QString ColumnFieldName(int column) const override;
    zk::ds::TClientDataSet* DataSet() const override;
    int RecordCount() const override;
    QString DisplayText(int record, int column) const override;
    // The model columns of the shown columns, in their order.
    QList<int> ModelColumns() const;
    // Hands the grid's rows and shown columns to a spreadsheet export.
    void SetToExport(TcxGridExcelExport& exporter) const;

private:
    std::vector<int> shown() const;
    TMyDBGrid& FGrid;
};

// Widths in the settings store; a missing value is written with its default.
class TSettingsWidthStore : public IColumnWidthStore {
public:
    explicit TSettingsWidthStore(TMyRegistryIniFile& settings);
    ~TSettingsWidthStore() override;
    int ReadInteger(const QString& section, const QString& ident, int def) override;
    void WriteInteger(const QString& section, const QString& ident, int value) override;
    // The settings file's write batches, nested as the runs are.
    void BeginWrites() override;
    void EndWrites() override;
    void AbandonWrites() override;

private:
    TMyRegistryIniFile& FSettings;
    std::vector<std::unique_ptr<TRegistryWriteBatch>> FBatches;
};
