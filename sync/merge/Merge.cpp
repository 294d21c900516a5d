/*
 * Moves rows between in-memory datasets and the PC book for the table mergers. TMergeLoader writes
 * a whole dataset into a table with one prepared statement and reports its progress, while TMerge
 * gives the mergers their shared tools: reading into a detached dataset, filling a table, running
 * a statement, drawing new keys. All of it works in the main transaction of the merge, so a
 * rollback there undoes the rows written here. Several of these methods move the dataset's cursor
 * and leave it at the end.
 */
#include "Merge.h"

#include "ClientDataSet.h"
#include "Connection.h"
#include "DatMod.h"
#include "DefineUnit.h"
#include "Exceptions.h"
#include "DatModMerge.h"
#include "Field.h"
#include "Provider.h"
#include "Query.h"
#include "SyncProgress.h"

#include <vector>

namespace {

// Table and column names come from this program, never from a book; they
// are quoted all the same.
QString quoted(const QString& name)
{
    // A quote inside the name is doubled, so a"b becomes "a""b". Quoted names are case-sensitive
    // in the engine, so callers must spell tables and key columns exactly as they are stored.
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

constexpr int kCharsetUtf8 = 4;
constexpr int kDefaultCollation = 0;

}  // namespace

QByteArray MergeNameKey(QByteArray utf8)
{
    // Only the plain blank at the end is cut: "ab  " gives "ab", and a name of blanks gives an
    // empty key. Working on bytes is sound because in UTF-8 this byte never occurs inside a longer
    // character; a full-width space therefore stays.
    qsizetype n = utf8.size();
    while (n > 0 && utf8.at(n - 1) == ' ') --n;
    utf8.truncate(n);
    return utf8;
}

// ---------------------------------------------------------------------------

TMergeLoader::TMergeLoader(zk::db::Connection& connection, zk::db::Transaction& transaction, ISyncProgress& progress)
    : FConnection(connection), FTransaction(transaction), FProgress(progress)
{
}

int TMergeLoader::Insert(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& leaveOut)
{
    return load(table, dataSet, {}, leaveOut);
}

int TMergeLoader::UpdateOrInsert(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& matching)
{
    // The matching list must not be empty, because load takes an empty one as the sign for a plain
    // INSERT.
    return load(table, dataSet, matching);
}

void TMergeLoader::HideProgress()
{
    // Clearing the flag makes the next load set up and show the bar again. Between loads the bar
    // stays visible.
    if (FShown) FProgress.SetProgressVisible(false);
    FShown = false;
}

void TMergeLoader::progress(int percent)
{
    if (!FShown) {
        FProgress.SetProgressMax(100);
        FProgress.SetProgressVisible(true);
        FShown = true;
        // No percentage equals -1, so the first value is passed on even when it is 0.
        FLastPercent = -1;
    }
    // Messages are processed only when the number changes: 10,000 rows cause about a hundred
    // updates, not 10,000.
    if (percent == FLastPercent) return;
    FLastPercent = percent;
    FProgress.SetProgress(percent);
    FProgress.ProcessMessages();
}

int TMergeLoader::load(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& matching,
                       const QStringList& leaveOut)
{
    // The result is the number of rows written; an empty dataset, or one that shares no column
    // with the table, gives 0 without running an insert.
    const int rows = dataSet.RecordCount();
    if (rows == 0) return 0;
    // The table's columns that the dataset carries, in the table's order.
    QStringList columns;
    std::vector<const zk::ds::TField*> sources;
    {
        zk::db::Query probe(FConnection, &FTransaction);
        // The condition is never true, so the query fetches no rows and only delivers the column
        // names.
        probe.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(quoted(table)));
        probe.open();
        for (int f = 0; f < probe.fieldCount(); ++f) {
            const QString column = probe.field(f).name();
            // The table's name is raised to upper case but the list is not, so entries in leaveOut
            // must be given in upper case.
            if (leaveOut.contains(column.toUpper())) continue;
            if (const zk::ds::TField* source = dataSet.FindField(column);
                source && source->FieldKind() == zk::ds::TFieldKind::fkData) {
                columns << quoted(column);
                sources.push_back(source);
            }
        }
        probe.close();
    }
    if (columns.isEmpty()) return 0;
    if (matching.isEmpty()) {
        // The engine's work on a row grows with every value sent: a column
        // that is NULL in every row is left out, where leaving it out gives
        // NULL too (no default, no identity, NULL allowed). An UPDATE OR
        // INSERT writes every column, as a column left out would keep the
        // old value of a row it updates.
        const QSet<QString>& plain = plainColumns(table);
        // One pass marks the columns that have a value somewhere and stops early once every column
        // has one. With three rows and a column filled only in the third, the pass reaches that
        // row and the column stays.
        std::vector<bool> valued(sources.size(), false);
        size_t left = sources.size();
        for (dataSet.First(); !dataSet.Eof() && left > 0; dataSet.Next())
            for (size_t p = 0; p < sources.size(); ++p)
                if (!valued[p] && !sources[p]->IsNull()) {
                    valued[p] = true;
                    --left;
                }
        QStringList keptColumns;
        std::vector<const zk::ds::TField*> keptSources;
        for (size_t p = 0; p < sources.size(); ++p) {
            // Both conditions are needed: an empty column with a default is still sent, so that
            // its NULL is stored and not the default.
            if (!valued[p] && plain.contains(sources[p]->FieldName().toUpper())) continue;
            keptColumns << columns[int(p)];
            keptSources.push_back(sources[p]);
        }
        // A row is never written without a value at all.
        if (!keptColumns.isEmpty()) {
            columns = keptColumns;
            sources = keptSources;
        }
    }
    QStringList placeholders;
    // Parameters are numbered in the order of sources, which lets the row loop bind them by
    // position.
    for (size_t p = 0; p < sources.size(); ++p) placeholders << QStringLiteral(":P%1").arg(p);
    QString sql = QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                      .arg(matching.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE OR INSERT"),
                           quoted(table), columns.join(u','), placeholders.join(u','));
    if (!matching.isEmpty()) {
        QStringList keys;
        for (const QString& k : matching) keys << quoted(k);
        sql += QStringLiteral(" MATCHING (%1)").arg(keys.join(u','));
    }
    zk::db::Query insert(FConnection, &FTransaction);
    insert.setSql(sql);
    insert.prepare();
    progress(0);
    int row = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        // The field pointers stay the same while the cursor moves, and each Value call reads the
        // current row. The dataset's fields must not be changed during the load.
        for (size_t p = 0; p < sources.size(); ++p) insert.param(int(p)).setValue(sources[p]->Value());
        insert.execute();
        ++row;
        // The product is formed in 64 bits, as row * 100 would overflow an int beyond 21,474,836
        // rows. Row 5 of 250 gives 2.
        progress(int(qint64(row) * 100 / rows));
    }
    return row;
}

