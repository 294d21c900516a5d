// The main window's commands, its tabbed tool bar, the status bar, the
// caption, the grid exports and the keyboard.
#include "AppRegistry.h"
#include "Exceptions.h"
#include "BarHelpRoutines.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DatMod.h"
#include "ExportTable.h"
#include "FormPlacement.h"
#include "FormRoutines.h"
#include "GridExport.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "TabbedToolBar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

struct TCommandInfo {
    const char* name;
    QString caption;
    QString hint;
};

// Ties an export action's object name to the format it writes. The name doubles as the key under
// which buildActions stores the action, so the menus can find it again with Action().
struct TExportCommand {
    const char* name;
    TGridExportFormat format;
};

// The order here is the order of the entries in the three export menus. A row added here gets its
// action in buildActions and its menu entry in buildExportMenus without further code, provided
// GridExportFormatInfo knows the format.
const TExportCommand kExportCommands[] = {
    {"ActQGSaveExcelX", TGridExportFormat::Xlsx},
    {"ActQGSaveExcel", TGridExportFormat::Xls},
    {"ActQGSaveHTML", TGridExportFormat::Html},
    {"ActQGSaveXML", TGridExportFormat::Xml},
    {"ActQGSaveCsv", TGridExportFormat::Csv},
    {"ActQGSaveText", TGridExportFormat::UnicodeText},
    {"ActOutputCSV", TGridExportFormat::OutputCsv},
    {"ActOutputCSVNonQuote", TGridExportFormat::OutputCsvNonQuote},
    {"ActOutputCSVTab", TGridExportFormat::OutputCsvTab},
};

// The visible columns of a view in their shown order.
QList<int> shownColumns(QAbstractItemView* view)
{
    // The header stays null for a view that is neither a table nor a tree. Such a view has no
    // section order to follow, so its model columns are taken as they come. The model must not be
    // null; RunGridExport checks that before it calls here.
    QHeaderView* header = nullptr;
    if (auto* t = qobject_cast<QTableView*>(view)) header = t->horizontalHeader();
    if (auto* t = qobject_cast<QTreeView*>(view)) header = t->header();
    QList<int> columns;
    const int count = view->model()->columnCount();
    if (!header) {
        for (int c = 0; c < count; ++c) columns.append(c);
        return columns;
    }
    // Walks the positions on the screen and turns each into a model column, so moved columns come
    // out where the user sees them. With columns 0 to 3, column 2 dragged to the front and column
    // 1 hidden, the result is 2, 0, 3.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < count && !header->isSectionHidden(logical)) columns.append(logical);
    }
    return columns;
}

}  // namespace

// Gives null for an unknown name. Much of the code below uses the result without a check, so
// buildActions has to run before the tool bar, the status bar and the menus are built, and a
// renamed action must be renamed at its uses too.
QAction* TMainForm::Action(const QString& Name) const
{
    return FActions.value(Name, nullptr);
}

