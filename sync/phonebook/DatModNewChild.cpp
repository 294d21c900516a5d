#include "DatModNewChild.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "CreateDB.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "Field.h"
#include "ProjectUtil.h"
#include "Provider.h"
#include "Query.h"
#include "SyncFiles.h"
#include "Transaction.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <utility>
#include <vector>

struct TDatModNewChild::TCollected {
    QString ChildDBId;
    QString ParentDBId;
    int Revision = 0;
    // In the order read; each detached from its provider.
    std::vector<std::pair<QString, std::unique_ptr<zk::ds::TClientDataSet>>> Tables;
};

namespace {

using namespace NewChildText;

// Tables a phone book does not get: the sync bookkeeping, the merge's
// scratch tables, the diary and the memo pad.
const QSet<QString> kNotCopied = {
    QStringLiteral("RELATION"),    QStringLiteral("MERGED_DB"),          QStringLiteral("TEMP_RELATION"),
    QStringLiteral("TEMP_HIMOKU"), QStringLiteral("TEMP_SIWAKE"),        QStringLiteral("TEMP_SIWAKE_HEADER"),
    QStringLiteral("TEMP_CODE_NAME"), QStringLiteral("DIARY"),           QStringLiteral("MEMORANDUM"),
};
// Tables the schema script seeds; the phone book takes the PC book's rows instead.
const QSet<QString> kSeeded = {QStringLiteral("BUNRUI"), QStringLiteral("HIMOKU"), QStringLiteral("HINMEI"),
                               QStringLiteral("SHOP"), QStringLiteral("SETTING")};

// Catalogue names go into statement text: always as quoted identifiers.
QString quotedName(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// A bound text that is never NULL (the key columns are NOT NULL).
QString text(const QString& s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QVariant scalar(zk::db::Connection& c, zk::db::Transaction& t, const QString& sql,
                const QVariantMap& params = {})
{
    zk::db::Query q(c, &t);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

void exec(zk::db::Connection& c, zk::db::Transaction& t, const QString& sql, const QVariantMap& params = {})
{
    zk::db::Query q(c, &t);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

QStringList userTables(zk::db::Connection& c, zk::db::Transaction& t)
{
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL "
                            "ORDER BY RDB$RELATION_NAME"));
    q.open();
    QStringList names;
    while (q.next()) names << q.field(0).asString().trimmed();
    return names;
}

// The PC book's bookkeeping of this phone book; the revision it gets.
int recordPair(zk::db::Connection& c, zk::db::Transaction& t, const QString& childDBId, const QString& terminal,
               const QDateTime& serverTime)
{
    const QVariantMap pair{{QStringLiteral("DBID"), text(childDBId)}, {QStringLiteral("TERM"), text(terminal)}};
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("SELECT RELATION_NO, OUTPUT_REV FROM MERGED_DB "
                            "WHERE DATABASE_ID = :DBID AND TERMINAL_ID = :TERM"));
    for (auto it = pair.begin(); it != pair.end(); ++it) q.param(it.key()).setValue(it.value());
    q.open();
    int relationNo = 0;
    int revision = 0;
    if (q.next()) {
        relationNo = q.field(0).asInt();
        revision = q.field(1).asInt() + 1;
        q.close();
        QVariantMap p = pair;
        p.insert(QStringLiteral("REV"), revision);
        p.insert(QStringLiteral("USR"), UpdateUserName);
        p.insert(QStringLiteral("UT"), serverTime);
        exec(c, t,
             QStringLiteral("UPDATE MERGED_DB SET OUTPUT_REV = :REV, UPDATEUSER = :USR, UPDATETIME = :UT "
                            "WHERE DATABASE_ID = :DBID AND TERMINAL_ID = :TERM"),
             p);
    } else {
        q.close();
        relationNo = scalar(c, t, QStringLiteral("SELECT COUNT(*) FROM MERGED_DB")).toInt() + 1;
        QVariantMap p = pair;
        p.insert(QStringLiteral("RNO"), relationNo);
        p.insert(QStringLiteral("NEVER"), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
        p.insert(QStringLiteral("USR"), UpdateUserName);
        p.insert(QStringLiteral("UT"), serverTime);
        exec(c, t,
             QStringLiteral("INSERT INTO MERGED_DB (DATABASE_ID, TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, "
                            "LASTUPDATETIME, READTIMESTAMP, UPDATEUSER, UPDATETIME) "
                            "VALUES (:DBID, :TERM, :RNO, 0, 0, :NEVER, :NEVER, :USR, :UT)"),
             p);
    }
    // The high-water marks: keys up to them name the same rows in both books.
    static const struct {
        int tableNo;
        const char* table;
        const char* key;
    } marks[] = {{3, "HIMOKU", "CODE"}, {2, "SIWAKE", "DATANO"}, {1, "SIWAKE_HEADER", "DATANO"}};
    for (const auto& m : marks) {
        const qint64 highest =
            scalar(c, t, QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(QLatin1String(m.key), QLatin1String(m.table)))
                .toLongLong();
        exec(c, t,
             QStringLiteral("INSERT INTO RELATION (RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, IDENTKEY, PARENT_NO, "
                            "UPDATEUSER, UPDATETIME) VALUES (:RNO, :REV, :TNO, :CNO, :IK, -1, :USR, :UT)"),
             {{QStringLiteral("RNO"), relationNo},
              {QStringLiteral("REV"), revision},
              {QStringLiteral("TNO"), m.tableNo},
              {QStringLiteral("CNO"), highest},
              {QStringLiteral("IK"), MakeIdentKey()},
              {QStringLiteral("USR"), UpdateUserName},
              {QStringLiteral("UT"), serverTime}});
    }
    return revision;
}

void setIdentity(zk::db::Connection& c, zk::db::Transaction& t, const QString& ident, const QString& value)
{
    exec(c, t,
         QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', :IDENT, :V) "
                        "MATCHING (SECTION, IDENT)"),
         {{QStringLiteral("IDENT"), ident}, {QStringLiteral("V"), text(value)}});
}

// The plain indexes of the new book's tables (those no key or constraint
// stands on) that are better built once from all rows than kept row by row:
// those of a table that gets many rows. They are switched off while the rows
// go in and built again at the end: maintaining ten indexes row by row costs
// many times what one sorted build does, and the finished book is the same.
// An index of a small table stays on (`keptOn`): switching it off and on
// costs more than keeping it up for its few rows; its statistics are measured
// after the copy, as a built one's are.
constexpr int kBuildIndexesFromRows = 1000;

QStringList indexesToBuildAfter(zk::db::Connection& c, zk::db::Transaction& t, const QHash<QString, int>& rowsOf,
                                QStringList& keptOn)
{
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME FROM RDB$INDICES I "
                            "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 "
                            "AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS R "
                            "WHERE R.RDB$INDEX_NAME = I.RDB$INDEX_NAME) "
                            "AND NOT EXISTS (SELECT 1 FROM RDB$INDICES F WHERE F.RDB$FOREIGN_KEY = I.RDB$INDEX_NAME) "
                            "ORDER BY I.RDB$INDEX_NAME"));
    q.open();
    QStringList names;
    while (q.next())
        (rowsOf.value(q.field(1).asString().trimmed().toUpper()) >= kBuildIndexesFromRows ? names : keptOn)
            << q.field(0).asString().trimmed();
    return names;
}

