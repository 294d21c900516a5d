#pragma once
// The window that waits while the account book runs on a temporary
// database: it starts the program "Zumikakun5" from this program's own
// folder with the single argument "/IB:" and the file (an argument vector,
// no shell, so blanks need no quoting), blinks while it runs, and offers the
// forced end. Accepted when the program ended by itself; rejected when it is
// missing, did not start or was ended by force. Nothing else closes the
// window (neither Esc nor its close box): the account book may hold edits,
// and only the user's own forced end may stop it. Should the window go away
// all the same (the program quits), the account book is left running.
#include <QDialog>
#include <QProcess>

class QAction;
class QLabel;
class QTimer;

namespace WaitZumiText {
inline const QString Caption = QStringLiteral("ずみか君待機中");
inline const QString Title = QStringLiteral("ずみか君 起動待機中");
inline const QString Kill = QStringLiteral("ずみか君　強制終了");
inline const QString KillHint = QStringLiteral("ずみか君が正常終了できない場合だけ使ってください。");
inline const QString Missing = QStringLiteral("ずみか君実行ファイルが見つかりません。");
inline const QString ProgramName = QStringLiteral("Zumikakun5");
}  // namespace WaitZumiText

class TFoWaitZumi : public QDialog {
    Q_OBJECT
public:
    explicit TFoWaitZumi(QWidget* owner = nullptr);
    ~TFoWaitZumi() override;

    // The database the account book is to open; set before the window shows.
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    // The folder the program is looked for in (this program's own by default).
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    QString ProgramPath() const;
    QAction* ActKillZumika() const { return FActKill; }
    // The started account book's process id; 0 while none runs.
    qint64 ProcessId() const { return FProcess.processId(); }
    // The blinking picture as it shows now (for a look at the window).
    bool PictureVisible() const;

    // Only the window's own result closes it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The account book's process; when the window is destroyed before it
    // ended, it keeps running instead of being killed.
    class TKakeiboProcess : public QProcess {
    public:
        using QProcess::QProcess;
        ~TKakeiboProcess() override;
    };

    void DoOpenKakeibo();
    void blink();
    void finished();
    void closeWith(int result);

    QString FFileName;
    QString FProgramFolder;
    bool FStop = false;
    bool FStarted = false;
    bool FClosing = false;
    int FBlink = 0;
    TKakeiboProcess FProcess;
    QTimer* FTimer = nullptr;
    QLabel* FPicture = nullptr;
    QAction* FActKill = nullptr;
};

// Whether the account book runs now; when it does, its window comes to the front.
bool IsKakeiboRunning();
