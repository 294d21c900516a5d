// The expense screen on a book of the smartphone form: direct entry and the
// receipt only, and no diary dock even when the program offers a day panel.
#include "FrameDeru.h"
#include "FrameIri.h"

#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "Prompt.h"
#include "TestBook.h"
#include "TestSupport.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Builds its own empty book rather than using ScreenFixture's saved month.
class ScreenPhoneBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser = UpdateUserName;
        UpdateUserName = QStringLiteral("tester");
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("スマホ.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(file, ovInterbase2020));
        // OpenKakeibo is not handed the file path; this entry carries it, so it is written first.
        AppBookList().Write(QStringLiteral("スマホ"), MakeConnectionString(false, {}, {}, {}, {}, file, true));
        ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(dm.InterBase());
        // Prompts from opening the book are dropped, so the tests see only their own.
        prompt.asked.clear();
    }
    void TearDown() override
    {
        // The screen works on `dm`, so it goes before the logout.
        screen.reset();
        EntryScreenHooks() = TEntryScreenHooks();
        // TearDown also runs after a failed ASSERT in SetUp, when the book may not be open.
        if (dm.DataBaseConnected()) dm.LogOut(false, true);
        UpdateUserName = savedUser;
    }
    template <class T>
    T& Open()
    {
        screen.reset();
        auto* s = MakeCommonForm<T>(dm, nullptr, false);
        screen.reset(s);
        s->resize(1200, 700);
        s->FirstShowInit();
        s->show();
        s->Reload();
        zk::test::Spin(30);
        return *s;
    }
    void Mode(TDataStyle style)
    {
        screen->ModeAction(style)->trigger();
        zk::test::Spin(30);
    }

    // Members are destroyed from the bottom up: the screen before `dm`, `dm` before the prompt it
    // may ask, and the folder with the book file last.
    zk::test::TempFolder folder;
    QString file, savedUser;
    zk::ScriptedPrompt prompt;
    zk::PromptScope promptScope{prompt};
    TDatMod dm;
    std::unique_ptr<TFrameDeru> screen;
};

TEST_F(ScreenPhoneBook, OnlyDirectEntryAndTheReceiptAndNoDiary)
{
    int panels = 0;
    EntryScreenHooks().CreateDayPanel = [&](QWidget*, TMeisaiDatMod&) -> IDeruDayPanel* {
        // The null result alone would leave the dock without a panel, so the count is what shows
        // that the hook is never called.
        ++panels;
        return nullptr;
    };
    const QString refusal = QStringLiteral("スマホのデータでは使えません。");
    for (bool income : {false, true}) {
        SCOPED_TRACE(income ? "income" : "expense");
        // Open replaces the screen on the second pass, so `s` is valid for one pass only.
        TFrameDeru& s = income ? Open<TFrameIri>() : Open<TFrameDeru>();
        EXPECT_EQ(panels, 0) << "no day panel is made";
        EXPECT_FALSE(s.DCSDiary->isVisible());
        // Starting from the receipt shows that a refusal returns to the style in use, not to
        // direct entry.
        Mode(dsReceipt);
        ASSERT_EQ(s.Mod().DataStyle(), dsReceipt);
        for (TDataStyle refused : {dsBill, dsFree}) {
            // Cleared for each style, so the message for dsBill cannot satisfy the check for
            // dsFree.
            prompt.asked.clear();
            Mode(refused);
            EXPECT_EQ(s.Mod().DataStyle(), dsReceipt) << int(refused);
            // Triggering a checkable action can move the check mark by itself, so the buttons are
            // checked as well as the data style.
            EXPECT_TRUE(s.ModeAction(dsReceipt)->isChecked()) << int(refused);
            EXPECT_FALSE(s.ModeAction(refused)->isChecked()) << int(refused);
            EXPECT_TRUE(prompt.asked.join(u'\n').contains(refusal)) << prompt.asked.join(u'\n').toStdString();
        }
        Mode(dsNormal);
        EXPECT_EQ(s.Mod().DataStyle(), dsNormal);
        EXPECT_FALSE(s.DCSDiary->isVisible()) << "still no diary in direct entry";
        EXPECT_EQ(panels, 0);
    }
}

}  // namespace
