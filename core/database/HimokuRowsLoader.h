#pragma once
// Reads the rows the category model is built from (HIMOKU, BUNRUI, ZEILIST,
// SIMEBILIST) out of a book, all in one consistent view.
#include "Connection.h"
#include "HimokuListMaker.h"
#include "Transaction.h"

// With an active transaction the rows are read in it; otherwise in a
// read-only snapshot transaction of its own, which is rolled back after.
// Deleted rows are included; the build leaves them out. Database errors
// pass on as they are.
THimokuBookRows LoadHimokuBookRows(zk::db::Connection& connection, zk::db::Transaction* transaction = nullptr);
