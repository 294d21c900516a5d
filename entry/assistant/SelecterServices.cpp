/*
 * Fills the function slots of the services struct with lambdas, so the main window can drive the
 * assistant while holding it as a plain QWidget. The pointer that CreateFormSelecter returns comes
 * back in the later calls and is cast to its real type there. A null or foreign widget fails the
 * cast: the call then does nothing, gives the rectangle back unchanged or answers false.
 */
#include "SelecterServices.h"

#include "AppRegistry.h"
#include "FormSelecter.h"
#include "FrameSelecterGird.h"
#include "MainFormServices.h"
#include "MyDBCtrlGrid.h"

namespace {
TFormSelecter* selecterOf(QWidget* w) { return qobject_cast<TFormSelecter*>(w); }
}  // namespace

void InstallSelecterServices(TDatMod& dm, TMainFormServices& services)
{
    // The lambda keeps this pointer after the function has returned, so the data module must live
    // as long as CreateFormSelecter can be called.
    TDatMod* d = &dm;
    services.CreateFormSelecter = [d](QWidget* mainWindow) -> QWidget* {
        auto* f = new TFormSelecter(*d, AppSettings(), mainWindow);
        f->CreateForm();
        f->SetDockParent(mainWindow);
        f->setWindowFlags(Qt::Widget);
        f->HideCaption();
        f->hide();
        return f;
    };
    services.ClearSelecterData = [](QWidget* w) {
        if (auto* f = selecterOf(w)) f->ClearSelecterData();
    };
    services.ShowSelecter = [](QWidget* w, bool force) {
        if (auto* f = selecterOf(w)) f->ShowSelecter(force);
    };
    services.HideSelecter = [](QWidget* w) {
        if (auto* f = selecterOf(w)) f->HideSelecter();
    };
    services.CloseSelecter = [](QWidget* w) {
        if (auto* f = selecterOf(w)) f->CloseSelecter();
    };
    services.AdjustSelecterRect = [](QWidget* w, const QRect& r) {
        auto* f = selecterOf(w);
        return f ? f->AdjustSelecterRect(r) : r;
    };
    services.FocusActivePage = [](QWidget* w) {
        if (auto* f = selecterOf(w)) f->FocusActivePage();
    };
    // Only Tab on the choices steps into the sub-items; from anywhere else
    // in the assistant (the sub-items included) Tab goes back to the line.
    services.TryFocusFukuHinmei = [](QWidget* w) {
        auto* f = selecterOf(w);
        return f && f->FrSelecter()->Grid()->hasFocus() && f->FrSelecter()->TryFoucusFukuHinmei();
    };
}
