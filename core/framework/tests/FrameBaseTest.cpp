/*
 * Checks when an editing screen reloads, saves, may be left and may be closed. The fixture
 * installs a fake environment, which supplies the connection state and the time of the last change
 * and counts the calls it gets, and a scripted prompt that answers questions. EditScreen counts
 * its own reloads and saves, so a test sets the conditions, calls one operation and compares the
 * counters. The environment pointer and CommonState() are shared by all the tests, so what is
 * changed there has to be put back.
 */
#include "FrameBase.h"

#include "CommonState.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class FakeEnvironment : public IFrameEnvironment {
public:
    bool connected = true;
    // A minute back, so that a screen loaded during the test counts as newer than the last change.
    QDateTime lastUpdate = QDateTime::currentDateTime().addSecs(-60);
    int rebuilds = 0;
    int calculatorReleases = 0;
    int selecterHides = 0;

    bool DataModuleConnected() const override { return connected; }
    QDateTime LastUpdateTime() const override { return lastUpdate; }
    bool CheckDataBaseOpened() override { return connected; }
    void RebuildCategoryLists() override { ++rebuilds; }
    TCommonFrameForm* CurrentFrame() const override { return nullptr; }
    void BringCurrentFrameToFront() override {}
    void ShowMessagePanel(const QString&) override {}
    void ClearMessagePanel() override {}
    void ReleaseCalculatorTarget() override { ++calculatorReleases; }
    void ShowSelecter(bool) override {}
    void HideSelecter() override { ++selecterHides; }
    QRect AdjustSelecterRect(const QRect& r) override { return r; }
    void OpenAccountSettingsWindow() override {}
    QMenu* ExportPopup(int) override { return nullptr; }
};

// An editing screen that records what it was asked.
class EditScreen : public TCommonSaveDBForm {
public:
    EditScreen() : TCommonSaveDBForm(nullptr, false) {}
    int reloads = 0, reactivations = 0, saves = 0;
    bool saveResult = true;

    void Reactivate() override { ++reactivations; }
    void Reload() override { ++reloads; }
    bool SaveToDB() override
    {
        ++saves;
        return saveResult;
    }
    // Leaving and closing are expected to call SaveToDB although this returns false, so the save
    // does not depend on it.
    bool IsModified() override { return false; }
    void CancelUpdates() override {}

protected:
    void SetIniSection() override { SetIniSectionName(QString()); }
};

class FrameBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFrameEnvironment(&env);
        CommonState().SetFouceClose(false);
    }
    void TearDown() override
    {
        // The environment is a member of the fixture, so the global pointer to it must be cleared
        // before it is destroyed.
        SetFrameEnvironment(nullptr);
        CommonState().SetFouceClose(false);
    }
    FakeEnvironment env;
    zk::ScriptedPrompt prompt;
    // Declared after the prompt it refers to, and therefore ended before the prompt goes away.
    zk::PromptScope scope{prompt};
};

TEST_F(FrameBase, RefreshIfStaleReloadsOnlyAfterAChange)
{
    std::unique_ptr<EditScreen> s(MakeCommonForm<EditScreen>());
    env.connected = false;
    s->RefreshIfStale();
    EXPECT_EQ(s->reloads + s->reactivations, 0);  // no book: nothing at all

    env.connected = true;
    s->RefreshIfStale();
    // The first refresh with a book reloads although the last change is a minute old, because this
    // screen has not loaded anything yet.
    EXPECT_EQ(s->reloads, 1);
    s->RefreshIfStale();  // nothing changed in between
    EXPECT_EQ(s->reloads, 1);
    EXPECT_EQ(s->reactivations, 1);

    // QDateTime counts in milliseconds. The pauses on both sides put the change clearly after the
    // last reload and before the next refresh.
    QThread::msleep(2);
    env.lastUpdate = QDateTime::currentDateTime();
    QThread::msleep(2);
    s->RefreshIfStale();
    EXPECT_EQ(s->reloads, 2);
    // A refresh does one or the other: a reload is not followed by a reactivation.
    EXPECT_EQ(s->reactivations, 1);
}

