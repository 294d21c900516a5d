/*
 * Runs the bulk edits and upkeep of a household-accounts database: the journal SIWAKE, three name
 * tables, two pick-list tables and SQL typed by the user. The constructor wires four client data
 * sets to providers and event handlers; methods that build a statement keep its text and
 * parameters, so that the same view can be read again after a change. Most bulk changes pass
 * through runBulk, which collects the rows that meet a test, asks for confirmation, writes them in
 * one transaction and then refreshes the view. The flags FAborted, FYesAll and FAutoDeleteMode
 * carry the user's answers between the prompts and the loops around them. Many writes share the
 * one query object of the data module, so a result must be read to its end before the next
 * statement is set.
 */
#include "DatModDataOperation.h"

#include "CommonState.h"
#include "DBUtility.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "Delta.h"
#include "FieldDispInfo.h"
#include "FormRoutines.h"
#include "InputStringDlg.h"
#include "MasterMod.h"
#include "Prompt.h"
#include "Query.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSet>

#include <algorithm>

using zk::ds::TClientDataSet;
using zk::ds::TFieldKind;
using zk::ds::TFieldType;

namespace zk::dataop {

const QString kNoTarget = QStringLiteral("対象レコードはありません。");
// SET-list fragment with the change stamp. A statement that uses it must bind :UPDATEUSER itself.
// RDB$DATABASE is Firebird's one-row system table, so the sub-select yields exactly one time.
const QString kStampSet =
    QStringLiteral("UPDATEUSER = :UPDATEUSER, UPDATETIME = (SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE)");
// The same stamps for an UPDATE of many rows: the engine keeps one
// CURRENT_TIMESTAMP for a whole statement, so every row gets the value the
// sub-select would give, without running the sub-select for each row.
const QString kStatementStampSet = QStringLiteral("UPDATEUSER = :UPDATEUSER, UPDATETIME = CURRENT_TIMESTAMP");

// A text that sets no condition.
bool noFilterText(const QString& text)
{
    // The word is the "all" choice of the filter boxes, so it counts the same as an empty box.
    return text.isEmpty() || text == QStringLiteral("すべて");
}

// A LIKE pattern for a bound value, as the name and pick-list filters read
// a typed text: "%" is a plain character (escaped), "_" a wildcard.
QString escapedLike(const QString& text, bool contains, QString& escape)
{
    // The pattern is returned for binding, and escape receives the clause that must follow the
    // parameter in the SQL text. With contains set, "50%" gives "%50^%%" and the clause; "50"
    // gives "%50%" and an empty clause. Without contains the text must stand at the start.
    QString t = text;
    escape.clear();
    if (t.contains(u'%')) {
        // The carets are doubled before the percent signs are escaped; the other way round, the
        // carets just inserted would be doubled too. "5%^" becomes "5%^^" and then "5^%^^". A text
        // without "%" gets no ESCAPE clause, so its carets are plain characters and stay single.
        t.replace(QStringLiteral("^"), QStringLiteral("^^"));
        t.replace(QStringLiteral("%"), QStringLiteral("^%"));
        escape = QStringLiteral(" ESCAPE '^'");
    }
    return (contains ? QStringLiteral("%") : QString()) + t + QStringLiteral("%");
}

// The hourglass for the life of the object (only with a GUI application).
struct WaitCursor {
    // Decided once at construction, so the destructor restores exactly when the constructor has
    // set a cursor. Qt stacks override cursors, and nested objects need balanced calls.
    bool on = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    WaitCursor()
    {
        if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (on) QGuiApplication::restoreOverrideCursor();
    }
};

// Pairs DisableControls with EnableControls for a block, so a break, an early return or an
// exception inside a row loop still switches the controls back on. MasterTougouExecute, for
// instance, returns out of its loop when the user aborts.
struct ControlsOff {
    TClientDataSet& ds;
    explicit ControlsOff(TClientDataSet& d) : ds(d) { ds.DisableControls(); }
    ~ControlsOff() { ds.EnableControls(); }
};

// The word for a name table in prompts. Modes other than 4 and 5 fall to the word for persons.
QString tableWord(TTableNo mode)
{
    switch (mode) {
    case 4: return QStringLiteral("品名");
    case 5: return QStringLiteral("店名");
    default: return QStringLiteral("使用者");
    }
}

// The column under which other tables refer to a name table's CODE. Modes other than 4 and 5 give
// PERSONCODE, so the methods that insert, merge or clean up names check the range 4 to 6 first.
QString codeColumn(TTableNo mode)
{
    switch (mode) {
    case 4: return QStringLiteral("HINMEICODE");
    case 5: return QStringLiteral("SHOPCODE");
    default: return QStringLiteral("PERSONCODE");
    }
}

// Meant for catch blocks: an exception from the rollback itself must not replace the error that is
// about to be shown or rethrown. The transaction is tested first because the failure may have come
// before it was started or after it ended.
void rollBackQuietly(TDatMod& dm)
{
    try {
        if (dm.InTransaction()) dm.RollBack();
    } catch (const std::exception&) {
    }
}

}  // namespace zk::dataop

using namespace zk::dataop;

// ---------------------------------------------------------------------------

TDatModDataOperation::TDatModDataOperation(TDatMod& dm) : m_dm(dm)
{
    // The screens have let go of the book; the module's queries need its
    // connection again (no login).
    if (!m_dm.DataBaseConnected()) m_dm.MainConnectionOpen();
    // Must exist before the two define calls below, which hand the addresses of its tables to the
    // lookup fields.
    m_master = std::make_unique<TMasterMod>(m_dm);
    m_master->SetNoSystem(false);
    m_master->RefreshMaster();
    SiwakeSql.SetName(QStringLiteral("SiwakeSql"));
    MasterSql.SetName(QStringLiteral("MasterSql"));
    ListSql.SetName(QStringLiteral("ListSql"));
    OriginalSQL.SetName(QStringLiteral("OriginalSQL"));
    bindProviders();
    defineSiwakeFields();
    defineListFields();
    // Runs after the fields are defined, since it labels what is there. The three lookup names of
    // the list get their own labels right after it.
    SetFieldDisplayLabels(SiwakeSql);
    SetFieldDisplayLabels(ListSql);
    ListSql.FieldByName(QStringLiteral("HimokuName")).SetDisplayLabel(QStringLiteral("費目"));
    ListSql.FieldByName(QStringLiteral("OyaName")).SetDisplayLabel(QStringLiteral("親品名"));
    ListSql.FieldByName(QStringLiteral("KoName")).SetDisplayLabel(QStringLiteral("子品名"));
    // A replaceable callback, so the question can be answered without the dialog. No value means
    // the dialog was cancelled, which differs from an accepted empty text; MasterInsert treats
    // both as nothing to do.
    AskNewName = [](const QString& caption, const QString& prompt) -> std::optional<QString> {
        TInputStringDlg dlg(QApplication::activeWindow());
        dlg.setWindowTitle(caption);
        dlg.SetMessageStr(prompt);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return dlg.ResultStr();
    };
}

// An exception that left the destructor would end the program, so errors while closing are
// swallowed.
TDatModDataOperation::~TDatModDataOperation()
{
    try {
        AllClose();
    } catch (const std::exception&) {
    }
}

// Gives the data sets their providers and installs the handlers that turn grid actions into
// database writes. Called once by the constructor.
void TDatModDataOperation::bindProviders()
{
    // The data set receives a bare pointer, while the caller keeps the returned owner in a member;
    // the provider has to live as long as its data set may use it.
    auto make = [&](TClientDataSet& ds) {
        auto p = std::make_unique<zk::ds::TDataSetProvider>(m_dm.MainConnection(), &m_dm.MainTransaction());
        ds.SetProvider(p.get());
        return p;
    };
    m_siwakePrv = make(SiwakeSql);
    m_masterPrv = make(MasterSql);
    m_listPrv = make(ListSql);
    m_sqlPrv = make(OriginalSQL);
    // The user's statements read and write in transactions of their own.
    m_sqlPrv->SetTransaction(nullptr);
    // The journal's target table stays fixed. The list's is switched in SetSelectListTblSql, and
    // the name tables' is set in SetMastTblSql.
    m_siwakePrv->SetUpdateTableName(QStringLiteral("SIWAKE"));
    m_listPrv->SetUpdateTableName(QStringLiteral("HINMEILIST"));

    // The journal's and the name tables' deletes only mark the row.
    m_siwakePrv->BeforeUpdateRecord = [this](zk::ds::TDeltaDataSet& delta, zk::ds::TUpdateKind kind, bool& applied) {
        if (kind != zk::ds::TUpdateKind::ukDelete) return;
        zk::db::Query& q = m_dm.UniDirectionSql();
        q.setSql(QStringLiteral("UPDATE SIWAKE SET DELETED = True, %1 WHERE DATANO = :DATANO").arg(kStampSet));
        q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
        // The key is taken from the old value, the number the row had when it was read.
        q.param(QStringLiteral("DATANO")).setInt(delta.FieldByName(QStringLiteral("DATANO")).OldValue().toInt());
        q.execute();
        // Tells the provider that the record is dealt with, so no real DELETE follows the mark.
        applied = true;
    };
    m_masterPrv->BeforeUpdateRecord = [this](zk::ds::TDeltaDataSet& delta, zk::ds::TUpdateKind kind, bool& applied) {
        if (kind != zk::ds::TUpdateKind::ukDelete) return;
        masterSoftDelete(delta.FieldByName(QStringLiteral("CODE")).OldValue().toInt());
        applied = true;
    };

    // The journal keeps its grid edits until "保存".
    SiwakeSql.BeforeInsert = [](TClientDataSet&) { zk::ds::Abort(); };

    // Name rows: no insert through the grid; a post or a delete is written at once.
    MasterSql.BeforeInsert = [](TClientDataSet&) { zk::ds::Abort(); };
    // The stamp columns are looked for first, because the name rows come from a SELECT * whose
    // columns depend on the table.
    MasterSql.BeforePost = [this](TClientDataSet& ds) {
        if (ds.FindField(QStringLiteral("UPDATEUSER"))) {
            ds.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(UpdateUserName);
            ds.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(QDateTime::currentDateTime());
        }
    };
    // Writes a posted or deleted row straight to the database. When a transaction is already open
    // the handler joins it and leaves commit and rollback to whoever started it; otherwise it runs
    // its own. On an error the pending change is dropped from the data set, so the grid does not
    // keep a row the database refused.
    auto applyNow = [this](TClientDataSet& ds) {
        if (m_applyingSql) return;
        const bool own = !m_dm.InTransaction();
        try {
            if (own) m_dm.StartTransaction();
            ds.ApplyUpdates(0);
            if (own) m_dm.Commit();
        } catch (const std::exception& e) {
            if (own) rollBackQuietly(m_dm);
            ds.CancelUpdates();
            ShowUpdateError(e);
        }
    };
    MasterSql.AfterPost = applyNow;
    MasterSql.BeforeDelete = [this](TClientDataSet&) { masterBeforeDelete(); };
    MasterSql.AfterDelete = applyNow;

    ListSql.BeforePost = [this](TClientDataSet&) { listBeforePost(); };
    // Defaults for a row added in the grid. Code 0 passes checkListCode for OYACODE and KOCODE,
    // but HIMOKUCODE gets no default and must be entered, because 0 is refused there.
    ListSql.OnNewRecord = [](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("OYACODE")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("KOCODE")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("VISIBLE")).SetAsBoolean(true);
        ds.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
        ds.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(UpdateUserName);
        ds.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(QDateTime::currentDateTime());
    };
    // Posts and deletes in the list go through the same handler as the name rows. With no
    // BeforeUpdateRecord on the list's provider, a grid delete is left to the provider, while
    // ListAllDeleteExecute marks rows instead.
    ListSql.AfterPost = applyNow;
    ListSql.AfterDelete = applyNow;

    // The user's result: each posted edit is one committed change of its own.
    auto applySql = [this](TClientDataSet& ds) {
        try {
            ds.ApplyUpdates(0);  // the provider's own transaction: committed or rolled back
        } catch (const std::exception& e) {
            ds.CancelUpdates();
            ShowExceptionDlg(e);
        }
    };
    OriginalSQL.AfterPost = applySql;
    OriginalSQL.AfterDelete = applySql;
}

