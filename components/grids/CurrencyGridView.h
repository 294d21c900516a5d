#pragma once
// A money grid as the spreadsheet export reads it: sizes, the shown texts,
// the second amounts of stacked cells and the alignments. The view refers to
// the grid, which must outlive it.
#include "CurrencyGrid.h"
#include "CurrencyGridExcelExport.h"

class TCurrencyGridView : public ICurrencyGridView {
public:
    explicit TCurrencyGridView(TCurrencyGrid& grid) : m_grid(grid) {}

    int ColCount() const override { return m_grid.ColCount(); }
    int RowCount() const override { return m_grid.RowCount(); }
    int FixedCols() const override { return m_grid.FixedCols(); }
    int FixedRows() const override { return m_grid.FixedRows(); }
    bool Stack() const override { return m_grid.Stack(); }
    // What the grid would draw, its text event included.
    QString GetCellText(int ACol, int ARow) const override { return m_grid.GetCellText(ACol, ARow); }
    zk::Currency GetData2(int ACol, int ARow) const override
    {
        return m_grid.Stack() ? m_grid.GetData2(ACol, ARow) : zk::Currency();
    }
    Qt::Alignment GetAlignment(int ACol, int ARow) const override;

private:
    TCurrencyGrid& m_grid;
};
