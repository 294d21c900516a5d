/*
 * Makes new books, on this PC or on a server, and gives copied books an identity of their own.
 * TCreateDatMod keeps one connection and one transaction which its steps share: CreateDB or
 * OpenDatabase sets them up, and a later OpenDatabase does nothing while they are connected. Most
 * steps end with commitRetaining, which saves the work and leaves the transaction active for the
 * next step. The two CreateNewKakeiboDB functions run the steps in the order needed: database,
 * tables, sample data, holidays, sequences, options.
 */
#include "CreateDatMod.h"

#include "ClientDataSet.h"
#include "Exceptions.h"
#include "FbError.h"
#include "HolidayRules.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Query.h"
#include "Resources.h"
#include "Script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// The time is taken once, so all rows stamped by this object carry the same update time.
TCreateDatMod::TCreateDatMod()
    : m_upDateTime(QDateTime::currentDateTime())
{
}

TCreateDatMod::~TCreateDatMod()
{
    // An exception that left a destructor could end the program, so a failing close is swallowed
    // here.
    try {
        Close();
    } catch (...) {
    }
}

QString TCreateDatMod::MoveAsideName(const QString& file, const QDateTime& when)
{
    // Only the last dot parts the suffix, and the time adds 17 digits down to the millisecond:
    // "a.b.fdb" becomes "a.b", the digits, then ".fdb" in the same folder. A name without a suffix
    // just gets the digits at its end.
    const QFileInfo fi(file);
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    return fi.dir().filePath(fi.completeBaseName() + when.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + suffix);
}

namespace {

// The database's comment while a book is being made on a server.
const QString MakingMark = QStringLiteral("Zumika: making the book");

}  // namespace

// Call this before the database is created or opened, since both read these members at that
// moment. An empty server means a file on this PC.
void TCreateDatMod::SetServer(const QString& server, const QString& port)
{
    m_server = server;
    m_port = port;
}

void TCreateDatMod::MarkMaking()
{
    if (!m_transaction->isActive()) m_transaction->start();
    // The comment must be a literal in the statement, so the mark is pasted in and must not
    // contain a single quote.
    exec(QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(MakingMark));
    // Committed at once, so that the mark is in the database before any further work and a later
    // rollback does not take it away.
    m_transaction->commitRetaining();
}

void TCreateDatMod::OpenDatabase(const QString& file, const QString& user, TOdsVersion version,
                                 const QString& password)
{
    // While connected, the arguments are ignored altogether. Going on to another file needs a
    // Close first.
    if (m_connection && m_connection->isConnected()) return;
    zk::db::ConnectionParams p;
    p.server = m_server;
    p.port = m_port;
    p.database = file;
    p.user = user;
    p.password = password;
    // A book in the phone edition's form may be a copy of one that came from
    // a phone: none of its own code runs here.
    p.noDatabaseTriggers = IsInterbaseOds(version);
    // The transaction belongs to the old connection and has to go before that connection is
    // replaced.
    m_transaction.reset();
    m_connection = std::make_unique<zk::db::Connection>(p);
    m_connection->open();
    m_transaction = std::make_unique<zk::db::Transaction>(*m_connection);
}

bool TCreateDatMod::MoveAside(const QString& file)
{
    // Nothing stands in the way, so there is no question to ask.
    if (!QFileInfo::exists(file)) return true;
    if (!zk::confirmOkCancel(QStringLiteral("データファイルが存在します。\r\n") + file + QStringLiteral("\r\n") +
                                 QStringLiteral("上書きしてよろしいですか？"),
                             zk::MsgType::Warning))
        return false;
    // The old book is kept beside the new one, never overwritten.
    if (!QFile::rename(file, MoveAsideName(file, QDateTime::currentDateTime()))) {
        // The old file still has its name here. Returning false keeps the caller from creating a
        // database over it.
        zk::showError(QStringLiteral("既存ファイルの待避失敗しました。"));
        return false;
    }
    return true;
}

