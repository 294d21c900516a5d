/*
 * Builds the sync program's main window and connects it to TSyncData, which does the work, and to
 * the link half handed over by AttachLink. TSyncData calls back through the hooks set in the
 * constructor, for instance for the busy flag, the wait cursor and the log. File actions and the
 * settings run through runAction, which lets one run at a time and clears the busy state at its
 * end. UpdateActions then works out every action's state afresh from ActionInputs.
 */
#include "FoSyncMain.h"
#include "BookList.h"
#include "Exceptions.h"
#include "FoSettei.h"
#include "FoWaitZumi.h"
#include "FormSimpleSelectData.h"
#include "Prompt.h"
#include "SyncFiles.h"
#include "SyncLog.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Widths in pixels. Panel 0 holds the status text and is cleared apart from the others. Together
// they take 530 of the window's 760, which leaves room at the right for the progress bar.
constexpr int kSyncMainPanelWidths[] = {300, 70, 60, 100};

void syncMainShow(const std::exception& e)
{
    // zk::Exception carries its message as a QString, which is shown as it is; the text of other
    // exceptions is read as UTF-8.
    if (const auto* z = dynamic_cast<const zk::Exception*>(&e))
        zk::showError(z->message());
    else
        zk::showError(QString::fromUtf8(e.what()));
}

// A page button that follows its action (enabled, visible) and runs it.
QPushButton* syncMainButton(QAction* action, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text.isEmpty() ? action->text() : text, parent);
    // A caption in two lines, taken from the action, needs the higher button.
    b->setMinimumHeight(text.isEmpty() && action->text().contains(u'\n') ? 48 : 32);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // The button is the connection's context, so the link ends when the button is deleted. A text
    // given by the caller stays fixed; otherwise later changes of the action's text are followed.
    QObject::connect(action, &QAction::changed, b, [b, action, text] {
        b->setEnabled(action->isEnabled());
        if (text.isEmpty()) b->setText(action->text());
    });
    // Set once by hand, since the signal reports only later changes.
    b->setEnabled(action->isEnabled());
    return b;
}

QLabel* syncMainText(const QString& text, QWidget* parent, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
}  // namespace

QString KakeiboProgramPath(const QString& programFolder)
{
    // Only joins folder and name; whether the program exists there isn't checked.
    return QDir(programFolder).filePath(WaitZumiText::ProgramName);
}

