/*
 * Keeps a money grid's per-cell values in flat vectors and works out, without painting, which
 * texts a cell shows and where. Reset must run first: it sizes the vectors from the counts and
 * layer switches, and until then Check refuses every cell. Each per-cell accessor runs Check
 * before it indexes, and layers that are switched off read as 0. For drawing, PlanCellText turns a
 * cell's contents into placed pieces and asks its callbacks for the wording, while
 * TNumberWidthCache and FitNumberText deal with numbers too wide for their cell.
 */
#include "CurrencyCells.h"

#include <algorithm>

using zk::Currency;

TGridNumberFormat& GridNumberFormat()
{
    static TGridNumberFormat format;
    return format;
}

QString FormatGridAmount(Currency value, TFloatFormat format, int decimals, const TGridNumberFormat& nf)
{
    QString text;
    switch (format) {
    case ffCurrency:
    case ffNumber: text = value.format(decimals, true); break;
    case ffFixed: text = value.format(decimals, false); break;
    case ffGeneral: text = value.toString(); break;
    case ffExponent: text = QString::number(value.toDouble(), 'E', 14); break;
    }
    // Both marks are exchanged in one pass, character by character. Two separate replacements
    // would clash when the marks swap roles: with a comma for decimals and a point for thousands,
    // 1,234.50 becomes 1.234,50, and no mark is converted twice.
    if (nf.DecimalSeparator != u'.' || nf.ThousandSeparator != u',') {
        for (QChar& c : text) {
            if (c == u'.')
                c = nf.DecimalSeparator;
            else if (c == u',')
                c = nf.ThousandSeparator;
        }
    }
    return text;
}

// ---------------------------------------------------------------------------

void TCurrencyCells::Reset(int cols, int rows, int fixedCols, int fixedRows, bool stack, bool useOldData)
{
    m_cols = std::max(0, cols);
    m_rows = std::max(0, rows);
    m_stack = stack;
    m_useOld = useOldData;
    const size_t n = size_t(m_cols) * size_t(m_rows);
    // assign resizes and overwrites, so nothing of the earlier contents survives. Layers that are
    // switched off get length 0, which is why their accessors must test m_stack and m_useOld
    // before indexing.
    m_data.assign(n, Currency());
    m_data2.assign(stack ? n : 0, Currency());
    m_old.assign(useOldData ? n : 0, Currency());
    m_old2.assign(stack && useOldData ? n : 0, Currency());
    m_alignment.assign(n, taLeftJustify);
    m_state.assign(n, csNormal);
    m_changed.assign(n, 0);
    m_rowStack.assign(size_t(m_rows), stack ? 1 : 0);
    // Either test is enough: with 1 fixed column and 2 fixed rows, cells (0, 5) and (3, 1) become
    // csFixed while (1, 2) stays csNormal.
    for (int c = 0; c < m_cols; ++c)
        for (int r = 0; r < m_rows; ++r)
            if (c < fixedCols || r < fixedRows) m_state[at(c, r)] = csFixed;
}

void TCurrencyCells::Check(int col, int row) const
{
    // The row bound matters as much as the column bound. The tables run column by column, so with
    // 10 rows the index of (0, 10) is that of (1, 0), and a wrong row would silently reach another
    // cell.
    if (col < 0 || row < 0 || col >= m_cols || row >= m_rows)
        throw EGridError(QStringLiteral("金額グリッドのセル (列 %1, 行 %2) は範囲外です（列 0〜%3、行 0〜%4）。")
                             .arg(col)
                             .arg(row)
                             .arg(m_cols - 1)
                             .arg(m_rows - 1));
}

Currency TCurrencyCells::Data(int col, int row) const
{
    Check(col, row);
    return m_data[at(col, row)];
}

bool TCurrencyCells::SetData(int col, int row, Currency value)
{
    Check(col, row);
    Currency& cell = m_data[at(col, row)];
    if (cell == value) return false;
    cell = value;
    m_changed[at(col, row)] = 1;
    return true;
}

