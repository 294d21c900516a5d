#pragma once
// A new book with its sample data, opened through the data module, with
// scripted prompts and the update user "tester".
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CreateDatMod.h"
#include "DatMod.h"
#include "HistoryEditor.h"
#include "Prompt.h"
#include "Query.h"
#include "TestSupport.h"

#include <QVariantMap>
#include <gtest/gtest.h>

class BookFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("家計簿.fdb"));
        ASSERT_TRUE(CreateNewKakeiboDB(file, QStringLiteral("SYSDBA"), ovFireBied3, QString(), {}));
        AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, false));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        prompt.asked.clear();
        RefreshScreensFlag = false;
    }
    void TearDown() override
    {
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        UpdateUserName = savedUser;
        RefreshScreensFlag = false;
    }

    // The first column of each row, read by another connection (committed data only).
    QVariantList column(const QString& text, const QVariantMap& params = {})
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.open();
        QVariantList values;
        while (q.next()) values << q.field(0).asVariant();
        return values;
    }

    zk::test::TempFolder folder;
    QString file;
    QString savedUser;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
    TDatMod dm;
};

// Records what a saved history tells the category data module.
struct FakeHimokuDatMod : IHistoryDataModule {
    QStringList calls;
    void SetDataChanged() override { calls << QStringLiteral("DataChanged"); }
    void SetHimokuZeiHistory(bool on) override { calls << QStringLiteral("ZeiHistory=%1").arg(on); }
    void SetHimokuSimeHistory(bool on) override { calls << QStringLiteral("SimeHistory=%1").arg(on); }
    void SetPageSimeHistory(bool on) override { calls << QStringLiteral("PageSimeHistory=%1").arg(on); }
};
