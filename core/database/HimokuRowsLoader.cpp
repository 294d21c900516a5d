/*
 * Fills one struct per row from the four tables behind the category model, each table with its own
 * ordered SELECT. LoadHimokuBookRows first settles which transaction to use, then hands one query
 * object to the readers in turn. Each reader sets its SQL, opens, copies the columns by name,
 * appends to its vector and closes, so the query is free for the next. Because all four run in the
 * same transaction object, the lists can be matched against each other by code.
 */
#include "HimokuRowsLoader.h"

#include "Query.h"

#include <memory>

namespace {

// An invalid QVariant stands for NULL, which keeps a missing rate apart from a stored one: NULL
// gives QVariant(), while 0 gives QVariant(0.0).
QVariant nullableDouble(const zk::db::Field& f) { return f.isNull() ? QVariant() : QVariant(f.asDouble()); }
QVariant nullableInt(const zk::db::Field& f) { return f.isNull() ? QVariant() : QVariant(f.asInt()); }

void readHimoku(zk::db::Query& q, std::vector<THimokuRow>& out)
{
    // The columns are spelled out and read back by the same names below, so a new field needs a
    // change in both places. ORDER BY CODE keeps the order of the rows independent of how the book
    // stores them.
    q.setSql(QStringLiteral(
        "SELECT CODE, POS, NAME, NODETYPE, BUNRUI, OYACODE, SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, "
        "AUTOPAY, AITECODE, SIMESHIFT, SIMEADDDAY, SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, "
        "SYUSIHANDLE, VISIBLE, DELETED FROM HIMOKU ORDER BY CODE"));
    q.open();
    while (q.next()) {
        THimokuRow r;
        r.CODE = q.field(QStringLiteral("CODE")).asInt();
        r.POS = q.field(QStringLiteral("POS")).asInt();
        r.NAME = q.field(QStringLiteral("NAME")).asString();
        r.NODETYPE = q.field(QStringLiteral("NODETYPE")).asInt();
        r.BUNRUI = q.field(QStringLiteral("BUNRUI")).asInt();
        r.OYACODE = q.field(QStringLiteral("OYACODE")).asInt();
        r.SYOKIZAN = q.field(QStringLiteral("SYOKIZAN")).asCurrency();
        r.SIMEBI = q.field(QStringLiteral("SIMEBI")).asInt();
        r.FURIKOMIBI = q.field(QStringLiteral("FURIKOMIBI")).asInt();
        r.CYCLE = q.field(QStringLiteral("CYCLE")).asInt();
        r.HOLIDAYSHIFT = q.field(QStringLiteral("HOLIDAYSHIFT")).asInt();
        r.AUTOPAY = q.field(QStringLiteral("AUTOPAY")).asBool();
        r.AITECODE = q.field(QStringLiteral("AITECODE")).asInt();
        r.SIMESHIFT = q.field(QStringLiteral("SIMESHIFT")).asInt();
        r.SIMEADDDAY = q.field(QStringLiteral("SIMEADDDAY")).asInt();
        r.SIMEHOLIDAYSHIFT = q.field(QStringLiteral("SIMEHOLIDAYSHIFT")).asInt();
        r.ZEIATUKAI = q.field(QStringLiteral("ZEIATUKAI")).asInt();
        // Of this table only the rate keeps its NULL; the other columns go through the plain
        // accessors, so the row cannot tell later whether one of them was NULL.
        r.ZEIRITU = nullableDouble(q.field(QStringLiteral("ZEIRITU")));
        r.TOKUBETU = q.field(QStringLiteral("TOKUBETU")).asBool();
        r.YOSANWARN = q.field(QStringLiteral("YOSANWARN")).asBool();
        r.SYUSIHANDLE = q.field(QStringLiteral("SYUSIHANDLE")).asBool();
        r.VISIBLE = q.field(QStringLiteral("VISIBLE")).asBool();
        r.DELETED = q.field(QStringLiteral("DELETED")).asBool();
        out.push_back(std::move(r));
    }
    q.close();
}

void readBunrui(zk::db::Query& q, std::vector<TBunruiRow>& out)
{
    q.setSql(QStringLiteral("SELECT CODE, SYUSIIDO, BU1, BU2, PARENT, BULEVEL, DELETED FROM BUNRUI ORDER BY CODE"));
    q.open();
    while (q.next()) {
        TBunruiRow r;
        r.CODE = q.field(QStringLiteral("CODE")).asInt();
        r.SYUSIIDO = q.field(QStringLiteral("SYUSIIDO")).asInt();
        r.BU1 = q.field(QStringLiteral("BU1")).asInt();
        r.BU2 = q.field(QStringLiteral("BU2")).asInt();
        r.PARENT = q.field(QStringLiteral("PARENT")).asInt();
        r.BULEVEL = q.field(QStringLiteral("BULEVEL")).asInt();
        r.DELETED = q.field(QStringLiteral("DELETED")).asBool();
        out.push_back(r);
    }
    q.close();
}

void readZeiList(zk::db::Query& q, std::vector<TZeiListRow>& out)
{
    q.setSql(QStringLiteral("SELECT DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED FROM ZEILIST ORDER BY DATANO"));
    q.open();
    while (q.next()) {
        TZeiListRow r;
        r.DATANO = q.field(QStringLiteral("DATANO")).asInt();
        r.HIMOKUCODE = q.field(QStringLiteral("HIMOKUCODE")).asInt();
        r.STARTDATE = q.field(QStringLiteral("STARTDATE")).asDate();
        r.ZEIRITU = nullableDouble(q.field(QStringLiteral("ZEIRITU")));
        r.DELETED = q.field(QStringLiteral("DELETED")).asBool();
        out.push_back(std::move(r));
    }
    q.close();
}

void readSimebiList(zk::db::Query& q, std::vector<TSimebiListRow>& out)
{
    q.setSql(QStringLiteral("SELECT DATANO, HIMOKUCODE, STARTDATE, SIMEBI, DELETED FROM SIMEBILIST ORDER BY DATANO"));
    q.open();
    while (q.next()) {
        TSimebiListRow r;
        r.DATANO = q.field(QStringLiteral("DATANO")).asInt();
        r.HIMOKUCODE = q.field(QStringLiteral("HIMOKUCODE")).asInt();
        r.STARTDATE = q.field(QStringLiteral("STARTDATE")).asDate();
        // NULL is kept here, unlike the SIMEBI column of HIMOKU, which readHimoku reads as a plain
        // integer.
        r.SIMEBI = nullableInt(q.field(QStringLiteral("SIMEBI")));
        r.DELETED = q.field(QStringLiteral("DELETED")).asBool();
        out.push_back(std::move(r));
    }
    q.close();
}

}  // namespace

