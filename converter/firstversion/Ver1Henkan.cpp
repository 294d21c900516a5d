/*
 * Turns a first-version folder into a new book and moves it to the target once it is complete.
 * ChangeToVantorData checks the source, copies a book already there, restores a template into a
 * staging folder, logs in to it, gets the account choice and runs ConvertTables. The steps share
 * maps from names to codes, so categories and accounts come before the lists, entries and budgets
 * that refer to them. NewNo hands out numbers from FNumbers, and SaveNumbers stores them before
 * the rows are posted.
 */
#include "Ver1Henkan.h"

#include "BDEDatMod.h"
#include "BDETable.h"
#include "FolderUtils.h"
#include "MyMemIniFile.h"
#include "OldBackUpRestore.h"
#include "ParadoxFolder.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Ver1Tables.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <functional>

#include <algorithm>
#include <vector>

using zk::px::TParadoxTable;

namespace zk::ver1 {

namespace Ver1Txt {
const QString Overwrite = QStringLiteral("すでにデータが存在します。\r上書きしてよろしいですか？。");
const QString MakeFolderFailed = QStringLiteral("フォルダの作成に失敗しました。");
const QString CopyFailed = QStringLiteral("自動バックアップフォルダが作れません。\r");
const QString Failed = QStringLiteral("変換に失敗しました。");
const QString Converting = QStringLiteral(" %1  を変換中です。");
const QString Missing = QStringLiteral(" がありません。");
}  // namespace Ver1Txt

namespace {

const QString kVer1Name = QStringLiteral("分類名");
// Also the highest code that DeleteHimoku keeps from the template, so converted categories start
// at 101.
constexpr int kVer1KouzaCash = 100;

// Keeps the module's own numbering off while the conversion numbers rows.
struct Ver1AutoIncStop {
    TBDEDatMod& dm;
    bool was;
    // The earlier setting comes back in the destructor, so an exception in the middle of a step
    // cannot leave the numbering off.
    explicit Ver1AutoIncStop(TBDEDatMod& m) : dm(m), was(m.FAutoIncStop) { dm.FAutoIncStop = true; }
    ~Ver1AutoIncStop() { dm.FAutoIncStop = was; }
};

// Lower case makes one key of spellings such as Person.DB and person.db, both in FNumbers and in
// the NAME column.
QString Ver1Lower(const TBDETable& table)
{
    return table.TableName().toLower();
}

}  // namespace

TVer1Henkan::TVer1Henkan(TBDEDatMod& dm) : FDM(dm)
{
    // Fourteen digits from year to second, appended to the target's name for the backup copy. Like
    // RestoreTemplate below, it is a function object that can be replaced.
    Now = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")); };
    RestoreTemplate = [](const QString& folder) { return zk::conv::RestoreTemplateBook(folder); };
}

// 四捨五入 gives 0 and 切り捨て gives 1; any other text, an empty one included, gives 2.
int TVer1Henkan::TaxCalcOf(const QString& text)
{
    if (text == QStringLiteral("四捨五入")) return 0;
    if (text == QStringLiteral("切り捨て")) return 1;
    return 2;
}

// Uses the sums ConvertMaster gathers, so it must be called after that step. The difference is
// negative when expenses exceed income.
QString TVer1Henkan::TotalsText() const
{
    return QStringLiteral("収入合計： ") + GakuToStr(FIriGaku) + QStringLiteral("\r") + QStringLiteral("支出合計： ") +
           GakuToStr(FDeruGaku) + QStringLiteral("\r") + QStringLiteral("差額： ") + GakuToStr(FIriGaku - FDeruGaku);
}

// ---------------------------------------------------------------------------
// The whole import

bool TVer1Henkan::ChangeToVantorData(const QString& oldDir, const QString& newDir, const QString& name)
{
    // Nothing is written before the source is known to be complete and
    // readable: a damaged table stops the import here, with its name.
    if (!QFileInfo(oldDir).isDir()) {
        zk::showError(QStringLiteral("指定されたフォルダは存在しません。"));
        return false;
    }
    const QString missing = FirstMissingVer1Table(oldDir);
    if (!missing.isEmpty()) {
        zk::showError(missing + Ver1Txt::Missing);
        return false;
    }
    TVer1Folder source(oldDir);
    try {
        source.ReadAll();
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        zk::showError(Ver1Txt::Failed);
        return false;
    }

    // Emptied first, so a run that makes no copy does not show the backup of an earlier one.
    FBackUpDir.clear();
    // Drops a trailing slash; with it, the backup name built below would land inside the folder
    // instead of beside it.
    const QString folder = QDir::cleanPath(newDir);
    // Master.DB is what marks a folder as holding a book. Without it there is no question and no
    // backup.
    if (QFileInfo(folder).isDir() && zk::px::TableFileExists(folder, QStringLiteral("Master.DB"))) {
        if (zk::prompt().ask(Ver1Txt::Overwrite, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                             zk::MsgButton::No) != zk::MsgButton::Yes)
            return false;
        const QString copy = folder + Now();
        // The book about to be replaced must be safe before anything is written.
        if (!CopyFolderFiles(folder, copy)) {
            zk::showError(Ver1Txt::CopyFailed + copy);
            return false;
        }
        FBackUpDir = copy;
    }
    // The book is made in a folder beside the target and takes the
    // target's place only when it is whole: a failure or a kill leaves the
    // target (and a book it held) as it was.
    const QFileInfo target(folder);
    // Same parent, hidden-style name: a target /data/Home is built in /data/.Home.importing.
    const QString staging = QDir(target.absolutePath()).filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".importing"));
    // An import that was killed may have left its staging folder behind; it is removed so that its
    // tables do not mix with the new ones.
    if (!QDir().mkpath(target.absolutePath()) || !DeleteFolder(staging, true) || !QDir().mkpath(staging)) {
        zk::showError(Ver1Txt::MakeFolderFailed);
        return false;
    }
    // The book being made is not the one to open at the next start: the
    // login in the staging folder leaves "Current" alone.
    TMyRegistryIniFile& store = FDM.Registry();
    // Declared before the guard, which reads it by reference on each way out below: while it is
    // false, leaving the method throws the staging folder away.
    bool done = false;
    struct Undo {
        std::function<void()> run;
        ~Undo() { run(); }
    } undo{[&] {
        FDM.SetRememberLogin(true);
        if (done) return;
        // The book that is open at this point lies in the staging folder, so it is closed before
        // its files are deleted.
        if (FDM.FDataBaseOpened) FDM.LogOut();
        DeleteFolder(staging, true);
    }};
    FDM.SetRememberLogin(false);

    // The book now open may be the very one to be replaced, and the module is about to log in to
    // another.
    if (FDM.FDataBaseOpened) FDM.LogOut();
    if (!RestoreTemplate(staging)) {
        zk::showError(Ver1Txt::Failed);
        return false;
    }
    FDM.SetWorkInPlace(true);
    QString dir = staging;
    if (!FDM.SetDataBaseDir(name, dir, false) || !FDM.LogIn()) return false;

    try {
        FKouzaHenkanList.clear();
        // The choice is taken before any table is converted, because ConvertKouzaHenkan turns its
        // names into codes. No handler, or a false from it, ends the import and the guard clears
        // up.
        if (!OnChooseKouza || !OnChooseKouza(oldDir, FKouzaHenkanList)) return false;

        TMyMemIniFile ver1Ini(QDir(oldDir).filePath(Ver1IniFileName()));
        // If the setting is missing, the default text is neither of the two that TaxCalcOf knows,
        // so the result is 2.
        FTaxCalc = TaxCalcOf(ver1Ini.ReadString(QStringLiteral("設定"), QStringLiteral("消費税計算"), QStringLiteral("月末")));
        FDM.OpenIniFile().SetData(QStringLiteral("State"), QStringLiteral("TaxCalc"), FTaxCalc);

        ConvertTables(source);
        // Closes the tables before their folder is moved.
        FDM.LogOut();
        zk::conv::PutFolderInPlace(staging, folder);
        // Set only after the move has returned: an exception from it still lets the guard remove
        // the staging folder.
        done = true;
        // Pointed at in its place, for the conversion that follows.
        QString placed = folder;
        FDM.SetDataBaseDir(name, placed, false);

        zk::showMessage(TotalsText(), zk::MsgType::Information);
        // Recorded here because login remembering was off. The folder is stored before the book is
        // made current, so "Current" does not name a book without a recorded folder.
        store.SetData(QStringLiteral("DataFolders"), name, folder);
        store.SetData(QStringLiteral("CurrentFolders"), QStringLiteral("Current"), name);
        return true;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        zk::showError(Ver1Txt::Failed);
        return false;
    }
}

