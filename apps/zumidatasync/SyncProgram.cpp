#include "SyncProgram.h"

#include "Exceptions.h"
#include "FoSettei.h"
#include "FoSyncMain.h"
#include "InstanceChannel.h"
#include "Prompt.h"
#include "Resources.h"
#include "ShutdownSignals.h"
#include "SingleInstance.h"
#include "StartFormats.h"
#include "SyncData.h"
#include "SyncLinkWindow.h"
#include "SyncPrompt.h"
#include "UnattendedEnd.h"

#include <QApplication>
#include <QSysInfo>

int RunSync(QApplication& app, const TSyncProgramHooks& hooks)
{
    // Before the engine's first attachment, so that a signal reaches this
    // program and not only the engine, which would end the attachments.
    zk::db::ShutdownSignals shutdown;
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
    // A signal or the session's end: the window's close, unattended. An end
    // that cannot wait lets go of the socket and the guard first.
    TUnattendedEnd end(shutdown, {[&] { mainForm.close(); },
                                  [&] {
                                      channel.Close();
                                      guard.Release();
                                  }});
    mainForm.show();
    if (hooks.Shown) hooks.Shown(mainForm);
    return app.exec();
}

