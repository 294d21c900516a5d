/*
 * Turns the grid's cell alignment into Qt's horizontal flags, with left as the fallback.
 */
#include "CurrencyGridView.h"

Qt::Alignment TCurrencyGridView::GetAlignment(int ACol, int ARow) const
{
    switch (m_grid.GetAlignment(ACol, ARow)) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    case taLeftJustify: break;
    }
    return Qt::AlignLeft;
}