// Declares the journal's columns by hand, so that the lookup names can stand beside them. The
// names here must match the column list that OpenSiwakeSql selects.
void TDatModDataOperation::defineSiwakeFields()
{
    TClientDataSet& ds = SiwakeSql;
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("KARICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("KASICODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("QUANTITY"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetCurrency(true);
    ds.AddField(QStringLiteral("ZEIRITU"), TFieldType::ftFloat);
    ds.AddField(QStringLiteral("HINMEICODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("SHOPCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("PERSONCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RESERVED"), TFieldType::ftBoolean).SetDisplayValues(QStringLiteral("未;済"));
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    // Read with each row for the changed-meanwhile check; not shown.
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20).SetVisible(false);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime).SetVisible(false);
    struct L {
        const char* name;
        const char* key;
        TClientDataSet* table;
    };
    // Each entry ties a name field to the code column it follows and the table that holds the
    // name. KariName and KasiName read the same table through different code columns.
    const L lookups[] = {{"KariName", "KARICODE", &m_master->HimokuTbl},
                         {"KasiName", "KASICODE", &m_master->HimokuTbl},
                         {"HinmeiName", "HINMEICODE", &m_master->HinmeiTbl},
                         {"ShopName", "SHOPCODE", &m_master->ShopTbl},
                         {"PersonName", "PERSONCODE", &m_master->PersonTbl}};
    for (const L& l : lookups) {
        zk::ds::TField& f = ds.AddField(QLatin1String(l.name), TFieldType::ftString, 40, TFieldKind::fkLookup);
        f.SetLookup(QLatin1String(l.key), l.table, QStringLiteral("CODE"), QStringLiteral("NAME"));
        // The shown text is made on request, so switching FShowCode needs no change to the stored
        // rows.
        f.OnGetText = [this](zk::ds::TField& sender, QString& text, bool) { siwakeNameText(sender, text); };
    }
    for (const char* n : {"DATANO", "UPDATEUSER", "UPDATETIME"}) ds.FieldByName(QLatin1String(n)).SetReadOnly(false);
}

// Puts the code before the looked-up name when FShowCode is on: code 105 with the name "Food"
// shows as "105: Food". KeyFields names the code column of the very lookup that asks, so one
// handler serves the five name fields.
void TDatModDataOperation::siwakeNameText(zk::ds::TField& f, QString& text)
{
    text = f.AsString();
    if (!FShowCode) return;
    const zk::ds::TField& code = f.DataSet().FieldByName(f.KeyFields());
    text = code.AsString() + QStringLiteral(": ") + text;
}

// The three lookup fields are declared without a source; ListLookupDataSet at the end connects
// them, because the source of two of them depends on which list is selected.
void TDatModDataOperation::defineListFields()
{
    TClientDataSet& ds = ListSql;
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("HIMOKUCODE"), TFieldType::ftSmallint);
    ds.AddField(QStringLiteral("OYACODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("KOCODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("VISIBLE"), TFieldType::ftBoolean).SetDisplayValues(QStringLiteral("○;×"));
    ds.AddField(QStringLiteral("DELETED"), TFieldType::ftBoolean).SetVisible(false);
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20).SetVisible(false);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime).SetVisible(false);
    ds.AddField(QStringLiteral("HimokuName"), TFieldType::ftString, 40, TFieldKind::fkLookup);
    ds.AddField(QStringLiteral("OyaName"), TFieldType::ftString, 40, TFieldKind::fkLookup);
    ds.AddField(QStringLiteral("KoName"), TFieldType::ftString, 40, TFieldKind::fkLookup);
    ListLookupDataSet();
}

QString TDatModDataOperation::MastTableName(TTableNo mode)
{
    return TableName(mode).toString();
}

// Two lists share the methods below. A mode other than slHinmei means SHOPLIST, so the result can
// change between calls when FSelectListMode is changed.
QString TDatModDataOperation::ListTableName() const
{
    return FSelectListMode == slHinmei ? QStringLiteral("HINMEILIST") : QStringLiteral("SHOPLIST");
}

QString TDatModDataOperation::ListMasterTableName() const
{
    return FSelectListMode == slHinmei ? QStringLiteral("HINMEI") : QStringLiteral("SHOP");
}

// Opens a data set on a new statement. The old parameters are cleared first so that values of the
// previous statement do not linger. Text and values stay with the data set, which is why a plain
// Close and Open elsewhere runs the same query again.
void TDatModDataOperation::openSql(TClientDataSet& ds, const QString& sql, const QVariantHash& params)
{
    ds.Close();
    ds.SetCommandText(sql);
    ds.ClearParams();
    for (auto it = params.begin(); it != params.end(); ++it) ds.SetParam(it.key(), it.value());
    ds.Open();
}

void TDatModDataOperation::RefreshMaster()
{
    m_master->RefreshMaster();
}

// An edit or insert still in progress is cancelled rather than posted before the data set closes.
// Data sets that are not open are passed over, so a repeated call does no harm.
void TDatModDataOperation::AllClose()
{
    for (TClientDataSet* ds : {&SiwakeSql, &MasterSql, &ListSql, &OriginalSQL}) {
        if (!ds->Active()) continue;
        if (ds->State() != zk::ds::TDataSetState::dsBrowse) ds->Cancel();
        ds->Close();
    }
}

// ---------------------------------------------------------------------------
// The common course

std::vector<TDatModDataOperation::TStampedRow> TDatModDataOperation::collectRowNumbers(TClientDataSet& ds,
                                                                                       const TRowTest& test)
{
    std::vector<TStampedRow> rows;
    rows.reserve(200);
    // Looked up once before the loop. A data set without stamp columns yields empty variants for
    // user and time; DATANO is required.
    const zk::ds::TField* user = ds.FindField(QStringLiteral("UPDATEUSER"));
    const zk::ds::TField* time = ds.FindField(QStringLiteral("UPDATETIME"));
    const zk::ds::TField& dataNo = ds.FieldByName(QStringLiteral("DATANO"));
    ControlsOff off(ds);
    // Walks the data set with the test applied to the current row, so tests can read the fields
    // directly. The cursor ends up away from where it was, and the callers put it back.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        if (!test()) {
            // A test that asks the user sets FAborted to stop the walk. The flag is read after
            // either answer, so the row at which the user aborted is not taken.
            if (FAborded) break;
            continue;
        }
        if (FAborded) break;
        rows.push_back({dataNo.AsInteger(), user ? user->Value() : QVariant(), time ? time->Value() : QVariant()});
    }
    rows.shrink_to_fit();
    return rows;
}

// True for Yes alone. It is called once the rows are counted and before a transaction starts, so
// no transaction waits for the user's answer.
bool TDatModDataOperation::askBulkConfirm(int count)
{
    const QString text = QString::number(count) + QStringLiteral(" 件あります。") + u'\r' +
                         QStringLiteral("実行すると元には戻せません。") + u'\r' + QStringLiteral("実行していいですか？") +
                         u'\r' + u'\r' + QStringLiteral("注意）実行後抽出条件に一致しないデータは表示されなくなります。");
    return zk::prompt().ask(text, zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No},
                            zk::MsgButton::Yes) == zk::MsgButton::Yes;
}

// An invalid variant means there was no current row to return to.
void TDatModDataOperation::relocate(TClientDataSet& ds, const QVariant& dataNo)
{
    if (ds.Active() && dataNo.isValid()) ds.Locate(QStringLiteral("DATANO"), dataNo);
}

// Runs the query again and returns to the given row. The name tables are refreshed between Close
// and Open, so the lookups of the rows read next use current names.
void TDatModDataOperation::reopen(TClientDataSet& ds, const QVariant& dataNo)
{
    ds.Close();
    RefreshMaster();
    ds.Open();
    relocate(ds, dataNo);
}

// Writes one value into one column of the given rows, one UPDATE per row, inside the caller's
// transaction. Table and column go into the text and must come from the program's own names; the
// value is bound.
void TDatModDataOperation::execForEachRow(const QString& table, const QString& column, const QVariant& value,
                                          const std::vector<TStampedRow>& rows, bool checkStamp)
{
    zk::db::Query& q = m_dm.UniDirectionSql();
    QString sql = QStringLiteral("UPDATE %1 SET %2 = :NEWVALUE, %3 WHERE DATANO = :DATANO").arg(table, column, kStampSet);
    // The row is matched by the stamps it had when it was read, so a change made elsewhere since
    // then leaves nothing to update. IS NOT DISTINCT FROM treats two nulls as equal; a plain "="
    // would never match a row without a stamp.
    if (checkStamp) sql += QStringLiteral(" AND UPDATEUSER IS NOT DISTINCT FROM :OLDUSER"
                                          " AND UPDATETIME IS NOT DISTINCT FROM :OLDTIME");
    q.setSql(sql);
    q.prepare();
    // The same for every row: bound once. The parameters are found once; a
    // prepared statement keeps them, and their values, from row to row.
    q.param(QStringLiteral("NEWVALUE")).setValue(value);
    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
    zk::db::Param& dataNo = q.param(QStringLiteral("DATANO"));
    zk::db::Param* oldUser = checkStamp ? &q.param(QStringLiteral("OLDUSER")) : nullptr;
    zk::db::Param* oldTime = checkStamp ? &q.param(QStringLiteral("OLDTIME")) : nullptr;
    for (const TStampedRow& r : rows) {
        dataNo.setInt(r.DataNo);
        if (checkStamp) {
            oldUser->setValue(r.User);
            oldTime->setValue(r.Time);
        }
        // Exactly one row must change. Throwing makes the caller roll back the lot: if the second
        // of three rows was altered elsewhere, the first row's update is undone as well.
        if (q.execute() != 1) throw zk::ds::EUpdateError(zk::ds::RecordChangedMessage());
    }
}

