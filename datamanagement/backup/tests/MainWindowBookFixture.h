#pragma once
// What the tests on a real display share: a registered book "わが家" with a
// few lines, made current, three automatic backup generations, the data
// folder in this test's folder, scripted prompts, and the main window that a
// test starts and that is closed without questions at the end.
#include "BackUpFile.h"
#include "BackUpFixture.h"
#include "ComMod.h"
#include "CommonState.h"
#include "MainForm.h"
#include "NewBookFixture.h"

#include <QDir>

#include <memory>

class MainWindowBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UpdateUserName = QStringLiteral("tester");
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        dataPlace = folder.file(QStringLiteral("ZumikaDB"));
        AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, dataPlace);
        AppSettings().WriteInteger(BackUpKeys::Section, BackUpKeys::AutoBackUpCount, 3);
        book = folder.file(QStringLiteral("books/家計簿.fdb"));
        QDir().mkpath(folder.file(QStringLiteral("books")));
        ASSERT_TRUE(zk::test::CopyNewBook(book));
        zk::test::FillBook(book);
        AppBookList().Write(QStringLiteral("わが家"), zk::test::LocalBook(book));
        WriteCurrentDataName(AppSettings(), QStringLiteral("わが家"));
    }
    void TearDown() override
    {
        if (window) {
            CommonState().SetFouceClose(true);
            window->close();
            CommonState().SetFouceClose(false);
        }
        window.reset();
        dm.reset();
    }

    zk::test::TempFolder folder;
    QString dataPlace, book;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    std::unique_ptr<TDatMod> dm;
    std::unique_ptr<TMainForm> window;
};