TEST_F(FrameBase, AFailedSaveMakesLeavingAskAndNoKeepsTheScreen)
{
    std::unique_ptr<EditScreen> s(MakeCommonForm<EditScreen>());
    EXPECT_TRUE(CanLeaveFrame(s.get()));  // no failure: leaving saves
    EXPECT_EQ(s->saves, 1);
    EXPECT_EQ(env.calculatorReleases, 1);

    s->SetUpdateFailed(true);
    // The answers are used in order: No keeps the screen for the first attempt, Yes lets the
    // second one leave.
    prompt.answers = {zk::MsgButton::No, zk::MsgButton::Yes};
    EXPECT_FALSE(CanLeaveFrame(s.get()));
    EXPECT_EQ(env.calculatorReleases, 1);  // still bound to the screen it stays on
    EXPECT_TRUE(CanLeaveFrame(s.get()));
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("更新に失敗したデータがあります。")));
    EXPECT_EQ(s->saves, 1);  // the question replaces the save

    env.connected = false;  // without a book no screen may be left
    // The missing book is decisive even when there is no screen to ask or to save.
    EXPECT_FALSE(CanLeaveFrame(nullptr));
}

TEST_F(FrameBase, ForcedEndClosesWithoutSavingAndARefusedSaveKeepsOpen)
{
    std::unique_ptr<EditScreen> s(MakeCommonForm<EditScreen>());
    s->show();
    s->saveResult = false;
    // A refused save cancels the close, and Closing() must be false again so that the screen can
    // go on being used.
    EXPECT_FALSE(s->close());
    EXPECT_FALSE(s->Closing());
    EXPECT_EQ(s->saves, 1);

    // saveResult is still false, so the close can only succeed if the save is skipped; the counter
    // stays at 1.
    CommonState().SetFouceClose(true);
    bool closedSignal = false;
    QObject::connect(s.get(), &TCommonFrameForm::FrameClosed, [&] { closedSignal = true; });
    EXPECT_TRUE(s->close());
    EXPECT_EQ(s->saves, 1);
    EXPECT_TRUE(closedSignal);
}

TEST_F(FrameBase, SwitchesOnAnEditingScreenWhoseSaveFailsChangeNothing)
{
    std::unique_ptr<EditScreen> s(MakeCommonForm<EditScreen>());
    // Both switches live in the common state, so the test works with the opposite of whatever it
    // finds.
    const bool reserved = CommonState().IncludeReseved();
    const bool special = CommonState().TokubetuShow();
    s->saveResult = false;
    // The save comes before the switch. If it fails, the state, the lists and the screen must all
    // stay as they were.
    s->SetIncludeReserved(!reserved);
    s->SetShowSpecial(!special);
    EXPECT_EQ(CommonState().IncludeReseved(), reserved);
    EXPECT_EQ(CommonState().TokubetuShow(), special);
    EXPECT_EQ(s->reloads, 0);
    EXPECT_EQ(env.rebuilds, 0);

    s->saveResult = true;
    s->SetShowSpecial(!special);
    EXPECT_EQ(CommonState().TokubetuShow(), !special);
    EXPECT_EQ(env.rebuilds, 1);
    EXPECT_EQ(s->reloads, 1);
    // Puts the common state back for the tests that follow.
    s->SetShowSpecial(special);
}

TEST_F(FrameBase, AfterFirstShowRunsOnceTheShowWasHandled)
{
    struct Shown : EditScreen {
        int after = 0;
        // Starts true, so that the false expected below proves the hook ran after the first
        // showing had ended.
        bool firstShowingSeen = true;
        void AfterFirstShow() override
        {
            ++after;
            firstShowingSeen = FirstShowing();
        }
    };
    std::unique_ptr<Shown> s(MakeCommonForm<Shown>());
    s->show();
    EXPECT_EQ(s->after, 0);  // posted, not yet run
    EXPECT_TRUE(s->FirstShowing());
    // Delivers the posted call; without a turn of the event loop the hook would not run.
    QCoreApplication::processEvents();
    EXPECT_EQ(s->after, 1);
    EXPECT_FALSE(s->firstShowingSeen);
    s->hide();
    s->show();
    QCoreApplication::processEvents();
    // The second show posts the hook again, so it is counted per show and not once per screen.
    EXPECT_EQ(s->after, 2);
}

}  // namespace
