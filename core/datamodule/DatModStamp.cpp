// The main data module's stamping of changed rows and its front door to the
// delta applier.
#include "DatMod.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "Exceptions.h"
#include "ProjectUtil.h"
#include "Provider.h"

using namespace zk::ds;

namespace {

// Inserting counts as editing: in both states Edit must not be started again, and the post belongs
// to whoever began.
bool editing(const TClientDataSet& ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// Tells rows with unsaved changes from untouched ones; the loops over whole data sets skip the
// rest.
bool pending(const TClientDataSet& ds)
{
    const TUpdateStatus s = ds.UpdateStatus();
    return s == TUpdateStatus::usModified || s == TUpdateStatus::usInserted;
}

// Edits the current record when it is not being edited, and posts (or, on
// a failure, cancels) what it began.
class EditScope {
public:
    // Remembers whether this scope began the edit. Scopes can thus be nested: an inner one finds
    // the record in edit and leaves the posting to the outer one.
    explicit EditScope(TClientDataSet& ds) : m_ds(ds), m_began(!editing(ds))
    {
        if (m_began) m_ds.Edit();
    }
    // Reached without finish when an exception passes through. Errors from Cancel are swallowed,
    // because throwing from a destructor during unwinding would end the program.
    ~EditScope()
    {
        if (m_began && !m_done && editing(m_ds)) {
            try {
                m_ds.Cancel();
            } catch (...) {
            }
        }
    }
    void finish()
    {
        m_done = true;
        if (m_began) m_ds.Post();
    }

private:
    TClientDataSet& m_ds;
    bool m_began;
    bool m_done = false;
};

// Keeps bound controls from following the cursor during a loop, and switches them on again even
// when the loop throws.
class ControlsOff {
public:
    explicit ControlsOff(TClientDataSet& ds) : m_ds(ds) { m_ds.DisableControls(); }
    ~ControlsOff() { m_ds.EnableControls(); }

private:
    TClientDataSet& m_ds;
};

}  // namespace

// Defined here, where TDBUtility is a complete type, so that its destructor runs on delete.
void TDatMod::DBUtilityDeleter::operator()(TDBUtility* p) const
{
    delete p;
}

zk::db::Query& TDatMod::ApplySql()
{
    if (!m_applySql) m_applySql = std::make_unique<zk::db::Query>(m_connection, m_transaction.get());
    return *m_applySql;
}

// Created on first use on top of the query from ApplySql, which must stay alive as long as the
// utility does.
TDBUtility& TDatMod::DBUtility()
{
    if (!m_dbUtility) m_dbUtility.reset(new TDBUtility(ApplySql()));
    return *m_dbUtility;
}

// Stamps the current record with user and time, and gives an inserted one a fresh IDENTKEY if it
// has that field. If the caller is already editing, the record is left unposted for the caller to
// post.
void TDatMod::SetUserUpdateTime(TClientDataSet& inDataSet, bool inSetServerTime, bool inFoceAll)
{
    if (inSetServerTime) SetServerTime();
    // An empty data set has no record to stamp, unless its first one is just being inserted.
    if (!inDataSet.Active() || (inDataSet.IsEmpty() && inDataSet.State() != TDataSetState::dsInsert)) return;
    EditScope edit(inDataSet);
    if (TField* identKey = inDataSet.FindField(QStringLiteral("IDENTKEY"));
        identKey && inDataSet.UpdateStatus() == TUpdateStatus::usInserted)
        identKey->SetAsInteger(MakeIdentKey());
    bool stamp = true;
    // Renumbering the lines of a voucher alone does not make a line newer.
    if (!inFoceAll && inDataSet.UpdateStatus() == TUpdateStatus::usModified && inDataSet.FindField(QStringLiteral("GYONO")))
        stamp = TDBUtility::IsRecordModified(inDataSet);
    if (stamp) {
        inDataSet.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(UpdateUserName);
        inDataSet.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(UpdateTime());
    }
    edit.finish();
}

// Stamps the changed rows, or with inFoceAll every row the cursor reaches, and leaves the cursor
// at the end. The time is fetched once before the loop, so the rows share it.
void TDatMod::SetUserUpdateTimeAll(TClientDataSet& inDataSet, bool inSetServerTime, bool inFoceAll)
{
    if (inSetServerTime) SetServerTime();
    ControlsOff off(inDataSet);
    for (inDataSet.First(); !inDataSet.Eof(); inDataSet.Next()) {
        if (!inFoceAll && !pending(inDataSet)) continue;
        // Editing is begun here, so SetUserUpdateTime sees a record in edit and the single post
        // follows below.
        inDataSet.Edit();
        SetUserUpdateTime(inDataSet, false, inFoceAll);
        inDataSet.Post();
    }
}

void TDatMod::SetSiwakeDataNo(TClientDataSet& inDataSet)
{
    EditScope edit(inDataSet);
    TField& dataNo = inDataSet.FieldByName(QStringLiteral("DATANO"));
    // New lines carry 0 or a temporary negative number until now.
    if (dataNo.AsInteger() <= 0) dataNo.SetAsInteger(GetAutoIncNo(TTableNo(2)));
    // Checked again after the number was drawn, so that a line never goes on with 0 or a negative
    // key.
    if (dataNo.AsInteger() <= 0) throw zk::Exception(QStringLiteral("データ番号の取得に失敗しました。"));
    edit.finish();
}

void TDatMod::SetSiwakeDataNoUserUpdateTimeAll(TClientDataSet& inDataSet, bool inSetServerTime)
{
    if (inSetServerTime) SetServerTime();
    ControlsOff off(inDataSet);
    for (inDataSet.First(); !inDataSet.Eof(); inDataSet.Next()) {
        if (!pending(inDataSet)) continue;
        // The outer scope holds the edit open across both calls, so number and stamp are posted
        // together.
        EditScope edit(inDataSet);
        SetSiwakeDataNo(inDataSet);
        SetUserUpdateTime(inDataSet, false, true);
        edit.finish();
    }
}

// Prepares the changed rows for applying: inserted ones get a key if theirs is 0 or less, and
// changed ones are stamped if the table has UPDATEUSER. It walks a clone, so the caller's cursor
// stays where it is.
void TDatMod::RemakeApplyData(TClientDataSet& inDataSet, TTableNo tableNo, const QString& keyFieldName)
{
    if (!inDataSet.Active()) return;
    inDataSet.CheckBrowseMode();  // a row still being typed is numbered and stamped too
    if (inDataSet.ChangeCount() == 0) return;
    TClientDataSet clone;
    clone.SetName(inDataSet.Name() + QStringLiteral("Clone"));
    clone.CloneCursor(inDataSet, true);  // every row, whatever the caller's filter
    const bool stamps = clone.FindField(QStringLiteral("UPDATEUSER")) != nullptr;
    if (stamps) SetServerTime();
    // An empty field name means that the table has no key to number here.
    TField* key = keyFieldName.isEmpty() ? nullptr : &clone.FieldByName(keyFieldName);
    for (clone.First(); !clone.Eof(); clone.Next()) {
        const TUpdateStatus status = clone.UpdateStatus();
        if (status == TUpdateStatus::usModified) {
            if (stamps) SetUserUpdateTime(clone, false, true);
        } else if (status == TUpdateStatus::usInserted) {
            EditScope edit(clone);
            // A key above 0 is kept, so a second run does not renumber rows.
            if (key && key->AsInteger() <= 0) key->SetAsInteger(GetAutoIncNo(tableNo));
            if (stamps) SetUserUpdateTime(clone, false, true);
            edit.finish();
        }
    }
}

void TDatMod::DeltaApplyUpdates(TTableNo tableNo, TClientDataSet& inDataSet, TDataSetProvider& provider,
                                bool updateOrInsert)
{
    DBUtility().DeltaApplyUpdates(tableNo, inDataSet, updateOrInsert, UpdateTime(), UpdateUserName, provider);
}