// The order is fixed by what each step needs. DeleteHimoku clears the template's categories before
// new ones are numbered; item and shop lists look up category codes; ConvertMaster needs the
// account codes and adds items, shops and persons, which an earlier-placed reset would keep and a
// later one would delete; SetStartDate needs the earliest entry date.
void TVer1Henkan::ConvertTables(TVer1Folder& folder)
{
    Ver1AutoIncStop stop(FDM);
    // A second run on the same object must not add to the sums, codes or date of the first.
    FIriGaku = FDeruGaku = Currency();
    FStartDay = QDate();
    FNumbers.clear();
    for (auto& codes : FHimokuCodes) codes.clear();

    DeleteHimoku();
    ConvertZei(folder);
    ConvertHimoku(folder, QStringLiteral("支出分類名.db"), ssDeru);
    ConvertHimoku(folder, QStringLiteral("収入分類名.db"), ssIri);
    // Runs after both category tables: GetHimoku would otherwise find nothing and add hidden rows,
    // and ConvertHimoku would then append the same names again.
    ConvertKouzaHenkan();
    ConvertHinmei(folder);
    ConvertPerson(folder);
    ConvertShop(folder);
    ConvertMemo(folder);
    ConvertMaster(folder);
    ConvertYosan(folder);
    // Last, so that categories added by entries and budgets get the date too.
    SetStartDate();
}

// ---------------------------------------------------------------------------
// Progress

void TVer1Henkan::Label(const QString& table)
{
    if (OnLabel) OnLabel(Ver1Txt::Converting.arg(table));
}

