// The management screen: which buttons may be used, what they call, the
// account-management switch and the sequences around the book dialogs.
#include "KanriFixture.h"

#include "FrameDataKanri.h"
#include "FrameRegistry.h"
#include "KanriRules.h"
#include "MainFormServices.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

#include <memory>

// Tests the management screen by control name, with its dialogs replaced by recorders, so that a
// test sees which dialog a button asks for without opening one. The screen works on the open book
// of the fixture, and tests close that book or switch to rescue mode to see how the buttons react.
// The sequences that close and reopen the book are judged by the connection and the book name
// afterwards. Handlers that capture a test's local variables are removed before the test ends when
// they sit in services the fixture does not own itself.
class KanriScreenTest : public KanriFixture {
protected:
    void SetUp() override
    {
        KanriFixture::SetUp();
        screen.reset(MakeCommonForm<TFrameDataKanri>(dm, &services, nullptr, false));
        // Every dialog records that it was asked for.
        TKanriDialogs& d = screen->Dialogs();
        // Builds a recorder for one name. The lambda keeps only the pointer, which is enough
        // because string literals live as long as the program.
        auto rec = [this](const char* n) { return [this, n](QWidget*) { called << QString::fromLatin1(n); }; };
        d.LockDate = rec("LockDate");
        d.Decimals = rec("Decimals");
        d.TaxSet = rec("TaxSet");
        d.SimeTukiSet = rec("SimeTukiSet");
        d.BackUp = rec("BackUp");
        d.Restore = rec("Restore");
        d.DispInput = rec("DispInput");
        d.OtherOption = rec("OtherOption");
        d.About = rec("About");
        d.Help = rec("Help");
        d.HomePage = rec("HomePage");
        d.Password = rec("Password");
        d.OpenOther = [this](QWidget*) { called << QStringLiteral("OpenOther"); return false; };
        d.EditList = [this](QWidget*) { called << QStringLiteral("EditList"); return false; };
        d.NewBook = [this](QWidget*) { called << QStringLiteral("NewBook"); return false; };
        // An empty result stands for a dialog that gave no new display options, so the screen has
        // nothing to apply.
        d.DisplayOption = [this](QWidget*) -> std::optional<TDisplayOptionResult> {
            called << QStringLiteral("DisplayOption");
            return std::nullopt;
        };
        // The answer is read at the time of the call, so a test can change companionAnswer between
        // two clicks. True means that the companion takes over.
        d.Companion = [this](TCompanion k) {
            called << (k == TCompanion::Converter ? QStringLiteral("Converter") : QStringLiteral("DataSync"));
            return companionAnswer;
        };
    }
    void TearDown() override
    {
        // The screen was made on the data module and the services, so it goes before the base
        // fixture takes the book down.
        screen.reset();
        KanriFixture::TearDown();
    }
    // Reads the row in the book and not the shared state, so a test can tell a stored switch from
    // one changed only in memory.
    QString kouzaSetting()
    {
        return value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' AND IDENT = 'KouzaUse'"))
            .toString();
    }

    TMainFormServices services;
    std::unique_ptr<TFrameDataKanri> screen;
    QStringList called;
    bool companionAnswer = false;
};

// Goes through the three states in one run, each reached from the one before. FrBtnCheckBook shows
// why rescue needs its own column: it is off without a book but on in rescue, where the closed
// book can be repaired. FrBtnLogIn is the reverse, on without a book and off in rescue.
TEST_F(KanriScreenTest, EnablingRulesConnectedOfflineAndRescue)
{
    // name, connected, not connected, rescue
    struct Row {
        const char* name;
        bool on, off, rescue;
    };
    const QList<Row> rows = {
        {"FrBtnLogIn", false, true, false},       {"FrBtnLogOut", true, false, false},
        {"FrBtnClose", true, true, true},         {"FrHimoku", true, false, false},
        {"FrPassWord", true, false, false},       {"FrBtnLockDate", true, false, false},
        {"FrTax", true, false, false},            {"FrNendo", true, false, false},
        {"FrBtnAimai", true, false, false},       {"FrCalender", true, false, false},
        {"FrKouzaUse", true, false, false},       {"FrBtnOperation", true, false, false},
        {"FrBtnDecimals", true, false, false},    {"FrBtnImExport", true, false, false},
        {"FrBtnBackUp", true, false, false},      {"FrBtnCheckBook", true, false, true},
        {"FrBtnCreateNew", true, true, true},
        {"FrBtnOldImport", true, true, true},     {"FrBtnRestore", true, true, true},
        {"FrBtnOtherOpen", true, true, true},     {"FrBtnEditDataList", true, true, true},
        {"FrDispInput", true, true, true},        {"FrBtnDisp", true, true, true},
        {"FrBtnOther", true, true, true},         {"BtnHomePage", true, true, true},
        {"ActInfo", true, true, true},            {"ActHelp", true, true, true},
        {"ActDataSync", true, true, true},
    };
    // A control added to the screen without a row here makes the counts differ, so it cannot go
    // untested unnoticed.
    ASSERT_EQ(rows.size(), KanriControlNames().size());
    auto check = [&](const char* state, auto expected) {
        // The rules are worked out afresh for each state; in the last pass this also shows that a
        // later update does not undo rescue mode.
        screen->UpdateEnabling();
        for (const Row& r : rows)
            EXPECT_EQ(screen->ControlEnabled(QString::fromLatin1(r.name)), expected(r)) << state << " " << r.name;
    };
    check("connected", [](const Row& r) { return r.on; });
    dm.DisConnectDB(true);
    check("not connected", [](const Row& r) { return r.off; });
    screen->ShowRescueMode();
    check("rescue", [](const Row& r) { return r.rescue; });
    EXPECT_FALSE(screen->ControlVisible(QStringLiteral("FrBtnLogIn")));
    EXPECT_TRUE(screen->ControlVisible(QStringLiteral("FrBtnClose")));
    // isHidden() asks about the label itself. isVisible() would also be false when only a parent
    // is not shown, and SetUp does not show the screen.
    EXPECT_FALSE(screen->LbRescure()->isHidden());
}

