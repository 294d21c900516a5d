#pragma once
// Values the journal-line tests share: a day of the test month, the empty
// field value, and amounts and rates as the datasets hold them.
#include "Currency.h"

#include <QDate>
#include <QVariant>

inline const QDate kDay(2024, 5, 10);
inline const QVariant null;
inline QVariant money(qint64 n) { return QVariant::fromValue(zk::Currency::fromInt(n)); }
inline QVariant rate(int percent) { return QVariant::fromValue(zk::Currency::fromInt(percent)); }
