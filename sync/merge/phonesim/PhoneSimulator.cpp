/*
 * Edits a phone book file by SQL and converts it to and from a backup stream. The adding methods
 * take a free key from nextKey, stamp rows from FClock, and pass single rows to Sql or a loop run
 * by the database to Block; reads go through Value. Each of these three opens a connection of its
 * own, so an object holds just the file's path and the clock, and a copied object edits the same
 * file with a separate clock. Pack writes the terminal identifier it finds in the book, so Adopt
 * has to come first for the stream to carry a new one.
 */
#include "PhoneSimulator.h"

#include "Connection.h"
#include "Exceptions.h"
#include "FmxBackup.h"
#include "Query.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// Each part is padded with zeros, so a time with a four-digit year is 19 characters long, as in
// "2025/01/12 08:00:00". Pack needs that fixed length to overwrite the time in place.
const char* const kStamp = "yyyy/MM/dd HH:mm:ss";

zk::db::ConnectionParams paramsOf(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

// Goes through the map by name, so a parameter that a statement uses several times, like :CODE or
// :NAME in AddCategory, needs one entry.
void bind(zk::db::Query& q, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
}

// The upper bound is exclusive, so the key lies between 1 and 0x7ffffffe and is never 0. Keys
// differ by chance; no check against the book is made.
int identKey()
{
    return int(QRandomGenerator::global()->bounded(1, 0x7fffffff));
}

// Only names this file writes reach statement text.
QString checked(const QString& name)
{
    // A table or column name cannot be a bound parameter and has to go into the statement itself.
    // A blank, quote or semicolon raises here, before a statement is built.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_')) throw zk::Exception(QStringLiteral("bad name: ") + name);
    return name;
}

}  // namespace

// Opens nothing: a wrong path shows only when the first statement connects.
TPhoneSimulator::TPhoneSimulator(QString phoneBookFile) : FFile(std::move(phoneBookFile)) {}

TPhoneSimulator TPhoneSimulator::Unpack(const QString& backupFile, const QString& dbFile)
{
    TFmxBackup::ReadDecompessBackUpFile(backupFile, dbFile);
    // The new object starts at the default clock. A caller that goes on with an earlier phone has
    // to carry its time over with SetClock.
    return TPhoneSimulator(dbFile);
}

QString TPhoneSimulator::Pack(const QString& backupFile, const QDateTime& created) const
{
    // If the book has no such row, Value returns an invalid variant and the text is empty.
    const QString terminal = Value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'TerminalId'")).toString();
    const QString name = Value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'ParentName'")).toString();
    {
        // The inner scope destroys the QFile, which flushes and closes it, before the same file is
        // opened again for patching.
        QFile out(backupFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw zk::Exception(QStringLiteral("cannot write ") + backupFile);
        TFmxBackup::MakeBackupStream(terminal, name, FFile, out, false);
    }
    // The stream says when it was packed: the third header text, of fixed length.
    QFile f(backupFile);
    if (!f.open(QIODevice::ReadWrite)) throw zk::Exception(QStringLiteral("cannot patch ") + backupFile);
    QByteArray bytes = f.readAll();
    qint64 pos = 0;
    // A header text is a 4-byte little-endian byte count followed by its bytes. A first text of 6
    // bytes therefore moves pos from 0 to 10, and after two rounds pos stands on the count of the
    // third.
    for (int skip = 0; skip < 2; ++skip) pos += 4 + qFromLittleEndian<qint32>(bytes.constData() + pos);
    const QString text = created.toString(QLatin1String(kStamp));
    // Two bytes per character: 19 characters need a count of 38. With another length the overwrite
    // would run into the data behind the text or leave old characters standing, so it raises
    // instead.
    if (qFromLittleEndian<qint32>(bytes.constData() + pos) != text.size() * 2)
        throw zk::Exception(QStringLiteral("unexpected stream header"));
    pos += 4;
    for (QChar c : text) {
        // Written low byte first whatever the byte order of the machine, to match the UTF-16 text
        // already there.
        qToLittleEndian<quint16>(c.unicode(), bytes.data() + pos);
        pos += 2;
    }
    // readAll left the position at the end, so without the seek the bytes would be appended as a
    // second copy. The length has not changed, so the write covers the old contents exactly.
    f.seek(0);
    f.write(bytes);
    return text;
}

void TPhoneSimulator::Adopt(const QString& terminalId)
{
    // MATCHING names the pair that identifies a setting: an existing row is updated, a missing one
    // inserted. Adopting again therefore replaces the identifier instead of adding a second row.
    Sql(QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', 'TerminalId', :T) "
                       "MATCHING (SECTION, IDENT)"),
        {{QStringLiteral("T"), terminalId}});
}

