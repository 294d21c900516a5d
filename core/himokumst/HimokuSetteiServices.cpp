/*
 * Installs callbacks: the clearing one is set even without main window services, and the opening
 * one keeps a reference to the data module, which must therefore outlive that callback's use.
 */
#include "HimokuSetteiServices.h"

#include "DatMod.h"
#include "FormHimokuSettei.h"
#include "FrameHimokuTree.h"
#include "MainFormServices.h"

void InstallHimokuSetteiServices(TDatMod& dm, TMainFormServices* mainFormServices)
{
    dm.Services().ClearCategoryTreeViews = [] { ClearAllVirtualTrees(); };
    if (!mainFormServices) return;
    mainFormServices->OpenHimokuSettings = [&dm](QWidget* owner, TSyuSiIdo page) {
        CreateShowHimokuSettei(dm, owner, page);
    };
    mainFormServices->IsHimokuSettingsWindow = [](QWidget* window) {
        return window && qobject_cast<TFormHimokuSettei*>(window) != nullptr;
    };
}
