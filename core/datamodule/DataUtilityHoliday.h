#pragma once
// The calendar days of the open book: which days are holidays and how a day
// is coloured.
#include "Connection.h"
#include "DefineUnit.h"

#include <QDate>
#include <QString>

// Rebuilds HoliDayList and HoliDayDic from the book's DATELIST rows.
void LoadHoliDayList(zk::db::Connection& connection);
void AddHoliDay(const QString& name, THoliDayType type, const QDate& date);
void SetHoliDayRecName(THoliDayRec& rec, const QString& name, THoliDayType type);
QString GetHoliDayName(const QDate& date);
PHoliDayRec FindHoliDayRec(const QDate& date);
// Red on a day off, else the given colour; without a day record, red on
// Sunday and blue on Saturday. Colours are 0x00BBGGRR.
quint32 GetDayColor(quint32 color, const QDate& date);
