/*
 * Shows memos as tabs above one rich-text editor and keeps them in the MEMORANDUM table. The
 * client data set m_clt holds just the row of the shown memo, and each tab carries its DATANO.
 * Choosing another tab, adding a memo or closing the window first runs SaveMemo, which moves the
 * editor text into the row and has applyMemo write the pending changes in one transaction.
 * m_tabsBusy mutes the tab signal while code changes the bar, and m_shownIndex tells which tab the
 * row belongs to. A failed write sets FSaveFailed, which stops further saves until a memo is
 * loaded or created.
 */
#include "FormMemoRandum.h"

#include "CommonState.h"
#include "DBUtility.h"
#include "DatMod.h"
#include "DiaryList.h"
#include "FormPlacement.h"
#include "BarHelpRoutines.h"
#include "FormRoutines.h"
#include "FrameRichEditor.h"
#include "MainFormServices.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// A memo marked DELETED gives no row here, so ShowMemo treats it just like one that is not in the
// table.
const QString kMemoSelect = QStringLiteral("SELECT * FROM MEMORANDUM WHERE DATANO = :DATANO AND DELETED = False");
const QString kMemoConflict =
    QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました。\r\n画面をリフレッシュしてやり直してください。");
constexpr TTableNo kMemoTable = 16;
}  // namespace

// The number outlives the window: tabChanged and NewMemo store it, and LoadTabs picks the tab with
// it when the window is opened again. It starts at 0 and lasts as long as the process.
int& LastMemoNo()
{
    static int no = 0;
    return no;
}

