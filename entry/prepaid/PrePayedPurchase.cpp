/*
 * Turns the texts typed for one purchase into amounts, checks them and writes them into the entry
 * model as a voucher. The parsed values go into a TPrePayedPurchase, CalcPrePayedAmounts derives
 * the premium from them, and both the check and the filling read that premium, so they must run
 * after it. FillPrePayedVoucher checks nothing itself and does not save; it changes the model's
 * header and lines, which the caller then saves.
 */
#include "PrePayedPurchase.h"

#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "Field.h"
#include "MeisaiDatMod.h"
#include "Rounding.h"

using zk::Currency;
using zk::ds::TClientDataSet;

namespace prepaidpurchase {

const QString kNoGaku = QStringLiteral("額面が 0 です。");
const QString kMinus = QStringLiteral("サービス額が マイナスになっています。");
const QString kNoSyukkin = QStringLiteral("出金口座が未定です。");
const QString kNoInCome = QStringLiteral("サービス額の収入費目が未定です。");

// A blank remark becomes an invalid QVariant, so the header field is cleared and a line's field is
// not set at all. Other text is kept untrimmed.
QVariant remarkOf(const QString& bikou)
{
    const QString t = bikou.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(bikou);
}

}  // namespace prepaidpurchase

using namespace prepaidpurchase;

Currency PrePayedAmountOf(const QString& text)
{
    QString t = text.trimmed();
    // Separators and yen signs go before parsing, so "¥1,000" is read as 1000.
    t.remove(u',');
    t.remove(u'¥');
    t.remove(u'\\');
    if (t.isEmpty()) return Currency();
    const std::optional<Currency> v = Currency::tryParse(t);
    return v ? RoundGaku(*v) : Currency();
}

int PrePayedQuantityOf(const QString& text)
{
    QString t = text.trimmed();
    t.remove(u',');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The cast drops the fraction: "2.7" gives 2.
    return ok ? int(v) : 0;
}

void CalcPrePayedAmounts(TPrePayedPurchase& p)
{
    // 10 cards of 1000 for 9500 give 500. Paying more than the face total gives a negative
    // premium, which the check refuses.
    p.ServiceGaku = p.Gaku * int64_t(p.Quantity) - p.PayedGaku;
}

QString CheckPrePayedPurchase(const TPrePayedPurchase& p)
{
    if (p.Gaku == Currency()) return kNoGaku;
    if (p.ServiceGaku < Currency()) return kMinus;
    if (p.SyukkinCode <= 0) return kNoSyukkin;
    // The category matters only with a premium, since only then is a second line written.
    if (p.InComeCode <= 0 && p.ServiceGaku > Currency()) return kNoInCome;
    return {};
}

void FillPrePayedVoucher(TMeisaiDatMod& mod, const TPrePayedPurchase& p)
{
    TClientDataSet& h = mod.SiwakeHeaderClt;
    h.Edit();
    h.FieldByName(QStringLiteral("HIMOKUCODE")).SetValue(p.PrePayedCODE);
    h.FieldByName(QStringLiteral("RECDATE")).SetValue(p.RecDate);
    h.FieldByName(QStringLiteral("BIKOU")).SetValue(remarkOf(p.Bikou));
    h.FieldByName(QStringLiteral("GETUDO")).SetValue(mod.Getudo());
    h.FieldByName(QStringLiteral("STYLE")).SetValue(int(dsPrePayed));
    h.Post();
    mod.SetReceiptScrolled(false);

    TClientDataSet& l = mod.MeisaiClt;
    // Recreating the set drops lines from before, so the voucher holds only those added below.
    l.Close();
    l.CreateDataSet();
    mod.SetMeisaiCltData();
    auto line = [&](int aite, const QString& hinmei, const Currency& gaku, const QVariant& quantity,
                    const QVariant& bikou) {
        l.Append();
        l.FieldByName(QStringLiteral("RECDATE")).SetValue(p.RecDate);
        l.FieldByName(QStringLiteral("SelfCode")).SetValue(p.PrePayedCODE);
        l.FieldByName(QStringLiteral("AiteCode")).SetValue(aite);
        l.FieldByName(QStringLiteral("HinmeiName")).SetText(hinmei);
        l.FieldByName(QStringLiteral("ShopName")).SetText(p.Shop);
        l.FieldByName(QStringLiteral("PersonName")).SetText(p.Person);
        l.FieldByName(QStringLiteral("KariGaku")).SetValue(QVariant::fromValue(gaku));
        if (quantity.isValid()) l.FieldByName(QStringLiteral("QUANTITY")).SetValue(quantity);
        l.FieldByName(QStringLiteral("ZEIATUKAI")).SetValue(0);
        if (bikou.isValid()) l.FieldByName(QStringLiteral("BIKOU")).SetValue(bikou);
        l.FieldByName(QStringLiteral("STYLE")).SetValue(int(dsPrePayed));
        l.Post();
    };
    // Quantity and remark go on the paid line only. For 9500 paid and a premium of 500 the two
    // lines add up to the face total of 10000.
    line(p.SyukkinCode, p.Hinmei, p.PayedGaku, double(p.Quantity), remarkOf(p.Bikou));
    mod.SetKouzaCODE(p.PrePayedCODE);
    if (p.ServiceGaku > Currency()) {
        l.Last();
        line(p.InComeCode, QStringLiteral("サービス割増"), p.ServiceGaku, QVariant(), QVariant());
    }
}
