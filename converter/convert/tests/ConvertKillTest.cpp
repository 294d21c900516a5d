// A conversion killed at any moment leaves the new book whole or absent:
// each book under its name validates and holds every step, and what a
// killed conversion wrote is only its making file.
#include "ConvertFixture.h"

#include "CrashHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Body of the child process that gets killed. It takes the old book's folder and the output folder
// as arguments and converts the same book again and again; the loop has no exit of its own, so the
// process runs until it is killed.
ZK_CRASH_WRITER(ConvertBooks)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TMyRegistryIniFile settings(UserSettingsKey());
    TBDEDatMod dm;
    QString dir = args.value(0);
    if (!dm.SetDataBaseDir(QStringLiteral("家計簿"), dir, false) || !dm.LogIn()) return;
    std::vector<TBDETable*> tables;
    for (auto& t : dm.Tables()) tables.push_back(t.get());
    // Reported only after the login, so that the kill falls into a conversion and not into the
    // preparation.
    zk::test::CrashWriterReady();
    for (int n = 0;; ++n) {
        // Every writer process counts from 0 again; the process id keeps its names apart from
        // those of earlier ones.
        const QString file = QDir(args.value(1)).filePath(QStringLiteral("book_%1_%2.fdb").arg(QCoreApplication::applicationPid()).arg(n));
        TConvertFromBDE engine(settings);
        engine.ExceureConvert(dm.WorkDataBaseDir(), tables, file, QStringLiteral("SYSDBA"), QString(), dm.FPassword,
                              dm.FDupList, dm.FSiwakeMaxNo);
        zk::test::CrashUnitDone();
    }
}

namespace {

class convert_kill : public ConvertFixture {};

TEST_F(convert_kill, AKilledConversionLeavesNoHalfBook)
{
    WriteOldBook(Book());
    const QString out = m_root.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    int whole = 0;
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("ConvertBooks"), {Book(), out}),
                         10, [&](const zk::test::KillTrial&) {
                             // A making file ends in ".fdb.making", so the pattern leaves it out
                             // and only finished names are checked.
                             const QStringList books = QDir(out).entryList({QStringLiteral("*.fdb")}, QDir::Files);
                             for (const QString& name : books) {
                                 const QString file = QDir(out).filePath(name);
                                 ASSERT_TRUE(zk::test::ValidateBook(file)) << name.toStdString();
                                 // The standard old book has three journal lines. The checks below
                                 // look at results of different steps, up to the generators, which
                                 // are set near the end.
                                 EXPECT_EQ(QueryValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 3);
                                 EXPECT_EQ(QueryValue(file, QStringLiteral("SELECT COUNT(*) FROM SETTING WHERE "
                                                                           "IDENT = 'Ver2Converted'"))
                                               .toInt(),
                                           1);
                                 EXPECT_EQ(QueryValue(file, QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE "
                                                                           "AMONTH = 8 AND ADAY = 11"))
                                               .toInt(),
                                           1);
                                 EXPECT_EQ(QueryValue(file, QStringLiteral("SELECT GEN_ID(SIWAKE, 0) FROM RDB$DATABASE"))
                                               .toInt(),
                                           3);
                                 // Removed so that the next trial counts only books of its own.
                                 QFile::remove(file);
                                 ++whole;
                             }
                         });
    // Without one finished book the checks above would have passed without looking at anything.
    EXPECT_GT(whole, 0);
}

}  // namespace
