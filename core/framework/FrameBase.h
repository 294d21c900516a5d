#pragma once
// The bases of the thirteen screens of the main window. TCommonFrameForm is
// every screen's base, TCommonSaveDBForm that of screens that edit and save,
// TCommonSelecterForm that of editing screens working with the input
// assistant. They give the shared behaviour: reload only when the book
// changed since the screen last showed it, save on leave, refuse to be left
// after a failed save, the after-show hook.
//
// What the bases need of the data module and the main window reaches them
// through IFrameEnvironment, which the main window installs.
#include "FormBase.h"
#include "FrameInterfaces.h"

#include <QDateTime>
#include <QRect>

class QDialog;
class QMenu;
class TCommonFrameForm;

class IFrameEnvironment {
public:
    virtual ~IFrameEnvironment() = default;
    // A book is connected and the program is not ending.
    virtual bool DataModuleConnected() const = 0;
    virtual QDateTime LastUpdateTime() const = 0;
    // Whether a book is open; a dropped connection of an open book is
    // reconnected first.
    virtual bool CheckDataBaseOpened() = 0;
    // Rebuilds the category lists after the special-accounts switch.
    virtual void RebuildCategoryLists() = 0;
    virtual TCommonFrameForm* CurrentFrame() const = 0;
    virtual void BringCurrentFrameToFront() = 0;
    virtual void ShowMessagePanel(const QString& Text) = 0;
    virtual void ClearMessagePanel() = 0;
    // The calculator window forgets the field it writes into.
    virtual void ReleaseCalculatorTarget() = 0;
    // The input-assistant window: shown when Force or when it opens by
    // itself; hidden; a docking rectangle fitted into the main window.
    virtual void ShowSelecter(bool Force) = 0;
    virtual void HideSelecter() = 0;
    virtual QRect AdjustSelecterRect(const QRect& Rect) = 0;
    // The category and account settings window on its accounts page.
    virtual void OpenAccountSettingsWindow() = 0;
    // The main window's export menu 1 to 3 for a screen's export buttons.
    virtual QMenu* ExportPopup(int Index) = 0;
};

// Installs the environment (not owned); nullptr: none, every question gets
// the neutral answer (no book, nothing current).
void SetFrameEnvironment(IFrameEnvironment* env);
IFrameEnvironment& FrameEnvironment();

QMenu* ExportPopup1();
QMenu* ExportPopup2();
QMenu* ExportPopup3();

class TCommonFrameForm : public TCommonForm, public IFrameInterface {
    Q_OBJECT
public:
    TCommonFrameForm(QWidget* owner, bool mdiChild);

    bool MDIChild() const { return FMDIChild; }
    // True until the first paint has finished.
    bool Painting() const { return FPainting; }
    // True until the first after-show has run.
    bool FirstShowing() const { return FFirstShowing; }
    // When the screen last showed current data; invalid: never.
    QDateTime RefreshStamp() const { return FRefreshStamp; }
    bool DialogOpen() const { return FDialogOpen; }

    // Clears the main window's message panel; a screen may show its own notice.
    virtual void ClearStatusMessage();

    // IFrameInterface
    void RefreshIfStale() override;
    void FirstShowInit() override {}
    bool CanLeave() override { return true; }
    int FrameKind() const override { return 0; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override
    {
        (void)X;
        (void)Y;
    }
    void SetIncludeReserved(bool Value) override;
    void SetShowSpecial(bool Value) override;
    void OpenAccountSettings() override;

    // The screen becomes current again with unchanged data.
    virtual void Reactivate() = 0;
    // Screens drop data links and close datasets here.
    virtual void Deactivate() {}
    // Reload all data shown.
    virtual void Reload() = 0;
    // After every showing, once the show has been handled.
    virtual void AfterFirstShow() {}
    virtual bool IsStale() const;
    virtual void CloseQuery(bool& CanClose) { CanClose = true; }

    // Shows a dialog modally with DialogOpen set meanwhile.
    int ShowModalDialog(QDialog& Dialog);

signals:
    // The screen was closed (its close query agreed); the host frees it.
    void FrameClosed(TCommonFrameForm* frame);

protected:
    void DoCreateForm() override;
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void shown();

    bool FMDIChild = false;
    bool FPainting = true;
    bool FFirstShowing = true;
    QDateTime FRefreshStamp;
    bool FDialogOpen = false;
};

class TCommonSaveDBForm : public TCommonFrameForm, public IFrameSaveDBInterface {
    Q_OBJECT
public:
    using TCommonFrameForm::TCommonFrameForm;

    virtual bool HasFailedUpdate() const { return FUpdateFailed; }
    bool UpdateFailed() const { return FUpdateFailed; }
    void SetUpdateFailed(bool v) { FUpdateFailed = v; }

    bool CanLeave() override;
    void CloseQuery(bool& CanClose) override;
    void OpenAccountSettings() override;
    void SetIncludeReserved(bool Value) override;
    void SetShowSpecial(bool Value) override;

protected:
    void DoCreateForm() override;

private:
    bool FUpdateFailed = false;
};

class TCommonSelecterForm : public TCommonSaveDBForm, public ISelecterInterface {
    Q_OBJECT
public:
    using TCommonSaveDBForm::TCommonSaveDBForm;

    QRect SelecterRect() const { return FSelecterRect; }
    bool SelecterRectSet() const { return FSelecterRectSet; }
    // The docked assistant writes its bounds back here when it hides.
    void SetSelecterRect(const QRect& r)
    {
        FSelecterRect = r;
        FSelecterRectSet = true;
    }

    bool CanLeave() override;
    void PopupSelecter() override;
    void HideSelecter() override;
    // Where the input assistant docks for this screen.
    virtual void GetSelecterRect(QRect& Rect) = 0;
    virtual void SetCodeMode(bool Value) = 0;
    virtual void SetAlwaysShowEditor(bool Value) = 0;
    // GetSelecterRect fitted into the main window, remembered and returned.
    QRect CalcSelecterBounds();

protected:
    void DoCreateForm() override;

private:
    QRect FSelecterRect;
    bool FSelecterRectSet = false;
};

// The check before any switch of screen: false without an open book; else
// the screen's CanLeave (no screen may always be left). When leaving is
// allowed, the assistant and the calculator let go of the screen.
bool CanLeaveFrame(TCommonFrameForm* Screen);
// The main window's message panel.
void ShowMessagePanel(const QString& Text);
void ClearMessagePanel();
