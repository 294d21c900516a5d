/*
 * Runs the account book as a child process and turns the way it ends into the dialog's result. The
 * first show queues the start; from then on a 100 ms timer drives both the blinking picture and
 * the forced end. The file name and folder must be set before that, since the path and argument
 * are built only at the start. Each ending goes through closeWith, which lifts the block that
 * reject otherwise puts on closing.
 */
#include "FoWaitZumi.h"
#include "InstanceChannel.h"
#include "Prompt.h"
#include "SingleInstance.h"
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TFoWaitZumi::TFoWaitZumi(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setWindowTitle(WaitZumiText::Caption);
    FProgramFolder = QCoreApplication::applicationDirPath();
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(WaitZumiText::Title, this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    title->setFont(big);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    FPicture = new QLabel(this);
    FPicture->setPixmap(QIcon::fromTheme(QStringLiteral("accessories-calculator"),
                                         style()->standardIcon(QStyle::SP_ComputerIcon))
                            .pixmap(48, 48));
    layout->addWidget(FPicture, 0, Qt::AlignHCenter);
    FActKill = new QAction(WaitZumiText::Kill, this);
    auto* kill = new QPushButton(WaitZumiText::Kill, this);
    connect(kill, &QPushButton::clicked, FActKill, &QAction::trigger);
    // The button follows the action's enabled state, so code that disables the action also greys
    // the button.
    connect(FActKill, &QAction::changed, kill, [this, kill] { kill->setEnabled(FActKill->isEnabled()); });
    layout->addWidget(kill);
    layout->addWidget(new QLabel(WaitZumiText::KillHint, this));
    // No question: the process ends at the next tick.
    connect(FActKill, &QAction::triggered, this, [this] { FStop = true; });
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, &TFoWaitZumi::blink);
    connect(&FProcess, &QProcess::finished, this, &TFoWaitZumi::finished);
    // QProcess emits no finished signal when the start itself fails, so without this the dialog
    // would wait forever.
    connect(&FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            FTimer->stop();
            closeWith(QDialog::Rejected);
        }
    });
}

TFoWaitZumi::~TFoWaitZumi() = default;

// setProcessState is protected in QProcess, hence the subclass. The base destructor runs after
// this body and finds nothing left to kill.
TFoWaitZumi::TKakeiboProcess::~TKakeiboProcess()
{
    // QProcess kills a process it still runs when it goes; the account book
    // is let go instead, with whatever it holds unsaved.
    if (state() != QProcess::NotRunning) setProcessState(QProcess::NotRunning);
}

void TFoWaitZumi::reject()
{
    // Esc and the close box both arrive here; until FClosing is set the call is dropped.
    if (FClosing) QDialog::reject();
}

void TFoWaitZumi::closeWith(int result)
{
    FClosing = true;
    done(result);
}

QString TFoWaitZumi::ProgramPath() const
{
    return QDir(FProgramFolder).filePath(WaitZumiText::ProgramName);
}

bool TFoWaitZumi::PictureVisible() const
{
    return FPicture->isVisible();
}

void TFoWaitZumi::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get several show events; a second one must not start the program again.
    if (FStarted) return;
    FStarted = true;
    // Once the window is up, so that a close from here ends the modal loop.
    QTimer::singleShot(0, this, &TFoWaitZumi::DoOpenKakeibo);
}

void TFoWaitZumi::DoOpenKakeibo()
{
    const QString program = ProgramPath();
    if (!QFileInfo(program).isFile()) {
        zk::showError(WaitZumiText::Missing);
        closeWith(QDialog::Rejected);
        return;
    }
    FProcess.setProgram(program);
    FProcess.setArguments({QStringLiteral("/IB:") + FFileName});
    // The child writes straight to this program's own output, so no pipe has to be read.
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start();
    FTimer->start();
}

void TFoWaitZumi::blink()
{
    // FBlink runs from 0 to 10, a cycle of 11 ticks or about 1.1 s: visible at 0 to 6, hidden at 7
    // to 10.
    FBlink = FBlink >= 10 ? 0 : FBlink + 1;
    FPicture->setVisible(FBlink < 7);
    if (FStop && FProcess.state() != QProcess::NotRunning) FProcess.kill();
}

void TFoWaitZumi::finished()
{
    FTimer->stop();
    // FStop alone picks the result; the exit code is not consulted.
    closeWith(FStop ? QDialog::Rejected : QDialog::Accepted);
}

bool IsKakeiboRunning()
{
    if (!IsAccountBookRunning()) return false;
    TInstanceChannel::ActivateRunning(AccountBookMutexName);
    return true;
}