TEST_F(KanriScreenTest, EachButtonOpensItsDialogAndBookBoundOnesNeedTheBook)
{
    const QList<QPair<const char*, const char*>> table = {
        {"FrPassWord", "Password"},   {"FrBtnLockDate", "LockDate"},     {"FrTax", "TaxSet"},
        {"FrNendo", "SimeTukiSet"},   {"FrBtnDecimals", "Decimals"},     {"FrBtnBackUp", "BackUp"},
        {"FrBtnCreateNew", "NewBook"}, {"FrBtnRestore", "Restore"},     {"FrBtnOtherOpen", "OpenOther"},
        {"FrBtnEditDataList", "EditList"}, {"FrDispInput", "DispInput"}, {"FrBtnDisp", "DisplayOption"},
        {"FrBtnOther", "OtherOption"}, {"BtnHomePage", "HomePage"},     {"ActInfo", "About"},
        {"ActHelp", "Help"},           {"ActDataSync", "DataSync"}};
    for (const auto& [button, dialog] : table) {
        // Cleared for each button, so the comparison also fails when a click opens a second dialog
        // or none.
        called.clear();
        screen->Execute(QString::fromLatin1(button));
        EXPECT_EQ(called, QStringList{QString::fromLatin1(dialog)}) << button;
    }
    // A click that arrives after the book went: the book-bound handlers do nothing.
    dm.DisConnectDB(true);
    called.clear();
    // Execute is called directly, without regard to the enabled state, so the handlers must check
    // the connection themselves. FrHimoku and FrCalender have no service here and would throw with
    // a book open; that they stay quiet shows the connection is checked first.
    for (const char* b : {"FrPassWord", "FrBtnLockDate", "FrNendo", "FrBtnBackUp", "FrHimoku", "FrCalender"})
        screen->Execute(QString::fromLatin1(b));
    EXPECT_THAT(called, ::testing::IsEmpty());
    EXPECT_THAT(prompt.asked, ::testing::IsEmpty());
}

TEST_F(KanriScreenTest, ServicesNotInstalledAreAProgrammingErrorAndKeepTheBook)
{
    // The program's start refuses to run without them (its seams check).
    for (const char* b : {"FrHimoku", "FrCalender", "FrBtnImExport", "FrBtnOperation"}) {
        prompt.asked.clear();
        // The exception must come before any question and before the book is closed, or the user
        // would lose the open book to a call that could not work.
        EXPECT_THROW(screen->Execute(QString::fromLatin1(b)), zk::EMissingSeam) << b;
        EXPECT_THAT(prompt.asked, ::testing::IsEmpty()) << b;
        EXPECT_TRUE(dm.DataBaseConnected()) << b;
    }
    // Installed, they are called.
    QStringList got;
    services.OpenHimokuSettings = [&](QWidget*, TSyuSiIdo page) { got << QString::number(int(page)); };
    services.RunImExport = [&](QWidget*) { got << QStringLiteral("imexport"); };
    // The bulk operation gets the book closed, which is checked from inside the call; the screen
    // logs in again when it returns.
    KanriServices().RunDataOperation = [&](QWidget*) {
        got << QStringLiteral("operation");
        EXPECT_FALSE(dm.DataBaseConnected());
    };
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::OK};
    screen->Execute(QStringLiteral("FrHimoku"));
    screen->Execute(QStringLiteral("FrBtnImExport"));
    screen->Execute(QStringLiteral("FrBtnOperation"));
    // KanriServices() is reached through a function and not through the fixture, so a handler left
    // there would point to the dead local list.
    KanriServices().RunDataOperation = {};
    // The category settings open on the ssDeru page, and the three services run once each in the
    // order of the clicks.
    EXPECT_EQ(got, (QStringList{QString::number(int(ssDeru)), QStringLiteral("imexport"), QStringLiteral("operation")}));
    // The three clicks ask one question between them, so the single scripted OK is enough.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_THAT(prompt.asked.first().toStdString(), ::testing::HasSubstr("必ずバックアップをとってから"));
    // After the bulk operation every screen reloads the book it logged in again.
    EXPECT_TRUE(dm.DataBaseConnected());
}

