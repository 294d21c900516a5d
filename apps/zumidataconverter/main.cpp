// The converter's program: its run is ConverterProgram.cpp.
#include "ConverterProgram.h"
#include "EventLoopChoice.h"
#include "Exceptions.h"
#include "LocalZone.h"
#include "QtTranslations.h"
#include "WidgetProbe.h"

#include <QApplication>
#include <QMessageBox>

// The zone and event loop are chosen before QApplication exists, because its constructor creates
// the event dispatcher. The try block comes after it, since the message boxes need it; an
// exception shown there gives exit code 1.
int main(int argc, char** argv)
{
    zk::PinLocalZone();
    zk::ChooseEventLoop();
    QApplication app(argc, argv);
    zk::InstallQtTranslations(app);
    zk::StartWidgetProbe(app);
    try {
        return RunConverter(app);
    } catch (const zk::Exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(ConverterTitle), e.message());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(ConverterTitle), QString::fromUtf8(e.what()));
    }
    return 1;
}
