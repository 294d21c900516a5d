/*
 * Stores rows in blocks of cells together with a log of changes, which can be undone, reverted,
 * cancelled or merged, and tells the registered cursors what changed. A slot number identifies a
 * row; m_natural lists the slots in ascending seq, and the binary searches depend on that order.
 * insert(), modify() and remove() record the row in m_changes and m_log before they notify the
 * cursors, and with logging off they leave no entry behind. m_changes holds the sum of a row's
 * changes and m_log the single steps, so code that drops one has to consider the other.
 */
#include "DataStore.h"

#include "ClientDataSet.h"
#include "DataFormat.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace zk::ds::detail {

namespace {
// The distance between neighbouring rows, 1048576, leaves room for later inserts: a gap takes 20
// successive inserts before the same row until it is used up.
constexpr qint64 kSeqStep = qint64(1) << 20;

// A cell an edit left alone is a copy of the stored one, bit for bit (a
// shared value shares its data): only cells whose bits differ need the
// comparison of values, which a post would otherwise make on every column.
bool sameBits(const QVariant& a, const QVariant& b)
{
    // Equal bits prove equal cells, but differing bits prove nothing, as two equal texts may hold
    // separate data. A false answer only means that the values have to be compared.
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(QVariant)) == 0;
}

bool sameCell(const QVariant& a, const QVariant& b)
{
    return sameBits(a, b) || SameValue(a, b);
}

// Blocks of rows freed by a store, kept for the next store of the same
// width: a list read again (another account, another period) then fills
// memory already mapped instead of faulting in fresh pages for every row,
// which cost more than the cells' writing. At most kKeptBytes are kept.
class BlockPool {
public:
    // Blocks are kept by exact byte size, so a request only gets one given back with the same
    // size. The result is raw memory in which the caller constructs the cells.
    void* take(size_t bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            auto it = m_free.find(bytes);
            if (it != m_free.end() && !it->second.empty()) {
                void* b = it->second.back();
                it->second.pop_back();
                m_kept -= bytes;
                return b;
            }
        }
        // The allocation runs outside the lock, so other threads using the pool do not wait for
        // it.
        return ::operator new(bytes);
    }
    // The cells must already be destroyed, as only memory is handled here. A block that would take
    // the total above 32 MiB goes back to the heap.
    void give(void* block, size_t bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_kept + bytes <= kKeptBytes) {
                m_free[bytes].push_back(block);
                m_kept += bytes;
                return;
            }
        }
        ::operator delete(block);
    }

private:
    static constexpr size_t kKeptBytes = size_t(32) << 20;
    std::mutex m_mutex;
    std::unordered_map<size_t, std::vector<void*>> m_free;
    size_t m_kept = 0;
};

// Never destroyed: a store that outlives the statics still gives its blocks back.
BlockPool& blockPool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}
}  // namespace

DataStore::DataStore(std::vector<StoreColumn> columns) : m_columns(std::move(columns)) {}

DataStore::~DataStore()
{
    destroyCells();
}

// Destroys the cells before their blocks go back, since the pool knows nothing of what they hold.
// m_recs tells how many rows were constructed, so it must still be filled here. Dropped rows count
// too: their cells were emptied, not destroyed.
void DataStore::destroyCells()
{
    const size_t w = size_t(width());
    for (size_t slot = 0; slot < m_recs.size(); ++slot) {
        QVariant* row = cells(int(slot));
        for (size_t i = 0; i < w; ++i) row[i].~QVariant();
    }
    for (QVariant* b : m_blocks) blockPool().give(b, blockBytes());
    m_blocks.clear();
}

int DataStore::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void DataStore::removeCursor(TClientDataSet* c)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), c), m_cursors.end());
}

// Slots of dropped rows are not reused, so a slot number keeps its meaning until clear(). Blocks
// do not move as the store grows, so pointers to cells stay valid. The caller fills in the record
// and enters the slot in m_natural.
QVariant* DataStore::newSlot()
{
    const size_t slot = m_recs.size();
    const size_t w = size_t(std::max(width(), 1));
    // A slot whose low bits are zero is the first of its block, so memory is taken only then.
    if ((slot & kBlockMask) == 0) m_blocks.push_back(static_cast<QVariant*>(blockPool().take(blockBytes())));
    QVariant* row = m_blocks[slot >> kBlockShift] + (slot & kBlockMask) * w;
    for (size_t i = 0; i < size_t(width()); ++i) new (row + i) QVariant();
    m_recs.push_back({});
    return row;
}