// Returns false when the user declines or the old file cannot be moved; a failure of the engine is
// thrown. The format is not used here, as the formats differ only in the tables made later.
bool TCreateDatMod::CreateDB(const QString& file, const QString& user, TOdsVersion, const QString& password,
                             int forcedWrites)
{
    // A path on a server cannot be looked up from this PC, so only a local file is moved aside.
    if (m_server.isEmpty() && !MoveAside(file)) return false;
    // Closing comes after the question, so a refusal leaves the present connection as it was.
    Close();
    zk::db::ConnectionParams p;
    p.server = m_server;
    p.port = m_port;
    p.database = file;
    p.user = user;
    p.password = password;
    p.pageSize = 16384;
    p.forcedWrites = forcedWrites;
    // The creating attachment stays as the book's connection: closing it
    // and attaching again would shut the new database down and start it
    // up once more for nothing.
    auto c = std::make_unique<zk::db::Connection>(p);
    // The new connection becomes the member only when creation has worked. If this throws, the
    // object is left without a connection and not with a half-made one.
    c->createDatabase();
    m_connection = std::move(c);
    m_transaction = std::make_unique<zk::db::Transaction>(*m_connection);
    return true;
}

void TCreateDatMod::exec(const QString& sql)
{
    // Runs inside the shared transaction, and committing is left to the calling step.
    zk::db::Query q(*m_connection, m_transaction.get());
    q.setSql(sql);
    q.execute();
}

void TCreateDatMod::runScript(const QString& resourceName)
{
    zk::db::Script script(*m_connection, *m_transaction);
    script.execute(zk::resources::sqlScript(resourceName));
}

void TCreateDatMod::setIdentKey()
{
    // One key is made per call and given to every row of the three tables. Rows inserted later are
    // not covered, so the call has to be repeated after each script that adds some.
    const int n = MakeIdentKey();
    for (const char* table : {"HIMOKU", "SIWAKE", "SIWAKE_HEADER"}) {
        zk::db::Query q(*m_connection, m_transaction.get());
        // SQL takes no parameter for a table name, so it is put in from the fixed list above.
        q.setSql(QStringLiteral("UPDATE %1 SET IDENTKEY = :IDENTKEY").arg(QLatin1String(table)));
        q.param(QStringLiteral("IDENTKEY")).setInt(n);
        q.execute();
    }
}

void TCreateDatMod::CreateTable(const QString& file, const QString& user, TOdsVersion version, const QString& password)
{
    OpenDatabase(file, user, version, password);
    if (!m_transaction->isActive()) m_transaction->start();
    // The phone edition's format has a table script of its own.
    runScript(IsInterbaseOds(version) ? QStringLiteral("CreateTableIB") : QStringLiteral("CreateTable"));
    setIdentKey();
    writeNewDataBaseID();
    m_transaction->commitRetaining();
}

// A copied book already has its tables and data. Only the keys and the database ID are replaced,
// in one commit, so the copy no longer carries the identity of its source.
void TCreateDatMod::AdoptCopy(const QString& file, const QString& user, TOdsVersion version, const QString& password)
{
    OpenDatabase(file, user, version, password);
    if (!m_transaction->isActive()) m_transaction->start();
    setIdentKey();
    writeNewDataBaseID();
    m_transaction->commitRetaining();
}

// The one place a book's identity is made.
void TCreateDatMod::writeNewDataBaseID()
{
    // Deleting first leaves exactly one row afterwards, whether the book is new and has none or is
    // a copy that brought its own.
    exec(QStringLiteral("DELETE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"));
    zk::db::Query q(*m_connection, m_transaction.get());
    q.setSql(QStringLiteral("INSERT INTO SETTING (SECTION,IDENT,SETVALUE) VALUES ('Data','DataBaseID',:ID)"));
    q.param(QStringLiteral("ID")).setString(MakeDataBaseID());
    q.execute();
}

// Unlike AdoptCopy this changes the database ID alone and leaves the rows' IDENTKEY values as they
// are.
void TCreateDatMod::SetNewDataBaseID(const QString& file, const QString& user, TOdsVersion version,
                                     const QString& password)
{
    OpenDatabase(file, user, version, password);
    if (!m_transaction->isActive()) m_transaction->start();
    writeNewDataBaseID();
    m_transaction->commitRetaining();
}

void TCreateDatMod::InsertSampleData(const QString& file, const QString& user, TOdsVersion version,
                                     const QString& password)
{
    OpenDatabase(file, user, version, password);
    if (!m_transaction->isActive()) m_transaction->start();
    runScript(QStringLiteral("InsertSampleData"));
    // The script has added rows after CreateTable set the keys, so they are set again. Nothing is
    // committed here: the rows wait in the open transaction for the next commit, and a Close
    // before that would discard them.
    setIdentKey();
}

