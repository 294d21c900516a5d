/*
 * Holds the decisions of the settings window that need no widgets: what each page kind shows, how
 * new rows are named and classed, where settings are kept, and when the window may close. Settings
 * are read through the data module's ReadBook calls and changed through its DBIniFile(), with the
 * page kind choosing the section. Item titles live in one section shared by the page kinds. The
 * closing check gets its saving steps as callbacks, so it knows nothing of the datasets.
 */
#include "HimokuSetteiRules.h"

#include "DBIniFile.h"
#include "DatMod.h"
#include "HimokuListMaker.h"
#include "Prompt.h"

#include <QVariant>

// A kind that is neither ssIri nor ssKouza, ssNon included, gets the expense page. For example,
// ssNon gives ColorSet 2, the 支出 captions and the tax options.
THimokuPageStyle HimokuPageStyle(TSyuSiIdo kind)
{
    THimokuPageStyle s;
    const bool iri = kind == ssIri;
    const bool kouza = kind == ssKouza;
    const bool deru = !iri && !kouza;
    s.AccountDetail = kouza;
    s.ColorSet = iri ? 1 : kouza ? 3 : 2;
    const QString page = iri ? QStringLiteral("収入") : kouza ? QStringLiteral("口座") : QStringLiteral("支出");
    s.SimebiGroupCaption = page + QStringLiteral("のページの締め日");
    s.SimebiTabCaption = page + QStringLiteral("ページの締め日設定");
    s.HiddenRowsCaption = kouza ? QStringLiteral("非表示口座も表示") : QStringLiteral("非表示費目も表示");
    s.AccountLabel = iri ? QStringLiteral("主な入金先口座") : kouza ? QString() : QStringLiteral("主な出金元口座");
    s.SyusiHimokuCaption = iri     ? QStringLiteral("振込先の口座に支出費目も使う（給料天引き）")
                           : kouza ? QStringLiteral("入出金の口座に収入、支出費目も使う")
                                   : QStringLiteral("出金元の口座に収入費目も使う");
    // The flags below follow three patterns: accounts only (kouza), income and expense (!kouza),
    // and expense only (deru).
    s.ReceiptList = !kouza;
    s.VoucherBonusList = kouza;
    s.ShowKouzaOnly = kouza;
    s.ZeiAtukai = deru;
    s.ShowYosanRitu = !kouza;
    s.YosanWarn = deru;
    s.BalanceAdjustList = kouza;
    s.ZeiAutoData = deru;
    s.UseAiteKouza = !kouza;
    s.UseAiteKouzaCaption = iri ? QStringLiteral("入金先") : kouza ? QString() : QStringLiteral("出金元");
    s.UseTaxColumns = deru;
    s.NewName = kouza ? QStringLiteral("新規口座") : QStringLiteral("新規費目");
    s.TaxButton = deru;
    s.NewGroup = !kouza;
    return s;
}

// Takes the lowest free number, so gaps are filled: with 新規費目1 and 新規費目3 taken the result is
// 新規費目2. The loop has no upper limit, so taken must return false for some name; without a callback
// the number is 1.
QString ProposeNewName(const QString& base, const std::function<bool(const QString&)>& taken)
{
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!taken || !taken(name)) return name;
    }
}

int NewAccountBunrui(int parentBunrui)
{
    // Only 52 leads to 63; a parent of 50, for instance, gives 53.
    return parentBunrui == 52 ? 63 : 53;
}

bool CanDeleteNodeType(int nodeType)
{
    return nodeType == 50 || nodeType == 60;
}

namespace {

const QString Kouza = QStringLiteral("Kouza");
const QString Iri = QStringLiteral("Iri");
const QString Deru = QStringLiteral("Deru");
const QString State = QStringLiteral("State");

// The section of a kind; the common-settings page (ssNon) keeps the expense page's.
QString kindSection(TSyuSiIdo kind)
{
    // ssNon is answered before the lookup, so the section table is not indexed with it.
    return kind == ssNon ? QStringLiteral("Deru") : SyuSiIdoSection[kind].toString();
}

int firstCode(const TPHimokuArray& list)
{
    // Null entries are skipped; an empty list gives 0.
    for (PHimokuData d : list)
        if (d) return d->Code;
    return 0;
}

// Where a setting of a kind is kept; empty when the kind keeps none.
QString sectionOf(TSyuSiIdo kind, const QString& ident)
{
    // The tests below ask for the kind itself, not its section, so ssNon differs from ssDeru
    // although both have the expense section: ShowYosanRitu under ssNon goes there, while UseTax
    // under ssNon yields an empty section. An ident not named below falls through to the kind's
    // own section unchecked.
    const QString own = kindSection(kind);
    if (ident == QLatin1String("KinkenInComeCODE") || ident == QLatin1String("ZandakaTyouseiCODE") ||
        ident == QLatin1String("ShowKouzaOnly"))
        return kind == ssKouza ? Kouza : QString();
    if (ident == QLatin1String("UseTax") || ident == QLatin1String("UseZeiatukai"))
        return kind == ssDeru ? Deru : QString();
    if (ident == QLatin1String("ShowYosanRitu")) return kind == ssKouza ? QString() : own;
    if (ident == QLatin1String("ZeiAutoData")) return kind == ssDeru ? Deru : QString();
    return own;
}

}  // namespace

