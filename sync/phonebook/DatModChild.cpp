/*
 * Reads a phone's book for a merge: it attaches to the file, takes the book's identity and sync
 * revision from its settings, and loads the rows to merge into data sets held in memory.
 * OpenChildConnection has to run first, as both reading methods use the connection it opens. They
 * do not depend on each other, and each reads in a snapshot transaction of its own. Column types
 * are mapped on the way in, so the data sets carry currency and Boolean fields whatever the file
 * stores.
 */
#include "DatModChild.h"

#include "ClientDataSet.h"
#include "ConnectionString.h"
#include "DataFormat.h"
#include "DefineUnit.h"
#include "Provider.h"
#include "Query.h"
#include "Transaction.h"

namespace {

const zk::db::TransactionOptions kReadOnly{zk::db::Isolation::Snapshot, true, 0, true};

// The connection's type map: money columns are currency, the history
// switches Boolean.
zk::ds::TFieldType childFieldType(const zk::db::Field& column, zk::ds::TFieldType chosen)
{
    const QString name = column.name().toUpper();
    // Tested before the stored type, so a history switch becomes Boolean even if its column is a
    // Double.
    if (name == QLatin1String("ZEIHISTORY") || name == QLatin1String("SIMEHISTORY"))
        return zk::ds::TFieldType::ftBoolean;
    if (column.type() == zk::db::FieldType::Double) return zk::ds::TFieldType::ftCurrency;
    return chosen;
}

}  // namespace

TDatModChild::TDatModChild() = default;

TDatModChild::~TDatModChild()
{
    // An exception leaving a destructor would end the program, so a failed close is dropped here.
    try {
        FChildConnection.close();
    } catch (...) {
    }
}

void TDatModChild::OpenChildConnection(const QString& inFileName)
{
    // Closing first lets the same object go on to another file. The string must be set before
    // ChildConnectionBeforeConnect, which builds the parameters from it, and those must be in
    // place before the open.
    FChildConnection.close();
    FConnectionStr = MakeConnectionString(false, {}, {}, {}, {}, inFileName, true);
    ChildConnectionBeforeConnect();
    FChildConnection.open();
}

void TDatModChild::ChildConnectionBeforeConnect()
{
    // A phone-form book: a local file, attached without its own triggers
    // (it came from a phone whatever its form).
    zk::db::ConnectionParams p = BookConnectionParams(FConnectionStr);
    p.noDatabaseTriggers = true;
    FChildConnection.setParams(p);
}

void TDatModChild::GetDataInfo()
{
    zk::db::Transaction t(FChildConnection, kReadOnly);
    zk::db::TransactionGuard guard(t);
    zk::db::Query q(FChildConnection, &t);
    q.setSql(QStringLiteral("SELECT IDENT, SETVALUE FROM SETTING WHERE SECTION = 'Data'"));
    q.open();
    // Filled completely before any member is set, so a read that throws leaves the earlier values
    // standing. If an IDENT occurs twice, the row read last wins; a missing one gives an empty
    // string.
    QHash<QString, QString> values;
    while (q.next()) values.insert(q.field(0).asString(), q.field(1).asString());
    q.close();
    guard.commit();
    FChildOyaID = values.value(QStringLiteral("ParentDBId"));
    FDataName = values.value(QStringLiteral("ParentName"));
    FChildDBId = values.value(QStringLiteral("DataBaseID"));
    FTerminalId = values.value(QStringLiteral("TerminalId"));
    const QString rev = values.value(QStringLiteral("SYNC_REV")).trimmed();
    // A missing or blank revision counts as 0; " 12 " is trimmed and gives 12.
    FSyncRev = rev.isEmpty() ? 0 : zk::ds::ConvertToFieldType(rev, zk::ds::TFieldType::ftInteger).toInt();
}

