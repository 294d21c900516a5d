/*
 * Changes the pick lists behind the assistant by two routes. For a single choice, a row is opened
 * as an editable dataset, marked or deleted there and sent back by DeleteListRows; the bulk work
 * runs SQL directly on the main transaction. RegisterChoice checks the typed text first and leaves
 * the write to the Add routines. Single pick-list writes share the global ListChangedFlag, which
 * is cleared before the write and waited on after it; cleared later, it could wipe out an event
 * that had already come. DeleteListRows rethrows a failure, while its caller DeleteOneChoice and
 * the bulk work turn it into a message.
 */
#include "SelecterUpkeep.h"

#include "ClientDataSet.h"
#include "DBUtility.h"
#include "DatMod.h"
#include "DataUtility.h"
#include "Exceptions.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Provider.h"
#include "Query.h"
#include "WaitCursor.h"

#include <utility>
#include <vector>

using zk::ds::TClientDataSet;

namespace {

const QString kNotRegistered = QStringLiteral(" は選択肢に登録されたものではありません。");
const QString kByAssist = QStringLiteral("アシスト機能で自動抽出されたものなので削除はできません。");
const QString kReceiptCategory = QStringLiteral("レシート入力用");

// Marks the named fields as the row's key for the provider, the update stamps included. A name the
// result lacks is skipped without an error.
void setKeyFlags(TClientDataSet& ds, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (TField* f = ds.FindField(QString::fromLatin1(n)))
            f->SetProviderFlags(zk::ds::TProviderFlags(zk::ds::pfInUpdate) | zk::ds::pfInWhere | zk::ds::pfInKey);
}

// One dataset serves different statements in turn, so it is closed before the command changes, and
// old parameters are cleared: a :KOCODE left from a pick-list query has no place in a person query
// by :CODE. A provider the dataset already has is kept.
void openRow(TDatMod& dm, TClientDataSet& ds, const QString& sql, const QVariantMap& params)
{
    ds.Close();
    if (!ds.HasProvider()) ds.SetProvider(&dm.SimplePrv());
    ds.SetCommandText(sql);
    ds.ClearParams();
    for (auto it = params.begin(); it != params.end(); ++it) ds.SetParam(it.key(), it.value());
    ds.Open();
}

void notRegistered(const QString& name)
{
    zk::showMessage(name + kNotRegistered + u'\r' + kByAssist, zk::MsgType::Information);
}

// Closes the scratch dataset on every way out.
struct CloseAfter {
    TClientDataSet& ds;
    ~CloseAfter() { ds.Close(); }
};

}  // namespace

// The child code comes before the parent code, and both are plain ints, so a swap compiles and
// looks for the wrong row. For item 903 under 901 in category 141 pass 141, 903, 901; for 901
// itself pass 141, 0, 901. TableName is pasted into the SQL, because a table name cannot be a
// parameter, so pass a fixed name.
void OpenListRow(TDatMod& dm, TClientDataSet& Dataset, const QString& TableName, int HimokuCode, int KoCode,
                 int OyaCode)
{
    const QString sql = QStringList{QStringLiteral("SELECT"), QStringLiteral("     *"), QStringLiteral("FROM"),
                                    QStringLiteral("     ") + TableName, QStringLiteral("WHERE"),
                                    QStringLiteral("     HIMOKUCODE = :HIMOKUCODE"),
                                    QStringLiteral(" AND OYACODE = :OYACODE"), QStringLiteral(" AND KOCODE = :KOCODE"),
                                    QStringLiteral(" AND DELETED = False")}
                            .join(u'\n');
    openRow(dm, Dataset, sql, {{"HIMOKUCODE", HimokuCode}, {"OYACODE", OyaCode}, {"KOCODE", KoCode}});
    setKeyFlags(Dataset, {"DATANO", "UPDATEUSER", "UPDATETIME"});
}

