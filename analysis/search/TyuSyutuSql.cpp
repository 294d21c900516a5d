/*
 * Builds the WHERE conditions and SELECT statements of the extraction search as text lines with
 * bound values. MakeCondition turns one row of controls into a condition list, MergeCondition
 * joins it to the list of earlier runs, and MakeMeisaiSql or MakeMaxMinSql sets the result into a
 * full statement. The conditions name the journal table by the alias M, so both statements have to
 * keep that alias. The parameter counter lives in the maker, so lists that are to be merged have
 * to come from the same one.
 */
#include "TyuSyutuSql.h"

const QString TyuSyutuAll = QStringLiteral("すべて");

namespace tyusyutusql {

// The master tables a name condition reads.
QString tableName(TTableNo table)
{
    switch (table) {
    case 3: return QStringLiteral("HIMOKU");
    case 4: return QStringLiteral("HINMEI");
    case 5: return QStringLiteral("SHOP");
    case 6: return QStringLiteral("PERSON");
    default: return {};
    }
}

// Longer than any name column: a longer text matches nothing either way.
constexpr int MaxLikeText = 100;

// The brackets keep an OR inside the merged conditions from reaching past the tests on DELETED and
// RESERVED that stand before them. An empty list adds nothing, which leaves the search without
// user conditions.
void appendConditions(TJouken& s, const TJouken& c)
{
    if (c.IsEmpty()) return;
    s.Lines << QStringLiteral(" AND (");
    s.Lines << c.Lines;
    s.Lines << QStringLiteral("     )");
    for (auto it = c.Params.begin(); it != c.Params.end(); ++it) s.Params.insert(it.key(), it.value());
}

// The inner join serves as a filter: a line stays only if its credit category (tkIri) or debit
// category (tkDeru) has the wanted BUNRUI. Other kinds get no join and keep every line.
void appendKindJoin(TJouken& s, TTyuSyutuKind kind, const QString& indent)
{
    if (kind == tkIri) {
        s.Lines << indent + QStringLiteral("INNER JOIN HIMOKU HM");
        s.Lines << indent + QStringLiteral("  ON M.KASICODE = HM.CODE AND HM.BUNRUI = %1").arg(1);
    } else if (kind == tkDeru) {
        s.Lines << indent + QStringLiteral("INNER JOIN HIMOKU HM");
        s.Lines << indent + QStringLiteral("  ON M.KARICODE = HM.CODE AND HM.BUNRUI = %1").arg(2);
    }
}

}  // namespace tyusyutusql

using namespace tyusyutusql;

// The key is stored without the colon that the text carries: the first value is kept under J1 and
// written as :J1. The counter is not reset between searches, because a repeated name would
// overwrite the older value when two lists merge.
QString TTyuSyutuSqlMaker::bind(TJouken& target, const QVariant& value)
{
    const QString name = QStringLiteral("J%1").arg(++FParamNo);
    target.Params.insert(name, value);
    return u':' + name;
}

QString TTyuSyutuSqlMaker::LikePattern(const QString& Text, bool Contains)
{
    QString out;
    out.reserve(Text.size() * 2 + 2);
    if (Contains) out += u'%';
    // The text is cut before escaping, so an escape pair is never split. With Contains true,
    // "50%_a" becomes "%50^%^_a%"; with false, "50%" becomes "50^%%".
    for (const QChar c : Text.left(MaxLikeText)) {
        if (c == u'^' || c == u'%' || c == u'_') out += u'^';
        out += c;
    }
    out += u'%';
    return out;
}

void TTyuSyutuSqlMaker::MakeNameCondition(TJouken& Target, const QString& Column, const QString& Text,
                                          TTableNo Table)
{
    if (Text.isEmpty() || Text == TyuSyutuAll) return;
    if (Like == tlExact) {
        // An unknown name still adds its condition, with -1 as the code. Leaving it out would
        // widen the search to lines the user did not ask for.
        const int code = CodeByName ? CodeByName(Table, Text) : -1;
        Target.Lines << QStringLiteral("%1 = %2").arg(Column, bind(Target, code));
        return;
    }
    // The pattern is bound like any other value; the cast gives it room for
    // its escapes whatever the column's size.
    const QString param = bind(Target, LikePattern(Text, Like == tlContains));
    // The cast length is 202: 100 characters that may each double when escaped, plus a "%" at
    // either end.
    Target.Lines << QStringLiteral("%1 IN (SELECT CODE FROM %2 WHERE NAME Like CAST(%3 AS VARCHAR(%4)) ESCAPE '^' "
                                   "AND DELETED = False)")
                        .arg(Column, tableName(Table), param)
                        .arg(MaxLikeText * 2 + 2);
}

