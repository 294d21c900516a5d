// Each of the three programs, asked to end by a signal (a service stop,
// Ctrl+C, a closed terminal) or by the end of the desktop session while a
// book is attached and an edit waits: it ends by itself within 10 s with
// status 0, through the same close as its window's close button, with the
// questions answered as a close without a user answers them. The edit is
// in the book, the book validates and nothing holds it any more, the
// account book made its automatic backup, and the program's guard is gone. A save point of the session before the end ends nothing.
#include "AppRegistry.h"
#include "CrashHarness.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "MyRegistryIniFile.h"
#include "ProgramHome.h"
#include "ProgramRun.h"
#include "Query.h"
#include "SessionManagerStub.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zk::apptest;

enum class TProgram { AccountBook, Converter, Sync };

struct EndCase {
    std::string name;
    TProgram program;
    int signal;  // 0: the end of the desktop session
    // The account book's pending edit: the expense screen's line, that line
    // refused by the close's save (its day locked after it was typed), or
    // today's event on the diary screen, or this month's food budget. The
    // memo pad's text waits in each.
    enum class TEdit { Line, RefusedLine, Diary, Budget } edit = TEdit::Line;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const QString kBookName = QStringLiteral("わが家");

class ProgramEnd : public ::testing::TestWithParam<EndCase> {
protected:
    void SetUp() override
    {
        env = zk::test::ProgramEnvironment(home);
        // The programs' settings file, as they find it under their config folder.
        const QString ours = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        settingsFile = home.file(QStringLiteral("config")) +
                       TMyRegistryIniFile::FileNameForKey(ZumikaRegistryKey).mid(ours.size());
        settings = std::make_unique<TMyRegistryIniFile>(TIniFileName{settingsFile});
        if (GetParam().program != TProgram::Converter) {
            book = home.file(kBookName + QStringLiteral(".fdb"));
            ASSERT_TRUE(zk::test::CopyNewBook(book));
            settings->WriteString(RegKeys::DataBaseList, kBookName,
                                  MakeConnectionString(false, {}, {}, {}, {}, book, false));
        }
        QDir().mkpath(home.file(QStringLiteral("work")));
    }

    QString program() const
    {
        switch (GetParam().program) {
        case TProgram::AccountBook: return QStringLiteral(ZK_ACCOUNT_BOOK_PENDING_EXE);
        case TProgram::Converter: return QStringLiteral(ZK_CONVERTER_PENDING_EXE);
        case TProgram::Sync: return QStringLiteral(ZK_SYNC_PENDING_EXE);
        }
        return {};
    }
    QString lockFile() const
    {
        const char* name = GetParam().program == TProgram::AccountBook ? "Zumikakun5_EX_Mutex"
                           : GetParam().program == TProgram::Converter ? "ZumiDataConverter_EX_Mutex"
                                                                         : "ZovazEdorUded_EX_Mutex";
        return home.file(QStringLiteral("run/%1.lock").arg(QLatin1String(name)));
    }
    static QVariant value(const QString& file, const QString& sql)
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(sql);
        q.open();
        const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
        q.close();
        c.close();
        return v;
    }
    // The book nothing holds any more and that validates.
    static void expectSound(const QString& file)
    {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        {
            zk::db::ConnectionParams p;
            p.database = file;
            zk::db::Connection c(p);
            c.open();
            EXPECT_EQ(c.otherAttachmentCount(), 0);
            c.close();
        }
        EXPECT_TRUE(zk::test::ValidateBook(file));
    }
    QString phoneFile() const { return home.file(QStringLiteral("work/わが家.ibzbk")); }
    bool autoBackUpMade() const
    {
        return !QDir(home.file(QStringLiteral("data/ZumiAutoBackUp"))).entryList(QDir::Files).isEmpty();
    }

    zk::test::TempFolder home;
    QString book, settingsFile;
    std::unique_ptr<TMyRegistryIniFile> settings;
    QProcessEnvironment env;
};