// VISIBLE is not tested, so a hidden person still opens. An unknown or deleted code leaves the
// dataset open but empty, which the caller has to check.
void OpenPersonRow(TDatMod& dm, TClientDataSet& Dataset, int Code)
{
    const QString sql = QStringList{QStringLiteral("SELECT"), QStringLiteral("     *"), QStringLiteral("FROM"),
                                    QStringLiteral("     PERSON"), QStringLiteral("WHERE"),
                                    QStringLiteral("     CODE = :CODE"), QStringLiteral(" AND DELETED = False")}
                            .join(u'\n');
    openRow(dm, Dataset, sql, {{"CODE", Code}});
    setKeyFlags(Dataset, {"CODE", "UPDATEUSER", "UPDATETIME"});
}

void DeleteListRows(TDatMod& dm, TTableNo TableNo, TClientDataSet& Dataset, zk::ds::TDataSetProvider& Provider)
{
    // Tells a failed StartTransaction from a later failure, so that the handler does not roll back
    // a transaction this call never started.
    bool started = false;
    try {
        dm.StartTransaction();
        started = true;
        if (TableNo == 6) {
            // Goes from the last row to the first. The RecNo test ends the loop on the first row:
            // with three rows it handles 3, 2 and 1, then stops without another Prior.
            for (Dataset.Last(); !Dataset.Bof(); Dataset.Prior()) {
                Dataset.Edit();
                Dataset.FieldByName(QStringLiteral("VISIBLE")).SetValue(false);
                Dataset.Post();
                if (Dataset.RecNo() <= 1) break;
            }
        } else {
            // Each delete shrinks the dataset, so the loop takes the last row until none is left
            // instead of stepping a cursor through rows that move.
            while (!Dataset.IsEmpty()) {
                Dataset.Last();
                Dataset.Delete();
            }
        }
        // An empty dataset has no changes and just commits. Otherwise the server time is set
        // first, then the stamps on the changed rows, and the delta goes last so that it carries
        // them.
        if (Dataset.ChangeCount() > 0) {
            dm.SetServerTime();
            dm.SetUserUpdateTimeAll(Dataset, false, false);
            dm.DeltaApplyUpdates(TableNo, Dataset, Provider, false);
        }
        dm.Commit();
        // The change log is merged only after the commit. Merged earlier, it would leave
        // CancelUpdates in the handler nothing to undo.
        Dataset.MergeChangeLog();
    } catch (...) {
        if (started && dm.InTransaction()) dm.RollBack();
        if (Dataset.Active()) Dataset.CancelUpdates();
        throw;
    }
}

void ClearListChanged() { ListChangedFlag = false; }

void WaitListChanged(TDatMod& dm)
{
    // A smartphone-form book posts no table events: nothing would come.
    if (dm.InterBase()) {
        // Raised by hand, so that the flag reads the same as after a real event.
        ListChangedFlag = true;
        return;
    }
    dm.WaitEventFlag(ListChangedFlag);
}

// ---------------------------------------------------------------------------
// One choice

bool DeleteOneChoice(TDatMod& dm, const TChoiceRef& c)
{
    // The row stays open in this shared scratch dataset while the question is on screen, so
    // nothing may reopen SimpleCDS before DeleteListRows has run.
    TClientDataSet& ds = dm.SimpleCDS();
    CloseAfter close{ds};
    // In an ordinary list the choice is a first-level entry: code 901 gives oya 901 and ko 0. In
    // the prepaid popup it is a child: code 903 with parent 901 gives oya 901 and ko 903. A person
    // is looked up by its code alone and uses neither.
    int oya = c.Code, ko = 0;
    if (c.DataStyle == dsPrePayedPopup) {
        oya = c.Item == siHinmei ? c.OyaHinmeiCode : (c.Item == siShop || c.Item == siAllShop) ? c.OyaShopCode : 0;
        ko = c.Code;
    }
    TTableNo table = 0;
    QString question;
    switch (c.Item) {
    case siHinmei:
    case siShop:
    case siAllShop: {
        const bool item = c.Item == siHinmei;
        OpenListRow(dm, ds, item ? QStringLiteral("HINMEILIST") : QStringLiteral("SHOPLIST"), c.HimokuCode, ko, oya);
        if (ds.IsEmpty()) {
            notRegistered(c.Name);
            return false;
        }
        const QString category = c.Item == siAllShop ? kReceiptCategory : GetHimokuName(dm, c.HimokuCode);
        question = category + QStringLiteral(" の ") + c.Name + QStringLiteral(" を削除します");
        table = item ? 7 : 8;
        break;
    }
    case siPerson:
        OpenPersonRow(dm, ds, c.Code);
        if (ds.IsEmpty()) {
            notRegistered(c.Name);
            return false;
        }
        question = c.Name + QStringLiteral(" を削除します");
        table = 6;
        break;
    default: return false;
    }
    if (!zk::confirmOkCancel(question)) return false;
    try {
        if (table != 6) ClearListChanged();
        DeleteListRows(dm, table, ds, dm.SimplePrv());
    } catch (const std::exception& e) {
        ShowUpdateError(e);
        return false;
    }
    // False also follows a person hidden successfully: the result says whether a pick list must be
    // rebuilt, not whether the action worked.
    if (table == 6) return false;
    WaitListChanged(dm);
    return true;
}

