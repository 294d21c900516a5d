#pragma once
// A data grid's shown columns, in their order, as the grid table view the
// report preview prints: captions, widths and alignments as on screen, the
// records read from the grid's dataset.
#include "LrpTypes.h"

#include <QList>

class TMyDBGrid;

class TDBGridTableView : public IGridTableView {
public:
    explicit TDBGridTableView(TMyDBGrid& grid) : m_grid(grid) {}

    int ColumnCount() const override;
    QString ColumnCaption(int column) const override;
    int ColumnWidth(int column) const override;
    Qt::Alignment ColumnAlignment(int column) const override;
    QString ColumnFieldName(int column) const override;
    zk::ds::TClientDataSet* DataSet() const override;
    int RecordCount() const override;
    QString DisplayText(int record, int column) const override;

    // The model columns of the shown columns, in their order (for the
    // spreadsheet export of the grid's model).
    QList<int> ModelColumns() const;

private:
    QList<int> shown() const;  // indexes into the grid's columns
    TMyDBGrid& m_grid;
};
