/*
 * Prepares a filled book for the backup tests and gives them ways to look inside books and backup
 * files. BackUpBook::SetUp clears the settings and the book list, copies a new book, lets FillBook
 * add rows, and only then registers the book and opens it through the data module. The SQL helpers
 * work on the file by a connection of their own, apart from the data module's. BookContents turns
 * a book into lines of text, so that a book and its restored copy can be compared. ScriptedDialogs
 * answers the dialogs from queues and records what was asked.
 */
#pragma once
// What the backup tests share: a registered book with rows in every table,
// opened through the data module; the settings emptied, with the data
// folder, the desktop and the automatic backup folder in this test's
// folder; scripted prompts and dialogs; the rows of a book file.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BackUp.h"
#include "BackUpFile.h"
#include "BackUpRunner.h"
#include "BookList.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "TestBook.h"
#include "CrashHarness.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace zk::test {

inline zk::db::ConnectionParams BookParams(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    return p;
}

// Keys of `params` are written without the colon: "IMG" fills :IMG. Binary values have to come
// this way, as they cannot stand in the SQL text.
inline void BookSql(const QString& file, const QString& sql, const QVariantMap& params = {})
{
    zk::db::Connection c(BookParams(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

// The first column of the first row. Without a row it is an invalid QVariant, whose toString() is
// empty, so a comparison with expected text fails normally.
inline QVariant BookScalar(const QString& file, const QString& sql)
{
    zk::db::Connection c(BookParams(file));
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.open();
    return q.next() ? q.field(0).asVariant() : QVariant();
}

// Rows in every table a new book leaves empty: journal and headers, budget,
// a diary day with a picture, memo pad, a scheduled card, schedule, closing
// days, pick lists and the sync tables. `tag` marks the memo's title.
inline void FillBook(const QString& file, const QString& tag = QStringLiteral("メモ"))
{
    // The shared end of a VALUES list. A statement using it must name DELETED, UPDATEUSER and
    // UPDATETIME as its last three columns, in that order; those with IDENTKEY in between write
    // their values out.
    const QString stamp = QStringLiteral("FALSE, 'T', CURRENT_TIMESTAMP)");
    BookSql(file, "INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                  "VALUES (40, '2024-01-05', 2, FALSE, 1, 'T', CURRENT_TIMESTAMP)");
    // RECEIPTNO 40 is the DATANO of the header row above. The fraction in 300.5 and the text
    // beyond ASCII would show a loss of precision or of encoding.
    BookSql(file, "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, RECEIPTNO, BIKOU, DELETED, "
                  "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (30, '2024-01-05', 101, 100, 300.5, 40, 'レシート①', "
                  "FALSE, 1, 'T', CURRENT_TIMESTAMP)");
    BookSql(file, "INSERT INTO GETUDO_UNIQUE (RECDATE, UNIQUETYPE, KARICODE, KASICODE, HINMEICODE, UNIQUENO, DELETED, "
                  "UPDATEUSER, UPDATETIME) VALUES ('2024-01-01', 1, 101, 100, 0, 1, " + stamp);
    BookSql(file, "INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME) "
                  "VALUES ('2024-01-01', 101, 0, 30000, " + stamp);
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    // Steps of 7 pass through all 256 byte values before repeating, zero and line ends included,
    // so a picture handled as text anywhere on the way would come out changed.
    for (int i = 0; i < 5000; ++i) picture.append(char(i * 7));
    BookSql(file, "INSERT INTO DIARY (RECDATE, PLAINMEMO, IMAGE, IMAGENOTE, DELETED, UPDATEUSER, UPDATETIME) VALUES "
                  "('2024-01-05', '晴れ', :IMG, '公園', " + stamp, {{QStringLiteral("IMG"), picture}});
    BookSql(file, "INSERT INTO SCHEDULE (RECDATE, TITLE, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2024-01-06', "
                  "'歯医者', " + stamp);
    // The tag goes into the statement as it is, so it must not contain a single quote.
    BookSql(file, "INSERT INTO MEMORANDUM (DATANO, TITLE, MEMORANDUM, DELETED, UPDATEUSER, UPDATETIME) VALUES (7, '" +
                      tag + "', 'abc', " + stamp);
    BookSql(file, "INSERT INTO RESERVELIST (DATANO, NAME, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, UPDATEUSER, "
                  "UPDATETIME) VALUES (55, '家賃', '2024-01-25', 110, 124, 80000, " + stamp);
    BookSql(file, "INSERT INTO SIMEBILIST (DATANO, HIMOKUCODE, STARTDATE, SIMEBI, DELETED, UPDATEUSER, UPDATETIME) "
                  "VALUES (3, 124, '2024-01-01', 15, " + stamp);
    BookSql(file, "INSERT INTO MERGED_DB (DATABASE_ID, TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, "
                  "LASTUPDATETIME, READTIMESTAMP, UPDATEUSER, UPDATETIME) VALUES ('db', 'phone', 1, 2, 3, "
                  "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 'T', CURRENT_TIMESTAMP)");
    BookSql(file, "INSERT INTO RELATION (RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, IDENTKEY, PARENT_NO, UPDATEUSER, "
                  "UPDATETIME) VALUES (1, 2, 3, 4, 5, 6, 'T', CURRENT_TIMESTAMP)");
}

// Every user table of a book, each row as one text, sorted; and every
// generator's value.
inline QStringList BookContents(const QString& file)
{
    zk::db::Connection c(BookParams(file));
    c.open();
    QStringList tables;
    {
        zk::db::Query q(c);
        // Views are left out because they only show rows of the tables again. COALESCE counts a
        // null system flag as a user table.
        q.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                "AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        q.open();
        while (q.next()) tables << q.field(0).asString();
    }
    QStringList out;
    for (const QString& t : tables) {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT * FROM \"%1\"").arg(t));
        q.open();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const zk::db::Field& f = q.field(i);
                const QVariant v = f.asVariant();
                // A null gets its own mark to stay apart from an empty string, and bytes become
                // hex because decoding them as text could make different values look alike.
                cells << (f.isNull() ? QStringLiteral("<null>")
                          : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                 : v.toString());
            }
            rows << cells.join(u'|');
        }
        // Without ORDER BY the row order is not defined and may differ after a restore, so the
        // rows are put in order here.
        rows.sort();
        out << t + QStringLiteral(": %1 rows").arg(rows.size());
        for (const QString& r : rows) out << t + QStringLiteral(" ") + r;
    }
    zk::db::Query g(c);
    g.setSql(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                            "ORDER BY 1"));
    g.open();
    QStringList gens;
    while (g.next()) gens << g.field(0).asString();
    g.close();
    for (const QString& name : gens) {
        zk::db::Query q(c);
        // A step of 0 reads the generator without advancing it, so looking at a book does not
        // change it.
        q.setSql(QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(name));
        q.open();
        q.next();
        out << QStringLiteral("generator %1 = %2").arg(name, q.field(0).asString());
    }
    return out;
}