// Works out the holidays from the rules in DATEMST and adds them to DATELIST, from 1 January of
// the first year to 31 December of the last. It opens nothing itself, so the database must be open
// already.
void TCreateDatMod::AddHoliDays(int fromYear, int toYear)
{
    if (!m_transaction->isActive()) m_transaction->start();
    QList<THoliDayRule> rules;
    {
        zk::db::Query q(*m_connection, m_transaction.get());
        q.setSql(QStringLiteral("SELECT DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, ENDDAY "
                                "FROM DATEMST WHERE DELETED = False ORDER BY DATANO"));
        q.open();
        while (q.next()) {
            THoliDayRule r;
            r.DataNo = q.field(0).asInt();
            r.Name = q.field(1).asString();
            r.AYear = q.field(2).asInt();
            r.AMonth = q.field(3).asInt();
            r.ADay = q.field(4).asInt();
            r.AWeek = q.field(5).asInt();
            r.Yobi = q.field(6).asInt();
            r.DateType = THoliDayType(q.field(7).asInt());
            r.StartDay = q.field(8).asDate();
            r.EndDay = q.field(9).asDate();
            rules.append(r);
        }
    }
    const QDate from(fromYear, 1, 1), to(toYear, 12, 31);
    // Dates that have a row are skipped, so running this again for overlapping years adds only
    // what is missing. The query does not look at DELETED, so a holiday the user has marked as
    // deleted is not brought back either.
    QSet<QDate> known;
    int dataNo = 0;
    {
        zk::db::Query q(*m_connection, m_transaction.get());
        q.setSql(QStringLiteral("SELECT RECDATE FROM DATELIST WHERE RECDATE BETWEEN :F AND :T"));
        q.param(QStringLiteral("F")).setDate(from);
        q.param(QStringLiteral("T")).setDate(to);
        q.open();
        while (q.next()) known.insert(q.field(0).asDate());
        zk::db::Query m(*m_connection, m_transaction.get());
        // DATANO is numbered by hand here, going on from the highest in use: after 12 the next row
        // gets 13. SetSequence must follow, or the generator would not know of these numbers.
        m.setSql(QStringLiteral("SELECT MAX(DATANO) FROM DATELIST"));
        m.open();
        if (m.next()) dataNo = m.field(0).asInt();
    }
    // The statement is set up once and run again with new values for each day.
    zk::db::Query ins(*m_connection, m_transaction.get());
    ins.setSql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                              "UPDATETIME) VALUES (:DATANO, :RECDATE, :NAME, :DATETYPE, NULL, False, :USR, :TIM)"));
    for (const THoliDayDate& day : MakeHoliDays(rules, from, to)) {
        // Skipped before the counter moves, so a known date uses up no number.
        if (known.contains(day.RecDate)) continue;
        ins.param(QStringLiteral("DATANO")).setInt(++dataNo);
        ins.param(QStringLiteral("RECDATE")).setDate(day.RecDate);
        ins.param(QStringLiteral("NAME")).setString(day.Name);
        ins.param(QStringLiteral("DATETYPE")).setInt(int(day.DateType));
        // With no logged-on user name the rows are signed as SYSTEM.
        ins.param(QStringLiteral("USR")).setString(m_logonUserName.isEmpty() ? QStringLiteral("SYSTEM") : m_logonUserName);
        ins.param(QStringLiteral("TIM")).setDateTime(m_upDateTime);
        ins.execute();
    }
    m_transaction->commitRetaining();
}

