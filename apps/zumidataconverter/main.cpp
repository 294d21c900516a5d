// The converter's start: one copy per user, neither the old-version account
// book nor (for each action) the account book using the data, the fixed
// formats, then the old-book module and the main window.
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
#include "SingleInstance.h"
#include "StartFormats.h"
#include "QtTranslations.h"
#include "WidgetProbe.h"

#include <QApplication>
#include <QMessageBox>

#include <sched.h>

namespace {

const QString OldAccountBookMutexName = QStringLiteral("Zumikakun2_EX_Mutex");
const QString AppTitleText = QStringLiteral("ずみか君v5 データコンバータ");

// The conversion runs on the first processor only.
void RestrictToFirstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

int run(QApplication& app)
{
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
    QApplication::setApplicationName(AppTitleText);
    QApplication::setApplicationDisplayName(AppTitleText);
    zk::resources::init();

    TBDEDatMod bdeDatMod;
    TZumiDataConverterMainForm mainForm(bdeDatMod, AppSettings(), app.arguments());
    TInstanceChannel channel(ConverterWindowClass);
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, &mainForm,
                     [&] { BringWindowToFront(&mainForm); });
    channel.Listen();
    QObject::connect(&mainForm, &QDialog::finished, &app, &QCoreApplication::quit);
    mainForm.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    zk::InstallQtTranslations(app);
    zk::StartWidgetProbe(app);
    try {
        return run(app);
    } catch (const zk::Exception& e) {
        QMessageBox::critical(nullptr, AppTitleText, e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, AppTitleText, QString::fromUtf8(e.what()));
    }
    return 1;
}
