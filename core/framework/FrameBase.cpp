/*
 * Gives the main window's screens their shared life cycle: refreshing, saving before a switch or
 * close, and reporting their end. Calls that reach beyond a screen go through one global
 * environment pointer, with a neutral object in its place while none is set. CanLeaveFrame drives
 * a change of screen: it asks the screen, whose CanLeave may save, and releases the assistant and
 * the calculator only after a yes. The editing base puts a save in front of the inherited
 * behaviour, and the assistant's base adds a detach behind it.
 */
#include "FrameBase.h"

#include "CommonState.h"
#include "FormRoutines.h"
#include "Prompt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QShowEvent>

namespace {

// Before the main window exists: no book, nothing current.
class TNoEnvironment : public IFrameEnvironment {
public:
    bool DataModuleConnected() const override { return false; }
    QDateTime LastUpdateTime() const override { return {}; }
    bool CheckDataBaseOpened() override { return false; }
    void RebuildCategoryLists() override {}
    TCommonFrameForm* CurrentFrame() const override { return nullptr; }
    void BringCurrentFrameToFront() override {}
    void ShowMessagePanel(const QString&) override {}
    void ClearMessagePanel() override {}
    void ReleaseCalculatorTarget() override {}
    void ShowSelecter(bool) override {}
    void HideSelecter() override {}
    QRect AdjustSelecterRect(const QRect& Rect) override { return Rect; }
    void OpenAccountSettingsWindow() override {}
    QMenu* ExportPopup(int) override { return nullptr; }
};

TNoEnvironment g_noEnvironment;
IFrameEnvironment* g_environment = nullptr;

}  // namespace

void SetFrameEnvironment(IFrameEnvironment* env)
{
    g_environment = env;
}

IFrameEnvironment& FrameEnvironment()
{
    return g_environment ? *g_environment : g_noEnvironment;
}

QMenu* ExportPopup1() { return FrameEnvironment().ExportPopup(1); }
QMenu* ExportPopup2() { return FrameEnvironment().ExportPopup(2); }
QMenu* ExportPopup3() { return FrameEnvironment().ExportPopup(3); }

void ShowMessagePanel(const QString& Text)
{
    FrameEnvironment().ShowMessagePanel(Text);
}

void ClearMessagePanel()
{
    FrameEnvironment().ClearMessagePanel();
}

bool CanLeaveFrame(TCommonFrameForm* Screen)
{
    IFrameEnvironment& env = FrameEnvironment();
    // Asked before the screen, so without an open book no save is tried and the switch is refused.
    if (!env.CheckDataBaseOpened()) return false;
    const bool allowed = Screen == nullptr || Screen->CanLeave();
    if (allowed) {
        // For a null Screen the cast gives null as well, so only the calculator is released.
        if (auto* s = dynamic_cast<ISelecterInterface*>(Screen)) s->HideSelecter();
        env.ReleaseCalculatorTarget();
    }
    return allowed;
}

// ---------------------------------------------------------------------------
TCommonFrameForm::TCommonFrameForm(QWidget* owner, bool mdiChild) : TCommonForm(owner), FMDIChild(mdiChild)
{
    // A screen is a part of its host, never a window of its own.
    setWindowFlags(Qt::Widget);
}

void TCommonFrameForm::DoCreateForm()
{
    FRefreshStamp = QDateTime();
    FDialogOpen = false;
}

void TCommonFrameForm::ClearStatusMessage()
{
    ::ClearMessagePanel();
}

bool TCommonFrameForm::IsStale() const
{
    // "Never" counts as the earliest time on either side.
    const QDateTime last = FrameEnvironment().LastUpdateTime();
    // With a last update at 10:00, a stamp of 9:30 or none at all is stale, while one of 10:00 or
    // 10:05 is not.
    if (!last.isValid()) return false;
    return !FRefreshStamp.isValid() || FRefreshStamp < last;
}

void TCommonFrameForm::RefreshIfStale()
{
    if (!FrameEnvironment().DataModuleConnected() || QCoreApplication::closingDown()) return;
    ClearStatusMessage();
    if (IsStale()) {
        // Stamped before Reload so that a refresh re-entered from it does not take the old stamp
        // for stale data, and again at the end so that the time spent loading is covered.
        FRefreshStamp = QDateTime::currentDateTime();
        Reload();
    } else {
        Reactivate();
    }
    FRefreshStamp = QDateTime::currentDateTime();
}

