/*
 * Holds one replaceable clock for the whole program; ReserveToday asks it on each call and uses
 * the system date while none is set.
 */
#include "ReserveClock.h"

namespace {
std::function<QDate()>& todayClock()
{
    static std::function<QDate()> c;
    return c;
}
}  // namespace

QDate ReserveToday() { return todayClock() ? todayClock()() : QDate::currentDate(); }

void SetReserveToday(std::function<QDate()> today) { todayClock() = std::move(today); }