QDateTime TPhoneSimulator::tick()
{
    // Moves on first and returns afterwards. After SetClock to 9:00:00 the next edit is stamped
    // 9:00:01, and Clock() then gives the time of that latest edit.
    FClock = FClock.addSecs(1);
    return FClock;
}

int TPhoneSimulator::nextKey(const QString& table, const QString& keyColumn) const
{
    // An empty table gives 1 through COALESCE. Softly deleted rows still count, so their numbers
    // are not given out again. The key is not reserved: the row has to be inserted before the next
    // call for the same table.
    return Value(QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2").arg(checked(keyColumn), checked(table))).toInt();
}

int TPhoneSimulator::AddCategory(const Category& c)
{
    // Codes of added categories start at 100: a highest code of 57 gives 100, one of 104 gives
    // 105.
    const int code = std::max(100, nextKey(QStringLiteral("HIMOKU"), QStringLiteral("CODE")));
    Sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, NODETYPE, BUNRUI, OYACODE, OTHERCODE, AITECODE, "
                       "VISIBLE, SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:CODE, :CODE, :NAME, :NAME, "
                       ":NT, :BU, :OYA, 0, :AITE, TRUE, FALSE, FALSE, :IK, 'phone', :UT)"),
        {{QStringLiteral("CODE"), code},
         {QStringLiteral("NAME"), c.Name},
         {QStringLiteral("NT"), c.NodeType},
         {QStringLiteral("BU"), c.Bunrui},
         {QStringLiteral("OYA"), c.OyaCode},
         {QStringLiteral("AITE"), c.AiteCode},
         {QStringLiteral("IK"), identKey()},
         {QStringLiteral("UT"), tick()}});
    return code;
}

