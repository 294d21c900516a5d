/*
 * Maps the column numbers of a printed table to a data grid. A caller counts only the shown
 * columns; shown() translates such a position into a grid column, and ModelColumns() goes on to
 * the model column that supplies the text. Both lists are rebuilt on each call, so changes to the
 * grid take effect at once.
 */
#include "DBGridTableView.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DataSetModel.h"

QList<int> TDBGridTableView::shown() const
{
    QList<int> out;
    // With the second of three columns hidden the result is {0, 2}: view column 1 is grid column
    // 2.
    for (int i = 0; i < m_grid.ColumnCount(); ++i)
        if (m_grid.Columns(i).Visible() && m_grid.Model().ColumnOfField(m_grid.Columns(i).FieldName()) >= 0)
            out.append(i);
    return out;
}

int TDBGridTableView::ColumnCount() const { return int(shown().size()); }

QString TDBGridTableView::ColumnCaption(int column) const
{
    return m_grid.Columns(shown().at(column)).TitleCaption();
}

int TDBGridTableView::ColumnWidth(int column) const { return m_grid.Columns(shown().at(column)).Width(); }

Qt::Alignment TDBGridTableView::ColumnAlignment(int column) const
{
    return m_grid.Columns(shown().at(column)).Alignment();
}

QString TDBGridTableView::ColumnFieldName(int column) const
{
    return m_grid.Columns(shown().at(column)).FieldName();
}

zk::ds::TClientDataSet* TDBGridTableView::DataSet() const { return m_grid.DataSet(); }

int TDBGridTableView::RecordCount() const
{
    const zk::ds::TClientDataSet* ds = m_grid.DataSet();
    // A missing or closed dataset counts as empty.
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

QString TDBGridTableView::DisplayText(int record, int column) const
{
    const QList<int> cols = ModelColumns();
    // Unlike the other column getters, this one accepts a column out of range.
    if (column < 0 || column >= cols.size()) return {};
    return m_grid.Model().index(record, cols.at(column)).data(Qt::DisplayRole).toString();
}

QList<int> TDBGridTableView::ModelColumns() const
{
    QList<int> out;
    for (int i : shown()) out.append(m_grid.Model().ColumnOfField(m_grid.Columns(i).FieldName()));
    return out;
}
