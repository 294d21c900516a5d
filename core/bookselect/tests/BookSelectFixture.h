#pragma once
// Real books in a temporary folder, registered in a settings file of this
// test process, a data module with scripted prompts and a scripted password
// asker, and the automatic backups counted.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "SecretStore.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failures of text comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class BookSelectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        AppSettings().EraseSection(RegKeys::DataBaseList);
        AppSettings().EraseSection(RegKeys::CurrentData);
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        dm.Services().AskBookPassword = [this](const QString& message) -> std::optional<QString> {
            asks.append(message);
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
        dm.Services().RunAutoBackUp = [this](const QString&, const QString&, bool) { ++backups; };
    }
    void TearDown() override
    {
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        UpdateUserName = savedUser;
    }

    // A new book file (a copy of the run's new book), registered under the name.
    QString addBook(const QString& name, const QString& fileName)
    {
        const QString file = folder.file(fileName);
        EXPECT_TRUE(zk::test::CopyNewBook(file));
        books().Write(name, MakeConnectionString(false, {}, {}, {}, {}, file, false));
        return file;
    }
    TBookList books() { return TBookList(AppSettings(), secrets); }

    // One value of a book's SETTING table, read by another connection; nullopt when no row.
    std::optional<QString> bookSetting(const QString& file, const QString& section, const QString& ident)
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = :S AND IDENT = :I"));
        q.param(QStringLiteral("S")).setValue(section);
        q.param(QStringLiteral("I")).setValue(ident);
        q.open();
        if (!q.next()) return std::nullopt;
        return q.field(0).asVariant().toString();
    }
    QByteArray settingsFileText()
    {
        QFile f(AppSettings().FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    zk::test::TempFolder folder;
    QString savedUser;
    TMemorySecretStore secrets;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
    QList<std::optional<QString>> answers;  // the scripted password entries, in order
    QStringList asks;                       // the message line of each ask
    int backups = 0;
    TDatMod dm;
};
