#pragma once
// "Today" for the scheduled lines: which lines are due, which new lines are
// written as scheduled. Tests put their own day in.
#include <QDate>

#include <functional>

QDate ReserveToday();
// An empty function goes back to the system date.
void SetReserveToday(std::function<QDate()> today);
