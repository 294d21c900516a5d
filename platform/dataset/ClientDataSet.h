#pragma once
// A client dataset: rows held in memory with a change log, edited by a
// cursor with browse, edit and insert states and applied to the database
// all at once through a provider.
//
// The rows live in a store that clone cursors share: an edit made through
// one cursor is seen by every other cursor on the store and recorded in the
// one change log. Each cursor has its own fields, current row, state, filter,
// index order, aggregates and events.
//
// The change log keeps, per row, its update status (unmodified, modified,
// inserted, deleted) and the values it had when last read or merged, plus
// the order of changes for UndoLastChange and save points. Deleted rows
// leave every cursor at once but stay in the log until merged.
//
// Views (TDataSetModel) observe a cursor through TDataSetObserver; every
// notice names display rows, which count the row being inserted.
//
// Main thread only.
#include "DataSetTypes.h"
#include "Delta.h"
#include "Field.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zk::ds {

namespace detail {
class DataStore;
}
class TDataSetProvider;
class TClientDataSet;

// One row as a filter predicate sees it: stored fields only.
class TRecordRef {
public:
    QVariant Value(const QString& fieldName) const;
    QVariant Value(const TField& field) const;
    const TClientDataSet& DataSet() const { return *m_ds; }

private:
    friend class TClientDataSet;
    TRecordRef(const TClientDataSet* ds, const QVariant* values) : m_ds(ds), m_values(values) {}
    const TClientDataSet* m_ds;
    const QVariant* m_values;
};
using TFilterPredicate = std::function<bool(const TRecordRef&)>;

// Notices a cursor sends to the views that show it. A row that comes, goes
// or moves is announced before the change (the "about to" notice, while the
// old rows can still be read) and reported after it.
enum class TDataEvent {
    deActiveChanged,   // opened or closed
    deLayoutChanged,   // fields, their visibility, the filter or the index changed: show everything again
    deAboutToReset,    // many rows are about to change at once
    deDataSetChanged,  // many rows changed at once; row = 1 when rows came or went
    deRowChanged,      // values of one row (row) changed
    deRowAboutToBeInserted,
    deRowInserted,     // a row appeared at row
    deRowAboutToBeRemoved,
    deRowRemoved,      // the row at row went
    deRowAboutToBeMoved,
    deRowMoved,        // the row at row (before) is now at toRow (after)
    deStateChanged,    // browse / edit / insert
    deScrolled,        // the current row is now row
    deStatusChanged,   // update statuses changed (merge)
    deDestroying,      // the dataset is going: forget it
};

class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    virtual void DataSetEvent(TClientDataSet& dataSet, TDataEvent event, int row, int toRow) = 0;
};

// One index order: fields compared in turn, ties in the order rows were added.
struct TIndexField {
    QString name;
    bool descending = false;
    bool caseInsensitive = false;
};

