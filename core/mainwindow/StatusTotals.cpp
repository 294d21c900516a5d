#include "StatusTotals.h"

#include "ProjectUtil.h"
#include "Query.h"

#include <QHash>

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

// The asset (3) and liability (4) accounts whose lines count, by code.
QHash<int, int> countedAccounts(zk::db::Connection& c, const TStatusTotalOptions& o)
{
    QString sql = QStringLiteral("SELECT H.CODE, B.BU1 FROM HIMOKU H JOIN BUNRUI B ON B.CODE = H.BUNRUI "
                                 "WHERE H.DELETED = False AND B.BU1 IN (%1, %2)")
                      .arg(kAsset)
                      .arg(kLiability);
    if (!o.AllData) sql += QStringLiteral(" AND H.STARTDATE <= :TODAY");
    if (!o.TokubetuShow) sql += QStringLiteral(" AND H.TOKUBETU = False");
    zk::db::Query q(c);
    q.setSql(sql);
    bindToday(q, o);
    q.open();
    QHash<int, int> out;
    while (q.next()) out.insert(q.field(0).asInt(), q.field(1).asInt());
    return out;
}

}  // namespace

TStatusTotals QueryStatusTotals(zk::db::Connection& Connection, const TStatusTotalOptions& Options)
{
    const TStatusTotalOptions& o = Options;
    const QHash<int, int> accounts = countedAccounts(Connection, o);
    // The lines are read once and added to their accounts here: the engine
    // would sort every line to group them, which cost the program's start
    // about three times the reading itself on a book of 100,000 lines.
    QString sql = QStringLiteral("SELECT KARICODE, KASICODE, KINGAKU FROM SIWAKE WHERE DELETED = False");
    if (!o.AllData) sql += QStringLiteral(" AND RECDATE <= :TODAY");
    if (!o.IncludeReserved) sql += QStringLiteral(" AND RESERVED = False");
    zk::Currency asset, liability;
    {
        zk::db::Query q(Connection);
        q.setSql(sql);
        bindToday(q, o);
        q.open();
        while (q.next()) {
            if (q.field(2).isNull()) continue;
            const zk::Currency gaku = q.field(2).asCurrency();
            const int kari = q.field(0).isNull() ? 0 : accounts.value(q.field(0).asInt());
            const int kasi = q.field(1).isNull() ? 0 : accounts.value(q.field(1).asInt());
            if (kari == kAsset) asset += gaku;
            if (kasi == kAsset) asset -= gaku;
            if (kasi == kLiability) liability += gaku;
            if (kari == kLiability) liability -= gaku;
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