// A maximum of 0 stands for a stretch whose row count is not known yet: the bar goes back to 0 and
// StepProgress does nothing.
void TVer1Henkan::StartProgress(int maximum)
{
    FMaxCount = maximum;
    FOldPos = 0;
    if (OnProgress) OnProgress(0);
}

void TVer1Henkan::StepProgress(int done)
{
    if (FMaxCount <= 0) return;
    // Percent rounded to nearest in whole numbers: 1 of 3 gives 203 / 6 = 33, 2 of 3 gives 403 / 6
    // = 67. The 64-bit product keeps large tables from overflowing.
    const int percent = int((qint64(done) * 200 + FMaxCount) / (qint64(FMaxCount) * 2));
    // Reports a change of the whole percent only: with 1000 rows the first one still gives 0 and
    // is not passed on.
    if (percent == FOldPos) return;
    FOldPos = percent;
    if (OnProgress) OnProgress(percent);
}

// ---------------------------------------------------------------------------
// Table helpers

void TVer1Henkan::ResetTable(TBDETable& table, const QString& key, int n)
{
    // Keeps the rows whose key is at most n and makes n + 1 the next number: with n = 100 the
    // template's rows up to 100 stay and NewNo gives 101. The file is edited directly, so the
    // table is closed meanwhile and opened again at the end to pick up what is left.
    table.Close();
    const QString path = table.FilePath();
    TParadoxTable rows = TParadoxTable::Read(path);
    const int k = rows.FieldByName(key);
    if (rows.DeleteRows([&](const TParadoxTable& t, int r) { return t.Value(r, k).toInt() > n; }) > 0) rows.Write(path);

    TBDETable& autoInc = FDM.AutoIncTbl();
    autoInc.Open();
    const int row = autoInc.Locate(QStringLiteral("NAME"), Ver1Lower(table));
    // An existing row is set even when n is 0. A missing one is not added for 0, since NewNo reads
    // a missing row as 0 anyway.
    if (row >= 0) autoInc.SetValue(row, QStringLiteral("MAXNO"), n);
    else if (n != 0) {
        const int added = autoInc.Append();
        autoInc.SetValue(added, QStringLiteral("NAME"), Ver1Lower(table));
        autoInc.SetValue(added, QStringLiteral("MAXNO"), n);
    }
    autoInc.Post();
    // The count in memory must follow, or NewNo would go on from an older value.
    FNumbers.insert(Ver1Lower(table), n);
    table.Open();
}

// Empties a table by writing a new file with the same fields and primary key. The numbering is not
// touched, so callers reset it themselves.
void TVer1Henkan::RemakeTable(TBDETable& table)
{
    table.Close();
    TParadoxTable(table.Def().Fields, table.Def().PrimaryKeyCount()).Write(table.FilePath());
    table.Open();
}

// The stored maximum is read on the first request for a table; from then on the count lives in
// FNumbers until SaveNumbers writes it. A table without a numbering row starts at 1.
int TVer1Henkan::NewNo(TBDETable& table)
{
    const QString name = Ver1Lower(table);
    auto it = FNumbers.find(name);
    if (it == FNumbers.end()) {
        TBDETable& autoInc = FDM.AutoIncTbl();
        autoInc.Open();
        const int row = autoInc.Locate(QStringLiteral("NAME"), name);
        it = FNumbers.insert(name, row >= 0 ? autoInc.Value(row, QStringLiteral("MAXNO")).toInt() : 0);
    }
    return ++it.value();
}

// Writes the numbers given so far into the numbering table; called before
// the rows that carry them are written.
void TVer1Henkan::SaveNumbers()
{
    TBDETable& autoInc = FDM.AutoIncTbl();
    autoInc.Open();
    for (auto it = FNumbers.cbegin(); it != FNumbers.cend(); ++it) {
        int row = autoInc.Locate(QStringLiteral("NAME"), it.key());
        // Numbers that did not change are left alone, so the repeated calls from the steps set
        // just what is new.
        if (row >= 0 && autoInc.Value(row, QStringLiteral("MAXNO")).toInt() == it.value()) continue;
        if (row < 0) {
            row = autoInc.Append();
            autoInc.SetValue(row, QStringLiteral("NAME"), it.key());
        }
        autoInc.SetValue(row, QStringLiteral("MAXNO"), it.value());
    }
    autoInc.Post();
}

// ---------------------------------------------------------------------------
// Categories, accounts, masters, lists, persons

int TVer1Henkan::FindHimoku(const QString& name, int kind) const
{
    // 0 means not found; callers rely on no category having that code. The kind picks the map, so
    // one name can stand for an income and an expense category with different codes.
    return FHimokuCodes[kind].value(name, 0);
}