int TPhoneSimulator::AddName(const Name& n)
{
    const QString table = checked(n.Table);
    // Names start at 101, one above the first code AddCategory gives.
    const int code = std::max(101, nextKey(table, QStringLiteral("CODE")));
    QVariantMap p{{QStringLiteral("CODE"), code}, {QStringLiteral("NAME"), n.Name}, {QStringLiteral("UT"), tick()}};
    // bind sets each entry of the map, and only the HINMEI statement has :Q, :G, :ZA and :ZR, so
    // they are added for that table alone.
    if (table == QLatin1String("HINMEI")) {
        p.insert(QStringLiteral("Q"), n.Quantity);
        p.insert(QStringLiteral("G"), n.Gaku);
        p.insert(QStringLiteral("ZA"), n.ZeiAtukai);
        p.insert(QStringLiteral("ZR"), n.ZeiRitu);
        Sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, "
                           "UPDATEUSER, UPDATETIME) VALUES (:CODE, :NAME, :NAME, :Q, :G, :ZA, :ZR, FALSE, FALSE, "
                           "'phone', :UT)"),
            p);
    } else if (table == QLatin1String("PERSON")) {
        Sql(QStringLiteral("INSERT INTO PERSON (CODE, NAME, AIMAI, VISIBLE, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                           "VALUES (:CODE, :NAME, :NAME, TRUE, FALSE, FALSE, 'phone', :UT)"),
            p);
    } else {
        Sql(QStringLiteral("INSERT INTO %1 (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                           "VALUES (:CODE, :NAME, :NAME, FALSE, FALSE, 'phone', :UT)")
                .arg(table),
            p);
    }
    return code;
}

int TPhoneSimulator::AddCategories(const QString& prefix, int n, int bunrui, int oyaCode)
{
    const int first = std::max(100, nextKey(QStringLiteral("HIMOKU"), QStringLiteral("CODE")));
    const QDateTime from = FClock;
    // Moves the clock as n single edits would. With n = 3 and a clock at 12:00:00 the block stamps
    // 12:00:01 to 12:00:03, and the clock ends at 12:00:03.
    FClock = FClock.addSecs(n);
    // Numbers are written into the block's text; the texts are its parameters.
    Block(QStringLiteral("EXECUTE BLOCK (P VARCHAR(20) = ?, T TIMESTAMP = ?) AS DECLARE I INTEGER = 0; BEGIN "
                       "WHILE (I < %1) DO BEGIN "
                       "INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, NODETYPE, BUNRUI, OYACODE, OTHERCODE, AITECODE, "
                       "VISIBLE, SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (%2 + :I, %2 + :I, "
                       ":P || (:I + 1), :P || (:I + 1), 60, %3, %4, 0, NULL, TRUE, FALSE, FALSE, "
                       "CAST(RAND() * 2000000000 AS INTEGER) + 1, 'phone', DATEADD(:I + 1 SECOND TO :T)); "
                       "I = I + 1; END END")
            .arg(n)
            .arg(first)
            .arg(bunrui)
            .arg(oyaCode),
        {prefix, from});
    // The codes run without a gap from here to first + n - 1. With n = 0 no row is written, and
    // the code returned is still free.
    return first;
}

int TPhoneSimulator::AddNames(const QString& table, const QString& prefix, int n)
{
    const QString t = checked(table);
    const int first = std::max(101, nextKey(t, QStringLiteral("CODE")));
    const QDateTime from = FClock;
    FClock = FClock.addSecs(n);
    // Columns that one table has beyond the common ones. The values below have to follow the same
    // cases with the same number of entries, or the INSERT does not fit its column list.
    const QString extra = t == QLatin1String("HINMEI") ? QStringLiteral(", QUANTITY, GAKU, ZEIATUKAI")
                          : t == QLatin1String("PERSON") ? QStringLiteral(", VISIBLE")
                                                         : QString();
    const QString extraValues = t == QLatin1String("HINMEI") ? QStringLiteral(", 1, 100, 1")
                                : t == QLatin1String("PERSON") ? QStringLiteral(", TRUE")
                                                               : QString();
    // Each single arg call fills the lowest marker left, so n, t and first have to come in the
    // order %1, %2, %3. The last call fills %4 and %5 together.
    Block(QStringLiteral("EXECUTE BLOCK (P VARCHAR(20) = ?, T TIMESTAMP = ?) AS DECLARE I INTEGER = 0; BEGIN "
                       "WHILE (I < %1) DO BEGIN "
                       "INSERT INTO %2 (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME%4) VALUES (%3 + :I, "
                       ":P || (:I + 1), :P || (:I + 1), FALSE, FALSE, 'phone', DATEADD(:I + 1 SECOND TO :T)%5); "
                       "I = I + 1; END END")
            .arg(n)
            .arg(t)
            .arg(first)
            .arg(extra, extraValues),
        {prefix, from});
    return first;
}

// Writes the header alone. Its lines come from AddLine, with the number returned here as
// receiptNo.
int TPhoneSimulator::AddVoucher(const QDate& date, int himokuCode, int shopCode)
{
    const int no = nextKey(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"));
    Sql(QStringLiteral("INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, STYLE, ORIGIN, GETUDO, "
                       "RECKIND, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:NO, :D, :H, :S, 2, 1, :D, 0, "
                       "FALSE, :IK, 'phone', :UT)"),
        {{QStringLiteral("NO"), no},
         {QStringLiteral("D"), date},
         {QStringLiteral("H"), himokuCode},
         {QStringLiteral("S"), shopCode},
         {QStringLiteral("IK"), identKey()},
         {QStringLiteral("UT"), tick()}});
    return no;
}

int TPhoneSimulator::AddLine(const QDate& date, int style, int kariCode, int kasiCode, double kingaku, int receiptNo)
{
    // Lines are numbered apart from vouchers, so a line and a header may have the same DATANO;
    // RECEIPTNO is what ties a line to its voucher.
    const int no = nextKey(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"));
    Sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, "
                       "SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, "
                       "UPDATETIME) VALUES (:NO, :D, 1, :KARI, :KASI, :K, 1, 0, 0, 0, FALSE, :R, :ST, 1, FALSE, :IK, "
                       "'phone', :UT)"),
        {{QStringLiteral("NO"), no},
         {QStringLiteral("D"), date},
         {QStringLiteral("KARI"), kariCode},
         {QStringLiteral("KASI"), kasiCode},
         {QStringLiteral("K"), kingaku},
         {QStringLiteral("R"), receiptNo},
         {QStringLiteral("ST"), style},
         {QStringLiteral("IK"), identKey()},
         {QStringLiteral("UT"), tick()}});
    return no;
}

int TPhoneSimulator::AddReceipts(const QDate& date, int n, int linesEach, int kariCode, int kasiCode)
{
    const int firstVoucher = nextKey(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"));
    const int firstLine = nextKey(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"));
    const QDateTime from = FClock;
    // A voucher takes one second for itself and one for each line. The product is formed in 64
    // bits, so large counts do not overflow an int.
    FClock = FClock.addSecs(qint64(n) * (linesEach + 1));
    Block(QStringLiteral("EXECUTE BLOCK (D DATE = ?, T TIMESTAMP = ?, N INTEGER = ?, E INTEGER = ?, KARI INTEGER = ?, "
                         "KASI INTEGER = ?, V INTEGER = ?, L INTEGER = ?) AS DECLARE I INTEGER = 0; DECLARE J INTEGER; "
                         "BEGIN WHILE (I < N) DO BEGIN "
                         "INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, HIMOKUCODE, SHOPCODE, STYLE, ORIGIN, GETUDO, RECKIND, "
                         "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:V + :I, :D, :KARI, 0, 2, 1, :D, 0, FALSE, "
                         "CAST(RAND() * 2000000000 AS INTEGER) + 1, 'phone', DATEADD(:I * (:E + 1) + 1 SECOND TO :T)); "
                         "J = 0; WHILE (J < E) DO BEGIN "
                         "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, "
                         "SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                         "VALUES (:L + :I * :E + :J, :D, :J + 1, :KARI, :KASI, 100, 1, 0, 0, 0, FALSE, :V + :I, 2, 1, FALSE, "
                         "CAST(RAND() * 2000000000 AS INTEGER) + 1, 'phone', DATEADD(:I * (:E + 1) + :J + 2 SECOND TO :T)); "
                         "J = J + 1; END I = I + 1; END END"),
          {date, from, n, linesEach, kariCode, kasiCode, firstVoucher, firstLine});
    return firstVoucher;
}

void TPhoneSimulator::Change(const QString& table, const QString& keyColumn, int key, const QString& column,
                             const QVariant& value)
{
    // A key that matches no row changes nothing and goes unreported, but the clock still moves on.
    Sql(QStringLiteral("UPDATE %1 SET %2 = :V, UPDATEUSER = 'phone', UPDATETIME = :UT WHERE %3 = :K")
            .arg(checked(table), checked(column), checked(keyColumn)),
        {{QStringLiteral("V"), value}, {QStringLiteral("UT"), tick()}, {QStringLiteral("K"), key}});
}

void TPhoneSimulator::SoftDelete(const QString& table, const QString& keyColumn, int key)
{
    // The row keeps its key and contents; just the flag and the stamp change.
    Sql(QStringLiteral("UPDATE %1 SET DELETED = TRUE, UPDATEUSER = 'phone', UPDATETIME = :UT WHERE %2 = :K")
            .arg(checked(table), checked(keyColumn)),
        {{QStringLiteral("UT"), tick()}, {QStringLiteral("K"), key}});
}

void TPhoneSimulator::Block(const QString& text, const QVariantList& values) const
{
    zk::db::Connection c(paramsOf(FFile));
    c.open();
    zk::db::Query q(c);
    // The block's variables keep their colons; its inputs are "?" in order.
    q.setParamCheck(false);
    q.setSql(text);
    // Values go by position, counted from 0, so the list has to follow the order of the "?" in the
    // text.
    for (int i = 0; i < values.size(); ++i) q.param(i).setValue(values[i]);
    q.execute();
}

// Connection and query live for this call alone, so two statements in a row never share a
// transaction.
void TPhoneSimulator::Sql(const QString& text, const QVariantMap& params) const
{
    zk::db::Connection c(paramsOf(FFile));
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    bind(q, params);
    q.execute();
}

QVariant TPhoneSimulator::Value(const QString& text, const QVariantMap& params) const
{
    zk::db::Connection c(paramsOf(FFile));
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    bind(q, params);
    q.open();
    // Takes the first column of the first row and ignores the rest. Without a row the result is an
    // invalid variant, which toInt reads as 0 and toString as an empty text.
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}
