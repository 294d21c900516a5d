/*
 * Turns summed bookings into a table of accounts by day and paints its name cells. SqlDataToHyou
 * reads the sums into FLastResult, spreads them over the old layers and keeps earlier amounts in
 * FKurikosiArray. SagakuToHyou then lays differences over a fresh copy of those layers, and
 * HyouKeisan derives changes and balances from the sum column. HyouKeisan has to come last: it
 * indexes FKurikosiArray by table row and reads sums the other two have written.
 */
#include "FrameMonthKouzaHyou.h"

#include "DatMod.h"
#include "MeisaiDatMod.h"
#include "Query.h"
#include "Tree.h"

#include <QPainter>

namespace {

// Rows of this kind alone feed the total row. A code can land on several rows, since the loops go
// on after a RowHolds match, and counting them all would inflate the total.
constexpr int kUserAccount = 60;
constexpr int kTopNode = 20;

const THimokuData* accountDataOf(const TNode* n) { return n ? static_cast<const THimokuData*>(n->Data()) : nullptr; }

}  // namespace

TFrameMonthKouzaHyou::TFrameMonthKouzaHyou(QWidget* AOwner, TMeisaiDatMod* inMeisaiDatMod)
    : TFrameMonthHyou(AOwner, ssKouza, inMeisaiDatMod)
{
    // Two amounts stand in a cell, one above the other.
    FHyou->SetDefaultRowHeight(36);
    FHyou->SetColWidths(0, 110);
    FramePaint();
}

// With inOpen false, or without a module, no query runs and the rows kept in FLastResult are laid
// out again.
void TFrameMonthKouzaHyou::SqlDataToHyou(int inRowOffset, bool inOpen)
{
    const bool only = KouzaOnly();
    if (inOpen && FMod) {
        QStringList sql;
        sql << "SELECT" << "     S.RECDATE" << "   , S.KARICODE" << "   , S.KASICODE" << "   , SUM(S.KINGAKU) AS KINGAKU"
            << "FROM" << "     SIWAKE S";
        // Both sides are joined, so a booking stays only if its debit and its credit code each
        // have BUNRUI above 2.
        if (only)
            sql << "          INNER JOIN HIMOKU KR" << "            ON KR.CODE = S.KARICODE"
                << "           AND KR.BUNRUI > 2" << "          INNER JOIN HIMOKU KS"
                << "            ON KS.CODE = S.KASICODE" << "           AND KS.BUNRUI > 2";
        sql << "WHERE";
        // The full view needs every booking up to EndDate, because the ones before StartDate make
        // up the carried-in amounts. The other view carries nothing in and can begin at StartDate.
        if (only)
            sql << "     S.RECDATE >= :StartDate" << " AND S.RECDATE <= :EndDate";
        else
            sql << "     S.RECDATE <= :EndDate";
        if (!FIncludeReseved) sql << " AND S.RESERVED = False";
        sql << " AND S.DELETED = False" << "GROUP BY" << "     S.RECDATE" << "   , S.KARICODE" << "   , S.KASICODE";
        zk::db::Query q(FMod->DatMod().MainConnection(), FReads);
        q.setSql(sql.join(u'\n'));
        if (only) q.param(QStringLiteral("StartDate")).setDate(FStartDate);
        q.param(QStringLiteral("EndDate")).setDate(FEndDate);
        std::vector<TResultRow> rows;
        q.open();
        // The amount is field 3 but goes in ahead of the credit code, field 2; later Code is
        // treated as the debit side and Code2 as the credit side. A null code becomes 0.
        while (q.next())
            rows.push_back({q.field(0).asDate(), q.field(1).isNull() ? 0 : q.field(1).asInt(), q.field(3).asCurrency(),
                            q.field(2).isNull() ? 0 : q.field(2).asInt()});
        FLastResult = std::move(rows);
    }

    // Both layers start empty, and so do the carried-in amounts, so that a
    // reload lands on the same balances.
    const int startRow = FALLGoukeiRow >= 0 ? FALLGoukeiRow : FixedRowCount() - 1;
    for (int r = startRow; r < FHyou->RowCount(); ++r)
        for (int c = FSumCol; c < FHyou->ColCount(); ++c) {
            FHyou->SetOldData(c, r, zk::Currency());
            FHyou->SetOldData2(c, r, zk::Currency());
        }
    // One entry per table row, so a row number is also the index. Amounts are kept as debit minus
    // credit for every account, whichever side it grows on.
    FKurikosiArray.assign(size_t(FHyou->RowCount()), zk::Currency());

    struct TRow {
        int Row;
        const THimokuData* Data;
        bool User;
    };
    std::vector<TRow> rows;
    for (int r = FixedRowCount() - 1 + inRowOffset; r < FHyou->RowCount(); ++r) {
        const TNode* n = RowNodeAt(r);
        if (const THimokuData* d = accountDataOf(n)) rows.push_back({r, d, NodeKind(n) == kUserAccount});
    }
    const int total = FALLGoukeiRow;
    auto add1 = [this](int c, int r, zk::Currency m) { FHyou->SetOldData(c, r, FHyou->GetOldData(c, r) + m); };
    auto add2 = [this](int c, int r, zk::Currency m) { FHyou->SetOldData2(c, r, FHyou->GetOldData2(c, r) + m); };
    for (const TResultRow& res : FLastResult) {
        const int col = DayCol(res.RecDate);
        // A column among the fixed ones means a date ahead of the day columns, so the amount is
        // carried in; a column past the last one is dropped.
        const bool before = col < FixedColCount();
        if (!before && col >= FHyou->ColCount()) continue;
        const zk::Currency m = res.Kingaku;
        for (const TRow& tr : rows) {
            const bool toTotal = tr.User && total >= 0;
            if (RowHolds(tr.Data, res.Code)) {
                if (before) {
                    FKurikosiArray[size_t(tr.Row)] += m;
                    if (toTotal) FKurikosiArray[size_t(total)] += m;
                } else {
                    add1(col, tr.Row, m);
                    add1(FSumCol, tr.Row, m);
                    if (toTotal) {
                        add1(col, total, m);
                        add1(FSumCol, total, m);
                    }
                }
            }
            if (RowHolds(tr.Data, res.Code2)) {
                if (before) {
                    FKurikosiArray[size_t(tr.Row)] -= m;
                    if (toTotal) FKurikosiArray[size_t(total)] -= m;
                } else {
                    add2(col, tr.Row, m);
                    add2(FSumCol, tr.Row, m);
                    if (toTotal) {
                        // The total row nets both sides in its first layer: 5,000 moved between
                        // two user accounts adds 5,000 for the debit row and takes it off again
                        // for the credit row, leaving 0.
                        add1(col, total, -m);
                        add1(FSumCol, total, -m);
                    }
                }
            }
        }
    }
    FHyou->CopyOldToNew(FSumCol, startRow);
}

