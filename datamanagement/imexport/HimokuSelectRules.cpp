/*
 * Gathers the category names an imported name can be matched to, and turns the dialog's choices
 * into either an answer or a message to show. Build copies the table rows and the converter's
 * entries into one list, which Names, EntryOf and Accept then read. Build has to run before them,
 * and again after the table or the converter changes.
 */
#include "HimokuSelectRules.h"

namespace zk::imexport {

THimokuSelectRules::THimokuSelectRules(bool simpleHimokuMode, bool aiteMode, const QList<TSyuSiIdo>& kinds)
    : FSimpleHimokuMode(simpleHimokuMode), FAiteMode(aiteMode), FKinds(kinds)
{
}

void THimokuSelectRules::Build(zk::ds::TClientDataSet* t, const TCodeConvert& converter)
{
    FHimokuArray.clear();
    if (t && t->Active()) {
        for (t->First(); !t->Eof(); t->Next()) {
            if (t->FieldByName(QStringLiteral("DELETED")).AsBoolean()) continue;
            const int code = t->FieldByName(QStringLiteral("CODE")).AsInteger();
            const int bunrui = t->FieldByName(QStringLiteral("BUNRUI")).AsInteger();
            const int node = t->FieldByName(QStringLiteral("NODETYPE")).AsInteger();
            // Classes other than 1 and 2 count as accounts, so a user row of class 5 is listed
            // only when FKinds holds ssKouza.
            const TSyuSiIdo kind = bunrui == 1 ? ssIri : bunrui == 2 ? ssDeru : ssKouza;
            const bool user = code > 99 && node == 60 && bunrui >= 1 && bunrui <= 7 && FKinds.contains(kind);
            if (code != 99 && !user) continue;
            THimokuData d;
            d.Name = t->FieldByName(QStringLiteral("NAME")).AsString();
            // Code 99 is listed as an account whatever its class, and even when FKinds leaves
            // accounts out.
            d.SyuSiIdo = code == 99 ? ssKouza : kind;
            d.KariKasi = kind == ssIri ? kkKari : kind == ssDeru ? kkKasi : kkNon;
            d.Visible = t->FieldByName(QStringLiteral("VISIBLE")).AsBoolean();
            FHimokuArray << d;
        }
    }
    // Starts at 1, so entry 0 is not listed; this part also runs when the table is null or closed.
    for (int i = 1; i <= converter.LastIndex(); ++i) {
        const TConvertPear& p = converter.PearArray()[size_t(i)];
        FHimokuArray << THimokuData{p.ToName, p.ToSyuSiIdo, p.ToKariKasi, p.ToVisible};
    }
}

QStringList THimokuSelectRules::Names() const
{
    QStringList names;
    for (const THimokuData& d : FHimokuArray)
        if (!d.Name.isEmpty() && !names.contains(d.Name)) names << d.Name;
    return names;
}

const THimokuData* THimokuSelectRules::EntryOf(const QString& name) const
{
    // The pointer leads into FHimokuArray, so it is good only until the next Build.
    for (const THimokuData& d : FHimokuArray)
        if (d.Name == name) return &d;
    return nullptr;
}

QString THimokuSelectRules::Accept(const THimokuChoice& c, THimokuAnswer& out) const
{
    out = THimokuAnswer{};
    if (c.method == THimokuMethod::None) return QStringLiteral("処理方法を指定してください。");
    if (c.method == THimokuMethod::Existing) {
        const THimokuData* d = EntryOf(c.selectedName);
        if (!d) return QStringLiteral("処理方法を指定してください。");
        out.ToName = d->Name;
        out.SyuSiIdo = d->SyuSiIdo;
        out.KariKasi = d->KariKasi;
        out.Bunrui = d->SyuSiIdo == ssIri ? 1 : d->SyuSiIdo == ssDeru ? 2 : 0;
        // The name is already in `out` here, so a caller may use `out` only when the returned text
        // is empty.
        if (FSimpleHimokuMode && !FAiteMode && d->SyuSiIdo == ssKouza) {
            if (c.purposeIndex < 0) return QStringLiteral("口座の目的を指定してください。");
            out.KariKasi = c.purposeIndex == 0 ? kkKari : kkKasi;
        }
        return {};
    }
    const QString name = c.newName.trimmed();
    if (name.isEmpty()) return QStringLiteral("新規名称を入力してください。");
    // With FAiteMode set, no kind is needed: index -1 passes and ends as ssNon with classCode as
    // its class.
    if (!FAiteMode && c.kindIndex < 0) return QStringLiteral("費目・口座の目的を指定してください。");
    if (Names().contains(name)) return QStringLiteral("この名称は既に使用されています。名称を変更してください。");
    out.ToName = name;
    switch (c.kindIndex) {
    case 0: out.SyuSiIdo = ssIri; break;
    case 1: out.SyuSiIdo = ssDeru; break;
    case 2:
    case 3: out.SyuSiIdo = ssKouza; break;
    default: out.SyuSiIdo = ssNon; break;
    }
    if (c.kindIndex == 0) out.KariKasi = kkKari;
    else if (c.kindIndex == 1) out.KariKasi = kkKasi;
    else if (FSimpleHimokuMode && c.kindIndex == 2) out.KariKasi = kkKari;
    else if (FSimpleHimokuMode && c.kindIndex == 3) out.KariKasi = kkKasi;
    // Kind 1 gives class 2 whatever classCode says; kind 3 gives an account with classCode, 53
    // unless changed.
    out.Bunrui = out.SyuSiIdo == ssIri ? 1 : out.SyuSiIdo == ssDeru ? 2 : c.classCode;
    return {};
}

}  // namespace zk::imexport