TEST_F(KanriScreenTest, AccountManagementNoWritesNothingYesInvertsStoresAndRebuildsTheTabs)
{
    int tabs = 0;
    // Counts the rebuilds in place of making tabs. It captures a local, so it is taken out again
    // at the end.
    dm.Services().BuildScreenTabs = [&] { ++tabs; };
    const bool before = CommonState().KouzaUse();
    const QString stored = kouzaSetting();
    // The flag is global and may still be set from earlier work, so it is cleared to make the
    // checks below mean something.
    RefreshScreensFlag = false;

    prompt.answers = {zk::MsgButton::No};
    screen->Execute(QStringLiteral("FrKouzaUse"));
    EXPECT_EQ(CommonState().KouzaUse(), before);
    EXPECT_EQ(kouzaSetting(), stored);
    EXPECT_FALSE(RefreshScreensFlag);
    EXPECT_EQ(tabs, 0);
    ASSERT_EQ(prompt.asked.size(), 1);
    // The question names the state the switch would go to, not the present one: with account
    // management on it offers 『行わない』.
    EXPECT_THAT(prompt.asked.first().toStdString(), ::testing::HasSubstr(before ? "『行わない』" : "『行う』"));

    // Taken before the click, so an update time at or after it must come from this change.
    const QDateTime stamp = QDateTime::currentDateTime();
    prompt.answers = {zk::MsgButton::Yes};
    screen->Execute(QStringLiteral("FrKouzaUse"));
    EXPECT_EQ(CommonState().KouzaUse(), !before);
    // The switch is stored as the text True or False. If it was on before, the row now reads False
    // and the shared state is off.
    EXPECT_EQ(kouzaSetting(), before ? QStringLiteral("False") : QStringLiteral("True"));
    EXPECT_GE(dm.LastUpdateTime(), stamp);
    EXPECT_TRUE(RefreshScreensFlag);
    EXPECT_EQ(tabs, 1);
    RefreshScreensFlag = false;
    dm.Services().BuildScreenTabs = {};
}

// Three rounds on one screen, each starting from the connection the last one left: open and
// declined, open and taken over, then closed and declined. The screen must remember whether a book
// was open, since declining alone does not tell it whether to reconnect.
TEST_F(KanriScreenTest, OldDataSequenceReconnectsUnlessTheConverterTakesOver)
{
    // Declined: the book that was open is open again.
    screen->Execute(QStringLiteral("FrBtnOldImport"));
    EXPECT_EQ(called, QStringList{QStringLiteral("Converter")});
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("わが家"));
    // The converter takes over: the book stays closed for it.
    companionAnswer = true;
    screen->Execute(QStringLiteral("FrBtnOldImport"));
    EXPECT_FALSE(dm.DataBaseConnected());
    // Offline before and declined: offline after.
    companionAnswer = false;
    screen->Execute(QStringLiteral("FrBtnOldImport"));
    EXPECT_FALSE(dm.DataBaseConnected());
}

TEST_F(KanriScreenTest, CancelledNewBookReconnectsTheBookBeforeOrStaysOffline)
{
    // The screen's own new-book sequence; the user cancels the wizard as soon as it shows.
    std::unique_ptr<TFrameDataKanri> plain(MakeCommonForm<TFrameDataKanri>(dm, &services, nullptr, false));
    QTimer canceller;
    int cancels = 0;
    // Execute blocks in the dialog's own event loop, where the timer still fires. A tick with no
    // modal dialog gives null and does nothing.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            d->reject();
            ++cancels;
        }
    });
    canceller.start(20);
    plain->Execute(QStringLiteral("FrBtnCreateNew"));
    // Exactly one dialog had to be dismissed: the cancel ends the sequence and no further question
    // follows.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("わが家"));

    // With no book open beforehand there is nothing to return to, so the same cancel must leave
    // the program offline. The counter runs on from the first round, hence two.
    dm.LogOut(false, false);
    plain->Execute(QStringLiteral("FrBtnCreateNew"));
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(dm.DataBaseConnected());
}
