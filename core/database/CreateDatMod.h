#pragma once
// Makes a new book file: the empty database, the schema, the initial data,
// the generators and the entry options chosen for the new book. It also
// empties chosen tables of a copied book.
#include "Connection.h"
#include "DefineUnit.h"
#include "Transaction.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace zk::ds {
class TClientDataSet;
}

// The entry options of a new book.
struct TNewDBOption {
    bool UseKouza = false;      // account management on
    bool YokoMove = false;      // entry moves across before down
    bool AllBtnShow = false;    // show the additional buttons
    bool UsePerson = false;
    bool UseShop = false;
    bool UseBikou = false;
    bool UseAiteKouza = false;
    bool UseQuantity = false;
    bool UseTax = false;
    bool UseZeiatukai = false;
};

class TCreateDatMod {
public:
    TCreateDatMod();
    ~TCreateDatMod();

    // Stamped into rows this module writes through its datasets; the caller
    // sets it to the program's update user name.
    QString LogonUserName() const { return m_logonUserName; }
    void SetLogonUserName(const QString& name) { m_logonUserName = name; }
    QDateTime UpDateTime() const { return m_upDateTime; }

    // The server a book is made on through its remote provider; empty (the
    // default): the embedded engine on this machine. A file on a server is
    // never moved aside: creating over it fails.
    void SetServer(const QString& server, const QString& port);
    // Sets and commits the mark of a book whose making on a server has not
    // finished (the database's comment); the making's last step clears it.
    void MarkMaking();

    // Moves an existing file aside after the user agreed; false when the user
    // declined or the move failed. Nothing to do for a file that is not there.
    static bool MoveAside(const QString& file);
    // Creates the empty database file. An existing file is first moved aside
    // (after the user agreed); false when the user declined or the move failed.
    // `forcedWrites` (0 or 1) is set in the new file by the creation itself;
    // -1 leaves the server's default. The new file stays attached as the
    // connection the following steps use.
    bool CreateDB(const QString& file, const QString& user, TOdsVersion version, const QString& password,
                  int forcedWrites = -1);
    // The schema, one IDENTKEY for the initial rows and the book's identity.
    void CreateTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    // For a copy of a book made by CreateDB and CreateTable: attaches it and
    // gives it what CreateTable gives a new book after its schema, its own
    // IDENTKEY for the initial rows and a new identity.
    void AdoptCopy(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void InsertSampleData(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    // Every generator to the largest key of its table.
    // The public holidays of the years fromYear..toYear that the book's own
    // holiday rules give, added as calendar days where the book has no day
    // of that date yet. Before SetSequence, which then counts them.
    void AddHoliDays(int fromYear, int toYear);
    void SetSequence(bool interBase);
    void SetDBOption(const TNewDBOption& options);
    // Gives the book a new identity (SETTING "Data"/"DataBaseID"), replacing
    // the one it had. A copied book must not keep its source's identity: the
    // smartphone merge would take it for its source.
    void SetNewDataBaseID(const QString& file, const QString& user, TOdsVersion version, const QString& password);

    void EmptySiwakeTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void EmptyYosanTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void EmptyDiaryTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void EmptyMemoTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void EmptyReseveTable(const QString& file, const QString& user, TOdsVersion version, const QString& password);

    void Commit();
    void Close();

    // Stamps every inserted or modified row of a dataset before it is applied:
    // UPDATEUSER and UPDATETIME, and a new IDENTKEY for inserted rows.
    void RemakeApplyData(zk::ds::TClientDataSet& dataSet);

    zk::db::Connection& CreateConnection() { return *m_connection; }
    zk::db::Transaction& CreateTransaction() { return *m_transaction; }

    // The name an existing file is moved to: its name without extension, the
    // time as "yyyyMMddhhmmsszzz", and its extension.
    static QString MoveAsideName(const QString& file, const QDateTime& when);
    // The name a new book is made under until it is complete.
    static QString MakingName(const QString& file) { return file + QStringLiteral(".making"); }

private:
    void OpenDatabase(const QString& file, const QString& user, TOdsVersion version, const QString& password);
    void runScript(const QString& resourceName);
    void setIdentKey();
    void writeNewDataBaseID();
    void exec(const QString& sql);
    void emptyTables(const QStringList& tables, const QString& file, const QString& user, TOdsVersion version,
                     const QString& password);

    std::unique_ptr<zk::db::Connection> m_connection;
    std::unique_ptr<zk::db::Transaction> m_transaction;
    QString m_server, m_port;
    QString m_logonUserName;
    QDateTime m_upDateTime;
};

// Creates a new book with its initial data and options. False when the user
// declined to move an existing file aside. The book is made under
// MakingName(file) and renamed when complete: a failure (raised with the
// engine's message) or a crash leaves nothing under the book's name.
// With holidayYear set, the book also gets the holidays of that year and
// the next (AddHoliDays), so that it opens without asking for them.
bool CreateNewKakeiboDB(const QString& file, const QString& user, TOdsVersion version, const QString& password,
                        const TNewDBOption& options, int holidayYear = 0);

// Creates a new book on a database server: `target` names the server, its
// port, the login and the file as the server sees it. The same schema, first
// data and options as a local new book. A file that is there already is
// never touched: the creation fails with the engine's message. The remote
// protocol cannot rename, so the book is made under its own name and carries
// the making mark until its last commit; a making that fails is dropped, one
// that is cut short (a crash) is left as a half-made book (IsHalfMadeBook).
void CreateNewKakeiboDBOnServer(const zk::db::ConnectionParams& target, const TNewDBOption& options,
                                int holidayYear = 0);
// Whether the attached database is a book whose making on a server broke off:
// it carries the making mark, or it has no tables at all (created, not begun).
bool IsHalfMadeBook(zk::db::Connection& connection);
// What the user is told when such a book is to be opened.
QString HalfMadeBookMessage();
