/*
 * Runs the whole main window against a freshly made book and checks it from outside: tabs, current
 * screen, status texts, stored settings and prompts. Apart from the last one, the tests prepare
 * book and probe screens, call start() and then steer the window by calls such as RequestTab,
 * close or IdleWork. Probe screens count what is asked of them, and their fields make them refuse
 * or fail. Messages and questions land in the scripted prompt, so an empty list there means that
 * nothing was reported.
 */
#include "MainWindowFixture.h"
#include "NotBuiltFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using zk::test::MainWindow;
using zk::test::ProbeScreen;

TEST_F(MainWindow, StartsOnTheExpenseScreenWithTheTabsOfTheBook)
{
    // Has to be in the file before start(), which opens the book and builds the tabs from it.
    zk::test::SetKouzaUse(file, false);
    registerBook();
    start();
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(window->TabKinds(), ScreenTabKinds(false));
    EXPECT_EQ(tabTitles(), (QStringList{"一覧", "収入", "支出", "予算", "通帳", "集計表", "日記", "抽出", "グラフ", "予約", "管理"}));
    ASSERT_NE(window->CurrentFrame(), nullptr);
    EXPECT_EQ(window->CurrentFrame()->FrameKind(), fkDeru);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ずみか君v5  [わが家]"));
    EXPECT_FALSE(window->Action("ActKouza")->isVisible());
    EXPECT_FALSE(window->Action("ActCredit")->isVisible());
    // No screen is registered for this kind here, so the window puts a placeholder in its place.
    auto* label = window->CurrentFrame()->findChild<QLabel*>(QStringLiteral("LbNotBuilt"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), TFrameNotBuilt::MessageFor(fkDeru));
    EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("現在"));
    EXPECT_EQ(window->StatusPanelText(2), QStringLiteral("資産計　0"));
    // The expense screen brought up the two switches at the right of the tabs.
    QWidget* topMenu = window->findChild<QWidget*>(QStringLiteral("PnlTopMenu"));
    // Showing may take some turns of the event loop, hence the wait instead of a plain check.
    EXPECT_TRUE(wait([&] { return topMenu->isVisible(); }, 3000));

    // Account management switched on: the movement and card tabs come in
    // after the expense tab.
    CommonState().SetKouzaUse(true);
    window->MakeTabs();
    EXPECT_EQ(window->TabKinds(), ScreenTabKinds(true));
    EXPECT_TRUE(window->Action("ActCredit")->isVisible());
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(MainWindow, TabSwitchesAskTheScreenAndReloadOnlyStaleOnes)
{
    registerBook();
    probe({fkItiran, fkDeru});
    start();
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    ProbeScreen* deru = probes.at(fkDeru);
    ASSERT_TRUE(wait([&] { return !deru->Painting(); }));
    EXPECT_EQ(deru->reloads, 1);

    ASSERT_TRUE(window->RequestTab(fkItiran));
    // probes gets its entry when the factory runs, so it is read only after the switch.
    ProbeScreen* itiran = probes.at(fkItiran);
    EXPECT_EQ(window->CurrentFrame(), itiran);
    ASSERT_TRUE(wait([&] { return !itiran->Painting(); }));
    ASSERT_TRUE(window->RequestTab(fkDeru));
    // Nothing changed in between: shown again, not reloaded, made once.
    EXPECT_EQ(deru->reloads, 1);
    // Coming back calls Reactivate instead of Reload, while FirstShowInit stays at its single
    // call.
    EXPECT_EQ(deru->reactivations, 1);
    EXPECT_EQ(deru->firstInits, 1);

    // A screen that refuses to be left keeps the switch from happening.
    deru->leave = false;
    // With leave off, SaveToDB returns false, and the window takes that as a refusal.
    EXPECT_FALSE(window->RequestTab(fkItiran));
    EXPECT_EQ(window->CurrentFrame(), deru);
    // The tab bar has to agree with the screen, or the user would see the wrong tab marked.
    EXPECT_EQ(window->PageControl()->KindAt(window->PageControl()->currentIndex()), fkDeru);

    // A change anywhere makes the next showing reload.
    deru->leave = true;
    ASSERT_TRUE(window->RequestTab(fkItiran));
    // The pauses put the change clearly between the last showing of the screen and the next one;
    // with equal milliseconds a stale screen could not be told from a fresh one.
    QThread::msleep(5);
    dm.SetLastUpdateTime(QDateTime::currentDateTime());
    QThread::msleep(5);
    ASSERT_TRUE(window->RequestTab(fkDeru));
    EXPECT_EQ(deru->reloads, 2);
}