// Sets each generator to the highest number its table holds, so that it does not start below
// numbers already used. It has to run after the last step that inserts numbered rows.
void TCreateDatMod::SetSequence(bool interBase)
{
    if (!m_transaction->isActive()) m_transaction->start();
    auto maxOf = [&](const QString& column, const QString& table) -> qint64 {
        zk::db::Query q(*m_connection, m_transaction.get());
        q.setSql(QStringLiteral("SELECT MAX(%1) AS MAXNO FROM %2").arg(column, table));
        q.open();
        return q.next() ? q.field(0).asInt64() : 0;
    };
    auto setGenerator = [&](const QString& name, qint64 value) {
        // The phone format takes the older SET GENERATOR form. Neither statement accepts
        // parameters for the name, so it is pasted in from the fixed names below.
        exec(interBase ? QStringLiteral("SET GENERATOR %1 TO %2").arg(name).arg(value)
                       : QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(name).arg(value));
    };
    // Each generator is named after its table; the second text is the column whose highest value
    // counts.
    static const struct {
        const char* table;
        const char* key;
    } generators[] = {{"DATEMST", "DATANO"},   {"HIMOKU", "CODE"},      {"HINMEI", "CODE"},
                      {"HINMEILIST", "DATANO"}, {"SHOP", "CODE"},        {"SHOPLIST", "DATANO"},
                      {"PERSON", "CODE"},       {"MEMORANDUM", "DATANO"}, {"ZEILIST", "DATANO"},
                      {"DATELIST", "DATANO"},   {"SIMEBILIST", "DATANO"}, {"SIWAKE", "DATANO"}};
    for (const auto& g : generators) {
        const QString table = QLatin1String(g.table);
        setGenerator(table, maxOf(QLatin1String(g.key), table));
    }
    // Voucher headers, scheduled entries and receipts share one generator.
    const qint64 headers = std::max({maxOf(QStringLiteral("DATANO"), QStringLiteral("SIWAKE_HEADER")),
                                     maxOf(QStringLiteral("DATANO"), QStringLiteral("RESERVELIST")),
                                     maxOf(QStringLiteral("RECEIPTNO"), QStringLiteral("SIWAKE"))});
    // The highest of the three has to win: with 40, 55 and 52 the generator is set to 55, so the
    // next number clashes with none of them.
    setGenerator(QStringLiteral("SIWAKE_HEADER"), headers);
    m_transaction->commitRetaining();
}

// Writes 22 rows by plain INSERT without looking for existing ones, so it belongs to the making of
// a new book.
void TCreateDatMod::SetDBOption(const TNewDBOption& o)
{
    if (!m_transaction->isActive()) m_transaction->start();
    zk::db::Query q(*m_connection, m_transaction.get());
    q.setSql(QStringLiteral("INSERT INTO SETTING (SECTION,IDENT,SETVALUE) VALUES (:SECTION,:IDENT,:SETVALUE)"));
    auto row = [&](const char* section, const char* ident, bool value) {
        q.param(QStringLiteral("SECTION")).setString(QLatin1String(section));
        q.param(QStringLiteral("IDENT")).setString(QLatin1String(ident));
        // SETVALUE holds text, so a switch is stored as the word True or False.
        q.param(QStringLiteral("SETVALUE")).setString(value ? QStringLiteral("True") : QStringLiteral("False"));
        q.execute();
    };
    const char* kinds[] = {"Iri", "Deru", "Kouza"};
    row("State", "KouzaUse", o.UseKouza);
    for (const char* k : kinds) row(k, "UseShop", o.UseShop);
    for (const char* k : kinds) row(k, "UsePerson", o.UsePerson);
    for (const char* k : kinds) row(k, "UseBikou", o.UseBikou);
    for (const char* k : kinds) row(k, "UseQuantity", o.UseQuantity);
    row("Iri", "UseAiteKouza", o.UseAiteKouza);
    row("Deru", "UseAiteKouza", o.UseAiteKouza);
    // Always on for Kouza, whatever the options say; only Iri and Deru follow UseAiteKouza.
    row("Kouza", "UseAiteKouza", true);
    row("Iri", "UseTax", false);
    // The tax switches follow the options for Deru alone. The other two kinds still get a row,
    // with False.
    row("Deru", "UseTax", o.UseTax);
    row("Kouza", "UseTax", false);
    row("Iri", "UseZeiatukai", false);
    row("Deru", "UseZeiatukai", o.UseZeiatukai);
    row("Kouza", "UseZeiatukai", false);
    m_transaction->commitRetaining();
}

void TCreateDatMod::emptyTables(const QStringList& tables, const QString& file, const QString& user,
                                TOdsVersion version, const QString& password)
{
    OpenDatabase(file, user, version, password);
    if (!m_transaction->isActive()) m_transaction->start();
    // Table names are pasted into the statement, so they must come from the code, as in the five
    // callers below. All tables are emptied before the one commit, so a failure halfway saves none
    // of the deletions.
    for (const QString& t : tables) exec(QStringLiteral("DELETE FROM ") + t);
    m_transaction->commitRetaining();
}