const QSet<QString>& TMergeLoader::plainColumns(const QString& table)
{
    // The catalog is read once per table and loader; later loads of the table use the stored set.
    const auto known = FPlainColumns.find(table);
    if (known != FPlainColumns.end()) return known->second;
    QSet<QString>& plain = FPlainColumns[table];
    zk::db::Query q(FConnection, &FTransaction);
    // A default or a NOT NULL can come from the column or from its domain, so both are tested.
    // Names are trimmed because the catalog pads them with blanks.
    q.setSql(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$DEFAULT_VALUE IS NULL AND RF.RDB$DEFAULT_SOURCE IS NULL "
        "AND F.RDB$DEFAULT_VALUE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL AND COALESCE(RF.RDB$NULL_FLAG, 0) = 0 "
        "AND COALESCE(F.RDB$NULL_FLAG, 0) = 0 AND RF.RDB$IDENTITY_TYPE IS NULL AND F.RDB$COMPUTED_BLR IS NULL"));
    q.param(QStringLiteral("T")).setString(table);
    q.open();
    while (q.next()) plain.insert(q.field(0).asString().toUpper());
    q.close();
    return plain;
}

// ---------------------------------------------------------------------------

TMerge::TMerge(TDatModMerge& inMod) : FMod(inMod) {}

TMerge::~TMerge() = default;

std::unique_ptr<zk::ds::TClientDataSet> TMerge::OpenMergeData(const QString& inSql, int inRelationNo, int inReceiptNo,
                                                              const QDateTime& inUpdateTime, int inSyncRev)
{
    TDatMod& dm = FMod.DatMod();
    zk::ds::TDataSetProvider provider(dm.MainConnection(), &dm.MainTransaction());
    auto ds = std::make_unique<zk::ds::TClientDataSet>();
    ds->SetProvider(&provider);
    ds->SetCommandText(inSql);
    // A parameter is set only if the statement names it, so one method serves statements with
    // different sets of parameters.
    const auto names = [&](const QString& p) { return inSql.contains(u':' + p, Qt::CaseInsensitive); };
    if (names(QStringLiteral("RELATION_NO"))) ds->SetParam(QStringLiteral("RELATION_NO"), inRelationNo);
    if (names(QStringLiteral("SYNC_REV"))) ds->SetParam(QStringLiteral("SYNC_REV"), inSyncRev);
    if (names(QStringLiteral("UPDATETIME"))) ds->SetParam(QStringLiteral("UPDATETIME"), inUpdateTime);
    // -1 means that the caller has no receipt number; the parameter is then left unset.
    if (inReceiptNo != -1 && names(QStringLiteral("ReceiptNo"))) ds->SetParam(QStringLiteral("ReceiptNo"), inReceiptNo);
    ds->Open();
    // The provider is a local object, so the returned dataset must let go of it. Its rows are
    // already in memory.
    ds->SetProvider(nullptr);
    return ds;
}