TFormMemoRandum::TFormMemoRandum(TDatMod& dm, QWidget* parentForm) : QMainWindow(parentForm, Qt::Window), m_dm(dm)
{
    // The object name is also passed to RestoreFormPlacement and SaveFormPlacement, so both work
    // with the same key.
    setObjectName(QStringLiteral("FormMemoRandum"));
    setWindowTitle(QStringLiteral("メモ帳"));
    // An accepted close deletes the window, so a pointer kept from CreateMemo must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 520);
    m_prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_prv->SetUpdateTableName(QStringLiteral("MEMORANDUM"));
    // Replaces the provider's own statement for modified rows. Setting applied at the end tells
    // the provider that the row is done.
    m_prv->BeforeUpdateRecord = [this](zk::ds::TDeltaDataSet& delta, zk::ds::TUpdateKind kind, bool& applied) {
        if (kind != zk::ds::TUpdateKind::ukModify) return;  // inserts are the provider's
        zk::db::Query& q = m_dm.ApplySql();
        q.setSql(QStringLiteral("UPDATE MEMORANDUM SET TITLE = :TITLE, MEMORANDUM = :MEMORANDUM, DELETED = :DELETED,"
                                " UPDATEUSER = :UPDATEUSER, UPDATETIME = :UPDATETIME WHERE DATANO = :DATANO"));
        q.param(QStringLiteral("TITLE")).setValue(delta.FieldByName(QStringLiteral("TITLE")).Value());
        const QVariant memo = delta.FieldByName(QStringLiteral("MEMORANDUM")).Value();
        if (memo.isNull()) q.param(QStringLiteral("MEMORANDUM")).clear();
        else q.param(QStringLiteral("MEMORANDUM")).setBytes(memo.toByteArray());
        // A deletion arrives here as a modify too, because ActDeleteExecute sets the flag and
        // keeps the row.
        q.param(QStringLiteral("DELETED")).setBool(delta.FieldByName(QStringLiteral("DELETED")).Value().toBool());
        q.param(QStringLiteral("UPDATEUSER")).setValue(delta.FieldByName(QStringLiteral("UPDATEUSER")).Value());
        q.param(QStringLiteral("UPDATETIME")).setValue(delta.FieldByName(QStringLiteral("UPDATETIME")).Value());
        q.param(QStringLiteral("DATANO")).setInt(delta.FieldByName(QStringLiteral("DATANO")).AsInteger());
        // DATANO is the whole condition, so a count other than 1 means the row was not found. The
        // throw takes applyMemo into its rollback.
        if (q.execute() != 1) throw MakeUpdateConflictError(zk::Exception(QStringLiteral("Update failed. Found 0 records")));
        applied = true;
    };
    // applyMemo doesn't look at the result of ApplyUpdates, so an update error has to reach it as
    // an exception.
    m_prv->OnUpdateError = [](zk::ds::TDeltaDataSet&, const zk::Exception& error, zk::ds::TUpdateKind,
                              zk::ds::TResolverResponse&) { RaiseUpdateError(error); };
    m_clt.SetName(QStringLiteral("MemoRandumClt"));
    m_clt.SetProvider(m_prv.get());

    auto* bar = addToolBar(QStringLiteral("main"));
    bar->setObjectName(QStringLiteral("BarMemo"));
    const auto action = [&](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        // Act finds the action by this name, and updateActions uses the result without a null
        // check; a name changed here must change there as well.
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    bar->addAction(action("ActSave", QStringLiteral("保存"), [this] { ActSaveExecute(); }));
    bar->addAction(action("ActAdd", QStringLiteral("メモ追加"), [this] { ActAddExecute(); }));
    QAction* tool = action("ActTool", QStringLiteral("編集ツール"), [this] { ActToolExecute(); });
    tool->setCheckable(true);
    bar->addAction(tool);
    // Rename is not on the toolbar; it is offered in the context menu of the tab bar.
    QAction* rename = action("ActRename", QStringLiteral("名称変更"), [this] { ActRenameExecute(); });
    bar->addSeparator();
    bar->addAction(action("ActDelete", QStringLiteral("メモ削除"), [this] { ActDeleteExecute(); }));

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(2, 2, 2, 2);
    m_tabs = new QTabBar(central);
    m_tabs->setObjectName(QStringLiteral("TabCtrl"));
    m_tabs->setExpanding(false);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this, rename](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(rename);
        menu.exec(m_tabs->mapToGlobal(p));
    });
    // The bar has already moved when this signal comes. If the shown memo can't be saved, the bar
    // is put back: with tab 2 shown and tab 4 clicked, a failed save returns the bar to 2, and
    // m_tabsBusy keeps that step from starting another switch.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_tabsBusy) return;
        if (!SelectTab(index)) {
            m_tabsBusy = true;
            m_tabs->setCurrentIndex(m_shownIndex);
            m_tabsBusy = false;
        }
    });
    v->addWidget(m_tabs);
    m_rich = new zk::dayinfo::TFrameRichEditor(central);
    m_rich->SetShowEditControl(false);
    v->addWidget(m_rich, 1);
    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    // The document signals its first edit and each reset of the flag, which keeps ActSave in step
    // with the text.
    connect(m_rich->Editor()->document(), &QTextDocument::modificationChanged, this, [this] { updateActions(); });
    RestoreFormPlacement(*this, objectName());
    // The title prompt is a replaceable function. An empty optional means the user cancelled,
    // which differs from an accepted empty text.
    OnInputText = [this](const QString& title, const QString& prompt, const QString& preset) -> std::optional<QString> {
        QInputDialog dlg(this);
        dlg.setWindowTitle(title);
        dlg.setLabelText(prompt);
        dlg.setTextValue(preset);
        if (auto* e = dlg.findChild<QLineEdit*>()) e->setMaxLength(MemoTitleMaxLength);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        return dlg.textValue();
    };
}

TFormMemoRandum::~TFormMemoRandum() = default;

QAction* TFormMemoRandum::Act(const QString& name) const { return findChild<QAction*>(name); }
QString TFormMemoRandum::StatusText() const { return m_status->text(); }

// An index without a tab gives 0, since its tab data is an invalid QVariant.
int TFormMemoRandum::tabDataNo(int index) const { return m_tabs->tabData(index).toInt(); }

void TFormMemoRandum::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    SetControlHelpContext(this, 10115);
    // The event comes at every show, so the list is read only while the bar has no tabs.
    if (m_tabs->count() == 0) LoadTabs();
}

