/*
 * Checks for and creates windows held by guarded pointers, and shows exceptions and texts as error
 * boxes.
 */
#include "FormRoutines.h"

#include "Exceptions.h"
#include "Prompt.h"

bool IsFormExists(const QPointer<QWidget>& Form)
{
    QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() requests pending, so they are sent explicitly;
    // otherwise a closed window could still count as existing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !Form.isNull();
}

bool CreateFormOnceImpl(QPointer<QWidget>& Form, const std::function<QWidget*()>& create)
{
    TWaitCursor wait;
    if (IsFormExists(Form)) return true;
    try {
        Form = create();
        return true;
    } catch (...) {
        Form = nullptr;
        return false;
    }
}

void ShowExceptionDlg(const std::exception& E)
{
    if (const auto* z = dynamic_cast<const zk::Exception*>(&E))
        zk::showError(z->message());
    else
        zk::showError(QString::fromUtf8(E.what()));
}

void ShowErrorDlg(const QString& Text)
{
    zk::showError(Text);
}
