// The wait window against a stand-in account book: a script under the
// program's name that records its arguments and ends, or waits to be ended.
#include "FoWaitZumi.h"
#include "Prompt.h"
#include "TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// A stand-in that writes each argument on a line of its own into `record`
// and then sleeps for `seconds` (as itself: a forced end ends the sleep,
// which would otherwise hold the test's output open until it ends).
void writeStub(const QString& folder, const QString& record, int seconds)
{
    QDir().mkpath(folder);
    QFile f(QDir(folder).filePath(WaitZumiText::ProgramName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexec sleep %2\n")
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

TEST(WaitZumi, NeitherEscNorTheCloseBoxEndsTheWaitOrTheAccountBook)
{
    zk::test::TempFolder folder;
    const QString record = folder.file(QStringLiteral("args.txt"));
    const QString ended = folder.file(QStringLiteral("ended.txt"));
    // The stand-in runs a second, then leaves a mark that it ended by itself.
    QDir().mkpath(folder.path());
    QFile f(QDir(folder.path()).filePath(WaitZumiText::ProgramName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\nsleep 1\necho done > '%2'\n").arg(record, ended).toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);

    TFoWaitZumi w;
    w.SetProgramFolder(folder.path());
    w.SetFileName(folder.file(QStringLiteral("x.ib")));
    bool tried = false, stayed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (tried || !QFile::exists(record)) return;
        tried = true;
        // The user presses Esc where the focus is, then the window's close box.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && w.isAncestorOf(focus) ? focus : &w, Qt::Key_Escape);
        w.windowHandle()->close();
        QCoreApplication::processEvents();
        stayed = w.isVisible() && w.ProcessId() != 0;
    });
    poll.start(20);
    EXPECT_EQ(w.exec(), QDialog::Accepted);
    EXPECT_TRUE(tried);
    EXPECT_TRUE(stayed) << "the window closed or the account book ended";
    EXPECT_TRUE(QFile::exists(ended)) << "the account book was stopped";
}