// The BackUpId of a book backup read whole into `into`, with the files it
// held in `restored`; empty when it is not a sound book backup.
inline QString ReadBookContainer(const QString& file, const QString& into, QStringList* restored = nullptr)
{
    TBackUp b;
    b.SetDataKind(BookBackUpDataKind);
    b.SetBackUpFileName(file);
    b.SetRestoreDir(into);
    QString id;
    // Only the id is taken; the other two arguments stay as they came. The id is already set if
    // the restore fails later, so the failure paths return an empty string instead of it.
    b.SetOnBeforeWriteRestore([&](const QString& backUpId, QString&, bool&) { id = backUpId; });
    try {
        if (!b.RestoreExecue()) return {};
    } catch (const zk::Exception&) {
        return {};
    }
    // The names are added to the caller's list, which is not cleared first.
    if (restored)
        for (const QString& name : b.FileList()) *restored << QDir(into).filePath(name);
    return id;
}

// The same text serves to register a book and to check what the book list holds for it.
inline QString LocalBook(const QString& file)
{
    return MakeConnectionString(false, {}, {}, {}, {}, file, false);
}

// Scripted wizard and name input; the real wait window.
struct ScriptedDialogs {
    // With ok false the call counts as cancelled, though name and file are still handed over.
    struct Wizard {
        bool ok = false;
        QString name, file;
    };
    std::deque<Wizard> wizards;
    // An entry without a value is a scripted cancel. With "a", no value, "b", the calls give "a",
    // a cancel, "b", and then a cancel each time, as an empty queue also cancels.
    std::deque<std::optional<QString>> names;
    // Filled before the queues are looked at, so cancelled calls are recorded too.
    QStringList wizardProposals, nameMessages;

    // The functions keep a pointer to this object, so it must outlive the returned dialogs and
    // stay where it is.
    TBackUpDialogs dialogs()
    {
        TBackUpDialogs d = StandardBackUpDialogs(nullptr);
        d.AskNewDataName = [this](const QString& proposed, QString& name, QString& file) {
            wizardProposals << proposed;
            if (wizards.empty()) return false;
            const Wizard w = wizards.front();
            wizards.pop_front();
            name = w.name;
            file = w.file;
            return w.ok;
        };
        d.InputString = [this](const QString&, const QString& message, QString& text) {
            nameMessages << message;
            if (names.empty() || !names.front()) {
                if (!names.empty()) names.pop_front();
                return false;
            }
            text = *names.front();
            names.pop_front();
            return true;
        };
        return d;
    }
};

class BackUpBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        TBookList books = AppBookList();
        for (const QString& name : books.Names()) books.Remove(name);
        dataPlace = folder.file(QStringLiteral("ZumikaDB"));
        autoPlace = folder.file(QStringLiteral("auto"));
        // Only the books folder is made; the data and backup folders are just names at this point.
        QDir().mkpath(folder.file(QStringLiteral("books")));
        AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, dataPlace);
        AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpPlace, autoPlace);
        book = folder.file(QStringLiteral("books/家計簿.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(book));
        FillBook(book);
        AppBookList().Write(QStringLiteral("わが家"), LocalBook(book));
        // The list was emptied above, so わが家 is the one registered book when no name is given.
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm.DataBaseConnected());
        // Drops whatever opening the book asked, so that a test sees only its own prompts.
        prompt.asked.clear();
    }
    void TearDown() override
    {
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        TBookList books = AppBookList();
        for (const QString& name : books.Names()) books.Remove(name);
        UpdateUserName = savedUser;
    }
    // Sorted names of files and folders alike; a folder that does not exist gives an empty list.
    QStringList files(const QString& sub) const
    {
        return QDir(folder.file(sub)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The member order matters at the end: dm is destroyed first, then the prompt scope and the
    // prompt, and the folder holding the book last.
    zk::test::TempFolder folder;
    QString dataPlace, autoPlace, book, savedUser;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
    TDatMod dm;
};

}  // namespace zk::test

// Readable failures of text comparisons.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}
// GoogleTest finds PrintTo by looking in the namespace of its argument, so it has to stand in
// QString's, which these macros open when Qt is built with one.
QT_END_NAMESPACE
