#pragma once
// The statement of the drill-down line list: the lines of a period for a
// page kind, a category or account and an optional filter, sorted by one
// key. Only integer codes and code lists of the category model enter the
// text; the two dates are parameters (:StartDate, :EndDate).
#include "DefineUnit.h"

#include <QDate>
#include <QString>

#include <functional>

enum TMeisaiGridDirection { gdNone, gdAsc, gdDesc };

struct TMeisaiGridQuery {
    TSyuSiIdo SyuSiIdo = ssNon;
    const THimokuData* HimokuData = nullptr;  // null: the whole page kind
    bool HimokuHasChildren = false;           // its node in the simulation tree has children
    bool JyoukenOn = false;
    int HimokuCode = 0, KouzaCode = 0, HinmeiCode = 0, ShopCode = 0, PersonCode = 0;
    QString OrderName;
    TMeisaiGridDirection Derection = gdNone;
    bool IncludeReserved = false;
};

// The node of a filter code in the simulation tree; null when absent.
using TMeisaiGridNodeLookup = std::function<const THimokuData*(int code)>;

// The statement, one piece per line. A code list that is not digits and
// commas is a programming error: zk::Exception.
QString BuildMeisaiGridSql(const TMeisaiGridQuery& q, const TMeisaiGridNodeLookup& lookup);

// "集計期間  24.04.01 ～ 24.04.30"
QString MeisaiGridPeriodText(const QString& title, const QDate& start, const QDate& end);
// "24.04.06 土"
QString MeisaiGridDateText(const QDate& date);
