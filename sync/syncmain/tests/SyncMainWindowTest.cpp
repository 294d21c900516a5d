// The sync program's main window without a display: which action may run,
// the log, the close that starts the account book, a second start bringing
// the window forward, and the file exchanges run from its actions.
#include "FoSyncMain.h"
#include "InstanceChannel.h"
#include "SyncExchangeFixture.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include "AppRegistry.h"
#include "FoWaitZumi.h"
#include <thread>

using namespace syncfile_test;

namespace syncmain_test {
// Waits on a condition while the event loop runs.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    // The condition is tested before any events run, so one that already holds costs no waiting.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last round still counts
    // when the time is up.
    return done();
}

// A link half that only reports the state it is given.
class FakeLink : public ISyncLinkHalf {
public:
    // The defaults are a link at rest with no phone. These are plain fields and the window gets no
    // signal when they change, so a test has to call UpdateActions after setting them.
    bool manager = false, idle = true, connected = false, version = false;
    QString smDirect;
    int closed = 0;
    // The first item added to an empty combo box also becomes its current one, so attaching leaves
    // the window with an adapter selected.
    void Attach(TFoSyncMain& w) override { w.CmbAdapter()->addItem(QStringLiteral("Network")); }
    bool ManagerEnabled() const override { return manager; }
    bool LinkIdle() const override { return idle; }
    bool Connected() const override { return connected; }
    bool VersionOk() const override { return version; }
    QString SmDirectDBFileName() const override { return smDirect; }
    void Close() override { ++closed; }
};
}  // namespace syncmain_test

using namespace syncmain_test;