TEST_P(ProgramEnd, RunsTheWindowsCloseUnattendedAndKeepsTheEdit)
{
    const EndCase& c = GetParam();
    std::unique_ptr<TVirtualDisplay> display;
    std::unique_ptr<TSessionManagerStub> session;
    if (c.signal == 0) {
        display = std::make_unique<TVirtualDisplay>();
        ASSERT_FALSE(display->Name().isEmpty()) << "no virtual display";
        session = std::make_unique<TSessionManagerStub>();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display->Name());
        env.insert(QStringLiteral("SESSION_MANAGER"), session->Address());
    }
    TChild child;
    QStringList args = c.program == TProgram::AccountBook ? QStringList() : QStringList{home.file(QStringLiteral("work"))};
    if (c.edit == EndCase::TEdit::RefusedLine) args << QStringLiteral("--refused");
    if (c.edit == EndCase::TEdit::Diary) args << QStringLiteral("--diary");
    if (c.edit == EndCase::TEdit::Budget) args << QStringLiteral("--budget");
    ASSERT_TRUE(child.Start(program(), args, env));
    if (session) {
        ASSERT_TRUE(session->WaitForClient(30000)) << "the program did not register with the session";
        ASSERT_TRUE(session->Checkpoint(30000)) << "the program did not answer the save point";
    }
    ASSERT_TRUE(child.WaitForLine("pending", 60000)) << child.Output().constData();
    EXPECT_FALSE(child.Output().contains("終了の要求")) << "the save point started the end";
    const QByteArray phoneAtPending = zk::test::FileBytes(phoneFile());
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    if (session) ASSERT_TRUE(session->EndSession(10000)) << "the program did not answer the session's end";
    else child.Signal(c.signal);
    ASSERT_TRUE(child.WaitForEnd(10000 - int(sinceEnd.elapsed()))) << "still running 10 s after the request\n"
                                                                    << child.Output().constData();
    EXPECT_TRUE(child.EndedWell()) << child.Output().constData();
    // Asked to end by that very request, and ended through the close.
    const QByteArray why = c.signal == SIGTERM ? "SIGTERM" : c.signal == SIGINT ? "SIGINT"
                           : c.signal == SIGHUP ? "SIGHUP" : "desktop session end";
    EXPECT_TRUE(child.Output().contains("終了の要求 (" + why + ")")) << child.Output().constData();
    EXPECT_TRUE(child.Output().contains("終了しました。")) << child.Output().constData();
    if (session) EXPECT_TRUE(session->WaitForDisconnect(2000));
    EXPECT_FALSE(QFile::exists(lockFile()));

    switch (c.program) {
    case TProgram::AccountBook: {
        // The line typed and not left: saved by the close; or, refused by
        // the save, rolled back with the refusal and the end in the log.
        // The diary's event and the budget: saved by the close.
        const bool refused = c.edit == EndCase::TEdit::RefusedLine;
        expectSound(book);
        EXPECT_EQ(value(book, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE KINGAKU = 1234 AND KARICODE = 101 "
                                             "AND DELETED = FALSE"))
                      .toInt(),
                  c.edit == EndCase::TEdit::Line ? 1 : 0)
            << child.Output().constData();
        EXPECT_EQ(value(book, QStringLiteral("SELECT COUNT(*) FROM SCHEDULE WHERE TITLE = '合図で日記'")).toInt(),
                  c.edit == EndCase::TEdit::Diary ? 1 : 0)
            << child.Output().constData();
        EXPECT_EQ(value(book, QStringLiteral("SELECT COUNT(*) FROM YOSAN WHERE HIMOKUCODE = 101 AND KINGAKU = 23456 "
                                             "AND DELETED = FALSE"))
                      .toInt(),
                  c.edit == EndCase::TEdit::Budget ? 1 : 0)
            << child.Output().constData();
        // The memo pad's text, saved by the close whatever became of the line.
        EXPECT_EQ(value(book, QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")).toInt(), 1)
            << child.Output().constData();
        EXPECT_EQ(child.Output().contains("編集ロックされた日付のデータがあります。") &&
                      child.Output().contains("保存できなかった編集を取り消して終了します。"),
                  refused)
            << child.Output().constData();
        EXPECT_TRUE(settings->ValueExists(RegKeys::MainForm, RegKeys::Top));
        EXPECT_TRUE(autoBackUpMade());
        break;
    }
    case TProgram::Sync:
        // The merge in the book, let go of; the phone file written back as
        // the open question's default answer asks.
        expectSound(book);
        EXPECT_EQ(value(book, QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '合図で統合'")).toInt(), 1)
            << child.Output().constData();
        EXPECT_NE(zk::test::FileBytes(phoneFile()), phoneAtPending) << "the phone file was not written back";
        break;
    case TProgram::Converter: {
        // The conversion whose question was open: answered by its default,
        // run to its end and registered.
        const QString converted = home.file(QStringLiteral("work/new.fdb"));
        expectSound(converted);
        EXPECT_GT(value(converted, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 0);
        TMyRegistryIniFile reread{TIniFileName{settingsFile}};
        EXPECT_FALSE(reread.ReadString(RegKeys::DataBaseList, QStringLiteral("家計簿"), {}).isEmpty())
            << child.Output().constData();
        break;
    }
    }
}

// Each program with each signal and with the session's end.
std::vector<EndCase> AllEnds()
{
    std::vector<EndCase> all;
    for (const auto& [program, name] : {std::pair{TProgram::AccountBook, "AccountBook"},
                                        std::pair{TProgram::Converter, "Converter"}, std::pair{TProgram::Sync, "Sync"}})
        for (const auto& [signal, how] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                          std::pair{SIGHUP, "SIGHUP"}, std::pair{0, "SessionEnd"}})
            all.push_back({std::string(name) + how, program, signal});
    all.push_back({"AccountBookRefusedSIGTERM", TProgram::AccountBook, SIGTERM, EndCase::TEdit::RefusedLine});
    all.push_back({"AccountBookDiarySIGHUP", TProgram::AccountBook, SIGHUP, EndCase::TEdit::Diary});
    all.push_back({"AccountBookBudgetSIGINT", TProgram::AccountBook, SIGINT, EndCase::TEdit::Budget});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramEnd, ::testing::ValuesIn(AllEnds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
