#pragma once
// The memo pad "メモ帳": named rich-text memos of the open book, one tab per
// memo, kept in table MEMORANDUM. The main window makes it on "メモ" and asks
// it to save when the program ends. The memo shown last is shown again
// when the pad is reopened during the run.
#include "ClientDataSet.h"
#include "Provider.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QTabBar;
class TDatMod;
struct TMainFormServices;
namespace zk::dayinfo {
class TFrameRichEditor;
}

// The DATANO of the memo shown last in this run (0 at start).
int& LastMemoNo();

class TFormMemoRandum : public QMainWindow {
    Q_OBJECT
public:
    TFormMemoRandum(TDatMod& dm, QWidget* parentForm);
    ~TFormMemoRandum() override;

    // Writes the memo's pending changes; false while changes wait after a
    // failed save (the failure was shown) or when the write failed.
    bool SaveMemo();
    void LoadTabs();
    void ShowMemo(int dataNo);
    void NewMemo();
    // "保存", "メモ追加", "名称変更", "メモ削除", "編集ツール".
    void ActSaveExecute();
    void ActAddExecute();
    void ActRenameExecute();
    void ActDeleteExecute();
    void ActToolExecute();
    // The user's switch to a tab; false when refused (the tab stays).
    bool SelectTab(int index);
    bool SaveFailed() const { return FSaveFailed; }
    bool HasPending();

    QTabBar* TabCtrl() const { return m_tabs; }
    zk::dayinfo::TFrameRichEditor* FrRichEdit() const { return m_rich; }
    zk::ds::TClientDataSet& MemoRandumClt() { return m_clt; }
    QAction* Act(const QString& name) const;
    QString StatusText() const;
    // The rename's input box: (title, prompt, preset) -> text, nullopt when
    // cancelled; a box of at most 20 characters unless a test sets it.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> OnInputText;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool applyMemo();
    void loadEditor();
    void tabChanged();
    void updateActions();
    int tabDataNo(int index) const;

    TDatMod& m_dm;
    zk::ds::TClientDataSet m_clt;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;
    bool FSaveFailed = false;
    bool m_tabsBusy = false;
    int m_shownIndex = -1;
    QTabBar* m_tabs = nullptr;
    zk::dayinfo::TFrameRichEditor* m_rich = nullptr;
    QLabel* m_status = nullptr;
};

// The main window's "メモ" window and its save at program end.
void InstallMemoServices(TDatMod& dm, TMainFormServices& services);