// The change of the shown rows that pass a test as one statement, with the
// same guard as the row-by-row form: in the snapshot the caller started, the
// rows the journal's conditions and the test take must be exactly the rows
// collected, each with the stamps read with the journal; then the one UPDATE
// of those conditions must change that many rows. A row another program
// changed, deleted or moved since the journal was read fails the check; one
// it commits after the snapshot began fails the UPDATE (an update conflict).
// Unlike the row-by-row form, a row that came into the journal's conditions
// meanwhile refuses the change as well instead of being left out of it.
// False when the open journal's conditions are not known: the caller then
// goes row by row.
bool TDatModDataOperation::updateShownRowsAtOnce(const QString& setList, const QString& test,
                                                 const QVariantHash& params, const std::vector<TStampedRow>& rows)
{
    // The text is set by OpenSiwakeSql and describes the rows now in the journal, without the
    // ordering.
    if (m_siwakeShown.isEmpty()) return false;
    // The test is bracketed because it may hold an OR. Without the brackets, "shown AND KARICODE =
    // :MOTO OR KASICODE = :MOTO" would also take rows outside the journal's conditions.
    const QString where = QStringLiteral(" FROM SIWAKE WHERE ") + m_siwakeShown + QStringLiteral(" AND (") + test +
                          u')';
    // Serves both statements. A name from params that is missing in the text is skipped: :ATO
    // stands in the SET list, so the check has no such parameter, while the UPDATE has it.
    auto bind = [&](zk::db::Query& q) {
        for (auto it = m_siwakeShownParams.begin(); it != m_siwakeShownParams.end(); ++it)
            q.param(it.key()).setValue(it.value());
        // The test's values: those of the SET list are not in the check.
        for (auto it = params.begin(); it != params.end(); ++it)
            if (zk::db::Param* p = q.findParam(it.key())) p->setValue(it.value());
    };
    // The stamps as read, by row; the time as its date and time of day, which
    // compare without the time zone work of a QDateTime made for every row.
    struct TReadStamp {
        // Points into the caller's vector, which must stay unchanged while the map is in use.
        const TStampedRow* row = nullptr;
        QDate day;
        QTime time;
    };
    QHash<int, TReadStamp> read;
    read.reserve(qsizetype(rows.size()));
    for (const TStampedRow& r : rows) {
        const QDateTime t = r.Time.toDateTime();
        read.insert(r.DataNo, {&r, t.date(), t.time()});
    }
    {
        // Lives in a block of its own, so the check is finished and gone before the UPDATE is
        // prepared.
        zk::db::Query check(m_dm.MainConnection(), &m_dm.MainTransaction());
        check.setSql(QStringLiteral("SELECT DATANO, UPDATEUSER, CAST(UPDATETIME AS DATE), CAST(UPDATETIME AS TIME)") +
                     where);
        bind(check);
        check.open();
        size_t found = 0;
        while (check.next()) {
            // A number that was not collected means that a row has come into the conditions since
            // the journal was read; a different user means that the row was changed.
            const auto it = read.constFind(check.field(0).asInt());
            if (it == read.constEnd() || it->row->User.toString() != check.field(1).asString())
                throw zk::ds::EUpdateError(zk::ds::RecordChangedMessage());
            const QDate day = check.field(2).asDate();
            const QTime time = check.field(3).asTime();
            // A local time the clock skips reads back moved: compared as the journal holds it.
            if ((day != it->day || time != it->time) && it->row->Time.toDateTime() != QDateTime(day, time))
                throw zk::ds::EUpdateError(zk::ds::RecordChangedMessage());
            ++found;
        }
        // Extra rows were caught in the loop, so a difference here means that collected rows are
        // missing. With 10 collected and 9 found, one was deleted or no longer meets the
        // conditions.
        if (found != rows.size()) throw zk::ds::EUpdateError(zk::ds::RecordChangedMessage());
    }
    zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
    // Reuses the condition of the check word for word by cutting off its leading " FROM SIWAKE",
    // 12 characters, which leaves " WHERE ...". Both statements therefore pick their rows by the
    // same rule.
    q.setSql(QStringLiteral("UPDATE SIWAKE SET ") + setList + QStringLiteral(", ") + kStatementStampSet +
             where.mid(QStringLiteral(" FROM SIWAKE").size()));
    bind(q);
    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
    // A second count, this time of the rows really changed. A mismatch throws, and the caller's
    // rollback takes the whole statement back.
    if (q.execute() != rows.size()) throw zk::ds::EUpdateError(zk::ds::RecordChangedMessage());
    return true;
}

// The common path of the bulk changes: collect, confirm, write in one transaction, refresh. The
// test runs on the current row and may prompt; write gets the collected rows, at least one, and
// reports failure by throwing. The optional inPlace may bring the open data set up to date itself
// and return true; otherwise the query is run again.
void TDatModDataOperation::runBulk(TClientDataSet& ds, const TRowTest& test,
                                   const std::function<void(const std::vector<TStampedRow>&)>& write,
                                   zk::db::Isolation isolation,
                                   const std::function<bool(const QVariant& current)>& inPlace)
{
    if (!ds.Active()) return;
    // Reopening at the end discards edits that were not saved, so pending journal edits are saved
    // first, or the change is given up.
    if (&ds == &SiwakeSql && !keepSiwakeEdits()) return;
    WaitCursor wait;
    FAborded = false;
    // The position is kept as the row's number, which remains usable after the data set has been
    // closed and opened again.
    const QVariant current = ds.IsEmpty() ? QVariant() : ds.FieldByName(QStringLiteral("DATANO")).Value();
    std::vector<TStampedRow> rows = collectRowNumbers(ds, test);
    // After an abort nothing has been written and the query is still open, so going back to the
    // former row is enough. The two exits below do the same.
    if (FAborded) {
        relocate(ds, current);
        return;
    }
    if (rows.empty()) {
        zk::showMessage(kNoTarget, zk::MsgType::Information);
        relocate(ds, current);
        return;
    }
    if (!askBulkConfirm(int(rows.size()))) {
        relocate(ds, current);
        return;
    }
    // Set after Commit has returned. A failed commit therefore does not lead to the in-place
    // refresh, which would show values the database does not hold.
    bool committed = false;
    try {
        m_dm.StartTransaction(isolation);
        write(rows);
        m_dm.Commit();
        committed = true;
    } catch (const std::exception& e) {
        // The rollback comes before the message, so the transaction does not stay open while the
        // user reads it.
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
    }
    // Separate from the write: by now the change is committed, and an error while refreshing must
    // not be reported as a failed update. It falls through to the full reread.
    try {
        if (committed && inPlace && inPlace(current)) return;
    } catch (const std::exception&) {
        // What the query shows is no longer sure: read it again below.
    }
    reopen(ds, current);
}

// True when the caller may go on: nothing was pending, or the edits are saved. False when the user
// declines or saving fails.
bool TDatModDataOperation::keepSiwakeEdits()
{
    TClientDataSet& ds = SiwakeSql;
    // Finishes a row still being edited, so that ChangeCount takes it in.
    ds.CheckBrowseMode();
    if (ds.ChangeCount() == 0) return true;
    const QString text = QStringLiteral("保存していない変更があります。") + u'\r' +
                         QStringLiteral("変更を保存してから実行します。よろしいですか？");
    if (zk::prompt().ask(text, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) != zk::MsgButton::Yes)
        return false;
    return applySiwakeUpdates();
}

// ---------------------------------------------------------------------------
// Journal

