// The account book's program: its run is AccountBookProgram.cpp.
#include "AccountBookProgram.h"
#include "EventLoopChoice.h"
#include "Exceptions.h"
#include "LocalZone.h"
#include "QtTranslations.h"
#include "MainFormRules.h"
#include "WidgetProbe.h"

#include <QApplication>
#include <QMessageBox>

// Pins the zone and chooses the event loop before QApplication is constructed, then runs the book
// and returns its status to the system.
int main(int argc, char** argv)
{
    zk::PinLocalZone();
    zk::ChooseEventLoop();
    QApplication app(argc, argv);
    zk::InstallQtTranslations(app);
    zk::StartWidgetProbe(app);
    // The application object is built outside the try, so it still exists when a handler opens its
    // message box.
    try {
        return RunAccountBook(app);
    } catch (const zk::Exception& e) {
        QMessageBox::critical(nullptr, AppTitle, e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, AppTitle, QString::fromUtf8(e.what()));
    }
    return 1;
}
