/*
 * Keeps the old category kinds in a fixed table and unpacks the month from an old lookup number.
 * The lookup uses the code itself as array index, so the rows must stay in code order without
 * gaps.
 */
#include "OldFormatTypes.h"

namespace {

TBunruiRec Kind(int code, const char16_t* name, TKariKasi side, TBunrui1 bu1, int bu2)
{
    TBunruiRec r;
    r.Code = THimokuBunrui(code);
    r.Name = QString::fromUtf16(name);
    r.KariKasi = side;
    r.Bu1 = bu1;
    r.Bu2 = TBunrui2(bu2);
    return r;
}

}  // namespace

const std::array<TBunruiRec, BunruiTableBDESize> BunruiTableBDE{
    Kind(0, u"未使用", kkNon, bu1Non, 0),
    Kind(1, u"収入", kkKasi, bu1Iri, 1),
    Kind(2, u"支出", kkKari, bu1Deru, 2),
    Kind(3, u"現金", kkKari, bu1Sisan, 3),
    Kind(4, u"おこづかい", kkKari, bu1Sisan, 3),
    Kind(5, u"銀行", kkKari, bu1Sisan, 4),
    Kind(6, u"郵貯", kkKari, bu1Sisan, 4),
    Kind(7, u"証券", kkKari, bu1Sisan, 8),
    Kind(8, u"金券", kkKari, bu1Sisan, 5),
    Kind(9, u"クレジット", kkKasi, bu1Fusai, 6),
    Kind(10, u"小切手", kkKari, bu1Sisan, 7),
    Kind(11, u"ローン", kkKasi, bu1Fusai, 9),
    Kind(12, u"貸付け", kkKari, bu1Sisan, 10),
    Kind(13, u"借入れ", kkKasi, bu1Fusai, 9),
    Kind(14, u"仮払金", kkKari, bu1Sisan, 11),
    Kind(15, u"仮受金", kkKasi, bu1Fusai, 12),
    Kind(16, u"前払金", kkKari, bu1Sisan, 11),
    Kind(17, u"未払金", kkKasi, bu1Fusai, 12),
    Kind(18, u"預り金", kkKasi, bu1Fusai, 12),
    Kind(19, u"預け金", kkKari, bu1Sisan, 11),
    Kind(20, u"収入引当", kkKari, bu1Sisan, 13),
    Kind(21, u"支出引当", kkKasi, bu1Fusai, 14),
    Kind(22, u"その他資産", kkKari, bu1Sisan, 15),
    Kind(23, u"その他負債", kkKasi, bu1Fusai, 16),
};

const TBunruiRec* FindBunruiBDE(int code)
{
    // Codes 0 to 23 pass; -1 and 24 give nullptr, so a caller must test the result before using
    // it.
    if (code < 0 || code >= BunruiTableBDESize) return nullptr;
    return &BunruiTableBDE[size_t(code)];
}

void DecodeLookupMonth(qint32 value, int& year, int& month)
{
    if (value <= 0) {
        year = 0;
        month = 0;
        return;
    }
    // For 150312345 the remainder is 312345, which gives month 3, and the quotient 15 gives 2015.
    // The month is not limited to 1 to 12 here: the two digits come out as they are.
    month = (value % 10000000) / 100000;
    const int twoDigits = value / 10000000;
    year = twoDigits < 80 ? 2000 + twoDigits : 1900 + twoDigits;
}