Currency TCurrencyCells::Data2(int col, int row) const
{
    Check(col, row);
    return m_stack ? m_data2[at(col, row)] : Currency();
}

bool TCurrencyCells::SetData2(int col, int row, Currency value)
{
    Check(col, row);
    if (!m_stack) return false;
    Currency& cell = m_data2[at(col, row)];
    if (cell == value) return false;
    cell = value;
    // Both layers share one mark per cell, so a change to either puts the whole cell in
    // ChangedCells.
    m_changed[at(col, row)] = 1;
    return true;
}

Currency TCurrencyCells::OldData(int col, int row) const
{
    Check(col, row);
    return m_useOld ? m_old[at(col, row)] : Currency();
}

void TCurrencyCells::SetOldData(int col, int row, Currency value)
{
    Check(col, row);
    if (m_useOld) m_old[at(col, row)] = value;
}

Currency TCurrencyCells::OldData2(int col, int row) const
{
    Check(col, row);
    return m_stack && m_useOld ? m_old2[at(col, row)] : Currency();
}

void TCurrencyCells::SetOldData2(int col, int row, Currency value)
{
    Check(col, row);
    if (m_stack && m_useOld) m_old2[at(col, row)] = value;
}

void TCurrencyCells::copy(std::vector<Currency>& to, const std::vector<Currency>& from, int startCol, int startRow)
{
    // A negative start counts as 0, and one past the end copies nothing. Change marks are
    // untouched, so amounts brought back by CopyOldToNew do not add cells to ChangedCells.
    for (int c = std::max(0, startCol); c < m_cols; ++c)
        for (int r = std::max(0, startRow); r < m_rows; ++r) to[at(c, r)] = from[at(c, r)];
}

void TCurrencyCells::CopyNewToOld(int startCol, int startRow)
{
    if (!m_useOld) return;
    copy(m_old, m_data, startCol, startRow);
    if (m_stack) copy(m_old2, m_data2, startCol, startRow);
}

void TCurrencyCells::CopyOldToNew(int startCol, int startRow)
{
    if (!m_useOld) return;
    copy(m_data, m_old, startCol, startRow);
    if (m_stack) copy(m_data2, m_old2, startCol, startRow);
}

void TCurrencyCells::ClearAmounts()
{
    for (auto* table : {&m_data, &m_data2, &m_old, &m_old2}) std::fill(table->begin(), table->end(), Currency());
}

TAlignment TCurrencyCells::Alignment(int col, int row) const
{
    Check(col, row);
    return m_alignment[at(col, row)];
}

void TCurrencyCells::SetAlignment(int col, int row, TAlignment value)
{
    Check(col, row);
    m_alignment[at(col, row)] = value;
}

TCellState TCurrencyCells::CellState(int col, int row) const
{
    Check(col, row);
    return m_state[at(col, row)];
}

void TCurrencyCells::SetCellState(int col, int row, TCellState value)
{
    Check(col, row);
    m_state[at(col, row)] = value;
}

bool TCurrencyCells::Changed(int col, int row) const
{
    Check(col, row);
    return m_changed[at(col, row)] != 0;
}

void TCurrencyCells::ClearChanged(int col, int row)
{
    Check(col, row);
    m_changed[at(col, row)] = 0;
}

std::vector<TGridCoord> TCurrencyCells::ChangedCells() const
{
    std::vector<TGridCoord> cells;
    // Rows form the outer loop so that the list reads row by row, left to right, although storage
    // runs by column.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (m_changed[at(c, r)]) cells.push_back({c, r});
    return cells;
}

bool TCurrencyCells::RowStack(int row) const
{
    Check(0, row);
    return m_rowStack[size_t(row)] != 0;
}

void TCurrencyCells::SetRowStack(int row, bool value)
{
    Check(0, row);
    m_rowStack[size_t(row)] = value ? 1 : 0;
}

// ---------------------------------------------------------------------------