// Adds a clean row at the end, without a change entry, a log entry or a notice to the cursors. The
// caller writes the cells through the returned pointer.
QVariant* DataStore::appendLoaded()
{
    const int slot = slotCount();
    // The last slot in m_natural has the highest seq, so adding a step keeps the list sorted:
    // 1048576, 2097152 and so on.
    const qint64 seq = m_natural.empty() ? kSeqStep : m_recs[size_t(m_natural.back())].seq + kSeqStep;
    QVariant* row = newSlot();
    m_recs[size_t(slot)] = {seq, rfAlive};
    m_natural.push_back(slot);
    return row;
}

// The cells go first, because destroyCells() needs m_recs. Slot numbers start again at 0
// afterwards, so none taken earlier may be used.
void DataStore::clear()
{
    destroyCells();
    m_recs.clear();
    m_natural.clear();
    m_changes.clear();
    m_log.clear();
    bump();
}

// Finds a seq that sorts directly before beforeSlot, or after the last row when that slot is out
// of range or dead. It takes the middle of the gap: between 1048576 and 2097152 that is 1572864.
qint64 DataStore::seqBefore(int beforeSlot)
{
    if (beforeSlot < 0 || beforeSlot >= slotCount() || !(m_recs[size_t(beforeSlot)].flags & rfAlive))
        return m_natural.empty() ? kSeqStep : m_recs[size_t(m_natural.back())].seq + kSeqStep;
    auto seqOf = [this](int s) { return m_recs[size_t(s)].seq; };
    auto find = [&]() {
        return std::lower_bound(m_natural.begin(), m_natural.end(), seqOf(beforeSlot),
                                [&](int s, qint64 v) { return seqOf(s) < v; });
    };
    auto it = find();
    qint64 hi = seqOf(beforeSlot);
    // Before the first row a gap of two steps is assumed, so the middle lies one full step lower:
    // 0 before a first row at 1048576.
    qint64 lo = it == m_natural.begin() ? hi - 2 * kSeqStep : seqOf(*(it - 1));
    if (hi - lo < 2) {
        // No room left between two neighbours: spread the whole order out again.
        for (size_t i = 0; i < m_natural.size(); ++i) m_recs[size_t(m_natural[i])].seq = qint64(i + 1) * kSeqStep;
        // The spreading gave the rows new numbers, so the position and both bounds have to be read
        // again.
        it = find();
        hi = seqOf(beforeSlot);
        lo = it == m_natural.begin() ? hi - 2 * kSeqStep : seqOf(*(it - 1));
    }
    return lo + (hi - lo) / 2;
}

int DataStore::insert(std::vector<QVariant>&& values, const std::vector<bool>& assigned, int beforeSlot,
                      TClientDataSet* origin)
{
    const qint64 seq = seqBefore(beforeSlot);
    const int slot = slotCount();
    // A short list of values is filled up with nulls, so the copy below can rely on one entry per
    // column.
    values.resize(size_t(width()));
    QVariant* row = newSlot();
    for (int i = 0; i < width(); ++i) row[i] = std::move(values[size_t(i)]);
    m_recs[size_t(slot)] = {seq, std::uint8_t(rfAlive | rfInserted)};
    const auto at = std::lower_bound(m_natural.begin(), m_natural.end(), seq,
                                     [this](int s, qint64 v) { return m_recs[size_t(s)].seq < v; });
    m_natural.insert(at, slot);
    Change& ch = m_changes[slot];
    ch.assigned = assigned;
    ch.assigned.resize(size_t(width()), false);
    m_log.push_back({slot, TUpdateKind::ukInsert, 0, {}, {}});
    bump();
    // A copy of the list, so that a cursor added or removed during a notice does not upset the
    // loop.
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeInserted(slot, origin);
    // Drops the entries just made, which leaves the row clean and in its place.
    if (!m_logChanges) mergeSlots({slot});
    return slot;
}

