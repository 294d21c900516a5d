#include "ConverterProgram.h"

#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "ConverterMainForm.h"
#include "DataConverterLauncher.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "InstanceChannel.h"
#include "PasswordDlg.h"
#include "Prompt.h"
#include "Resources.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "StartFormats.h"
#include "UnattendedEnd.h"

#include <QApplication>

#include <sched.h>

const char* const ConverterTitle = "ずみか君v5 データコンバータ";

namespace {

const QString OldAccountBookMutexName = QStringLiteral("Zumikakun2_EX_Mutex");

// The conversion runs on the first processor only.
void RestrictToFirstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

}  // namespace

int RunConverter(QApplication& app, const TConverterHooks& hooks)
{
    // Before the engine's first attachment (the new book of a conversion),
    // so that a signal reaches this program and not only the engine.
    zk::db::ShutdownSignals shutdown;
    RestrictToFirstProcessor();
    // A second converter brings the first forward and ends without a word.
    TSingleInstanceLock guard(ConverterMutexName);
    if (!guard.TryAcquire()) {
        TInstanceChannel::ActivateRunning(ConverterWindowClass);
        return 0;
    }
    TConverterPrompt prompt;
    zk::PromptScope promptScope(prompt);
    // The old-version account book must not run; its guard is then held
    // for the whole run, so that it does not start meanwhile.
    TSingleInstanceLock oldGuard(OldAccountBookMutexName);
    if (!oldGuard.TryAcquire()) {
        zk::showError(QStringLiteral("ずみか君Ver2,3が起動中の場合は\r\nずみか君Ver2,3を終了してください。"));
        return 0;
    }

    FixFormatSettings();
    FormatSettings().ShortDateFormat = QStringLiteral("yy/MM/dd");
    QApplication::setApplicationName(QString::fromUtf8(ConverterTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(ConverterTitle));
    zk::resources::init();

    TBDEDatMod bdeDatMod;
    TZumiDataConverterMainForm mainForm(bdeDatMod, AppSettings(), app.arguments());
    TInstanceChannel channel(ConverterWindowClass);
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, &mainForm,
                     [&] { BringWindowToFront(&mainForm); });
    channel.Listen();
    QObject::connect(&mainForm, &QDialog::finished, &app, &QCoreApplication::quit);
    // A signal or the session's end: the window's close, unattended. An end
    // that cannot wait lets go of the socket and the guards first.
    TUnattendedEnd end(shutdown, {[&] { mainForm.close(); },
                                  [&] {
                                      channel.Close();
                                      oldGuard.Release();
                                      guard.Release();
                                  }});
    mainForm.show();
    if (hooks.Shown) hooks.Shown(mainForm, bdeDatMod);
    return app.exec();
}
