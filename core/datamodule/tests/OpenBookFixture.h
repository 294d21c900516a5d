#pragma once
// A new book with its sample data, registered and opened through the data
// module (category model and calendar loaded), with scripted prompts and the
// update user "tester".
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "Prompt.h"
#include "Query.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QVariantMap>
#include <gtest/gtest.h>

// Readable failures of value comparisons.
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << (v.isValid() ? v.toString().toStdString() : std::string("NULL"));
}

class OpenBookFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(MakeBook(file));
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm.DataBaseConnected());
        prompt.asked.clear();
    }
    void TearDown() override
    {
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        UpdateUserName = savedUser;
    }

    // Writes the book the test opens: a copy of the run's new book; a
    // fixture may start from another one.
    virtual bool MakeBook(const QString& bookFile) { return zk::test::CopyNewBook(bookFile); }

    // A statement of another connection, committed at once.
    void sql(const QString& text, const QVariantMap& params = {})
    {
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    }
    // The first column of each row, read by another connection (committed data only).
    QVariantList column(const QString& text, const QVariantMap& params = {})
    {
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.open();
        QVariantList values;
        while (q.next()) values << q.field(0).asVariant();
        return values;
    }
    QVariant value(const QString& text, const QVariantMap& params = {})
    {
        const QVariantList v = column(text, params);
        return v.isEmpty() ? QVariant() : v.first();
    }
    zk::db::ConnectionParams other() const
    {
        zk::db::ConnectionParams p;
        p.database = file;
        return p;
    }

    zk::test::TempFolder folder;
    QString file;
    QString savedUser;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
    TDatMod dm;
};