void DataStore::modify(int slot, const std::vector<QVariant>& values, const std::vector<bool>& assigned,
                       TClientDataSet* origin)
{
    Rec& r = m_recs[size_t(slot)];
    QVariant* row = cells(slot);
    // Copied before any write, since the same values serve as the original, as the undo step and
    // as the old row the cursors receive.
    std::vector<QVariant> old(row, row + width());
    // Without a log a clean row stays clean: no log entry, nothing to merge.
    if (!m_logChanges && r.flags == rfAlive && m_changes.find(slot) == m_changes.end()) {
        for (int i = 0; i < width(); ++i) row[i] = values[size_t(i)];
        bump();
        const auto cursors = m_cursors;
        for (TClientDataSet* c : cursors) c->storeModified(slot, old.data(), origin);
        return;
    }
    Change& ch = m_changes[slot];
    const bool inserted = r.flags & rfInserted;
    // Only the first change stores the original, so revert() goes back past all later edits. An
    // inserted row has no earlier state to keep.
    if (!inserted && ch.original.empty()) ch.original = old;
    // The entry needs the flags and assigned marks from before this edit, so it is made before
    // they are updated below.
    m_log.push_back({slot, TUpdateKind::ukModify, r.flags, old, ch.assigned});
    if (inserted) {
        ch.assigned.resize(size_t(width()), false);
        for (size_t i = 0; i < assigned.size() && i < ch.assigned.size(); ++i)
            if (assigned[i]) ch.assigned[i] = true;
    } else {
        r.flags |= rfModified;
        ch.touched.resize(size_t(width()), false);
        // Marks add up over successive edits. This has to run before the cells are overwritten, as
        // it compares old with new; setting 5 to 5 marks nothing.
        for (int i = 0; i < width(); ++i)
            if (!ch.touched[size_t(i)] && !sameCell(row[i], values[size_t(i)])) ch.touched[size_t(i)] = true;
    }
    // Here the bits decide, not the values: a value that compares equal but is held differently is
    // still stored.
    for (int i = 0; i < width(); ++i)
        if (!sameBits(row[i], values[size_t(i)])) row[i] = values[size_t(i)];
    bump();
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeModified(slot, old.data(), origin);
    if (!m_logChanges) mergeSlots({slot});
}

// Changes single cells given as column and value. With the log on, or for a row that already has a
// change, it goes through modify() so that the edit is recorded; a clean row without a log is
// written in place.
void DataStore::setCells(int slot, const std::vector<std::pair<int, QVariant>>& changed, TClientDataSet* origin)
{
    QVariant* row = cells(slot);
    if (m_logChanges || m_recs[size_t(slot)].flags != rfAlive || m_changes.find(slot) != m_changes.end()) {
        std::vector<QVariant> values(row, row + width());
        for (const auto& [col, v] : changed) values[size_t(col)] = v;
        // The empty list adds no assigned marks to an inserted row; touched marks still come from
        // comparing the values.
        modify(slot, values, {}, origin);
        return;
    }
    std::vector<QVariant> old(row, row + width());
    for (const auto& [col, v] : changed) row[col] = v;
    bump();
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeModified(slot, old.data(), origin);
}

// Only marks the row: its cells, its alive flag and its place in m_natural stay, so that
// undoLast() and revert() can bring it back.
void DataStore::remove(int slot, TClientDataSet* origin)
{
    Rec& r = m_recs[size_t(slot)];
    Change& ch = m_changes[slot];
    if (!(r.flags & rfInserted) && ch.original.empty()) ch.original.assign(row(slot), row(slot) + width());
    m_log.push_back({slot, TUpdateKind::ukDelete, r.flags, {}, {}});
    r.flags |= rfDeleted;
    bump();
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeRemoved(slot, row(slot), origin);
    if (!m_logChanges) mergeSlots({slot});
}

// All flags are cleared first, so that one pass can take the dead slots out of m_natural instead
// of one search and erase per row.
void DataStore::dropRows(const std::vector<int>& gone)
{
    for (int slot : gone) {
        m_recs[size_t(slot)].flags = 0;
        QVariant* row = cells(slot);
        for (int i = 0; i < width(); ++i) row[i] = QVariant();
    }
    m_natural.erase(std::remove_if(m_natural.begin(), m_natural.end(),
                                   [this](int s) { return !(m_recs[size_t(s)].flags & rfAlive); }),
                    m_natural.end());
    bump();
    resetCursors();
}

// Counts rows, not steps: a row edited three times counts once, and a row inserted and then
// deleted does not count.
int DataStore::changeCount() const
{
    int n = 0;
    for (const auto& [slot, ch] : m_changes) {
        const std::uint8_t f = m_recs[size_t(slot)].flags;
        if (!(f & rfAlive)) continue;
        const bool ins = f & rfInserted, del = f & rfDeleted;
        if (ins && del) continue;
        if (ins || del || (f & rfModified)) ++n;
    }
    return n;
}