THimokuOtherSettings LoadHimokuOtherSettings(TDatMod& dm, TSyuSiIdo kind)
{
    THimokuOtherSettings s;
    const QString own = kindSection(kind);
    s.ReceiptAiteCODE = dm.ReadBookInteger(own, QStringLiteral("ReceiptAiteCODE"), 100);
    s.UseQuantity = dm.ReadBookBool(own, QStringLiteral("UseQuantity"), false);
    s.UseBikou = dm.ReadBookBool(own, QStringLiteral("UseBikou"), true);
    s.UseShop = dm.ReadBookBool(own, QStringLiteral("UseShop"), true);
    s.UsePerson = dm.ReadBookBool(own, QStringLiteral("UsePerson"), true);
    // This and UseZeiatukai are read for each kind, while sectionOf gives them a section to be
    // written to under ssDeru alone.
    s.UseTax = dm.ReadBookBool(own, QStringLiteral("UseTax"), true);
    s.UseZeiatukai = dm.ReadBookBool(own, QStringLiteral("UseZeiatukai"), true);
    s.UseAiteKouza = dm.ReadBookBool(own, QStringLiteral("UseAiteKouza"), true);
    s.UseSyusiHimoku = dm.ReadBookBool(own, QStringLiteral("UseSyusiHimoku"), false);
    if (kind == ssKouza) {
        // The defaults are the first codes of the global category lists as they stand now, so the
        // lists must be filled before this call; otherwise the default is 0.
        s.KinkenInComeCODE = dm.ReadBookInteger(Kouza, QStringLiteral("KinkenInComeCODE"), firstCode(IriHimokuList));
        s.ZandakaTyouseiCODE =
            dm.ReadBookInteger(Kouza, QStringLiteral("ZandakaTyouseiCODE"), firstCode(DeruHimokuList));
        s.ShowKouzaOnly = dm.ReadBookBool(Kouza, QStringLiteral("ShowKouzaOnly"), true);
    } else {
        s.ShowYosanRitu = dm.ReadBookBool(own, QStringLiteral("ShowYosanRitu"), false);
    }
    // For other kinds ZeiAutoData keeps the value the struct starts with.
    if (kind == ssDeru) s.ZeiAutoData = dm.ReadBookBool(Deru, QStringLiteral("ZeiAutoData"), DeruZeiAutoDataDefault);
    return s;
}

void WriteHimokuOtherSetting(TDatMod& dm, TSyuSiIdo kind, const QString& ident, const QVariant& value)
{
    const QString section = sectionOf(kind, ident);
    // A setting the kind does not keep is ignored without an error, so a caller may pass an ident
    // that does not apply to its page.
    if (section.isEmpty()) return;
    TDBIniFile& ini = dm.DBIniFile();
    // Rewriting the same value would count as a change of the book's settings.
    if (value.typeId() == QMetaType::Bool) {
        const bool v = value.toBool();
        if (ini.GetData(section, ident, v) != v) ini.SetData(section, ident, v);
    } else {
        const qint32 v = value.toInt();
        if (ini.GetData(section, ident, v) != v) ini.SetData(section, ident, v);
    }
}

THimokuItemTitles LoadHimokuItemTitles(TDatMod& dm)
{
    THimokuItemTitles t;
    // The titles the struct starts with serve as the defaults, so t must be built before the
    // reads.
    t.Hinmei = dm.ReadBookString(State, QStringLiteral("TitleHinmeiName"), t.Hinmei);
    t.Shop = dm.ReadBookString(State, QStringLiteral("TitleShopName"), t.Shop);
    t.Person = dm.ReadBookString(State, QStringLiteral("TitlePersonName"), t.Person);
    t.Bikou = dm.ReadBookString(State, QStringLiteral("TitleBikou"), t.Bikou);
    return t;
}

void SaveHimokuItemTitles(TDatMod& dm, const THimokuItemTitles& titles)
{
    TDBIniFile& ini = dm.DBIniFile();
    auto write = [&](const char* ident, const QString& text) {
        // Outer blanks are cut before the comparison, so a title of blanks alone counts as empty.
        const QString v = text.trimmed();
        const QString key = QLatin1String(ident);
        if (ini.GetData(State, key, v) != v) ini.SetData(State, key, v);
    };
    write("TitleHinmeiName", titles.Hinmei);
    write("TitleShopName", titles.Shop);
    write("TitlePersonName", titles.Person);
    write("TitleBikou", titles.Bikou);
}

// True means the window may close. A false result from tryApplyUpdates and an exception both lead
// to the question, but only the exception shows the error message first. A missing tryApplyUpdates
// counts as saved.
bool HimokuCloseQuery(const std::function<void()>& writeTitles, const std::function<bool()>& tryApplyUpdates)
{
    auto closeWithoutSaving = [] {
        return zk::prompt().ask(QStringLiteral("保存しないで画面を閉じますか？"), zk::MsgType::Warning,
                                {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) == zk::MsgButton::Yes;
    };
    try {
        // The titles go first; if writing them throws, the rows are not tried at all and the user
        // is asked straight after the error.
        if (writeTitles) writeTitles();
        if (!tryApplyUpdates || tryApplyUpdates()) return true;
    } catch (const std::exception&) {
        zk::showError(QStringLiteral("データの保存に失敗しました。"));
    }
    // The rows are dropped only when the user says so.
    return closeWithoutSaving();
}