THimokuBookRows LoadHimokuBookRows(zk::db::Connection& connection, zk::db::Transaction* transaction)
{
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the guard
    // ends the transaction while the object still exists, also when a reader throws.
    std::unique_ptr<zk::db::Transaction> own;
    std::unique_ptr<zk::db::TransactionGuard> guard;
    zk::db::Transaction* tx = transaction;
    // A transaction that was passed in but is not active counts as none; it is not started here,
    // and the caller's object stays as it was.
    if (!tx || !tx->isActive()) {
        zk::db::TransactionOptions options;
        // In a snapshot each SELECT sees the book as of the start. With a weaker level, a category
        // committed by another program between the first and third read could leave a ZEILIST row
        // whose HIMOKUCODE is not in the category list.
        options.isolation = zk::db::Isolation::Snapshot;
        options.readOnly = true;
        own = std::make_unique<zk::db::Transaction>(connection, options);
        guard = std::make_unique<zk::db::TransactionGuard>(*own);  // rolls back at the end: it only reads
        tx = own.get();
    }
    THimokuBookRows rows;
    // Created after the guard, so it is destroyed before the rollback.
    zk::db::Query q(connection, tx);
    readHimoku(q, rows.Himoku);
    readBunrui(q, rows.Bunrui);
    readZeiList(q, rows.ZeiList);
    readSimebiList(q, rows.SimebiList);
    return rows;
}