// The columns of the new book's tables that hold NULL when an INSERT leaves
// them out: no default of their own or of their domain, not computed, no
// identity. A column that is NULL in every copied row of its table is left
// out of the table's INSERT: the row is the same, and the engine need not
// take and store a value for it in each row. As "TABLE.COLUMN".
QSet<QString> nullWhenLeftOut(zk::db::Connection& c, zk::db::Transaction& t)
{
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) "
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 AND RF.RDB$DEFAULT_VALUE IS NULL "
                            "AND F.RDB$DEFAULT_VALUE IS NULL AND F.RDB$COMPUTED_BLR IS NULL "
                            "AND RF.RDB$IDENTITY_TYPE IS NULL"));
    q.open();
    QSet<QString> names;
    while (q.next()) names.insert(q.field(0).asString());
    return names;
}

void setIndexesActive(zk::db::Connection& c, zk::db::Transaction& t, const QStringList& indexes, bool active)
{
    if (indexes.isEmpty()) return;
    for (const QString& index : indexes)
        exec(c, t, QStringLiteral("ALTER INDEX %1 %2").arg(quotedName(index), active ? QStringLiteral("ACTIVE")
                                                                                      : QStringLiteral("INACTIVE")));
    t.commitRetaining();
}

}  // namespace

TDatModNewChild::TDatModNewChild(TDatMod* datMod) : FDatMod(datMod) {}

TDatModNewChild::~TDatModNewChild()
{
    try {
        closeParent();
    } catch (...) {
    }
}

void TDatModNewChild::SetProgress(ISyncProgress* progress)
{
    FProgress = progress ? progress : &FSilent;
}