void TCommonFrameForm::SetIncludeReserved(bool Value)
{
    CommonState().SetIncludeReseved(Value);
    TWaitCursor wait;
    Reload();
}

void TCommonFrameForm::SetShowSpecial(bool Value)
{
    CommonState().SetTokubetuShow(Value);
    TWaitCursor wait;
    // Rebuilt between the new setting and the reload, so that Reload runs with the lists already
    // renewed.
    FrameEnvironment().RebuildCategoryLists();
    Reload();
}

void TCommonFrameForm::OpenAccountSettings()
{
    Deactivate();
    FrameEnvironment().OpenAccountSettingsWindow();
}

int TCommonFrameForm::ShowModalDialog(QDialog& Dialog)
{
    FDialogOpen = true;
    // The destructor clears the flag on every way out, also when exec() throws.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FDialogOpen};
    return Dialog.exec();
}

bool TCommonFrameForm::event(QEvent* e)
{
    const bool handled = TCommonForm::event(e);
    if (e->type() == QEvent::Paint) FPainting = false;
    return handled;
}

void TCommonFrameForm::showEvent(QShowEvent* e)
{
    TCommonForm::showEvent(e);
    // Queued, so shown() runs from the event loop after this show event has been dealt with. Qt
    // drops the call if the screen is destroyed first.
    QMetaObject::invokeMethod(this, &TCommonFrameForm::shown, Qt::QueuedConnection);
}

void TCommonFrameForm::shown()
{
    // Cleared before the hook, so AfterFirstShow already sees FirstShowing() as false, even the
    // first time.
    FFirstShowing = false;
    AfterFirstShow();
}

void TCommonFrameForm::closeEvent(QCloseEvent* e)
{
    bool canClose = true;
    CloseQuery(canClose);
    SetClosing(canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    e->accept();
    emit FrameClosed(this);
}

// ---------------------------------------------------------------------------
void TCommonSaveDBForm::DoCreateForm()
{
    FUpdateFailed = false;
    TCommonFrameForm::DoCreateForm();
}

bool TCommonSaveDBForm::CanLeave()
{
    // After a failed update no further save is tried here: the user may leave without one, and any
    // answer but Yes keeps the screen.
    if (HasFailedUpdate())
        return zk::prompt().ask(QStringLiteral("更新に失敗したデータがあります。\r\n再度保存するか、すべてキャンセルしてください。"
                                               "\r\n\r\n無視して処理を続行しますか？"),
                                zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                                zk::MsgButton::No) == zk::MsgButton::Yes;
    return SaveToDB();
}

void TCommonSaveDBForm::CloseQuery(bool& CanClose)
{
    // FouceClose() lets the screen close without saving; otherwise a failed SaveToDB keeps it
    // open. Unlike CanLeave, this does not look at the failed-update flag.
    CanClose = CommonState().FouceClose() ? true : SaveToDB();
}

void TCommonSaveDBForm::OpenAccountSettings()
{
    // The base deactivates the screen before opening the settings, so pending edits are written
    // first. A failed save leaves the screen active and the settings unopened.
    if (SaveToDB()) TCommonFrameForm::OpenAccountSettings();
}

void TCommonSaveDBForm::SetIncludeReserved(bool Value)
{
    if (SaveToDB()) TCommonFrameForm::SetIncludeReserved(Value);
}

void TCommonSaveDBForm::SetShowSpecial(bool Value)
{
    if (SaveToDB()) TCommonFrameForm::SetShowSpecial(Value);
}

// ---------------------------------------------------------------------------
void TCommonSelecterForm::DoCreateForm()
{
    TCommonSaveDBForm::DoCreateForm();
    FSelecterRect = QRect();
    FSelecterRectSet = false;
}

bool TCommonSelecterForm::CanLeave()
{
    const bool allowed = TCommonSaveDBForm::CanLeave();
    // Detached only after a yes, so a screen that must stay keeps its assistant. In CanLeaveFrame
    // the hiding follows this step.
    if (allowed) DetachSelecter();
    return allowed;
}

void TCommonSelecterForm::PopupSelecter()
{
    FrameEnvironment().ShowSelecter(true);
}

void TCommonSelecterForm::HideSelecter()
{
    FrameEnvironment().HideSelecter();
}

QRect TCommonSelecterForm::CalcSelecterBounds()
{
    QRect r;
    GetSelecterRect(r);
    FSelecterRect = FrameEnvironment().AdjustSelecterRect(r);
    FSelecterRectSet = true;
    return FSelecterRect;
}
