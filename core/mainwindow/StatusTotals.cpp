#include "StatusTotals.h"

#include "ProjectUtil.h"
#include "Query.h"

namespace {

constexpr int kAsset = 3;
constexpr int kLiability = 4;

QString openingSum(int bu1, bool leaveOutSpecial, const TStatusTotalOptions& o)
{
    QString sql = QStringLiteral(
                      "(SELECT COALESCE(SUM(H.SYOKIZAN), 0) FROM HIMOKU H JOIN BUNRUI B ON B.CODE = H.BUNRUI "
                      "WHERE B.BU1 = %1 AND H.DELETED = False")
                      .arg(bu1);
    if (!o.AllData) sql += QStringLiteral(" AND H.STARTDATE <= :TODAY");
    if (leaveOutSpecial) sql += QStringLiteral(" AND H.TOKUBETU = False");
    return sql + u')';
}

void bindToday(zk::db::Query& q, const TStatusTotalOptions& o)
{
    if (!o.AllData) q.param(QStringLiteral("TODAY")).setDate(o.Today);
}

// The conditions of a line that counts, on the line table S. The date and
// the scheduled flag are written so that the engine cannot use their indexes:
// it would build the bitmap of nearly every line of the book from them and
// join it to each account's few lines, which costs more than those lines.
QString countedLine(const TStatusTotalOptions& o)
{
    QString sql = QStringLiteral("S.DELETED = False");
    if (!o.AllData) sql += QStringLiteral(" AND S.RECDATE + 0 <= :TODAY");
    if (!o.IncludeReserved) sql += QStringLiteral(" AND COALESCE(S.RESERVED, True) = False");
    return sql;
}

}  // namespace

TStatusTotals QueryStatusTotals(zk::db::Connection& Connection, const TStatusTotalOptions& Options)
{
    const TStatusTotalOptions& o = Options;
    // Each asset (3) and liability (4) account that counts, with what was
    // booked to it and from it. The engine sums each account's lines through
    // the index of its side: the program reads one row per account instead of
    // every line of the book, which took most of the start on a large book.
    const QString line = countedLine(o);
    QString sql = QStringLiteral("SELECT B.BU1, "
                                 "(SELECT SUM(S.KINGAKU) FROM SIWAKE S WHERE S.KARICODE = H.CODE AND %1), "
                                 "(SELECT SUM(S.KINGAKU) FROM SIWAKE S WHERE S.KASICODE = H.CODE AND %1) "
                                 "FROM HIMOKU H JOIN BUNRUI B ON B.CODE = H.BUNRUI "
                                 "WHERE H.DELETED = False AND B.BU1 IN (%2, %3)")
                      .arg(line)
                      .arg(kAsset)
                      .arg(kLiability);
    if (!o.AllData) sql += QStringLiteral(" AND H.STARTDATE <= :TODAY");
    if (!o.TokubetuShow) sql += QStringLiteral(" AND H.TOKUBETU = False");
    zk::Currency asset, liability;
    {
        zk::db::Query q(Connection);
        q.setSql(sql);
        bindToday(q, o);
        q.open();
        while (q.next()) {
            const zk::Currency booked = q.field(1).asCurrency() - q.field(2).asCurrency();
            if (q.field(0).asInt() == kAsset)
                asset += booked;
            else
                liability -= booked;
        }
    }
    zk::db::Query q(Connection);
    q.setSql(QStringLiteral("SELECT %1, %2 FROM RDB$DATABASE")
                 .arg(openingSum(kAsset, true, o), openingSum(kLiability, !o.TokubetuShow, o)));
    bindToday(q, o);
    q.open();
    TStatusTotals t;
    t.Asset = asset;
    t.Liability = liability;
    if (q.next()) {
        if (!q.field(0).isNull()) t.Asset += q.field(0).asCurrency();
        if (!q.field(1).isNull()) t.Liability += q.field(1).asCurrency();
    }
    return t;
}

TStatusPanelTexts StatusPanelTexts(const TStatusTotals& Totals, bool AllData, const QDate& Today)
{
    TStatusPanelTexts p;
    p.TypeCaption = AllData ? QStringLiteral("全て") : QStringLiteral("現在");
    p.Scope = AllData ? QStringLiteral("入力済み全データ") : Today.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 時点");
    p.Asset = QStringLiteral("資産計　") + GakuToStr(Totals.Asset);
    p.Liability = QStringLiteral("負債計　") + GakuToStr(Totals.Liability);
    const zk::Currency net = Totals.Net();
    p.Net = QStringLiteral("差引計　") + GakuToStr(net);
    p.NetNegative = net < zk::Currency();
    return p;
}
