#pragma once
// The small busy window: it runs a unit of work on a worker thread while an
// activity indicator turns, and closes when the work has ended. The caller
// sets Prc, shows the window modally and reads the result: WaitOk when the
// work ended normally (or there was none), WaitAbort when it threw. The
// exception is not shown. The work must not touch windows.
//
// The window cannot be closed while the work runs: it closes only after the
// worker has ended. It never takes a skin. It is a small disc in the window
// colour with the turning arc; nothing around the disc belongs to it.
#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>

class QThread;
class QTimer;

class TFormWait : public QDialog {
    Q_OBJECT
public:
    enum Result { WaitOk = 1, WaitAbort = 3 };

    explicit TFormWait(QWidget* parent = nullptr);
    ~TFormWait() override;

    void SetPrc(std::function<void()> prc) { FPrc = std::move(prc); }
    bool Ok() const { return FOk; }
    bool Running() const { return FRunning; }

    // The colour of the turning arc (the skin's selection colour).
    void SetArcColor(const QColor& c) { FArcColor = c; }

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void start();
    void finished();
    void stopIndicator();

    std::function<void()> FPrc;
    bool FOk = true;
    bool FRunning = false;
    bool FStarted = false;
    QThread* FThread = nullptr;
    QTimer* FTick = nullptr;
    int FAngle = 0;
    QColor FArcColor;
};
