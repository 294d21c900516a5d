#pragma once
// The account choice of a first-version import: for each first-version
// category the account its money came from or went to.
#include "DefineUnit.h"

#include <QList>
#include <QPair>
#include <QString>

struct TKouzaHenkan {
    TSyuSiIdo SyuSiIdo = ssDeru;  // ssIri: an income category, ssDeru: an expense category
    int HimokuNo = 0;             // the old-format category code (filled by the conversion)
    int KouzaNo = 0;              // the old-format account code (filled by the conversion)
    QString HimokuName;           // the first-version category name
    QString KouzaName;            // the account name the user typed
};
using TKouzaHenkanList = QList<TKouzaHenkan>;
using PKouzaHenkanList = TKouzaHenkanList*;

namespace zk::ver1 {

// The cash account every category starts with.
QString DefaultKouzaName();  // "現金"
// The old format's category names hold this many CP932 bytes.
constexpr int HimokuNameBytes = 20;

// The categories of a first-version folder as name=value lists (category
// name = account name), as the account choice shows them.
struct THimokuLists {
    QList<QPair<QString, QString>> Iri, Deru;
    // A category occurs in the entries but not in the category tables.
    bool HideHimokuExist = false;
    // A category name is longer than the old format holds.
    bool SizeOver = false;
};
// Reads the category tables and the categories the entry tables use;
// raises when a table cannot be read.
THimokuLists MakeHimokuList(const QString& inDataBaseDir);
// The choice as the conversion takes it: the income rows, then the expense rows.
TKouzaHenkanList KouzaHenkanListOf(const THimokuLists& lists);

}  // namespace zk::ver1
