#include "MergeOther.h"

#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModMerge.h"
#include "DataUtility.h"
#include "Field.h"
#include "Query.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

constexpr int kHinmei = 4;
constexpr int kShop = 5;
constexpr int kPerson = 6;

// A money or amount value as the book would have stored it in a DOUBLE
// PRECISION column and given back: NULL as 0.
double toDouble(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return 0.0;
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) return v.value<zk::Currency>().toDouble();
    return v.toDouble();
}

// Whether the PC book has a user row (deleted ones included) of a name, as
// the book itself compares them. The names are read once, before anything
// is registered. A book whose name columns are not of that character set
// and collation is asked name by name instead.
class TKnownNames {
public:
    TKnownNames(TDatMod& dm, const QString& table, bool inProgram) : FDm(dm), FTable(table), FInProgram(inProgram)
    {
        if (!FInProgram) return;
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT NAME FROM %1 WHERE SYSTEM = FALSE AND NAME IS NOT NULL").arg(table));
        q.open();
        while (q.next()) FKeys.insert(MergeNameKey(q.field(0).asBytes()));
        q.close();
    }

    bool Has(const QString& name)
    {
        if (FInProgram) return FKeys.contains(MergeNameKey(name.toUtf8()));
        if (!FAsk) {
            FAsk = std::make_unique<zk::db::Query>(FDm.MainConnection(), &FDm.MainTransaction());
            FAsk->setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM %1 P WHERE P.NAME = "
                                        "CAST(:NAME AS TYPE OF COLUMN TEMP_CODE_NAME.NAME) AND P.SYSTEM = FALSE)")
                             .arg(FTable));
        }
        FAsk->param(QStringLiteral("NAME")).setString(name);
        FAsk->open();
        const bool found = FAsk->next();
        FAsk->close();
        return found;
    }

private:
    TDatMod& FDm;
    QString FTable;
    bool FInProgram;
    QSet<QByteArray> FKeys;
    std::unique_ptr<zk::db::Query> FAsk;
};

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
    struct CloseAtEnd {
        zk::ds::TClientDataSet& ds;
        ~CloseAtEnd() { ds.Close(); }
    } closeAtEnd{inChildData};
    if (!inChildData.Active() || inChildData.RecordCount() == 0) return;
    const QString table = inTableNo == kHinmei ? QStringLiteral("HINMEI")
                          : inTableNo == kShop ? QStringLiteral("SHOP")
                                               : QStringLiteral("PERSON");
    TDatMod& dm = FMod.DatMod();
    TKnownNames known(dm, table, NamesCompareAsBytes(table, QStringLiteral("TEMP_CODE_NAME")));

    // The phone rows of names the PC book did not have when the merge began,
    // in the order of their phone codes; a name twice on the phone comes
    // twice, the later row's defaults last.
    struct NewName {
        int code;
        QString name;
        int zeiAtukai;
        double zeiRitu, quantity, gaku;
    };
    std::vector<NewName> fresh;
    const zk::ds::TField& code = inChildData.FieldByName(QStringLiteral("CODE"));
    const zk::ds::TField& name = inChildData.FieldByName(QStringLiteral("NAME"));
    const zk::ds::TField* zei = inChildData.FindField(QStringLiteral("ZEIATUKAI"));
    const zk::ds::TField* rate = inChildData.FindField(QStringLiteral("ZEIRITU"));
    const zk::ds::TField* quantity = inChildData.FindField(QStringLiteral("QUANTITY"));
    const zk::ds::TField* gaku = inChildData.FindField(QStringLiteral("GAKU"));
    const auto value = [](const zk::ds::TField* f) { return f ? f->Value() : QVariant(); };
    for (inChildData.First(); !inChildData.Eof(); inChildData.Next()) {
        if (name.IsNull()) continue;
        const QString text = name.Value().toString();
        if (known.Has(text)) continue;
        NewName n{code.AsInteger(), text, 0, 0.0, 0.0, 0.0};
        if (inTableNo == kHinmei) {
            n.zeiAtukai = zei && !zei->IsNull() ? zei->AsInteger() : 0;
            n.zeiRitu = toDouble(value(rate));
            n.quantity = toDouble(value(quantity));
            n.gaku = toDouble(value(gaku));
        }
        fresh.push_back(std::move(n));
    }
    std::stable_sort(fresh.begin(), fresh.end(), [](const NewName& a, const NewName& b) { return a.code < b.code; });

    for (const NewName& n : fresh) {
        if (inTableNo == kHinmei)
            GetOrAddHinmeiCode(dm, n.name, TZeiAtukai(n.zeiAtukai), QVariant(n.zeiRitu), n.quantity,
                               zk::Currency::fromDouble(n.gaku));
        else
            GetOrAddMasterCode(dm, TTableNo(inTableNo), n.name, true);
    }
}
