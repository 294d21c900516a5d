/*
 * Keeps the calendar days in HoliDayList and finds them by date through HoliDayDic, which holds
 * pointers into that list. Loading passes each accepted row to AddHoliDay, which merges rows of
 * one date into one record; the name and colour look-ups then read that record. A pointer handed
 * out lasts until the next load.
 */
#include "DataUtilityHoliday.h"

#include "Query.h"

void SetHoliDayRecName(THoliDayRec& rec, const QString& name, THoliDayType type)
{
    if (type > hdOther) return;
    rec.HoliDayType.Include(type);
    switch (type) {
    // Types that share a case share one name slot, so a later row overwrites the earlier name
    // while both types stay in the set.
    case hdPublic: rec.HoliDayName = name; break;
    case hdCompany:
    case hdSchool:
    case hdPersonal: rec.CloseName = name; break;
    case hdMemorial:
    case hdBirthday:
    case hdOther: rec.OtherName = name; break;
    default: break;
    }
}

void AddHoliDay(const QString& name, THoliDayType type, const QDate& date)
{
    auto it = HoliDayDic.find(date);
    THoliDayRec* rec = nullptr;
    if (it != HoliDayDic.end()) {
        rec = *it;
    } else {
        HoliDayList.push_back(THoliDayRec{});
        // The dictionary keeps this address, so the list must not move its elements as it grows.
        rec = &HoliDayList.back();
        rec->RecDate = date;
        HoliDayDic.insert(date, rec);
    }
    SetHoliDayRecName(*rec, name, type);
}

void LoadHoliDayList(zk::db::Connection& connection)
{
    // Read first, so a failed read leaves the old calendar in place.
    struct Row {
        QDate date;
        int type;
        QString name;
    };
    std::vector<Row> rows;
    {
        zk::db::Query q(connection);
        q.setSql(QStringLiteral("SELECT RECDATE, DATETYPE, NAME FROM DATELIST WHERE DELETED = FALSE ORDER BY DATANO"));
        q.open();
        while (q.next()) rows.push_back({q.field(0).asDate(), q.field(1).asInt(), q.field(2).asString()});
    }
    // The dictionary goes first, as its pointers would dangle once the list is emptied.
    HoliDayDic.clear();
    HoliDayList.clear();
    for (const Row& r : rows)
        if (r.date.isValid() && r.type >= 0 && r.type <= int(hdOther)) AddHoliDay(r.name, THoliDayType(r.type), r.date);
}

PHoliDayRec FindHoliDayRec(const QDate& date)
{
    return HoliDayDic.value(date, nullptr);
}

QString GetHoliDayName(const QDate& date)
{
    const PHoliDayRec rec = FindHoliDayRec(date);
    return rec && rec->HoliDayType.Contains(hdPublic) ? rec->HoliDayName : QString();
}

quint32 GetDayColor(quint32 color, const QDate& date)
{
    if (const PHoliDayRec rec = FindHoliDayRec(date)) {
        const THoliDaySet& t = rec->HoliDayType;
        if (t.Contains(hdPublic) || t.Contains(hdCompany) || t.Contains(hdSchool) || t.Contains(hdPersonal))
            return 0x0000FF;
        // A birthday on a Sunday ends here with the given colour, since the weekday counts only
        // without a record.
        return color;
    }
    if (date.dayOfWeek() == Qt::Sunday) return 0x0000FF;
    if (date.dayOfWeek() == Qt::Saturday) return 0xFF0000;
    return color;
}
