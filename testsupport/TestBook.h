#pragma once
// Books for tests, made once per test run and copied per test as a file:
// making one through the book creator or the schema scripts takes seconds,
// a copy a few milliseconds. Tests of the creator and the scripts themselves
// still make their own. Like every template, these write without waiting
// for the disk (see TestDatabases.h).
#include "DefineUnit.h"

#include <QString>

namespace zk::test {

// A new book with its initial data and the default entry options, as
// CreateNewKakeiboDB makes it (user SYSDBA, no password), at `file`, which
// must not exist. Every copy has the same DataBaseID. False when it cannot
// be copied.
bool CopyNewBook(const QString& file, TOdsVersion version = ovFireBied3);

// An empty database with nothing but the schema script of the form
// (CreateTable, or CreateTableIB for InterBase), committed.
bool CopySchemaBook(const QString& file, bool interBase = false);

}  // namespace zk::test