// The rule is tested as a function from inputs to enabled flags, with no window needed. The table
// covers the file actions, and the steps after it cover the exchanges over the link.
TEST(SyncMainRules, TheFileActionsWaitForTheLinkSwitchAndAnOpenedFile)
{
    struct Case {
        const char* name;
        TSyncActionInputs in;
        bool saveSmData, mergeFile, fileDirect, saveToSmFile, settei;
    };
    // Starts from the default inputs and lets the row change a few of them, so each row names just
    // what differs from no link at all.
    auto with = [](auto set) {
        TSyncActionInputs in;
        set(in);
        return in;
    };
    // A link counts as switched on when an adapter is chosen and the switch is checked; one
    // without the other gives the same flags as no link. Opening a file directly stays possible
    // with the switch on, while being busy blocks even that.
    const QList<Case> cases{
        {"no link", {}, true, true, true, false, true},
        {"switch on", with([](auto& i) { i.adapterChosen = i.switchChecked = true; i.linkIdle = false; }), false, false,
         true, false, false},
        // A checked switch without an adapter is no link.
        {"checked, no adapter", with([](auto& i) { i.switchChecked = true; }), true, true, true, false, true},
        {"adapter, switch off", with([](auto& i) { i.adapterChosen = true; }), true, true, true, false, true},
        {"opened file", with([](auto& i) { i.fileDirectDb = true; }), true, true, true, true, true},
        {"busy", with([](auto& i) { i.busy = i.fileDirectDb = true; }), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSyncActionEnables e = SyncActionEnables(c.in);
        EXPECT_EQ(e.SaveSmData, c.saveSmData);
        EXPECT_EQ(e.MergeFile, c.mergeFile);
        EXPECT_EQ(e.FileDirect, c.fileDirect);
        EXPECT_EQ(e.SaveToSmFile, c.saveToSmFile);
        EXPECT_EQ(e.Settei, c.settei);
        // Holds for every row, the busy one included.
        EXPECT_FALSE(e.KillZumika);
    }
    // The exchanges over the link want a connected phone of a fitting version.
    TSyncActionInputs in;
    // The inputs are added one at a time. A connection alone allows ReceiveFileSave, Merge also
    // needs the fitting version, and SendDirectData needs an opened phone database on top of both.
    in.connected = true;
    EXPECT_FALSE(SyncActionEnables(in).Merge);
    EXPECT_TRUE(SyncActionEnables(in).ReceiveFileSave);
    in.versionOk = true;
    EXPECT_TRUE(SyncActionEnables(in).Merge);
    EXPECT_FALSE(SyncActionEnables(in).SendDirectData);
    in.smDirectDb = true;
    EXPECT_TRUE(SyncActionEnables(in).SendDirectData);
}

TEST(SyncMainWindow, WithoutALinkOnlyTheFilesRunAndTheLinkHalfPlugsIn)
{
    TFoSyncMain w;
    EXPECT_EQ(w.windowTitle(), SyncMainText::Caption);
    // The count includes the page for the directly opened file, although its tab is hidden.
    EXPECT_EQ(w.PgcMain()->count(), 5);
    EXPECT_EQ(w.PgcMain()->tabText(w.PgcMain()->currentIndex()), QStringLiteral(" 同期 "));
    EXPECT_FALSE(w.PgcMain()->isTabVisible(w.FileDirectPage()));
    EXPECT_EQ(w.CmbAdapter()->count(), 0);
    for (QAction* a : {w.ActEnabled, w.ActConnect, w.ActRefresh, w.ActNewPcToSm, w.ActMerge, w.ActReceiveDirectOpen,
                       w.ActSendDirectData, w.ActReceiveFileSave, w.ActSendLoadFile, w.ActKillZumika, w.ActSaveToSmFile})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : {w.ActSaveSmData, w.ActMergeFile, w.ActFileDirect, w.ActSettei})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_FALSE(w.ProgressBar()->isVisible());

    // The window takes ownership of the link, so a reference is kept for changing its state. It is
    // valid for as long as w exists.
    auto owned = std::make_unique<FakeLink>();
    FakeLink& link = *owned;
    w.AttachLink(std::move(owned));
    EXPECT_TRUE(w.ActEnabled->isEnabled());
    // setChecked has no effect on an action that is not checkable.
    w.ActEnabled->setCheckable(true);
    w.ActEnabled->setChecked(true);
    link.idle = false;
    link.connected = link.version = true;
    // The fields were changed behind the window's back, so the flags have to be worked out again.
    w.UpdateActions();
    for (QAction* a : {w.ActNewPcToSm, w.ActMerge, w.ActReceiveDirectOpen, w.ActReceiveFileSave, w.ActSendLoadFile})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // With the switch on, the actions that make or merge phone book files are blocked, as in the
    // table of the rules.
    for (QAction* a : {w.ActSaveSmData, w.ActMergeFile, w.ActSettei, w.ActKillZumika})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    w.close();
    // The counter is read while w still exists, since the link belongs to it.
    EXPECT_EQ(link.closed, 1);
}

TEST(SyncMainWindow, AddLogFoldsRepeatsAndTakesLinesFromOtherThreads)
{
    TFoSyncMain w;
    // Three equal texts with an empty one among them end as one line with the counter 3: the empty
    // text adds no line and does not interrupt the repeats.
    for (const char* t : {"通信準備中", "通信準備中", "", "通信準備中", "接続しました"}) w.AddLog(QString::fromUtf8(t));
    EXPECT_EQ(w.LogLines(), (QStringList{QStringLiteral("通信準備中 3"), QStringLiteral("接続しました")}));
    std::thread other([&w] { w.AddLog(QStringLiteral("データを受信しました")); });
    // The join comes back although no events are being processed here, so AddLog must not wait for
    // the window's thread; doing so would block both threads for good.
    other.join();
    // The line arrives through the event loop, so it may not be there right after the join.
    EXPECT_TRUE(waitFor([&] { return w.LogLines().size() == 3; }));
    EXPECT_EQ(w.LogLines().last(), QStringLiteral("データを受信しました"));
}

