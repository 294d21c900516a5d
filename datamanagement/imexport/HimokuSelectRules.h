#pragma once
// What the category-matching dialog lists and what its OK accepts, without
// the window: the existing names (the book's sundry account and user
// categories, then the names this import has matched so far), and the
// checks of an existing or a new name.
#include "CodeConvert.h"

#include <QString>
#include <QStringList>

namespace zk::imexport {

struct THimokuData {
    QString Name;
    TSyuSiIdo SyuSiIdo = ssNon;
    TKariKasi KariKasi = kkNon;
    bool Visible = true;
};

enum class THimokuMethod { None, Existing, New };

// The choices made in the dialog. Indexes are -1 when nothing is chosen.
struct THimokuChoice {
    THimokuMethod method = THimokuMethod::None;
    QString selectedName;   // existing
    int purposeIndex = -1;  // existing account in single-category mode: 0 into it, 1 out of it
    QString newName;        // new
    int kindIndex = -1;     // new: 0 income, 1 expense, 2 account (single-category: 2 into, 3 out of)
    int classCode = 53;     // new account: its class
};

class THimokuSelectRules {
public:
    THimokuSelectRules(bool simpleHimokuMode, bool aiteMode, const QList<TSyuSiIdo>& kinds);
    // The list: live HIMOKU rows (code 99, and user categories of node type
    // 60 and class 1 to 7 of an allowed kind), then the converter's entries.
    void Build(zk::ds::TClientDataSet* himokuTbl, const TCodeConvert& converter);
    const QList<THimokuData>& Entries() const { return FHimokuArray; }
    // Each name once, in list order.
    QStringList Names() const;
    // The first entry with that name.
    const THimokuData* EntryOf(const QString& name) const;
    // Empty: accepted, `out` filled; else the message to show.
    QString Accept(const THimokuChoice& choice, THimokuAnswer& out) const;

private:
    bool FSimpleHimokuMode;
    bool FAiteMode;
    QList<TSyuSiIdo> FKinds;
    QList<THimokuData> FHimokuArray;
};

}  // namespace zk::imexport