TFoSyncMain::TFoSyncMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FArguments(arguments), FProgramFolder(QCoreApplication::applicationDirPath())
{
    setObjectName(SyncWindowClass);
    setWindowTitle(SyncMainText::Caption);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Has to come before the TSyncData is made and before UpdateActions, since both work with the
    // actions and widgets created here.
    build();

    // The hooks hold a plain pointer to this window, so the TSyncData that receives them mustn't
    // outlive it. The destructor sees to that.
    TSyncHooks hooks;
    hooks.SetBusy = [this](bool busy) {
        FBusy = busy;
        UpdateActions();
    };
    hooks.SetWaitCursor = [this](bool wait) { setWaitCursor(wait); };
    hooks.AddLog = [this](const QString& text) { AddLog(text); };
    hooks.BringToFront = [this] {
        raise();
        activateWindow();
    };
    // A function set from outside takes the place of the real check; the same holds for the start
    // of the program below.
    hooks.IsKakeiboRunning = [this] { return FIsKakeiboRunning ? FIsKakeiboRunning() : IsKakeiboRunning(); };
    // Gives true only when the waiting dialog was accepted; closing it in any other way counts as
    // not started.
    hooks.RunKakeibo = [this](const QString& db) {
        if (FRunKakeibo) return FRunKakeibo(db);
        TFoWaitZumi wait(this);
        wait.SetProgramFolder(FProgramFolder);
        wait.SetFileName(db);
        return wait.exec() == QDialog::Accepted;
    };
    FSyncData = std::make_unique<TSyncData>(*this, std::move(hooks));
    // The first call with any effect: until FSyncData exists, UpdateActions returns at once.
    UpdateActions();
    // Centred on the screen.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TFoSyncMain::~TFoSyncMain()
{
    // Set first, so that log lines written while the parts below are taken down are dropped.
    FTerminating = true;
    while (FWaitDepth > 0) setWaitCursor(false);
    // Destroyed here by hand because the child widgets go only later, in the base class: the hooks
    // and the link still find a complete window.
    FSyncData.reset();
    FLink.reset();
}

void TFoSyncMain::build()
{
    // The window is the parent and deletes the actions.
    auto act = [this](const QString& caption) {
        auto* a = new QAction(caption, this);
        return a;
    };
    ActEnabled = act(QStringLiteral("通信開始"));
    ActConnect = act(QStringLiteral("接続"));
    ActConnect->setCheckable(true);
    ActRefresh = act(QStringLiteral("リフレッシュ"));
    ActNewPcToSm = act(QStringLiteral("パソコンの家計簿を元にスマホの家計簿を開始"));
    ActMerge = act(QStringLiteral("スマホの入力をパソコンの家計簿に反映"));
    ActReceiveDirectOpen = act(QStringLiteral("スマホの家計簿をパソコンで開く"));
    ActSendDirectData = act(QStringLiteral("開いた家計簿をスマホへ書き戻す"));
    ActKillZumika = act(WaitZumiText::Kill);
    ActReceiveFileSave = act(QStringLiteral("家計簿のバックアップをパソコンに保存\n（バックアップ)"));
    ActSendLoadFile = act(QStringLiteral("パソコンに保存したバックアップをスマホへ送信\n（バックアップの復元)"));
    ActSaveSmData = act(QStringLiteral("スマホ用の家計簿ファイルを作成"));
    ActMergeFile = act(QStringLiteral("スマホの家計簿ファイルをパソコンの家計簿に統合"));
    ActFileDirect = act(QStringLiteral("スマホの家計簿ファイルを直接ずみか君で編集する"));
    ActSaveToSmFile = act(QStringLiteral("開いた家計簿をスマホ用データとして保存"));
    ActSettei = act(QStringLiteral("設定"));
    // Five actions get their handler here, each wrapped in runAction so that no exception travels
    // into Qt's event loop. The others are only created.
    connect(ActSaveSmData, &QAction::triggered, this, [this] { runAction([this] { ActSaveSmDataExecute(); }); });
    connect(ActMergeFile, &QAction::triggered, this, [this] { runAction([this] { ActMergeFileExecute(); }); });
    connect(ActFileDirect, &QAction::triggered, this, [this] { runAction([this] { ActFileDirectExecute(); }); });
    connect(ActSaveToSmFile, &QAction::triggered, this, [this] { runAction([this] { ActSaveToSmFileExecute(); }); });
    connect(ActSettei, &QAction::triggered, this, [this] { runAction([this] { ActSetteiExecute(); }); });

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    FTabLink = new QTabWidget(central);
    FTabLink->addTab(buildLinkTab(), QStringLiteral("スマホと通信"));
    FTabLink->setFixedWidth(260);
    row->addWidget(FTabLink);

    auto* right = new QVBoxLayout;
    auto* settei = new QToolButton(central);
    settei->setDefaultAction(ActSettei);
    right->addWidget(settei, 0, Qt::AlignRight);
    FPgcMain = new QTabWidget(central);
    // Needs FPgcMain and the actions, so it must follow both.
    buildPages();
    right->addWidget(FPgcMain, 1);
    row->addLayout(right, 1);
    setCentralWidget(central);

    for (int w : kSyncMainPanelWidths) {
        auto* panel = new QLabel(statusBar());
        panel->setFixedWidth(w);
        panel->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(panel);
        FPanels << panel;
    }
    statusBar()->setSizeGripEnabled(false);
    // Over the status bar, not one of its panels.
    FProgressBar = new QProgressBar(statusBar());
    FProgressBar->setFixedSize(150, 16);
    FProgressBar->setTextVisible(false);
    FProgressBar->hide();
    // The progress bar belongs to no layout, so it has to be placed again whenever the status bar
    // is shown or changes size.
    statusBar()->installEventFilter(this);
    // The size is set first and then frozen; there is no layout for a larger window.
    resize(760, 520);
    setFixedSize(size());
}

QWidget* TFoSyncMain::buildLinkTab()
{
    // Made without a parent; addTab takes ownership.
    auto* tab = new QWidget;
    auto* col = new QVBoxLayout(tab);
    col->addWidget(new QLabel(QStringLiteral("接続方法"), tab));
    auto* line = new QHBoxLayout;
    FCmbAdapter = new QComboBox(tab);
    line->addWidget(FCmbAdapter, 1);
    FBtnEnabled = new QToolButton(tab);
    FBtnEnabled->setDefaultAction(ActEnabled);
    line->addWidget(FBtnEnabled);
    FSpLive = new QLabel(tab);
    FSpLive->setFixedSize(12, 12);
    FSpLive->setStyleSheet(QStringLiteral("background: #1e6fd9; border: 2px solid #2db84d; border-radius: 6px;"));
    // The lamp and the two labels below start hidden, as there is nothing to show before a link is
    // up.
    FSpLive->hide();
    line->addWidget(FSpLive);
    col->addLayout(line);
    FLbStatus = new QLabel(tab);
    FLbStatus->hide();
    col->addWidget(FLbStatus);
    FLbDataName = new QLabel(tab);
    FLbDataName->hide();
    col->addWidget(FLbDataName);
    col->addWidget(new QLabel(QStringLiteral("接続先リスト"), tab));
    auto* bar = new QToolBar(tab);
    bar->addAction(ActConnect);
    bar->addAction(ActRefresh);
    col->addWidget(bar);
    FLsbTarget = new QListWidget(tab);
    col->addWidget(FLsbTarget, 1);
    col->addWidget(new QLabel(QStringLiteral("自分のアドレスリスト"), tab));
    FLsbAddress = new QListWidget(tab);
    FLsbAddress->setMaximumHeight(60);
    col->addWidget(FLsbAddress);
    col->addWidget(new QLabel(QStringLiteral("通信ログ"), tab));
    FMemoLog = new QPlainTextEdit(tab);
    FMemoLog->setReadOnly(true);
    col->addWidget(FMemoLog, 1);
    return tab;
}

void TFoSyncMain::buildPages()
{
    // One entry of a page: with an action it becomes a button and `text` is ignored, without one
    // it becomes a label. An empty buttonText means the action's own caption.
    struct Part {
        QString text;
        bool heading = false;
        QAction* action = nullptr;
        QString buttonText;
    };
    // Appends a page and returns its tab index, which is kept for the two pages that are addressed
    // later.
    auto page = [this](const QString& title, const QList<Part>& parts) {
        auto* w = new QWidget;
        auto* col = new QVBoxLayout(w);
        for (const Part& p : parts) {
            if (p.action)
                col->addWidget(syncMainButton(p.action, p.buttonText, w));
            else
                col->addWidget(syncMainText(p.text, w, p.heading));
        }
        col->addStretch(1);
        return FPgcMain->addTab(w, title);
    };
    const QString noLink = QStringLiteral("通信できない場合");
    page(QStringLiteral(" はじめに "),
         {{QStringLiteral("パソコンの家計簿を親として新規にスマホの家計簿を作成します。")},
          {QStringLiteral("PC版ずみか君をすでにお使いの場合は、ここからスマホの家計簿を開始してください。")},
          {{}, false, ActNewPcToSm, QStringLiteral("通信でスマホに家計簿を送ります")},
          {noLink, true},
          {QStringLiteral("ファイルを作成して、メールなどでスマホにファイルを送ってください。")},
          {QStringLiteral("※連携する端末毎にファイルを生成してください。")},
          {{}, false, ActSaveSmData}});
    const int sync = page(QStringLiteral(" 同期 "),
                          {{QStringLiteral("スマホの家計簿とパソコンの家計簿を統合します。")},
                           {QStringLiteral("親子関係にないスマホのデータも統合可能です。")},
                           {{}, false, ActMerge, QStringLiteral("通信で家計簿を統合")},
                           {noLink, true},
                           {QStringLiteral("スマホ側で作成したファイルをメールなどで受け取ってください。")},
                           {QStringLiteral("統合後、元のファイルも書き換えますので、スマホにファイルを送ってください。")},
                           {{}, false, ActMergeFile}});
    page(QStringLiteral(" 表示 "),
         {{QStringLiteral("スマホ内の家計簿を一時的にパソコンで表示します。")},
          {{}, false, ActReceiveDirectOpen},
          {QStringLiteral("パソコンでデータを修正した場合はスマホへの書き戻しを行ってください。")},
          {{}, false, ActSendDirectData},
          {{}, false, ActKillZumika}});
    page(QStringLiteral(" ファイル "), {{QStringLiteral("通信によりスマホの家計簿ファイルを管理します。")},
                                       {{}, false, ActReceiveFileSave},
                                       {{}, false, ActSendLoadFile}});
    FFileDirectPage = page(QStringLiteral(" ファイルダイレクト "),
                           {{QStringLiteral("スマホの家計簿ファイルをＰＣ版ずみか君で開きます。")},
                            {{}, false, ActFileDirect},
                            {{}, false, ActSaveToSmFile}});
    // Hiding a tab keeps its place, so the stored index stays valid.
    FPgcMain->setTabVisible(FFileDirectPage, false);
    FPgcMain->setCurrentIndex(sync);
}

bool TFoSyncMain::eventFilter(QObject* watched, QEvent* event)
{
    // Only looks on: the event is passed to the base class in every case, so the status bar still
    // handles it.
    if (watched == statusBar() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeProgressBar();
    return QMainWindow::eventFilter(watched, event);
}

void TFoSyncMain::placeProgressBar()
{
    QStatusBar* bar = statusBar();
    // With the window 760 wide and the bar 150, x is 760 - 150 - 70 = 540, just right of the
    // panels' 530 pixels. In a status bar 24 high, y is (24 - 16) / 2 + 1 = 5.
    const int x = width() - FProgressBar->width() - 70;
    const int y = (bar->height() - FProgressBar->height()) / 2 + 1;
    FProgressBar->move(x, y);
    FProgressBar->raise();
}

void TFoSyncMain::AttachLink(std::unique_ptr<ISyncLinkHalf> link)
{
    // The window owns the link from here on; an earlier one is destroyed. Null is allowed and
    // leaves the window without a link.
    FLink = std::move(link);
    if (FLink) FLink->Attach(*this);
    UpdateActions();
}

TSyncActionInputs TFoSyncMain::ActionInputs() const
{
    TSyncActionInputs in;
    // Two sources: FBusy is set by TSyncData through its hook, FInAction by runAction. Either is
    // enough to count as busy.
    in.busy = FBusy || FInAction;
    in.adapterChosen = FCmbAdapter->currentIndex() >= 0;
    in.switchChecked = ActEnabled->isChecked();
    in.hasCandidates = FLsbTarget->count() > 0;
    in.fileDirectDb = !FSyncData->FileDirectDBFileName().isEmpty();
    // Without a link these fields keep the defaults of TSyncActionInputs.
    if (FLink) {
        in.managerEnabled = FLink->ManagerEnabled();
        in.linkIdle = FLink->LinkIdle();
        in.connected = FLink->Connected();
        in.versionOk = FLink->VersionOk();
        in.smDirectDb = !FLink->SmDirectDBFileName().isEmpty();
    }
    return in;
}

void TFoSyncMain::UpdateActions()
{
    // Called during construction too, when ActionInputs would have no FSyncData to ask.
    if (!FSyncData) return;
    const TSyncActionEnables e = SyncActionEnables(ActionInputs());
    // Pairs every action with its result. A new action has to be added here, or it stays enabled
    // whatever the state.
    const std::pair<QAction*, bool> all[] = {
        {ActEnabled, e.Enabled},       {ActConnect, e.Connect},
        {ActRefresh, e.Refresh},       {ActNewPcToSm, e.NewPcToSm},
        {ActMerge, e.Merge},           {ActReceiveDirectOpen, e.ReceiveDirectOpen},
        {ActSendDirectData, e.SendDirectData}, {ActReceiveFileSave, e.ReceiveFileSave},
        {ActSendLoadFile, e.SendLoadFile},     {ActSaveSmData, e.SaveSmData},
        {ActMergeFile, e.MergeFile},   {ActFileDirect, e.FileDirect},
        {ActSaveToSmFile, e.SaveToSmFile},     {ActSettei, e.Settei},
        {ActKillZumika, e.KillZumika},
    };
    for (const auto& [a, on] : all) a->setEnabled(on);
}

void TFoSyncMain::ActionListNormal()
{
    // Posted to the window's own thread, so a worker may call it; it runs after the current event
    // is done, and not at all if the window is gone by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FBusy = false;
            while (FWaitDepth > 0) setWaitCursor(false);
            UpdateActions();
        },
        Qt::QueuedConnection);
}