// With only a start date, and an item and a shop to exclude, the lines read "(", "M.RECDATE >=
// :J1", "AND NOT (M.HINMEICODE = :J2 AND M.SHOPCODE = :J3)" and ")". With neither a date nor a
// name Target stays as it was.
void TTyuSyutuSqlMaker::MakeCondition(TJouken& Target, const TTyuSyutuRow& Row)
{
    bool hasDate = true;
    if (StartDate.isValid() && EndDate.isValid()) {
        // The start is bound in a statement of its own so that it takes the lower number, whatever
        // order the arguments below are evaluated in.
        const QString s = bind(Target, StartDate);
        Target.Lines << QStringLiteral("  M.RECDATE >= %1 AND M.RECDATE <= %2").arg(s, bind(Target, EndDate));
    } else if (StartDate.isValid()) {
        Target.Lines << QStringLiteral("  M.RECDATE >= %1 ").arg(bind(Target, StartDate));
    } else if (EndDate.isValid()) {
        Target.Lines << QStringLiteral("  M.RECDATE <= %1 ").arg(bind(Target, EndDate));
    } else {
        hasDate = false;
    }

    // The names are gathered apart from the period, so that one NOT can cover all of them and
    // leave the dates outside it.
    TJouken names;
    const bool iri = Row.Kind == tkIri;
    // For income the category is the credit side and the counter account the debit side; every
    // other kind, tkHuri included, has them the other way round.
    MakeNameCondition(names, iri ? QStringLiteral("M.KASICODE") : QStringLiteral("M.KARICODE"), Row.Himoku, 3);
    MakeNameCondition(names, QStringLiteral("M.HINMEICODE"), Row.Hinmei, 4);
    MakeNameCondition(names, QStringLiteral("M.SHOPCODE"), Row.Shop, 5);
    MakeNameCondition(names, QStringLiteral("M.PERSONCODE"), Row.Person, 6);
    MakeNameCondition(names, iri ? QStringLiteral("M.KARICODE") : QStringLiteral("M.KASICODE"), Row.Kouza, 3);
    if (names.IsEmpty()) return;

    QString line = hasDate ? QStringLiteral("    AND ") : QString();
    line += Row.PickUp ? QStringLiteral("    (") : QStringLiteral("NOT (");
    line += names.Lines.join(QStringLiteral(" AND "));
    line += u')';
    Target.Lines << line;
    Target.Lines.prepend(QStringLiteral("("));
    Target.Lines << QStringLiteral(")");
    for (auto it = names.Params.begin(); it != names.Params.end(); ++it) Target.Params.insert(it.key(), it.value());
}

// Earlier conditions are bracketed as a whole before the new ones follow, so runs apply from left
// to right. A, then OR B, then AND C gives ( ( A ) OR B ) AND C, where C narrows both A and B.
void TTyuSyutuSqlMaker::MergeCondition(TTyuSyutuNext Next, TJouken& Pending, const TJouken& New)
{
    if (Next == tnNew) {
        Pending = New;
        return;
    }
    // Adding or narrowing with nothing set leaves the earlier conditions alone, whereas tnNew
    // above clears them.
    if (New.IsEmpty()) return;
    if (!Pending.IsEmpty()) {
        Pending.Lines.prepend(QStringLiteral("("));
        Pending.Lines << QStringLiteral(")");
        Pending.Lines << (Next == tnOr ? QStringLiteral("OR") : QStringLiteral("AND"));
    }
    // The new lines need no brackets: MakeCondition either brackets them itself or yields a single
    // period line, whose AND binds tighter than an OR before it.
    Pending.Lines << New.Lines;
    for (auto it = New.Params.begin(); it != New.Params.end(); ++it) Pending.Params.insert(it.key(), it.value());
}

TTyuSyutuStatement TTyuSyutuSqlMaker::MakeMeisaiSql(TTyuSyutuKind Kind, const TJouken& Conditions,
                                                   TTyuSyutuTanka Tanka, bool IncludeReserved)
{
    TTyuSyutuStatement s;
    const QString tail = QStringLiteral(
        ",M.BIKOU,M.RESERVED,KR.NAME AS KariName ,KS.NAME AS KasiName , H.NAME AS HinmeiName, S.NAME AS ShopName, "
        "P.NAME AS PersonName");
    switch (Tanka) {
    case ttNone: s.Lines << QStringLiteral("SELECT M.DATANO,M.RECDATE,M.QUANTITY,M.KINGAKU") + tail; break;
    case ttPer1:
        s.Lines << QStringLiteral("SELECT M.DATANO,M.RECDATE,M.QUANTITY,M.KINGAKU/M.QUANTITY AS KINGAKU     ") + tail;
        break;
    case ttPer100:
        // An amount of 600 for a quantity of 200 comes out as 600 / 200 * 100 = 300. The alias
        // stays KINGAKU, so the dataset's field and total work on the converted price.
        s.Lines << QStringLiteral("SELECT M.DATANO,M.RECDATE,M.QUANTITY,M.KINGAKU/M.QUANTITY*100 AS KINGAKU ") + tail;
        break;
    }
    s.Lines << QStringLiteral("FROM SIWAKE M");
    appendKindJoin(s, Kind, QString());
    // Outer joins keep a line whose item, shop or person has no master row; its name is then null.
    s.Lines << QStringLiteral("LEFT OUTER JOIN HIMOKU KR ON M.KARICODE = KR.CODE")
            << QStringLiteral("LEFT OUTER JOIN HIMOKU KS ON M.KASICODE = KS.CODE")
            << QStringLiteral("LEFT OUTER JOIN HINMEI H ON M.HINMEICODE = H.CODE")
            << QStringLiteral("LEFT OUTER JOIN SHOP S ON M.SHOPCODE = S.CODE")
            << QStringLiteral("LEFT OUTER JOIN PERSON P ON M.PERSONCODE = P.CODE");
    s.Lines << QStringLiteral("WHERE ") << QStringLiteral("    M.DELETED = False");
    if (!IncludeReserved) s.Lines << QStringLiteral(" AND M.RESERVED = False");
    appendConditions(s, Conditions);
    // Keeps the unit price from dividing by zero, at the cost of leaving such lines out of the
    // list.
    if (Tanka != ttNone) s.Lines << QStringLiteral(" AND M.QUANTITY <> 0");
    s.Lines << (Kind == tkIri ? QStringLiteral("ORDER BY RECDATE,M.KASICODE") : QStringLiteral("ORDER BY RECDATE,M.KARICODE"));
    return s;
}

