#include "MergeOther.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "DataUtility.h"
#include "Query.h"

namespace {

constexpr int kHinmei = 4;
constexpr int kShop = 5;
constexpr int kPerson = 6;

double toDouble(const zk::db::Field& f)
{
    return f.isNull() ? 0.0 : f.asVariant().toDouble();
}

}  // namespace

void TMergeOther::MergeHinmei(zk::ds::TClientDataSet& inChildData)
{
    merge(kHinmei, inChildData);
}

void TMergeOther::MergeShopPerson(int inTableNo, zk::ds::TClientDataSet& inChildData)
{
    if (inTableNo == kShop || inTableNo == kPerson) merge(inTableNo, inChildData);
}

void TMergeOther::merge(int inTableNo, zk::ds::TClientDataSet& inChildData)
{
    const QString table = inTableNo == kHinmei ? QStringLiteral("HINMEI")
                          : inTableNo == kShop ? QStringLiteral("SHOP")
                                               : QStringLiteral("PERSON");
    LoadTable(QStringLiteral("TEMP_CODE_NAME"), inChildData, true);
    // Names the PC book has no user row of, deleted ones counting as had;
    // read on a cursor while the routines register them.
    FSQL = {QStringLiteral("SELECT T.NAME, T.ZEIATUKAI, T.ZEIRITU, T.QUANTITY, T.GAKU FROM TEMP_CODE_NAME T "
                           "WHERE T.NAME IS NOT NULL AND NOT EXISTS "
                           "(SELECT 1 FROM %1 P WHERE P.NAME = T.NAME AND P.SYSTEM = FALSE) ORDER BY T.CODE")
                .arg(table)};
    TDatMod& dm = FMod.DatMod();
    zk::db::Query names(dm.MainConnection(), &dm.MainTransaction());
    names.setSql(FSQL.join(u' '));
    names.open();
    while (names.next()) {
        const QString name = names.field(0).asString();
        if (inTableNo == kHinmei) {
            const zk::db::Field& zei = names.field(1);
            GetOrAddHinmeiCode(dm, name, TZeiAtukai(zei.isNull() ? 0 : zei.asInt()), QVariant(toDouble(names.field(2))),
                               toDouble(names.field(3)), zk::Currency::fromDouble(toDouble(names.field(4))));
        } else {
            GetOrAddMasterCode(dm, TTableNo(inTableNo), name, true);
        }
    }
    names.close();
}