TEST_F(MainWindow, ARefusedCloseAsksWhetherToForceTheEnd)
{
    registerBook();
    probe({fkDeru});
    start();
    ProbeScreen* deru = probes.at(fkDeru);
    deru->leave = false;

    // No keeps window, book and flag as they were; the Yes further down closes although the save
    // fails again.
    prompt.answers = {zk::MsgButton::No};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("終了を強行しますか？")});
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_FALSE(CommonState().FouceClose());

    prompt.answers = {zk::MsgButton::Yes};
    // Read after the first attempt, so that only the saves of the second are counted.
    const int savesBefore = deru->saves;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(CommonState().FouceClose());
    EXPECT_FALSE(dm.DataBaseConnected());
    // The failed save of the leave check, and none when the screens closed.
    EXPECT_EQ(deru->saves, savesBefore + 1);
    // The place was written for the next start.
    EXPECT_TRUE(AppSettings().ValueExists(QStringLiteral("MainForm"), QStringLiteral("Width")));
    // The closed screen waits for the event loop; a window that goes first
    // takes it along, before the data module its datasets read can go.
    QPointer<ProbeScreen> closed(deru);
    // QPointer turns null when its object is deleted. No events are processed between the two
    // checks, so the deletion has to come from the window's own destruction.
    ASSERT_FALSE(closed.isNull());
    window.reset();
    EXPECT_TRUE(closed.isNull());
}

TEST_F(MainWindow, AFailureWhilePreparingTheFirstScreenLeadsToTheRescueMode)
{
    registerBook();
    // The hook runs inside the factory, before FirstShowInit can be called, so the very first
    // preparation throws.
    probe({fkDeru}, [](ProbeScreen& s) { s.throwOnInit = true; });
    start();
    ASSERT_TRUE(window->InRescueMode());
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("画面を準備できませんでした。")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ずみか君v5  [緊急モード]"));
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_FALSE(window->PageControl()->isVisible());
    EXPECT_FALSE(window->statusBar()->isVisible());
    // Without its own management screen the window shows the rescue message.
    auto* label = window->findChild<QLabel*>(QStringLiteral("LbRescue"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("正常に起動できませんでした。緊急モードです。"));
    EXPECT_EQ(window->FindFrame(fkDeru), nullptr);
}

TEST_F(MainWindow, WithoutABookTheRescueModeShowsTheManagementScreenIfThereIsOne)
{
    probe({fkDataKanri});
    start();  // no registered book, no new-book wizard: nothing opens
    ASSERT_TRUE(window->InRescueMode());
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // Stops the test before at() would throw for a screen that was never made.
    ASSERT_EQ(probes.count(fkDataKanri), 1u);
    EXPECT_EQ(probes.at(fkDataKanri)->rescues, 1);
    EXPECT_EQ(window->CurrentFrame(), probes.at(fkDataKanri));
    EXPECT_TRUE(probes.at(fkDataKanri)->isVisible());
}

TEST_F(MainWindow, AnInterBaseFormBookOpensFromTheIbSwitchWithItsLimits)
{
    const QString ib = folder.file(QStringLiteral("スマホ.fdb"));
    ASSERT_FALSE(zk::test::NewBook(ib, ovInterbase2020).isEmpty());
    // Small letters and blanks around the path are part of the test: the book must open all the
    // same.
    start({QStringLiteral("/ib:  ") + ib + QStringLiteral(" ")});
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(dm.InterBase());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("Mobile"));
    for (const QString& name : ActionsDisabledOnInterBase()) EXPECT_FALSE(window->Action(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(window->Action("ActItiran")->isEnabled());
    // Cleared so that the next comparison sees only the message of the refusal.
    prompt.asked.clear();
    EXPECT_FALSE(window->RequestTab(fkYosan));
    EXPECT_EQ(prompt.asked, QStringList{InterBaseRefusedMessage});
    EXPECT_EQ(window->CurrentFrame()->FrameKind(), fkDeru);
    EXPECT_TRUE(window->RequestTab(fkItiran));
    // No totals on a smartphone book.
    EXPECT_TRUE(window->StatusPanelText(2).isEmpty());
}

TEST_F(MainWindow, ARealInterBaseFileIsRefusedAndLeftUntouched)
{
    const QString ib = folder.file(QStringLiteral("本物.ib"));
    QByteArray page(8192, '\0');
    page[0] = 1;
    page[17] = 0x20;
    page[18] = 18;
    page[100] = 'x';
    {
        // The inner block ends the life of f, which flushes and closes the file before the window
        // gets to it.
        QFile f(ib);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(page);
    }
    start({QStringLiteral("/IB:") + ib});
    EXPECT_TRUE(window->InRescueMode());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("このファイルはInterBase形式のデータベースのため開けません。")));
    EXPECT_FALSE(dm.DataBaseConnected());
    QFile f(ib);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), page);
}