void TDatModDataOperation::OpenSiwakeSql(const TSiwakeQueryArgs& a)
{
    // Builds the journal's SELECT from the filter and the sort column and opens it. Along with the
    // statement it records what the view shows in two other forms, which must agree with it:
    // m_siwakeShown, the condition updateShownRowsAtOnce repeats, and m_shownCodes, from which
    // staysShown tells whether a recoded row still belongs. A new kind of condition has to be
    // carried into them too.
    WaitCursor wait;
    ControlsOff off(SiwakeSql);
    SiwakeSql.Close();
    FShowCode = a.ShowCode;
    // When just the sorting changes, the conditions, their values and the recorded codes of the
    // last full call stay in force.
    if (!a.ChangeSortOnly) {
        FMainWhereSQL.clear();
        m_siwakeParams.clear();
        if (a.StartChecked && a.EndChecked) {
            FMainWhereSQL << QStringLiteral("  RECDATE >= :StartDate AND RECDATE <= :EndDate");
        } else if (a.StartChecked) {
            FMainWhereSQL << QStringLiteral("  RECDATE >= :StartDate");
        } else if (a.EndChecked) {
            FMainWhereSQL << QStringLiteral("  RECDATE <= :EndDate");
        }
        if (a.StartChecked) m_siwakeParams.insert(QStringLiteral("StartDate"), a.StartDate);
        if (a.EndChecked) m_siwakeParams.insert(QStringLiteral("EndDate"), a.EndDate);
        // Read before the next line of conditions is added, since it decides whether that line
        // needs a leading AND.
        const bool dateLine = !FMainWhereSQL.isEmpty();
        QStringList conds;
        // Codes of 0 or less mean that this side is not filtered.
        if (a.KariCode > 0) {
            conds << QStringLiteral("(KARICODE = :KariCode)");
            m_siwakeParams.insert(QStringLiteral("KariCode"), a.KariCode);
        }
        if (a.KasiCode > 0) {
            conds << QStringLiteral("(KASICODE = :KasiCode)");
            m_siwakeParams.insert(QStringLiteral("KasiCode"), a.KasiCode);
        }
        struct N {
            const QString& text;
            const char* column;
            const char* table;
            TTableNo no;
            const char* param;
        };
        // The numbers 4, 5 and 6 are the table numbers GetMasterCodeByName expects for the same
        // three tables.
        const N names[] = {{a.HinmeiText, "HINMEICODE", "HINMEI", 4, "HinmeiName"},
                           {a.ShopText, "SHOPCODE", "SHOP", 5, "ShopName"},
                           {a.PersonText, "PERSONCODE", "PERSON", 6, "PersonName"}};
        for (const N& n : names) {
            if (noFilterText(n.text)) continue;
            const QString col = QLatin1String(n.column);
            const QString param = QLatin1String(n.param);
            // Mode 0 turns the name into its code once, here, and compares codes. The other modes
            // search the names in a sub-select: "abc" becomes "%abc%" in mode 2 and "abc%"
            // otherwise.
            if (a.LikeMode == 0) {
                conds << QStringLiteral("(%1 = :%2)").arg(col, param);
                m_siwakeParams.insert(param, GetMasterCodeByName(m_dm, n.no, n.text));
            } else {
                // "%" and "_" typed by the user keep their pattern meaning here.
                conds << QStringLiteral("(%1 IN (SELECT CODE FROM %2 WHERE NAME Like :%3 AND DELETED = False))")
                             .arg(col, QLatin1String(n.table), param);
                m_siwakeParams.insert(param, (a.LikeMode == 2 ? QStringLiteral("%") : QString()) + n.text +
                                                 QStringLiteral("%"));
            }
        }
        m_shownCodes.kari = a.KariCode > 0 ? a.KariCode : 0;
        m_shownCodes.kasi = a.KasiCode > 0 ? a.KasiCode : 0;
        m_shownCodes.pickUp = a.PickUp;
        // True when more conditions were collected than the code filters account for, which means
        // that a name filter is among them. With a KARICODE filter and a shop text there are 2
        // conditions against 1 code, so it is true.
        m_shownCodes.names = conds.size() > (m_shownCodes.kari ? 1 : 0) + (m_shownCodes.kasi ? 1 : 0);
        if (!conds.isEmpty()) {
            // The conditions are joined into one bracket, and excluding negates the bracket as a
            // whole: NOT (A AND B) keeps a row that fails either one. The dates stay outside, so
            // excluding still works within the chosen period.
            QString line = dateLine ? QStringLiteral("    AND ") : QString();
            line += a.PickUp ? QStringLiteral("    (") : QStringLiteral("NOT (");
            line += conds.join(QStringLiteral(" AND ")) + u')';
            FMainWhereSQL << line;
        }
    }

    // Qualified: the name tables joined for sorting share some column names.
    QString select = QStringLiteral("SELECT SIWAKE.DATANO,SIWAKE.RECDATE,SIWAKE.KARICODE,SIWAKE.KASICODE,"
                                    "SIWAKE.QUANTITY,SIWAKE.KINGAKU,SIWAKE.ZEIRITU,SIWAKE.HINMEICODE,SIWAKE.SHOPCODE,"
                                    "SIWAKE.PERSONCODE,SIWAKE.RESERVED,SIWAKE.BIKOU,SIWAKE.UPDATEUSER,SIWAKE.UPDATETIME");
    // Maps a lookup field used for sorting to its code column and name table. The lookup fields do
    // not exist in the database, so their names cannot go into ORDER BY.
    static const struct {
        const char* field;
        const char* column;
        const char* table;
    } nameCols[] = {{"KariName", "KARICODE", "Himoku"},
                    {"KasiName", "KASICODE", "Himoku"},
                    {"HinmeiName", "HINMEICODE", "Hinmei"},
                    {"ShopName", "SHOPCODE", "Shop"},
                    {"PersonName", "PERSONCODE", "Person"}};
    QString join, joinCond, joinTable, joinColumn, order = QStringLiteral("ORDER BY ") + FMainColName;
    for (const auto& n : nameCols) {
        if (FMainColName.compare(QLatin1String(n.field), Qt::CaseInsensitive) != 0) continue;
        // With codes shown the text begins with the code, so sorting by the code column fits what
        // the user sees and needs no join.
        if (FShowCode) {
            order = QStringLiteral("ORDER BY ") + QLatin1String(n.column);
        } else {
            // Sorting by name joins the name table as M. The join also drops journal rows whose
            // code has no entry there, which the EXISTS further down repeats for m_siwakeShown.
            select += QStringLiteral(",M.NAME");
            join = QStringLiteral(", ") + QLatin1String(n.table) + QStringLiteral(" M");
            joinCond = QStringLiteral(" (%1 = M.CODE)").arg(QLatin1String(n.column));
            joinTable = QLatin1String(n.table);
            joinColumn = QLatin1String(n.column);
            order = QStringLiteral("ORDER BY M.NAME");
        }
    }
    if (FMainDESC) order += QStringLiteral(" DESC");
    QStringList lines{select, QStringLiteral("FROM SIWAKE") + join, QStringLiteral("WHERE "),
                      QStringLiteral("    SIWAKE.DELETED = False")};
    // Without Conditional the stored conditions are kept for a later call but left out of this
    // query, and so are their parameters.
    const bool applyConds = a.Conditional && !FMainWhereSQL.isEmpty();
    if (applyConds) lines << QStringLiteral("AND") << FMainWhereSQL;
    if (!joinCond.isEmpty()) lines << QStringLiteral("AND") << joinCond;
    lines << order;
    m_siwakeStatement = lines.join(u'\n');
    QVariantHash params;
    if (applyConds) params = m_siwakeParams;
    // The same rows as the query, written without a join so that it can serve as the WHERE of an
    // UPDATE on SIWAKE alone.
    m_siwakeShown = QStringLiteral("SIWAKE.DELETED = False");
    if (applyConds) m_siwakeShown += QStringLiteral(" AND (") + FMainWhereSQL.join(u'\n') + u')';
    if (!joinTable.isEmpty())
        m_siwakeShown += QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 M WHERE M.CODE = SIWAKE.%2)").arg(joinTable, joinColumn);
    m_siwakeShownParams = params;
    m_shownCodes.applied = applyConds;
    openSql(SiwakeSql, m_siwakeStatement, params);
}

void TDatModDataOperation::SiwakeHimokuChangeExecute(int MotoCode, int AtoCode, bool CheckKasi, bool CheckKari)
{
    // Replaces one code by another in KARICODE, KASICODE or both over the shown journal. The test
    // run by runBulk also notes which side of each row matched; the write step tries a single
    // statement and falls back to row-by-row updates; the last step patches the open journal
    // instead of rereading it when that gives the same view.
    if (!CheckKari && !CheckKasi) return;
    TClientDataSet& ds = SiwakeSql;
    if (!ds.Active()) return;
    // Row numbers by side: kari and kasi hold the rows whose column had the old code, leaving
    // holds the rows the filter no longer shows after the change. One row can be in both of the
    // first two.
    QSet<int> kari, kasi, leaving;
    // Looked up once: the test runs on every row of the journal.
    const zk::ds::TField& kariField = ds.FieldByName(QStringLiteral("KARICODE"));
    const zk::ds::TField& kasiField = ds.FieldByName(QStringLiteral("KASICODE"));
    const zk::ds::TField& dataNo = ds.FieldByName(QStringLiteral("DATANO"));
    // The journal is brought up to date in place when the new codes tell
    // which rows stay and where: not when it is sorted by a side that
    // changes (the rows would move among others of the new code).
    auto sortsBy = [&](const char* name, const char* column) {
        return FMainColName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0 ||
               FMainColName.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
    };
    // A sort by the side that is left alone does no harm: with the journal sorted by KariName and
    // just KASICODE changing, the rows keep their order and can be patched where they stand.
    bool inPlace = !(CheckKari && sortsBy("KariName", "KARICODE")) && !(CheckKasi && sortsBy("KasiName", "KASICODE"));
    bool atOnce = false;
    // Counts rows, not matches, so a row changed on both sides counts once. It is later compared
    // with the size of leaving.
    int taken = 0;
    QVariant stampUser, stampTime;
    runBulk(
        ds,
        [&] {
            const int oldKari = kariField.AsInteger(), oldKasi = kasiField.AsInteger();
            const bool k = CheckKari && oldKari == MotoCode;
            const bool s = CheckKasi && oldKasi == MotoCode;
            if (k || s) {
                const int no = dataNo.AsInteger();
                if (k) kari.insert(no);
                if (s) kasi.insert(no);
                ++taken;
                if (inPlace) {
                    // Asked with the codes the row will have: the new code on a matching side, the
                    // present one on the other. A single undecided row is enough to give up the
                    // in-place refresh.
                    const std::optional<bool> stays = staysShown(k ? AtoCode : oldKari, s ? AtoCode : oldKasi);
                    if (!stays) inPlace = false;
                    else if (!*stays) leaving.insert(no);
                }
            }
            return k || s;
        },
        [&](const std::vector<TStampedRow>& rows) {
            // Both passes in one statement: the SET list reads the values the
            // row had before it, so a row of both sides gets both codes.
            QString set, test;
            if (CheckKari && CheckKasi) {
                set = QStringLiteral("KARICODE = IIF(KARICODE = :MOTO, :ATO, KARICODE), "
                                     "KASICODE = IIF(KASICODE = :MOTO, :ATO, KASICODE)");
                // With MOTO 105 and ATO 110, a row holding 105 on both sides meets the test once
                // and ends with 110 on both.
                test = QStringLiteral("KARICODE = :MOTO OR KASICODE = :MOTO");
            } else {
                const QString column = CheckKari ? QStringLiteral("KARICODE") : QStringLiteral("KASICODE");
                set = column + QStringLiteral(" = :ATO");
                test = column + QStringLiteral(" = :MOTO");
            }
            // Rows edited in the grid and not saved were taken by their shown
            // values, which the book does not hold: those go row by row.
            const QVariantHash codes{{QStringLiteral("MOTO"), MotoCode}, {QStringLiteral("ATO"), AtoCode}};
            // A changed row makes updateShownRowsAtOnce throw instead of returning false, so a
            // conflict ends the whole change and does not slip into the row-by-row path.
            if (ds.ChangeCount() == 0 && updateShownRowsAtOnce(set, test, codes, rows)) {
                atOnce = true;
                // One statement gives every row the same stamp: read from one
                // row, before the commit, so the rows' old versions are left
                // alone until the next read of them.
                zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
                q.setSql(QStringLiteral("SELECT UPDATEUSER, UPDATETIME FROM SIWAKE WHERE DATANO = :DATANO"));
                // The list has at least one row here, because runBulk stops before writing when
                // nothing was collected.
                q.param(QStringLiteral("DATANO")).setInt(rows.front().DataNo);
                q.open();
                if (q.next()) {
                    stampUser = q.field(0).asString();
                    stampTime = q.field(1).asDateTime();
                }
                return;
            }
            // Splits the rows by pass. If row 1 matches in KARICODE, row 2 in KASICODE and row 3
            // in both, first is {1, 3}, second {2} and secondAgain {3}.
            std::vector<TStampedRow> first, second, secondAgain;
            for (const TStampedRow& r : rows) {
                const bool k = kari.contains(r.DataNo);
                const bool s = kasi.contains(r.DataNo);
                if (k) first.push_back(r);
                // A row both passes touch is compared once, in the first.
                if (s) (k ? secondAgain : second).push_back(r);
            }
            if (CheckKari) execForEachRow(QStringLiteral("SIWAKE"), QStringLiteral("KARICODE"), AtoCode, first, true);
            if (CheckKasi) {
                execForEachRow(QStringLiteral("SIWAKE"), QStringLiteral("KASICODE"), AtoCode, second, true);
                // No stamp check here: the first pass, in this same transaction, has already given
                // these rows a new stamp, and the one read with the journal would no longer match.
                execForEachRow(QStringLiteral("SIWAKE"), QStringLiteral("KASICODE"), AtoCode, secondAgain, false);
            }
        },
        zk::db::Isolation::Snapshot,
        [&](const QVariant& current) {
            // Patching needs the single statement, whose one stamp holds for the changed rows. The
            // row-by-row form runs a statement per row, so one stamp cannot be assumed for them.
            if (!inPlace || !atOnce || !stampTime.isValid()) return false;
            showRecodedRows(ds, kari, kasi, leaving, taken, AtoCode, stampUser, stampTime);
            // The former row may be among those dropped; the cursor then goes to the first row.
            if (!current.isValid() || !ds.Locate(QStringLiteral("DATANO"), current)) ds.First();
            return true;
        });
}

