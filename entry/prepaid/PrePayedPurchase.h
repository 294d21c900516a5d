#pragma once
// A prepaid card bought: what the dialog collected, its checks, and the
// voucher it becomes in the entry model (the screen saves it as any other).
// The card's account receives quantity x face value: the paid amount from
// the paying account and the premium from an income category.
#include "Currency.h"

#include <QDate>
#include <QString>

class TMeisaiDatMod;

struct TPrePayedPurchase {
    int PrePayedCODE = -1;
    QDate RecDate;
    QString Hinmei, Shop, Person, Bikou;
    zk::Currency Gaku, PayedGaku, ServiceGaku;
    int Quantity = 1;
    int SyukkinCode = -1;
    int InComeCode = -1;
};

// An amount as typed, rounded by the book's rule; unreadable text counts 0.
zk::Currency PrePayedAmountOf(const QString& text);
// The whole part of a typed quantity; unreadable text counts 0.
int PrePayedQuantityOf(const QString& text);
// Face value, paid amount and quantity give the premium.
void CalcPrePayedAmounts(TPrePayedPurchase& p);
// The first failed check's message; empty when the voucher may be filled.
QString CheckPrePayedPurchase(const TPrePayedPurchase& p);
// The voucher header and its one or two lines into the model.
void FillPrePayedVoucher(TMeisaiDatMod& mod, const TPrePayedPurchase& p);