// Finds a category or appends it. The new row stays in the open table until the calling step posts
// it, after SaveNumbers.
int TVer1Henkan::GetHimoku(const QString& name, int kind, bool visible)
{
    if (const int code = FindHimoku(name, kind)) return code;
    TBDETable& himoku = FDM.HimokuTbl();
    const int row = himoku.Append();
    const int code = NewNo(himoku);
    himoku.SetValue(row, QStringLiteral("CODE"), code);
    // Defaults go in before the name, memo and visibility, which must win over them.
    FDM.SetHimokuDefault(himoku, row, TSyuSiIdo(kind));
    // Cut by bytes: a name of 12 double-byte characters takes 24, so NAME keeps at most 20 of them
    // while MEMO holds it whole.
    himoku.SetValue(row, QStringLiteral("NAME"), LeftByteStr(name, HimokuNameBytes));
    himoku.SetValue(row, QStringLiteral("MEMO"), LeftByteStr(name, 40));
    himoku.SetValue(row, QStringLiteral("VISIBLE"), visible);
    // The map is keyed by the uncut name, so two categories that share their first 20 bytes keep
    // separate codes.
    FHimokuCodes[kind].insert(name, code);
    return code;
}

// An empty name counts as cash, so a row left without an account still gets a valid code. Other
// names are looked up among the accounts and appended at the first use, so categories naming the
// same account share it.
int TVer1Henkan::GetKouza(const QString& name)
{
    if (name.isEmpty() || name == DefaultKouzaName()) return kVer1KouzaCash;
    if (const int code = FindHimoku(name, ssKouza)) return code;
    TBDETable& himoku = FDM.HimokuTbl();
    const int row = himoku.Append();
    const int code = NewNo(himoku);
    himoku.SetValue(row, QStringLiteral("CODE"), code);
    FDM.SetHimokuDefault(himoku, row, ssKouza);
    himoku.SetValue(row, QStringLiteral("POS"), ++FKouzaPos);
    // The old format's name holds 20 bytes; the memo keeps the whole name.
    himoku.SetValue(row, QStringLiteral("NAME"), LeftByteStr(name, HimokuNameBytes));
    himoku.SetValue(row, QStringLiteral("MEMO"), LeftByteStr(name, 40));
    FHimokuCodes[ssKouza].insert(name, code);
    return code;
}

// The lookup uses the name as the 40-byte column holds it: two names that differ only after that
// share one code. An empty name gives 0 and adds no row.
int TVer1Henkan::GetHinmei(const QString& name)
{
    if (name.isEmpty()) return 0;
    const QString held = LeftByteStr(name, 40);
    if (const int code = FHinmeiCodes.value(held, 0)) return code;
    TBDETable& mast = FDM.Table(QStringLiteral("HinmeiMast.db"));
    const int row = mast.Append();
    const int code = NewNo(mast);
    mast.SetValue(row, QStringLiteral("CODE"), code);
    mast.SetValue(row, QStringLiteral("NAME"), held);
    mast.SetValue(row, QStringLiteral("QUANTITY"), 1.0);
    mast.SetValue(row, QStringLiteral("GAKU"), QVariant::fromValue(Currency()));
    mast.SetValue(row, QStringLiteral("ZEIATUKAI"), 3);
    FHinmeiCodes.insert(held, code);
    return code;
}

// Works like GetHinmei: same 40-byte key, 0 for an empty name, a new row at the first use.
int TVer1Henkan::GetShop(const QString& name)
{
    if (name.isEmpty()) return 0;
    const QString held = LeftByteStr(name, 40);
    if (const int code = FShopCodes.value(held, 0)) return code;
    TBDETable& mast = FDM.Table(QStringLiteral("ShopMast.db"));
    const int row = mast.Append();
    const int code = NewNo(mast);
    mast.SetValue(row, QStringLiteral("CODE"), code);
    mast.SetValue(row, QStringLiteral("NAME"), held);
    FShopCodes.insert(held, code);
    return code;
}

void TVer1Henkan::GetList(TBDETable& table, std::set<std::tuple<int, int, int>>& rows, int himoku, int oya, int ko)
{
    // The set holds the triples already written, and a failed insert means a repeat. Without it, a
    // source naming the same pair twice would give two list rows.
    if (!rows.insert({himoku, oya, ko}).second) return;
    const int row = table.Append();
    table.SetValue(row, QStringLiteral("DATANO"), NewNo(table));
    table.SetValue(row, QStringLiteral("HIMOKUCODE"), himoku);
    table.SetValue(row, QStringLiteral("OYACODE"), oya);
    table.SetValue(row, QStringLiteral("KOCODE"), ko);
    table.SetValue(row, QStringLiteral("VISIBLE"), true);
}

// Adds persons met in entries but not in the person table; they are hidden, while ConvertPerson
// makes the listed ones visible. The key is the name cut to 20 bytes, as the column holds it.
int TVer1Henkan::GetPerson(const QString& name)
{
    if (name.isEmpty()) return 0;
    const QString held = LeftByteStr(name, 20);
    if (const int code = FPersonCodes.value(held, 0)) return code;
    TBDETable& person = FDM.Table(QStringLiteral("Person.DB"));
    const int row = person.Append();
    const int code = NewNo(person);
    person.SetValue(row, QStringLiteral("CODE"), code);
    person.SetValue(row, QStringLiteral("NAME"), held);
    person.SetValue(row, QStringLiteral("VISIBLE"), false);
    FPersonCodes.insert(held, code);
    return code;
}

// ---------------------------------------------------------------------------
// The steps