// Tells whether a row that was shown before still belongs to the journal with the given codes. An
// empty result means that the recorded filter cannot decide it.
std::optional<bool> TDatModDataOperation::staysShown(int kari, int kasi) const
{
    const TShownCodes& c = m_shownCodes;
    // Without a condition on either code, changing the codes cannot move a row in or out of the
    // view.
    if (!c.applied || (c.kari == 0 && c.kasi == 0)) return true;
    // A filter code of 0 sets no condition on that side and counts as met.
    const bool codesMet = (c.kari == 0 || kari == c.kari) && (c.kasi == 0 || kasi == c.kasi);
    // Selecting: the row met every condition before, so the others still hold.
    if (c.pickUp) return codesMet;
    // Excluding: the row is shown while some condition fails.
    if (!codesMet) return true;
    // The code part of the excluded combination is now met, so the row is hidden unless a name
    // condition fails, and the names are not at hand here. Without name conditions the row leaves:
    // when code 105 is excluded, a row changed from 103 to 105 disappears.
    if (c.names) return std::nullopt;
    return false;
}

// Patches the open journal after a committed change: new codes and stamps go into the rows that
// stay, and the rows in leaving are removed. The stamps matter as much as the codes, because the
// next bulk change compares them with the database.
void TDatModDataOperation::showRecodedRows(TClientDataSet& ds, const QSet<int>& kari, const QSet<int>& kasi,
                                           const QSet<int>& leaving, int taken, int ato, const QVariant& user,
                                           const QVariant& time)
{
    using TFieldValue = TClientDataSet::TFieldValue;
    zk::ds::TField& dataNo = ds.FieldByName(QStringLiteral("DATANO"));
    zk::ds::TField& kariField = ds.FieldByName(QStringLiteral("KARICODE"));
    zk::ds::TField& kasiField = ds.FieldByName(QStringLiteral("KASICODE"));
    zk::ds::TField& userField = ds.FieldByName(QStringLiteral("UPDATEUSER"));
    zk::ds::TField& timeField = ds.FieldByName(QStringLiteral("UPDATETIME"));
    ControlsOff off(ds);
    // The values are the book's own now, not edits to save.
    const zk::ds::TUnlogged unlogged(ds);
    // When the rows taken all leave the view there is nothing to patch, and the walk over the
    // journal is spared.
    if (leaving.size() < taken) {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int no = dataNo.AsInteger();
            const bool k = kari.contains(no), s = kasi.contains(no);
            if ((!k && !s) || leaving.contains(no)) continue;
            // Room for the two stamps and at most two codes; n counts the slots in use, and the
            // span passes on just those.
            TFieldValue values[4] = {{&userField, user}, {&timeField, time}};
            size_t n = 2;
            if (k) values[n++] = {&kariField, ato};
            if (s) values[n++] = {&kasiField, ato};
            ds.SetCurrentValues(std::span<const TFieldValue>(values, n));
        }
    }
    // Rows are dropped after the walk, so that the loop does not run over a data set that shrinks
    // under it.
    if (!leaving.isEmpty())
        ds.DropRows([&](const zk::ds::TRecordRef& r) { return leaving.contains(r.Value(dataNo).toInt()); });
}

// Puts AtoCode into the column chosen by FMasterState for the shown rows. With UseMotoCode just
// the rows holding MotoCode are taken; without it, every shown row is.
void TDatModDataOperation::SiwakeHinmeiShopPersonChangeExecute(int MotoCode, int AtoCode, bool UseMotoCode)
{
    TTableNo table;
    QString column;
    switch (FMasterState) {
    case TMasterState::msHinmei: table = 4, column = QStringLiteral("HINMEICODE"); break;
    case TMasterState::msShop: table = 5, column = QStringLiteral("SHOPCODE"); break;
    case TMasterState::msPerson: table = 6, column = QStringLiteral("PERSONCODE"); break;
    default: return;
    }
    // The old code is checked when it is used as a filter, so a mistyped number is reported as
    // such and not as an empty selection.
    if (UseMotoCode && !ExistsMasterCode(m_dm, table, MotoCode)) {
        zk::showMessage(QStringLiteral("該当する変換元コードは存在しません。"), zk::MsgType::Information);
        return;
    }
    // The new code must exist in either case, or the rows would point to a name that is not there.
    if (!ExistsMasterCode(m_dm, table, AtoCode)) {
        zk::showMessage(QStringLiteral("該当する変換後コードは存在しません。"), zk::MsgType::Information);
        return;
    }
    TClientDataSet& ds = SiwakeSql;
    runBulk(
        ds, [&] { return !UseMotoCode || ds.FieldByName(column).AsInteger() == MotoCode; },
        [&](const std::vector<TStampedRow>& rows) {
            execForEachRow(QStringLiteral("SIWAKE"), column, AtoCode, rows, true);
        });
}

// Sets one amount or one quantity in every shown row; the test accepts them all. Which column is
// written depends on FMasterState, and in other states the call does nothing.
void TDatModDataOperation::SiwakeKingakuExecute(double Quantity, zk::Currency Gaku)
{
    QString column;
    QVariant value;
    if (FMasterState == TMasterState::msKingaku) {
        column = QStringLiteral("KINGAKU");
        value = QVariant::fromValue(Gaku);
    } else if (FMasterState == TMasterState::msQuantity) {
        column = QStringLiteral("QUANTITY");
        value = Quantity;
    } else {
        return;
    }
    runBulk(
        SiwakeSql, [] { return true; },
        [&](const std::vector<TStampedRow>& rows) { execForEachRow(QStringLiteral("SIWAKE"), column, value, rows, true); });
}

void TDatModDataOperation::ApplySiwakeUpdates()
{
    applySiwakeUpdates();
}

// False when the edits could not be written (shown; they stay pending).
bool TDatModDataOperation::applySiwakeUpdates()
{
    // An inactive journal or one without changes counts as saved. Otherwise the edits are written
    // in one transaction and the journal is read again at the same row.
    TClientDataSet& ds = SiwakeSql;
    if (!ds.Active()) return true;
    ds.CheckBrowseMode();
    if (ds.ChangeCount() == 0) return true;
    const QVariant current = ds.IsEmpty() ? QVariant() : ds.FieldByName(QStringLiteral("DATANO")).Value();
    try {
        m_dm.StartTransaction();
        m_dm.RemakeApplyData(ds, 2, QStringLiteral("DATANO"));
        // The provider gets a delta taken from the data set, and the data set's own change log is
        // merged after the commit. If a step before that fails, the log is untouched and the user
        // can try to save again.
        zk::ds::TDeltaDataSet delta = ds.Delta();
        m_siwakePrv->ApplyUpdates(delta, 0);
        m_dm.Commit();
        ds.MergeChangeLog();
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
        return false;
    }
    reopen(ds, current);
    return true;
}

// ---------------------------------------------------------------------------
// Name tables

void TDatModDataOperation::SetMastTblSql(const QString& NameText, const QString& AimaiText, int LikeMode)
{
    // Opens the name table selected by FMastTblMode, filtered by the two texts. The statement and
    // its values are kept in members, because inserting, merging and cleaning up open the same
    // view again through openSql.
    const QString table = MastTableName(FMastTblMode);
    m_masterPrv->SetUpdateTableName(table);
    QStringList lines{QStringLiteral("SELECT *"), QStringLiteral("FROM ") + table, QStringLiteral("WHERE"),
                      QStringLiteral("     CODE > 100"), QStringLiteral(" AND SYSTEM <> True"),
                      QStringLiteral(" AND DELETED = False")};
    QVariantHash params;
    // Adds one text condition; an empty text adds none. In mode 0 the text must match exactly, in
    // mode 2 it may stand anywhere, and in other modes at the start. The escape clause has to
    // follow its parameter directly.
    auto cond = [&](const QString& text, const char* column, const char* param) {
        if (text.isEmpty()) return;
        const QString c = QLatin1String(column), p = QLatin1String(param);
        if (LikeMode == 0) {
            lines << QStringLiteral(" AND %1 = :%2").arg(c, p);
            params.insert(p, text);
        } else {
            QString escape;
            params.insert(p, escapedLike(text, LikeMode == 2, escape));
            lines << QStringLiteral(" AND %1 LIKE :%2%3").arg(c, p, escape);
        }
    };
    cond(NameText, "NAME", "NameText");
    cond(AimaiText, "AIMAI", "AimaiText");
    lines << QStringLiteral("ORDER BY ") + FSortName + (FDESC ? QStringLiteral(" DESC") : QString());
    m_masterStatement = lines.join(u'\n');
    m_masterParams = params;
    openSql(MasterSql, m_masterStatement, params);
    // Looked for rather than assumed, as the columns come from a SELECT * over different tables.
    if (zk::ds::TField* v = MasterSql.FindField(QStringLiteral("VISIBLE")))
        v->SetDisplayValues(QStringLiteral("○;×"));
    if (zk::ds::TField* z = MasterSql.FindField(QStringLiteral("ZEIATUKAI"))) {
        z->OnGetText = [](zk::ds::TField& f, QString& text, bool) {
            static const QStringList captions{QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税"),
                                              QStringLiteral("無指定")};
            // The lowest seven bits select the caption, so 1 and 129 both show the second one.
            // Numbers outside the list give an empty text, because QStringList::value returns a
            // default there.
            text = f.IsNull() ? QString() : captions.value(f.AsInteger() & 0x7f);
        };
        // The way back from typed text: the full caption, the short form of the two tax words or
        // the digit is accepted. Other input becomes 0, the first caption.
        z->OnSetText = [](zk::ds::TField& f, const QString& text) {
            const QString t = text.trimmed();
            int v = 0;
            if (t == QStringLiteral("内税") || t == QStringLiteral("内") || t == QStringLiteral("1")) v = 1;
            else if (t == QStringLiteral("外税") || t == QStringLiteral("外") || t == QStringLiteral("2")) v = 2;
            else if (t == QStringLiteral("無指定") || t == QStringLiteral("3")) v = 3;
            f.SetAsInteger(v);
        };
    }
    // Comes after the open, when the fields of the selected table are known.
    SetFieldDisplayLabels(MasterSql);
}

