/*
 * Connects the new-book windows to the data module. One function stores the callback that runs the
 * first-start wizard; the other logs the open book out, runs the dialog, then logs in to the book
 * it made or goes back to the previous one.
 */
#include "NewBookServices.h"

#include "AppRegistry.h"
#include "DatMod.h"
#include "FormNewData.h"

#include <QPointer>

void InstallNewBookServices(TDatMod& DatMod, QWidget* owner)
{
    TDatModServices& s = DatMod.Services();
    // The stored lambda outlives this call; QPointer turns null if the widget is destroyed first.
    QPointer<QWidget> keptOwner(owner);
    s.RunNewBookWizard = [&DatMod, keptOwner] {
        TFormNewData form(DatMod, AppSettings(), keptOwner.data());
        switch (form.CreateNewData(ndStart)) {
        case mrOK: return TWizardResult::OK;
        case mrOldData: return TWizardResult::Convert;
        default: return TWizardResult::Cancel;
        }
    };
}

bool RunNewBookDialog(TDatMod& DatMod, QWidget* owner)
{
    const QString previous = DatMod.DataBaseConnected() ? DatMod.CurrentDataName() : QString();
    DatMod.LogOut(false, false);
    int result = mrCancel;
    {
        TFormNewData form(DatMod, AppSettings(), owner);
        result = form.exec();
    }
    if (result == mrOK && DatMod.DataBaseConnected()) return DatMod.LogIn(false);
    // A copy leaves its source connected when the wizard was cancelled.
    if (DatMod.DataBaseConnected()) DatMod.DisConnectDB(true);
    if (!previous.isEmpty() && DatMod.ConnectDataBase(previous)) DatMod.LogIn(false);
    return false;
}