void TCreateDatMod::EmptySiwakeTable(const QString& f, const QString& u, TOdsVersion v, const QString& p)
{
    // The three tables are emptied under one commit, so no headers are left without their rows or
    // the other way round.
    emptyTables({QStringLiteral("SIWAKE_HEADER"), QStringLiteral("SIWAKE"), QStringLiteral("GETUDO_UNIQUE")}, f, u, v, p);
}

void TCreateDatMod::EmptyYosanTable(const QString& f, const QString& u, TOdsVersion v, const QString& p)
{
    emptyTables({QStringLiteral("YOSAN")}, f, u, v, p);
}

void TCreateDatMod::EmptyDiaryTable(const QString& f, const QString& u, TOdsVersion v, const QString& p)
{
    // Diary and schedule go together; there is no way here to empty just one of them.
    emptyTables({QStringLiteral("DIARY"), QStringLiteral("SCHEDULE")}, f, u, v, p);
}

void TCreateDatMod::EmptyMemoTable(const QString& f, const QString& u, TOdsVersion v, const QString& p)
{
    emptyTables({QStringLiteral("MEMORANDUM")}, f, u, v, p);
}

void TCreateDatMod::EmptyReseveTable(const QString& f, const QString& u, TOdsVersion v, const QString& p)
{
    emptyTables({QStringLiteral("RESERVELIST")}, f, u, v, p);
}

void TCreateDatMod::Commit()
{
    // This ends the transaction for good, unlike commitRetaining. Later steps start it again by
    // their isActive check. Without a transaction nothing happens.
    if (m_transaction && m_transaction->isActive()) m_transaction->commit();
}

void TCreateDatMod::Close()
{
    // The transaction goes first because it works on the connection closed next. Both members may
    // already be null, so Close can be called repeatedly, as CreateDB and the destructor do.
    m_transaction.reset();  // an open transaction rolls back
    if (m_connection) m_connection->close();
    m_connection.reset();
}

// Stamps the pending changes of a data set before they are applied. Inserted and modified rows get
// the user name and time, and inserted ones a fresh IDENTKEY as well. A data set without an
// UPDATEUSER field gets no stamps at all, even if it has the other two fields.
void TCreateDatMod::RemakeApplyData(zk::ds::TClientDataSet& ds)
{
    if (ds.ChangeCount() == 0) return;
    zk::ds::TField* user = ds.FindField(QStringLiteral("UPDATEUSER"));
    zk::ds::TField* time = ds.FindField(QStringLiteral("UPDATETIME"));
    zk::ds::TField* ident = ds.FindField(QStringLiteral("IDENTKEY"));
    ds.DisableControls();
    // The destructor turns the controls on again however the function is left, also when Edit or
    // Post throws.
    struct Enable {
        zk::ds::TClientDataSet& d;
        ~Enable() { d.EnableControls(); }
    } enable{ds};
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Read before Edit, so the test below sees the state the row had before this function
        // touched it.
        const zk::ds::TUpdateStatus st = ds.UpdateStatus();
        if (st != zk::ds::TUpdateStatus::usInserted && st != zk::ds::TUpdateStatus::usModified) continue;
        ds.Edit();
        if (user) {
            // A modified row keeps its key; only a new one gets its own, and a separate one for
            // each row.
            if (st == zk::ds::TUpdateStatus::usInserted && ident) ident->SetValue(MakeIdentKey());
            user->SetValue(m_logonUserName);
            if (time) time->SetValue(m_upDateTime);
        }
        ds.Post();
    }
}