QString FitNumberText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= width) return text;
    // The inner max keeps the division valid for a font that reports no width for #. With a # of 7
    // pixels, a width of 30 gives 4 marks; a width of 5 still gives one.
    const int hash = std::max(1, metrics.horizontalAdvance(u'#'));
    return QString(std::max(1, width / hash), u'#');
}

int TNumberWidthCache::Width(const QFont& font, int dpi, const QString& text)
{
    Entry* e = nullptr;
    for (Entry& known : m_entries)
        if (known.Dpi == dpi && known.Font == font) e = &known;
    if (!e) {
        if (m_entries.size() < kFonts) {
            m_entries.emplace_back();
            e = &m_entries.back();
        } else {
            // With all four places taken, entries are replaced in turn, however often they are
            // used: the fifth font takes place 0, the sixth place 1. The old widths must go, as
            // they belong to the font being replaced.
            e = &m_entries[m_next];
            m_next = (m_next + 1) % kFonts;
            e->Widths.clear();
        }
        e->Font = font;
        e->Dpi = dpi;
    }
    if (const auto it = e->Widths.constFind(text); it != e->Widths.constEnd()) return *it;
    if (e->Widths.size() >= kTexts) e->Widths.clear();
    return *e->Widths.insert(text, QFontMetrics(font).horizontalAdvance(text));
}

std::vector<TCellTextPiece> PlanCellText(const TCellTextInput& in, const std::function<QString()>& text,
                                         const std::function<QString()>& text2)
{
    std::vector<TCellTextPiece> pieces;
    // QRect edges are inclusive: a cell 100 pixels wide from 0 runs from 1 to 98 after the shrink,
    // and with an offset of 3 right-aligned text ends at 95.
    QRect r = in.Rect.adjusted(1, 1, -1, -1);

    if (in.HasString || !in.DataDraw) {
        TCellTextPiece piece;
        piece.IsText = true;
        piece.Text = text();
        switch (in.Alignment) {
        case taLeftJustify:
            r.setLeft(r.left() + in.CharOffset);
            piece.Flags = Qt::AlignLeft;
            break;
        case taRightJustify:
            r.setRight(r.right() - in.CharOffset);
            piece.Flags = Qt::AlignRight;
            break;
        case taCenter:
            r.setLeft(r.left() + 1);
            piece.Flags = Qt::AlignHCenter;
            break;
        }
        piece.Flags |= Qt::AlignVCenter | Qt::TextSingleLine;
        piece.Rect = r;
        pieces.push_back(piece);
        return pieces;
    }

    // Amounts stand right unless centred; left alignment adds nothing.
    const int horizontal = in.Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignRight;
    r.setRight(r.right() - in.CharOffset);
    // The helper copies r at the moment of the call, so each edge shift must come before it. The
    // sign is read from the amount, not from the text, which the callback may have worded
    // differently.
    auto amount = [&](Currency value, const QString& shown, int vertical) {
        TCellTextPiece piece;
        piece.Text = (in.ForceDraw && value.isZero()) ? QStringLiteral("0") : shown;
        piece.Negative = value < Currency();
        piece.Rect = r;
        piece.Flags = horizontal | vertical | Qt::TextSingleLine;
        pieces.push_back(piece);
    };
    if (!in.Stack) {
        if (!in.ForceDraw && in.Amount.isZero()) return pieces;
        r.setBottom(r.bottom() - in.CharVOffset);
        amount(in.Amount, in.Amount.isZero() ? QString() : text(), Qt::AlignBottom);
        return pieces;
    }
    if (in.ForceDraw || !in.Amount.isZero()) {
        r.setTop(r.top() + in.CharVOffset);
        amount(in.Amount, in.Amount.isZero() ? QString() : text(), Qt::AlignTop);
    }
    // The first layer may be missing while the second is still drawn: 0 over 500 gives one piece,
    // at the bottom.
    if (!in.ForceDraw && in.Amount2.isZero()) return pieces;
    r.setBottom(r.bottom() - in.CharVOffset);
    amount(in.Amount2, in.Amount2.isZero() ? QString() : text2(), Qt::AlignBottom);
    return pieces;
}