void TVer1Henkan::DeleteHimoku()
{
    StartProgress(0);
    TBDETable& himoku = FDM.HimokuTbl();
    // Drops what the template has above 100, so the first converted category gets 101.
    ResetTable(himoku, QStringLiteral("CODE"), 100);
    // The template's rows above 99 (the cash account) are found by name.
    for (int r = 0; r < himoku.RecordCount(); ++r) {
        const int code = himoku.Value(r, QStringLiteral("CODE")).toInt();
        const int kind = himoku.Value(r, QStringLiteral("BUNRUI")).toInt();
        // The kind indexes the array of maps, so it is checked before use. After the reset above,
        // 100 is the highest code left, and the maps start with at most that row.
        if (code > 99 && kind >= ssIri && kind <= ssKouza) {
            // Matched by MEMO, which holds up to 40 bytes, rather than the shorter NAME. The first
            // row with a given memo keeps it.
            const QString memo = himoku.Value(r, QStringLiteral("MEMO")).toString();
            if (!FHimokuCodes[kind].contains(memo)) FHimokuCodes[kind].insert(memo, code);
        }
    }
}

void TVer1Henkan::ConvertZei(TVer1Folder& folder)
{
    Label(QStringLiteral("消費税率.db"));
    StartProgress(0);
    TBDETable& zei = FDM.Table(QStringLiteral("ZeiList.DB"));
    RemakeTable(zei);
    // The table is already empty here; this call is for the numbering, so the first rate gets
    // DATANO 1.
    ResetTable(zei, QStringLiteral("DATANO"), 0);
    const TParadoxTable source = folder.Read(QStringLiteral("消費税率.db"));
    const int start = source.FieldByName(QStringLiteral("適用開始日"));
    const int rate = source.FieldByName(QStringLiteral("税率"));
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        // Numbered in table order: the new book keys its rates by this number.
        const int row = zei.Append();
        zei.SetValue(row, QStringLiteral("DATANO"), NewNo(zei));
        zei.SetValue(row, QStringLiteral("STARTDATE"), source.Value(r, start));
        zei.SetValue(row, QStringLiteral("PERCENT"), NumberOf(source.Value(r, rate)));
        StepProgress(r + 1);
    }
    SaveNumbers();
    zei.Post();
}

// Appends a row for each non-empty name in the category table, without asking whether it exists.
// Run once for each kind, before anything calls GetHimoku for these names.
void TVer1Henkan::ConvertHimoku(TVer1Folder& folder, const QString& table, int kind)
{
    Label(table);
    StartProgress(0);
    const TParadoxTable source = folder.Read(table);
    const int f = source.FieldByName(kVer1Name);
    TBDETable& himoku = FDM.HimokuTbl();
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        const QString name = TextOf(source, r, f);
        if (!name.isEmpty()) {
            const int row = himoku.Append();
            const int code = NewNo(himoku);
            himoku.SetValue(row, QStringLiteral("CODE"), code);
            FDM.SetHimokuDefault(himoku, row, TSyuSiIdo(kind));
            // The source row number keeps the user's order; skipped blank rows leave gaps, as in
            // 0, 1, 3.
            himoku.SetValue(row, QStringLiteral("POS"), r);
            himoku.SetValue(row, QStringLiteral("NAME"), LeftByteStr(name, HimokuNameBytes));
            himoku.SetValue(row, QStringLiteral("MEMO"), LeftByteStr(name, 40));
            // A name listed twice gets two rows, but later lookups lead to the first.
            if (!FHimokuCodes[kind].contains(name)) FHimokuCodes[kind].insert(name, code);
        }
        StepProgress(r + 1);
    }
    // Numbers before rows: a break between the two leaves unused numbers, whereas the other order
    // could leave rows whose numbers are given out again.
    SaveNumbers();
    himoku.Post();
}

// Fills the codes in the user's choice, which ConvertMaster then reads. A category missing from
// the category tables, known just from the entries, is added here as hidden.
void TVer1Henkan::ConvertKouzaHenkan()
{
    StartProgress(0);
    for (TKouzaHenkan& k : FKouzaHenkanList) {
        k.HimokuNo = GetHimoku(k.HimokuName, k.SyuSiIdo, false);
        k.KouzaNo = GetKouza(k.KouzaName);
    }
    SaveNumbers();
    FDM.HimokuTbl().Post();
}

