// The wait window against a stand-in account book: a script under the
// program's name that records its arguments and ends, or waits to be ended.
#include "FoWaitZumi.h"
#include "Prompt.h"
#include "TestSupport.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// A stand-in that writes each argument on a line of its own into `record`
// and then sleeps for `seconds`.
void writeStub(const QString& folder, const QString& record, int seconds)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(WaitZumiText::ProgramName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nsleep %2\n")
                .arg(record)
                .arg(seconds)
                .toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

QStringList recorded(const QString& record)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
}  // namespace

TEST(WaitZumi, TheProgramGetsThePathAsOneArgumentAndItsOwnEndAccepts)
{
    zk::test::TempFolder folder;
    const QString programs = folder.file(QStringLiteral("プログラム の フォルダ"));
    const QString record = folder.file(QStringLiteral("args.txt"));
    writeStub(programs, record, 0);
    const QString db = folder.file(QStringLiteral("一時 データ/Ab 12Zumika.ib"));
    TFoWaitZumi w;
    w.SetProgramFolder(programs);
    w.SetFileName(db);
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_EQ(recorded(record), QStringList{QStringLiteral("/IB:") + db});
}

TEST(WaitZumi, TheForcedEndRejectsAndAMissingProgramSaysSo)
{
    zk::test::TempFolder folder;
    const QString record = folder.file(QStringLiteral("args.txt"));
    writeStub(folder.path(), record, 30);
    {
        TFoWaitZumi w;
        w.SetProgramFolder(folder.path());
        w.SetFileName(folder.file(QStringLiteral("x.ib")));
        // Pressed once the program runs (it has written its arguments).
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            if (QFile::exists(record)) w.ActKillZumika()->trigger();
        });
        poll.start(20);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(w.exec(), QDialog::Rejected);
        EXPECT_LT(t.elapsed(), 10000);
    }
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TFoWaitZumi missing;
    missing.SetProgramFolder(folder.file(QStringLiteral("nowhere")));
    EXPECT_EQ(missing.exec(), QDialog::Rejected);
    EXPECT_EQ(prompt.asked, QStringList{WaitZumiText::Missing});
}