// A start function that only records its arguments replaces the real one, so the test sees what
// would have been started and no process runs.
TEST(SyncMainWindow, ClosingStartsTheAccountBookOnlyWithTheSwitch)
{
    struct Case {
        QStringList args;
        bool starts;
    };
    const QList<Case> cases{{{QStringLiteral("/E")}, true},
                            {{QStringLiteral("-e")}, true},
                            {{QStringLiteral("/e")}, true},
                            {{QStringLiteral("-E")}, true},
                            {{QStringLiteral("/D")}, false},
                            {{}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        TFoSyncMain w(c.args);
        // The folder has a blank and Japanese letters in it, so a path that was split or converted
        // wrongly would differ from the expected one.
        w.SetProgramFolder(QStringLiteral("/opt/ずみか 君"));
        QStringList started;
        // Receives the full path of the program and the folder as two arguments, which the list
        // keeps in that order.
        w.SetStartProgram([&](const QString& program, const QString& folder) {
            started << program << folder;
            return true;
        });
        w.show();
        w.close();
        if (c.starts)
            EXPECT_EQ(started, (QStringList{QStringLiteral("/opt/ずみか 君/Zumikakun5"), QStringLiteral("/opt/ずみか 君")}));
        else
            EXPECT_TRUE(started.isEmpty());
    }
}

TEST(SyncMainWindow, ASecondStartBringsTheWindowForward)
{
    TFoSyncMain w;
    // The channel has a name of its own, so a sync program running on the same machine is not
    // addressed.
    TInstanceChannel channel(QStringLiteral("TFoSyncMainTest"));
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, &w, [&] { BringWindowToFront(&w); });
    ASSERT_TRUE(channel.Listen());
    w.showMinimized();
    ASSERT_TRUE(waitFor([&] { return w.isMinimized(); }));
    // The second start's call, answered by this event loop.
    std::thread second([] { TInstanceChannel::ActivateRunning(QStringLiteral("TFoSyncMainTest"), 3000); });
    // Deliberately not an ASSERT: returning here would destroy a thread that has not been joined,
    // and that ends the whole test program.
    EXPECT_TRUE(waitFor([&] { return !w.isMinimized(); }));
    second.join();
}

// Adds a real main window to the exchange fixture. The file dialogs and the account book are
// replaced by functions, so triggering an action runs the complete exchange without anyone at the
// screen.
class SyncMainFiles : public SyncFileExchange {
protected:
    void SetUp() override
    {
        // The fixture's settings and book have to be in place before the window is created.
        SyncFileExchange::SetUp();
        window = std::make_unique<TFoSyncMain>();
        // The function reads saveTo when the dialog would open, so a test can change the answer
        // between two actions. An empty path means that the dialog was cancelled.
        window->SetSaveFileDialog([this](const QString& proposed) {
            proposedNames << proposed;
            return saveTo;
        });
        window->SetOpenFileDialog([this](const QString&) { return openFrom; });
        window->SetIsKakeiboRunning([] { return false; });
        // Plays an account book that adds one category and ends by itself, which is what true
        // stands for.
        window->SetRunKakeibo([this](const QString& db) {
            TPhoneSimulator(db).AddCategory({QStringLiteral("直した")});
            return true;
        });
        window->show();
    }
    void TearDown() override
    {
        // The window goes first, while the book and folder it works on still exist.
        window.reset();
        SyncFileExchange::TearDown();
    }
    std::unique_ptr<TFoSyncMain> window;
    QString saveTo, openFrom;
    QStringList proposedNames;
};