void TDatModNewChild::closeParent()
{
    if (FDatMod && FDatMod->DataBaseConnected()) FDatMod->DisConnectDB(true);
    if (FOwnDatMod) {
        FDatMod = nullptr;
        FOwnDatMod.reset();
    }
}

QString TDatModNewChild::CreateChildData_PCtoSM(const QString& FromDataName, const QString& inChildDBId,
                                                const QString& inDbTerminalId, TOdsVersion inOdsVersion)
{
    if (!FDatMod) {
        FOwnDatMod = std::make_unique<TDatMod>();
        FOwnDatMod->SetSyncBuild(true);
        FDatMod = FOwnDatMod.get();
    }
    // The PC book is closed (and an own module freed) however this ends.
    struct CloseParent {
        TDatModNewChild& self;
        ~CloseParent()
        {
            try {
                self.closeParent();
            } catch (...) {
            }
        }
    } closeAtEnd{*this};

    TCollected collected;
    collected.ChildDBId = inChildDBId;

    FProgress->SetStatusText(Connecting);
    FProgress->SetProgressMax(100);
    // A module handed over still connected to this book (by the merge just
    // before) is used as it is: attaching again costs a second start of the
    // database and a cold page cache.
    const bool connected = FDatMod->DataBaseConnected() && FDatMod->CurrentDataName() == FromDataName;
    if (!connected && !FDatMod->ConnectDataBase(FromDataName)) return {};
    FProgress->SetProgress(50);
    if (!connected && !FDatMod->LogIn(false)) return {};
    FProgress->SetProgress(100);

    zk::db::Connection& pc = FDatMod->MainConnection();
    {
        // One snapshot for the marks and the copy; committed once both are taken.
        zk::db::Transaction tx(pc, {zk::db::Isolation::Snapshot, true});
        zk::db::TransactionGuard guard(tx);
        FProgress->SetStatusText(SavingLinks);
        const QDateTime serverTime =
            scalar(pc, tx, QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE")).toDateTime();

        collected.ParentDBId =
            scalar(pc, tx,
                   QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"))
                .toString();
        if (collected.ParentDBId.isEmpty()) {
            collected.ParentDBId = MakeDataBaseID();
            setIdentity(pc, tx, QStringLiteral("DataBaseID"), collected.ParentDBId);
        }
        if (collected.ChildDBId.isEmpty()) collected.ChildDBId = MakeDataBaseID();
        collected.Revision = recordPair(pc, tx, collected.ChildDBId, inDbTerminalId, serverTime);

        FProgress->SetStatusText(Collecting);
        QStringList tables = userTables(pc, tx);
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [](const QString& t) { return kNotCopied.contains(t.toUpper()); }),
                     tables.end());
        zk::ds::TDataSetProvider provider(pc, &tx);
        FProgress->SetProgressMax(int(tables.size()));
        for (int i = 0; i < tables.size(); ++i) {
            const QString& table = tables[i];
            FProgress->SetStatusText(Collecting + u'(' + table + u')');
            auto ds = std::make_unique<zk::ds::TClientDataSet>();
            ds->SetName(table);
            ds->SetProvider(&provider);
            QString sql = QStringLiteral("SELECT * FROM ") + quotedName(table);
            if (table.compare(QLatin1String("SETTING"), Qt::CaseInsensitive) == 0)
                sql += QStringLiteral(" WHERE SECTION <> 'Data'");
            ds->SetCommandText(sql);
            ds->Open();
            ds->SetProvider(nullptr);
            collected.Tables.emplace_back(table, std::move(ds));
            FProgress->SetProgress(i + 1);
        }
        guard.commit();
    }
    closeParent();

    FProgress->SetStatusText(Generating);
    return DoMakeChildDB(collected, FromDataName, inDbTerminalId, inOdsVersion);
}

