#include "StatusTotals.h"

#include "ProjectUtil.h"
#include "Query.h"

namespace {

// The grouped lines' side `side` joined with its category when that is an
// account the totals count ("HA" and "BA" for the KARICODE side, "HS" and
// "BS" for the KASICODE side); a side of any other category gets NULLs.
QString sideJoin(const QString& side, const QString& h, const QString& b, const TStatusTotalOptions& o)
{
    QString sql = QStringLiteral(" LEFT JOIN HIMOKU %2 ON %2.CODE = S.%1 AND %2.DELETED = False").arg(side, h);
    if (!o.AllData) sql += QStringLiteral(" AND %1.STARTDATE <= :TODAY").arg(h);
    if (!o.TokubetuShow) sql += QStringLiteral(" AND %1.TOKUBETU = False").arg(h);
    return sql + QStringLiteral(" LEFT JOIN BUNRUI %1 ON %1.CODE = %2.BUNRUI").arg(b, h);
}

// What the lines add to accounts of classification bu1: the lines with such
// an account as KARICODE less those with one as KASICODE, `sign` 1, or the
// other way round, -1.
QString lineSum(int bu1, int sign)
{
    const QString kari = QStringLiteral("SUM(CASE WHEN BA.BU1 = %1 THEN S.KINGAKU ELSE 0 END)").arg(bu1);
    const QString kasi = QStringLiteral("SUM(CASE WHEN BS.BU1 = %1 THEN S.KINGAKU ELSE 0 END)").arg(bu1);
    return QStringLiteral("COALESCE(%1 - %2, 0)").arg(sign > 0 ? kari : kasi, sign > 0 ? kasi : kari);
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
    // The lines are read once, summed per pair of sides; only those few
    // pairs are looked up among the accounts. Reading the lines once per sum
    // cost the start of the program about twice as much on a large book.
    QString pairs = QStringLiteral("SELECT KARICODE, KASICODE, SUM(KINGAKU) AS KINGAKU FROM SIWAKE WHERE DELETED = False");
    if (!o.AllData) pairs += QStringLiteral(" AND RECDATE <= :TODAY");
    if (!o.IncludeReserved) pairs += QStringLiteral(" AND RESERVED = False");
    pairs += QStringLiteral(" GROUP BY KARICODE, KASICODE");
    const QString lines = QStringLiteral("FROM (") + pairs + QStringLiteral(") S") +
                          sideJoin(QStringLiteral("KARICODE"), QStringLiteral("HA"), QStringLiteral("BA"), o) +
                          sideJoin(QStringLiteral("KASICODE"), QStringLiteral("HS"), QStringLiteral("BS"), o);
    const QString asset = lineSum(kAsset, 1) + QStringLiteral(" + ") + openingSum(kAsset, true, o);
    const QString liability = lineSum(kLiability, -1) + QStringLiteral(" + ") + openingSum(kLiability, !o.TokubetuShow, o);
    return QStringLiteral("SELECT %1 AS ASSET, %2 AS LIABILITY %3").arg(asset, liability, lines);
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