void TMerge::LoadTable(const QString& inTableName, zk::ds::TClientDataSet& inDataSet, bool inEmptyFirst,
                       const QStringList& inLeaveOut)
{
    // The dataset is closed on every way out, also when it was empty or the insert failed; the
    // caller must reopen it before using it again.
    struct CloseAtEnd {
        zk::ds::TClientDataSet& ds;
        ~CloseAtEnd() { ds.Close(); }
    } closeAtEnd{inDataSet};
    // Runs even if the dataset has no rows, in which case the table is simply left empty.
    if (inEmptyFirst) Exec(QStringLiteral("DELETE FROM ") + quoted(inTableName));
    if (inDataSet.Active() && inDataSet.RecordCount() > 0) FMod.Loader().Insert(inTableName, inDataSet, inLeaveOut);
}

QDateTime TMerge::GetMaxUpdateTime(zk::ds::TClientDataSet& inDataSet)
{
    // Stays invalid for a missing column, an empty dataset or only NULL times, and DoMerge ignores
    // an invalid time.
    QDateTime latest;
    const zk::ds::TField* f = inDataSet.FindField(QStringLiteral("UPDATETIME"));
    if (!f) return latest;
    for (inDataSet.First(); !inDataSet.Eof(); inDataSet.Next()) {
        const QDateTime t = f->Value().toDateTime();
        if (t.isValid() && (!latest.isValid() || t > latest)) latest = t;
    }
    return latest;
}

void TMerge::DeleteListed(zk::ds::TClientDataSet& inDataSet, const QList<int>& inList, const QString& inKeyField)
{
    // The inner loop repeats until the key is no longer found, so every row with that key goes,
    // not just the first. Keys that do not occur are passed over.
    for (int key : inList)
        while (inDataSet.Locate(inKeyField, key)) inDataSet.Delete();
}

void TMerge::Exec(const QString& sql, const QVariantMap& params)
{
    TDatMod& dm = FMod.DatMod();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

bool TMerge::NamesCompareAsBytes(const QString& inTable, const QString& inScratchTable)
{
    TDatMod& dm = FMod.DatMod();
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    // A collation set on the column takes precedence over that of its domain, and with neither the
    // default, 0, applies.
    q.setSql(QStringLiteral("SELECT F.RDB$CHARACTER_SET_ID, COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "WHERE RF.RDB$FIELD_NAME = 'NAME' AND RF.RDB$RELATION_NAME IN (:T, :S)"));
    q.param(QStringLiteral("T")).setString(inTable);
    q.param(QStringLiteral("S")).setString(inScratchTable);
    q.open();
    int columns = 0;
    bool plain = true;
    while (q.next()) {
        ++columns;
        if (q.field(0).isNull() || q.field(0).asInt() != kCharsetUtf8 || q.field(1).asInt() != kDefaultCollation)
            plain = false;
    }
    q.close();
    // Both tables must have contributed their NAME column. A missing table or column, or the same
    // table passed twice, leaves fewer than two rows and gives false.
    return plain && columns == 2;
}

int TMerge::TakeKeys(int inTableNo, int n)
{
    // Asking for no keys leaves the sequence alone; the 0 returned is not a usable key.
    if (n <= 0) return 0;
    if (inTableNo != 1 && inTableNo != 2)
        throw zk::Exception(QStringLiteral("データ番号を取得できません"));
    TDatMod& dm = FMod.DatMod();
    // The query is kept per table, so repeated calls do not build it again.
    std::unique_ptr<zk::db::Query>& kept = FKeyQuery[inTableNo - 1];
    if (!kept) {
        kept = std::make_unique<zk::db::Query>(dm.MainConnection(), &dm.MainTransaction());
        // The sequence bears the table's name, which is the program's own.
        kept->setSql(QStringLiteral("SELECT GEN_ID(%1, CAST(:N AS INTEGER)) FROM RDB$DATABASE")
                         .arg(quoted(TableName(TTableNo(inTableNo)).toString())));
    }
    zk::db::Query& q = *kept;
    // Set on each call, so that a kept query runs in the current main transaction.
    q.setTransaction(&dm.MainTransaction());
    q.param(QStringLiteral("N")).setInt(n);
    q.open();
    const qint64 last = q.next() ? q.field(0).asInt64() : 0;
    q.close();
    // Covers an answer without a row, read as 0, and a sequence so low that the block would start
    // below 1.
    if (last < n) throw zk::Exception(QStringLiteral("データ番号を取得できません"));
    // GEN_ID moves the sequence on by n and returns its last number. From 100 with n = 5 it
    // returns 105, so the result is 101 and the caller owns 101 to 105. Sequences ignore
    // rollbacks, so a cancelled merge leaves a gap.
    return int(last - n + 1);
}