QString TDatModNewChild::DoMakeChildDB(const TCollected& collected, const QString& FromDataName,
                                       const QString& inDbTerminalId, TOdsVersion inOdsVersion)
{
    const QString fileName =
        GetWorkFolder() + u'/' + QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".ib");
    const QString building = fileName + QStringLiteral(".part");
    FProgress->SetStatusText(Creating);
    auto db = std::make_unique<TCreateDB>(inOdsVersion);
    try {
        db->CreateEmptyDataIB(building);
        zk::db::Connection& c = db->CreateConnection();
        zk::db::Transaction& t = db->CreateDatMod().CreateTransaction();
        if (!t.isActive()) t.start();
        QHash<QString, int> rowsOf;
        for (const auto& [table, ds] : collected.Tables) rowsOf.insert(table.toUpper(), ds->RecordCount());
        QStringList keptOn;
        const QStringList indexes = indexesToBuildAfter(c, t, rowsOf, keptOn);
        setIndexesActive(c, t, indexes, false);
        const QSet<QString> leftOutIsNull = nullWhenLeftOut(c, t);

        FProgress->SetProgressMax(int(collected.Tables.size()));
        for (size_t i = 0; i < collected.Tables.size(); ++i) {
            const QString& table = collected.Tables[i].first;
            zk::ds::TClientDataSet& ds = *collected.Tables[i].second;
            FProgress->SetProgress(int(i));
            const QString upper = table.toUpper();
            if (kSeeded.contains(upper))
                exec(c, t, QStringLiteral("DELETE FROM ") + quotedName(table) +
                               (upper == QLatin1String("SETTING") ? QStringLiteral(" WHERE SECTION <> 'Data'") : QString()));
            const int rows = ds.RecordCount();
            if (rows == 0) continue;

            FProgress->SetStatusText(QStringLiteral("データ複製中（%1）").arg(table));
            FProgress->SetProgressVisible(true);
            FProgress->SetProgressMax(rows);
            // Every column of the phone table that the PC book has, by name,
            // but those NULL in every row that are NULL when left out.
            QStringList names;
            std::vector<const zk::ds::TField*> found;
            {
                zk::db::Query probe(c, &t);
                probe.setSql(QStringLiteral("SELECT * FROM ") + quotedName(table) + QStringLiteral(" WHERE 1 = 0"));
                probe.open();
                for (int f = 0; f < probe.fieldCount(); ++f) {
                    const QString column = probe.field(f).name();
                    if (const zk::ds::TField* source = ds.FindField(column)) {
                        names << column;
                        found.push_back(source);
                    }
                }
                probe.close();
            }
            std::vector<bool> holdsValue(found.size(), false);
            for (ds.First(); !ds.Eof(); ds.Next())
                for (size_t f = 0; f < found.size(); ++f)
                    if (!holdsValue[f] && !found[f]->IsNull()) holdsValue[f] = true;
            QStringList columns;
            std::vector<const zk::ds::TField*> sources;
            for (size_t f = 0; f < found.size(); ++f) {
                // At least one column stays, so that every row goes in.
                const bool last = columns.isEmpty() && f + 1 == found.size();
                if (!holdsValue[f] && !last && leftOutIsNull.contains(table + u'.' + names[f])) continue;
                columns << quotedName(names[f]);
                sources.push_back(found[f]);
            }
            if (columns.isEmpty()) continue;
            QStringList placeholders;
            for (size_t p = 0; p < sources.size(); ++p) placeholders << QStringLiteral(":P%1").arg(p);
            zk::db::Query insert(c, &t);
            insert.setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(quotedName(table), columns.join(u','), placeholders.join(u',')));
            insert.prepare();
            int row = 0;
            for (ds.First(); !ds.Eof(); ds.Next()) {
                for (size_t p = 0; p < sources.size(); ++p) insert.param(int(p)).setValue(sources[p]->Value());
                insert.execute();
                FProgress->SetProgress(++row);
                if (row % 100 == 0) FProgress->ProcessMessages();
            }
        }

        t.commitRetaining();
        for (const QString& index : keptOn) exec(c, t, QStringLiteral("SET STATISTICS INDEX %1").arg(quotedName(index)));
        setIndexesActive(c, t, indexes, true);
        setIdentity(c, t, QStringLiteral("DataBaseID"), collected.ChildDBId);
        exec(c, t, QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', 'SYNC_REV', :V)"),
             {{QStringLiteral("V"), QString::number(collected.Revision)}});
        if (!inDbTerminalId.isEmpty() &&
            !scalar(c, t, QStringLiteral("SELECT 1 FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'TerminalId'")).isValid())
            exec(c, t,
                 QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', 'TerminalId', :V)"),
                 {{QStringLiteral("V"), inDbTerminalId}});
        setIdentity(c, t, QStringLiteral("ParentDBId"), collected.ParentDBId);
        setIdentity(c, t, QStringLiteral("ParentName"), FromDataName);

        // The identity and the sequences go in with one commit: the book is
        // a scratch file under its building name until it is renamed below.
        db->SetSequence(true);
        db->CreateDatMod().Commit();
        // A scratch book: packed and deleted by the caller.
        db->CloseForPacking();
        db.reset();
        if (!QFile::rename(building, fileName))
            throw zk::Exception(QStringLiteral("スマホ用データベースを保存できません: %1").arg(fileName));
    } catch (...) {
        db.reset();
        QFile::remove(building);
        throw;
    }
    FProgress->SetStatusText(Generated);
    return fileName;
}
