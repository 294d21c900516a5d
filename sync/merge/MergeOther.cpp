#include "MergeOther.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "DataUtility.h"
#include "Field.h"

namespace {

constexpr int kHinmei = 4;
constexpr int kShop = 5;
constexpr int kPerson = 6;

double toDouble(const zk::ds::TField* f)
{
    return f && !f->IsNull() ? f->Value().toDouble() : 0.0;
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
    // Names the PC book has no user row of, deleted ones counting as had.
    FSQL = {QStringLiteral("SELECT T.* FROM TEMP_CODE_NAME T WHERE T.NAME IS NOT NULL AND NOT EXISTS "
                           "(SELECT 1 FROM %1 P WHERE P.NAME = T.NAME AND P.SYSTEM = FALSE) ORDER BY T.CODE")
                .arg(table)};
    std::unique_ptr<zk::ds::TClientDataSet> names = OpenMergeData(FSQL.join(u' '), 0, -1, {}, 0);
    TDatMod& dm = FMod.DatMod();
    zk::ds::TField& name = names->FieldByName(QStringLiteral("NAME"));
    for (names->First(); !names->Eof(); names->Next()) {
        if (inTableNo == kHinmei) {
            const zk::ds::TField* rate = names->FindField(QStringLiteral("ZEIRITU"));
            const zk::ds::TField* zei = names->FindField(QStringLiteral("ZEIATUKAI"));
            const zk::ds::TField* gaku = names->FindField(QStringLiteral("GAKU"));
            GetOrAddHinmeiCode(dm, name.AsString(), TZeiAtukai(zei && !zei->IsNull() ? zei->AsInteger() : 0),
                               QVariant(toDouble(rate)), toDouble(names->FindField(QStringLiteral("QUANTITY"))),
                               zk::Currency::fromDouble(toDouble(gaku)));
        } else {
            GetOrAddMasterCode(dm, TTableNo(inTableNo), name.AsString(), true);
        }
    }
}