// ---------------------------------------------------------------------------
// Many choices

bool SelectBulkExecute(TDatMod& dm, TBulkKind kind, TSelecterItem item, int listCode, int targetCode,
                       TClientDataSet& candidates)
{
    // A move onto its own category would end by deleting the very rows it had just copied. A
    // delete ignores targetCode, so it is not tested.
    if (kind != bkDelete && targetCode == listCode) {
        zk::showMessage(QStringLiteral("同じ費目です。"), zk::MsgType::Information);
        return false;
    }
    QString table;
    switch (item) {
    case siHinmei: table = QStringLiteral("HINMEILIST"); break;
    case siShop:
    case siAllShop: table = QStringLiteral("SHOPLIST"); break;
    default: return false;
    }
    const TWaitCursor wait;
    const QString category = GetHimokuName(dm, listCode);
    const QString target = kind == bkDelete ? QString() : GetHimokuName(dm, targetCode);
    const QString action = kind == bkDelete   ? QStringLiteral("削除")
                           : kind == bkCopy ? target + QStringLiteral("へコピー")
                                            : target + QStringLiteral("へ移動");
    // Pairs of the list's category and a first-level code. Nothing is written while the questions
    // run, so Abort on the tenth row leaves the book as it was.
    std::vector<std::pair<int, int>> work;
    work.reserve(5000);
    bool all = false;
    if (candidates.Active()) {
        const TField& code = candidates.FieldByName(QStringLiteral("CODE"));
        const TField& name = candidates.FieldByName(QStringLiteral("NAME"));
        for (candidates.First(); !candidates.Eof(); candidates.Next()) {
            if (!all) {
                // The three texts go through a single arg call, which replaces them in one pass.
                // Chained calls would take a percent sign and digit inside a category or item name
                // for a placeholder.
                const zk::MsgButton b = zk::prompt().ask(
                    QStringLiteral("%1 の  %2  を%3してよろしいですか？ ").arg(category, name.AsString(), action),
                    zk::MsgType::Information,
                    {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Abort, zk::MsgButton::YesToAll},
                    zk::MsgButton::Yes);
                if (b == zk::MsgButton::Abort || b == zk::MsgButton::None) return false;
                if (b == zk::MsgButton::No) continue;
                // Later rows are taken without a question: Yes to A, No to B and Yes to all on C,
                // with D still to come, gives A, C and D.
                if (b == zk::MsgButton::YesToAll) all = true;
            }
            work.emplace_back(listCode, code.AsInteger());
        }
    }
    if (work.empty()) {
        zk::showMessage(QStringLiteral("対象レコードはありません。"), zk::MsgType::Information);
        return false;
    }
    // The number shown counts choices, not table rows: an entry with two children counts as 1,
    // though three rows are copied or deleted for it.
    if (zk::prompt().ask(QString::number(work.size()) + QStringLiteral(" 件あります。") + u'\r' +
                             QStringLiteral("実行すると元には戻せません。") + u'\r' +
                             QStringLiteral("実行していいですか？"),
                         zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) != zk::MsgButton::Yes)
        return false;

    // A move copies and deletes in one transaction, so a failed copy can
    // never be followed by the delete that would lose the choices.
    bool started = false;
    try {
        dm.StartTransaction();
        started = true;
        // The queries live inside the try block, so they are already destroyed when the handler
        // rolls back the transaction they use.
        zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
        if (kind == bkCopy || kind == bkMove) {
            zk::db::Query proc(dm.MainConnection(), &dm.MainTransaction());
            proc.setSql(QStringLiteral("EXECUTE PROCEDURE %1_PROC(:IN_HIMOKUCODE, :IN_OYACODE, :IN_KOCODE, "
                                       ":IN_VISIBLE, :IN_USER)")
                            .arg(item == siHinmei ? QStringLiteral("HINMEI_LIST") : QStringLiteral("SHOP_LIST")));
            // KOCODE is not restricted, so a parent comes with its children. If 901 has the child
            // 903, the rows are (901, 0) and (901, 903), and the procedure runs once for each with
            // the target category.
            q.setSql(QStringLiteral("SELECT OYACODE, KOCODE FROM ") + table +
                     QStringLiteral("\nWHERE HIMOKUCODE = :HIMOKUCODE\n  AND OYACODE = :OYACODE\n  AND DELETED = False"));
            for (const auto& [himoku, oya] : work) {
                q.param(QStringLiteral("HIMOKUCODE")).setInt(himoku);
                q.param(QStringLiteral("OYACODE")).setInt(oya);
                // The rows are read out in full and the cursor is closed before the procedure
                // runs, so no read on the list is open during the writes.
                std::vector<std::pair<int, int>> rows;
                q.open();
                while (q.next()) rows.emplace_back(q.field(0).asInt(), q.field(1).asInt());
                q.close();
                for (const auto& [o, k] : rows) {
                    proc.param(QStringLiteral("IN_HIMOKUCODE")).setInt(targetCode);
                    proc.param(QStringLiteral("IN_OYACODE")).setInt(o);
                    proc.param(QStringLiteral("IN_KOCODE")).setInt(k);
                    proc.param(QStringLiteral("IN_VISIBLE")).setBool(true);
                    proc.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
                    proc.execute();
                    proc.close();
                }
            }
        }
        if (kind == bkDelete || kind == bkMove) {
            // Removed for good, children included.
            q.setSql(QStringLiteral("DELETE FROM ") + table +
                     QStringLiteral("\nWHERE HIMOKUCODE = :HIMOKUCODE\n  AND OYACODE = :OYACODE"));
            // Unlike the SELECT of the copy, this DELETE does not test DELETED, so rows that were
            // only marked as deleted go as well.
            for (const auto& [himoku, oya] : work) {
                q.param(QStringLiteral("HIMOKUCODE")).setInt(himoku);
                q.param(QStringLiteral("OYACODE")).setInt(oya);
                q.execute();
            }
        }
        dm.Commit();
    } catch (const std::exception& e) {
        if (started && dm.InTransaction()) dm.RollBack();
        ShowUpdateError(e);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Registration

bool ParseZeiRitu(const QString& text, QVariant& rate)
{
    // Blank text succeeds with a null rate, which is not the same as 0. "8" gives 8.0, and both 0
    // and 100 are accepted; "-1", "101" and "abc" return false and leave rate untouched.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        rate = QVariant();
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v < 0 || v > 100) return false;
    rate = v;
    return true;
}

namespace {

// A live child of that name under the parent in the category.
bool liveChildNamed(TDatMod& dm, int himokuCode, int oyaCode, const QString& name)
{
    // The name is matched on the child's own HINMEI row, and KOCODE <> 0 keeps the parent's entry
    // out. One hit is enough, hence FIRST 1.
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("SELECT FIRST 1 L.DATANO FROM HINMEILIST L INNER JOIN HINMEI H ON H.CODE = L.KOCODE "
                            "WHERE L.HIMOKUCODE = :HIMOKUCODE AND L.OYACODE = :OYACODE AND L.KOCODE <> 0 "
                            "AND L.DELETED = False AND H.NAME = :NAME"));
    q.param(QStringLiteral("HIMOKUCODE")).setInt(himokuCode);
    q.param(QStringLiteral("OYACODE")).setInt(oyaCode);
    q.param(QStringLiteral("NAME")).setString(name);
    q.open();
    const bool found = q.next();
    q.close();
    return found;
}

}  // namespace

