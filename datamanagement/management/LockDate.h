#pragma once
// Locking the open book up to a date: the date in the book's settings
// ("Sime"/"LockDate"), the FIXED mark of every SIWAKE and GETUDO_UNIQUE row
// dated on or before it, and the date in the common state. The three always
// agree: the marks and the setting are written in one transaction, so a
// failure (or a kill) keeps the old date, the old setting and the old
// marks; only after the commit does the state take the new date.
#include <QDate>
#include <QDateTime>

class TDatMod;

// The lock date an edit gives: its date part when the box is checked,
// else none (a null date).
QDate LockDateOf(bool checked, const QDateTime& edit);

// The stored form of a lock date: days after 1899-12-30, 0 for none.
int LockDateDays(const QDate& lockDate);

// Sets, moves or removes the lock of the open book (null: unlock). Rows
// after a lock date moved earlier are released, so the marks equal
// "dated on or before the lock date". Then this program's screens and
// every other program on the book are told to reload. Throws on a failure,
// after the rollback; nothing has changed then.
void ApplyLockDate(TDatMod& dm, const QDate& lockDate);
