#pragma once
// The rows behind one or more cursors (a client dataset and its clones):
// one contiguous block of values, row meta data, the change log and the
// order rows were added in. Cursors are told of every change so they can
// keep their own order, filter and aggregates. Internal to the layer.
#include "DataSetTypes.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zk::ds {
class TClientDataSet;
}

namespace zk::ds::detail {

struct StoreColumn {
    QString name;
    TFieldType type = TFieldType::ftUnknown;
};

enum RecFlag : std::uint8_t {
    rfAlive = 1,
    rfInserted = 2,  // added since the last merge
    rfModified = 4,  // values changed since the last merge
    rfDeleted = 8,   // deleted, waiting in the log
};

class DataStore {
public:
    struct Rec {
        qint64 seq = 0;  // position in the order rows were added in
        std::uint8_t flags = 0;
    };
    struct Change {
        std::vector<QVariant> original;  // values at the last merge; empty for an inserted row
        std::vector<bool> assigned;      // inserted rows: the fields given a value
        std::vector<bool> touched;       // other rows: the fields a post ever changed
    };
    struct LogEntry {
        int slot = -1;
        TUpdateKind kind = TUpdateKind::ukModify;
        std::uint8_t prevFlags = 0;
        std::vector<QVariant> prevValues;  // modify: the values before it
        std::vector<bool> prevAssigned;
    };

    explicit DataStore(std::vector<StoreColumn> columns);
    ~DataStore();
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    int width() const { return int(m_columns.size()); }
    const std::vector<StoreColumn>& columns() const { return m_columns; }
    int columnIndex(const QString& name) const;
    int slotCount() const { return int(m_recs.size()); }
    const QVariant* row(int slot) const
    {
        return m_blocks[size_t(slot) >> kBlockShift] + (size_t(slot) & kBlockMask) * size_t(width());
    }
    const Rec& rec(int slot) const { return m_recs[size_t(slot)]; }
    bool visible(int slot) const { return (m_recs[size_t(slot)].flags & (rfAlive | rfDeleted)) == rfAlive; }
    // Alive rows (deleted ones included) in the order they were added.
    const std::vector<int>& natural() const { return m_natural; }
    quint64 version() const { return m_version; }

    void addCursor(TClientDataSet* c) { m_cursors.push_back(c); }
    void removeCursor(TClientDataSet* c);
    int cursorCount() const { return int(m_cursors.size()); }

    // Loading: rows read from the database, with no log.
    QVariant* appendLoaded();  // the new row's cells, to be filled
    void clear();              // no rows, no log; cursors are not told
    void emptyAll() { clear(); resetCursors(); }
    void resetCursors();  // every cursor reads its rows again

    // Editing; every cursor is told.
    int insert(std::vector<QVariant>&& values, const std::vector<bool>& assigned, int beforeSlot,
               TClientDataSet* origin);
    void modify(int slot, const std::vector<QVariant>& values, const std::vector<bool>& assigned,
                TClientDataSet* origin);
    void remove(int slot, TClientDataSet* origin);
    // Rows gone for good without a log entry (no changes may wait in the
    // log); every cursor reads its rows again once.
    void dropRows(const std::vector<int>& gone);
    // Some cells of a row, outside the log (which must be off); a row with
    // changes waiting goes through modify and its merge.
    void setCells(int slot, const std::vector<std::pair<int, QVariant>>& changed, TClientDataSet* origin);

    // Change log
    bool logChanges() const { return m_logChanges; }
    void setLogChanges(bool on) { m_logChanges = on; }
    int changeCount() const;
    TUpdateStatus status(int slot) const;
    const QVariant* original(int slot) const;  // nullptr when the row is unchanged or new
    const std::vector<bool>* assigned(int slot) const;
    // The fields of a modified row that may differ from its original values.
    const std::vector<bool>* touched(int slot) const;
    const std::vector<LogEntry>& log() const { return m_log; }
    int undoLast();                  // the slot, -1 when the log is empty
    void rollbackTo(size_t logSize);
    void revert(int slot);
    void cancelAll();
    void mergeAll();
    void mergeSlots(const std::vector<int>& which);

private:
    qint64 seqBefore(int beforeSlot);
    void undoEntry(LogEntry& e);
    void killRow(int slot, TClientDataSet* origin);  // removes a row for good (undone insert)
    void dropFromNatural(int slot);
    QVariant* cells(int slot) { return const_cast<QVariant*>(row(slot)); }
    QVariant* newSlot();  // room for one more row, its cells NULL
    void bump() { ++m_version; }
    void statusCursors();

    std::vector<StoreColumn> m_columns;
    void destroyCells();

    // Rows in blocks of 256, each block one contiguous run of cells: a
    // growing store never moves the rows it holds. A row's cells are made
    // when the row is, so a block is written once as it fills.
    static constexpr unsigned kBlockShift = 8;
    static constexpr size_t kBlockMask = (size_t(1) << kBlockShift) - 1;
    std::vector<QVariant*> m_blocks;  // raw room for 256 rows each
    size_t blockBytes() const { return (kBlockMask + 1) * size_t(std::max(width(), 1)) * sizeof(QVariant); }
    std::vector<Rec> m_recs;
    std::vector<int> m_natural;
    std::unordered_map<int, Change> m_changes;
    std::vector<LogEntry> m_log;
    std::vector<TClientDataSet*> m_cursors;
    quint64 m_version = 1;
    bool m_logChanges = true;
};

}  // namespace zk::ds::detail