void TFoSyncMain::setWaitCursor(bool wait)
{
    if (wait) {
        // Calls may nest: true, true, false, false sets Qt's cursor once and restores it once. A
        // surplus false is ignored, which keeps the count from going below zero.
        if (FWaitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (FWaitDepth > 0) {
        if (--FWaitDepth == 0) QApplication::restoreOverrideCursor();
    }
}

void TFoSyncMain::AddLog(const QString& text)
{
    if (text.isEmpty() || FTerminating) return;
    // Widgets may be used only in their own thread. The call posts itself there with a copy of the
    // text, so lines from a worker appear a little later.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text] { AddLog(text); }, Qt::QueuedConnection);
        return;
    }
    // The whole list is rebuilt and set anew, so AddLogLine may change earlier lines as well as
    // add one. Setting the text moves the cursor to the top, hence the move to the end.
    QStringList lines = LogLines();
    SyncLog::AddLogLine(lines, text);
    FMemoLog->setPlainText(lines.join(u'\n'));
    FMemoLog->moveCursor(QTextCursor::End);
}

QStringList TFoSyncMain::LogLines() const
{
    const QString all = FMemoLog->toPlainText();
    // Splitting an empty text would give one empty line, and the log would begin with a blank.
    return all.isEmpty() ? QStringList() : all.split(u'\n');
}

void TFoSyncMain::ClearStatusBar()
{
    // Starts at 1: panel 0 is the status text, which has ClearStatusText for itself.
    for (int i = 1; i < FPanels.size(); ++i) FPanels[i]->clear();
}

void TFoSyncMain::ClearStatusText()
{
    FPanels[0]->clear();
}

void TFoSyncMain::ShowLive(bool live)
{
    FSpLive->setVisible(live);
}

void TFoSyncMain::SetLsbTarget(const QStringList& names)
{
    FLsbTarget->clear();
    FLsbTarget->addItems(names);
    UpdateActions();
}

QString TFoSyncMain::StatusPanelText(int panel) const
{
    // value() gives null for a number outside the list, so an unknown panel reads as empty and, in
    // the setter below, is ignored.
    return FPanels.value(panel) ? FPanels[panel]->text() : QString();
}

void TFoSyncMain::SetStatusPanelText(int panel, const QString& text)
{
    if (auto* p = FPanels.value(panel)) p->setText(text);
}

void TFoSyncMain::SetStatusText(const QString& text)
{
    FPanels[0]->setText(text);
    // Painted at once, because a long step doesn't return to the event loop and the text would
    // otherwise show only when it is over.
    FPanels[0]->repaint();
}

void TFoSyncMain::SetProgressVisible(bool visible)
{
    // Placed while still hidden, so that it doesn't jump.
    if (visible) placeProgressBar();
    FProgressBar->setVisible(visible);
}

void TFoSyncMain::SetProgressMax(int max)
{
    // Qt shows a moving busy bar when the maximum is 0, the same as the minimum.
    FProgressBar->setMaximum(max);
}

void TFoSyncMain::SetProgress(int position)
{
    FProgressBar->setValue(position);
}

void TFoSyncMain::ProcessMessages()
{
    // Handles clicks as well as painting, so a user can reach other buttons in the middle of a
    // step; the guard in runAction turns those file actions away.
    QCoreApplication::processEvents();
}

QString TFoSyncMain::SelectKakeibo()
{
    // An empty result means that nothing was chosen, be it for lack of books, a cancel or an
    // error. Any message has been shown by then, so callers just return.
    try {
        TBookList books = AppBookList();
        const QStringList names = books.Names();
        if (names.isEmpty()) {
            zk::showError(SyncMainText::NoBook);
            return {};
        }
        // A single book is taken without a question; the dialog opens only for two or more.
        if (names.size() == 1) return names.first();
        QString chosen;
        const bool ok = FChooseBook ? FChooseBook(chosen) : ShowSimpleSelectData(chosen, this);
        return ok ? chosen : QString();
    } catch (const std::exception& e) {
        syncMainShow(e);
    }
    return {};
}

void TFoSyncMain::runAction(const std::function<void()>& body)
{
    // The long steps let the window paint: no other action may start meanwhile.
    if (FInAction) return;
    // Set before UpdateActions, so that all inputs already count as busy while the body runs.
    FInAction = true;
    UpdateActions();
    try {
        body();
    } catch (const std::exception& e) {
        // A body that raises can't hide the progress bar itself.
        SetProgressVisible(false);
        syncMainShow(e);
    }
    // Runs after success and failure alike. A step broken off by an exception may leave the busy
    // flag set and the wait cursor two deep; both are undone here before the actions are worked
    // out again.
    FInAction = false;
    FBusy = false;
    while (FWaitDepth > 0) setWaitCursor(false);
    UpdateActions();
}

QString TFoSyncMain::dialogFolder() const
{
    // The folder of the last file chosen in this run, else the user's
    // documents (never the program's own folder or wherever it started).
    if (!FLastFolder.isEmpty() && QFileInfo(FLastFolder).isDir()) return FLastFolder;
    // The documents folder may be named but not exist; then the home folder is used.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString TFoSyncMain::chosenFile(QFileDialog& dlg)
{
    // A cancel returns an empty name and leaves the remembered folder as it was.
    if (dlg.exec() != QDialog::Accepted) return {};
    const QString file = dlg.selectedFiles().value(0);
    if (!file.isEmpty()) FLastFolder = QFileInfo(file).absolutePath();
    return file;
}

QString TFoSyncMain::openDialog()
{
    // The replacement skips the dialog altogether, so it doesn't change the remembered folder
    // either.
    if (FOpenFileDialog) return FOpenFileDialog({});
    QFileDialog dlg(this, QString(), dialogFolder());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilter(SyncMainText::FileFilter);
    // mid(1) drops the dot, as the suffix is wanted without it.
    dlg.setDefaultSuffix(SyncMainText::FileExt.mid(1));
    return chosenFile(dlg);
}

QString TFoSyncMain::saveDialog(const QString& proposed)
{
    if (FSaveFileDialog) return FSaveFileDialog(proposed);
    QFileDialog dlg(this, QString(), dialogFolder());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(SyncMainText::FileFilter);
    dlg.setDefaultSuffix(SyncMainText::FileExt.mid(1));
    // The proposed name is only a start; the user can change it along with the folder.
    if (!proposed.isEmpty()) dlg.selectFile(proposed);
    // The dialog asks before an existing file is replaced.
    return chosenFile(dlg);
}

void TFoSyncMain::ActSaveSmDataExecute()
{
    ClearStatusText();
    // Book first, then file, because the book's name is proposed for the file. A cancel at either
    // question ends here with nothing written.
    const QString book = SelectKakeibo();
    if (book.isEmpty()) return;
    const QString file = saveDialog(book + SyncMainText::FileExt);
    if (file.isEmpty()) return;
    // The version set here and the one that picks the database form below must agree; both are 1.
    FSyncData->SetSmSyncVersion(1);
    FSyncData->PcToNewSmFile(book, book, file, {}, FmxBackupText::ParentTerminal, SyncVersionToOdsVersion(1));
    ClearStatusText();
}

void TFoSyncMain::ActMergeFileExecute()
{
    ClearStatusText();
    // Asked before the file is chosen, since a merge also rewrites the chosen file.
    if (zk::prompt().ask(SyncMainText::MergeAsk, zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::No)
        return;
    const QString file = openDialog();
    if (file.isEmpty()) return;
    // FSyncData lives as long as the window, so this replaces the version left by an earlier
    // action.
    FSyncData->SetSmSyncVersion(-1);
    FSyncData->FileMerge(file);
}

void TFoSyncMain::ActFileDirectExecute()
{
    ClearStatusText();
    const QString file = openDialog();
    if (file.isEmpty()) return;
    // Declared outside the block, whose end closes the file: it is no longer open while the
    // question is shown and when FileDirectOpen takes it by name.
    TBackupInfo header;
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw zk::Exception(QStringLiteral("ファイルを開けません。\r\n") + file + QStringLiteral("\r\n") +
                                f.errorString());
        // Reads the header alone, so a file of another kind raises here, before the user is asked;
        // runAction shows the message.
        header = TFmxBackup::ReadBackUpInfo(f);
    }
    // Shows the header's details first; only a clear Yes goes on.
    if (zk::prompt().ask(FileInfoQuestion(header, SyncMainText::OpenAsk), zk::MsgType::Information,
                         {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes) != zk::MsgButton::Yes)
        return;
    FSyncData->FileDirectOpen(file);
}

void TFoSyncMain::ActSaveToSmFileExecute()
{
    ClearStatusText();
    // The name stored in the opened file is proposed, so saving leads back to a file named for the
    // same book.
    const QString file = saveDialog(FSyncData->FileDirectInfo().DataName + SyncMainText::FileExt);
    if (file.isEmpty()) return;
    // Works on the database opened by ActFileDirectExecute; the action's state depends on that
    // name not being empty.
    FSyncData->IBFileToSmFile(FSyncData->FileDirectInfo().DataName, FSyncData->FileDirectDBFileName(), file);
}

void TFoSyncMain::ActSetteiExecute()
{
    TFoSettei dlg(this);
    // The result isn't needed, because the dialog stores its values itself.
    dlg.exec();
}

void TFoSyncMain::closeEvent(QCloseEvent* event)
{
    // From here on AddLog drops its lines, including those caused by closing the link.
    FTerminating = true;
    if (FLink) FLink->Close();
    // Ending without a user (a signal, the session's end), nobody is there
    // to go on in the account book.
    if (HasStartKakeiboSwitch(FArguments) && !zk::endingUnattended()) {
        // Reached only when the start switch was given and a user is there. The link has been
        // closed by then.
        const QString program = KakeiboProgramPath(FProgramFolder);
        // The program is started detached, so it goes on after this one ends, with its own folder
        // as the working folder.
        if (FStartProgram)
            FStartProgram(program, FProgramFolder);
        else
            QProcess::startDetached(program, {}, FProgramFolder);
    }
    QMainWindow::closeEvent(event);
}
