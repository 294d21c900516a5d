/*
 * Turns a report kind into the text of its enumerator by looking it up in a fixed table.
 */
#include "LrpTypes.h"

#include <array>

QString LrpRepKindName(TLrpRepKind kind)
{
    // Indexed by the enum value, so the entries must keep the order of TLrpRepKind: lpTutyo is 5
    // and picks the sixth.
    static const std::array<const char*, LrpRepKindCount> names{
        "lpDeruMeisei",         "lpNikki",          "lpNikkiAWeek",        "lpNikkiADay",
        "lpNikkiAMonth",        "lpTutyo",          "lpNenSyukei",         "lpTyuSyutuIri",
        "lpTyuSyutuDeru",       "lpTyuSyutuKouza",  "lpReserve",           "lpYosan",
        "lpYosanMeisai",        "lpSisanGaiyo",     "lpOpeMain",           "lpOpeMast",
        "lpOpeList",            "lpOpeSQL",         "lpChartMeisai",       "lpCreditSiyouMeisai",
        "lpCreditHensaiMeisai", "lpCreditFurikomiMeisai", "lpCreditSiyouGaiyou", "lpCreditHensaiGaiyou",
        "lpCreditFurikomiGaiyou"};
    const int i = int(kind);
    return i >= 0 && i < LrpRepKindCount ? QString::fromLatin1(names[size_t(i)]) : QString();
}
