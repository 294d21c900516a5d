#include "ImExportServices.h"

#include "FormImExport.h"
#include "MainForm.h"
#include "MainFormServices.h"

#include <QWidget>

void InstallImExportServices(TDatMod& dm, TMainFormServices& services)
{
    services.RunImExport = [&dm](QWidget* mainWindow) {
        // The main window comes back however the dialog ends, and its
        // status-bar totals count what the import wrote.
        struct Restore {
            QWidget* w;
            TMainForm* main;
            ~Restore()
            {
                if (main) main->ResumeStatusTotal();
                if (!w) return;
                w->setEnabled(true);
                w->show();
            }
        } restore{mainWindow, dynamic_cast<TMainForm*>(mainWindow)};
        if (restore.main) restore.main->SuspendStatusTotal();
        if (mainWindow) mainWindow->setEnabled(false);
        zk::imexport::TFormImExport dialog(dm);
        if (mainWindow) mainWindow->hide();
        dialog.Execute();
    };
}
