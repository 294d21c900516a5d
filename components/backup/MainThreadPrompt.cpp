/*
 * Carries a call from a worker thread to the thread of the application object and brings its
 * result or exception back. On that thread, or without an application, the call is made directly,
 * because a blocking queued call to one's own thread would deadlock. The two confirm functions
 * reduce the answer to whether the first button was chosen.
 */
#include "MainThreadPrompt.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

namespace zk {

MsgButton askOnMainThread(const QString& text, MsgType type, const QList<MsgButton>& buttons,
                          MsgButton defaultButton)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return prompt().ask(text, type, buttons, defaultButton);

    // The lambda writes to these locals by reference, which holds because the blocking call
    // returns only after it has run.
    MsgButton answer = MsgButton::None;
    std::exception_ptr failure;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [&] {
            // An exception must not escape into Qt's event loop, so it is stored and rethrown on
            // the waiting thread.
            try {
                answer = prompt().ask(text, type, buttons, defaultButton);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!queued) throw EAssertionFailed(QStringLiteral("メインスレッドに問い合わせできません。"));
    if (failure) std::rethrow_exception(failure);
    return answer;
}

void runOnMainThread(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    const bool queued = QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!queued) throw EAssertionFailed(QStringLiteral("メインスレッドに問い合わせできません。"));
    if (failure) std::rethrow_exception(failure);
}

bool confirmYesNoOnMainThread(const QString& text, MsgType type)
{
    return askOnMainThread(text, type, {MsgButton::Yes, MsgButton::No}, MsgButton::Yes) == MsgButton::Yes;
}

bool confirmOkCancelOnMainThread(const QString& text, MsgType type)
{
    return askOnMainThread(text, type, {MsgButton::OK, MsgButton::Cancel}, MsgButton::OK) == MsgButton::OK;
}

}  // namespace zk