// The order of the tests matters, as flags combine: an inserted or modified row that was removed
// reads as deleted. A slot out of range reads as unmodified.
TUpdateStatus DataStore::status(int slot) const
{
    if (slot < 0 || slot >= slotCount()) return TUpdateStatus::usUnmodified;
    const std::uint8_t f = m_recs[size_t(slot)].flags;
    if (f & rfDeleted) return TUpdateStatus::usDeleted;
    if (f & rfInserted) return TUpdateStatus::usInserted;
    if (f & rfModified) return TUpdateStatus::usModified;
    return TUpdateStatus::usUnmodified;
}

// Null for a row without a kept original, such as a clean or inserted one. The pointer is good
// only until the row's change entry is erased.
const QVariant* DataStore::original(int slot) const
{
    const auto it = m_changes.find(slot);
    if (it == m_changes.end() || it->second.original.empty()) return nullptr;
    return it->second.original.data();
}

const std::vector<bool>* DataStore::touched(int slot) const
{
    const auto it = m_changes.find(slot);
    if (it == m_changes.end() || it->second.touched.empty()) return nullptr;
    return &it->second.touched;
}

const std::vector<bool>* DataStore::assigned(int slot) const
{
    const auto it = m_changes.find(slot);
    if (it == m_changes.end() || it->second.assigned.empty()) return nullptr;
    return &it->second.assigned;
}

// Searches by seq, so the record must still hold the seq it was sorted under. If another slot is
// found there, nothing is erased.
void DataStore::dropFromNatural(int slot)
{
    const qint64 seq = m_recs[size_t(slot)].seq;
    const auto at = std::lower_bound(m_natural.begin(), m_natural.end(), seq,
                                     [this](int s, qint64 v) { return m_recs[size_t(s)].seq < v; });
    if (at != m_natural.end() && *at == slot) m_natural.erase(at);
}

// Ends a row for good. The cursors hear of it first, while its cells can still be read, and only
// if the row is still visible. Log entries and bump() are left to the caller.
void DataStore::killRow(int slot, TClientDataSet* origin)
{
    if (visible(slot)) {
        const auto cursors = m_cursors;
        for (TClientDataSet* c : cursors) c->storeRemoved(slot, row(slot), origin);
    }
    dropFromNatural(slot);
    m_recs[size_t(slot)].flags = 0;
    QVariant* row = cells(slot);
    for (int i = 0; i < width(); ++i) row[i] = QVariant();
    m_changes.erase(slot);
}

// Takes back one step, which must be the newest of its slot, because the values and flags put back
// are those from just before it.
void DataStore::undoEntry(LogEntry& e)
{
    const int slot = e.slot;
    Rec& r = m_recs[size_t(slot)];
    switch (e.kind) {
    case TUpdateKind::ukInsert:
        killRow(slot, nullptr);
        break;
    case TUpdateKind::ukModify: {
        QVariant* row = cells(slot);
        std::vector<QVariant> now(row, row + width());
        for (int i = 0; i < width(); ++i) row[i] = e.prevValues[size_t(i)];
        r.flags = e.prevFlags;
        // With neither flag left the row is clean again and must not keep a change entry, which
        // modify() and setCells() would read as a pending change.
        if (!(r.flags & (rfInserted | rfModified))) m_changes.erase(slot);
        else m_changes[slot].assigned = e.prevAssigned;
        bump();
        const auto cursors = m_cursors;
        for (TClientDataSet* c : cursors) c->storeModified(slot, now.data(), nullptr);
        break;
    }
    case TUpdateKind::ukDelete: {
        r.flags = e.prevFlags;
        if (!(r.flags & (rfInserted | rfModified))) m_changes.erase(slot);
        bump();
        const auto cursors = m_cursors;
        // The cursors were told of the removal, so the row's return reaches them as an insert.
        for (TClientDataSet* c : cursors) c->storeInserted(slot, nullptr);
        break;
    }
    }
    bump();
}

// Returns the slot of the step taken back, or -1 when the log is empty. The entry leaves the log
// before cursors are notified.
int DataStore::undoLast()
{
    if (m_log.empty()) return -1;
    LogEntry e = std::move(m_log.back());
    m_log.pop_back();
    undoEntry(e);
    return e.slot;
}