// Returns false when the user keeps the existing file or it cannot be moved aside. Failures while
// making the book are thrown, after the unfinished file is removed.
bool CreateNewKakeiboDB(const QString& file, const QString& user, TOdsVersion version, const QString& password,
                        const TNewDBOption& options, int holidayYear)
{
    // The book is made under a name of its own beside its place and takes
    // its name only when complete, so that a crash while it is made leaves
    // no half book under the name (and the callers register it only after).
    if (!TCreateDatMod::MoveAside(file)) return false;
    const QString making = TCreateDatMod::MakingName(file);
    QFile::remove(making);  // left by a making that was cut short
    TCreateDatMod dm;
    try {
        // The working file was removed just above, so the check inside CreateDB normally finds
        // nothing and asks no second question.
        if (!dm.CreateDB(making, user, version, password)) return false;
        dm.CreateTable(making, user, version, password);
        dm.InsertSampleData(making, user, version, password);
        // A year of 0 or less means no holidays. Otherwise two years are filled: the given one and
        // the next.
        if (holidayYear > 0) dm.AddHoliDays(holidayYear, holidayYear + 1);
        // Comes after the sample data and the holidays, since both may raise the highest numbers
        // in the tables.
        dm.SetSequence(IsInterbaseOds(version));
        dm.SetDBOption(options);
        dm.Commit();
        // The file has to be released before it is renamed below.
        dm.Close();
    } catch (const zk::Exception&) {
        // Closing rolls back what is open and lets go of the file, so that it can be removed.
        dm.Close();
        QFile::remove(making);
        throw;
    }
    // QFile::rename does not overwrite. If a file has appeared under the name in the meantime,
    // this fails and that file stays untouched.
    if (!QFile::rename(making, file)) {
        QFile::remove(making);
        throw zk::Exception(QStringLiteral("家計簿ファイルを作成できません: ") + file);
    }
    return true;
}

// A file on a server cannot be made under another name and renamed from here, so the database's
// comment marks it as unfinished instead. The mark is set first and removed last, and
// IsHalfMadeBook looks for it.
void CreateNewKakeiboDBOnServer(const zk::db::ConnectionParams& target, const TNewDBOption& options, int holidayYear)
{
    TCreateDatMod dm;
    dm.SetServer(target.server, target.port);
    // Written without waiting for the disk while nobody can use it yet
    // (every statement is a round trip to the server as it is).
    dm.CreateDB(target.database, target.user, ovFireBied3, target.password, 0);
    // The try begins only after CreateDB. If creation itself fails, perhaps because a database
    // already lies there, nothing may be dropped.
    try {
        // The mark goes first, before any table.
        dm.MarkMaking();
        // The file and login are passed again, but OpenDatabase returns at once and the creating
        // attachment is used throughout.
        dm.CreateTable(target.database, target.user, ovFireBied3, target.password);
        dm.InsertSampleData(target.database, target.user, ovFireBied3, target.password);
        if (holidayYear > 0) dm.AddHoliDays(holidayYear, holidayYear + 1);
        dm.SetSequence(false);
        dm.SetDBOption(options);
        dm.Commit();
        dm.Close();
    } catch (const zk::Exception&) {
        try {
            // Open work is rolled back before the database is dropped. An error in this clean-up
            // is swallowed, so that the first exception is the one passed on.
            if (dm.CreateTransaction().isActive()) dm.CreateTransaction().rollback();
            dm.CreateConnection().dropDatabase();
        } catch (...) {
            // Left with its mark: it is known for a half-made book.
        }
        throw;
    }
    // Complete: the book's writes go through to the disk from now on, and
    // then the mark goes, so that no book without it writes lazily.
    zk::db::ConnectionParams p = target;
    p.forcedWrites = 1;
    // The object above has closed its attachment, so a new one is made that carries the changed
    // write setting.
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("COMMENT ON DATABASE IS NULL"));
    q.execute();
    // Only this commit turns the book into a finished one. If the connection breaks before it, the
    // mark stays and the book is still reported as half made.
    t.commit();
    c.close();
}

// Two signs count. The mark shows a making that was cut short; a database without any table of its
// own shows one that stopped between its creation and the mark.
bool IsHalfMadeBook(zk::db::Connection& connection)
{
    zk::db::Query q(connection);
    // The cast turns the stored description into plain text that can be compared, and the count
    // leaves out the engine's own system tables.
    q.setSql(QStringLiteral("SELECT CAST(RDB$DESCRIPTION AS VARCHAR(200)), (SELECT COUNT(*) FROM RDB$RELATIONS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0) FROM RDB$DATABASE"));
    q.open();
    const bool half = q.next() && (q.field(0).asString() == MakingMark || q.field(1).asInt() == 0);
    q.close();
    return half;
}

QString HalfMadeBookMessage()
{
    return QStringLiteral("この家計簿は、サーバーでの作成が途中で中断されています。\r\n"
                          "接続設定の「接続テスト」で作り直してください。");
}
