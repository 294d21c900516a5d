/*
 * Connects the edit module to the data module through callbacks. MakeEditModSources wraps the data
 * module's statements and name look-ups in lambdas; BindEditMod installs them and then hooks the
 * data module's rebuild and close events. A rebuild runs RebindEditMod, which hands over the
 * decimals and a fresh read of HIMOKU, and a close drops that data again. The lambdas hold the
 * data module by reference, so it must outlive their use.
 */
#include "EditModBinding.h"

#include "DataUtility.h"
#include "DatMod.h"
#include "FormatSettings.h"
#include "Query.h"

#include <QPointer>

TEditModSources MakeEditModSources(TDatMod& dm)
{
    TEditModSources s;
    // The statements take their values as numbers made by the data module,
    // never typed text; they run on the book's transaction when one is open.
    s.RunCodeNameSql = [&dm](const QString& sql) {
        // One filler for every pick list: the data module's.
        TStringListItems items;
        dm.SetStringList(items, sql, {}, false, -1);
        std::vector<std::pair<int, QString>> rows;
        rows.reserve(size_t(items.size()));
        // An item without a code is passed on with code 0.
        for (const TStringListItem& item : items) rows.emplace_back(item.Code.value_or(0), item.Text);
        return rows;
    };
    s.MakeHimokuSql = [&dm](THimokuListType type, TSyuSiIdo syuSiIdo, TKariKasi kari, bool tokubetuShou) {
        return dm.MakeHimokuSql(type, syuSiIdo, kari, tokubetuShou);
    };
    s.MakeHinmeiSql = [&dm](THimokuBunrui bunrui, int himokuCode) { return dm.MakeHinmeiSql(bunrui, himokuCode); };
    s.MakeShopSql = [&dm](THimokuBunrui bunrui, int himokuCode) { return dm.MakeShopSql(bunrui, himokuCode); };
    s.MakePersonSql = [&dm] { return dm.MakePersonSql(); };
    // The list kind is cast straight to a table number, so lkHinmei to lkPerson must keep the same
    // values as their TTableNo entries. A kind outside the handled ones gives -1.
    s.CodeOfName = [&dm](int listKind, const QString& name) {
        if (listKind == TEditMod::lkHimoku) return GetHimokuCodeBySyuSi(name, ssNon);
        // A typed item, shop or person is only looked up, never registered.
        if (listKind >= TEditMod::lkHinmei && listKind <= TEditMod::lkPerson)
            return AskMasterCode(dm, TTableNo(listKind), name);
        return -1;
    };
    return s;
}

std::vector<TEditModHimokuRow> LoadEditModHimokuRows(TDatMod& dm)
{
    std::vector<TEditModHimokuRow> rows;
    // Reading inside the main transaction lets the rows include its changes that are not committed
    // yet.
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("SELECT CODE, NAME, BUNRUI, SYSTEM, VISIBLE, DELETED FROM HIMOKU ORDER BY CODE"));
    q.open();
    while (q.next()) {
        TEditModHimokuRow r;
        r.Code = q.field(QStringLiteral("CODE")).asInt();
        r.Name = q.field(QStringLiteral("NAME")).asString();
        r.Bunrui = q.field(QStringLiteral("BUNRUI")).asInt();
        // A missing flag counts as the safe side: system, hidden.
        r.System = q.field(QStringLiteral("SYSTEM")).isNull() || q.field(QStringLiteral("SYSTEM")).asBool();
        r.Visible = !q.field(QStringLiteral("VISIBLE")).isNull() && q.field(QStringLiteral("VISIBLE")).asBool();
        r.Deleted = q.field(QStringLiteral("DELETED")).asBool();
        rows.push_back(std::move(r));
    }
    q.close();
    return rows;
}

void RebindEditMod(TEditMod& editMod, TDatMod& dm)
{
    editMod.SetFormat(FormatSettings().CurrencyDecimals);
    try {
        editMod.SetDataSet(LoadEditModHimokuRows(dm));
    } catch (...) {
        editMod.SetDataSet({});
        throw;
    }
}

void BindEditMod(TEditMod& editMod, TDatMod& dm, const TEditModColors& colors)
{
    editMod.SetSources(MakeEditModSources(dm));
    editMod.SetColors(colors);
    // The hooks stay in the data module and may fire after the edit module is destroyed; the
    // QPointer is null by then, so they do nothing.
    QPointer<TEditMod> bound(&editMod);
    dm.SetOnRebuildLists([bound, &dm] {
        if (bound) RebindEditMod(*bound, dm);
    });
    dm.SetOnBookClosed([bound] {
        if (bound) bound->CloseDataSet();
    });
    // The hooks are already set at this point, so if this first read throws, a later rebuild can
    // still fill the lists.
    if (dm.DataBaseConnected()) RebindEditMod(editMod, dm);
}