void DataStore::rollbackTo(size_t logSize)
{
    while (m_log.size() > logSize) undoLast();
}

// Brings one row back to its original, however many edits it had. Its steps leave the log as well;
// otherwise a later undoLast() would write old values into a clean row.
void DataStore::revert(int slot)
{
    Rec& r = m_recs[size_t(slot)];
    if (!(r.flags & (rfInserted | rfModified | rfDeleted))) return;
    m_log.erase(std::remove_if(m_log.begin(), m_log.end(), [slot](const LogEntry& e) { return e.slot == slot; }),
                m_log.end());
    if (r.flags & rfInserted) {
        killRow(slot, nullptr);
        bump();
        return;
    }
    const bool wasVisible = visible(slot);
    QVariant* row = cells(slot);
    std::vector<QVariant> now(row, row + width());
    if (const QVariant* orig = original(slot))
        for (int i = 0; i < width(); ++i) row[i] = orig[i];
    r.flags = rfAlive;
    m_changes.erase(slot);
    bump();
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) {
        // A row that was still shown is reported as modified, while a deleted one comes back as an
        // insert.
        if (wasVisible) c->storeModified(slot, now.data(), nullptr);
        else c->storeInserted(slot, nullptr);
    }
}

// Works from m_changes instead of going back through the log step by step, and sends one reset
// instead of a notice per row. Inserted rows vanish; modified and deleted ones get their original
// cells and flags back.
void DataStore::cancelAll()
{
    bool dead = false;
    for (auto& [slot, ch] : m_changes) {
        Rec& r = m_recs[size_t(slot)];
        if (r.flags & rfInserted) {
            r.flags = 0;
            QVariant* row = cells(slot);
            for (int i = 0; i < width(); ++i) row[i] = QVariant();
            dead = true;
        } else {
            if (!ch.original.empty()) {
                QVariant* row = cells(slot);
                for (int i = 0; i < width(); ++i) row[i] = ch.original[size_t(i)];
            }
            r.flags = rfAlive;
        }
    }
    if (dead)
        m_natural.erase(std::remove_if(m_natural.begin(), m_natural.end(),
                                       [this](int s) { return !(m_recs[size_t(s)].flags & rfAlive); }),
                        m_natural.end());
    m_changes.clear();
    m_log.clear();
    bump();
    resetCursors();
}

// Makes the current state the clean one: deleted rows leave m_natural, the others keep their cells
// and lose their marks. The cursors were told of deletions earlier, so a status notice is enough.
void DataStore::mergeAll()
{
    bool dead = false;
    for (auto& [slot, ch] : m_changes) {
        Rec& r = m_recs[size_t(slot)];
        if (r.flags & rfDeleted) {
            r.flags = 0;
            QVariant* row = cells(slot);
            for (int i = 0; i < width(); ++i) row[i] = QVariant();
            dead = true;
        } else if (r.flags & rfAlive) {
            r.flags = rfAlive;
        }
    }
    if (dead)
        m_natural.erase(std::remove_if(m_natural.begin(), m_natural.end(),
                                       [this](int s) { return !(m_recs[size_t(s)].flags & rfAlive); }),
                        m_natural.end());
    m_changes.clear();
    m_log.clear();
    bump();
    statusCursors();
}

// Does the same for chosen rows. The steps of other rows stay in the log and can still be undone.
void DataStore::mergeSlots(const std::vector<int>& which)
{
    const std::unordered_set<int> set(which.begin(), which.end());
    m_log.erase(std::remove_if(m_log.begin(), m_log.end(), [&](const LogEntry& e) { return set.count(e.slot) > 0; }),
                m_log.end());
    for (int slot : which) {
        Rec& r = m_recs[size_t(slot)];
        if (r.flags & rfDeleted) {
            dropFromNatural(slot);
            r.flags = 0;
            QVariant* row = cells(slot);
            for (int i = 0; i < width(); ++i) row[i] = QVariant();
        } else if (r.flags & rfAlive) {
            r.flags = rfAlive;
        }
        m_changes.erase(slot);
    }
    bump();
    statusCursors();
}

void DataStore::resetCursors()
{
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeReset();
}

void DataStore::statusCursors()
{
    const auto cursors = m_cursors;
    for (TClientDataSet* c : cursors) c->storeStatusChanged();
}

}  // namespace zk::ds::detail
