#pragma once
// A new book with its sample data, opened through the data module, with
// scripted prompts and the update user "tester".
#include "HistoryEditor.h"
#include "OpenBookFixture.h"

// The data module's book fixture; the screens' refresh flag starts and ends lowered.
class BookFixture : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        RefreshScreensFlag = false;
    }
    void TearDown() override
    {
        OpenBookFixture::TearDown();
        RefreshScreensFlag = false;
    }
};

// Records what a saved history tells the category data module.
struct FakeHimokuDatMod : IHistoryDataModule {
    QStringList calls;
    void SetDataChanged() override { calls << QStringLiteral("DataChanged"); }
    void SetHimokuZeiHistory(bool on) override { calls << QStringLiteral("ZeiHistory=%1").arg(on); }
    void SetHimokuSimeHistory(bool on) override { calls << QStringLiteral("SimeHistory=%1").arg(on); }
    void SetPageSimeHistory(bool on) override { calls << QStringLiteral("PageSimeHistory=%1").arg(on); }
};
