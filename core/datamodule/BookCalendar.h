#pragma once
// The calendar days of an open book as the date engine reads them.
#include "Connection.h"
#include "DateEngine.h"
#include "Transaction.h"

// Fills the calendar from the live DATELIST rows of the book (only public
// holidays count there). Runs in the transaction when it is active, else in
// a short one of its own; database errors pass on.
void LoadBookCalendar(zk::db::Connection& Connection, zk::db::Transaction* Transaction, TDateListCalendar& Calendar);