// Selecting from the one-row table with EXISTS returns one row or none, however often the code
// occurs. Rows marked as deleted count as well, which is why the refusals say "is or was used".
// The shared query is closed before returning, so the caller can set its next statement.
bool TDatModDataOperation::isCodeUsed(const QString& table, const QString& column, int code)
{
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE\n    EXISTS (SELECT * FROM %1 WHERE %2 = :CODE)")
                 .arg(table, column));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    const bool used = q.next();
    q.close();
    return used;
}

// Decides whether the current name row may be deleted and clears its pick-list entries. Returning
// normally means yes; a refusal leaves through Abort as an EAbort. It reads CODE and NAME from the
// current row, so callers must stand on the row they mean to delete. The grid's delete event,
// MasterDelete, the clean-up and the merge use it.
void TDatModDataOperation::masterBeforeDelete()
{
    TClientDataSet& ds = MasterSql;
    const int code = ds.FieldByName(QStringLiteral("CODE")).AsInteger();
    const QString name = ds.FieldByName(QStringLiteral("NAME")).AsString();
    const TTableNo mode = FMastTblMode;
    const QString column = codeColumn(mode);
    // Does not return: Abort throws, so the checks below need no branch after a refusal. In
    // automatic mode the refusal is silent and the loop moves on to the next name.
    auto refuse = [&](const QString& message) {
        if (!FAutoDeleteMode) zk::showMessage(message, zk::MsgType::Warning);
        zk::ds::Abort();
    };
    const QString usedInBook = QStringLiteral("家計簿で使用されているか、使用されていたので削除できません。");
    if (isCodeUsed(QStringLiteral("SIWAKE"), column, code)) refuse(usedInBook);
    // SIWAKE_HEADER is searched for shop codes alone.
    if (mode == 5 && isCodeUsed(QStringLiteral("SIWAKE_HEADER"), column, code)) refuse(usedInBook);
    if (isCodeUsed(QStringLiteral("RESERVELIST"), column, code))
        refuse(QStringLiteral("予約のページで使用されているか、使用されていたので削除できません。"));
    if (FAutoDeleteMode && !FYesAll) {
        const zk::MsgButton b = zk::prompt().ask(
            QStringLiteral("コード: %1    %2 : %3  を削除してよろしいですか？ ").arg(code).arg(tableWord(mode), name),
            zk::MsgType::Information,
            {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Abort, zk::MsgButton::YesToAll}, zk::MsgButton::Yes);
        if (b == zk::MsgButton::Abort) {
            // No and Abort both end in an EAbort; this flag lets the loop in
            // MasterDeleteNonUseExecute tell skipping one name from stopping the run.
            FAborded = true;
            zk::ds::Abort();
        }
        if (b == zk::MsgButton::YesToAll) FYesAll = true;
        else if (b != zk::MsgButton::Yes) zk::ds::Abort();
    }
    if (mode == 4 || mode == 5) {
        const QString list = mode == 4 ? QStringLiteral("HinmeiList") : QStringLiteral("ShopList");
        if (isCodeUsed(list, QStringLiteral("OYACODE"), code) || isCodeUsed(list, QStringLiteral("KOCODE"), code)) {
            // In automatic mode the pick-list entries go without a further question.
            if (!FAutoDeleteMode &&
                !zk::confirmYesNo(QStringLiteral("選択肢に登録されいますが、削除してよろしいですか")))
                zk::ds::Abort();
            zk::db::Query& q = m_dm.UniDirectionSql();
            // These rows are really removed, in contrast to the name itself, which is just marked.
            q.setSql(QStringLiteral("DELETE FROM %1\nWHERE (OYACODE = :CODE) OR (KOCODE = :CODE)").arg(list));
            q.param(QStringLiteral("CODE")).setInt(code);
            q.execute();
        }
    }
}

// Marks a name as deleted in the table FMastTblMode stands for at the time of the call. The row
// remains, so records that carry the code can still be resolved.
void TDatModDataOperation::masterSoftDelete(int code)
{
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.setSql(QStringLiteral("UPDATE %1 SET DELETED = True, %2 WHERE CODE = :CODE")
                 .arg(MastTableName(FMastTblMode), kStampSet));
    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
    q.param(QStringLiteral("CODE")).setInt(code);
    q.execute();
}

// Deletes the current name through direct statements instead of the data set's own delete, then
// runs the query again.
void TDatModDataOperation::MasterDelete()
{
    TClientDataSet& ds = MasterSql;
    if (!ds.Active() || ds.IsEmpty()) return;
    // The checks, the pick-list removal and the mark go in one transaction.
    try {
        m_dm.StartTransaction();
        masterBeforeDelete();
        masterSoftDelete(ds.FieldByName(QStringLiteral("CODE")).AsInteger());
        m_dm.Commit();
    } catch (const zk::ds::EAbort&) {
        // A refusal has been shown, or was the user's own choice, so it ends without an error
        // message. The rollback closes the transaction opened above.
        rollBackQuietly(m_dm);
        return;
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
    }
    ds.Close();
    ds.Open();
}

// Asks for a name and adds it if it is new; a name that exists is reported with its code and not
// added twice.
void TDatModDataOperation::MasterInsert()
{
    const TTableNo mode = FMastTblMode;
    if (mode < 4 || mode > 6) return;
    const std::optional<QString> name =
        AskNewName(QStringLiteral("新規作成"), tableWord(mode) + QStringLiteral("を入力してください。"));
    if (!name || name->isEmpty()) return;
    int code = AskMasterCode(m_dm, mode, *name);
    // -1 means that the name has no code yet.
    if (code == -1) {
        try {
            m_dm.StartTransaction();
            code = GetOrAddMasterCode(m_dm, mode, *name, true);
            m_dm.Commit();
        } catch (const std::exception& e) {
            rollBackQuietly(m_dm);
            ShowUpdateError(e);
            return;
        }
        zk::showMessage(QStringLiteral("コード： ") + QString::number(code) + QStringLiteral("で登録しました。") + u'\r' +
                            QStringLiteral("抽出条件によっては現在のリストには表示されないことがあります。"),
                        zk::MsgType::Information);
    } else {
        zk::showMessage(QStringLiteral("コード： ") + QString::number(code) + QStringLiteral("で既に登録済みです。"),
                        zk::MsgType::Information);
    }
    // Read again in both cases, so the cursor can go to the code if the current filter shows it.
    openSql(MasterSql, m_masterStatement, m_masterParams);
    if (!MasterSql.IsEmpty()) MasterSql.Locate(QStringLiteral("CODE"), code);
}

// Goes through the shown names and marks those that are not in use, asking for each until the user
// answers Yes to all. The run is one transaction: it is committed as a whole or, after Abort or an
// error, undone as a whole.
void TDatModDataOperation::MasterDeleteNonUseExecute()
{
    const TTableNo mode = FMastTblMode;
    if (mode < 4 || mode > 6 || !MasterSql.Active()) return;
    if (!zk::confirmYesNo(QStringLiteral("表示されているデータの内、\r家計簿データで使用していない ") + tableWord(mode) +
                          QStringLiteral(" を自動的に削除します。\r実行しますか？")))
        return;
    const QString sortName = FSortName;
    const bool desc = FDESC;
    FYesAll = false;
    FAborded = false;
    int count = 0;
    FAutoDeleteMode = true;
    // Resets the flag when an exception leaves the method; if it stayed on, later deletes by hand
    // would be refused without a message.
    struct Restore {
        TDatModDataOperation& m;
        ~Restore() { m.FAutoDeleteMode = false; }
    } restore{*this};
    bool aborted = false;
    try {
        m_dm.StartTransaction();
        // The shown rows in code order (the statement sorted by code).
        std::vector<int> codes;
        {
            ControlsOff off(MasterSql);
            for (MasterSql.First(); !MasterSql.Eof(); MasterSql.Next())
                codes.push_back(MasterSql.FieldByName(QStringLiteral("CODE")).AsInteger());
        }
        std::sort(codes.begin(), codes.end());
        for (int code : codes) {
            if (FAborded) break;
            // masterBeforeDelete works on the current row, so the cursor must stand on this code
            // before the call.
            if (!MasterSql.Locate(QStringLiteral("CODE"), code)) continue;
            // A refused name throws EAbort and is passed over without being counted; other errors
            // go to the outer handler and end the run.
            try {
                masterBeforeDelete();
                masterSoftDelete(code);
                ++count;
            } catch (const zk::ds::EAbort&) {
            }
        }
        if (FAborded) {
            // Nothing of an aborted run stays.
            aborted = true;
            // Marks set before the user chose Abort are taken back too.
            m_dm.RollBack();
        } else {
            m_dm.Commit();
        }
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
        aborted = true;
    }
    FAutoDeleteMode = false;
    FSortName = sortName;
    FDESC = desc;
    openSql(MasterSql, m_masterStatement, m_masterParams);
    if (!aborted) zk::showMessage(QString::number(count) + QStringLiteral("件 削除しました。"), zk::MsgType::Information);
}

// Moves every reference from one code to another in one statement. Rows marked as deleted are
// included, and they must be: isCodeUsed counts them and would otherwise refuse to delete the
// merged name. Changing no row is no error.
void TDatModDataOperation::replaceCodeInTable(const QString& table, const QString& column, int from, int to)
{
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.setSql(QStringLiteral("UPDATE %1\nSET %2 = :TOCODE, %3\nWHERE %2 = :FROMCODE").arg(table, column, kStampSet));
    q.param(QStringLiteral("TOCODE")).setInt(to);
    q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
    q.param(QStringLiteral("FROMCODE")).setInt(from);
    q.execute();
}

