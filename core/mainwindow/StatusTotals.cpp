#include "StatusTotals.h"

#include "ProjectUtil.h"
#include "Query.h"

namespace {

// Sum of KINGAKU of lines whose `side` is an account of classification bu1.
QString lineSum(const QString& side, int bu1, const TStatusTotalOptions& o)
{
    QString sql = QStringLiteral(
                      "(SELECT COALESCE(SUM(S.KINGAKU), 0) FROM SIWAKE S "
                      "JOIN HIMOKU H ON H.CODE = S.%1 JOIN BUNRUI B ON B.CODE = H.BUNRUI "
                      "WHERE B.BU1 = %2 AND S.DELETED = False AND H.DELETED = False")
                      .arg(side)
                      .arg(bu1);
    if (!o.AllData) sql += QStringLiteral(" AND S.RECDATE <= :TODAY AND H.STARTDATE <= :TODAY");
    if (!o.IncludeReserved) sql += QStringLiteral(" AND S.RESERVED = False");
    if (!o.TokubetuShow) sql += QStringLiteral(" AND H.TOKUBETU = False");
    return sql + u')';
}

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

constexpr int kAsset = 3;
constexpr int kLiability = 4;

}  // namespace

QString StatusTotalSql(const TStatusTotalOptions& o)
{
    const QString asset = lineSum(QStringLiteral("KARICODE"), kAsset, o) + QStringLiteral(" - ") +
                          lineSum(QStringLiteral("KASICODE"), kAsset, o) + QStringLiteral(" + ") +
                          openingSum(kAsset, true, o);
    const QString liability = lineSum(QStringLiteral("KASICODE"), kLiability, o) + QStringLiteral(" - ") +
                              lineSum(QStringLiteral("KARICODE"), kLiability, o) + QStringLiteral(" + ") +
                              openingSum(kLiability, !o.TokubetuShow, o);
    return QStringLiteral("SELECT %1 AS ASSET, %2 AS LIABILITY FROM RDB$DATABASE").arg(asset, liability);
}

TStatusTotals QueryStatusTotals(zk::db::Connection& Connection, const TStatusTotalOptions& Options)
{
    zk::db::Query q(Connection);
    q.setSql(StatusTotalSql(Options));
    if (!Options.AllData) q.param(QStringLiteral("TODAY")).setDate(Options.Today);
    q.open();
    TStatusTotals t;
    if (q.next()) {
        t.Asset = q.field(0).isNull() ? zk::Currency() : q.field(0).asCurrency();
        t.Liability = q.field(1).isNull() ? zk::Currency() : q.field(1).asCurrency();
    }
    q.close();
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
