#include "WaitForm.h"

#include <QCloseEvent>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QTimer>

TFormWait::TFormWait(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    // A round window rather than a translucent one: without a compositing
    // window manager a translucent window shows as a black square. The
    // window's shape leaves out everything outside its disc, on any display.
    setFixedSize(96, 96);
    setMask(QRegion(rect(), QRegion::Ellipse));
    setAutoFillBackground(false);
    setModal(true);
    FArcColor = palette().color(QPalette::Highlight);
    FTick = new QTimer(this);
    FTick->setInterval(40);
    connect(FTick, &QTimer::timeout, this, [this] {
        FAngle = (FAngle + 12) % 360;
        update();
    });
}

TFormWait::~TFormWait()
{
    // The window closes only after the worker ended; this is a last guard
    // for a window destroyed without having been shown to the end.
    if (FThread) {
        FThread->wait();
        delete FThread;
    }
}

void TFormWait::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (FStarted) return;
    FStarted = true;
    FTick->start();
    QMetaObject::invokeMethod(this, &TFormWait::start, Qt::QueuedConnection);
}

void TFormWait::start()
{
    if (!FPrc) {
        QMetaObject::invokeMethod(this, &TFormWait::finished, Qt::QueuedConnection);
        return;
    }
    FRunning = true;
    std::function<void()> work = FPrc;
    // The window outlives the worker (its destructor waits for it).
    FThread = QThread::create([work, this] {
        try {
            work();
        } catch (...) {
            // Reported through the main thread, never shown.
            QMetaObject::invokeMethod(this, [this] { FOk = false; }, Qt::QueuedConnection);
        }
    });
    // Queued after the failure report, so the result is known when it runs.
    connect(FThread, &QThread::finished, this, &TFormWait::finished, Qt::QueuedConnection);
    FThread->start();
}

void TFormWait::finished()
{
    FRunning = false;
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
    stopIndicator();
    done(FOk ? WaitOk : WaitAbort);
}

void TFormWait::stopIndicator()
{
    FTick->stop();
}

void TFormWait::closeEvent(QCloseEvent* e)
{
    if (FRunning) {
        e->ignore();
        return;
    }
    stopIndicator();
    QDialog::closeEvent(e);
}

void TFormWait::reject()
{
    if (!FRunning) QDialog::reject();
}

void TFormWait::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc in the window's colour with a thin rim, the arc turning on it.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    const QRectF r = QRectF(rect()).adjusted(16, 16, -16, -16);
    QPen pen(FArcColor, 6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // An arc whose length breathes while it turns.
    const int span = 60 + (FAngle % 180);
    p.drawArc(r, -FAngle * 16, span * 16);
}