void TVer1Henkan::ConvertHinmei(TVer1Folder& folder)
{
    Label(QStringLiteral("品名.db"));
    StartProgress(0);
    TBDETable& list = FDM.Table(QStringLiteral("HinmeiList.db"));
    TBDETable& mast = FDM.Table(QStringLiteral("HinmeiMast.db"));
    RemakeTable(list);
    ResetTable(list, QStringLiteral("DATANO"), 0);
    // Items up to code 100 belong to the template and stay; converted ones start at 101.
    ResetTable(mast, QStringLiteral("CODE"), 100);
    FHinmeiList.clear();
    FHinmeiCodes.clear();
    // Template items 2 to 100 are system items: a first-version item of the
    // same name becomes an item of its own.
    for (int r = 0; r < mast.RecordCount(); ++r) {
        if (r >= 2 && r <= 100) continue;
        const QString name = mast.Value(r, QStringLiteral("NAME")).toString();
        // Items outside the skipped range can be reused by name, so GetHinmei returns their code
        // instead of adding a second row.
        if (!FHinmeiCodes.contains(name)) FHinmeiCodes.insert(name, mast.Value(r, QStringLiteral("CODE")).toInt());
    }

    const TParadoxTable source = folder.Read(QStringLiteral("品名.db"));
    const int fName = source.FieldByName(kVer1Name);
    const int fItem = source.FieldByName(QStringLiteral("品名"));
    const int fDetail = source.FieldIndex(QStringLiteral("詳細品名"));
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        const QString category = TextOf(source, r, fName);
        const QString item = TextOf(source, r, fItem);
        const QString detail = TextOf(source, r, fDetail);
        // The source does not say which kind the category is. A name used for both gets a list row
        // under each; an unknown one is skipped, not added.
        for (int kind : {int(ssDeru), int(ssIri)}) {
            const int himoku = FindHimoku(category, kind);
            if (!himoku) continue;
            // With a detail name the item is the parent and the detail its child, e.g. (105, 101,
            // 102) for category, item and detail. A detail without an item has no parent and is
            // dropped. Without a detail the child code is 0.
            if (!detail.isEmpty()) {
                if (item.isEmpty()) continue;
                const int oya = GetHinmei(item);
                const int ko = GetHinmei(detail);
                GetList(list, FHinmeiList, himoku, oya, ko);
            } else if (const int code = GetHinmei(item)) {
                GetList(list, FHinmeiList, himoku, code, 0);
            }
        }
        StepProgress(r + 1);
    }
    SaveNumbers();
    // Posted before the list, whose rows point at these codes.
    mast.Post();
    list.Post();
}

void TVer1Henkan::ConvertPerson(TVer1Folder& folder)
{
    Label(QStringLiteral("人名.db"));
    StartProgress(0);
    TBDETable& person = FDM.Table(QStringLiteral("Person.DB"));
    ResetTable(person, QStringLiteral("CODE"), 100);
    FPersonCodes.clear();
    const TParadoxTable source = folder.Read(QStringLiteral("購入者.db"));
    const int f = source.FieldByName(QStringLiteral("購入者"));
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        // Cut before the empty test and the map, so the key equals what the column holds and
        // GetPerson finds it again.
        const QString name = LeftByteStr(TextOf(source, r, f), 20);
        if (!name.isEmpty()) {
            const int row = person.Append();
            const int code = NewNo(person);
            person.SetValue(row, QStringLiteral("CODE"), code);
            person.SetValue(row, QStringLiteral("NAME"), name);
            person.SetValue(row, QStringLiteral("VISIBLE"), true);
            // Repeated names keep their own rows; entries use the first one's code.
            if (!FPersonCodes.contains(name)) FPersonCodes.insert(name, code);
        }
        StepProgress(r + 1);
    }
    SaveNumbers();
    person.Post();
}

void TVer1Henkan::ConvertShop(TVer1Folder& folder)
{
    Label(QStringLiteral("店名.db"));
    StartProgress(0);
    TBDETable& list = FDM.Table(QStringLiteral("ShopList.db"));
    TBDETable& mast = FDM.Table(QStringLiteral("ShopMast.db"));
    RemakeTable(list);
    ResetTable(list, QStringLiteral("DATANO"), 0);
    // Like the items: codes up to 100 stay with the template, new shops are numbered from 101.
    ResetTable(mast, QStringLiteral("CODE"), 100);
    FShopList.clear();
    FShopCodes.clear();
    // Every template shop is a system shop: names are matched from 101 on.
    for (int r = 101; r < mast.RecordCount(); ++r) {
        const QString name = mast.Value(r, QStringLiteral("NAME")).toString();
        if (!FShopCodes.contains(name)) FShopCodes.insert(name, mast.Value(r, QStringLiteral("CODE")).toInt());
    }

    const TParadoxTable source = folder.Read(QStringLiteral("店名.db"));
    const int fName = source.FieldByName(kVer1Name);
    const int fShop = source.FieldByName(QStringLiteral("店名"));
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        const QString category = TextOf(source, r, fName);
        const QString shop = TextOf(source, r, fShop);
        for (int kind : {int(ssDeru), int(ssIri)}) {
            // Uses FindHimoku, so a shop listed under an unknown category creates neither a
            // category nor a shop here; the entries may still bring the shop in later.
            const int himoku = FindHimoku(category, kind);
            if (!himoku) continue;
            // Shops have no second level, so the child code is 0. An empty shop name gives code 0
            // and no row.
            if (const int code = GetShop(shop)) GetList(list, FShopList, himoku, code, 0);
        }
        StepProgress(r + 1);
    }
    SaveNumbers();
    mast.Post();
    list.Post();
}

