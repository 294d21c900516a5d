// A backup from the dialog stores the file's name in the book: killed at
// random moments, the book opens whole, with one of the names or none.
#include "BackUpFixture.h"
#include "BackUpRunner.h"

using namespace zk::test;

namespace {

// Registers and opens the book, then backs it up into two files in turn.
ZK_CRASH_WRITER(BackUpFromDialog)
{
    // The writer gets two arguments: the book at 0 and the folder for the backup files at 1, in
    // the order in which the test passes them to WriterArgs.
    const QString book = args.value(0);
    AppBookList().Write(QStringLiteral("わが家"), LocalBook(book));
    WriteCurrentDataName(AppSettings(), QStringLiteral("わが家"));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.ConnectDataBase(QStringLiteral("わが家")) || !dm.LogIn(false))
        qFatal("the book does not open: %s", qPrintable(prompt.asked.join(u'\n')));
    TBackUpRunner runner(dm, StandardBackUpDialogs(nullptr));
    zk::test::CrashWriterReady();
    // The loop has no end of its own: the process runs until it is killed or a backup fails. Round
    // 0 writes "a", round 1 "b", round 2 "a" again, so the name stored in the book changes with
    // each round and a kill can fall between two different values.
    for (int n = 0;; ++n) {
        if (!runner.SaveBackUpToFile(QDir(args.value(1)).filePath(n % 2 ? QStringLiteral("b") : QStringLiteral("a"))))
            qFatal("backup failed: %s", qPrintable(prompt.asked.join(u'\n')));
        // Drops what this round recorded, so that a later qFatal prints the messages of its own
        // round alone.
        prompt.asked.clear();
        zk::test::CrashUnitDone();
    }
}

TEST(BackUpKill, TheBookOpensWholeWithOneOfTheStoredNames)
{
    zk::test::TempFolder folder;
    const QString book = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(book));
    FillBook(book);
    const QString out = folder.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const int lines = BookScalar(book, "SELECT COUNT(*) FROM SIWAKE").toInt();
    // The empty string stands for a kill before any name was stored. The other two end in .zfk
    // although the writer passes plain "a" and "b", because the backup adds the extension before
    // it stores the name.
    const QStringList names = {QString(), QDir(out).filePath(QStringLiteral("a.zfk")),
                               QDir(out).filePath(QStringLiteral("b.zfk"))};
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("BackUpFromDialog"), {book, out}),
                         10, [&](const zk::test::KillTrial&) {
                             ASSERT_TRUE(zk::test::ValidateBook(book));
                             const QString stored =
                                 BookScalar(book, "SELECT SETVALUE FROM SETTING WHERE SECTION = 'BackUp' AND "
                                                  "IDENT = 'BackUpFileName'")
                                     .toString();
                             EXPECT_TRUE(names.contains(stored)) << stored.toStdString();
                             EXPECT_EQ(BookScalar(book, "SELECT COUNT(*) FROM SIWAKE").toInt(), lines);
                         });
}

}  // namespace
