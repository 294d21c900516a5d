/*
 * SetUp makes a new book file; a test then calls registerBook() and probe() as needed before
 * start(), because the window looks for its book and its screen classes while it starts. start()
 * runs the event loop until the window is ready or in rescue mode, and the test reads the counters
 * through probes.
 */
#pragma once
// A main window on a new book, with probe screens that count what the
// window asks of them.
#include "AppSettingsReset.h"
#include "MainForm.h"

#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FrameRegistry.h"
#include "PageControl.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <map>

namespace zk::test {

// A screen that counts what the main window asks of it.
class ProbeScreen : public TCommonSaveDBForm, public IRescueModeInterface {
public:
    ProbeScreen(int kind, QWidget* owner, bool mdi) : TCommonSaveDBForm(owner, mdi), kind(kind) {}
    int kind;
    int reloads = 0, reactivations = 0, firstInits = 0, saves = 0, cancels = 0, rescues = 0;
    bool leave = true, modified = false;
    bool throwOnInit = false;

    int FrameKind() const override { return kind; }
    void FirstShowInit() override
    {
        ++firstInits;
        if (throwOnInit) throw zk::Exception(QStringLiteral("画面を準備できませんでした。"));
    }
    void Reactivate() override { ++reactivations; }
    void Reload() override { ++reloads; }
    // Leaving saves; a failed save refuses.
    bool SaveToDB() override
    {
        ++saves;
        return leave;
    }
    bool IsModified() override { return modified; }
    void CancelUpdates() override
    {
        ++cancels;
        modified = false;
    }
    void ShowRescueMode() override { ++rescues; }

protected:
    void SetIniSection() override { SetIniSectionName(QString()); }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        file = folder.file(QStringLiteral("わが家.fdb"));
        connectionString = zk::test::NewBook(file);
        ASSERT_FALSE(connectionString.isEmpty());
        CommonState().SetFouceClose(false);
    }
    void TearDown() override
    {
        window.reset();
        // The registered factories hold this fixture's address, so they must be gone before the
        // next test gets a fixture of its own.
        for (int kind = 1; kind <= 13; ++kind) UnregisterFrameClass(kind);
        CommonState().SetFouceClose(false);
        MdiMode = false;
    }

    void registerBook() { AppBookList().Write(QStringLiteral("わが家"), connectionString); }
    // Screens of these kinds are probes; `adjust` sees each one made.
    void probe(std::initializer_list<int> kinds, std::function<void(ProbeScreen&)> adjust = {})
    {
        // The factories run after probe() has returned, so kind and adjust are captured by value.
        for (int kind : kinds)
            RegisterFrameClass(kind, [this, kind, adjust](QWidget* owner, bool mdi) -> TCommonFrameForm* {
                auto* s = new ProbeScreen(kind, owner, mdi);
                // This pointer owns nothing, and a second screen of the same kind replaces the
                // entry.
                probes[kind] = s;
                if (adjust) adjust(*s);
                return s;
            });
    }
    void start(const QStringList& args = {})
    {
        window.reset(MakeCommonForm<TMainForm>(dm, nullptr));
        window->SetArguments(args);
        window->show();
        // The result is not used: a time-out or the rescue mode shows only in what the test checks
        // next.
        wait([&] { return !window->Starting() || window->InRescueMode(); });
    }
    static bool wait(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more, so a condition met in the last turn still counts when the time is up.
        return done();
    }
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < window->PageControl()->count(); ++i) titles << window->PageControl()->tabText(i);
        return titles;
    }

    // Members are destroyed from last to first: the window before the data module, and the folder
    // with the book file after both. A new member has to fit into this order.
    zk::test::TempFolder folder;
    QString file, connectionString;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TDatMod dm;
    std::unique_ptr<TMainForm> window;
    std::map<int, ProbeScreen*> probes;
};

}  // namespace zk::test