void TMainForm::buildActions()
{
    // Creates an action owned by the window and files it in FActions under its object name. The
    // hint serves as both status tip and tool tip. A second action with the same name would
    // replace the first in the map.
    auto make = [this](const QString& name, const QString& caption, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setStatusTip(hint);
        a->setToolTip(hint);
        FActions.insert(name, a);
        return a;
    };

    // One action per screen kind, numbered from 1. The lambda takes kind by value, since the loop
    // variable is gone by the time the action fires.
    for (int kind = 1; kind <= FrameKindCount; ++kind) {
        const TFrameKindInfo* info = FrameKindInfo(kind);
        QAction* a = make(info->ActionName, info->ActionCaption, info->Title);
        a->setProperty("Tag", kind);
        // MdiMode is read here once, so it has to be settled before the actions are built.
        a->setCheckable(::MdiMode);
        connect(a, &QAction::triggered, this, [this, kind] {
            try {
                ActIriExecute(kind);
            } catch (const std::exception& e) {
                ShowExceptionDlg(e);
            }
        });
    }

    QAction* reserve = make(QStringLiteral("ActShowReserve"), QStringLiteral("予約"),
                            QStringLiteral("記帳予約状態のデータも表示します。"));
    reserve->setCheckable(true);
    connect(reserve, &QAction::triggered, this, [this, reserve] {
        TWaitCursor wait;
        try {
            // The click has already flipped the action's own check mark, so the new value comes
            // from the negated setting and not from isChecked().
            if (FCurrentFrame) FCurrentFrame->SetIncludeReserved(!CommonState().IncludeReseved());
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
        // Sets the mark from the setting as it now stands. If the frame threw, or there was no
        // frame, the mark goes back to the real state. setChecked does not emit triggered, so this
        // handler is not entered again.
        reserve->setChecked(CommonState().IncludeReseved());
        if (::MdiMode) RefreshAllFrames();
        // The totals depend on this switch though no data has changed. Without clearing the time,
        // CalcStatusTotal would take its last figures as current and skip the query.
        FLastTotalTime = QDateTime();
        CalcStatusTotal();
    });

    QAction* special = make(QStringLiteral("ActTokubetu"), QStringLiteral("特別"), QStringLiteral("特別費目も表示します。"));
    special->setCheckable(true);
    connect(special, &QAction::triggered, this, [this, special] {
        TWaitCursor wait;
        try {
            if (FCurrentFrame) FCurrentFrame->SetShowSpecial(!CommonState().TokubetuShow());
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
        // As with the reserve switch, the mark follows the stored setting, so a switch that failed
        // does not stay shown as on.
        special->setChecked(CommonState().TokubetuShow());
        if (::MdiMode) RefreshAllFrames();
    });

    QAction* print = make(QStringLiteral("ActPrint"), QStringLiteral("印刷"), QStringLiteral("印刷、Excel出力"));
    connect(print, &QAction::triggered, this, [this] {
        if (!FCurrentFrame) return;
        // The cursor position is read before anything else runs and is passed to the frame in
        // screen coordinates.
        const QPoint at = QCursor::pos();
        try {
            FCurrentFrame->Print(at.x(), at.y());
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
    });

    QAction* himoku = make(QStringLiteral("ActHimoku"), QStringLiteral("費目"), QStringLiteral("費目、口座の設定"));
    connect(himoku, &QAction::triggered, this, [this] {
        HideSelecter();
        try {
            if (FCurrentFrame)
                FCurrentFrame->OpenAccountSettings();
            else
                OpenAccountSettingsWindow();
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
    });

    QAction* clickHelp = make(QStringLiteral("ActClickHelp"), QStringLiteral("？"), QString());
    clickHelp->setCheckable(true);
    // Connected to toggled and not to triggered, so that the setChecked(false) in eventFilter also
    // runs the branch that ends the mode.
    connect(clickHelp, &QAction::toggled, this, [this](bool on) {
        if (on)
            BeginHelpCursorMode(this);
        else
            EndHelpCursorMode(this);
    });

    QAction* statusType = make(QStringLiteral("ActStatusType"), QStringLiteral("現在"), QString());
    connect(statusType, &QAction::triggered, this, [this] {
        // The mode picks between all entered data and the data up to today. Clearing the time
        // makes the next call query again even when the data is unchanged.
        FAllDataMode = !FAllDataMode;
        FLastTotalTime = QDateTime();
        CalcStatusTotal();
    });

    QAction* calc = make(QStringLiteral("ActCalc"), QStringLiteral("電卓"), QStringLiteral("電卓"));
    connect(calc, &QAction::triggered, this, [this] {
        // Made at the first showing with a book; without one (the rescue
        // mode) on the first use.
        if (!FCalculator && FServices.CreateCalculator) FCalculator = FServices.CreateCalculator(this);
        if (!FCalculator) throw zk::EMissingSeam(QStringLiteral("CreateCalculator"));
        FCalculator->show();
        FCalculator->raise();
    });

    QAction* memo = make(QStringLiteral("ActMemo"), QStringLiteral("メモ"), QStringLiteral("メモ"));
    connect(memo, &QAction::triggered, this, [this] {
        if (FDatMod.InterBase()) {
            zk::showMessage(InterBaseRefusedMessage);
            return;
        }
        if (!FDatMod.DataBaseConnected()) {
            zk::showError(QStringLiteral("データベースに接続されていません。"));
            return;
        }
        // The window is created on first use and kept in FMemo, so later calls bring the same one
        // to the front. The checks above come first, so nothing is created without a usable
        // connection.
        if (!FMemo && FServices.CreateMemo) FMemo = FServices.CreateMemo(this);
        if (!FMemo) throw zk::EMissingSeam(QStringLiteral("CreateMemo"));
        FMemo->show();
        FMemo->raise();
    });

    QAction* help = make(QStringLiteral("HelpContents1"), QStringLiteral("ヘルプ(&H)"), QStringLiteral("ヘルプの目次"));
    connect(help, &QAction::triggered, this, [] { ShowHelpContents(); });

    for (const TExportCommand& c : kExportCommands) {
        const TGridExportFormatInfo& info = GridExportFormatInfo(c.format);
        QAction* a = make(QString::fromLatin1(c.name), info.Caption, info.Caption);
        a->setProperty("Category", QStringLiteral("入出力"));
        const TGridExportFormat format = c.format;
        connect(a, &QAction::triggered, this, [this, format] { RunGridExport(format); });
    }
    // Listed with the exports; it has no export behind it.
    QAction* full = make(QStringLiteral("ActCsv"), QStringLiteral("CSVフル出力"), QString());
    full->setProperty("Category", QStringLiteral("入出力"));
    full->setEnabled(false);

    // The window commands of the MDI view style.
    const struct {
        const char* name;
        QString caption;
    } windows[] = {
        {"WindowClose1", QStringLiteral("閉じる(&L)")},
        {"WindowCascade1", QStringLiteral("重ねて表示(&C)")},
        {"WindowTileHorizontal1", QStringLiteral("上下に並べて表示(&H)")},
        {"WindowTileVertical1", QStringLiteral("左右に並べて表示(&T)")},
        {"WindowMinimizeAll1", QStringLiteral("すべてを最小化(&M)")},
        {"WindowArrange1", QStringLiteral("アイコンの整列(&A)")},
    };
    // These share the Category property, and their handlers are connected one by one below by
    // looking the action up again by name.
    for (const auto& w : windows) make(QString::fromLatin1(w.name), w.caption, QString())->setProperty("Category", QStringLiteral("ウィンドウ"));
    connect(Action(QStringLiteral("WindowClose1")), &QAction::triggered, this, [this] {
        // The close request goes to the widget inside the subwindow, so that widget's own close
        // event can refuse it.
        if (QMdiSubWindow* sub = FMdiArea->activeSubWindow())
            if (sub->widget()) sub->widget()->close();
    });
    connect(Action(QStringLiteral("WindowCascade1")), &QAction::triggered, this, [this] { FMdiArea->cascadeSubWindows(); });
    // Shares the area evenly among the windows that are neither minimised nor hidden. For
    // horizontal tiling, 4 windows in a height of 600 get 150 each, at 0, 150, 300 and 450. The
    // division drops the remainder, so 3 windows in a height of 100 get 33 each and leave one
    // pixel free.
    auto tile = [this](bool horizontal) {
        QList<QMdiSubWindow*> subs;
        for (QMdiSubWindow* s : FMdiArea->subWindowList())
            if (!s->isMinimized() && s->isVisible()) subs.append(s);
        if (subs.isEmpty()) return;
        const QRect area = FMdiArea->viewport()->rect();
        const int n = int(subs.size());
        for (int i = 0; i < n; ++i) {
            // A maximised window is brought back to its normal state before it is given its tile.
            subs[i]->showNormal();
            if (horizontal) {
                const int h = area.height() / n;
                subs[i]->setGeometry(0, i * h, area.width(), h);
            } else {
                const int w = area.width() / n;
                subs[i]->setGeometry(i * w, 0, w, area.height());
            }
        }
    };
    connect(Action(QStringLiteral("WindowTileHorizontal1")), &QAction::triggered, this, [tile] { tile(true); });
    connect(Action(QStringLiteral("WindowTileVertical1")), &QAction::triggered, this, [tile] { tile(false); });
    connect(Action(QStringLiteral("WindowMinimizeAll1")), &QAction::triggered, this, [this] {
        for (QMdiSubWindow* s : FMdiArea->subWindowList()) s->showMinimized();
    });
    connect(Action(QStringLiteral("WindowArrange1")), &QAction::triggered, this, [this] {
        // Minimised windows in a row along the bottom.
        int x = 0;
        // x grows by the width of each window placed, so three minimised windows of width 160 land
        // at 0, 160 and 320. The row does not wrap at the right edge.
        for (QMdiSubWindow* s : FMdiArea->subWindowList()) {
            if (!s->isMinimized()) continue;
            s->move(x, FMdiArea->viewport()->height() - s->height());
            x += s->width();
        }
    });
}

void TMainForm::buildRibbon()
{
    FRibbon = new TTabbedToolBar(this);
    FRibbon->setObjectName(QStringLiteral("Ribbon"));
    const int home = FRibbon->AddTab(QStringLiteral("ホーム"));
    QHBoxLayout* screens = FRibbon->AddGroup(home, QStringLiteral("画面"));
    // Asks for the full list, account screens included, because the bar is built once. Whether the
    // account actions are visible is decided later by updateActionStates, which can change with
    // the book.
    for (int kind : ScreenTabKinds(true)) FRibbon->AddButton(screens, Action(FrameKindInfo(kind)->ActionName));
    QHBoxLayout* data = FRibbon->AddGroup(home, QStringLiteral("データ"));
    FRibbon->AddButton(data, Action(QStringLiteral("ActHimoku")));
    FRibbon->AddButton(data, Action(QStringLiteral("ActPrint")));
    QHBoxLayout* tools = FRibbon->AddGroup(home, QStringLiteral("ツール"));
    FRibbon->AddButton(tools, Action(QStringLiteral("ActCalc")));
    FRibbon->AddButton(tools, Action(QStringLiteral("ActMemo")));
    QHBoxLayout* help = FRibbon->AddGroup(home, QStringLiteral("ヘルプ"));
    FRibbon->AddButton(help, Action(QStringLiteral("HelpContents1")));
    FRibbon->AddButton(help, Action(QStringLiteral("ActClickHelp")));

    const int look = FRibbon->AddTab(QStringLiteral("表示"));
    QHBoxLayout* skins = FRibbon->AddGroup(look, QStringLiteral("スキン"));
    FSkinGallery = new QComboBox(FRibbon);
    FSkinGallery->setObjectName(QStringLiteral("SkinGallery"));
    FSkinGallery->addItems(SkinNames());
    FRibbon->AddWidget(skins, FSkinGallery);
    // Connected after addItems on purpose: filling an empty combo box selects its first entry and
    // emits this signal, which would overwrite the stored skin name.
    connect(FSkinGallery, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!FComMod || name.isEmpty()) return;
        // The skin is applied before it is stored, so a failed write is reported but the chosen
        // skin stays in use.
        FComMod->SetSkin(name);
        try {
            FormSettings().WriteString(RegKeys::MainForm, QStringLiteral("SkinName"), name);
        } catch (const ERegistryException& e) {
            zk::showError(e.message());
        }
    });
}

void TMainForm::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    FStatusTypeButton = new QToolButton(bar);
    FStatusTypeButton->setObjectName(QStringLiteral("StatusPanel0"));
    // The button takes its text and enabled state from the action, so the code below changes the
    // action and never the button's text.
    FStatusTypeButton->setDefaultAction(Action(QStringLiteral("ActStatusType")));
    FStatusTypeButton->setAutoRaise(true);
    bar->addWidget(FStatusTypeButton);
    // Position 0 belongs to the button, which is no label. Loops over FPanels therefore start at
    // 1, and StatusPanelText answers index 0 from the action.
    FPanels[0] = nullptr;
    // Label 1 holds the date or mode, 2 to 4 hold the amounts and are aligned to the right, and 5
    // holds messages. Label 5 alone has a stretch factor, so it takes the width that the others
    // leave.
    for (int i = 1; i <= 5; ++i) {
        auto* l = new QLabel(bar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFrameShape(i < 5 ? QFrame::StyledPanel : QFrame::NoFrame);
        l->setAlignment(i >= 2 && i <= 4 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        FPanels[std::size_t(i)] = l;
        bar->addWidget(l, i == 5 ? 1 : 0);
    }
    // The same red palette serves the message label and the backup notice below.
    QPalette red = FPanels[5]->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    FPanels[5]->setPalette(red);
    // Shown for a moment when an automatic backup failed. It floats over the
    // window, since the backup at the program's end runs with the status
    // bar already hidden.
    FLbAutoBackError = new QLabel(QStringLiteral("自動バックアップは失敗しました。"), this);
    FLbAutoBackError->setObjectName(QStringLiteral("LbAutoBackError"));
    FLbAutoBackError->setPalette(red);
    FLbAutoBackError->setAutoFillBackground(true);
    FLbAutoBackError->setFrameShape(QFrame::Box);
    FLbAutoBackError->setMargin(8);
    FLbAutoBackError->hide();
}

// Does nothing until buildStatusBar has created the label. The position is worked out anew at each
// showing, since the window may have been resized in between.
void TMainForm::ShowAutoBackError(bool Show)
{
    if (!FLbAutoBackError) return;
    if (Show) {
        // The label must have its final size before it is centred. In a window 800 wide, a label
        // 300 wide goes to x = 250.
        FLbAutoBackError->adjustSize();
        FLbAutoBackError->move((width() - FLbAutoBackError->width()) / 2,
                               (height() - FLbAutoBackError->height()) / 2);
        // The label is a plain child of the window, so it has to be lifted above its siblings to
        // be seen.
        FLbAutoBackError->raise();
    }
    FLbAutoBackError->setVisible(Show);
}

void TMainForm::buildExportMenus()
{
    // The three menus share the same action objects. What tells them apart is the number 1 to 3
    // noted when a menu opens, which exportGrid later uses to pick the grid.
    for (int i = 0; i < 3; ++i) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("PopupMenuExport%1").arg(i + 1));
        for (const TExportCommand& c : kExportCommands) menu->addAction(Action(QString::fromLatin1(c.name)));
        menu->addSeparator();
        menu->addAction(Action(QStringLiteral("ActCsv")));
        const int index = i + 1;
        // Runs before the menu appears. The number must be stored first, because exportGrid in the
        // next step depends on it. The enabled states are set anew at each opening since another
        // menu, with another grid, may have set them last.
        connect(menu, &QMenu::aboutToShow, this, [this, index] {
            FExportPopupIndex = index;
            if (QAbstractItemView* grid = exportGrid()) {
                const bool rows = grid->model() && grid->model()->rowCount() > 0;
                for (const TExportCommand& c : kExportCommands) Action(QString::fromLatin1(c.name))->setEnabled(rows);
            }
        });
        FExportMenus[std::size_t(i)] = menu;
    }
}

void TMainForm::buildMdiMenu()
{
    QMenu* window = menuBar()->addMenu(QStringLiteral("ウィンドウ(&W)"));
    for (const char* name : {"WindowClose1", "WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1",
                             "WindowMinimizeAll1", "WindowArrange1"})
        window->addAction(Action(QString::fromLatin1(name)));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&Z)"));
    tools->addAction(Action(QStringLiteral("ActCalc")));
    tools->addAction(Action(QStringLiteral("ActMemo")));
    tools->addAction(Action(QStringLiteral("ActHimoku")));
    tools->addAction(Action(QStringLiteral("HelpContents1")));

    // Alt + letter, only in the MDI view style.
    const struct {
        Qt::Key key;
        const char* action;
    } keys[] = {
        {Qt::Key_C, "ActCalc"},     {Qt::Key_D, "ActDiary"},    {Qt::Key_G, "ActGraph"},
        {Qt::Key_H, "HelpContents1"}, {Qt::Key_K, "ActKouza"},  {Qt::Key_L, "ActNenSyusi"},
        {Qt::Key_M, "ActKanri"},    {Qt::Key_N, "ActIri"},      {Qt::Key_O, "ActMemo"},
        {Qt::Key_Q, "ActTyusyutu"}, {Qt::Key_R, "ActReserve"},  {Qt::Key_S, "ActDeru"},
        {Qt::Key_T, "ActTutyo"},    {Qt::Key_Y, "ActYosan"},
    };
    // The keys are separate shortcut objects and not shortcuts of the actions, so they do not
    // consult the action's state by themselves. The handler does this before it triggers, which
    // keeps a hidden or disabled command out of reach of its key.
    for (const auto& k : keys) {
        auto* s = new QShortcut(QKeySequence(Qt::ALT | k.key), this);
        s->setEnabled(::MdiMode);
        const QString name = QString::fromLatin1(k.action);
        connect(s, &QShortcut::activated, this, [this, name] {
            if (!::MdiMode) return;
            QAction* a = Action(name);
            if (a && a->isVisible() && a->isEnabled()) a->trigger();
        });
    }
}

