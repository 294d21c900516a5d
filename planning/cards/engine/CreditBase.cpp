/*
 * Works out the dates of one card for one shown month. The constructor starts from today's month,
 * and CreaditInfo then goes through a fixed chain: the accounting month, the payment date, the
 * closing period of the shown month, and last the period of the payment month. Later steps use
 * what earlier ones found.
 */
#include "CreditBase.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "HimokuListMaker.h"

TCredit_Base::TCredit_Base(TDatMod& dm, TToday today) : FDatMod(dm), FToday(std::move(today))
{
    const QDate now = Today();
    FCurrentYear = now.year();
    FCurrentMonth = now.month();
    FCurrentGetudo = QDate(FCurrentYear, FCurrentMonth, 1);
    FSeikyuGetudo = FCurrentGetudo;
}

TCredit_Base::~TCredit_Base() = default;

QDate TCredit_Base::Today() const
{
    return FToday ? FToday() : QDate::currentDate();
}

bool TCredit_Base::CreaditInfo(int inHimokuCode, int inYear, int inMonth)
{
    if (inHimokuCode != -1 && (inMonth < 1 || inMonth > 12 || !QDate(inYear, inMonth, 1).isValid()))
        throw zk::EAssertionFailed(QStringLiteral("CreaditInfo: 年月が不正です（%1年%2月）").arg(inYear).arg(inMonth));
    FHimokuCode = inHimokuCode;
    FCurrentYear = inYear;
    FCurrentMonth = inMonth;
    // Card -1 leaves here with its code, year and month already stored.
    if (FHimokuCode == -1 || FCurrentGetudo.isNull()) return false;

    FCreditHimokuData = HimokuDic.value(FHimokuCode, nullptr);
    FCurrentGetudo = QDate(FCurrentYear, FCurrentMonth, 1);
    FSeikyuGetudo = DateToNendoGetudo(GetMainSimeTuki(), GetMainNendoShift(), FCurrentGetudo);

    QDate payDate, payGetudo;
    const bool hasPayment = GetPayKouzaDate(FHimokuCode, FAiteCode, payDate, payGetudo, FCurrentGetudo);
    FPayDate = payDate;
    FPayGetudo = payGetudo;
    if (!hasPayment) throw zk::Exception(QStringLiteral("返済日を決定できません。\r\n口座の設定を確認してください。"));

    // Both periods as months of a calendar year, whatever the book's fiscal year.
    const TDateEngine& engine = FDatMod.DateEngine();
    if (const auto k = engine.GetGetudoKikan(FHimokuCode, FCurrentYear, FCurrentMonth, 12, 0)) {
        FSimeStartDay = k->StartDate;
        FSimeEndDay = k->EndDate;
        FSimebi = k->Simebi;
        FSimebiSihft = k->SimebiShift;
    }
    // Taken before any holiday move, since a move across a month end would select the period of
    // the neighbouring month.
    QDate unshifted;
    GetFurikomiDate(FHimokuCode, unshifted, FCurrentGetudo);
    if (const auto k = engine.GetGetudoKikan(FHimokuCode, unshifted.year(), unshifted.month(), 12, 0)) {
        FPayStartDate = k->StartDate;
        FPayEndDate = k->EndDate;
        // Replaces the closing day stored for the shown month, so Simebi() and SimebiSihft()
        // describe the payment month once its period is found.
        FSimebi = k->Simebi;
        FSimebiSihft = k->SimebiShift;
    }
    return true;
}