// Merges the chosen names into ToCode: references in the book and the pick lists move to it,
// duplicates that arise are cleaned up, and the old names are marked as deleted, all in one
// transaction.
void TDatModDataOperation::MasterTougouExecute(int ToCode)
{
    const TTableNo mode = FMastTblMode;
    if (mode < 4 || mode > 6 || !MasterSql.Active()) return;
    if (!ExistsMasterCode(m_dm, mode, ToCode)) {
        zk::showMessage(QStringLiteral("該当する統合コードは存在しません。"), zk::MsgType::Information);
        return;
    }
    FYesAll = false;
    std::vector<int> taken;
    {
        ControlsOff off(MasterSql);
        for (MasterSql.First(); !MasterSql.Eof(); MasterSql.Next()) {
            const int code = MasterSql.FieldByName(QStringLiteral("CODE")).AsInteger();
            // The target may be among the shown names; it must not be merged into itself and then
            // deleted.
            if (code == ToCode) continue;
            if (!FYesAll) {
                const zk::MsgButton b = zk::prompt().ask(
                    QStringLiteral("%1: %2 を処理してよろしいですか？ ")
                        .arg(code)
                        .arg(MasterSql.FieldByName(QStringLiteral("NAME")).AsString()),
                    zk::MsgType::Information,
                    {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Abort, zk::MsgButton::YesToAll},
                    zk::MsgButton::Yes);
                // Nothing is written while the questions run, so leaving here changes no data.
                if (b == zk::MsgButton::Abort) return;
                if (b == zk::MsgButton::YesToAll) FYesAll = true;
                else if (b != zk::MsgButton::Yes) continue;
            }
            taken.push_back(code);
        }
    }
    if (taken.empty()) return;
    try {
        m_dm.StartTransaction();
        struct T {
            TTableNo mode;
            const char* table;
        };
        // Which tables hold which kind of code. A table that gains such a column has to be added
        // here, or its rows would keep the old code after a merge.
        static const T tables[] = {{4, "SIWAKE"},      {4, "RESERVELIST"},   {4, "GETUDO_UNIQUE"},
                                   {5, "SIWAKE"},      {5, "SIWAKE_HEADER"}, {5, "RESERVELIST"},
                                   {6, "SIWAKE"},      {6, "RESERVELIST"}};
        const QString column = codeColumn(mode);
        const QString list = mode == 4 ? QStringLiteral("HINMEILIST") : QStringLiteral("SHOPLIST");
        for (int code : taken) {
            for (const T& t : tables)
                if (t.mode == mode) replaceCodeInTable(QLatin1String(t.table), column, code, ToCode);
            if (mode != 6) {
                replaceCodeInTable(list, QStringLiteral("OYACODE"), code, ToCode);
                replaceCodeInTable(list, QStringLiteral("KOCODE"), code, ToCode);
            }
        }
        // Replacing codes can make entries equal. With the entries (101, 0, 205) and (101, 0,
        // 206), merging 206 into 205 leaves two rows (101, 0, 205).
        if (mode != 6) DeleteDuplicateListRows(list);
        // Together with automatic mode this keeps masterBeforeDelete from asking again about names
        // the user has already approved.
        FYesAll = true;
        FAborded = false;
        FAutoDeleteMode = true;
        struct Restore {
            TDatModDataOperation& m;
            ~Restore() { m.FAutoDeleteMode = false; }
        } restore{*this};
        // The names are no longer used: only the pick-list removal and the mark remain.
        for (int code : taken) {
            if (!MasterSql.Locate(QStringLiteral("CODE"), code)) continue;
            try {
                masterBeforeDelete();
                masterSoftDelete(code);
            } catch (const zk::ds::EAbort&) {
            }
        }
        m_dm.Commit();
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
    }
    FAutoDeleteMode = false;
    openSql(MasterSql, m_masterStatement, m_masterParams);
}

// ---------------------------------------------------------------------------
// Pick lists

void TDatModDataOperation::ListLookupDataSet()
{
    // Connects the list's name fields to the tables of the current mode. An open list is closed
    // for this and stays closed; the caller opens it again.
    TClientDataSet* names = FSelectListMode == slHinmei ? &m_master->HinmeiTbl : &m_master->ShopTbl;
    const bool open = ListSql.Active();
    if (open) ListSql.Close();
    ListSql.FieldByName(QStringLiteral("HimokuName"))
        .SetLookup(QStringLiteral("HIMOKUCODE"), &m_master->HimokuTbl, QStringLiteral("CODE"), QStringLiteral("NAME"));
    ListSql.FieldByName(QStringLiteral("OyaName"))
        .SetLookup(QStringLiteral("OYACODE"), names, QStringLiteral("CODE"), QStringLiteral("NAME"));
    ListSql.FieldByName(QStringLiteral("KoName"))
        .SetLookup(QStringLiteral("KOCODE"), names, QStringLiteral("CODE"), QStringLiteral("NAME"));
}

void TDatModDataOperation::SetSelectListTblSql(const QString& HimokuText, int HimokuIndex, const QString& KoText,
                                               int LikeMode, const QString& OyaText, int HimokuCode)
{
    // Opens the pick list of the current mode with its filters and sorting. The list is closed
    // before table, provider target and lookups are switched, so no row of the old list is left
    // over the new settings.
    ListSql.Close();
    const QString table = ListTableName();
    const QString names = FSelectListMode == slHinmei ? QStringLiteral("Hinmei") : QStringLiteral("Shop");
    m_listPrv->SetUpdateTableName(table);
    ListLookupDataSet();
    RefreshMaster();
    // A category text that is not in the choice list shows nothing.
    if (!noFilterText(HimokuText) && HimokuIndex < 0) return;
    QString select = QStringLiteral("SELECT L.DATANO,L.HIMOKUCODE,L.OYACODE,L.KOCODE,L.VISIBLE , L.DELETED , "
                                    "L.UPDATEUSER , L.UPDATETIME");
    QString from = QStringLiteral("FROM ") + table + QStringLiteral(" L");
    QString sortJoin;
    // Sort columns are qualified one by one: "HIMOKUCODE,OYACODE" becomes
    // "L.HIMOKUCODE,L.OYACODE". The joined tables share column names such as CODE, so bare names
    // would be ambiguous.
    QString order = QStringLiteral("ORDER BY L.") + QString(FSortName).replace(u',', QStringLiteral(",L."));
    // The three name fields are lookups, unknown to the database. Sorting by one of them joins its
    // table as S and orders by S.NAME; entries whose code is missing there drop out of the result.
    if (FSortName == QLatin1String("HimokuName")) {
        from += QStringLiteral(", Himoku S");
        sortJoin = QStringLiteral(" (L.HIMOKUCODE = S.CODE)");
    } else if (FSortName == QLatin1String("OyaName") || FSortName == QLatin1String("KoName")) {
        from += QStringLiteral(", ") + names + QStringLiteral(" S");
        sortJoin = FSortName == QLatin1String("OyaName") ? QStringLiteral(" (L.OYACODE = S.CODE)")
                                                          : QStringLiteral(" (L.KOCODE = S.CODE)");
    }
    if (!sortJoin.isEmpty()) {
        select += QStringLiteral(",S.NAME");
        order = QStringLiteral("ORDER BY S.NAME");
    }
    if (FDESC) order += QStringLiteral(" DESC");
    // The same name table can be joined up to three times, as S, OY and KO, so that sorting, the
    // OYACODE filter and the KOCODE filter each match a row of their own.
    if (!OyaText.isEmpty()) from += QStringLiteral(", ") + names + QStringLiteral(" OY");
    if (!KoText.isEmpty()) from += QStringLiteral(", ") + names + QStringLiteral(" KO");
    QStringList conds{QStringLiteral("  L.DELETED = False")};
    QVariantHash params;
    if (!noFilterText(HimokuText) && HimokuCode > 0) {
        conds << QStringLiteral("(L.HIMOKUCODE = :HimokuCode)");
        params.insert(QStringLiteral("HimokuCode"), HimokuCode);
    }
    // Adds the condition on the joined name and the condition that ties the join to the list row.
    // They belong together: without the second, each list row would pair with every name that
    // matches.
    auto nameCond = [&](const QString& text, const char* alias, const char* column, const char* param) {
        if (text.isEmpty()) return;
        const QString a = QLatin1String(alias), c = QLatin1String(column), p = QLatin1String(param);
        if (LikeMode == 0) {
            conds << QStringLiteral("(%1.NAME = :%2) AND (%1.CODE = L.%3)").arg(a, p, c);
            params.insert(p, text);
        } else {
            QString escape;
            params.insert(p, escapedLike(text, LikeMode == 2, escape));
            conds << QStringLiteral("(%1.NAME LIKE :%2%4) AND (%1.CODE = L.%3)").arg(a, p, c, escape);
        }
    };
    nameCond(OyaText, "OY", "OYACODE", "OyaText");
    nameCond(KoText, "KO", "KOCODE", "KoText");
    if (!sortJoin.isEmpty()) conds << sortJoin;
    m_listStatement = QStringList{select, from, QStringLiteral("WHERE ") + conds.join(QStringLiteral("\nAND "))}
                          .join(u'\n') +
                      u'\n' + order;
    m_listParams = params;
    try {
        openSql(ListSql, m_listStatement, params);
    } catch (const std::exception&) {
        ListSql.Close();  // the list stays closed, without a message
    }
}

// Ends the post with a message when a code is not allowed. For HIMOKUCODE, 11, 12 and 13 pass
// without a lookup, codes from 100 must exist, and the rest fail: 0 and 50 are refused without a
// query. For the other two columns 0 is allowed and other codes must exist.
void TDatModDataOperation::checkListCode(int code, bool himoku)
{
    bool ok;
    if (himoku) ok = code == 11 || code == 12 || code == 13 || (code >= 100 && ExistsMasterCode(m_dm, 3, code));
    else ok = code == 0 || ExistsMasterCode(m_dm, FSelectListMode == slHinmei ? 4 : 5, code);
    if (!ok) {
        zk::showMessage(QStringLiteral("不正なコードです。"), zk::MsgType::Warning);
        zk::ds::Abort();
    }
}

void TDatModDataOperation::listBeforePost()
{
    TClientDataSet& ds = ListSql;
    checkListCode(ds.FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger(), true);
    checkListCode(ds.FieldByName(QStringLiteral("OYACODE")).AsInteger(), false);
    checkListCode(ds.FieldByName(QStringLiteral("KOCODE")).AsInteger(), false);
    zk::ds::TField& no = ds.FieldByName(QStringLiteral("DATANO"));
    // A new row gets its number after the codes have passed, so a refused post uses none up. The
    // two lists draw from different counters.
    if (ds.State() == zk::ds::TDataSetState::dsInsert && no.AsInteger() <= 0)
        no.SetAsInteger(m_dm.GetAutoIncNo(FSelectListMode == slHinmei ? TTableNo(7) : TTableNo(8)));
    ds.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(UpdateUserName);
    ds.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(QDateTime::currentDateTime());
}