void TFormMemoRandum::LoadTabs()
{
    // Removing and adding tabs changes the current index, and each change would start a save and a
    // load. The signal stays muted until the list is complete, then tabChanged runs once.
    m_tabsBusy = true;
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    int select = -1;
    try {
        // A transaction that is already open belongs to the caller, so only one started here is
        // committed here.
        const bool own = !m_dm.InTransaction();
        if (own) m_dm.StartTransaction();
        zk::db::Query& q = m_dm.UniDirectionSql();
        q.setSql(QStringLiteral("SELECT DATANO, TITLE FROM MEMORANDUM WHERE DELETED = False ORDER BY DATANO"));
        q.open();
        while (q.next()) {
            const int no = q.field(0).asVariant().toInt();
            const int i = m_tabs->addTab(q.field(1).asVariant().toString());
            m_tabs->setTabData(i, no);
            if (no == LastMemoNo()) select = i;
        }
        q.close();
        if (own && m_dm.InTransaction()) m_dm.Commit();
    } catch (const std::exception& e) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        ShowExceptionDlg(e);
    }
    // With no match for the last memo, select stays -1 and the bar keeps the first tab, which
    // became current when it was added.
    if (select >= 0) m_tabs->setCurrentIndex(select);
    m_tabsBusy = false;
    tabChanged();
}

// Brings the row and the editor in line with the bar's current tab, without saving; the caller
// must have saved or dropped the old memo. An empty bar gets a new memo, so there is a tab to work
// in.
void TFormMemoRandum::tabChanged()
{
    if (m_tabs->count() > 0) {
        m_shownIndex = m_tabs->currentIndex();
        ShowMemo(tabDataNo(m_shownIndex));
        LastMemoNo() = tabDataNo(m_shownIndex);
    } else {
        NewMemo();
    }
    updateActions();
}

bool TFormMemoRandum::SelectTab(int index)
{
    if (index == m_shownIndex) return true;
    if (!SaveMemo()) return false;
    // When the tab signal led here, the bar is already at index; a direct call still has to move
    // it.
    if (m_tabs->currentIndex() != index) {
        m_tabsBusy = true;
        m_tabs->setCurrentIndex(index);
        m_tabsBusy = false;
    }
    tabChanged();
    return true;
}

// Replaces the row in m_clt, so unsaved changes of the previous memo are lost unless SaveMemo ran
// before.
void TFormMemoRandum::ShowMemo(int dataNo)
{
    TWaitCursor wait;
    m_clt.Close();
    m_clt.SetCommandText(kMemoSelect);
    m_clt.ClearParams();
    m_clt.SetParam(QStringLiteral("DATANO"), dataNo);
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    m_clt.Open();
    if (own && m_dm.InTransaction()) m_dm.Commit();
    FSaveFailed = false;
    loadEditor();
    if (m_clt.IsEmpty()) {
        m_status->clear();
        zk::prompt().ask(kMemoConflict, zk::MsgType::Error, {zk::MsgButton::OK}, zk::MsgButton::OK);
        // The flag disables saving, adding, renaming and deleting for the missing memo. As nothing
        // is pending, SaveMemo still returns true and the user can go to another tab.
        FSaveFailed = true;
    } else {
        m_status->setText(QLocale::c().toString(m_clt.FieldByName(QStringLiteral("UPDATETIME")).AsDateTime(),
                                                QStringLiteral("最終更新日時　yyyy年M月d日 h:mm:ss")));
    }
    updateActions();
}

void TFormMemoRandum::loadEditor()
{
    m_rich->Editor()->clear();
    m_rich->SetReadOnly(false);
    m_rich->SetDiaryFont();
    if (m_clt.Active() && !m_clt.IsEmpty()) {
        const QByteArray data = m_clt.FieldByName(QStringLiteral("MEMORANDUM")).AsBytes();
        if (!data.isEmpty()) m_rich->LoadFromStream(data);
    } else {
        m_rich->SetReadOnly(true);
    }
    // Must come last: clearing and loading can mark the document modified, and SaveMemo would then
    // write a memo nobody edited.
    m_rich->SetModified(false);
}

