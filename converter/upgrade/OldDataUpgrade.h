#pragma once
// Raises an old book, one data level at a time, to the last layout the
// converter reads (LastDataLevel). It runs inside the module's maintenance
// (TBDEDatMod::AlterTableReMakeIndexs), on the login's work copy with the
// index files removed, so the user's folder is never changed: a login that
// stops or dies part way leaves it as it was, and the next login upgrades a
// fresh copy.
//
// The level is kept in the book's settings file ("DataLevel"/"DataLevel",
// missing = 0) and written as soon as each step is done. A step that fails
// ends the upgrade there: the login then fails with the step's error
// (EOldDataLevel), so a half-upgraded book is never converted.
#include <QString>

class TBDEDatMod;

// Runs every step from the book's level up to the last one.
void UpdateOldData(TBDEDatMod& dm);
// Makes UpdateOldData the module's upgrade (TBDEDatMod::OnUpdateOldData).
void InstallOldDataUpgrader(TBDEDatMod& dm);

// Adds n to the numbering row of `inTableName` in "AutoInc.db" (the row is
// appended when missing; a missing MAXNO counts 0); the new MAXNO.
int AddAutoIncNo(TBDEDatMod& dm, const QString& inTableName, int n);

// Moves the journal lines that use a system row named `inName` of an item,
// shop or person table to a user row (CODE above 100) of that name, made
// when there is none. The book's own uses stay: for "繰越残高" the line
// DATANO 0, for "自動引落" the lines of STYLE 6.
void MoveNameToUserCode(TBDEDatMod& dm, const QString& inTableName, const QString& inFieldName, const QString& inName);

// The question asked before the holidays of 2007 are changed.
QString HolidayQuestionText();
