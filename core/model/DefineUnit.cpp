/*
 * Holds the book-wide tables and histories, and turns table numbers into names, tests child codes
 * and resets item records.
 */
#include "DefineUnit.h"

#include <algorithm>

std::array<TBunruiRec, BunruiTableSize> BunruiTable;
std::deque<THoliDayRec> HoliDayList;
QHash<QDate, PHoliDayRec> HoliDayDic;
std::deque<TZeiList> ZeiLists;

namespace {

// Ordered by table number, so inserting or moving a name shifts the lookup for others.
constexpr std::array<QStringView, TableNoLast> TableNames{
    u"SIWAKE_HEADER", u"SIWAKE", u"HIMOKU", u"HINMEI", u"SHOP", u"PERSON", u"HINMEILIST",
    u"SHOPLIST", u"YOSAN", u"DATEMST", u"DATELIST", u"RESERVELIST", u"ZEILIST", u"SIMEBILIST",
    u"DIARY", u"MEMORANDUM", u"NUMBER", u"SETTING", u"SCHEDULE", u"GETUDO_UNIQUE", u"PHOTO"};

}  // namespace

QStringView TableName(TTableNo no)
{
    if (no < TableNoFirst || no > TableNoLast)
        throw zk::EAssertionFailed(QStringLiteral("テーブル番号 %1 は範囲外です。").arg(no));
    // Numbers start at 1: table 3 reads index 2, HIMOKU.
    return TableNames[no - TableNoFirst];
}

bool THimokuData::IsChild(int code) const
{
    return std::find(ChildHimokuList.begin(), ChildHimokuList.end(), code) != ChildHimokuList.end();
}

void THinmeiRec::Clear()
{
    // Keep these values equal to the member initializers in THinmeiRec, so cleared and new records
    // match.
    CODE = -1;
    Name.clear();
    Quantity = 1.0;
    Gaku = zk::Currency();
    Zeiatukai = zaNon;
    ZeiRitu = QVariant(0);
}