// Asks row by row which entries to delete, then runBulk asks once more with the total. The entries
// are marked, not removed, by setting DELETED like an ordinary column.
void TDatModDataOperation::ListAllDeleteExecute()
{
    TClientDataSet& ds = ListSql;
    FYesAll = false;
    FAborded = false;
    runBulk(
        ds,
        [&] {
            if (FYesAll) return true;
            const zk::MsgButton b = zk::prompt().ask(
                QStringLiteral("データNo %1:  %2  ,  %3 ,  %4  を削除してよろしいですか？ ")
                    .arg(ds.FieldByName(QStringLiteral("DATANO")).AsInteger())
                    .arg(ds.FieldByName(QStringLiteral("HimokuName")).AsString(),
                         ds.FieldByName(QStringLiteral("OyaName")).AsString(),
                         ds.FieldByName(QStringLiteral("KoName")).AsString()),
                zk::MsgType::Information,
                {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Abort, zk::MsgButton::YesToAll},
                zk::MsgButton::Yes);
            if (b == zk::MsgButton::Abort) {
                // Stops the walk in collectRowNumbers; runBulk then writes nothing, whatever was
                // answered for earlier rows.
                FAborded = true;
                return false;
            }
            if (b == zk::MsgButton::YesToAll) FYesAll = true;
            return b == zk::MsgButton::Yes || b == zk::MsgButton::YesToAll;
        },
        [&](const std::vector<TStampedRow>& rows) {
            execForEachRow(ListTableName(), QStringLiteral("DELETED"), true, rows, true);
        });
}

void TDatModDataOperation::ListHimokuChangeExecute(int MotoCode, int AtoCode, bool AllCode)
{
    TClientDataSet& ds = ListSql;
    runBulk(
        ds, [&] { return AllCode || ds.FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger() == MotoCode; },
        [&](const std::vector<TStampedRow>& rows) {
            execForEachRow(ListTableName(), QStringLiteral("HIMOKUCODE"), AtoCode, rows, true);
        });
}

// Like the journal's name change, but for the pick list: FSelectListMode picks the table in which
// both codes must exist, FOyaKoMode the column to be written.
void TDatModDataOperation::ListOyakoChangeExecute(int MotoCode, int AtoCode, bool UseMotoCode)
{
    const TTableNo table = FSelectListMode == slHinmei ? 4 : 5;
    if (UseMotoCode && !ExistsMasterCode(m_dm, table, MotoCode)) {
        zk::showMessage(QStringLiteral("該当する変換元コードは存在しません。"), zk::MsgType::Information);
        return;
    }
    if (!ExistsMasterCode(m_dm, table, AtoCode)) {
        zk::showMessage(QStringLiteral("該当する変換後コードは存在しません。"), zk::MsgType::Information);
        return;
    }
    const QString column = FOyaKoMode == okOya ? QStringLiteral("OYACODE") : QStringLiteral("KOCODE");
    TClientDataSet& ds = ListSql;
    runBulk(
        ds, [&] { return !UseMotoCode || ds.FieldByName(column).AsInteger() == MotoCode; },
        [&](const std::vector<TStampedRow>& rows) { execForEachRow(ListTableName(), column, AtoCode, rows, true); });
}

// Copies the shown entries to another HIMOKUCODE by calling a stored procedure once per entry. The
// entries are gathered and confirmed before the transaction starts.
void TDatModDataOperation::ListCopyExecute(int ToCode)
{
    TClientDataSet& ds = ListSql;
    if (!ds.Active() || ds.IsEmpty()) {
        zk::showMessage(kNoTarget, zk::MsgType::Information);
        return;
    }
    const QVariant current = ds.FieldByName(QStringLiteral("DATANO")).Value();
    FListCount = 0;
    FListArray.assign(200, TListSet{});
    {
        ControlsOff off(ds);
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // The array grows in steps of 200 and is larger than its content, so FListCount, not
            // the array's size, tells how many entries are valid.
            if (FListCount >= int(FListArray.size())) FListArray.resize(FListArray.size() + 200);
            FListArray[size_t(FListCount++)] = {ds.FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger(),
                                                ds.FieldByName(QStringLiteral("OYACODE")).AsInteger(),
                                                ds.FieldByName(QStringLiteral("KOCODE")).AsInteger()};
        }
    }
    if (!askBulkConfirm(FListCount)) {
        relocate(ds, current);
        return;
    }
    const QString proc = FSelectListMode == slHinmei ? QStringLiteral("HINMEI_LIST_PROC") : QStringLiteral("SHOP_LIST_PROC");
    try {
        m_dm.StartTransaction();
        zk::db::Query& q = m_dm.UniDirectionSql();
        q.setSql(QStringLiteral("EXECUTE PROCEDURE %1(:IN_HIMOKUCODE, :IN_OYACODE, :IN_KOCODE, :IN_VISIBLE, :IN_USER)")
                     .arg(proc));
        for (int i = 0; i < FListCount; ++i) {
            const TListSet& s = FListArray[size_t(i)];
            // The target code replaces the one the entry had; the other two codes are carried
            // over, and the copy is passed on as visible even if its source was hidden.
            q.param(QStringLiteral("IN_HIMOKUCODE")).setInt(ToCode);
            q.param(QStringLiteral("IN_OYACODE")).setInt(s.OYACODE);
            q.param(QStringLiteral("IN_KOCODE")).setInt(s.KOCODE);
            q.param(QStringLiteral("IN_VISIBLE")).setBool(true);
            q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
            q.execute();
        }
        m_dm.Commit();
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
    }
    reopen(ds, current);
}

// Reduces each group of undeleted entries with the same three codes to one row, and returns the
// number of groups, not of rows. It starts no transaction: MasterTougouExecute runs it inside its
// own, ListDeleteDupExecute opens one for it.
int TDatModDataOperation::DeleteDuplicateListRows(const QString& table)
{
    FListCount = 0;
    FListArray.assign(200, TListSet{});
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.setSql(QStringLiteral("SELECT HIMOKUCODE, OYACODE, KOCODE FROM %1 WHERE DELETED = False "
                            "GROUP BY HIMOKUCODE, OYACODE, KOCODE HAVING COUNT(*) > 1")
                 .arg(table));
    // The groups are read to the end and stored first, because the loop below sets new statements
    // on the same query object.
    q.open();
    while (q.next()) {
        if (FListCount >= int(FListArray.size())) FListArray.resize(FListArray.size() + 200);
        FListArray[size_t(FListCount++)] = {q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()};
    }
    q.close();
    const QString group = QStringLiteral("HIMOKUCODE = :H AND OYACODE = :O AND KOCODE = :K AND DELETED = False");
    for (int i = 0; i < FListCount; ++i) {
        const TListSet s = FListArray[size_t(i)];
        auto bindGroup = [&](zk::db::Query& st) {
            st.param(QStringLiteral("H")).setInt(s.HIMOKUCODE);
            st.param(QStringLiteral("O")).setInt(s.OYACODE);
            st.param(QStringLiteral("K")).setInt(s.KOCODE);
        };
        int first = 0;
        bool anyVisible = false;
        q.setSql(QStringLiteral("SELECT DATANO, VISIBLE FROM %1 WHERE %2 ORDER BY DATANO").arg(table, group));
        bindGroup(q);
        q.open();
        while (q.next()) {
            // The rows come in DATANO order, so this keeps the lowest number of the group.
            if (first == 0) first = q.field(0).asInt();
            anyVisible = anyVisible || (!q.field(1).isNull() && q.field(1).asBool());
        }
        q.close();
        // One visible entry is enough to keep the group visible. With rows 12 hidden, 15 visible
        // and 20 hidden, 15 and 20 are marked as deleted and 12 is made visible. A group without a
        // visible row is marked as deleted as a whole.
        if (anyVisible) {
            q.setSql(QStringLiteral("UPDATE %1 SET DELETED = True, %2 WHERE %3 AND DATANO <> :FIRST")
                         .arg(table, kStampSet, group));
            bindGroup(q);
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.param(QStringLiteral("FIRST")).setInt(first);
            q.execute();
            q.setSql(QStringLiteral("UPDATE %1 SET VISIBLE = True, DELETED = False, %2 WHERE DATANO = :FIRST")
                         .arg(table, kStampSet));
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.param(QStringLiteral("FIRST")).setInt(first);
            q.execute();
        } else {
            q.setSql(QStringLiteral("UPDATE %1 SET DELETED = True, %2 WHERE %3").arg(table, kStampSet, group));
            bindGroup(q);
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.execute();
        }
    }
    return FListCount;
}

// Cleans the current list and reads the given data set again, also after an error, when the result
// message is left out.
void TDatModDataOperation::ListDeleteDupExecute(TClientDataSet& DataSet)
{
    int groups = 0;
    bool failed = false;
    try {
        m_dm.StartTransaction();
        groups = DeleteDuplicateListRows(ListTableName());
        m_dm.Commit();  // a plain commit: the next operation starts clean
    } catch (const std::exception& e) {
        rollBackQuietly(m_dm);
        ShowUpdateError(e);
        failed = true;
    }
    if (DataSet.Active()) {
        DataSet.Close();
        RefreshMaster();
        DataSet.Open();
    }
    if (failed) return;
    zk::showMessage(groups > 0 ? QString::number(groups) + QStringLiteral("件処理しました。")
                               : QStringLiteral("重複はありません。"),
                    zk::MsgType::Information);
}

// ---------------------------------------------------------------------------
// User SQL

void TDatModDataOperation::SQLOpenDataSet(const QString& Sql)
{
    // Opens a result for a statement typed by the user. The fields of the previous result are
    // cleared, since the new statement may return other columns.
    if (OriginalSQL.Active()) OriginalSQL.Close();
    OriginalSQL.ClearFields();
    OriginalSQL.SetReadOnly(!m_sqlEditable);
    m_sqlPrv->SetUpdateTableName(QString());
    try {
        openSql(OriginalSQL, Sql);
    } catch (...) {
        // Leaves the data set closed after a failure and passes the error on; unlike the bulk
        // methods, this one leaves the message to its caller.
        OriginalSQL.Close();
        throw;
    }
}

void TDatModDataOperation::SQLExecuete(const QString& Sql)
{
    // Runs a typed statement that returns no result to the grid. As with SQLOpenDataSet, errors
    // are rethrown for the caller to show, here after a rollback.
    if (OriginalSQL.Active()) OriginalSQL.Close();
    // One statement, one transaction: committed only when it ran without error.
    m_dm.StartTransaction();
    try {
        zk::db::Query& q = m_dm.UniDirectionSql();
        q.setSql(Sql);
        q.setParamCheck(false);
        // The query object is shared with the other methods, which rely on named parameters. The
        // guard switches their handling back on even when the statement throws.
        struct On {
            zk::db::Query& q;
            ~On() { q.setParamCheck(true); }
        } on{q};
        q.execute();
        q.close();
        m_dm.Commit();
    } catch (...) {
        rollBackQuietly(m_dm);
        throw;
    }
}
