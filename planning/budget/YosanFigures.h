#pragma once
// The figures the budget screen derives from a budget and an actual amount:
// the rate (actual ÷ budget × 100 as a whole number), the difference of the
// income side and what remains on the expense side, and the summary of
// income, expense and balance. Rates are worked out in 128-bit integers, so
// no pair of amounts the book can hold stops the figures.
#include "Currency.h"
#include "DefineUnit.h"

#include <QString>

#include <optional>

// actual × 100 ÷ budget rounded half away from zero; none for a budget of 0.
std::optional<__int128> YosanRate(zk::Currency actual, zk::Currency budget);
// The rate in the book's amount format followed by "%"; empty for a budget of 0.
QString YosanRateText(zk::Currency actual, zk::Currency budget);
// Income: actual − budget; expense: budget − actual.
zk::Currency YosanSagaku(TSyuSiIdo side, zk::Currency budget, zk::Currency actual);

// The summary grid's figures: columns income, expense, balance; rows budget,
// actual and their difference.
struct TYosanSyusi {
    zk::Currency IriYosan, DeruYosan, IriJisseki, DeruJisseki;
    zk::Currency YosanBalance() const { return IriYosan - DeruYosan; }
    zk::Currency JissekiBalance() const { return IriJisseki - DeruJisseki; }
    zk::Currency IriSagaku() const { return IriJisseki - IriYosan; }
    zk::Currency DeruSagaku() const { return DeruYosan - DeruJisseki; }
    zk::Currency BalanceSagaku() const { return JissekiBalance() - YosanBalance(); }
    // Expense ÷ income × 100; empty when income is 0.
    QString YosanRateText() const { return ::YosanRateText(DeruYosan, IriYosan); }
    QString JissekiRateText() const { return ::YosanRateText(DeruJisseki, IriJisseki); }
};
