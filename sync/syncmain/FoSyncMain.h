#pragma once
// The sync program's main window: on the left the link half (the tab
// "スマホと通信", bound by a link half, SyncLinkHalf.h), on the right the
// five pages of exchanges (" ファイルダイレクト " hidden), a status bar of
// four panels with the progress bar over it. The file exchanges run here
// through TSyncData; the window shows what they report (ISyncProgress) and
// decides which action may run (SyncActions.h).
#include "SyncActions.h"
#include "SyncData.h"
#include "SyncLinkHalf.h"
#include "SyncProgress.h"
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QToolButton;

// The program's guard and the name its second start asks to come forward.
inline const QString SyncMutexName = QStringLiteral("ZovazEdorUded_EX_Mutex");
inline const QString SyncWindowClass = QStringLiteral("TFoSyncMain");

namespace SyncMainText {
inline const QString AppTitle = QStringLiteral("ずみか君　スマホ連携");
inline const QString Caption = QStringLiteral("ずみか君　スマホ同期");
inline const QString NoBook = QStringLiteral("選択できる家計簿がありません。");
inline const QString MergeAsk = QStringLiteral("スマホの家計簿をパソコンの家計簿に統合します。\r\nよろしいですか？");
inline const QString OpenAsk = QStringLiteral("このデータをずみか君で開きますか？？");
inline const QString FileExt = QStringLiteral(".ibzbk");
inline const QString FileFilter = QStringLiteral("スマホ版ずみか君バックアップ (*.ibzbk);;すべてのファイル (*)");
}  // namespace SyncMainText

class TFoSyncMain : public QMainWindow, public ISyncProgress {
    Q_OBJECT
public:
    // The program's arguments (without the program): the switch that makes
    // closing start the account book.
    explicit TFoSyncMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TFoSyncMain() override;

    // The link half takes its widgets and actions (once).
    void AttachLink(std::unique_ptr<ISyncLinkHalf> link);
    ISyncLinkHalf* Link() const { return FLink.get(); }
    TSyncData& SyncData() { return *FSyncData; }

    // Applies the enable rules to every action now.
    void UpdateActions();
    TSyncActionInputs ActionInputs() const;
    // The main actions back to normal and the normal cursor, through the queue.
    void ActionListNormal();
    // A log line, folded with a repeat; from any thread.
    void AddLog(const QString& text);
    QStringList LogLines() const;
    void ClearStatusBar();   // panels 1 to 3
    void ClearStatusText();  // panel 0
    // The live indicator of the link.
    void ShowLive(bool live);
    // The candidate list: one line per candidate, the name part of its profile text.
    void SetLsbTarget(const QStringList& names);
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString& text);
    // The PC book an exchange starts from; empty when none (said why).
    QString SelectKakeibo();
    bool Terminating() const { return FTerminating; }

    // ISyncProgress
    void SetStatusText(const QString& text) override;
    void SetProgressVisible(bool visible) override;
    void SetProgressMax(int max) override;
    void SetProgress(int position) override;
    void ProcessMessages() override;

    // What a test replaces: the file dialogs (the proposed name in, the
    // chosen file out, empty on cancel), the chooser among several books,
    // the start of a program (program, working folder), the wait for the
    // account book, and the folder the account book is looked for in.
    using TFileDialog = std::function<QString(const QString& proposed)>;
    void SetOpenFileDialog(TFileDialog f) { FOpenFileDialog = std::move(f); }
    void SetSaveFileDialog(TFileDialog f) { FSaveFileDialog = std::move(f); }
    void SetChooseBook(std::function<bool(QString&)> f) { FChooseBook = std::move(f); }
    void SetStartProgram(std::function<bool(const QString&, const QString&)> f) { FStartProgram = std::move(f); }
    void SetRunKakeibo(std::function<bool(const QString&)> f) { FRunKakeibo = std::move(f); }
    void SetIsKakeiboRunning(std::function<bool()> f) { FIsKakeiboRunning = std::move(f); }
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    QString ProgramFolder() const { return FProgramFolder; }

    // The file dialogs (or what a test put in their place): the chosen
    // file, empty on cancel. They open in the folder of the last file
    // chosen, at first in the user's documents.
    QString openDialog();
    QString saveDialog(const QString& proposed);
    // The wait cursor, counted; the window's normal state takes it off.
    void setWaitCursor(bool wait);

    // The pages and the link half's widgets.
    QTabWidget* PgcMain() const { return FPgcMain; }
    QTabWidget* TabLink() const { return FTabLink; }
    int FileDirectPage() const { return FFileDirectPage; }
    QComboBox* CmbAdapter() const { return FCmbAdapter; }
    QToolButton* BtnEnabled() const { return FBtnEnabled; }
    QLabel* LbStatus() const { return FLbStatus; }
    QLabel* LbDataName() const { return FLbDataName; }
    QLabel* SpLive() const { return FSpLive; }
    QListWidget* LsbTarget() const { return FLsbTarget; }
    QListWidget* LsbAddress() const { return FLsbAddress; }
    QPlainTextEdit* MemoLog() const { return FMemoLog; }
    QProgressBar* ProgressBar() const { return FProgressBar; }

    QAction* ActEnabled = nullptr;
    QAction* ActConnect = nullptr;
    QAction* ActRefresh = nullptr;
    QAction* ActNewPcToSm = nullptr;
    QAction* ActMerge = nullptr;
    QAction* ActReceiveDirectOpen = nullptr;
    QAction* ActSendDirectData = nullptr;
    QAction* ActKillZumika = nullptr;
    QAction* ActReceiveFileSave = nullptr;
    QAction* ActSendLoadFile = nullptr;
    QAction* ActSaveSmData = nullptr;
    QAction* ActMergeFile = nullptr;
    QAction* ActFileDirect = nullptr;
    QAction* ActSaveToSmFile = nullptr;
    QAction* ActSettei = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildLinkTab();
    void buildPages();
    void placeProgressBar();
    void runAction(const std::function<void()>& body);
    QString dialogFolder() const;
    QString chosenFile(QFileDialog& dlg);

    void ActSaveSmDataExecute();
    void ActMergeFileExecute();
    void ActFileDirectExecute();
    void ActSaveToSmFileExecute();
    void ActSetteiExecute();

    QStringList FArguments;
    QString FProgramFolder;
    QString FLastFolder;
    std::unique_ptr<ISyncLinkHalf> FLink;
    std::unique_ptr<TSyncData> FSyncData;
    bool FBusy = false;
    bool FInAction = false;
    bool FTerminating = false;
    int FWaitDepth = 0;
    TFileDialog FOpenFileDialog;
    TFileDialog FSaveFileDialog;
    std::function<bool(QString&)> FChooseBook;
    std::function<bool(const QString&, const QString&)> FStartProgram;
    std::function<bool(const QString&)> FRunKakeibo;
    std::function<bool()> FIsKakeiboRunning;

    QTabWidget* FTabLink = nullptr;
    QTabWidget* FPgcMain = nullptr;
    int FFileDirectPage = -1;
    QComboBox* FCmbAdapter = nullptr;
    QToolButton* FBtnEnabled = nullptr;
    QLabel* FLbStatus = nullptr;
    QLabel* FLbDataName = nullptr;
    QLabel* FSpLive = nullptr;
    QListWidget* FLsbTarget = nullptr;
    QListWidget* FLsbAddress = nullptr;
    QPlainTextEdit* FMemoLog = nullptr;
    QList<QLabel*> FPanels;
    QProgressBar* FProgressBar = nullptr;
};

// The account book's program beside this one: "<folder>/Zumikakun5".
QString KakeiboProgramPath(const QString& programFolder);