namespace {

// The columns of a name table that a merge takes, among those the phone
// book has: the name and an item's defaults. Their readings, times and the
// rest are the PC book's own, and reading them cost a large part of the
// reading (every time a local-time conversion).
QString nameColumns(zk::db::Connection& connection, zk::db::Transaction& t, const QString& table)
{
    static const QStringList wanted{QStringLiteral("CODE"),     QStringLiteral("NAME"),     QStringLiteral("QUANTITY"),
                                    QStringLiteral("GAKU"),     QStringLiteral("ZEIATUKAI"), QStringLiteral("ZEIRITU"),
                                    QStringLiteral("SYSTEM")};
    zk::db::Query probe(connection, &t);
    // The condition is never true, so no row is fetched, yet the result still describes the
    // table's columns.
    probe.setSql(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    probe.open();
    QStringList has;
    for (int f = 0; f < probe.fieldCount(); ++f) has << probe.field(f).name().toUpper();
    probe.close();
    QStringList columns;
    // Keeps the order of the wanted list, not the table's: a table with NAME, CODE, AIMAI and
    // SYSTEM gives "CODE, NAME, SYSTEM".
    for (const QString& c : wanted)
        if (has.contains(c)) columns << c;
    return columns.join(QStringLiteral(", "));
}

}  // namespace

TChildDataSets TDatModChild::GetDataSetFromChild()
{
    // One snapshot covers all the reads, so entries, headers and names agree with each other even
    // if the book changes meanwhile.
    zk::db::Transaction t(FChildConnection, kReadOnly);
    zk::db::TransactionGuard guard(t);
    const auto names = [&](const char* table) {
        const QString name = QLatin1String(table);
        // A row whose SYSTEM is null fails this test too and is left out.
        return QStringLiteral("SELECT %1 FROM %2 WHERE SYSTEM = False").arg(nameColumns(FChildConnection, t, name), name);
    };
    // The outer joins keep a row whose code has no match, with a null name. The joined tables are
    // not filtered by SYSTEM, so an entry also brings the name of a system row that the name reads
    // leave out.
    const struct {
        const char* table;
        QString sql;
    } reads[] = {
        {"HINMEI", names("HINMEI")},
        {"SHOP", names("SHOP")},
        {"PERSON", names("PERSON")},
        {"HIMOKU", QStringLiteral("SELECT * FROM HIMOKU WHERE CODE >= 100 ORDER BY CODE")},
        {"SIWAKE_HEADER", QStringLiteral("SELECT H.*, S.NAME AS SHOPNAME FROM SIWAKE_HEADER H "
                                         "LEFT OUTER JOIN SHOP S ON S.CODE = H.SHOPCODE WHERE H.STYLE = %1")
                              .arg(int(dsReceipt))},
        {"SIWAKE", QStringLiteral("SELECT M.*, I.NAME AS HINMEINAME, S.NAME AS SHOPNAME, P.NAME AS PERSONNAME "
                                  "FROM SIWAKE M LEFT OUTER JOIN HINMEI I ON I.CODE = M.HINMEICODE "
                                  "LEFT OUTER JOIN SHOP S ON S.CODE = M.SHOPCODE "
                                  "LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE "
                                  "WHERE M.STYLE IN (%1, %2, %3)")
                       .arg(int(dsNormal))
                       .arg(int(dsReceipt))
                       .arg(int(dsReserve))},
    };
    zk::ds::TDataSetProvider childPrv(FChildConnection, &t);
    childPrv.OnFieldType = childFieldType;
    TChildDataSets result;
    for (const auto& r : reads) {
        auto ds = std::make_unique<zk::ds::TClientDataSet>();
        ds->SetName(QLatin1String(r.table));
        ds->SetProvider(&childPrv);
        ds->SetCommandText(r.sql);
        ds->Open();
        // The provider and its transaction are locals of this method while the data sets outlive
        // it, so each is detached once its rows are loaded.
        ds->SetProvider(nullptr);
        result.emplace(QLatin1String(r.table), std::move(ds));
    }
    guard.commit();
    return result;
}