// Index counts from 1, as in the menus' object names, while the array counts from 0. An index
// outside 1 to 3 gives null.
QMenu* TMainForm::ExportPopupMenu(int Index) const
{
    if (Index < 1 || Index > 3) return nullptr;
    return FExportMenus[std::size_t(Index - 1)];
}

// Picks the grid from the current frame and the number of the export menu opened last. The result
// can be null, and callers must check it.
QAbstractItemView* TMainForm::exportGrid() const
{
    if (!FCurrentFrame) return nullptr;
    switch (FExportPopupIndex) {
    case 1: return FCurrentFrame->ExportGrid1();
    case 2: return FCurrentFrame->ExportGrid2();
    case 3: return FCurrentFrame->ExportGrid3();
    default: return nullptr;
    }
}

void TMainForm::RunGridExport(TGridExportFormat Format)
{
    QAbstractItemView* grid = exportGrid();
    // Repeats the menu's check for rows, because the frame or its data may differ from what was
    // there when the menu opened. It also ensures the model that shownColumns and the export table
    // need.
    if (!grid || !grid->model() || grid->model()->rowCount() == 0) return;
    const TGridExportFormatInfo& info = GridExportFormatInfo(Format);
    const QString filter = QtFileDialogFilter(info.Filter);
    // The service, when set, takes the place of the file dialog. From either source an empty name
    // means that the user cancelled.
    QString file = FServices.SaveFileDialog
                       ? FServices.SaveFileDialog(info.Caption, filter, info.DefaultExt)
                       : QFileDialog::getSaveFileName(this, info.Caption, QString(), filter);
    if (file.isEmpty()) return;
    // The extension is added just when the name has none: "report" gets the format's default,
    // while "report.txt" stays as typed. DefaultExt is appended as it is, so it has to bring its
    // own dot.
    if (QFileInfo(file).suffix().isEmpty()) file += info.DefaultExt;
    try {
        // The columns are passed in their shown order, so the file matches the grid on the screen,
        // without its hidden columns.
        TItemModelExportTable table(*grid->model(), shownColumns(grid));
        // An empty result means that nothing is announced as saved.
        if (!SaveGridExport(Format, table, file).isEmpty()) zk::showMessage(QStringLiteral("保存しました。"));
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

// ---------------------------------------------------------------------------
// Status bar

void TMainForm::ClearStatusTotal()
{
    QAction* type = Action(QStringLiteral("ActStatusType"));
    type->setText(OfflineCaption);
    type->setEnabled(false);
    for (int i = 1; i <= 4; ++i) FPanels[std::size_t(i)]->clear();
    FLastTotalTime = QDateTime();
}

// Holds back the totals until ResumeStatusTotal. Calls to CalcStatusTotal in between return at
// once. This is a plain switch and not a counter, so the first resume ends the pause whatever the
// number of suspends.
void TMainForm::SuspendStatusTotal()
{
    FStatusTotalSuspended = true;
}

void TMainForm::ResumeStatusTotal()
{
    FStatusTotalSuspended = false;
    // Computes nothing itself: it clears the time, so the old figures no longer count as current,
    // and raises the flag that asks for a new calculation.
    FLastTotalTime = QDateTime();
    StatusTotalFlag = true;
}

void TMainForm::CalcStatusTotal()
{
    // The flag stays up so that the resume's pass computes them.
    if (FStatusTotalSuspended) return;
    // Lowered before the checks below, so a pass that cannot compute does not ask for itself
    // again; something has to raise the flag anew.
    StatusTotalFlag = false;
    if (FStarting || FDatMod.InterBase()) return;
    const QDate today = QDate::currentDate();
    QAction* type = Action(QStringLiteral("ActStatusType"));
    // The button and the date panel are set before the checks for visibility and connection, so
    // they are right even when the amounts are not computed.
    type->setText(FAllDataMode ? QStringLiteral("全て") : QStringLiteral("現在"));
    type->setEnabled(true);
    FPanels[1]->setText(FAllDataMode ? QStringLiteral("入力済み全データ")
                                     : today.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 時点"));
    if (!isVisible() || QCoreApplication::closingDown() || !FDatMod.DataBaseConnected()) return;
    // The figures are still good if they were computed no earlier than the last change to the
    // data. Anything else that alters them, such as the mode or the reserve switch, has to clear
    // FLastTotalTime first.
    if (FLastTotalTime.isValid() && FLastTotalTime >= FDatMod.LastUpdateTime()) return;
    // The time is taken before the query. A change made while it runs is then later than this time
    // and leads to a new calculation. A query that fails is also not repeated until the data
    // changes or the time is cleared.
    FLastTotalTime = QDateTime::currentDateTime();
    TStatusTotalOptions o;
    o.AllData = FAllDataMode;
    o.IncludeReserved = CommonState().IncludeReseved();
    o.TokubetuShow = CommonState().TokubetuShow();
    o.Today = today;
    try {
        const TStatusPanelTexts t = StatusPanelTexts(QueryStatusTotals(FDatMod.MainConnection(), o), FAllDataMode, today);
        FPanels[2]->setText(t.Asset);
        FPanels[3]->setText(t.Liability);
        FPanels[4]->setText(t.Net);
        QPalette pal = FPanels[4]->palette();
        // The normal colour is set explicitly, because the label would otherwise keep the red of
        // an earlier negative amount.
        pal.setColor(QPalette::WindowText, t.NetNegative ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        FPanels[4]->setPalette(pal);
    } catch (const zk::Exception& e) {
        // Work of the idle loop: it must not raise a box on every pass.
        FPanels[2]->clear();
        FPanels[3]->clear();
        FPanels[4]->clear();
        ShowMessagePanel(QStringLiteral("合計を計算できませんでした。") + e.message());
    }
}

QString TMainForm::StatusPanelText(int Index) const
{
    if (Index == 0) return Action(QStringLiteral("ActStatusType"))->text();
    if (Index < 1 || Index > 5) return {};
    return FPanels[std::size_t(Index)]->text();
}

QColor TMainForm::NetPanelColor() const
{
    return FPanels[4]->palette().color(QPalette::WindowText);
}

void TMainForm::ShowMessagePanel(const QString& Text)
{
    FPanels[5]->setText(Text);
}

void TMainForm::ClearMessagePanel()
{
    FPanels[5]->clear();
}

// ---------------------------------------------------------------------------
// Caption, font, panels

void TMainForm::SetDataCaption(const QString& Text)
{
    setWindowTitle(MakeDataCaption(AppTitle, Text));
}

void TMainForm::SaveFormPos(const QString& Section)
{
    SaveFormPlacement(*this, Section, FormSettings());
}

void TMainForm::setFontLayout()
{
    // Can be called before the panel exists. The status bar, used without a check further down,
    // must be built by the time the panel is there.
    if (!FPnlTopMenu) return;
    SetBarManagerFont(this, font());
    if (FRibbon) FRibbon->setFont(font());
    QFont small = font();
    // One point smaller than the window font but at least 1, so 9 gives 8 and 1 stays 1.
    small.setPointSize(std::max(1, font().pointSize() - 1));
    const QFontMetrics sm(small);
    // Both buttons get the size of the caption plus padding. If it measures 24 by 14 pixels, a
    // button is 40 by 22, and the panel below becomes 84 by 22.
    const QSize button(sm.horizontalAdvance(QStringLiteral("特別")) + 4 + 12, sm.height() + 4 + 4);
    for (QToolButton* b : {FBtnReserve, FBtnTokubetu}) {
        b->setFont(small);
        b->setFixedSize(button);
    }
    FPnlTopMenu->setFixedSize(button.width() * 2 + 4, button.height());

    // The minimum widths are measured from sample texts in the current font, so changing amounts
    // of ordinary length do not shift the panels. Longer text can still widen a panel.
    const QFontMetrics fm(statusBar()->font());
    FStatusTypeButton->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("現在")) + 5 + 12);
    FPanels[1]->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("2013年1月10日現在")) + 5);
    const int amount = fm.horizontalAdvance(QStringLiteral("資産計　111,111,111円")) + 5;
    for (int i = 2; i <= 4; ++i) FPanels[std::size_t(i)]->setMinimumWidth(amount);
}