// Each call starts again from the old layers, so a new array replaces the earlier differences
// instead of piling onto them. A null array changes nothing.
void TFrameMonthKouzaHyou::SagakuToHyou(int /*inRowOffset*/, const THyouGakuArray* inSagakuArray)
{
    if (!inSagakuArray) return;
    const int startRow = FALLGoukeiRow >= 0 ? FALLGoukeiRow : FixedRowCount() - 1;
    FHyou->CopyOldToNew(FSumCol, startRow);
    const std::vector<TSumRow> rows = TreeRows();
    for (const THyouGakuData& e : *inSagakuArray) {
        // Differences dated before the period are dropped too; the carried-in amounts stay as
        // SqlDataToHyou left them.
        if (e.RecDate < FStartDate || e.RecDate > FEndDate) continue;
        const int col = DayCol(e.RecDate);
        for (const TSumRow& sr : rows) {
            if (!RowHolds(sr.Data, e.HimokuCode)) continue;
            for (int c : {col, FSumCol}) {
                FHyou->SetData(c, sr.Row, FHyou->GetData(c, sr.Row) + e.Gaku.KariGaku);
                FHyou->SetData2(c, sr.Row, FHyou->GetData2(c, sr.Row) + e.Gaku.KasiGaku);
            }
            // Only the row whose own code matches passes the difference to the total. Another row
            // that holds the code shows the amount in its own cells, but must not count it a
            // second time.
            if (sr.Data->Code == e.HimokuCode && FALLGoukeiRow >= 0 && NodeKind(RowNodeAt(sr.Row)) == kUserAccount)
                for (int c : {col, FSumCol})
                    FHyou->SetData(c, FALLGoukeiRow,
                                   FHyou->GetData(c, FALLGoukeiRow) + e.Gaku.KariGaku - e.Gaku.KasiGaku);
        }
    }
}

