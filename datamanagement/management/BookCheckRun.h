#pragma once
// "家計簿の検査・修復": the open book is closed, checked by the engine and,
// when it is damaged and the user agrees, repaired on a copy; the repaired
// book takes the book's place only when the user agrees after seeing what was
// lost, and the damaged one stays beside it. The book is opened again after.
#include <QList>
#include <QString>

class TDatMod;
namespace zk::db {
struct TableRows;
}

void RunBookCheck(TDatMod& dm);

// The lines that tell per table what the repaired book holds against the
// damaged one; only tables that differ or cannot be read.
QString LostRowsText(const QList<zk::db::TableRows>& rows);