void TMainForm::PlaceTopMenuPanel()
{
    // The page control keeps its corner widget at the right end of the tab
    // row; setting it again would hide it.
    if (FPageControl && FPageControl->cornerWidget(Qt::TopRightCorner) != FPnlTopMenu)
        FPageControl->setCornerWidget(FPnlTopMenu, Qt::TopRightCorner);
}

void TMainForm::ShowTopMenuPanel()
{
    if (::MdiMode) return;
    FPnlTopMenu->show();
    FPnlTopMenu->raise();
    PlaceTopMenuPanel();
}

// X and Y are in the coordinates of Control, or of the main window when Control is null, because
// the label becomes its child. The label sits with its lower edge at Y and a third of its width to
// the left of X: 90 by 20 at (100, 50) goes to (70, 30).
void TMainForm::ShowHinmeiLabel(QWidget* Control, int X, int Y, const QString& Text)
{
    FHinmeiLabel->setParent(Control ? Control : this);
    FHinmeiLabel->setText(Text);
    FHinmeiLabel->adjustSize();
    FHinmeiLabel->move(X - FHinmeiLabel->width() / 3, Y - FHinmeiLabel->height());
    // Needed at each call, since setParent hides a widget.
    FHinmeiLabel->show();
    FHinmeiLabel->raise();
    // A further call starts the 1500 milliseconds again, so the newest text gets its full time.
    FHintTimer->start(1500);
}