void TVer1Henkan::ConvertMemo(TVer1Folder& folder)
{
    Label(QStringLiteral("献立.db"));
    StartProgress(0);
    TBDETable& memo = FDM.Table(QStringLiteral("Memo.db"));
    RemakeTable(memo);
    // The table was just emptied, so setting the count is enough; SaveNumbers below writes it to
    // the numbering table.
    FNumbers.insert(Ver1Lower(memo), 0);
    const TParadoxTable source = folder.Read(QStringLiteral("献立.db"));
    const int fDate = source.FieldByName(QStringLiteral("日付"));
    const int fMenu = source.FieldByName(QStringLiteral("献立"));
    StartProgress(source.RowCount());
    for (int r = 0; r < source.RowCount(); ++r) {
        const QVariant text = source.Value(r, fMenu);
        // Days with no menu are left out, yet still count for the progress.
        if (!text.isNull()) {
            const int row = memo.Append();
            memo.SetValue(row, QStringLiteral("DATANO"), NewNo(memo));
            memo.SetValue(row, QStringLiteral("RECDATE"), source.Value(r, fDate));
            memo.SetValue(row, QStringLiteral("MEMO"), text.toString());
        }
        StepProgress(r + 1);
    }
    SaveNumbers();
    memo.Post();
}

// Reads the expense and income entries into one vector, resolving names to codes on the way, then
// sorts it by date and appends it to the journal. Gathering first is what allows one date order
// over both tables.
void TVer1Henkan::ConvertMaster(TVer1Folder& folder)
{
    StartProgress(0);
    struct Ver1Line {
        QDate Date;
        int DataNo, GyoNo, Kind, Himoku, Kouza, Shop, Hinmei, Person;
        Currency Gaku;
    };
    std::vector<Ver1Line> lines;
    QHash<int, int> kouzaOf;
    // Keyed by code, so an income and an expense category of the same name keep their own
    // accounts. For a repeated category the first choice counts.
    for (const TKouzaHenkan& k : FKouzaHenkanList)
        if (!kouzaOf.contains(k.HimokuNo)) kouzaOf.insert(k.HimokuNo, k.KouzaNo);

    int dataNo = 0, gyoNo = 0;
    QDate lastDate;
    for (const auto& [table, kind] : {std::pair{QStringLiteral("支出データ.db"), int(ssDeru)},
                                      std::pair{QStringLiteral("収入データ.db"), int(ssIri)}}) {
        const TParadoxTable source = folder.Read(table);
        const int fName = source.FieldByName(kVer1Name);
        const int fDate = source.FieldByName(QStringLiteral("日付"));
        const int fGaku = source.FieldByName(QStringLiteral("金額"));
        const int fShop = source.FieldByName(QStringLiteral("店名"));
        const int fItem = source.FieldByName(QStringLiteral("品名"));
        const int fPerson = source.FieldByName(QStringLiteral("購入者"));
        StartProgress(source.RowCount());
        lines.reserve(lines.size() + size_t(source.RowCount()));
        for (int r = 0; r < source.RowCount(); ++r) {
            Ver1Line line;
            line.Date = source.Value(r, fDate).toDate();
            // Runs on over both tables, so each line has its own number. The sort uses it to
            // settle equal dates.
            line.DataNo = ++dataNo;
            // GYONO is a small integer: it starts again at the first new
            // date once it has passed 30000.
            ++gyoNo;
            // If row 30000 and the next share a date, the next gets 30001; the first row with
            // another date gets 1. The comparison is with the row read just before, in source
            // order.
            if (gyoNo > 30000 && line.Date != lastDate) gyoNo = 1;
            lastDate = line.Date;
            line.GyoNo = gyoNo;
            line.Kind = kind;
            line.Gaku = AmountOf(source.Value(r, fGaku));
            // These calls add unknown shops, items and persons as they go, so their tables must
            // already have been reset and filled by the earlier steps.
            line.Shop = GetShop(TextOf(source, r, fShop));
            line.Hinmei = GetHinmei(TextOf(source, r, fItem));
            line.Person = GetPerson(TextOf(source, r, fPerson));
            // A category that occurs just in the entries is added hidden, and one already known
            // keeps its visibility.
            line.Himoku = GetHimoku(TextOf(source, r, fName), kind, false);
            // A category outside the user's choice falls back to cash.
            line.Kouza = kouzaOf.value(line.Himoku, kVer1KouzaCash);
            (kind == ssIri ? FIriGaku : FDeruGaku) += line.Gaku;
            // Gathers the earliest valid date for SetStartDate; entries without a date do not
            // count.
            if (line.Date.isValid() && (!FStartDay.isValid() || line.Date < FStartDay)) FStartDay = line.Date;
            lines.push_back(line);
            StepProgress(r + 1);
        }
    }
    // Into the journal in date order, numbered on from the rows it has.
    std::stable_sort(lines.begin(), lines.end(), [](const Ver1Line& a, const Ver1Line& b) {
        // On the same day expenses come before income, because the expense table was read first
        // and has the lower numbers.
        if (a.Date != b.Date) return a.Date < b.Date;
        return a.DataNo < b.DataNo;
    });
    TBDETable& master = FDM.MasterTbl();
    int number = 0;
    // The journal counts from 0, unlike the lists. Rows already there are renumbered first: two of
    // them take 0 and 1, and the first converted line gets 2.
    for (int r = 0; r < master.RecordCount(); ++r) master.SetValue(r, QStringLiteral("DATANO"), number++);
    for (const Ver1Line& line : lines) {
        const int row = master.Append();
        // Defaults first; the values set below replace them.
        FDM.SetMasterTblDefault(master, row);
        master.SetValue(row, QStringLiteral("DATANO"), number++);
        master.SetValue(row, QStringLiteral("GYONO"), line.GyoNo);
        master.SetValue(row, QStringLiteral("RECDATE"), line.Date);
        master.SetValue(row, QStringLiteral("KINGAKU"), QVariant::fromValue(line.Gaku));
        master.SetValue(row, QStringLiteral("QUANTITY"), 1.0);
        master.SetValue(row, QStringLiteral("SHOPCODE"), line.Shop);
        master.SetValue(row, QStringLiteral("HINMEICODE"), line.Hinmei);
        master.SetValue(row, QStringLiteral("PERSONCODE"), line.Person);
        const bool deru = line.Kind == ssDeru;
        // The two sides swap with the kind. An expense in category 105 paid in cash gives KARICODE
        // 105 and KASICODE 100; income in category 120 received in cash gives KARICODE 100 and
        // KASICODE 120.
        master.SetValue(row, QStringLiteral("KARICODE"), deru ? line.Himoku : line.Kouza);
        master.SetValue(row, QStringLiteral("KASICODE"), deru ? line.Kouza : line.Himoku);
        master.SetValue(row, QStringLiteral("KARISIDE"), QVariant());
        master.SetValue(row, QStringLiteral("RECKIND"), 1);
        master.SetValue(row, QStringLiteral("RESERVED"), false);
        master.SetValue(row, QStringLiteral("LOOKUPNO"), 0);
        master.SetValue(row, QStringLiteral("RECEIPTNO"), 0);
        master.SetValue(row, QStringLiteral("STYLE"), 1);
        master.SetValue(row, QStringLiteral("ORIGIN"), line.Kind);
        // Expenses get 2 unless the item code is 1 or 2; those items and income get 0. An expense
        // with no item (code 0) also gets 2.
        master.SetValue(row, QStringLiteral("ZEIATUKAI"), deru && line.Hinmei != 1 && line.Hinmei != 2 ? 2 : 0);
    }
    // The last number used, not the count: five rows are numbered 0 to 4, so 4 is stored and the
    // next one is 5.
    FNumbers.insert(Ver1Lower(master), number - 1);
    // The masters and categories the entries added come first, so no line
    // points at a row that was not written.
    SaveNumbers();
    FDM.HimokuTbl().Post();
    FDM.Table(QStringLiteral("HinmeiMast.db")).Post();
    FDM.Table(QStringLiteral("ShopMast.db")).Post();
    FDM.Table(QStringLiteral("Person.DB")).Post();
    master.Post();
}