// The change goes to column 1, in the first layer for debit accounts and the second for credit
// accounts; the balance goes to the second layer of column 0. inChangedOnly affects the repaint
// alone.
void TFrameMonthKouzaHyou::HyouKeisan(bool inChangedOnly)
{
    const bool only = KouzaOnly();
    const int total = FALLGoukeiRow;
    if (!only && total >= 0) {
        // The loop adds to these two cells, so without the reset each further call would count the
        // accounts again.
        FHyou->SetData2(0, total, zk::Currency());
        FHyou->SetData2(1, total, zk::Currency());
    }
    for (int r = FixedRowCount(); r < FHyou->RowCount(); ++r) {
        const TNode* n = RowNodeAt(r);
        const THimokuData* d = accountDataOf(n);
        if (!d) continue;
        const bool user = NodeKind(n) == kUserAccount && total >= 0 && !only;
        const zk::Currency debits = FHyou->GetData(FSumCol, r), credits = FHyou->GetData2(FSumCol, r);
        if (d->Kari) {
            const zk::Currency change = debits - credits;
            FHyou->SetData(1, r, change);
            FHyou->SetData2(1, r, zk::Currency());
            if (only) continue;
            // Debits of 5,000, credits of 2,000, 3,000 carried in and a SyokiZan of 10,000 give a
            // change of 3,000 and a balance of 16,000.
            const zk::Currency balance = change + FKurikosiArray[size_t(r)] + d->SyokiZan;
            FHyou->SetData2(0, r, balance);
            if (user) {
                FHyou->SetData2(0, total, FHyou->GetData2(0, total) + balance);
                FHyou->SetData2(1, total, FHyou->GetData2(1, total) + change);
            }
        } else {
            const zk::Currency change = credits - debits;
            FHyou->SetData(1, r, zk::Currency());
            FHyou->SetData2(1, r, change);
            if (only) continue;
            // The carried-in amount is debit minus credit, hence the minus: credits of 3,000,
            // debits of 500, -4,000 carried in and a SyokiZan of 1,000 give a change of 2,500 and
            // a balance of 7,500.
            const zk::Currency balance = change - FKurikosiArray[size_t(r)] + d->SyokiZan;
            FHyou->SetData2(0, r, balance);
            if (user) {
                // Credit accounts lower the total: balances of 16,000 on a debit account and 7,500
                // on a credit account net to 8,500.
                FHyou->SetData2(0, total, FHyou->GetData2(0, total) - balance);
                FHyou->SetData2(1, total, FHyou->GetData2(1, total) - change);
            }
        }
    }
    if (inChangedOnly)
        FHyou->RefershChanged();
    else
        FHyou->update();
}

// AFormat is input as well as output: in a two-line name cell an incoming AlignBottom asks for the
// lower line, set right, and anything else for the upper line, set left.
void TFrameMonthKouzaHyou::GetHyouTextFormat(int ACol, int ARow, QRect& /*ARect*/, int& AFormat)
{
    const int fixedRows = FixedRowCount();
    const bool totalRow = FALLGoukeiRow >= 0 && ARow == FALLGoukeiRow;
    if (ACol == FHimokuCol && (ARow >= fixedRows || totalRow)) {
        const int kind = NodeKind(RowNodeAt(ARow));
        if (!totalRow && kind != kTopNode && kind != kUserAccount) {
            AFormat = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
        } else {
            const int vertical = (AFormat & Qt::AlignBottom) ? Qt::AlignBottom : Qt::AlignTop;
            const int horizontal = (AFormat & Qt::AlignBottom) ? Qt::AlignRight : Qt::AlignLeft;
            AFormat = horizontal | vertical | Qt::TextSingleLine;
        }
    } else if ((ACol == 1 && ARow >= fixedRows) || (totalRow && ACol > FHimokuCol)) {
        AFormat = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    }
}

bool TFrameMonthKouzaHyou::DrawNameCell(QPainter& p, int ACol, int ARow, const QRect& rect, const QString& text,
                                        const TCellFont& font)
{
    if (ACol != FHimokuCol || !FHyou->GetRowStack(ARow) || text.isEmpty()) return false;
    const zk::Currency balance = FHyou->GetData2(ACol, ARow);
    const int kind = NodeKind(RowNodeAt(ARow));
    // A classification row shows its name alone, centred.
    if (ARow != FALLGoukeiRow && kind != kTopNode && kind != kUserAccount) return false;
    // The name at the top, the month-end balance below it.
    const QRect inner = rect.adjusted(2, 1, -2, -1);
    QRect nameRect = inner, balanceRect = inner;
    // These starting flags tell GetHyouTextFormat which line is meant; without AlignBottom the
    // balance would be placed over the name.
    int nameFlags = Qt::AlignLeft | Qt::AlignTop, balanceFlags = Qt::AlignBottom;
    GetHyouTextFormat(ACol, ARow, nameRect, nameFlags);
    GetHyouTextFormat(ACol, ARow, balanceRect, balanceFlags);
    p.setFont(font.Font);
    p.setPen(font.Color);
    p.drawText(nameRect, nameFlags, text);
    if (!balance.isZero()) {
        p.setPen(balance < zk::Currency() ? QColor(Qt::red) : font.Color);
        p.drawText(balanceRect, balanceFlags, FHyou->GetTextData2(ACol, ARow));
    }
    return true;
}