void TMainForm::SetRibbonStyle(const QString& SkinName, bool Native)
{
    if (!FSkinGallery) return;
    // Here the gallery follows a skin set elsewhere. Without the blocker its signal would apply
    // the skin again and write it to the settings.
    const QSignalBlocker block(FSkinGallery);
    FSkinGallery->setCurrentText(Native ? QStringLiteral("Native") : SkinName);
}

void TMainForm::ApplyAllBtnShow()
{
    // A frame that has not been opened, or that lacks the interface, yields null from the cast and
    // is passed over.
    for (int kind : {fkIri, fkDeru, fkKouza})
        if (auto* e = dynamic_cast<IEntryFrameInterface*>(FindFrame(kind))) e->SetAllBtnShow();
}

// Changes the marks without running the switches' handlers, as those listen to triggered, which
// setChecked does not emit.
void TMainForm::CheckShowActions(bool Reserved, bool Tokubetu)
{
    Action(QStringLiteral("ActShowReserve"))->setChecked(Reserved);
    Action(QStringLiteral("ActTokubetu"))->setChecked(Tokubetu);
}

// Works out visibility and availability separately: visibility depends on the kind and the account
// setting, availability on the connection, the rescue mode and the database type.
void TMainForm::updateActionStates()
{
    const bool connected = FDatMod.DataBaseConnected();
    // The database type is asked for just when there is a connection.
    const bool interBase = connected && FDatMod.InterBase();
    const bool kouza = CommonState().KouzaUse();
    for (int kind = 1; kind <= FrameKindCount; ++kind) {
        QAction* a = Action(FrameKindInfo(kind)->ActionName);
        a->setVisible(ScreenActionVisible(kind, kouza));
        a->setEnabled(connected && !FRescue && !(interBase && ActionsDisabledOnInterBase().contains(a->objectName())));
    }
    Action(QStringLiteral("ActShowReserve"))->setEnabled(connected);
    Action(QStringLiteral("ActTokubetu"))->setEnabled(connected);
    // The switches show the state the book's settings were loaded with.
    if (connected) CheckShowActions(CommonState().IncludeReseved(), CommonState().TokubetuShow());
    Action(QStringLiteral("ActHimoku"))->setEnabled(connected);
    QAction* memo = Action(QStringLiteral("ActMemo"));
    // The memo is also unavailable while the data management screen is current. Without a frame
    // the kind counts as 0, which matches no screen.
    memo->setEnabled(connected && !interBase && (FCurrentFrame ? FCurrentFrame->property("Tag").toInt() : 0) != fkDataKanri);
    if (FCurrentFrame) Action(QStringLiteral("ActPrint"))->setEnabled(FCurrentFrame->CanPrint());
}