TRegisterResult RegisterChoice(TDatMod& dm, const TChoiceEntry& e)
{
    // Tested before the category, so an empty name ends without a message.
    if (e.Name.isEmpty()) return TRegisterResult::Nothing;
    if (e.HimokuCode == 0) {
        zk::showMessage(QStringLiteral("費目が記入されていないので登録できません。"), zk::MsgType::Information);
        return TRegisterResult::Refused;
    }
    QVariant rate;
    zk::Currency gaku;
    double quantity = 0;
    // Clamped before the cast, so the value stays within 0 to 3: -1 becomes 0 and 7 becomes 3.
    const TZeiAtukai zei = TZeiAtukai(qBound(0, e.ZeiAtukai, 3));
    if (e.Item == siHinmei) {
        // An unreadable rate would be stored as -1 % and fill every line.
        if (!ParseZeiRitu(e.ZeiRitu, rate)) {
            zk::showMessage(QStringLiteral("税率が正しくありません。"), zk::MsgType::Information);
            return TRegisterResult::Refused;
        }
        try {
            gaku = e.Gaku.trimmed().isEmpty() ? zk::Currency() : CheckInputGaku(e.Gaku.trimmed());
        } catch (const zk::Exception&) {
            zk::showMessage(QStringLiteral("価格が正しくありません。"), zk::MsgType::Information);
            return TRegisterResult::Refused;
        }
        bool ok = true;
        // Blank text skips the conversion and leaves ok true with a quantity of 0; "1.5" gives
        // 1.5, while "abc" clears ok and is refused below.
        quantity = e.Quantity.trimmed().isEmpty() ? 0 : e.Quantity.trimmed().toDouble(&ok);
        if (!ok) {
            zk::showMessage(QStringLiteral("数量が正しくありません。"), zk::MsgType::Information);
            return TRegisterResult::Refused;
        }
    }
    const int C = e.HimokuCode;
    if (e.Item != siPerson) ClearListChanged();
    bool done = false;
    bool known = true;
    // In this style an item or a shop is added under OyaCode whatever ChildMode says; the other
    // branch lets ChildMode decide between child and first level.
    if (e.DataStyle == dsPrePayedPopup) {
        switch (e.Item) {
        case siHinmei:
            // Refused only for a denomination the card already has.
            if (liveChildNamed(dm, C, e.OyaCode, e.Name)) {
                zk::showMessage(QStringLiteral("すでに登録されています。"), zk::MsgType::Information);
                return TRegisterResult::Refused;
            }
            done = AddHinmeiListKo(dm, C, e.OyaCode, -1, rate, zei, quantity, gaku, e.Name);
            break;
        case siShop:
        case siAllShop: done = AddShopListKo(dm, C, e.OyaCode, -1, false, e.Name); break;
        case siPerson: done = AddPerson(dm, e.Name, false); break;
        default: known = false; break;
        }
    } else {
        switch (e.Item) {
        case siHinmei:
            done = e.ChildMode ? AddHinmeiListKo(dm, C, e.OyaCode, -1, rate, zei, quantity, gaku, e.Name)
                               : AddHinmeiListOya(dm, C, -1, e.Name, rate, zei, quantity, gaku);
            break;
        case siShop:
        case siAllShop:
            done = e.ChildMode ? AddShopListKo(dm, C, e.OyaCode, -1, false, e.Name)
                               : AddShopListOya(dm, C, -1, e.Name, false);
            break;
        case siPerson: done = AddPerson(dm, e.Name, false); break;
        default: known = false; break;
        }
    }
    // An item kind that has no routine ends silently here, while a routine that returned false
    // gets the warning below.
    if (!known) return TRegisterResult::Nothing;
    if (!done) {
        zk::showMessage(QStringLiteral("選択肢を登録できませんでした。"), zk::MsgType::Warning);
        return TRegisterResult::Failed;
    }
    // Reached only after a successful add; a failed one has returned above and does not wait for
    // an event that may never come.
    if (e.Item != siPerson) WaitListChanged(dm);
    return TRegisterResult::Registered;
}
