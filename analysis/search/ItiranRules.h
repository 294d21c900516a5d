#pragma once
// The overview list without a window: the period of each display mode, the
// conversion between the fiscal year and accounting month the main window
// keeps and the calendar month the list shows, and its statement.
#include "TyuSyutuSql.h"

#include <QDate>
#include <QString>

// 0 month, 1 year, 2 past 2 years, 3 past 5 years, 4 past 10 years, 5 all.
enum TItiranMode { imMonth = 0, imYear = 1, im2Year = 2, im5Year = 3, im10Year = 4, imAll = 5 };

struct TItiranPeriod {
    QDate Start, End;  // both invalid in imAll
};

// The calendar month a fiscal year and accounting month name, and back, by
// the book's closing month and shifts.
struct TItiranCalendar {
    int SimeTuki = 12;
    int NendoShift = 0;
    QDate FirstDay(int Nendo, int Getudo, const QDate& Today) const;
    void ToNendoGetudo(const QDate& Date, int& Nendo, int& Getudo) const;
};

// The calendar panel's width in pixels on a monitor of `scale` times the
// design's pixels per inch: 220 scaled, halves rounded to even.
int ItiranDatePanelWidth(double scale);
// The period of a mode around the base date.
TItiranPeriod ItiranPeriod(TItiranMode Mode, const QDate& Base);
// "全期間", or "  yyyy.mm.dd ～ yyyy.mm.dd".
QString ItiranPeriodText(TItiranMode Mode, const TItiranPeriod& Period);
// The list's statement: every undeleted line of the period (all of them in
// imAll) with its item, shop, person and public holiday; special categories
// and scheduled lines left out unless shown. Binds StartDate and EndDate.
TTyuSyutuStatement ItiranSql(TItiranMode Mode, const TItiranPeriod& Period, bool TokubetuShow, bool IncludeReserved);