TTyuSyutuStatement TTyuSyutuSqlMaker::MakeMaxMinSql(TTyuSyutuKind Kind, const TJouken& Conditions,
                                                   TTyuSyutuTanka Tanka, bool ByShop, bool IncludeReserved)
{
    TTyuSyutuStatement s;
    QString select;
    switch (Tanka) {
    case ttNone:
        select = QStringLiteral(
            "SELECT MAX(M.KINGAKU) AS MAXVALUE, MIN(M.KINGAKU) AS MINVALUE , AVG(M.KINGAKU) AS AVGVALUE, "
            "COUNT(M.KINGAKU) AS COUNTVALUE, SUM(M.KINGAKU) AS SUMVALUE, H.NAME AS HinmeiName");
        break;
    case ttPer1:
        // The figures are taken over unit prices, the sum included. Amounts of 300 for 3 and 400
        // for 2 give prices of 100 and 200: highest 200, lowest 100, average 150, count 2, sum
        // 300.
        select = QStringLiteral(
            "SELECT MAX(M.KINGAKU/M.QUANTITY) AS MAXVALUE,MIN(M.KINGAKU/M.QUANTITY) AS MINVALUE,"
            "AVG(M.KINGAKU/M.QUANTITY) AS AVGVALUE,COUNT(M.KINGAKU) AS COUNTVALUE, SUM(M.KINGAKU/M.QUANTITY) AS "
            "SUMVALUE, H.NAME AS HinmeiName");
        break;
    case ttPer100:
        select = QStringLiteral(
            "SELECT MAX(M.KINGAKU/M.QUANTITY)*100 AS MAXVALUE,MIN(M.KINGAKU/M.QUANTITY)*100 AS MINVALUE,"
            "AVG(M.KINGAKU/M.QUANTITY)*100 AS AVGVALUE,COUNT(M.KINGAKU) AS COUNTVALUE, SUM(M.KINGAKU/M.QUANTITY)*100 "
            "AS SUMVALUE, H.NAME AS HinmeiName");
        break;
    }
    // ShopName is selected in both cases because the dataset defines that field; without grouping
    // by shop it repeats the item name.
    select += ByShop ? QStringLiteral(", S.NAME AS ShopName") : QStringLiteral(", H.NAME AS ShopName");
    s.Lines << select;
    s.Lines << QStringLiteral("FROM SIWAKE M");
    appendKindJoin(s, Kind, QStringLiteral("     "));
    s.Lines << QStringLiteral("     LEFT OUTER JOIN HINMEI H ON M.HINMEICODE = H.CODE");
    if (ByShop) s.Lines << QStringLiteral("     LEFT OUTER JOIN SHOP S ON M.SHOPCODE = S.CODE");
    s.Lines << QStringLiteral("WHERE ") << QStringLiteral("   M.DELETED = False");
    if (!IncludeReserved) s.Lines << QStringLiteral(" AND M.RESERVED = False");
    appendConditions(s, Conditions);
    // Lines of zero or negative amount are left out of every figure, so the total here can differ
    // from that of the detail list.
    s.Lines << QStringLiteral(" AND M.KINGAKU > 0");
    if (Tanka != ttNone) s.Lines << QStringLiteral(" AND M.QUANTITY <> 0");
    // Grouping goes by name, not code, so items that share a name fall into one row, and lines
    // without an item form a group with a null name.
    s.Lines << (ByShop ? QStringLiteral("GROUP BY H.NAME, S.NAME") : QStringLiteral("GROUP BY H.NAME"));
    s.Lines << (ByShop ? QStringLiteral("ORDER BY H.NAME, S.NAME") : QStringLiteral("ORDER BY H.NAME"));
    return s;
}