// Follows one file through the window's actions: made, edited on the phone, merged and rewritten.
// A last attempt then stops at the first question.
TEST_F(SyncMainFiles, MakeMergeAndRewriteAFileFromTheWindow)
{
    saveTo = folder.file(QStringLiteral("から.ibzbk"));
    bool barShown = false, othersRunMeanwhile = false;
    // The bar over the status bar while the phone book is made.
    QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged, [&] {
        // Sampled at each step of the bar and remembered, because by the time the action returns
        // the bar is hidden and the actions are enabled again.
        barShown = barShown || window->ProgressBar()->isVisible();
        othersRunMeanwhile = othersRunMeanwhile || window->ActMergeFile->isEnabled() || window->ActFileDirect->isEnabled();
    });
    // trigger() returns after the whole exchange is done, so the results can be checked directly.
    window->ActSaveSmData->trigger();
    EXPECT_EQ(proposedNames, QStringList{kBook + QStringLiteral(".ibzbk")});
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::ParentTerminal);
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(othersRunMeanwhile);
    EXPECT_FALSE(window->ProgressBar()->isVisible());
    EXPECT_TRUE(window->StatusPanelText(0).isEmpty());
    EXPECT_TRUE(window->ActMergeFile->isEnabled());

    phoneEdits(saveTo, QStringLiteral("おやつ"));
    openFrom = saveTo;
    QString atSaveQuestion;
    answers.answers = {{SyncMainText::MergeAsk, MsgButton::Yes}};
    // The status is read at the moment the question is asked, since it may have been replaced once
    // the merge is over.
    answers.onAsk = [&](const QString& text) {
        if (text == SyncDataText::SaveMerged) atSaveQuestion = window->StatusPanelText(0);
    };
    window->ActMergeFile->trigger();
    // Takes the text right after MergeAsk. value() gives an empty text if there is none, so the
    // check fails without reading past the list.
    EXPECT_TRUE(answers.asked.value(answers.asked.indexOf(SyncMainText::MergeAsk) + 1).startsWith(kQuestion));
    EXPECT_EQ(categories(QStringLiteral("おやつ")), 1);
    EXPECT_EQ(atSaveQuestion, QStringLiteral("追加: 2件 更新: 0件"));
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::ParentTerminal);
    EXPECT_TRUE(window->ActSaveSmData->isEnabled());
    // The function belongs to the merge just checked and should not run for the questions that
    // follow.
    answers.onAsk = {};

    // A No at the first question opens no file.
    const QStringList before = bookState(pc());
    answers.answers = {{SyncMainText::MergeAsk, MsgButton::No}};
    // No such file exists, so an attempt to open it would add a message to the list checked below.
    openFrom = QStringLiteral("/nowhere.ibzbk");
    answers.asked.clear();
    window->ActMergeFile->trigger();
    EXPECT_EQ(answers.asked, QStringList{SyncMainText::MergeAsk});
    EXPECT_EQ(bookState(pc()), before);
}

// The first save back fails, which leaves the edit held by the window. The action for saving
// elsewhere is enabled by that and writes the edit to a second file.
TEST_F(SyncMainFiles, ADirectEditWhoseSaveBackFailsCanBeSavedElsewhere)
{
    saveTo = folder.file(QStringLiteral("直.ibzbk"));
    window->ActSaveSmData->trigger();
    phoneEdits(saveTo, QStringLiteral("前"));
    const QByteArray bytes = fileBytes(saveTo);
    openFrom = saveTo;
    window->SyncData().SetWriteHook([](qint64) { throw zk::Exception(QStringLiteral("書き込みエラー")); });
    answers.asked.clear();
    window->ActFileDirect->trigger();
    // At least the open question and the failure have to be there, because the first and the last
    // entry are looked at separately.
    ASSERT_GE(answers.asked.size(), 2);
    EXPECT_TRUE(answers.asked.first().endsWith(SyncMainText::OpenAsk));
    EXPECT_TRUE(answers.asked.last().contains(SyncDataText::EditKept));
    EXPECT_EQ(fileBytes(saveTo), bytes);
    ASSERT_TRUE(window->ActSaveToSmFile->isEnabled());

    // An empty function takes the failure away; otherwise the second save would end the same way.
    window->SyncData().SetWriteHook({});
    saveTo = folder.file(QStringLiteral("別.ibzbk"));
    window->ActSaveToSmFile->trigger();
    EXPECT_EQ(headerOf(saveTo).TerminalId, FmxBackupText::PcDummyTerminal);
    EXPECT_EQ(answers.asked.last(), SyncDataText::SavedInfo);
    // Clears away the edited database should it still be held after the save.
    QFile::remove(window->SyncData().FileDirectDBFileName());
}