// Puts both budget tables into one, numbered from 1 across the two and told apart by BUNRUI.
void TVer1Henkan::ConvertYosan(TVer1Folder& folder)
{
    StartProgress(0);
    TBDETable& yosan = FDM.Table(QStringLiteral("Yosan.db"));
    RemakeTable(yosan);
    int number = 0;
    for (const auto& [table, kind] : {std::pair{QStringLiteral("支出予算.db"), int(ssDeru)},
                                      std::pair{QStringLiteral("収入予算.db"), int(ssIri)}}) {
        const TParadoxTable source = folder.Read(table);
        const int fName = source.FieldByName(kVer1Name);
        const int fDate = source.FieldByName(QStringLiteral("日付"));
        const int fGaku = source.FieldByName(QStringLiteral("金額"));
        StartProgress(source.RowCount());
        for (int r = 0; r < source.RowCount(); ++r) {
            const int row = yosan.Append();
            yosan.SetValue(row, QStringLiteral("DATANO"), ++number);
            // May append a hidden category for a budget whose name is not known yet, which is why
            // the category table is posted again below, ahead of the budget rows.
            yosan.SetValue(row, QStringLiteral("HIMOKUCODE"), GetHimoku(TextOf(source, r, fName), kind, false));
            yosan.SetValue(row, QStringLiteral("RECDATE"), source.Value(r, fDate));
            yosan.SetValue(row, QStringLiteral("KINGAKU"), QVariant::fromValue(AmountOf(source.Value(r, fGaku))));
            yosan.SetValue(row, QStringLiteral("BUNRUI"), kind);
            StepProgress(r + 1);
        }
    }
    // Numbers were counted locally, so the last one is handed to FNumbers for SaveNumbers.
    // Counting began at 1, so no subtraction is needed as in the journal.
    FNumbers.insert(Ver1Lower(yosan), number);
    SaveNumbers();
    FDM.HimokuTbl().Post();
    yosan.Post();
}

void TVer1Henkan::SetStartDate()
{
    StartProgress(0);
    // Without a dated entry the categories keep the start date they have.
    if (!FStartDay.isValid()) return;
    TBDETable& himoku = FDM.HimokuTbl();
    for (int r = 0; r < himoku.RecordCount(); ++r) {
        const int kind = himoku.Value(r, QStringLiteral("BUNRUI")).toInt();
        // Income, expense and account rows get the date of the earliest entry, template rows
        // included; other kinds are left as they are.
        if (kind >= ssIri && kind <= ssKouza) himoku.SetValue(r, QStringLiteral("STARTDATE"), FStartDay);
    }
    himoku.Post();
}

}  // namespace zk::ver1
