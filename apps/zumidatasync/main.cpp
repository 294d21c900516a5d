// The sync program: its run is SyncProgram.cpp.
#include "EventLoopChoice.h"
#include "Exceptions.h"
#include "FoSyncMain.h"
#include "LocalZone.h"
#include "QtTranslations.h"
#include "SyncProgram.h"
#include "WidgetProbe.h"

#include <QApplication>
#include <QMessageBox>

// Prepares the process, then returns RunSync's result as the exit code; a zk or standard exception
// leaving it is shown in a message box and gives 1.
int main(int argc, char** argv)
{
    zk::PinLocalZone();
    zk::ChooseEventLoop();
    QApplication app(argc, argv);
    zk::InstallQtTranslations(app);
    zk::StartWidgetProbe(app);
    // The QApplication is made outside the try block, so it still exists when a handler opens its
    // message box.
    try {
        return RunSync(app);
    } catch (const zk::Exception& e) {
        QMessageBox::critical(nullptr, SyncMainText::AppTitle, e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, SyncMainText::AppTitle, QString::fromUtf8(e.what()));
    }
    return 1;
}