namespace syncmain_test {
// A stand-in account book under the program's name: records its arguments,
// then sleeps for `seconds` (as itself: a forced end ends the sleep, which
// would otherwise hold the test's output open until it ends).
void writeWaitStub(const QString& folder, const QString& record, int seconds)
{
    QDir().mkpath(folder);
    // The file gets the name the wait window starts, so it is found in place of the real program.
    QFile f(QDir(folder).filePath(WaitZumiText::ProgramName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each argument goes on a line of its own, so the number of lines is the number of arguments.
    // The record is created before the sleep begins, so its presence tells that the program is
    // running.
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexec sleep %2\n")
                .arg(record)
                .arg(seconds)
                .toUtf8());
    // Closed before it is run: the text has to be on disk, and Linux refuses to execute a file
    // that is still open for writing.
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}
}  // namespace syncmain_test

// The window's own wait is tested here with a real process. A timer acts as the user while the
// action is still running, and the messages after the open question show how the wait was judged.
TEST_F(SyncMainFiles, TheWaitWindowDecidesWhetherTheEditIsOfferedBack)
{
    struct Case {
        const char* name;
        int sleep;       // -1: no program
        bool kill;       // the forced end once the program runs
        bool running;    // the account book runs already
        // Compared as a whole and in order, so an additional message fails as well.
        QStringList messages;  // shown after the open question, in order
        bool escAndClose = false;  // Esc and the close box while the program runs
    };
    // The forced end has a program of 30 seconds, so it cannot finish by itself before the button
    // is pressed. One second is enough for Esc and the close box, as the timer looks every 20
    // milliseconds.
    const QList<Case> cases{
        {"ends by itself", 0, false, false, {SyncDataText::SaveEdited, SyncDataText::SavedInfo}},
        {"forced end", 30, true, false, {SyncDataText::StartFailed}},
        {"missing program", -1, false, false, {WaitZumiText::Missing, SyncDataText::StartFailed}},
        {"account book runs", 0, false, true, {SyncDataText::AlreadyRunning}},
        // The wait goes on: the edit is offered back once the program ends.
        {"Esc and the close box", 1, false, false, {SyncDataText::SaveEdited, SyncDataText::SavedInfo}, true},
    };
    saveTo = folder.file(QStringLiteral("待.ibzbk"));
    window->ActSaveSmData->trigger();
    phoneEdits(saveTo, QStringLiteral("前"));
    openFrom = saveTo;
    // An empty function removes the replacement made in SetUp, so the window starts the program
    // and shows its wait window.
    window->SetRunKakeibo({});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row, so the row without a program cannot find the one written for an
        // earlier row. The blank in the name tests the start as well.
        const QString programs = folder.file(QStringLiteral("プログラム %1").arg(++n));
        const QString record = folder.file(QStringLiteral("args%1.txt").arg(n));
        if (c.sleep >= 0) writeWaitStub(programs, record, c.sleep);
        window->SetProgramFolder(programs);
        window->SetIsKakeiboRunning([&c] { return c.running; });
        QTimer poll;
        bool pressed = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Waits for the record, so nothing is pressed before the program has really started.
            if ((!c.kill && !c.escAndClose) || !QFile::exists(record)) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* wait = qobject_cast<TFoWaitZumi*>(w);
                if (!wait || !wait->isVisible()) continue;
                if (c.kill) {
                    wait->ActKillZumika()->trigger();
                } else if (!pressed) {
                    // Remembered because the window is meant to stay open, and the next tick would
                    // otherwise press again.
                    pressed = true;
                    QWidget* focus = QApplication::focusWidget();
                    // The key goes to the widget with the focus if it is inside the wait window,
                    // as a real key press would, and to the window itself otherwise.
                    QTest::keyClick(focus && wait->isAncestorOf(focus) ? focus : wait, Qt::Key_Escape);
                    // Closes through the native window's handle, the way the close box does.
                    wait->windowHandle()->close();
                }
            }
        });
        // Started before the action, which does not return until the wait is over.
        poll.start(20);
        answers.asked.clear();
        window->ActFileDirect->trigger();
        ASSERT_FALSE(answers.asked.isEmpty());
        EXPECT_TRUE(answers.asked.first().endsWith(SyncMainText::OpenAsk));
        EXPECT_EQ(answers.asked.mid(1), c.messages);
        // In the other rows no program ran, so there is no record to read.
        if (c.sleep >= 0 && !c.running) {
            // One argument, the temporary database in the work folder, blanks and all.
            const QStringList args = QString::fromUtf8(fileBytes(record)).split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(args.size(), 1);
            // A path split at its blanks would have given more than one line.
            EXPECT_TRUE(args[0].startsWith(QStringLiteral("/IB:") + workFolder())) << args[0].toStdString();
        }
        EXPECT_TRUE(tempDBs().isEmpty());
        EXPECT_TRUE(window->SyncData().FileDirectDBFileName().isEmpty());
    }
}

