// Making new books through the wizard's "実行" callback, killed at random
// moments: a file under a book's name is a complete book, and a registered
// book is always one.
#include "BookCopy.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "DatMod.h"
#include "NewBook.h"
#include "NewBookFixture.h"
#include "TestBook.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

QString bookFile(const QString& folder, int n)
{
    return folder + QStringLiteral("/家計簿_%1.fdb").arg(n);
}

// Each round makes and registers the next book "家計簿<n>"; a file left
// under that name by a killed round is moved aside after the question.
ZK_CRASH_WRITER(CreateNewBooks)
{
    const QString folder = args.value(0);
    TMyRegistryIniFile settings(TIniFileName{args.value(1)});
    zk::ScriptedPrompt prompt;  // agrees to every question
    zk::PromptScope scope(prompt);
    TNewDataClosure closure(settings, &CreateNewBookFile, ndNewData, ovFireBied3, QString(),
                            QStringLiteral("SYSDBA"));
    int n = int(settings.ReadSection(RegKeys::DataBaseList).size());
    zk::test::CrashWriterReady();
    for (;;) {
        ++n;
        if (!closure.Execute(QStringLiteral("家計簿%1").arg(n), bookFile(folder, n), {}))
            throw zk::Exception(prompt.asked.join(u'\n'));
        zk::test::CrashUnitDone();
    }
}

// What a complete new book holds, as counts of a few tables and settings.
QString contentOf(const QString& file)
{
    return zk::test::BookValue(
               file, QStringLiteral("SELECT (SELECT COUNT(*) FROM HIMOKU) || '/' || (SELECT COUNT(*) FROM DATELIST) "
                                    "|| '/' || (SELECT COUNT(*) FROM SETTING) || '/' || (SELECT MAX(SETVALUE) FROM "
                                    "SETTING WHERE SECTION = 'Data' AND IDENT = 'Version') FROM RDB$DATABASE"))
        .toString();
}

TEST(NewBookKill, ABookIsCompleteUnderItsNameAndWhenRegistered)
{
    zk::test::TempFolder folder;
    // A complete book is what a making left alone gives (the template and
    // the holidays of the year made in and the next).
    const QString reference = folder.file(QStringLiteral("reference.fdb"));
    ASSERT_TRUE(CreateNewBookFile(reference, QStringLiteral("SYSDBA"), QString(), ovFireBied3, {}));
    const QString complete = contentOf(reference);
    const QString books = folder.file(QStringLiteral("books"));
    ASSERT_TRUE(QDir().mkpath(books));
    const QString ini = folder.file(QStringLiteral("settings.ini"));

    QSet<QString> checked;  // books found complete at an earlier check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("CreateNewBooks"), {books, ini}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            TMyRegistryIniFile settings(TIniFileName{ini});
            QSet<QString> registered;
            for (const QString& name : settings.ReadSection(RegKeys::DataBaseList)) {
                TConnectionStringUtil util;
                util.SetConnectionString(settings.ReadString(RegKeys::DataBaseList, name, QString()));
                registered << QDir::cleanPath(util.GetValue(u"Database"));
            }
            // Files under a book's name; the others were moved aside or are
            // leftovers of a making that was cut short.
            const QRegularExpression bookName(QStringLiteral("^家計簿_\\d+\\.fdb$"));
            QSet<QString> named;
            for (const QString& f : QDir(books).entryList(QDir::Files))
                if (bookName.match(f).hasMatch()) named << QDir::cleanPath(books + u'/' + f);
            for (const QString& file : registered)
                EXPECT_TRUE(named.contains(file)) << "registered but missing: " << file.toStdString();
            for (const QString& file : named) {
                if (checked.contains(file)) continue;
                ASSERT_TRUE(zk::test::ValidateBook(file));
                ASSERT_EQ(contentOf(file), complete)
                    << file.toStdString() << (registered.contains(file) ? " (registered)" : "");
                checked << file;
            }
        });
}

// Each round copies the book "元" (its settings only) to the next "写し_<n>.fdb".
ZK_CRASH_WRITER(CopyBooks)
{
    const QString source = args.value(0), folder = args.value(1);
    AppBookList().Write(QStringLiteral("元"), MakeConnectionString(false, {}, {}, {}, {}, source, false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    int n = int(QDir(folder).entryList({QStringLiteral("写し_*")}, QDir::Files).size());
    zk::test::CrashWriterReady();
    for (;;) {
        ++n;
        if (!dm.ConnectDataBase(QStringLiteral("元")) ||
            !CopyBookFile(dm, TCopyMethod::cmSettingsOnly, folder + QStringLiteral("/写し_%1.fdb").arg(n),
                          QStringLiteral("SYSDBA"), QString(), ovFireBied3))
            throw zk::Exception(prompt.asked.join(u'\n'));
        zk::test::CrashUnitDone();
    }
}

QString identityOf(const QString& file)
{
    return zk::test::BookValue(file, QStringLiteral("SELECT LIST(SETVALUE) FROM SETTING WHERE SECTION = 'Data' AND "
                                                    "IDENT = 'DataBaseID'"))
        .toString();
}

TEST(NewBookKill, ACopyUnderItsNameIsCompleteWithAnIdentityOfItsOwn)
{
    zk::test::TempFolder folder;
    const QString source = folder.file(QStringLiteral("元.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(source));
    zk::test::BookExec(source, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, "
                                              "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (30, '2024-01-05', 101, 100, "
                                              "300, FALSE, 1, 'T', CURRENT_TIMESTAMP)"));
    const QString sourceId = identityOf(source);
    const QString copies = folder.file(QStringLiteral("copies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    // The writer's dumps stay in this test's folder.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(copies));

    QSet<QString> checked;
    const QRegularExpression copyName(QStringLiteral("^写し_\\d+\\.fdb$"));
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("CopyBooks"), {source, copies}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
            for (const QString& f : QDir(copies).entryList(QDir::Files)) {
                const QString file = copies + u'/' + f;
                if (!copyName.match(f).hasMatch() || checked.contains(file)) continue;
                ASSERT_TRUE(zk::test::ValidateBook(file));
                const QString id = identityOf(file);
                EXPECT_EQ(id.size(), 38) << f.toStdString();
                EXPECT_NE(id, sourceId) << f.toStdString();
                EXPECT_EQ(zk::test::BookValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 0)
                    << f.toStdString();
                checked << file;
            }
        });
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

}  // namespace
