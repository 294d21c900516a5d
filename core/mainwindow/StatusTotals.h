#pragma once
// The asset and liability totals of the main window's status bar.
//
// Assets: what was booked to asset accounts (debit side) less what was
// booked from them, plus their opening balances; liabilities the other way
// round. Deleted lines and accounts never count; unless all entered data
// is asked for, only lines up to today and accounts started by today;
// scheduled lines only when they are shown; special accounts only when they
// are shown, except the opening balances of assets, which always leave
// special accounts out.
#include "Currency.h"

#include <QDate>
#include <QString>

namespace zk::db {
class Connection;
}

struct TStatusTotalOptions {
    bool AllData = false;
    bool IncludeReserved = false;
    bool TokubetuShow = false;
    QDate Today;
};

struct TStatusTotals {
    zk::Currency Asset;
    zk::Currency Liability;
    zk::Currency Net() const { return Asset - Liability; }
};

// The totals of the book's asset and liability accounts.
TStatusTotals QueryStatusTotals(zk::db::Connection& Connection, const TStatusTotalOptions& Options);

// What the panels show.
struct TStatusPanelTexts {
    QString TypeCaption;  // "全て" or "現在"
    QString Scope;        // "入力済み全データ" or "yyyy/MM/dd 時点"
    QString Asset;        // "資産計　" + amount
    QString Liability;    // "負債計　" + amount
    QString Net;          // "差引計　" + amount
    bool NetNegative = false;  // shown in red
};
TStatusPanelTexts StatusPanelTexts(const TStatusTotals& Totals, bool AllData, const QDate& Today);