class TClientDataSet {
public:
    TClientDataSet();
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // A name for messages ("SiwakeHeaderClt").
    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // ---- fields. Fields added before opening are persistent: they stay
    // after Close, and a query fills those of kind fkData by name. Without
    // any, opening makes one data field per query column (removed on Close).
    TField& AddField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = TFieldKind::fkData);
    TField& AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                           TClientDataSet* lookupDataSet, const QString& lookupKeyFields,
                           const QString& lookupResultField);
    int FieldCount() const { return int(m_fields.size()); }
    TField& Fields(int index) const { return *m_fields.at(size_t(index)); }
    TField* FindField(const QString& name) const;  // names compare without regard to case
    TField& FieldByName(const QString& name) const;  // EDataSetError when missing
    void ClearFields();                           // only while closed

    // ---- opening
    void SetProvider(TDataSetProvider* provider) { m_provider = provider; }  // not owned
    TDataSetProvider* Provider() const { return m_provider; }
    bool HasProvider() const { return m_provider != nullptr; }
    // Replaces the provider's statement when not empty.
    void SetCommandText(const QString& sql) { m_commandText = sql; }
    const QString& CommandText() const { return m_commandText; }
    // Values of the statement's ":NAME" parameters.
    void SetParam(const QString& name, const QVariant& value) { m_params.insert(name, value); }
    void ClearParams() { m_params.clear(); }
    const QVariantHash& Params() const { return m_params; }

    // Fills the dataset through its provider and moves to the first row.
    void Open();
    // An empty in-memory dataset of the fields added.
    void CreateDataSet();
    // Closes this cursor; the rows stay while a clone still uses them.
    void Close();
    bool Active() const { return m_store != nullptr; }
    void SetActive(bool on) { on ? Open() : Close(); }
    // Reads the rows again through the provider (every cursor on the store
    // sees them); refused while changes wait in the log.
    void Refresh();
    // Removes every row, change log included.
    void EmptyDataSet();
    // Takes the rows `which` names out of every cursor on the store, outside
    // the change log: rows that no longer belong to what was read (written
    // elsewhere), not deletions to apply. One pass over the rows, so it suits
    // many rows at once. Refused while changes wait in the log or a row is
    // being edited. Returns the number of rows taken out.
    int DropRows(const TFilterPredicate& which);
    // Makes this cursor a second cursor on the rows of `source`. Unless
    // `reset` or `keepSettings`, it takes the source's filter and index;
    // `reset` gives it none; `keepSettings` keeps its own.
    void CloneCursor(TClientDataSet& source, bool reset = false, bool keepSettings = false);
    // The cursors sharing this one's rows, itself included.
    int CursorCount() const;

    TDataSetState State() const { return m_state; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool CanModify() const { return Active() && !m_readOnly; }

    // ---- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const;
    int RecordCount() const;
    // 1-based position of the current row in this cursor's order; 0 when
    // there is none (also while inserting).
    int RecNo() const;
    void SetRecNo(int recNo);
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);  // EDataSetError when the row is gone or filtered out
    bool BookmarkValid(const TBookmark& bookmark) const;
    // Moves to the first row (in this cursor's order) whose key fields
    // ("A;B") equal the values; false (cursor unchanged) when none.
    bool Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options = 0);
    bool Locate(const QString& keyField, const QVariant& value, TLocateOptions options = 0)
    {
        return Locate(keyField, QVariantList{value}, options);
    }
    // The result field of the first row whose key fields equal the values,
    // without moving; NULL when there is none.
    QVariant Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField);
    QVariant Lookup(const QString& keyField, const QVariant& value, const QString& resultField)
    {
        return Lookup(keyField, QVariantList{value}, resultField);
    }

    // ---- editing
    void Append();  // a new row at the end
    void Insert();  // a new row before the current one
    void Edit();    // on an empty dataset: Insert
    // Keeps the row: BeforePost, then required fields, then the store.
    // A failure leaves the dataset in edit or insert state.
    void Post();
    void Cancel();
    void Delete();
    // Posts a changed row being edited, cancels an unchanged one.
    void CheckBrowseMode();
    // Writes stored fields of the current row while browsing, without the
    // edit cycle and without field events: for values a program derives from
    // the rows it read (a running balance), on a dataset that logs no
    // changes. The row keeps its update status; clones and views are told as
    // for a post.
    using TFieldValue = std::pair<TField*, QVariant>;
    void SetCurrentValues(std::span<const TFieldValue> values);
    // A field of the row being edited changed since Edit/Insert.
    bool Modified() const { return m_modified; }

    // ---- change log
    // Rows that differ from the database: inserted, modified or deleted ones
    // (a row inserted and deleted again does not count).
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;  // of the current row
    // Off: every post and delete is merged at once (no log, no delta).
    bool LogChanges() const;
    void SetLogChanges(bool on);
    // The rows to write, in the order they were first changed.
    TDeltaDataSet Delta() const;
    // The log forgets everything: the current values become the read ones.
    void MergeChangeLog();
    // Every row back to what it was when read or merged.
    void CancelUpdates();
    // The current row back to what it was.
    void RevertRecord();
    // Undoes the latest change; `followChange` moves to its row when it is
    // visible. While a row is being edited, that edit is cancelled instead.
    // False when there is nothing to undo.
    bool UndoLastChange(bool followChange);
    // The position in the log; setting an earlier one undoes what followed.
    int SavePoint() const;
    void SetSavePoint(int savePoint);
    // Writes the change log through the provider and merges what was
    // written. With no transaction of the caller the provider runs its own
    // and commits or rolls back. More failed rows than `maxErrors` (0: none;
    // -1: any number) raise, and then nothing is merged. Returns the number
    // of failed rows (those stay in the log). A caller that owns the
    // transaction should rather apply Delta() through the provider and call
    // MergeChangeLog after its own commit.
    int ApplyUpdates(int maxErrors = 0);

    // ---- filter and order
    void SetFilter(TFilterPredicate predicate);
    void SetFiltered(bool on);
    bool Filtered() const { return m_filtered; }
    bool HasFilter() const { return bool(m_filter); }
    // "RECDATE;GYONO": ascending by those fields; empty for the order rows were added in.
    void SetIndexFieldNames(const QString& fields);
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndex(const std::vector<TIndexField>& fields);

    // ---- aggregates over the rows this cursor shows, kept up to date
    void AddAggregate(const QString& name, TAggregateKind kind, const QString& fieldName);
    // SUM of no rows is NULL; COUNT counts non-NULL values.
    QVariant AggregateValue(const QString& name);
    void ClearAggregates();

    // ---- views
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);
    // Rows a view shows: the records plus the row being inserted.
    int DisplayRowCount() const;
    int CurrentDisplayRow() const;  // -1 when empty
    // Moves to a display row (posting the row being edited first).
    void GotoDisplayRow(int row);
    QVariant DisplayValue(int row, const TField& field);
    QString DisplayTextAt(int row, TField& field);
    QString EditTextAt(int row, TField& field);
    TUpdateStatus UpdateStatusAt(int row) const;

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    // Fills the calculated fields of the row being computed (State() is
    // dsCalcFields; lookup fields are already filled).
    TDataSetNotifyEvent OnCalcFields;

