#include "UnattendedEnd.h"

#include "Prompt.h"
#include "ShutdownSignals.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace {

zk::UnattendedPrompt g_unattended;

QString SignalName(int number)
{
    switch (number) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(number);
    }
}

}  // namespace

TUnattendedEnd::TUnattendedEnd(zk::db::ShutdownSignals& shutdown, TSteps steps, QObject* parent)
    : QObject(parent), FSteps(std::move(steps))
{
    connect(&shutdown, &zk::db::ShutdownSignals::requested, this,
            [this](int number) { Request(SignalName(number)); });
    QCoreApplication::instance()->installEventFilter(this);
}

TUnattendedEnd::~TUnattendedEnd()
{
    if (FRequested) zk::setEndingUnattended(false);
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void TUnattendedEnd::Request(const QString& why)
{
    if (FRequested) return;
    FRequested = true;
    qInfo().noquote() << QStringLiteral("終了の要求 (%1): 利用者なしで終了します。").arg(why);
    zk::setEndingUnattended(true);
    zk::setPrompt(&g_unattended);
    FAnswer = new QTimer(this);
    FAnswer->setInterval(50);
    // Only the open windows: the close itself waits for the loop to block,
    // which a timer inside a long step's processEvents() never means.
    connect(FAnswer, &QTimer::timeout, this, &TUnattendedEnd::tick);
    FAnswer->start();
    FClock.start();
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TUnattendedEnd::closeWhenIdle);
    QMetaObject::invokeMethod(this, [this] { answerOpenWindows(); }, Qt::QueuedConnection);
}

void TUnattendedEnd::tick()
{
    const qint64 now = FClock.elapsed();
    // A tick that comes late followed work (a conversion, a merge, a save),
    // which is no waiting; the time waited counts only in a loop below the
    // program's own that runs idle with nothing left to answer (a wait for
    // another program, a window that is no dialog).
    const bool late = now - FLastTick > 10 * FAnswer->interval();
    FLastTick = now;
    if (answerOpenWindows() || late || QThread::currentThread()->loopLevel() <= 1) {
        FWaitingSince = now;
        return;
    }
    if (now - FWaitingSince < WaitMs) return;
    qWarning().noquote() << QStringLiteral("終了処理に戻れません: 保存済みのデータだけで終了します。");
    if (FSteps.Emergency) FSteps.Emergency();
    zk::db::ShutdownSignals::finish(0);
}

bool TUnattendedEnd::eventFilter(QObject* watched, QEvent* event)
{
    // The session manager's messages arrive on a socket of Qt's own; its
    // "die" is a quit sent to the application while one is handled. Marked
    // here, that quit is told from the program's own.
    if (event->type() == QEvent::SockAct && !FInSessionMessage && IsSessionSocket(watched)) {
        FInSessionMessage = true;
        const bool handled = static_cast<QObject*>(watched)->event(event);
        FInSessionMessage = false;
        return handled;
    }
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        // The session's end: the window's close, unattended, instead of
        // the application's own closing of every window with its questions.
        if (FInSessionMessage && !FRequested) {
            Request(QStringLiteral("desktop session end"));
            return true;
        }
        // Any quit while the end runs waits for the close.
        if (FRequested && !FClosed) return true;
    }
    return QObject::eventFilter(watched, event);
}

bool TUnattendedEnd::IsSessionSocket(QObject* watched)
{
    auto* notifier = qobject_cast<QSocketNotifier*>(watched);
    return notifier && notifier->parent() &&
           qstrcmp(notifier->parent()->metaObject()->className(), "QSmSocketReceiver") == 0;
}

bool TUnattendedEnd::answerOpenWindows()
{
    bool answered = false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        answered = true;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return answered;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* b = box->defaultButton();
        if (!b) b = box->escapeButton();
        qInfo().noquote() << box->text().replace(u'\n', u' ') << "->" << (b ? b->text() : QStringLiteral("(closed)"));
        if (b) b->click();
        else box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
    return true;
}

void TUnattendedEnd::closeWhenIdle()
{
    if (!FRequested || FClosing) return;
    // Only at the program's own loop, with nothing under way below it.
    if (QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget()) return;
    QMetaObject::invokeMethod(this, &TUnattendedEnd::runClose, Qt::QueuedConnection);
}

void TUnattendedEnd::runClose()
{
    if (FClosing || QThread::currentThread()->loopLevel() != 1 || QApplication::activeModalWidget()) return;
    FClosing = true;
    if (FSteps.Close) FSteps.Close();
    FClosed = true;
    qInfo().noquote() << QStringLiteral("終了しました。");
    QCoreApplication::exit(0);
}