TEST_F(MainWindow, ASettingChangedElsewhereDropsPendingEditsWithANotice)
{
    registerBook();
    probe({fkDeru});
    start();
    ProbeScreen* deru = probes.at(fkDeru);
    deru->modified = true;
    // start() has already loaded the screen, so the reloads are compared with this count.
    const int reloads = deru->reloads;
    RefreshImmediateFlag = true;
    // Called directly, so the test does not depend on when the application becomes idle.
    window->IdleWork();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("設定の変更を検知しました。\r\n画面をリフレッシュします。")});
    EXPECT_EQ(deru->cancels, 1);
    EXPECT_EQ(deru->reloads, reloads + 1);
    EXPECT_FALSE(RefreshImmediateFlag);
}

TEST_F(MainWindow, BadWindowPlacesFallBackToTheDefault)
{
    // Each row stores a place that cannot be used as a whole: a width of 0 with a height of -40, a
    // text for a number, a fraction for a whole number. The usable width of 800 in the last row is
    // then not taken either.
    const struct {
        const char* name;
        std::function<void(TMyRegistryIniFile&)> store;
    } cases[] = {
        {"zero size", [](TMyRegistryIniFile& s) {
             s.WriteInteger("MainForm", "Top", 10);
             s.WriteInteger("MainForm", "Left", 10);
             s.WriteInteger("MainForm", "Width", 0);
             s.WriteInteger("MainForm", "Height", -40);
         }},
        {"text", [](TMyRegistryIniFile& s) {
             s.WriteInteger("MainForm", "Top", 10);
             s.WriteString("MainForm", "Width", "breit");
         }},
        {"binary", [](TMyRegistryIniFile& s) {
             s.WriteFloat("MainForm", "Top", 3.5);
             s.WriteInteger("MainForm", "Width", 800);
         }},
    };
    for (const auto& c : cases) {
        // Without this the keys of the row before would remain, since the second and third rows
        // write only some of them.
        AppSettings().EraseSection("MainForm");
        c.store(AppSettings());
        std::unique_ptr<TMainForm> w(MakeCommonForm<TMainForm>(dm, nullptr));
        EXPECT_EQ(w->size(), QSize(1090, 660)) << c.name;
    }
    // A good place is taken.
    AppSettings().EraseSection("MainForm");
    AppSettings().WriteInteger("MainForm", "Top", 20);
    AppSettings().WriteInteger("MainForm", "Left", 30);
    AppSettings().WriteInteger("MainForm", "Width", 800);
    AppSettings().WriteInteger("MainForm", "Height", 500);
    std::unique_ptr<TMainForm> w(MakeCommonForm<TMainForm>(dm, nullptr));
    EXPECT_EQ(w->size(), QSize(800, 500));
}

}  // namespace
