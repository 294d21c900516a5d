#pragma once
// Actions on the dataset of a data source, for the record buttons of the
// editing windows: save all changes, discard them, revert the current
// record, delete with a confirmation, undo the last change, copy and paste
// placeholders, and append at the end.
//
// An action follows its source: whenever the dataset opens, closes, changes
// rows or state (or goes away), UpdateTarget sets the enabled state. Every
// trigger runs Execute: without a dataset the action only disables itself;
// otherwise the window's own OnExecute handler runs when assigned, else
// ExecuteTarget. A failure of either is shown to the user through the
// prompt (a silent EAbort is dropped); ExecuteTarget itself raises, for
// callers that run it directly.
#include "DataSource.h"

#include <QAction>

#include <functional>

class TDataSetAction : public QAction {
    Q_OBJECT
public:
    explicit TDataSetAction(QObject* parent = nullptr);
    ~TDataSetAction() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    // The source's dataset, or nullptr.
    zk::ds::TClientDataSet* DataSet() const { return m_link.DataSet(); }

    // Sets the enabled state from the dataset (none disables).
    virtual void UpdateTarget(zk::ds::TClientDataSet* dataSet) = 0;
    virtual void ExecuteTarget(zk::ds::TClientDataSet& dataSet) = 0;

    // UpdateTarget on the current dataset.
    void Update();
    // What a trigger does; true when it ran without a failure.
    bool Execute();

    // Replaces ExecuteTarget.
    std::function<void(TDataSetAction& sender)> OnExecute;

private:
    class Link : public TDataLink {
    public:
        explicit Link(TDataSetAction& a) : m_action(a) {}

    protected:
        void ActiveChanged() override { m_action.Update(); }
        void DataSetChanged() override { m_action.Update(); }
        void EditingChanged() override { m_action.Update(); }

    private:
        TDataSetAction& m_action;
    };
    Link m_link{*this};
};

// Writes every change of the change log through the dataset's provider.
// A row that fails fails the whole apply: the provider's work is rolled
// back (the caller's transaction as well, when the provider runs in one),
// nothing is merged, the change log keeps every change, and the row's error
// is raised (shown when the user triggered the action).
class TDataSetApplyUpdates : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Discards every change of the change log.
class TDataSetCancelUpdates : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Brings the current record back to what it was when read.
class TDataSetRevertRecord : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Asks "レコードを削除してもよいですか？" (OK / Cancel) and deletes the current
// record unless Cancel is chosen.
class TDataSetConfirmDelete : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Undoes the latest change, moving to its row.
class TDataSetUndo : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Enabled with a current record; the window's OnExecute does the copying.
class TDataSetCopy : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Enabled on a modifiable dataset; the window's OnExecute does the pasting.
class TDataSetPaste : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Moves to the last record and appends one. Disabled at the end of the
// dataset (an empty dataset counts as at its end).
class TDataSetAppend : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Posts the pending edit; enabled while the dataset is in edit or insert state.
class TDataSetPost : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Cancels the pending edit; enabled while the dataset is in edit or insert state.
class TDataSetCancel : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Moves to the previous record; disabled at the beginning of the dataset.
class TDataSetPrior : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};

// Moves to the next record; disabled at the end of the dataset.
class TDataSetNext : public TDataSetAction {
    Q_OBJECT
public:
    using TDataSetAction::TDataSetAction;
    void UpdateTarget(zk::ds::TClientDataSet* dataSet) override;
    void ExecuteTarget(zk::ds::TClientDataSet& dataSet) override;
};