// Creates the memo in the tab bar and in m_clt; the table gets it with the next SaveMemo. Number
// 7, for example, gives the title "メモ7".
void TFormMemoRandum::NewMemo()
{
    m_tabsBusy = true;
    const int no = m_dm.GetAutoIncNo(kMemoTable);
    const QString title = QStringLiteral("メモ%1").arg(no);
    const int i = m_tabs->addTab(title);
    m_tabs->setTabData(i, no);
    m_tabs->setCurrentIndex(i);
    m_shownIndex = i;
    m_tabsBusy = false;
    m_clt.Close();
    m_clt.SetCommandText(kMemoSelect);
    m_clt.ClearParams();
    m_clt.SetParam(QStringLiteral("DATANO"), no);
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    // Opening with the new number is expected to find no row; it gives m_clt the columns that
    // Append needs.
    m_clt.Open();
    if (own && m_dm.InTransaction()) m_dm.Commit();
    m_clt.Append();
    m_clt.FieldByName(QStringLiteral("DATANO")).SetValue(no);
    m_clt.FieldByName(QStringLiteral("TITLE")).SetValue(title);
    m_clt.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    m_clt.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(UpdateUserName);
    m_clt.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
    m_clt.Post();
    FSaveFailed = false;
    LastMemoNo() = no;
    loadEditor();
    updateActions();
}

// Changes can wait in three places: text in the editor, a row still being edited, and posted
// changes not yet applied.
bool TFormMemoRandum::HasPending()
{
    if (m_rich->Modified()) return true;
    if (!m_clt.Active()) return false;
    return m_clt.State() != zk::ds::TDataSetState::dsBrowse || m_clt.ChangeCount() > 0;
}

bool TFormMemoRandum::SaveMemo()
{
    // After a failed save the changes wait; a vanished memo with nothing
    // pending lets the user move on.
    if (FSaveFailed) return !HasPending();
    if (!m_clt.Active() || m_clt.IsEmpty()) return true;
    TWaitCursor wait;
    try {
        if (m_rich->Modified()) {
            m_clt.Edit();
            m_clt.FieldByName(QStringLiteral("MEMORANDUM")).SetValue(m_rich->SaveToStream());
            m_clt.Post();
            // The text is now in the change log, so clearing the flag loses nothing: if the write
            // fails, ChangeCount still reports it.
            m_rich->SetModified(false);
        } else {
            m_clt.CheckBrowseMode();
        }
        if (m_clt.ChangeCount() == 0) return true;
        return applyMemo();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return false;
    }
}

// Writes the change log of m_clt to the database. On failure it rolls back, shows the error and
// leaves the changes in m_clt.
bool TFormMemoRandum::applyMemo()
{
    try {
        m_dm.SetServerTime();
        m_dm.RemakeApplyData(m_clt, kMemoTable, QStringLiteral("DATANO"));
        m_dm.StartTransaction();
        zk::ds::TDeltaDataSet delta = m_clt.Delta();
        m_prv->ApplyUpdates(delta, 0);
        m_dm.Commit();
    } catch (const std::exception& e) {
        // The exception may come from a step before StartTransaction, when there is nothing to
        // roll back.
        if (m_dm.InTransaction()) m_dm.RollBack();
        FSaveFailed = true;
        ShowUpdateError(e);
        updateActions();
        return false;
    }
    // Only after the commit may the changes count as saved. Merged earlier, they would vanish from
    // HasPending although the write failed.
    m_clt.MergeChangeLog();
    if (!m_clt.IsEmpty())
        m_status->setText(QLocale::c().toString(m_clt.FieldByName(QStringLiteral("UPDATETIME")).AsDateTime(),
                                                QStringLiteral("最終更新日時　yyyy年M月d日 h:mm:ss")));
    updateActions();
    return true;
}

void TFormMemoRandum::updateActions()
{
    const bool row = m_clt.Active() && !m_clt.IsEmpty();
    Act(QStringLiteral("ActSave"))
        ->setEnabled(!FSaveFailed && (m_rich->Modified() || (m_clt.Active() && m_clt.ChangeCount() > 0)));
    Act(QStringLiteral("ActAdd"))->setEnabled(!FSaveFailed);
    Act(QStringLiteral("ActRename"))->setEnabled(!FSaveFailed && row);
    Act(QStringLiteral("ActDelete"))->setEnabled(!FSaveFailed && row);
}

