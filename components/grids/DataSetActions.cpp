/*
 * Runs dataset commands behind Qt actions and keeps each action's enabled state in step with the
 * dataset it points at. The base class holds the link to the data source; link notifications and
 * the end of each completed Execute lead to Update, which hands the current dataset, possibly
 * null, to the subclass's UpdateTarget. A trigger goes through Execute, which picks the handler or
 * ExecuteTarget and turns dataset exceptions into a message and a false result. The ExecuteTarget
 * overrides don't recheck the conditions that UpdateTarget tests, so code calling them directly
 * must make sure they hold.
 */
#include "DataSetActions.h"

#include "DBNavigator.h"
#include "Prompt.h"
#include "Provider.h"
#include "Transaction.h"

using zk::ds::TClientDataSet;
using zk::ds::TUpdateStatus;

TDataSetAction::TDataSetAction(QObject* parent) : QAction(parent)
{
    // No source is linked yet, so the action stays disabled until an Update finds a usable
    // dataset.
    setEnabled(false);
    connect(this, &QAction::triggered, this, [this] { Execute(); });
}

TDataSetAction::~TDataSetAction() = default;

void TDataSetAction::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
    // Refreshes at once, so the enabled state already matches the new source when this returns.
    Update();
}

void TDataSetAction::Update()
{
    UpdateTarget(DataSet());
}

// Doesn't look at the enabled state, so a direct call runs the command even while the action is
// disabled. Exceptions other than the two caught here pass through and skip the final Update.
bool TDataSetAction::Execute()
{
    TClientDataSet* ds = DataSet();
    if (!ds) {
        setEnabled(false);
        return false;
    }
    bool ok = true;
    try {
        if (OnExecute) OnExecute(*this);
        else ExecuteTarget(*ds);
    } catch (const zk::ds::EAbort&) {
        ok = false;
    } catch (const zk::Exception& e) {
        ok = false;
        zk::showError(e.message());
    }
    // Reached after a handled failure too, because the command may have changed the dataset before
    // it raised.
    Update();
    return ok;
}

namespace {

bool activeWithChanges(const TClientDataSet* ds)
{
    return ds && ds->Active() && ds->ChangeCount() > 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void TDataSetApplyUpdates::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(activeWithChanges(ds));
}

void TDataSetApplyUpdates::ExecuteTarget(TClientDataSet& ds)
{
    // Tolerating failed rows would commit the rows that went through and
    // merge them, while the failed ones stay behind: half a save reported as
    // a save. So no failure is tolerated: the first failed row raises, the
    // provider rolls back what it wrote and nothing is merged.
    zk::ds::TDataSetProvider* provider = ds.Provider();
    zk::db::Transaction* callers = provider ? provider->Transaction() : nullptr;
    // Sampled before the apply, so the handler below rolls back only a transaction that was
    // already active beforehand.
    const bool inCallersTransaction = callers && callers->isActive();
    try {
        ds.ApplyUpdates(0);
    } catch (...) {
        // Rows written before the failure would otherwise stay in the
        // caller's transaction while the change log still holds them, and
        // be written twice by the next apply.
        if (inCallersTransaction && callers->isActive()) {
            // An error from the rollback is swallowed, so that the rethrow below still delivers
            // the row's original error.
            try {
                callers->rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

// ---------------------------------------------------------------------------

void TDataSetCancelUpdates::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(activeWithChanges(ds));
}

void TDataSetCancelUpdates::ExecuteTarget(TClientDataSet& ds)
{
    ds.CancelUpdates();
}

// ---------------------------------------------------------------------------

void TDataSetRevertRecord::UpdateTarget(TClientDataSet* ds)
{
    // Looks at the current record only: pending changes in other rows leave this action disabled.
    setEnabled(ds && ds->Active() && ds->UpdateStatus() != TUpdateStatus::usUnmodified);
}

void TDataSetRevertRecord::ExecuteTarget(TClientDataSet& ds)
{
    ds.RevertRecord();
}

// ---------------------------------------------------------------------------

void TDataSetConfirmDelete::UpdateTarget(TClientDataSet* ds)
{
    // An empty dataset has no record to delete, so being modifiable is not enough.
    setEnabled(ds && ds->Active() && ds->CanModify() && !ds->IsEmpty());
}

void TDataSetConfirmDelete::ExecuteTarget(TClientDataSet& ds)
{
    if (zk::prompt().ask(NavigatorDeleteQuestion(), zk::MsgType::Confirmation,
                         {zk::MsgButton::OK, zk::MsgButton::Cancel}, zk::MsgButton::OK) != zk::MsgButton::Cancel)
        ds.Delete();
}

// ---------------------------------------------------------------------------

void TDataSetUndo::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(activeWithChanges(ds));
}

void TDataSetUndo::ExecuteTarget(TClientDataSet& ds)
{
    ds.UndoLastChange(true);
}

// ---------------------------------------------------------------------------

void TDataSetCopy::UpdateTarget(TClientDataSet* ds)
{
    // Row 0 counts as a current row; a negative value disables the action.
    setEnabled(ds && ds->Active() && ds->CurrentDisplayRow() >= 0);
}

// Does nothing by itself: with no OnExecute assigned, a trigger still makes Execute return true.
void TDataSetCopy::ExecuteTarget(TClientDataSet&) {}

// ---------------------------------------------------------------------------

void TDataSetPaste::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(ds && ds->Active() && ds->CanModify());
}

void TDataSetPaste::ExecuteTarget(TClientDataSet&) {}

// ---------------------------------------------------------------------------

void TDataSetAppend::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(ds && ds->Active() && ds->CanModify() && !ds->Eof());
}

void TDataSetAppend::ExecuteTarget(TClientDataSet& ds)
{
    ds.Last();
    ds.Append();
}

// ---------------------------------------------------------------------------

namespace {

// Shared by post and cancel, so both are enabled in exactly the same states. The null and active
// tests come first and guard the State calls.
bool editing(const TClientDataSet* ds)
{
    return ds && ds->Active() &&
           (ds->State() == zk::ds::TDataSetState::dsEdit || ds->State() == zk::ds::TDataSetState::dsInsert);
}

}  // namespace

void TDataSetPost::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(editing(ds));
}

void TDataSetPost::ExecuteTarget(TClientDataSet& ds)
{
    ds.Post();
}

void TDataSetCancel::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(editing(ds));
}

void TDataSetCancel::ExecuteTarget(TClientDataSet& ds)
{
    ds.Cancel();
}

void TDataSetPrior::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(ds && ds->Active() && !ds->Bof());
}

void TDataSetPrior::ExecuteTarget(TClientDataSet& ds)
{
    ds.Prior();
}

void TDataSetNext::UpdateTarget(TClientDataSet* ds)
{
    setEnabled(ds && ds->Active() && !ds->Eof());
}

void TDataSetNext::ExecuteTarget(TClientDataSet& ds)
{
    ds.Next();
}
