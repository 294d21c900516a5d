/*
 * Holds the date and query rules of the overview as functions without state of their own. A fiscal
 * month becomes a base date, the base date and mode become a period, and the period feeds both the
 * caption and the SQL statement. The statement carries its dates as named parameters beside the
 * text, so the two must be handed on together.
 */
#include "ItiranRules.h"

#include "DateEngine.h"

#include <cmath>

QDate TItiranCalendar::FirstDay(int Nendo, int Getudo, const QDate& Today) const
{
    // Boxes that make no valid month fall through to the first day of Today's month.
    if (Getudo >= 1 && Getudo <= 12 && Nendo > 0) {
        const TYearMonth ym = NendoGetudoToYear(Nendo, Getudo, SimeTuki, 0, NendoShift);
        const QDate d(ym.Year, ym.Month, 1);
        if (d.isValid()) return d;
    }
    return QDate(Today.year(), Today.month(), 1);
}

void TItiranCalendar::ToNendoGetudo(const QDate& Date, int& Nendo, int& Getudo) const
{
    // The day of the month is not passed on, so all days of one calendar month give the same
    // accounting month.
    const TNendoGetudo ng = YearToNendoGetudo(Date.year(), Date.month(), SimeTuki, 0, NendoShift);
    Nendo = ng.Nendo;
    Getudo = ng.Getudo;
}

TItiranPeriod ItiranPeriod(TItiranMode Mode, const QDate& Base)
{
    const QDate jan1(Base.year(), 1, 1), dec31(Base.year(), 12, 31);
    switch (Mode) {
    case imMonth: return {QDate(Base.year(), Base.month(), 1), QDate(Base.year(), Base.month(), Base.daysInMonth())};
    case imYear: return {jan1, dec31};
    // The longer modes go back whole years from 1 January of the base year and end on its 31
    // December: a base in 2024 gives 1 January 2022 to 31 December 2024 here.
    case im2Year: return {jan1.addMonths(-24), dec31};
    case im5Year: return {jan1.addMonths(-60), dec31};
    case im10Year: return {jan1.addMonths(-120), dec31};
    case imAll: break;
    }
    // Both dates are invalid for imAll, so callers test the mode before they use them.
    return {};
}

QString ItiranPeriodText(TItiranMode Mode, const TItiranPeriod& Period)
{
    if (Mode == imAll) return QStringLiteral("全期間");
    return QStringLiteral("  ") + Period.Start.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(" ～ ") +
           Period.End.toString(QStringLiteral("yyyy.MM.dd"));
}

TTyuSyutuStatement ItiranSql(TItiranMode Mode, const TItiranPeriod& Period, bool TokubetuShow, bool IncludeReserved)
{
    TTyuSyutuStatement s;
    s.Lines << QStringLiteral("SELECT") << QStringLiteral("     M.*") << QStringLiteral("   , H.NAME AS HinmeiName")
            << QStringLiteral("   , S.NAME AS ShopName") << QStringLiteral("   , P.NAME AS PersonName")
            << QStringLiteral("   , D.NAME AS DateName") << QStringLiteral("   , D.DATETYPE") << QStringLiteral("FROM")
            << QStringLiteral("     SIWAKE M");
    // HIMOKU is joined once for each side of the entry. As inner joins they drop a line when
    // either of its two categories is marked TOKUBETU.
    if (!TokubetuShow)
        s.Lines << QStringLiteral("          INNER JOIN HIMOKU HR") << QStringLiteral("            ON HR.CODE = M.KARICODE")
                << QStringLiteral("           AND HR.TOKUBETU <> True") << QStringLiteral("          INNER JOIN HIMOKU HS")
                << QStringLiteral("            ON HS.CODE = M.KASICODE")
                << QStringLiteral("           AND HS.TOKUBETU <> True");
    // Outer joins keep lines that have no item, shop or person. The DATETYPE test belongs to the
    // join as well: in the WHERE part it would remove all lines on days without such an entry.
    s.Lines << QStringLiteral("          LEFT OUTER JOIN HINMEI H") << QStringLiteral("            ON M.HINMEICODE = H.CODE")
            << QStringLiteral("          LEFT OUTER JOIN SHOP S") << QStringLiteral("            ON M.SHOPCODE = S.CODE")
            << QStringLiteral("          LEFT OUTER JOIN PERSON P") << QStringLiteral("            ON M.PERSONCODE = P.CODE")
            << QStringLiteral("          LEFT OUTER JOIN DATELIST D") << QStringLiteral("            ON M.RECDATE = D.RECDATE")
            << QStringLiteral("           AND D.DATETYPE = %1").arg(1);
    // This condition is always present, so the optional ones below can each begin with AND.
    s.Lines << QStringLiteral("WHERE") << QStringLiteral("     M.DELETED = False");
    if (Mode != imAll) {
        // BETWEEN includes both end dates. The parameter names must match the keys inserted below.
        s.Lines << QStringLiteral(" AND M.RECDATE BETWEEN :StartDate AND :EndDate");
        s.Params.insert(QStringLiteral("StartDate"), Period.Start);
        s.Params.insert(QStringLiteral("EndDate"), Period.End);
    }
    if (!IncludeReserved) s.Lines << QStringLiteral(" AND M.RESERVED = False");
    // TItiranList::GoToDate needs RECDATE as the first key, as it stops at the first date that is
    // late enough. The other keys order the lines within a day.
    s.Lines << QStringLiteral("ORDER BY") << QStringLiteral("     M.RECDATE") << QStringLiteral("   , M.RECEIPTNO")
            << QStringLiteral("   , M.GYONO") << QStringLiteral("   , M.DATANO");
    return s;
}

// A scale of 1.125 gives 247.5 and so 248, while 1.375 gives 302.5 and so 302.
int ItiranDatePanelWidth(double scale)
{
    // The default rounding of the floating-point environment: halves to even.
    return int(std::nearbyint(220.0 * scale));
}