// ---------------------------------------------------------------------------
// Keyboard, help cursor and the input assistant

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && InHelpCursorMode(this)) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The watched object may be any child with its own coordinates, so the point goes through
        // the global position into those of the main window.
        const QPoint at = mapFromGlobal(me->globalPosition().toPoint());
        ShowHelpAtPoint(this, at);  // leaves the mode first
        Action(QStringLiteral("ActClickHelp"))->setChecked(false);
        // The click is used up here, so the control under the cursor does not react to it.
        return true;
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab && FSelecter &&
        FSelecter->isVisible() && CommonState().UseSelecter()) {
        auto* target = dynamic_cast<ISelecterInterface*>(FCurrentFrame);
        QWidget* focus = QApplication::focusWidget();
        if (target && focus) {
            // From inside the assistant, Tab first offers the focus to the service. If that
            // declines, the focus goes to the frame's target, whose answer decides whether the key
            // counts as handled.
            if (FSelecter->isAncestorOf(focus) || focus == FSelecter) {
                if (FServices.TryFocusFukuHinmei && FServices.TryFocusFukuHinmei(FSelecter)) return true;
                return target->FocusSelecterTarget();
            }
            // An assistant embedded in a dialog of its own (the prepaid purchase)
            // sits beside the dialog's fields: Tab there walks the dialog's fields
            // and does not move into the assistant, which would only send it back.
            const QWidget* home = FSelecter->window();
            const bool embedded = home != this && home != FSelecter.data();
            // The way in is open just from the frame's target field. Tab in other fields falls
            // through to the ordinary handling below.
            if (!embedded && target->IsSelecterTargetFocused()) {
                FSelecter->activateWindow();
                FSelecter->setFocus();
                if (FServices.FocusActivePage) FServices.FocusActivePage(FSelecter);
                return true;
            }
        }
    }
    return TCommonForm::eventFilter(watched, e);
}

void TMainForm::SelecterFocusRequest(bool ToSelecter)
{
    if (ToSelecter) {
        if (FSelecter) {
            FSelecter->activateWindow();
            FSelecter->setFocus();
        }
        return;
    }
    // The way back: the window has to be active before the frame's field can receive the keyboard.
    activateWindow();
    if (auto* s = dynamic_cast<ISelecterInterface*>(FCurrentFrame)) s->FocusSelecterTarget();
}
