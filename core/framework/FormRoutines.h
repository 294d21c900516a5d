#pragma once
// Window routines many screens share: the hourglass cursor, making a window
// only once, and the error boxes.
#include "WaitCursor.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

namespace zk {
class Exception;
}

// Processes pending events first (a window closed a moment ago is gone
// then), then whether the window still exists.
bool IsFormExists(const QPointer<QWidget>& Form);

// Unless the window exists, Form := a new one from `create`; true. When the
// creation throws, Form := none and false; the error is not shown.
bool CreateFormOnceImpl(QPointer<QWidget>& Form, const std::function<QWidget*()>& create);
template <class T>
bool CreateFormOnce(QPointer<T>& Form, const std::function<T*()>& create)
{
    QPointer<QWidget> w = Form.data();
    const bool ok = CreateFormOnceImpl(w, [&]() -> QWidget* { return create(); });
    Form = qobject_cast<T*>(w.data());
    return ok;
}

// The application's exception box: the message of the exception as an error.
void ShowExceptionDlg(const std::exception& E);
// An error box with the text and an OK button.
void ShowErrorDlg(const QString& Text);