private:
    friend class TField;
    friend class TRecordRef;
    friend class TDataSetProvider;
    friend class detail::DataStore;

    struct Aggregate;
    struct Context;

    void checkActive() const;
    void checkCanModify() const;
    void checkBrowseOrFail() const;
    void attach(std::shared_ptr<detail::DataStore> store);
    void activate(const TClientDataSet* sameView = nullptr);
    void deactivate();
    void bindFieldsToStore();
    void assignCalcIndexes();
    std::vector<int> keyColumns(const QString& fields) const;
    std::vector<TField*> fieldList(const QString& fields) const;

    // store notices
    void storeInserted(int slot, TClientDataSet* origin);
    void storeModified(int slot, const QVariant* oldValues, TClientDataSet* origin);
    void storeRemoved(int slot, const QVariant* values, TClientDataSet* origin);
    void storeReset();
    void storeStatusChanged();

    // view
    bool inFilter(int slot) const;
    bool less(int a, int b) const;
    int placeFor(int slot) const;
    void rebuildView(const TClientDataSet* sameView = nullptr);
    bool sortByKeys();
    bool viewMatches(const TClientDataSet& other) const;
    void indexFieldName(const QString& name, int index);
    void viewInsert(int pos, int slot);
    void viewRemove(int pos);
    int posOf(int slot) const;
    int currentSlot() const;
    void restoreCurrent(int slot, int oldPos);
    int displayRow(int pos) const;
    int viewPosOfDisplayRow(int row) const;
    void followInsertAnchor();

    // values
    const QVariant* activeValues() const;
    const std::vector<QVariant>* activeCalc() const;
    QVariant fieldValue(const TField& f) const;
    void setFieldValue(TField& f, const QVariant& v);
    QVariant oldFieldValue(const TField& f) const;
    QVariant lookupValue(const TField& f) const;
    void computeCalc(const QVariant* values, std::vector<QVariant>& out, bool withLookups = true);
    void refreshCurrentCalc();  // marks the current row's calculated values stale
    void computeCurrentCalc();
    const std::vector<QVariant>& rowCalc(int slot);
    template <typename F>
    auto withRow(int row, F&& f);

    // aggregates
    void aggregateAdd(const QVariant* values);
    void aggregateRemove(const QVariant* values);
    void recomputeAggregates();

    // moving
    void moveTo(int pos, bool forceEvents);
    void notify(TDataEvent e, int row = -1, int toRow = -1);
    void beginInsert(bool append);
    bool locateSlot(const QString& keyFields, const QVariantList& values, TLocateOptions options, int* slot);
    int lookupSlot(const std::vector<int>& cols, const std::vector<TFieldType>& types, const QVariantList& values);

    QString m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldIndex;  // upper-case and defined name -> index
    int m_calcCount = 0;
    bool m_hasCalcFields = false;

    TDataSetProvider* m_provider = nullptr;
    QString m_commandText;
    QVariantHash m_params;

    std::shared_ptr<detail::DataStore> m_store;
    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_readOnly = false;

    // this cursor's view of the store
    std::vector<int> m_order;          // slots in this cursor's order
    mutable std::vector<int> m_posOf;  // slot -> position in m_order, -1
    int m_pos = -1;
    bool m_bof = true, m_eof = true;

    // the row being edited or inserted
    std::vector<QVariant> m_buffer;
    std::vector<bool> m_bufferAssigned;
    bool m_modified = false;
    int m_insertBefore = -1;  // slot the new row goes before; -1: at the end
    int m_insertRow = -1;     // its display row
    bool m_postingInsert = false;
    int m_postedSlot = -1;

    // calculated values of the current row, and a cache for other rows
    std::vector<QVariant> m_curCalc;
    bool m_curCalcStale = false;
    std::vector<QVariant> m_rowCalc;  // of m_rowCalcSlot, while the store is at m_rowCalcVersion
    int m_rowCalcSlot = -1;
    quint64 m_rowCalcVersion = 0;
    Context* m_ctx = nullptr;
    bool m_logChanges = true;

    TFilterPredicate m_filter;
    bool m_filtered = false;
    QString m_indexFieldNames;
    std::vector<TIndexField> m_index;
    std::vector<int> m_indexCols;

    std::vector<std::unique_ptr<Aggregate>> m_aggregates;

    struct LookupIndex {
        quint64 version = 0;
        QHash<QString, int> first;  // key text -> slot
    };
    QHash<QString, LookupIndex> m_lookupIndexes;
    quint64 m_viewVersion = 0;

    int m_disableCount = 0;
    bool m_pendingStructure = false, m_pendingData = false;
    std::vector<TDataSetObserver*> m_observers;
};

// The change log off for a scope, and as it was after it: values set
// meanwhile are the dataset's own, not edits to write back.
class TUnlogged {
public:
    explicit TUnlogged(TClientDataSet& ds) : m_ds(ds), m_was(ds.LogChanges()) { m_ds.SetLogChanges(false); }
    ~TUnlogged() { m_ds.SetLogChanges(m_was); }
    TUnlogged(const TUnlogged&) = delete;
    TUnlogged& operator=(const TUnlogged&) = delete;

private:
    TClientDataSet& m_ds;
    bool m_was;
};

}  // namespace zk::ds
