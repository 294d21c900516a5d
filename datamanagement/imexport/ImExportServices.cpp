#include "ImExportServices.h"

#include "FormImExport.h"
#include "MainFormServices.h"

#include <QWidget>

void InstallImExportServices(TDatMod& dm, TMainFormServices& services)
{
    services.RunImExport = [&dm](QWidget* mainWindow) {
        // The main window comes back however the dialog ends.
        struct Restore {
            QWidget* w;
            ~Restore()
            {
                if (!w) return;
                w->setEnabled(true);
                w->show();
            }
        } restore{mainWindow};
        if (mainWindow) mainWindow->setEnabled(false);
        zk::imexport::TFormImExport dialog(dm);
        if (mainWindow) mainWindow->hide();
        dialog.Execute();
    };
}
