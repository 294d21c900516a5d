/*
 * Builds the drill-down SELECT from separately collected fragments, because the filters decide
 * which extra joins the FROM part needs. The category condition comes from the page kind and node,
 * the filters from JyoukenOn and the lookup, and the sort from a fixed set of keys. Conditions
 * start with AND and follow the date range in WHERE, so one that stays empty can simply be
 * dropped. The caller still has to bind the two date parameters. Two small formatters produce the
 * period and day texts.
 */
#include "MeisaiGridSql.h"

#include "Exceptions.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A code list of the category model: digits, commas and blanks only.
QString checkedList(const QString& list)
{
    // A minus sign is accepted too, so "3, -1" passes, while an empty list, "1,,2" or a trailing
    // comma throws. An empty list must not get through, since IN () is not valid standard SQL.
    static const QRegularExpression ok(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    if (!ok.match(list).hasMatch()) throw zk::Exception(QStringLiteral("不正なコード一覧です。"));
    return list;
}

QString num(int v)
{
    return QString::number(v);
}

}  // namespace

QString BuildMeisaiGridSql(const TMeisaiGridQuery& q, const TMeisaiGridNodeLookup& lookup)
{
    const TSyuSiIdo page = q.SyuSiIdo;
    // Category condition of the page kind.
    QString category;
    if (page != ssNon) {
        if (const THimokuData* h = q.HimokuData) {
            if (q.HimokuHasChildren) {
                // An account node on an in or out page uses its separate SyusiHandle child list;
                // other combinations use the plain one.
                const bool syusiHandle = (page == ssIri || page == ssDeru) && h->SyuSiIdo == ssKouza;
                const QString l = checkedList(syusiHandle ? h->ChildHimokuListStr_SyusiHandle : h->ChildHimokuListStr);
                // ssIri matches on KASICODE, ssDeru on KARICODE, and the remaining pages accept a
                // hit on either side. arg() replaces each %1, so one list fills both IN clauses.
                if (page == ssIri) category = QStringLiteral("AND M.KASICODE IN (%1)").arg(l);
                else if (page == ssDeru) category = QStringLiteral("AND M.KARICODE IN (%1)").arg(l);
                else category = QStringLiteral("AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))").arg(l);
            } else {
                const QString c = num(h->Code);
                if (page == ssIri) category = QStringLiteral("AND M.KASICODE = %1").arg(c);
                else if (page == ssDeru) category = QStringLiteral("AND M.KARICODE = %1").arg(c);
                else category = QStringLiteral("AND (M.KARICODE = %1 OR M.KASICODE = %1)").arg(c);
            }
        } else if (page == ssIri) {
            category = QStringLiteral("AND KASICODE IN (SELECT CODE FROM HIMOKU WHERE BUNRUI = %1)").arg(1);
        } else if (page == ssDeru) {
            category = QStringLiteral("AND KARICODE IN (SELECT CODE FROM HIMOKU WHERE BUNRUI = %1)").arg(2);
        } else {
            // The two bounds differ: a KARICODE of class 2 is enough, but a KASICODE needs a class
            // above 2. A line with classes 1 and 2 in that order is left out.
            category = QStringLiteral(
                "AND (KARICODE IN (SELECT CODE FROM HIMOKU WHERE BUNRUI >= 2) OR "
                "KASICODE IN (SELECT CODE FROM HIMOKU WHERE BUNRUI > 2))");
        }
    }

    // Filter conditions.
    QString filterHimoku, filterKouza, hinmei, shop, person;
    bool joinH1 = false, joinH2 = false;
    auto filterOf = [&](int code, const char* alias, bool& join) -> QString {
        // An empty lookup function or an unknown code is handled as type 60, which compares the
        // code itself.
        const THimokuData* n = lookup ? lookup(code) : nullptr;
        const int type = n ? n->NodeType : 60;
        if (type == 60) {
            // Code 0 means no filter only here; a node found for code 0 with another type still
            // filters.
            if (code == 0) return {};
            return QStringLiteral("AND (M.KARICODE = %1 OR M.KASICODE = %1)").arg(num(code));
        }
        if (type == 20) {
            // The condition names aliases that exist only when this flag makes the FROM part add
            // them. Alias 1 with class 3 gives HR1.BUNRUI = 3 OR HS1.BUNRUI = 3.
            join = true;
            const QString a = QString::fromLatin1(alias);
            return QStringLiteral("AND (HR%1.BUNRUI = %2 OR HS%1.BUNRUI = %2)").arg(a, num(n->Bunrui));
        }
        if (type == 40 || type == 50)
            return QStringLiteral("AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))").arg(checkedList(n->ChildHimokuListStr));
        return {};
    };
    if (q.JyoukenOn) {
        filterHimoku = filterOf(q.HimokuCode, "1", joinH1);
        // A different alias number lets both filters be class nodes in one statement.
        filterKouza = filterOf(q.KouzaCode, "2", joinH2);
        if (q.HinmeiCode != 0) hinmei = QStringLiteral("AND M.HINMEICODE = %1").arg(num(q.HinmeiCode));
        if (q.ShopCode != 0) shop = QStringLiteral("AND M.SHOPCODE = %1").arg(num(q.ShopCode));
        if (q.PersonCode != 0) person = QStringLiteral("AND M.PERSONCODE = %1").arg(num(q.PersonCode));
    }

    // Sort.
    const QString o = q.OrderName;
    // OrderName is compared with known keys before it shapes the text, so an unknown key sorts by
    // RECDATE. On an ssNon page the name keys fall back to RECDATE as well.
    QString order = QStringLiteral("ORDER BY M.RECDATE");
    if (o == QLatin1String("RECDATE") || o == QLatin1String("QUANTITY") || o == QLatin1String("KINGAKU"))
        order = QStringLiteral("ORDER BY M.") + o;
    else if (page != ssNon) {
        if (o == QLatin1String("HimokuName")) order = page == ssIri ? QStringLiteral("ORDER BY KS.NAME") : QStringLiteral("ORDER BY KR.NAME");
        else if (o == QLatin1String("HinmeiName")) order = QStringLiteral("ORDER BY H.NAME");
        else if (o == QLatin1String("ShopName")) order = QStringLiteral("ORDER BY S.NAME");
        else if (o == QLatin1String("PersonName")) order = QStringLiteral("ORDER BY P.NAME");
        else if (o == QLatin1String("KouzaName")) order = page == ssIri ? QStringLiteral("ORDER BY KR.NAME") : QStringLiteral("ORDER BY KS.NAME");
    }
    // gdNone leaves the direction out, which SQL takes as ascending.
    const QString dir = q.Derection == gdAsc ? QStringLiteral("ASC") : q.Derection == gdDesc ? QStringLiteral("DESC") : QString();
    order += QStringLiteral(" ") + dir + QStringLiteral(" ");
    // Tie-breakers after the chosen key, ending in DATANO, keep rows with equal keys in a stable
    // order.
    if (page == ssNon) order += QStringLiteral(",M.ORIGIN , M.STYLE ,M.RECEIPTNO ,M.GYONO , M.DATANO");
    else if (page == ssIri) order += QStringLiteral(",M.KASICODE , M.KARICODE ,M.HINMEICODE , M.KINGAKU DESC, M.DATANO");
    else order += QStringLiteral(",M.KARICODE , M.KASICODE ,M.HINMEICODE , M.KINGAKU DESC, M.DATANO");

    QStringList s;
    s << QStringLiteral("SELECT M.DATANO,M.RECDATE,M.QUANTITY,M.KINGAKU,M.RESERVED,M.BIKOU");
    // The joined names swap roles with the page: on ssIri the KARI side is the account. The sort
    // keys above rely on the same swap.
    if (page == ssIri) s << QStringLiteral(",KR.NAME AS KouzaName ,KS.NAME AS HimokuName ");
    else s << QStringLiteral(",KR.NAME AS HimokuName ,KS.NAME AS KouzaName ");
    s << QStringLiteral(",H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName");
    s << QStringLiteral("FROM SIWAKE M ");
    for (auto [on, a] : {std::pair{joinH1, "1"}, std::pair{joinH2, "2"}}) {
        if (!on) continue;
        // These are inner joins, so a line whose KARICODE or KASICODE has no HIMOKU row drops out
        // while a class filter is on.
        s << QStringLiteral("          INNER JOIN HIMOKU HR%1").arg(QLatin1String(a))
          << QStringLiteral("            ON M.KARICODE = HR%1.CODE").arg(QLatin1String(a))
          << QStringLiteral("          INNER JOIN HIMOKU HS%1").arg(QLatin1String(a))
          << QStringLiteral("            ON M.KASICODE = HS%1.CODE").arg(QLatin1String(a));
    }
    // Outer joins keep a line without a shop, person or item in the list, with a null name.
    s << QStringLiteral("LEFT OUTER JOIN HIMOKU KR ON M.KARICODE = KR.CODE")
      << QStringLiteral("LEFT OUTER JOIN HIMOKU KS ON M.KASICODE = KS.CODE")
      << QStringLiteral("LEFT OUTER JOIN HINMEI H ON M.HINMEICODE = H.CODE")
      << QStringLiteral("LEFT OUTER JOIN SHOP S ON M.SHOPCODE = S.CODE")
      << QStringLiteral("LEFT OUTER JOIN PERSON P ON M.PERSONCODE = P.CODE") << QStringLiteral("WHERE ")
      << QStringLiteral("M.RECDATE >= :StartDate AND M.RECDATE <= :EndDate");
    for (const QString& c : {category, filterHimoku, hinmei, shop, person, filterKouza})
        if (!c.isEmpty()) s << c;
    if (!q.IncludeReserved) s << QStringLiteral("AND M.RESERVED = False ");
    s << QStringLiteral(" AND M.DELETED = False");
    s << order;
    return s.join(QLatin1Char('\n'));
}

QString MeisaiGridPeriodText(const QString& title, const QDate& start, const QDate& end)
{
    // The blanks inside the first format separate title and date; an invalid date leaves its place
    // empty.
    return title + start.toString(QStringLiteral("  yy.MM.dd")) + QStringLiteral(" ～ ") +
           end.toString(QStringLiteral("yy.MM.dd"));
}

QString MeisaiGridDateText(const QDate& d)
{
    static const char16_t* const wd[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};
    // Must precede the lookup, because an invalid date has day 0 and would index -1. Days run from
    // 1 for Monday, so a Saturday (6) reads wd[5].
    if (!d.isValid()) return {};
    return d.toString(QStringLiteral("yy.MM.dd ")) + QString::fromUtf16(wd[d.dayOfWeek() - 1]);
}
