// A restore over a registered book killed at random moments: the book opens
// whole each time, with its old rows or with the restored ones.
#include "BackUpFixture.h"
#include "BackUpRunner.h"
#include "BackupMod.h"

#include "Script.h"
#include "Transaction.h"

#include <QFile>

using namespace zk::test;

namespace {

// A book of `rows` journal lines whose memo is titled `tag`.
void MakeLargeBook(const QString& file, const QString& tag, int rows)
{
    ASSERT_TRUE(zk::test::CopyNewBook(file));
    BookSql(file, "INSERT INTO MEMORANDUM (DATANO, TITLE, DELETED, UPDATEUSER, UPDATETIME) VALUES (1, '" + tag +
                      "', FALSE, 'T', CURRENT_TIMESTAMP)");
    zk::db::Connection c(BookParams(file));
    c.open();
    zk::db::Transaction t(c);
    zk::db::Script script(c, t);
    script.execute(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                  "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, BIKOU, DELETED, "
                                  "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:I + 1, DATEADD(MOD(:I, 3000) DAY TO "
                                  "DATE '2015-01-01'), 101, 100, :I * 10, 'お昼ごはん' || :I, FALSE, 1, 'T', "
                                  "CURRENT_TIMESTAMP); I = I + 1; END END^\nSET TERM ; ^\n")
                       .arg(rows));
    t.commit();
}

// The container is named "わが家" whatever the book's file is called. A restore finds its target by
// that name, so both containers lead to the registered book.
void MakeBookContainer(const QString& book, const QString& container)
{
    QString dump;
    GbakBackUpToTemp(LocalBook(book), dump);
    ASSERT_TRUE(SaveBackUpFile(QStringLiteral("わが家"), LocalBook(book), container, true, dump, TBackUpInputSettings()));
    QFile::remove(dump);
}

// Registers the book and restores the two containers over it in turn.
ZK_CRASH_WRITER(RestoreOverBook)
{
    const QString book = args.value(0);
    AppBookList().Write(QStringLiteral("わが家"), LocalBook(book));
    // Keeps the data folder inside the test's own folder, beside the book.
    AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, QFileInfo(book).absolutePath());
    zk::ScriptedPrompt prompt;  // every question answered with its default: replace the book
    zk::PromptScope scope(prompt);
    TDatMod dm;
    TBackUpRunner runner(dm, StandardBackUpDialogs(nullptr));
    zk::test::CrashWriterReady();
    for (int n = 0;; ++n) {
        // Argument 0 is the book, 1 and 2 are the containers: round 0 restores A, round 1 restores
        // B, round 2 A again. As in the backup writer, the loop ends by a kill or by a failed
        // restore.
        if (!runner.RestoreFromBackUpFile(args.value(1 + n % 2)))
            qFatal("restore failed: %s", qPrintable(prompt.asked.join(u'\n')));
        // A finished restore leaves the book open, so it is closed before the next round replaces
        // its file.
        dm.DisConnectDB(true);
        // The old files kept beside the book are not what is tested here.
        QFile::remove(runner.BackUpOldDBFile());
        prompt.asked.clear();
        zk::test::CrashUnitDone();
    }
}

TEST(RestoreKill, TheRegisteredBookOpensWholeAfterEveryKill)
{
    zk::test::TempFolder folder;
    const QString a = folder.file(QStringLiteral("a.fdb")), b = folder.file(QStringLiteral("b.fdb"));
    // The two books differ in both the title and the number of rows. A file holding the title of
    // one and the rows of the other would therefore be noticed.
    MakeLargeBook(a, QStringLiteral("A"), 40000);
    MakeLargeBook(b, QStringLiteral("B"), 3000);
    const QString containerA = folder.file(QStringLiteral("a.zfk")), containerB = folder.file(QStringLiteral("b.zfk"));
    MakeBookContainer(a, containerA);
    MakeBookContainer(b, containerB);
    const QString book = folder.file(QStringLiteral("books/家計簿.fdb"));
    QDir().mkpath(folder.file(QStringLiteral("books")));
    // The book starts out as B and the first restore brings A, so even a kill in round 0 falls
    // between two states that can be told apart.
    ASSERT_TRUE(QFile::copy(b, book));

    const QMap<QString, int> rows = {{QStringLiteral("A"), 40000}, {QStringLiteral("B"), 3000}};
    zk::test::KillDuring(zk::test::SelfProgram(),
                         zk::test::WriterArgs(QStringLiteral("RestoreOverBook"), {book, containerA, containerB}), 10,
                         [&](const zk::test::KillTrial&) {
                             ASSERT_TRUE(zk::test::ValidateBook(book));
                             const QString tag = BookScalar(book, "SELECT TITLE FROM MEMORANDUM").toString();
                             // Checked before the count, since rows.value gives 0 for an unknown
                             // title and the comparison would then say little about what went
                             // wrong.
                             ASSERT_TRUE(rows.contains(tag)) << tag.toStdString();
                             // The title decides how many rows are expected: 40000 for A, 3000 for
                             // B. Anything in between would be a restore that was visible half
                             // done.
                             EXPECT_EQ(BookScalar(book, "SELECT COUNT(*) FROM SIWAKE").toInt(), rows.value(tag));
                         });
}

}  // namespace
