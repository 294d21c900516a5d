// The sync program's start: one copy per user (a second start brings the
// first window forward and ends), the fixed formats, the password dialog,
// the removal of temporary databases an earlier run left, then the main
// window. No settings file is read and no start switch but "E" has a use.
#include "Exceptions.h"
#include "FoSettei.h"
#include "FoSyncMain.h"
#include "InstanceChannel.h"
#include "Prompt.h"
#include "Resources.h"
#include "SingleInstance.h"
#include "StartFormats.h"
#include "SyncData.h"
#include "SyncLinkWindow.h"
#include "SyncPrompt.h"
#include "QtTranslations.h"
#include "WidgetProbe.h"

#include <QApplication>
#include <QMessageBox>
#include <QSysInfo>

namespace {

int run(QApplication& app)
{
    TSingleInstanceLock guard(SyncMutexName);
    if (!guard.TryAcquire()) {
        TInstanceChannel::ActivateRunning(SyncWindowClass);
        return 0;
    }
    FixFormatSettings();
    QApplication::setApplicationName(SyncMainText::AppTitle);
    QApplication::setApplicationDisplayName(SyncMainText::AppTitle);
    zk::resources::init();

    TSyncPrompt prompt;
    zk::PromptScope promptScope(prompt);
    TSyncData::RemoveLeftoverTempDBs();

    TFoSyncMain mainForm(app.arguments().mid(1));
    // The phone link's half of the window; when this installation's key
    // cannot be made or read, the file exchanges are all the window offers.
    try {
        const zk::tether::TTetherSettings settings = SyncLinkDefaultSettings();
        mainForm.AttachLink(std::make_unique<TSyncLinkWindow>(
            settings, zk::tether::TTetherIdentity::LoadOrCreate(settings.IdentityFile, QSysInfo::machineHostName())));
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
    }
    ApplyStoredSyncStyle();
    TInstanceChannel channel(SyncWindowClass);
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, &mainForm,
                     [&] { BringWindowToFront(&mainForm); });
    channel.Listen();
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
        QMessageBox::critical(nullptr, SyncMainText::AppTitle, e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, SyncMainText::AppTitle, QString::fromUtf8(e.what()));
    }
    return 1;
}