// Qt's file dialogs are operated through their widgets here. Saving a file types a path in another
// folder, and the merge's dialog then has to open in that folder.
TEST_F(SyncMainFiles, ThePhoneFileDialogsOpenInTheDocumentsThenWhereTheLastFileWas)
{
    // Empty functions remove the replacements made in SetUp, so the window opens its own dialogs.
    window->SetOpenFileDialog({});
    window->SetSaveFileDialog({});
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder may not exist on a test machine, and a dialog cannot open in one that is missing.
    QDir().mkpath(documents);
    const QString elsewhere = folder.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // What the user does in each dialog that comes up: the folder it showed
    // is noted, then a file is typed in (plain letters: no input method
    // here), or Esc cancels.
    QStringList shownIn;
    // One entry for each dialog expected: a file for saving, then an empty text, which cancels the
    // second.
    QStringList typeIn = {QDir(elsewhere).filePath(QStringLiteral("book.ibzbk")), QString()};
    // Becomes null when the dialog is destroyed, so a later dialog at the same address is not
    // taken for one already filled in.
    QPointer<QFileDialog> typedInto;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        // The name of the input field in Qt's own file dialog; a native dialog of the platform has
        // no such child.
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dlg->findChild<QDialogButtonBox*>();
        // A dialog seen for the first time is filled in and left for the next tick, which presses
        // its button.
        if (dlg != typedInto) {
            // The canonical path resolves symbolic links, so the same folder reached by two routes
            // compares equal.
            shownIn << QDir(dlg->directory().absolutePath()).canonicalPath();
            const QString file = typeIn.isEmpty() ? QString() : typeIn.takeFirst();
            // A dialog without the expected widgets is cancelled too, since it would otherwise
            // stay open and block the test.
            if (file.isEmpty() || !name || !buttons) {
                QTest::keyClick(dlg, Qt::Key_Escape);
                return;
            }
            // The proposed name has to be replaced; without the selection the path would be typed
            // into it.
            name->selectAll();
            QTest::keyClicks(name, file);
            typedInto = dlg;
            return;
        }
        // Typing may have opened a list of completions: Esc closes it (it
        // would take the click), then the dialog's button.
        if (QWidget* list = QApplication::activePopupWidget()) {
            QTest::keyClick(list, Qt::Key_Escape);
            return;
        }
        const QDialogButtonBox::StandardButton ok =
            dlg->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
        QTest::mouseClick(buttons->button(ok), Qt::LeftButton);
    });
    user.start(20);
    // Works as a user would: it finds the button with the action's text, brings its tab to the
    // front and clicks it.
    auto click = [&](QAction* action) {
        QPushButton* button = nullptr;
        for (auto* b : window->findChildren<QPushButton*>())
            if (b->text() == action->text()) button = b;
        // Leaves only this function, not the test.
        ASSERT_NE(button, nullptr);
        // Goes up through the parents until one of them is a page of the tab widget; indexOf gives
        // -1 for the others.
        for (QWidget* page = button->parentWidget(); page; page = page->parentWidget())
            if (const int i = window->PgcMain()->indexOf(page); i >= 0) {
                QTabBar* tabs = window->PgcMain()->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            }
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click(window->ActSaveSmData);
    EXPECT_TRUE(QFile::exists(QDir(elsewhere).filePath(QStringLiteral("book.ibzbk"))));
    answers.answers = {{SyncMainText::MergeAsk, MsgButton::Yes}};
    click(window->ActMergeFile);
    // Both entries were used up, so both dialogs did come up.
    EXPECT_TRUE(typeIn.isEmpty());
    EXPECT_EQ(shownIn, (QStringList{QDir(documents).canonicalPath(), QDir(elsewhere).canonicalPath()}));
}

