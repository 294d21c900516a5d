/*
 * Builds the starting account choice from a first-version folder and turns it into the rows the
 * conversion takes. KouzaAddCategories runs once for income and once for expenses; both runs raise
 * flags in the same result.
 */
#include "KouzaHenkan.h"

#include "Cp932.h"
#include "Ver1Tables.h"

#include <QSet>

namespace zk::ver1 {

QString DefaultKouzaName()
{
    return QStringLiteral("現金");
}

namespace {

void KouzaAddCategories(TVer1Folder& folder, const QString& namesTable, const QString& dataTable,
                        QList<QPair<QString, QString>>& list, THimokuLists& out)
{
    QSet<QString> listed;
    const zk::px::TParadoxTable names = folder.Read(namesTable);
    const int f = names.FieldByName(QStringLiteral("分類名"));
    for (int r = 0; r < names.RowCount(); ++r) {
        const QString name = TextOf(names, r, f);
        if (name.isEmpty()) continue;
        list.append({name, DefaultKouzaName()});
        listed.insert(name);
    }
    // Must follow the first loop, which fills the set: what is left are categories found only in
    // entries, and they need an account too.
    for (const QString& name : GroupByField(folder.Read(dataTable), QStringLiteral("分類名"))) {
        if (listed.contains(name)) continue;
        list.append({name, DefaultKouzaName()});
        listed.insert(name);
        out.HideHimokuExist = true;
    }
    // Measured in bytes, not characters: 10 double-byte characters make 20 and fit, 11 make 22 and
    // raise the flag.
    for (const auto& line : list)
        if (zk::Cp932::byteLength(line.first) > HimokuNameBytes) out.SizeOver = true;
}

}  // namespace

THimokuLists MakeHimokuList(const QString& inDataBaseDir)
{
    THimokuLists out;
    TVer1Folder folder(inDataBaseDir);
    KouzaAddCategories(folder, QStringLiteral("収入分類名.db"), QStringLiteral("収入データ.db"), out.Iri, out);
    KouzaAddCategories(folder, QStringLiteral("支出分類名.db"), QStringLiteral("支出データ.db"), out.Deru, out);
    return out;
}

TKouzaHenkanList KouzaHenkanListOf(const THimokuLists& lists)
{
    TKouzaHenkanList out;
    for (const auto& [himoku, kouza] : lists.Iri) out.append({ssIri, 0, 0, himoku, kouza});
    for (const auto& [himoku, kouza] : lists.Deru) out.append({ssDeru, 0, 0, himoku, kouza});
    return out;
}

}  // namespace zk::ver1