void TFormMemoRandum::ActSaveExecute() { SaveMemo(); }

void TFormMemoRandum::ActAddExecute()
{
    if (FSaveFailed) return;
    // NewMemo reloads m_clt, so the shown memo has to be saved first.
    if (SaveMemo()) NewMemo();
}

void TFormMemoRandum::ActToolExecute()
{
    QAction* a = Act(QStringLiteral("ActTool"));
    m_rich->SetShowEditControl(a->isChecked());
}

// Changes the title in m_clt and on the tab at once; the table follows with the next SaveMemo.
void TFormMemoRandum::ActRenameExecute()
{
    if (FSaveFailed || !m_clt.Active() || m_clt.IsEmpty()) return;
    const std::optional<QString> text = OnInputText(QStringLiteral("名称変更"), QStringLiteral("新しい名称を入力してください。"),
                                                    m_clt.FieldByName(QStringLiteral("TITLE")).AsString());
    if (!text) return;
    // Trimming serves the test alone: three spaces are refused, while " A " is kept with its
    // spaces.
    if (text->trimmed().isEmpty()) {
        zk::prompt().ask(QStringLiteral("名称を空にしないでください。"), zk::MsgType::Error, {zk::MsgButton::OK},
                         zk::MsgButton::OK);
        return;
    }
    // The column holds 20 characters; the box takes no more.
    const QString title = text->left(MemoTitleMaxLength);
    m_clt.Edit();
    m_clt.FieldByName(QStringLiteral("TITLE")).SetValue(title);
    m_clt.Post();
    m_tabs->setTabText(m_shownIndex, title);
    updateActions();
}

void TFormMemoRandum::ActDeleteExecute()
{
    if (FSaveFailed || !m_clt.Active() || m_clt.IsEmpty()) return;
    if (zk::prompt().ask(m_tabs->tabText(m_shownIndex) + QStringLiteral(" を削除してよろしいですか？"),
                         zk::MsgType::Warning, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::No) != zk::MsgButton::Yes)
        return;
    m_clt.Edit();
    m_clt.FieldByName(QStringLiteral("DELETED")).SetValue(true);
    m_clt.Post();
    // If the write fails, the tab stays and FSaveFailed is set, so the memo is still shown.
    if (m_clt.ChangeCount() > 0 && !applyMemo()) return;
    // Text typed since the last save is dropped with the memo.
    m_rich->SetModified(false);
    m_tabsBusy = true;
    m_tabs->removeTab(m_shownIndex);
    m_tabsBusy = false;
    // The old index now names another tab or none. tabChanged takes the tab the bar has chosen, or
    // creates a memo if the last one was removed.
    m_shownIndex = -1;
    tabChanged();
}

// A failed save asks whether to close anyway, with No as the default; staying ignores the event
// and skips storing the placement.
void TFormMemoRandum::closeEvent(QCloseEvent* e)
{
    if (!SaveMemo()) {
        // Ending without a user (a signal, the session's end), the memo
        // that could not be saved goes with the window.
        if (!zk::endingUnattended() &&
            zk::prompt().ask(QStringLiteral("終了していいですか？"), zk::MsgType::Error,
                             {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::No) != zk::MsgButton::Yes) {
            e->ignore();
            return;
        }
    }
    SaveFormPlacement(*this, objectName());
    e->accept();
}

void InstallMemoServices(TDatMod& dm, TMainFormServices& services)
{
    // The lambda holds dm by reference, so dm must outlive the services and the windows made from
    // them.
    services.CreateMemo = [&dm](QWidget* parentForm) -> QWidget* { return new TFormMemoRandum(dm, parentForm); };
    services.SaveMemo = [](QWidget* memo) {
        auto* m = qobject_cast<TFormMemoRandum*>(memo);
        // Null or a widget of another class counts as saved, so it doesn't hold up the caller.
        return m ? m->SaveMemo() : true;
    };
}