// The rows share one window and one original file. After each, the file, the book, the actions and
// the cursor have to be as before, so a row also shows that the one before it left nothing behind.
TEST_F(SyncMainFiles, BadInputAndCancelsEndWithTheirMessageAndTheActionsBackToNormal)
{
    const QString original = folder.file(QStringLiteral("元.ibzbk"));
    const QString fresh = folder.file(QStringLiteral("新.ibzbk"));
    saveTo = original;
    window->ActSaveSmData->trigger();
    phoneEdits(original, QStringLiteral("前"));
    const QString notAStream = folder.file(QStringLiteral("メモ.ibzbk"));
    StreamFile::WriteWhole(notAStream, "ただのテキスト");
    const QByteArray bytes = fileBytes(original);
    const QStringList before = bookState(pc());
    // Remembered because one row points the setting at an unusable folder.
    const QString work = workFolder();

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QAction* action;
        // An exact number, so a second message about the same problem would fail.
        int shown;     // questions and messages
        QString last;  // the last of them ends with this
    };
    // A file that is no phone stream gives one text when opened directly, since it is rejected
    // before the open question, and two in a merge, where MergeAsk comes first. The unusable
    // folder is a path below an ordinary file, which cannot be created. The row that erases the
    // list of books stands last because nothing puts the list back.
    const QList<Case> cases{
        {"save dialog cancelled", [&] { saveTo.clear(); }, window->ActSaveSmData, 0, {}},
        {"open dialog cancelled", [&] { openFrom.clear(); }, window->ActMergeFile, 1, SyncMainText::MergeAsk},
        {"direct open, No",
         [&] {
             openFrom = original;
             answers.answers = {{kQuestion, MsgButton::No}};
         },
         window->ActFileDirect, 1, SyncMainText::OpenAsk},
        {"no phone stream, direct", [&] { openFrom = notAStream; }, window->ActFileDirect, 1, {}},
        {"no phone stream, merge", [&] { openFrom = notAStream; }, window->ActMergeFile, 2, {}},
        {"unusable work folder",
         [&] {
             openFrom = original;
             AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, notAStream + QStringLiteral("/below"));
         },
         window->ActMergeFile, 2, QStringLiteral("指定された作業フォルダは使用できません。")},
        {"no registered book", [&] { AppSettings().EraseSection(RegKeys::DataBaseList); }, window->ActSaveSmData, 1,
         SyncMainText::NoBook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults are set before arrange so that a row can override them. openFrom has none,
        // so rows that open a file set it themselves.
        saveTo = fresh;
        answers.answers.clear();
        answers.asked.clear();
        c.arrange();
        c.action->trigger();
        EXPECT_EQ(answers.asked.size(), c.shown) << answers.asked.join(u',').toStdString();
        if (!c.last.isEmpty() && !answers.asked.isEmpty()) EXPECT_TRUE(answers.asked.last().endsWith(c.last));
        // No row gets as far as writing the new file, whether it was cancelled or failed.
        EXPECT_FALSE(QFile::exists(fresh));
        EXPECT_EQ(fileBytes(original), bytes);
        EXPECT_EQ(bookState(pc()), before);
        EXPECT_TRUE(window->ActMergeFile->isEnabled());
        EXPECT_TRUE(window->ActFileDirect->isEnabled());
        EXPECT_TRUE(window->ActSettei->isEnabled());
        EXPECT_FALSE(window->ProgressBar()->isVisible());
        // A wait cursor set for the exchange has to be taken off on the failing paths too.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(tempDBs().isEmpty());
    }
    // Puts the setting back, so that whatever follows uses the proper work folder again.
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, work);
}
