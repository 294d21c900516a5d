/*
 * Shows the rows of a shared DataStore as an ordered, filtered table with one current row. m_order
 * holds the store slots in view order, m_posOf maps a slot back to its position, and m_pos is the
 * current position. Edits collect in m_buffer and reach the store in Post; the store's notices
 * (storeInserted, storeModified, storeRemoved, storeReset) then bring view, aggregates and
 * position up to date and tell the observers. Opening runs attach, which binds fields to columns,
 * before activate, which builds the view. Calculated values are computed when read and cached by
 * slot and version.
 */
#include "ClientDataSet.h"

#include "DataFormat.h"
#include "DataStore.h"
#include "Provider.h"

#include <algorithm>

namespace zk::ds {

using detail::DataStore;
using detail::StoreColumn;

// Running figures over the rows in the view. A sum uses the one of sumC, sumI and sumD that fits
// the field's type; a minimum or maximum lives in extreme.
struct TClientDataSet::Aggregate {
    QString name;
    TAggregateKind kind = TAggregateKind::akSum;
    QString fieldName;
    // The store column, found anew by recomputeAggregates; -1 until the data set has been opened.
    int col = -1;
    TFieldType type = TFieldType::ftUnknown;
    zk::Currency sumC;
    qint64 sumI = 0;
    double sumD = 0;
    // Counts values that are not null, so a sum over none of them can be told from a sum of zero.
    int count = 0;
    QVariant extreme;
    // Set when a value equal to the extreme leaves the view: the next best is then unknown until
    // AggregateValue scans the rows.
    bool extremeDirty = false;
};

// The row whose values field reads resolve to, other than the current one:
// a row being computed by OnCalcFields or drawn by a view.
struct TClientDataSet::Context {
    // Borrowed from a store row or from the edit buffer, so a context must not outlive the call
    // that set it up.
    const QVariant* values = nullptr;
    std::vector<QVariant>* calc = nullptr;
    // True while OnCalcFields runs: setFieldValue then writes into calc instead of the edit
    // buffer.
    bool calcState = false;
};

namespace {

QString notEditingText()
{
    return QStringLiteral("データセットは編集モードでも挿入モードでもありません");
}

QStringList splitFieldNames(const QString& names)
{
    // Blank parts are dropped and the rest trimmed: " A ;; B" gives A and B.
    QStringList out;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// A text that is equal for equal values of one field type.
void appendKey(QString& key, const QVariant& v)
{
    // Null has its own tag, so it differs from an empty text (tag S alone) and from the text N
    // (SN).
    if (IsNullValue(v)) {
        key += QStringLiteral("\x1fN");
        return;
    }
    // The separator before each value and the type letter after it keep neighbours apart: the
    // texts AB and C make a different key from A and BC.
    key += QChar(0x1f);
    // Tested before the switch because the type id of Currency is not a compile-time constant that
    // a case label could take.
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) {
        key += u'C' + QString::number(v.value<zk::Currency>().raw());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString: key += u'S' + v.toString(); return;
    // Both integer widths share one tag, so an int 5 finds a 64-bit 5.
    case QMetaType::Int:
    case QMetaType::LongLong: key += u'I' + QString::number(v.toLongLong()); return;
    // Seventeen significant digits tell any two different doubles apart.
    case QMetaType::Double: key += u'D' + QString::number(v.toDouble(), 'g', 17); return;
    case QMetaType::Bool: key += v.toBool() ? QStringLiteral("B1") : QStringLiteral("B0"); return;
    case QMetaType::QDate: key += u'd' + QString::number(v.toDate().toJulianDay()); return;
    case QMetaType::QDateTime: key += u't' + QString::number(v.toDateTime().toMSecsSinceEpoch()); return;
    default: break;
    }
    key += u'X' + v.toString();
}

// Sets a state for the life of the object and puts the old one back on leaving, also when an
// exception passes through.
class StateGuard {
public:
    StateGuard(TDataSetState& s, TDataSetState now) : m_ref(s), m_old(s) { s = now; }
    ~StateGuard() { m_ref = m_old; }

private:
    TDataSetState& m_ref;
    TDataSetState m_old;
};

}  // namespace

// ---------------------------------------------------------------- TRecordRef

QVariant TRecordRef::Value(const QString& fieldName) const
{
    return Value(m_ds->FieldByName(fieldName));
}

QVariant TRecordRef::Value(const TField& field) const
{
    // m_values points at a row as the store keeps it, which has no cells for calculated or lookup
    // fields.
    if (!field.IsStored())
        throw EDataSetError(QStringLiteral("フィールド '%1' はフィルタに使えません").arg(field.FieldName()));
    return m_values[field.m_storeIndex];
}

// ---------------------------------------------------------------- fields

TClientDataSet::TClientDataSet() = default;

TClientDataSet::~TClientDataSet()
{
    // Leaving the store comes first, so that it holds no cursor pointing at a half-destroyed data
    // set.
    if (m_store) {
        m_store->removeCursor(this);
        m_store.reset();
    }
    // Iterates over a copy, because an observer may take itself off the list while handling the
    // event.
    const auto observers = m_observers;
    m_state = TDataSetState::dsInactive;
    for (TDataSetObserver* o : observers) o->DataSetEvent(*this, TDataEvent::deDestroying, -1, -1);
}

TField& TClientDataSet::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    // Fields are tied to store columns and calculated slots during opening, so the set must stay
    // fixed until closing.
    if (Active()) throw EDataSetError(QStringLiteral("%1: 開いているデータセットには項目を追加できません").arg(m_name));
    if (name.trimmed().isEmpty()) throw EDataSetError(QStringLiteral("項目名がありません"));
    if (FindField(name)) throw EDataSetError(QStringLiteral("フィールド '%1' は既にあります").arg(name));
    auto f = std::unique_ptr<TField>(new TField(*this, name, type, size, kind));
    f->m_index = int(m_fields.size());
    // Data fields take part in updates and in the search for the row by default; calculated and
    // lookup fields get no such flags here.
    if (kind == TFieldKind::fkData) f->m_providerFlags = pfInUpdate | pfInWhere;
    indexFieldName(name, f->m_index);
    m_fields.push_back(std::move(f));
    return *m_fields.back();
}

TField& TClientDataSet::AddLookupField(const QString& name, TFieldType type, int size, const QString& keyFields,
                                       TClientDataSet* lookupDataSet, const QString& lookupKeyFields,
                                       const QString& lookupResultField)
{
    TField& f = AddField(name, type, size, TFieldKind::fkLookup);
    f.SetLookup(keyFields, lookupDataSet, lookupKeyFields, lookupResultField);
    return f;
}

// Under the upper-case name, and under the name as it was defined, so
// that callers spelling it either way find it without an upper-cased copy.
void TClientDataSet::indexFieldName(const QString& name, int index)
{
    // A field defined as Name is entered as NAME and as Name. A caller asking for name misses the
    // exact entry and finds it through the upper-case one.
    const QString upper = name.toUpper();
    m_fieldIndex.insert(upper, index);
    if (upper != name) m_fieldIndex.insert(name, index);
}

TField* TClientDataSet::FindField(const QString& name) const
{
    // Most callers already spell the name as it is kept (upper case), so
    // the exact name is tried before an upper-cased copy is made.
    auto it = m_fieldIndex.constFind(name);
    if (it == m_fieldIndex.constEnd()) it = m_fieldIndex.constFind(name.toUpper());
    return it == m_fieldIndex.constEnd() ? nullptr : m_fields[size_t(*it)].get();
}

TField& TClientDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name)) return *f;
    throw EDataSetError(QStringLiteral("%1: フィールド '%2' が見つかりません").arg(m_name, name));
}

void TClientDataSet::ClearFields()
{
    if (Active()) throw EDataSetError(QStringLiteral("%1: 開いているデータセットの項目は消せません").arg(m_name));
    m_fields.clear();
    m_fieldIndex.clear();
}

std::vector<TField*> TClientDataSet::fieldList(const QString& fields) const
{
    // The result is never empty: an unknown name throws in FieldByName, and a list without names
    // throws below.
    std::vector<TField*> out;
    for (const QString& n : splitFieldNames(fields)) out.push_back(&FieldByName(n));
    if (out.empty()) throw EDataSetError(QStringLiteral("%1: 項目が指定されていません").arg(m_name));
    return out;
}

void TClientDataSet::assignCalcIndexes()
{
    // Fields without a store column get consecutive slots in the calculated row. With stored A,
    // calculated B, stored C and lookup D, the indexes are -1, 0, -1 and 1.
    m_calcCount = 0;
    for (auto& f : m_fields)
        f->m_calcIndex = f->IsStored() ? -1 : m_calcCount++;
    m_hasCalcFields = m_calcCount > 0;
}

void TClientDataSet::bindFieldsToStore()
{
    for (auto& f : m_fields) {
        if (!f->IsStored()) continue;
        // Columns are matched by name, so the fields may stand in another order than the store's
        // columns.
        f->m_storeIndex = m_store->columnIndex(f->m_name);
        if (f->m_storeIndex < 0)
            throw EDataSetError(QStringLiteral("%1: フィールド '%2' が見つかりません").arg(m_name, f->m_name));
    }
}

// ---------------------------------------------------------------- opening

void TClientDataSet::checkActive() const
{
    if (!Active()) throw EDataSetError(QStringLiteral("%1: データセットが開いていません").arg(m_name));
}

void TClientDataSet::checkCanModify() const
{
    checkActive();
    if (m_readOnly) throw EDataSetError(QStringLiteral("%1: 読み取り専用のデータセットは変更できません").arg(m_name));
}

void TClientDataSet::attach(std::shared_ptr<DataStore> store)
{
    m_store = std::move(store);
    m_store->addCursor(this);
    // If a field has no column, the cursor leaves the store again and the data set stays closed,
    // as if attach had not been called.
    try {
        bindFieldsToStore();
    } catch (...) {
        m_store->removeCursor(this);
        m_store.reset();
        throw;
    }
    assignCalcIndexes();
}

void TClientDataSet::activate(const TClientDataSet* sameView)
{
    try {
        // The index may have been set while closed, when its names were not checked; they are
        // resolved to columns here, and a bad name undoes the opening.
        m_indexCols.clear();
        for (const TIndexField& f : m_index) {
            TField& field = FieldByName(f.name);
            if (!field.IsStored())
                throw EDataSetError(QStringLiteral("%1: フィールド '%2' では並べ替えられません").arg(m_name, f.name));
            m_indexCols.push_back(field.m_storeIndex);
        }
        // The state changes before the view is built, so a filter called from rebuildView finds
        // the data set already in browse state.
        m_state = TDataSetState::dsBrowse;
        m_lookupIndexes.clear();
        m_rowCalcSlot = -1;
        // The other view is copied only when viewMatches proves it equal; otherwise the rows are
        // filtered and sorted here.
        rebuildView(sameView && viewMatches(*sameView) ? sameView : nullptr);
    } catch (...) {
        // Undoes attach as well, so a failing index, filter or aggregate leaves no cursor
        // registered in the store.
        m_store->removeCursor(this);
        m_store.reset();
        m_state = TDataSetState::dsInactive;
        m_order.clear();
        m_posOf.clear();
        throw;
    }
    // Opens on the first row with the start flag set. The end flag is set only for an empty view,
    // so a loop that runs until the end visits a single row.
    m_pos = m_order.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_order.empty();
    refreshCurrentCalc();
    notify(TDataEvent::deActiveChanged);
}

void TClientDataSet::deactivate()
{
    // The shared rows live on for as long as another cursor or a delta holds the store; here only
    // this reference goes.
    if (m_store) {
        m_store->removeCursor(this);
        m_store.reset();
    }
    m_state = TDataSetState::dsInactive;
    m_order.clear();
    m_posOf.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_buffer.clear();
    m_bufferAssigned.clear();
    m_modified = false;
    m_curCalc.clear();
    m_curCalcStale = false;
    m_rowCalc.clear();
    m_rowCalcSlot = -1;
    m_lookupIndexes.clear();
    for (auto& a : m_aggregates) {
        a->count = 0;
        a->extreme = QVariant();
    }
    // Fields made from the query go with the rows.
    bool removed = false;
    // Runs backwards, so an erase shifts only fields that have been looked at already.
    for (size_t i = m_fields.size(); i-- > 0;)
        if (m_fields[i]->m_dynamic) {
            m_fields.erase(m_fields.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    if (removed) {
        // Erasing shifts the fields behind it, so positions and the name index are rebuilt: with
        // A, a dynamic B and C, the index of C falls from 2 to 1.
        m_fieldIndex.clear();
        for (size_t i = 0; i < m_fields.size(); ++i) {
            m_fields[i]->m_index = int(i);
            indexFieldName(m_fields[i]->m_name, int(i));
        }
    }
    notify(TDataEvent::deActiveChanged);
}

void TClientDataSet::Open()
{
    // A second call does nothing and raises no events.
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    if (!m_provider) throw EDataSetError(QStringLiteral("%1: データの提供元（プロバイダ）がありません").arg(m_name));
    // Handed over empty: the provider has to create the store, whereas Refresh passes the existing
    // one to be refilled.
    std::shared_ptr<DataStore> store;
    m_provider->fetch(*this, store);
    attach(std::move(store));
    activate();
    if (AfterOpen) AfterOpen(*this);
    if (AfterScroll) AfterScroll(*this);
}

void TClientDataSet::CreateDataSet()
{
    // Closing comes before the columns are gathered, because it removes dynamic fields, which must
    // not become columns of the new store.
    Close();
    std::vector<StoreColumn> cols;
    for (auto& f : m_fields)
        if (f->IsStored()) cols.push_back({f->m_name, f->m_type});
    if (cols.empty()) throw EDataSetError(QStringLiteral("%1: 項目が定義されていません").arg(m_name));
    if (BeforeOpen) BeforeOpen(*this);
    attach(std::make_shared<DataStore>(std::move(cols)));
    activate();
    if (AfterOpen) AfterOpen(*this);
    if (AfterScroll) AfterScroll(*this);
}

void TClientDataSet::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    deactivate();
    if (AfterClose) AfterClose(*this);
}

void TClientDataSet::Refresh()
{
    checkActive();
    if (!m_provider) throw EDataSetError(QStringLiteral("%1: データの提供元（プロバイダ）がありません").arg(m_name));
    // A pending edit is posted first, so it counts as a change in the check below and is not lost
    // in the reload.
    CheckBrowseMode();
    if (ChangeCount() > 0)
        throw EDataSetError(QStringLiteral("%1: 保存していない変更があるため再読み込みできません").arg(m_name));
    std::shared_ptr<DataStore> store = m_store;
    m_provider->fetch(*this, store);  // refills the shared rows; every cursor is told
}

void TClientDataSet::EmptyDataSet()
{
    checkCanModify();
    // The edit is thrown away rather than posted, as its row is about to go.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) Cancel();
    m_store->emptyAll();
}

int TClientDataSet::DropRows(const TFilterPredicate& which)
{
    checkCanModify();
    // Unlike most operations this one does not post a pending edit: dropping rows under it is
    // refused instead.
    if (m_state != TDataSetState::dsBrowse)
        throw EDataSetError(QStringLiteral("%1: 編集中の行があるため行を外せません").arg(m_name));
    if (ChangeCount() > 0)
        throw EDataSetError(QStringLiteral("%1: 保存していない変更があるため行を外せません").arg(m_name));
    // Slots are gathered first and dropped together, so the store's list does not change while it
    // is walked. The walk covers visible rows of the store, also those this cursor's own filter
    // hides.
    std::vector<int> gone;
    for (int s : m_store->natural())
        if (m_store->visible(s) && which(TRecordRef(this, m_store->row(s)))) gone.push_back(s);
    if (!gone.empty()) m_store->dropRows(gone);
    return int(gone.size());
}

void TClientDataSet::CloneCursor(TClientDataSet& source, bool reset, bool keepSettings)
{
    source.checkActive();
    if (&source == this) throw EDataSetError(QStringLiteral("%1: 自分自身は複製できません").arg(m_name));
    Close();
    // A data set without fields takes over the source's. They are marked dynamic, so deactivate
    // removes them and a later clone can bring others.
    if (m_fields.empty()) {
        for (const auto& sf : source.m_fields) {
            TField& f = AddField(sf->m_name, sf->m_type, sf->m_size, sf->m_kind);
            f.m_dynamic = true;
            f.m_displayLabel = sf->m_displayLabel;
            f.m_displayFormat = sf->m_displayFormat;
            f.m_displayValues = sf->m_displayValues;
            f.m_validChars = sf->m_validChars;
            f.m_validCharsSet = sf->m_validCharsSet;
            f.m_visible = sf->m_visible;
            f.m_currency = sf->m_currency;
            f.m_readOnly = sf->m_readOnly;
            f.m_required = sf->m_required;
            f.m_tag = sf->m_tag;
            f.m_providerFlags = sf->m_providerFlags;
            f.m_origin = sf->m_origin;
            f.m_originTable = sf->m_originTable;
            f.m_keyFields = sf->m_keyFields;
            f.m_lookupDataSet = sf->m_lookupDataSet;
            f.m_lookupKeyFields = sf->m_lookupKeyFields;
            f.m_lookupResultField = sf->m_lookupResultField;
        }
    }
    // A provider of its own is kept; the source's is taken only where there is none.
    if (!m_provider) m_provider = source.m_provider;
    // Three cases: reset starts without filter and order, and wins over keepSettings; keepSettings
    // leaves those of this cursor; with neither, the source's are copied.
    if (reset) {
        m_filter = {};
        m_filtered = false;
        m_index.clear();
        m_indexFieldNames.clear();
    } else if (!keepSettings) {
        m_filter = source.m_filter;
        m_filtered = source.m_filtered;
        m_index = source.m_index;
        m_indexFieldNames = source.m_indexFieldNames;
    }
    if (BeforeOpen) BeforeOpen(*this);
    // Both cursors now hold the same store, so a row changed through one is changed for the other.
    attach(source.m_store);
    // A clone in the source's order and filter takes the source's rows as
    // they stand, instead of sorting them again.
    activate(&source);
    if (AfterOpen) AfterOpen(*this);
    if (AfterScroll) AfterScroll(*this);
}

int TClientDataSet::CursorCount() const
{
    return m_store ? m_store->cursorCount() : 0;
}

// ---------------------------------------------------------------- view

bool TClientDataSet::inFilter(int slot) const
{
    // Rows the store hides are out before the predicate runs, so a filter need not expect them.
    if (!m_store->visible(slot)) return false;
    if (!m_filtered || !m_filter) return true;
    return m_filter(TRecordRef(this, m_store->row(slot)));
}

bool TClientDataSet::less(int a, int b) const
{
    // Columns are compared in index order and the first difference decides.
    if (!m_indexCols.empty()) {
        const QVariant* ra = m_store->row(a);
        const QVariant* rb = m_store->row(b);
        for (size_t k = 0; k < m_indexCols.size(); ++k) {
            int c = CompareValues(ra[m_indexCols[k]], rb[m_indexCols[k]], m_index[k].caseInsensitive);
            if (m_index[k].descending) c = -c;
            if (c != 0) return c < 0;
        }
    }
    // Ties fall back to the order of adding, whatever the direction of the columns. That makes the
    // order of two rows definite, which the binary searches in placeFor and storeModified rely on.
    return m_store->rec(a).seq < m_store->rec(b).seq;
}

// Whole numbers, days and flags are read once per row into plain keys and
// sorted by them: comparing two variants at every step of the sort was most
// of a long list's ordering. The order is the one less() gives (NULL first,
// then the values, ties by the order rows were added in); any other kind of
// value leaves the sort to less().
bool TClientDataSet::sortByKeys()
{
    const size_t n = m_indexCols.size();
    const size_t count = m_order.size();
    // Nothing to sort counts as done, so the caller does not sort again.
    if (count < 2) return true;
    // Both arrays are laid out row by row: column k of row i is at i * n + k, so with two columns
    // row 3 uses places 6 and 7. present stays 0 for a null.
    std::vector<qint64> keys(count * n);
    std::vector<std::uint8_t> present(count * n);
    for (size_t k = 0; k < n; ++k) {
        int kind = QMetaType::UnknownType;  // the column's one kind of value
        for (size_t i = 0; i < count; ++i) {
            const QVariant& v = m_store->row(m_order[i])[m_indexCols[k]];
            if (IsNullValue(v)) continue;
            int t = v.typeId();
            if (t == QMetaType::LongLong) t = QMetaType::Int;  // both compare as whole numbers
            if (kind == QMetaType::UnknownType) kind = t;
            // m_order has not been touched at this point, so giving up on mixed kinds leaves
            // less() a list in its former state.
            if (t != kind) return false;
            qint64 key = 0;
            switch (t) {
            // The raw storage must be read with the width the variant really has; t has been
            // folded to Int and no longer tells.
            case QMetaType::Int: key = v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData())
                                                                   : *static_cast<const qlonglong*>(v.constData());
                break;
            case QMetaType::QDate: key = static_cast<const QDate*>(v.constData())->toJulianDay(); break;
            case QMetaType::Bool: key = *static_cast<const bool*>(v.constData()) ? 1 : 0; break;
            // Texts, money, floating-point numbers and times end here and are sorted by less().
            default: return false;
            }
            keys[i * n + k] = key;
            present[i * n + k] = 1;
        }
    }
    std::vector<qint64> seq(count);
    for (size_t i = 0; i < count; ++i) seq[i] = m_store->rec(m_order[i]).seq;
    const auto cmp = [&](size_t a, size_t b) {
        for (size_t k = 0; k < n; ++k) {
            const size_t ia = a * n + k, ib = b * n + k;
            int c = 0;
            // An absent value sorts before a present one. The flip below turns that round too, so
            // nulls come last in a descending column.
            if (present[ia] != present[ib])
                c = present[ia] < present[ib] ? -1 : 1;
            else if (present[ia] && keys[ia] != keys[ib])
                c = keys[ia] < keys[ib] ? -1 : 1;
            if (m_index[k].descending) c = -c;
            if (c != 0) return c < 0;
        }
        return seq[a] < seq[b];
    };
    // Sorts row numbers rather than rows, so keys, present and seq can stay where they are. Keys
    // 30, 10, 20 give at = 1, 2, 0, and m_order is then copied in that sequence.
    std::vector<size_t> at(count);
    for (size_t i = 0; i < count; ++i) at[i] = i;
    if (std::is_sorted(at.begin(), at.end(), cmp)) return true;
    std::sort(at.begin(), at.end(), cmp);
    std::vector<int> sorted(count);
    for (size_t i = 0; i < count; ++i) sorted[i] = m_order[at[i]];
    m_order = std::move(sorted);
    return true;
}

int TClientDataSet::placeFor(int slot) const
{
    // Needs m_order sorted by less() and the row already in the store, since both sides are
    // compared through their slots. The result is the position at which the row has to be
    // inserted.
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), slot, [this](int a, int b) { return less(a, b); });
    return int(it - m_order.begin());
}

bool TClientDataSet::viewMatches(const TClientDataSet& other) const
{
    // Another store or a cursor in the middle of an edit is ruled out before any order is
    // compared.
    if (&other == this || other.m_store != m_store || other.m_state != TDataSetState::dsBrowse) return false;
    // Two predicates cannot be compared for equality, so an active filter on either side rules out
    // the shortcut.
    if ((m_filtered && m_filter) || (other.m_filtered && other.m_filter)) return false;
    if (other.m_indexCols != m_indexCols) return false;
    for (size_t k = 0; k < m_indexCols.size(); ++k)
        if (other.m_index[k].descending != m_index[k].descending ||
            other.m_index[k].caseInsensitive != m_index[k].caseInsensitive)
            return false;
    // Every visible row once: the other's view is whole.
    size_t visible = 0;
    for (int s : m_store->natural())
        if (m_store->visible(s)) ++visible;
    // With no filter on either side, equal counts mean that the other view lacks no visible row.
    return visible == other.m_order.size();
}

void TClientDataSet::rebuildView(const TClientDataSet* sameView)
{
    m_order.clear();
    if (sameView) {
        m_order = sameView->m_order;
    } else {
        // Starts from the store's natural order, which is also the final order when no index is
        // set.
        for (int s : m_store->natural())
            if (inFilter(s)) m_order.push_back(s);
        if (!m_indexCols.empty() && !sortByKeys()) {
            // The rows often come in the index's order already (a list read
            // sorted, an index set again): one pass tells, instead of a sort.
            const auto cmp = [this](int a, int b) { return less(a, b); };
            if (!std::is_sorted(m_order.begin(), m_order.end(), cmp)) std::sort(m_order.begin(), m_order.end(), cmp);
        }
    }
    // Slots outside the view stay at -1, the mark by which posOf reports a row as not shown.
    m_posOf.assign(size_t(m_store->slotCount()), -1);
    for (size_t i = 0; i < m_order.size(); ++i) m_posOf[size_t(m_order[i])] = int(i);
    // Tells lookupSlot that its search tables, which depend on which rows are shown and in what
    // order, are out of date.
    ++m_viewVersion;
    recomputeAggregates();
}

void TClientDataSet::viewInsert(int pos, int slot)
{
    // A row just added to the store may have a slot beyond the end of the map.
    if (m_posOf.size() < size_t(m_store->slotCount())) m_posOf.resize(size_t(m_store->slotCount()), -1);
    m_order.insert(m_order.begin() + pos, slot);
    // Positions before pos are unaffected. Putting slot 6 at position 1 of the slots 5, 7 gives 5,
    // 6, 7, and the entries of 6 and 7 become 1 and 2.
    for (size_t i = size_t(pos); i < m_order.size(); ++i) m_posOf[size_t(m_order[i])] = int(i);
    ++m_viewVersion;
}

void TClientDataSet::viewRemove(int pos)
{
    // The slot is read before the erase, after which the position belongs to the next row.
    const int slot = m_order[size_t(pos)];
    m_order.erase(m_order.begin() + pos);
    m_posOf[size_t(slot)] = -1;
    for (size_t i = size_t(pos); i < m_order.size(); ++i) m_posOf[size_t(m_order[i])] = int(i);
    ++m_viewVersion;
}

int TClientDataSet::posOf(int slot) const
{
    // Answers -1 for a slot outside the map as well, so callers may pass -1 for no row.
    return slot >= 0 && size_t(slot) < m_posOf.size() ? m_posOf[size_t(slot)] : -1;
}

int TClientDataSet::currentSlot() const
{
    return m_pos >= 0 && size_t(m_pos) < m_order.size() ? m_order[size_t(m_pos)] : -1;
}

void TClientDataSet::restoreCurrent(int slot, int oldPos)
{
    // The current row is followed to wherever it stands now. If it has left the view, the old
    // position is kept within bounds: after the last of five rows goes, position 4 becomes 3.
    const int p = posOf(slot);
    if (p >= 0) m_pos = p;
    else if (m_order.empty()) m_pos = -1;
    else m_pos = std::clamp(oldPos, 0, int(m_order.size()) - 1);
}

int TClientDataSet::displayRow(int pos) const
{
    // The row being inserted is shown but is not in m_order, so rows from its place on are drawn
    // one lower. With m_insertRow 2, position 1 stays 1 and position 2 becomes 3.
    return m_state == TDataSetState::dsInsert && pos >= m_insertRow ? pos + 1 : pos;
}

int TClientDataSet::viewPosOfDisplayRow(int row) const
{
    if (m_state == TDataSetState::dsInsert) {
        // The reverse of displayRow; -1 stands for the row being inserted, which has no position
        // in the view.
        if (row == m_insertRow) return -1;
        if (row > m_insertRow) return row - 1;
    }
    return row;
}

void TClientDataSet::followInsertAnchor()
{
    // The anchor is a slot, so it survives reordering. After Append it is -1, which posOf does not
    // find, and the new row stays at the end.
    const int p = posOf(m_insertBefore);
    m_insertRow = p >= 0 ? p : RecordCount();
}

// ---------------------------------------------------------------- store notices

void TClientDataSet::storeInserted(int slot, TClientDataSet* origin)
{
    // Any change in the store discards the cached calculated row.
    m_rowCalcSlot = -1;
    const bool vis = inFilter(slot);
    // Only during this cursor's own Post of a new row; it already shows that row as its insert
    // row, so observers see a move and not an insertion.
    if (origin == this && m_postingInsert) {
        // The row being inserted takes its place among the others.
        const int oldRow = m_insertRow;
        if (vis) {
            const int pos = placeFor(slot);
            // Announced while the state is still insert. The number of rows shown stays the same
            // throughout: before, the new row is the extra one; afterwards it is part of the view.
            if (pos != oldRow) notify(TDataEvent::deRowAboutToBeMoved, oldRow, pos);
            m_state = TDataSetState::dsBrowse;
            viewInsert(pos, slot);
            aggregateAdd(m_store->row(slot));
            m_pos = pos;
            m_postedSlot = slot;
            if (pos != oldRow) notify(TDataEvent::deRowMoved, oldRow, pos);
            notify(TDataEvent::deRowChanged, pos);
        } else {
            // The posted row does not pass the filter: it is in the store, but its line disappears
            // from the display.
            notify(TDataEvent::deRowAboutToBeRemoved, oldRow);
            m_state = TDataSetState::dsBrowse;
            if (m_pos < 0 && !m_order.empty()) m_pos = 0;
            notify(TDataEvent::deRowRemoved, oldRow);
        }
        return;
    }
    if (!vis) return;
    // Remembered before the view changes, because positions from the new row on will shift.
    const int cur = currentSlot(), oldPos = m_pos;
    const int pos = placeFor(slot);
    if (m_state == TDataSetState::dsInsert) {
        // Rows coming in around a row being inserted here: show everything again.
        notify(TDataEvent::deAboutToReset);
        viewInsert(pos, slot);
        aggregateAdd(m_store->row(slot));
        restoreCurrent(cur, oldPos);
        followInsertAnchor();
        // The 1 marks a change of structure, which notify and EnableControls tell apart from
        // changed values.
        notify(TDataEvent::deDataSetChanged, 1);
        return;
    }
    notify(TDataEvent::deRowAboutToBeInserted, pos);
    viewInsert(pos, slot);
    aggregateAdd(m_store->row(slot));
    // The first row to enter an empty view becomes the current one, which is why the scroll event
    // follows below.
    if (oldPos < 0) m_pos = 0;
    else restoreCurrent(cur, oldPos);
    notify(TDataEvent::deRowInserted, pos);
    if (oldPos < 0) {
        refreshCurrentCalc();
        notify(TDataEvent::deScrolled, m_pos);
    }
}

void TClientDataSet::storeModified(int slot, const QVariant* oldValues, TClientDataSet* origin)
{
    m_rowCalcSlot = -1;
    const int p = posOf(slot);
    const bool vis = inFilter(slot);
    // The row was not shown. If it passes the filter now, it enters like a new row; the null
    // origin keeps storeInserted out of its posting branch.
    if (p < 0) {
        if (vis) storeInserted(slot, nullptr);
        return;
    }
    // The change took the row out of the filter, so for this cursor it is a removal; the old
    // values are needed to take it out of the aggregates.
    if (!vis) {
        storeRemoved(slot, oldValues, origin);
        return;
    }
    // The old contribution goes and the new one comes, so a sum needs no pass over the rows.
    aggregateRemove(oldValues);
    aggregateAdd(m_store->row(slot));
    bool keysChanged = false;
    const QVariant* now = m_store->row(slot);
    // Only a changed index column can move the row; otherwise the searches are skipped.
    for (int c : m_indexCols)
        if (!SameValue(oldValues[c], now[c])) keysChanged = true;
    int np = p;
    if (keysChanged) {
        // Where the row goes once it is taken out of its old place.
        const auto begin = m_order.begin();
        const auto cmp = [this](int a, int b) { return less(a, b); };
        // The part before the row is searched first, since the row itself no longer fits its
        // place. With keys 10, 20, 30, 40 and 20 changed to 35, the left search ends at 1, its
        // limit; the right one finds 3, less one for the row taken out, so 2: 10, 30, 35, 40.
        const auto left = std::lower_bound(begin, begin + p, slot, cmp);
        if (left != begin + p) np = int(left - begin);
        else np = int(std::lower_bound(begin + p + 1, m_order.end(), slot, cmp) - begin) - 1;
    }
    if (np != p) {
        const int cur = currentSlot(), oldPos = m_pos;
        const bool inserting = m_state == TDataSetState::dsInsert;
        // With an insert row on display the two positions would not describe the move, so
        // observers are told to reload instead.
        notify(inserting ? TDataEvent::deAboutToReset : TDataEvent::deRowAboutToBeMoved, displayRow(p), np);
        viewRemove(p);
        viewInsert(np, slot);
        restoreCurrent(cur, oldPos);
        if (inserting) {
            followInsertAnchor();
            notify(TDataEvent::deDataSetChanged, 1);
            return;
        }
        notify(TDataEvent::deRowMoved, p, np);
    }
    notify(TDataEvent::deRowChanged, displayRow(np));
    // This cursor's own Post refreshes by itself afterwards, and during an edit the buffer is what
    // the fields show.
    if (slot == currentSlot() && origin != this && m_state == TDataSetState::dsBrowse) refreshCurrentCalc();
}

void TClientDataSet::storeRemoved(int slot, const QVariant* values, TClientDataSet* origin)
{
    Q_UNUSED(origin);
    m_rowCalcSlot = -1;
    const int p = posOf(slot);
    // A row the filter hides was never counted nor shown, so nothing changes here.
    if (p < 0) return;
    const int cur = currentSlot(), oldPos = m_pos;
    if (m_state == TDataSetState::dsInsert) {
        notify(TDataEvent::deAboutToReset);
        viewRemove(p);
        aggregateRemove(values);
        restoreCurrent(cur, oldPos);
        followInsertAnchor();
        notify(TDataEvent::deDataSetChanged, 1);
        return;
    }
    notify(TDataEvent::deRowAboutToBeRemoved, p);
    viewRemove(p);
    aggregateRemove(values);
    // If the removed row was current, the row now at its position becomes current, or the last one
    // if it stood at the end.
    restoreCurrent(cur, oldPos);
    const bool editedGone = m_state == TDataSetState::dsEdit && cur == slot;
    if (editedGone) {
        // Someone else removed the row being edited here: the edit has nothing left to post.
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_modified = false;
    }
    notify(TDataEvent::deRowRemoved, p);
    if (editedGone) notify(TDataEvent::deStateChanged);
    // The current row is another one now, so its calculated values are stale and views must
    // follow.
    if (cur == slot) {
        refreshCurrentCalc();
        notify(TDataEvent::deScrolled, m_pos);
    }
}

void TClientDataSet::storeReset()
{
    // An edit in progress is discarded, since the row it belongs to may have been replaced by the
    // reset.
    const bool wasEditing = m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert;
    const int cur = currentSlot(), oldPos = m_pos;
    if (wasEditing) {
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_modified = false;
    }
    m_lookupIndexes.clear();
    m_rowCalcSlot = -1;
    notify(TDataEvent::deAboutToReset);
    rebuildView();
    // The store may hold fewer slots than before, so the bound is tested before asking whether the
    // old row is visible.
    const bool alive = cur >= 0 && cur < m_store->slotCount() && m_store->visible(cur);
    // With -1 the row is not looked for and the position alone is kept; starting from no row, the
    // first becomes current.
    restoreCurrent(alive ? cur : -1, oldPos < 0 ? 0 : oldPos);
    m_bof = m_pos <= 0;
    m_eof = m_order.empty();
    refreshCurrentCalc();
    notify(TDataEvent::deDataSetChanged, 1);
    if (wasEditing) notify(TDataEvent::deStateChanged);
    notify(TDataEvent::deScrolled, m_pos);
}

void TClientDataSet::storeStatusChanged()
{
    notify(TDataEvent::deStatusChanged);
}

// ---------------------------------------------------------------- values

const QVariant* TClientDataSet::activeValues() const
{
    // The order matters: a row being drawn or computed wins over an open edit, and the edit buffer
    // wins over the stored row. Null means there is no row at all.
    if (m_ctx) return m_ctx->values;
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return m_buffer.data();
    const int s = currentSlot();
    return s >= 0 ? m_store->row(s) : nullptr;
}

const std::vector<QVariant>* TClientDataSet::activeCalc() const
{
    if (m_ctx) return m_ctx->calc;
    // The method is const for readers, but the stale values of the current row are filled in at
    // this first read.
    if (m_curCalcStale) const_cast<TClientDataSet*>(this)->computeCurrentCalc();
    return &m_curCalc;
}

QVariant TClientDataSet::fieldValue(const TField& f) const
{
    // While OnValidate runs, the field reads as the proposed value, which is not in the buffer
    // yet.
    if (f.m_validating) return *f.m_validating;
    if (!Active()) return {};
    if (f.IsStored()) {
        const QVariant* v = activeValues();
        return v ? v[f.m_storeIndex] : QVariant();
    }
    if (f.m_kind == TFieldKind::fkLookup) return lookupValue(f);
    const std::vector<QVariant>* c = activeCalc();
    // The size is tested because the vector stays empty until the first computation.
    return c && f.m_calcIndex >= 0 && size_t(f.m_calcIndex) < c->size() ? (*c)[size_t(f.m_calcIndex)] : QVariant();
}

void TClientDataSet::setFieldValue(TField& f, const QVariant& v)
{
    checkActive();
    // In OnCalcFields a calculated field may be assigned without edit mode, as the result goes to
    // the row being computed. Stored fields are refused, since that row may not be the current
    // one.
    if (m_ctx && m_ctx->calcState) {
        if (f.IsStored())
            throw EDataSetError(QStringLiteral("%1: 計算項目の計算中にフィールド '%2' は変更できません")
                                    .arg(m_name, f.DisplayLabel()));
        (*m_ctx->calc)[size_t(f.m_calcIndex)] = ConvertToFieldType(v, f.m_type);
        return;
    }
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDataSetError(QStringLiteral("%1: %2").arg(m_name, notEditingText()));
    if (!f.IsStored() || f.m_readOnly)
        throw EDataSetError(QStringLiteral("フィールド '%1' は変更できません").arg(f.DisplayLabel()));
    QVariant nv = ConvertToFieldType(v, f.m_type);
    // As in the book's other datasets, an empty text is no value.
    if ((f.m_type == TFieldType::ftString || f.m_type == TFieldType::ftMemo) && nv.toString().isEmpty()) nv = QVariant();
    if (f.OnValidate) {
        // The handler reads the new value through the field and refuses it by throwing. The buffer
        // is then still unchanged, and Reset clears the pointer, which would otherwise refer to a
        // local that is gone.
        f.m_validating = &nv;
        struct Reset {
            TField& f;
            ~Reset() { f.m_validating = nullptr; }
        } reset{f};
        f.OnValidate(f);
    }
    m_buffer[size_t(f.m_storeIndex)] = std::move(nv);
    // Records that the column was set, even to an equal value or to null; Post passes these flags
    // to the store with the row.
    m_bufferAssigned[size_t(f.m_storeIndex)] = true;
    m_modified = true;
    // Runs after the buffer is written, so the handler sees the new value and may set other
    // fields, which comes back through this method.
    if (f.OnChange) f.OnChange(f);
    refreshCurrentCalc();
    notify(TDataEvent::deRowChanged, CurrentDisplayRow());
}

QVariant TClientDataSet::oldFieldValue(const TField& f) const
{
    if (!Active() || !f.IsStored() || m_state == TDataSetState::dsInsert) return {};
    const int s = currentSlot();
    if (s < 0) return {};
    // The logged original comes first. An inserted row has no earlier value, and an unchanged one
    // answers with the stored value, not with the edit buffer.
    if (const QVariant* orig = m_store->original(s)) return orig[f.m_storeIndex];
    if (m_store->status(s) == TUpdateStatus::usInserted) return {};
    return m_store->row(s)[f.m_storeIndex];
}

void TClientDataSet::computeCalc(const QVariant* values, std::vector<QVariant>& out, bool withLookups)
{
    // Each computation starts from nulls, so a value the handler does not set is not carried over
    // from another row.
    out.assign(size_t(m_calcCount), QVariant());
    if (!m_hasCalcFields) return;
    Context ctx{values, &out, true};
    Context* prev = m_ctx;
    // From here on field reads take their values from the given row, whichever row is current. The
    // previous context is restored on leaving, so calls may nest.
    m_ctx = &ctx;
    struct Restore {
        TClientDataSet& ds;
        Context* prev;
        ~Restore() { ds.m_ctx = prev; }
    } restore{*this, prev};
    StateGuard state(m_state, TDataSetState::dsCalcFields);
    // Filled in before the handler runs. Callers that later read lookup fields straight from the
    // result, such as locateSlot, need this.
    if (withLookups)
        for (auto& f : m_fields)
            if (f->m_kind == TFieldKind::fkLookup) out[size_t(f->m_calcIndex)] = lookupValue(*f);
    if (OnCalcFields) OnCalcFields(*this);
}

// Looked up whenever read, so a change of the lookup table shows at once.
QVariant TClientDataSet::lookupValue(const TField& f) const
{
    TClientDataSet* lds = f.m_lookupDataSet;
    // No lookup table, a closed one or the data set itself gives an empty value rather than an
    // error.
    if (!lds || !lds->Active() || lds == this) return {};
    QVariantList keys;
    for (const QString& k : splitFieldNames(f.m_keyFields)) {
        const TField* kf = FindField(k);
        // A key that is itself a lookup field is refused, so lookups within one data set cannot
        // call each other in a circle.
        if (!kf || kf->m_kind == TFieldKind::fkLookup) return {};
        keys << fieldValue(*kf);
    }
    if (keys.isEmpty()) return {};
    try {
        return lds->Lookup(f.m_lookupKeyFields, keys, f.m_lookupResultField);
    } catch (const zk::Exception&) {
        // A key that does not even read as the lookup key's type finds nothing.
        return {};
    }
}

// Computed when a calculated field of the current row is next read: a cursor
// walked over many rows (a running total, a search) computes none of them.
void TClientDataSet::refreshCurrentCalc()
{
    if (m_hasCalcFields) m_curCalcStale = true;
}

void TClientDataSet::computeCurrentCalc()
{
    Context* saved = m_ctx;
    // Without a context, activeValues answers with the current row or its edit buffer, which is
    // the row wanted here.
    m_ctx = nullptr;
    struct Restore {
        TClientDataSet& ds;
        Context* saved;
        ~Restore() { ds.m_ctx = saved; }
    } restore{*this, saved};
    const QVariant* values = activeValues();
    std::vector<QVariant> calc;
    // A lookup field of the current row is looked up when it is read
    // (fieldValue), never from these values: looking all of them up on
    // every move would cost a search of each lookup table per row passed.
    if (values) computeCalc(values, calc, false);
    else calc.assign(size_t(m_calcCount), QVariant());
    // Stored only after the computation succeeded: if OnCalcFields throws, the values stay marked
    // stale and the next read tries again.
    m_curCalc = std::move(calc);
    m_curCalcStale = false;
}

const std::vector<QVariant>& TClientDataSet::rowCalc(int slot)
{
    // Keeps one row: drawing reads its fields one after another, so OnCalcFields runs once for the
    // row and not once for each field. A new store version or another slot computes again.
    if (slot != m_rowCalcSlot || m_rowCalcVersion != m_store->version()) {
        // Cleared first, so an exception during the computation cannot leave old values under a
        // valid slot. The reference returned holds until the next row is computed.
        m_rowCalcSlot = -1;
        std::vector<QVariant> calc;
        computeCalc(m_store->row(slot), calc);
        m_rowCalc = std::move(calc);
        m_rowCalcSlot = slot;
        m_rowCalcVersion = m_store->version();
    }
    return m_rowCalc;
}

template <typename F>
auto TClientDataSet::withRow(int row, F&& f)
{
    using R = decltype(f());
    // A closed data set or a row out of range yields a default value, so a view that asks too
    // early or too late draws nothing.
    if (!Active()) return R{};
    // The current row needs no context, and without one the reads show what is typed into the edit
    // buffer.
    if (row == CurrentDisplayRow()) return f();
    const int pos = viewPosOfDisplayRow(row);
    if (pos < 0 || pos >= RecordCount()) return R{};
    const int slot = m_order[size_t(pos)];
    // A copy, because a nested read of another row may refill the cache while f still uses these
    // values.
    std::vector<QVariant> calc = m_hasCalcFields ? rowCalc(slot) : std::vector<QVariant>();
    Context ctx{m_store->row(slot), &calc, false};
    Context* prev = m_ctx;
    m_ctx = &ctx;
    struct Restore {
        TClientDataSet& ds;
        Context* prev;
        ~Restore() { ds.m_ctx = prev; }
    } restore{*this, prev};
    return f();
}

QVariant TClientDataSet::DisplayValue(int row, const TField& field)
{
    return withRow(row, [&] { return fieldValue(field); });
}

QString TClientDataSet::DisplayTextAt(int row, TField& field)
{
    return withRow(row, [&] { return field.DisplayText(); });
}

QString TClientDataSet::EditTextAt(int row, TField& field)
{
    return withRow(row, [&] { return field.Text(); });
}

TUpdateStatus TClientDataSet::UpdateStatusAt(int row) const
{
    if (!Active()) return TUpdateStatus::usUnmodified;
    const int pos = viewPosOfDisplayRow(row);
    // While inserting, the line without a view position is the new row, which the store does not
    // know yet.
    if (pos < 0) return m_state == TDataSetState::dsInsert ? TUpdateStatus::usInserted : TUpdateStatus::usUnmodified;
    if (pos >= RecordCount()) return TUpdateStatus::usUnmodified;
    return m_store->status(m_order[size_t(pos)]);
}

// ---------------------------------------------------------------- navigation

bool TClientDataSet::IsEmpty() const
{
    return !Active() || (m_order.empty() && m_state != TDataSetState::dsInsert);
}

int TClientDataSet::RecordCount() const
{
    return Active() ? int(m_order.size()) : 0;
}

int TClientDataSet::RecNo() const
{
    // Counts from 1; 0 stands for no row and for a row still being inserted.
    if (!Active() || m_state == TDataSetState::dsInsert || m_pos < 0) return 0;
    return m_pos + 1;
}

void TClientDataSet::moveTo(int pos, bool forceEvents)
{
    checkActive();
    // Posting may move, add or hide rows, so the count is taken afterwards.
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0) {
        m_pos = -1;
        m_bof = m_eof = true;
        return;
    }
    // Positions beyond either end are brought to the nearest row; SetRecNo relies on this.
    pos = std::clamp(pos, 0, count - 1);
    // Without force, staying on the same row raises no scroll events and leaves the start and end
    // flags as they are.
    if (pos == m_pos && !forceEvents) return;
    if (BeforeScroll) BeforeScroll(*this);
    m_pos = pos;
    m_bof = m_eof = false;
    refreshCurrentCalc();
    notify(TDataEvent::deScrolled, m_pos);
    if (AfterScroll) AfterScroll(*this);
}

void TClientDataSet::First()
{
    moveTo(0, true);
    // Set after moveTo, which clears both flags.
    m_bof = true;
    m_eof = RecordCount() == 0;
}

void TClientDataSet::Last()
{
    moveTo(RecordCount() - 1, true);
    m_eof = true;
    m_bof = RecordCount() == 0;
}

void TClientDataSet::Next()
{
    checkActive();
    CheckBrowseMode();
    // On the last row the position stays and only the end flag is raised. Over three rows the
    // first two calls move and the third ends a loop, so the last row is visited too.
    if (m_pos >= RecordCount() - 1) {
        m_eof = true;
        m_bof = RecordCount() == 0;
        return;
    }
    moveTo(m_pos + 1, false);
}

void TClientDataSet::Prior()
{
    checkActive();
    CheckBrowseMode();
    // Mirrors Next: at the first row, or without one, only the start flag is raised.
    if (m_pos <= 0) {
        m_bof = true;
        m_eof = RecordCount() == 0;
        return;
    }
    moveTo(m_pos - 1, false);
}

int TClientDataSet::MoveBy(int distance)
{
    checkActive();
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0 || distance == 0) return 0;
    int target = m_pos + distance;
    // Remembered before the clamp hides the overshoot. From position 1 of four rows, a distance of
    // 5 aims at 6, lands on 3, returns 2 and sets the end flag.
    const bool pastEnd = target > count - 1, pastStart = target < 0;
    target = std::clamp(target, 0, count - 1);
    const int moved = target - m_pos;
    moveTo(target, false);
    // These follow moveTo because it clears both flags; a move that ends exactly on the last row
    // does not count as past the end.
    m_eof = pastEnd;
    m_bof = pastStart;
    return moved;
}

void TClientDataSet::SetRecNo(int recNo)
{
    moveTo(recNo - 1, false);
}

TBookmark TClientDataSet::GetBookmark() const
{
    if (!Active() || m_state == TDataSetState::dsInsert) return {};
    // A slot rather than a position, so the bookmark still finds its row after a sort or a filter
    // change.
    return {currentSlot()};
}

bool TClientDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    return Active() && posOf(bookmark.slot) >= 0;
}

void TClientDataSet::GotoBookmark(const TBookmark& bookmark)
{
    checkActive();
    CheckBrowseMode();
    // Looked up after the pending edit is settled, which may have moved the row or taken it out of
    // the view.
    const int p = posOf(bookmark.slot);
    if (p < 0) throw EDataSetError(QStringLiteral("%1: レコードが見つかりません").arg(m_name));
    moveTo(p, true);
}

void TClientDataSet::GotoDisplayRow(int row)
{
    checkActive();
    if (row == CurrentDisplayRow()) return;
    const int pos = viewPosOfDisplayRow(row);
    if (pos < 0 || pos >= RecordCount()) return;
    // The slot is taken first, so the row the user pointed at is reached even when posting shifts
    // positions.
    const int slot = m_order[size_t(pos)];
    CheckBrowseMode();  // may move rows about
    const int p = posOf(slot);
    if (p >= 0) moveTo(p, false);
}

int TClientDataSet::lookupSlot(const std::vector<int>& cols, const std::vector<TFieldType>& types,
                               const QVariantList& values)
{
    QString name;
    // One search table is kept per combination of columns, named by their numbers: columns 2 and 5
    // give "2,5,".
    for (int c : cols) name += QString::number(c) + u',';
    LookupIndex& idx = m_lookupIndexes[name];
    // Mixes both versions into one number, so a change of the rows or of the view makes the table
    // be rebuilt at the next search.
    const quint64 version = m_store->version() * 1000003u + m_viewVersion;
    if (idx.version != version) {
        idx.first.clear();
        idx.first.reserve(qsizetype(m_order.size()));
        // Runs backwards because a later insert replaces an earlier one: of several rows with the
        // same key, the first in view order remains.
        for (size_t i = m_order.size(); i-- > 0;) {
            const QVariant* row = m_store->row(m_order[i]);
            QString key;
            for (int c : cols) appendKey(key, row[c]);
            idx.first.insert(key, m_order[i]);
        }
        idx.version = version;
    }
    QString key;
    // The sought values must have the columns' types, since the key carries a type letter: the
    // text 12 sought in an integer column has to become I12.
    for (size_t k = 0; k < cols.size(); ++k) appendKey(key, ConvertToFieldType(values[qsizetype(k)], types[k]));
    return idx.first.value(key, -1);
}

bool TClientDataSet::locateSlot(const QString& keyFields, const QVariantList& values, TLocateOptions options,
                                int* slotOut)
{
    const std::vector<TField*> fields = fieldList(keyFields);
    // A wrong number of values is an error of the caller and throws, unlike a value that does not
    // convert, which just finds nothing.
    if (qsizetype(fields.size()) != values.size())
        throw EDataSetError(QStringLiteral("%1: 検索する項目と値の数が合いません").arg(m_name));
    QVariantList wanted;
    try {
        // For a partial search the values become texts, as they are compared with the beginning of
        // the formatted field value.
        for (size_t k = 0; k < fields.size(); ++k)
            wanted << ConvertToFieldType(values[qsizetype(k)],
                                         (options & loPartialKey) ? TFieldType::ftString : fields[k]->m_type);
    } catch (const zk::EConvertError&) {
        return false;  // a value that cannot be of that field's type matches no row
    }
    const bool allStored = std::all_of(fields.begin(), fields.end(), [](TField* f) { return f->IsStored(); });
    // An exact search over stored fields goes through the search table; options or calculated
    // fields need the pass over the rows below.
    if (options == 0 && allStored) {
        std::vector<int> cols;
        std::vector<TFieldType> types;
        for (TField* f : fields) {
            cols.push_back(f->m_storeIndex);
            types.push_back(f->m_type);
        }
        const int s = lookupSlot(cols, types, wanted);
        if (s < 0) return false;
        *slotOut = s;
        return true;
    }
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int slot : m_order) {
        const QVariant* row = m_store->row(slot);
        // Calculated values are fetched only when a key field needs them, since that runs
        // OnCalcFields for each row passed.
        const std::vector<QVariant>* calc = allStored ? nullptr : &rowCalc(slot);
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k) {
            const TField* f = fields[k];
            const QVariant& have = f->IsStored() ? row[f->m_storeIndex] : (*calc)[size_t(f->m_calcIndex)];
            const QVariant& want = wanted[qsizetype(k)];
            // A null matches a null and nothing else, so an empty value is not taken for a prefix
            // of every text.
            if (IsNullValue(want) || IsNullValue(have)) {
                match = IsNullValue(want) && IsNullValue(have);
            } else if (options & loPartialKey) {
                // Compares with the text the field makes of its value, so numbers and dates can be
                // found by their first characters too.
                match = f->FormatValue(have, false).startsWith(want.toString(), cs);
            } else if (have.typeId() == QMetaType::QString) {
                match = QString::compare(have.toString(), want.toString(), cs) == 0;
            } else {
                match = SameValue(have, want);
            }
        }
        if (match) {
            *slotOut = slot;
            return true;
        }
    }
    return false;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options)
{
    checkActive();
    // Posted before the search, so values just typed can be found. The search itself leaves the
    // current row alone when nothing matches.
    CheckBrowseMode();
    int slot = -1;
    if (!locateSlot(keyFields, values, options, &slot)) return false;
    moveTo(posOf(slot), true);
    return true;
}

QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField)
{
    checkActive();
    // Resolved before the search, so a misspelt result field throws even when no row would match.
    TField& result = FieldByName(resultField);
    int slot = -1;
    // Searches the rows in view, so a filter on the lookup table hides rows from it. Neither the
    // current row nor a pending edit is touched.
    if (!locateSlot(keyFields, values, 0, &slot)) return {};
    if (result.IsStored()) return m_store->row(slot)[result.m_storeIndex];
    return rowCalc(slot)[size_t(result.m_calcIndex)];
}

// ---------------------------------------------------------------- editing

void TClientDataSet::beginInsert(bool append)
{
    checkCanModify();
    // A row still being edited is posted, or dropped if untouched, before the buffer is used for
    // the new one.
    CheckBrowseMode();
    if (BeforeInsert) BeforeInsert(*this);
    if (BeforeScroll) BeforeScroll(*this);
    m_buffer.assign(size_t(m_store->width()), QVariant());
    m_bufferAssigned.assign(size_t(m_store->width()), false);
    // Remembers the row to insert before by its slot; -1 means at the end. m_pos itself stays, so
    // Cancel returns to the row that was current.
    m_insertBefore = append ? -1 : currentSlot();
    const int row = append || m_pos < 0 ? RecordCount() : m_pos;
    // The announcement precedes the change of state, because DisplayRowCount grows by one as soon
    // as the state is insert.
    notify(TDataEvent::deRowAboutToBeInserted, row);
    m_state = TDataSetState::dsInsert;
    m_insertRow = row;
    m_modified = false;
    notify(TDataEvent::deRowInserted, m_insertRow);
    notify(TDataEvent::deStateChanged);
    notify(TDataEvent::deScrolled, m_insertRow);
    try {
        if (OnNewRecord) OnNewRecord(*this);
        // Defaults set by OnNewRecord do not count as input, so CheckBrowseMode cancels an
        // untouched new row instead of posting it.
        m_modified = false;
        refreshCurrentCalc();
    } catch (...) {
        // A failing handler takes the new row back, with the events in the order of a removal, so
        // views do not keep an empty line.
        notify(TDataEvent::deRowAboutToBeRemoved, m_insertRow);
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        refreshCurrentCalc();
        notify(TDataEvent::deRowRemoved, row);
        notify(TDataEvent::deStateChanged);
        throw;
    }
    m_bof = m_eof = false;
    if (AfterInsert) AfterInsert(*this);
    if (AfterScroll) AfterScroll(*this);
}

void TClientDataSet::Append()
{
    beginInsert(true);
}

void TClientDataSet::Insert()
{
    beginInsert(false);
}

void TClientDataSet::Edit()
{
    checkActive();
    // Repeated calls are harmless to the buffer: it is not filled again over what has been typed.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) return;
    // With no row to edit, a new one is started; Insert makes the checks for that case.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    checkCanModify();
    if (BeforeEdit) BeforeEdit(*this);
    // Read after BeforeEdit, whose handler may have moved to another row.
    const int slot = currentSlot();
    const QVariant* row = m_store->row(slot);
    // Works on a copy, so other cursors see the stored values until Post and Cancel only has to
    // drop the buffer.
    m_buffer.assign(row, row + m_store->width());
    m_bufferAssigned.assign(size_t(m_store->width()), false);
    m_state = TDataSetState::dsEdit;
    m_modified = false;
    notify(TDataEvent::deStateChanged);
    notify(TDataEvent::deRowChanged, m_pos);
    if (AfterEdit) AfterEdit(*this);
}

void TClientDataSet::Post()
{
    checkActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDataSetError(QStringLiteral("%1: %2").arg(m_name, notEditingText()));
    // Runs before the required fields are checked, so the handler can still fill them in.
    if (BeforePost) BeforePost(*this);
    // Checked before anything is changed: on failure the edit stays open with its values.
    for (auto& f : m_fields)
        if (f->m_required && f->m_kind == TFieldKind::fkData && IsNullValue(m_buffer[size_t(f->m_storeIndex)]))
            throw EDataSetError(QStringLiteral("フィールド '%1' には値が必要です").arg(f->DisplayLabel()));
    if (m_state == TDataSetState::dsInsert) {
        // Lets storeInserted recognise the notice as this cursor's own row. Reset lowers the flag
        // even if the store throws.
        m_postingInsert = true;
        m_postedSlot = -1;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{m_postingInsert};
        std::vector<QVariant> values = std::move(m_buffer);
        m_buffer.clear();
        m_store->insert(std::move(values), m_bufferAssigned, m_insertBefore, this);
        // storeInserted has already done this when the notice came; here the state is set once
        // more for the end of the call.
        m_state = TDataSetState::dsBrowse;
    } else {
        const int slot = currentSlot();
        // An edit that changed nothing writes nothing and so leaves no entry in the change log.
        if (m_modified) {
            std::vector<QVariant> values = std::move(m_buffer);
            m_buffer.clear();
            // Must precede modify: if the new values fall outside the filter, storeRemoved would
            // otherwise take the row for one removed during the edit.
            m_state = TDataSetState::dsBrowse;
            m_store->modify(slot, values, m_bufferAssigned, this);
        } else {
            m_state = TDataSetState::dsBrowse;
            m_buffer.clear();
        }
    }
    m_modified = false;
    m_bof = m_eof = false;
    refreshCurrentCalc();
    notify(TDataEvent::deStateChanged);
    if (AfterPost) AfterPost(*this);
}

void TClientDataSet::SetCurrentValues(std::span<const TFieldValue> values)
{
    checkCanModify();
    if (m_state != TDataSetState::dsBrowse)
        throw EDataSetError(QStringLiteral("%1: 編集中の行には直接書き込めません").arg(m_name));
    // These writes go past the edit buffer and the change log, so they are refused where changes
    // have to be recorded.
    if (LogChanges()) throw EDataSetError(QStringLiteral("%1: 変更を記録する行には直接書き込めません").arg(m_name));
    const int slot = currentSlot();
    if (slot < 0) throw EDataSetError(QStringLiteral("%1: 行がありません").arg(m_name));
    // Values are checked and converted into a list first, then written together, so one bad value
    // leaves the row as it was.
    std::vector<std::pair<int, QVariant>> cells;
    cells.reserve(values.size());
    for (const auto& [f, v] : values) {
        if (!f || f->m_dataSet != this || !f->IsStored() || f->m_readOnly)
            throw EDataSetError(QStringLiteral("フィールド '%1' は変更できません").arg(f ? f->DisplayLabel() : QString()));
        QVariant nv = ConvertToFieldType(v, f->m_type);
        // The same rule as in setFieldValue: an empty text is stored as null.
        if ((f->m_type == TFieldType::ftString || f->m_type == TFieldType::ftMemo) && nv.toString().isEmpty())
            nv = QVariant();
        cells.emplace_back(f->m_storeIndex, std::move(nv));
    }
    m_store->setCells(slot, cells, this);
    refreshCurrentCalc();
}

void TClientDataSet::Cancel()
{
    if (!Active()) return;
    if (m_state == TDataSetState::dsEdit) {
        if (BeforeCancel) BeforeCancel(*this);
        // The stored row was never touched, so leaving edit mode and dropping the buffer restores
        // the old values.
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_modified = false;
        refreshCurrentCalc();
        notify(TDataEvent::deRowChanged, m_pos);
        notify(TDataEvent::deStateChanged);
        if (AfterCancel) AfterCancel(*this);
    } else if (m_state == TDataSetState::dsInsert) {
        if (BeforeCancel) BeforeCancel(*this);
        const int row = m_insertRow;
        // Announced while the insert row is still counted; the state that removes it from
        // DisplayRowCount changes after this.
        notify(TDataEvent::deRowAboutToBeRemoved, row);
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        m_modified = false;
        refreshCurrentCalc();
        notify(TDataEvent::deRowRemoved, row);
        notify(TDataEvent::deStateChanged);
        // The current row is again the one from before the insertion.
        notify(TDataEvent::deScrolled, m_pos);
        if (AfterCancel) AfterCancel(*this);
    }
}

void TClientDataSet::Delete()
{
    checkActive();
    // A row not posted yet is unknown to the store, so deleting it means cancelling it.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0)
        throw EDataSetError(QStringLiteral("%1: 空のデータセットに対してこの操作は行えません").arg(m_name));
    checkCanModify();
    if (BeforeDelete) BeforeDelete(*this);
    if (BeforeScroll) BeforeScroll(*this);
    const bool wasEditing = m_state == TDataSetState::dsEdit;
    // The edit is dropped before the row is removed, so storeRemoved does not treat it as an edit
    // lost to someone else.
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_modified = false;
    const int oldPos = m_pos;
    m_store->remove(currentSlot(), this);
    const int count = RecordCount();
    m_bof = count == 0;
    // Deleting the last row sets the end flag: with three rows and position 2, two rows remain and
    // 2 >= 2. A loop that deletes until the end stops there, although the position has moved back
    // to 1.
    m_eof = count == 0 || oldPos >= count;
    refreshCurrentCalc();
    if (wasEditing) notify(TDataEvent::deStateChanged);
    if (AfterDelete) AfterDelete(*this);
    if (AfterScroll) AfterScroll(*this);
}

void TClientDataSet::CheckBrowseMode()
{
    if (!Active()) return;
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        // Post may throw, for a missing required value for instance; callers then stop before they
        // move or change anything.
        if (m_modified) Post();
        else Cancel();
    }
}

// ---------------------------------------------------------------- change log

int TClientDataSet::ChangeCount() const
{
    return m_store ? m_store->changeCount() : 0;
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (!Active()) return TUpdateStatus::usUnmodified;
    if (m_state == TDataSetState::dsInsert) return TUpdateStatus::usInserted;
    return m_store->status(currentSlot());
}

bool TClientDataSet::LogChanges() const
{
    // While open, the setting belongs to the store and so to all cursors on it; the own flag
    // answers only when closed.
    return m_store ? m_store->logChanges() : m_logChanges;
}

void TClientDataSet::SetLogChanges(bool on)
{
    m_logChanges = on;
    if (m_store) m_store->setLogChanges(on);
}

TDeltaDataSet TClientDataSet::Delta() const
{
    checkActive();
    // Builds a list of changed rows against stored fields: the fields first, then one entry for
    // each changed slot, then the marks of which columns carry new values.
    TDeltaDataSet d;
    std::vector<const TField*> stored;
    for (const auto& f : m_fields)
        if (f->IsStored()) stored.push_back(f.get());
    for (size_t i = 0; i < stored.size(); ++i) {
        const TField* f = stored[i];
        TDeltaField df;
        df.m_name = f->m_name;
        df.m_origin = f->m_origin;
        df.m_type = f->m_type;
        df.m_kind = f->m_kind;
        df.m_size = f->m_size;
        df.m_readOnly = f->m_readOnly;
        df.m_tag = f->m_tag;
        // The position among the stored fields, used for the marks below; the store column beside
        // it may be a different number.
        df.m_index = int(i);
        df.m_storeIndex = f->m_storeIndex;
        df.m_flags = f->m_providerFlags;
        d.m_fields.push_back(std::move(df));
    }
    const DataStore& st = *m_store;
    const size_t w = stored.size();
    std::vector<int> changedSlots;
    {
        // A row changed several times has several log entries but appears once, at the place of
        // its first change.
        std::vector<char> seen(size_t(st.slotCount()), 0);
        for (const auto& e : st.log()) {
            if (seen[size_t(e.slot)]) continue;
            seen[size_t(e.slot)] = 1;
            const std::uint8_t flags = st.rec(e.slot).flags;
            if (!(flags & detail::rfAlive)) continue;
            const bool ins = flags & detail::rfInserted, del = flags & detail::rfDeleted;
            // Added and deleted again since the last merge: there is nothing to tell the provider.
            if (ins && del) continue;
            if (!ins && !del && !(flags & detail::rfModified)) continue;
            changedSlots.push_back(e.slot);
        }
    }
    d.m_rows.resize(changedSlots.size());
    d.m_hasNew.assign(changedSlots.size() * w, 0);
    for (size_t r = 0; r < changedSlots.size(); ++r) {
        const int slot = changedSlots[r];
        const std::uint8_t flags = st.rec(slot).flags;
        const bool ins = flags & detail::rfInserted, del = flags & detail::rfDeleted;
        TDeltaDataSet::Row& row = d.m_rows[r];
        row.slot = slot;
        // These point into the store's rows and are not copies; m_store, set below, keeps the
        // store alive for them.
        row.current = st.row(slot);
        row.original = st.original(slot);
        // The marks form one flat table of w per row, so with three fields row 2 starts at 6.
        char* hasNew = d.m_hasNew.data() + r * w;
        if (ins) {
            row.status = TUpdateStatus::usInserted;
            // For a new row the columns that were assigned count, so a null set on purpose can be
            // told from a field left alone.
            const std::vector<bool>* assigned = st.assigned(slot);
            for (size_t i = 0; i < w; ++i) {
                const int c = stored[i]->m_storeIndex;
                hasNew[i] = assigned && size_t(c) < assigned->size() && (*assigned)[size_t(c)];
            }
        } else {
            row.status = del ? TUpdateStatus::usDeleted : TUpdateStatus::usModified;
            // A deleted row needs only its old values, so its marks stay 0.
            if (del || !row.original) continue;
            const std::vector<bool>* touched = st.touched(slot);
            for (size_t i = 0; i < w; ++i) {
                const int c = stored[i]->m_storeIndex;
                // The touched flag spares comparing columns nobody set; the comparison drops those
                // changed and then set back to the original value.
                const bool mayDiffer = touched && size_t(c) < touched->size() && (*touched)[size_t(c)];
                if (mayDiffer && !SameValue(row.original[c], row.current[c])) hasNew[i] = 1;
            }
        }
    }
    d.m_store = m_store;
    // Records which state of the store the pointers and marks were taken from.
    d.m_version = st.version();
    d.relink();
    return d;
}

void TClientDataSet::MergeChangeLog()
{
    checkActive();
    // A pending edit is posted first and so becomes part of what is merged.
    CheckBrowseMode();
    m_store->mergeAll();
}

void TClientDataSet::CancelUpdates()
{
    checkActive();
    // Here the pending edit is dropped, because it would be undone with the rest anyway.
    Cancel();
    m_store->cancelAll();
}

void TClientDataSet::RevertRecord()
{
    checkActive();
    // An open edit counts as the change to take back; earlier posted changes of the row then
    // remain.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    const int slot = currentSlot();
    if (slot >= 0) m_store->revert(slot);
}

bool TClientDataSet::UndoLastChange(bool followChange)
{
    checkActive();
    // The unposted edit is the latest change, so one call undoes that and leaves the log alone.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert) {
        Cancel();
        return true;
    }
    const int slot = m_store->undoLast();
    if (slot < 0) return false;
    // The row may be hidden by the filter or gone after the undo, in which case the cursor stays
    // where the notices left it.
    if (followChange && posOf(slot) >= 0) moveTo(posOf(slot), true);
    return true;
}

int TClientDataSet::SavePoint() const
{
    // A save point is the length of the log; rolling back undoes the entries beyond it.
    return m_store ? int(m_store->log().size()) : 0;
}

void TClientDataSet::SetSavePoint(int savePoint)
{
    checkActive();
    Cancel();
    // Merging or undoing can shorten the log, so a point taken earlier may lie beyond its end.
    if (savePoint < 0 || size_t(savePoint) > m_store->log().size())
        throw EDataSetError(QStringLiteral("%1: 保存点 %2 はありません").arg(m_name).arg(savePoint));
    m_store->rollbackTo(size_t(savePoint));
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    checkActive();
    CheckBrowseMode();
    if (!m_provider) throw EDataSetError(QStringLiteral("%1: データの提供元（プロバイダ）がありません").arg(m_name));
    // Nothing to send, so the provider is not called.
    if (ChangeCount() == 0) return 0;
    TDeltaDataSet delta = Delta();
    const int errors = m_provider->ApplyUpdates(delta, maxErrors);
    // Without errors the whole log is merged. Otherwise only the rows the provider marked as
    // applied are, and the failed ones stay logged so they can be corrected and sent again.
    if (errors == 0) {
        m_store->mergeAll();
    } else {
        std::vector<int> applied;
        for (int r = 0; r < delta.RecordCount(); ++r)
            if (delta.Applied(r)) applied.push_back(delta.SourceSlot(r));
        m_store->mergeSlots(applied);
    }
    return errors;
}

// ---------------------------------------------------------------- filter and order

void TClientDataSet::SetFilter(TFilterPredicate predicate)
{
    m_filter = std::move(predicate);
    if (Active() && m_filtered) {
        CheckBrowseMode();
        rebuildView();
        // A new filter starts at the first row, unlike SetIndex, which stays on the current one.
        m_pos = m_order.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_order.empty();
        refreshCurrentCalc();
        notify(TDataEvent::deLayoutChanged);
        if (AfterScroll) AfterScroll(*this);
    }
}

void TClientDataSet::SetFiltered(bool on)
{
    if (on == m_filtered) return;
    // Settled while the old setting still holds, so posting does not place the row by a filter
    // that is not in force yet.
    if (Active() && m_filter) CheckBrowseMode();
    m_filtered = on;
    if (Active() && m_filter) {
        rebuildView();
        m_pos = m_order.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_order.empty();
        refreshCurrentCalc();
        notify(TDataEvent::deLayoutChanged);
        if (AfterScroll) AfterScroll(*this);
    }
}

void TClientDataSet::SetIndexFieldNames(const QString& fields)
{
    std::vector<TIndexField> idx;
    for (const QString& n : splitFieldNames(fields)) idx.push_back({n, false, false});
    SetIndex(idx);
    // SetIndex has stored its own joined list of names; this keeps the text as the caller wrote
    // it.
    m_indexFieldNames = fields;
}

void TClientDataSet::SetIndex(const std::vector<TIndexField>& fields)
{
    QStringList names;
    for (const TIndexField& f : fields) names << f.name;
    if (Active()) {
        // Columns are resolved before anything changes, so an unknown name leaves the present
        // order in place. For a closed data set activate makes this check.
        std::vector<int> cols;
        for (const TIndexField& f : fields) {
            TField& field = FieldByName(f.name);
            if (!field.IsStored())
                throw EDataSetError(QStringLiteral("%1: フィールド '%2' では並べ替えられません").arg(m_name, f.name));
            cols.push_back(field.m_storeIndex);
        }
        CheckBrowseMode();
        // Taken after CheckBrowseMode, which may move the current row; the same row is then found
        // again in the new order.
        const int cur = currentSlot(), oldPos = m_pos;
        m_index = fields;
        m_indexCols = std::move(cols);
        m_indexFieldNames = names.join(u';');
        rebuildView();
        restoreCurrent(cur, oldPos);
        refreshCurrentCalc();
        notify(TDataEvent::deLayoutChanged);
    } else {
        m_index = fields;
        m_indexFieldNames = names.join(u';');
    }
}

// ---------------------------------------------------------------- aggregates

void TClientDataSet::AddAggregate(const QString& name, TAggregateKind kind, const QString& fieldName)
{
    auto a = std::make_unique<Aggregate>();
    a->name = name;
    a->kind = kind;
    a->fieldName = fieldName;
    TField& f = FieldByName(fieldName);
    if (!f.IsStored())
        throw EDataSetError(QStringLiteral("%1: フィールド '%2' は集計できません").arg(m_name, fieldName));
    a->type = f.m_type;
    // Minimum, maximum and count accept other types, but a sum needs numbers.
    if (kind == TAggregateKind::akSum && !f.IsNumeric())
        throw EDataSetError(QStringLiteral("%1: フィールド '%2' は数値ではありません").arg(m_name, fieldName));
    m_aggregates.push_back(std::move(a));
    // Also finds the column. For a closed data set this waits until activate builds the view.
    if (Active()) recomputeAggregates();
}

void TClientDataSet::ClearAggregates()
{
    m_aggregates.clear();
}

void TClientDataSet::aggregateAdd(const QVariant* values)
{
    for (auto& a : m_aggregates) {
        const QVariant& v = values[a->col];
        if (IsNullValue(v)) continue;
        ++a->count;
        switch (a->kind) {
        case TAggregateKind::akSum:
            if (a->type == TFieldType::ftCurrency) a->sumC += v.value<zk::Currency>();
            else if (a->type == TFieldType::ftFloat) a->sumD += v.toDouble();
            else a->sumI += v.toLongLong();
            break;
        case TAggregateKind::akMin:
        case TAggregateKind::akMax:
            // While the extreme is in doubt, new values are not compared with it; the later scan
            // sees them anyway.
            if (!a->extremeDirty) {
                // A null extreme means no value so far, so the first one is taken without a
                // comparison.
                const int c = IsNullValue(a->extreme) ? 0 : CompareValues(v, a->extreme);
                if (IsNullValue(a->extreme) || (a->kind == TAggregateKind::akMin ? c < 0 : c > 0)) a->extreme = v;
            }
            break;
        case TAggregateKind::akCount: break;
        }
    }
}

void TClientDataSet::aggregateRemove(const QVariant* values)
{
    for (auto& a : m_aggregates) {
        const QVariant& v = values[a->col];
        if (IsNullValue(v)) continue;
        --a->count;
        switch (a->kind) {
        case TAggregateKind::akSum:
            if (a->type == TFieldType::ftCurrency) a->sumC -= v.value<zk::Currency>();
            else if (a->type == TFieldType::ftFloat) a->sumD -= v.toDouble();
            else a->sumI -= v.toLongLong();
            break;
        case TAggregateKind::akMin:
        case TAggregateKind::akMax:
            // The value leaving may have been the only one of its size. With 3, 5 and 8, removing
            // the 3 just sets the flag; the scan in AggregateValue then finds 5.
            if (SameValue(v, a->extreme)) a->extremeDirty = true;
            break;
        case TAggregateKind::akCount: break;
        }
    }
}

void TClientDataSet::recomputeAggregates()
{
    for (auto& a : m_aggregates) {
        // Columns are looked up again because another store may order them differently.
        a->col = -1;
        if (m_store)
            if (const TField* f = FindField(a->fieldName)) a->col = f->m_storeIndex;
        a->sumC = zk::Currency();
        a->sumI = 0;
        a->sumD = 0;
        a->count = 0;
        a->extreme = QVariant();
        a->extremeDirty = false;
    }
    // A closed data set is left with cleared figures, without the error for a missing column.
    if (!m_store || m_aggregates.empty()) return;
    for (auto& a : m_aggregates)
        if (a->col < 0)
            throw EDataSetError(QStringLiteral("%1: フィールド '%2' が見つかりません").arg(m_name, a->fieldName));
    for (int s : m_order) aggregateAdd(m_store->row(s));
}

QVariant TClientDataSet::AggregateValue(const QString& name)
{
    for (auto& a : m_aggregates) {
        if (a->name.compare(name, Qt::CaseInsensitive) != 0) continue;
        // Closed, a known aggregate has no value; an unknown name still reaches the exception at
        // the end.
        if (!Active()) return {};
        // The scan is put off until someone asks, so many removals in a row cost one pass.
        if (a->extremeDirty) {
            a->extreme = QVariant();
            a->extremeDirty = false;
            for (int s : m_order) {
                const QVariant& v = m_store->row(s)[a->col];
                if (IsNullValue(v)) continue;
                const int c = IsNullValue(a->extreme) ? 0 : CompareValues(v, a->extreme);
                if (IsNullValue(a->extreme) || (a->kind == TAggregateKind::akMin ? c < 0 : c > 0)) a->extreme = v;
            }
        }
        switch (a->kind) {
        case TAggregateKind::akSum:
            // A sum over nothing is null and not 0, so an empty list can be told from amounts that
            // cancel out.
            if (a->count == 0) return {};
            if (a->type == TFieldType::ftCurrency) return QVariant::fromValue(a->sumC);
            if (a->type == TFieldType::ftFloat) return a->sumD;
            return QVariant::fromValue<qint64>(a->sumI);
        case TAggregateKind::akCount: return a->count;
        case TAggregateKind::akMin:
        case TAggregateKind::akMax: return a->extreme;
        }
    }
    throw EDataSetError(QStringLiteral("%1: 集計 '%2' がありません").arg(m_name, name));
}

// ---------------------------------------------------------------- views

void TClientDataSet::notify(TDataEvent e, int row, int toRow)
{
    if (m_observers.empty()) return;
    // While controls are disabled, events shrink to two flags: one for changed rows or positions,
    // one for changed values. Opening, closing and a new layout still pass, since views cannot
    // make those up later.
    if (m_disableCount > 0 && e != TDataEvent::deActiveChanged && e != TDataEvent::deLayoutChanged) {
        const bool structural = e == TDataEvent::deRowInserted || e == TDataEvent::deRowRemoved ||
                                e == TDataEvent::deRowMoved || e == TDataEvent::deRowAboutToBeInserted ||
                                e == TDataEvent::deRowAboutToBeRemoved || e == TDataEvent::deRowAboutToBeMoved ||
                                e == TDataEvent::deAboutToReset || (e == TDataEvent::deDataSetChanged && row == 1);
        (structural ? m_pendingStructure : m_pendingData) = true;
        return;
    }
    // A copy, because an observer may add or remove observers from inside its handler.
    const auto observers = m_observers;
    for (TDataSetObserver* o : observers) o->DataSetEvent(*this, e, row, toRow);
}

void TClientDataSet::DisableControls()
{
    // Calls nest: events flow again after as many calls of EnableControls.
    ++m_disableCount;
}

void TClientDataSet::EnableControls()
{
    if (m_disableCount == 0) return;
    if (--m_disableCount > 0) return;
    const bool structure = m_pendingStructure, data = m_pendingData;
    // Cleared before the events go out, so changes made by an observer are noted afresh.
    m_pendingStructure = m_pendingData = false;
    if (structure || data) {
        // However many events were held back, views get one change with structure or values, then
        // state and position.
        notify(TDataEvent::deDataSetChanged, structure ? 1 : 0);
        notify(TDataEvent::deStateChanged);
        notify(TDataEvent::deScrolled, CurrentDisplayRow());
    }
}

void TClientDataSet::AddObserver(TDataSetObserver* observer)
{
    // Registering twice would deliver each event twice, so a second call has no effect.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void TClientDataSet::RemoveObserver(TDataSetObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

int TClientDataSet::DisplayRowCount() const
{
    return RecordCount() + (m_state == TDataSetState::dsInsert ? 1 : 0);
}

int TClientDataSet::CurrentDisplayRow() const
{
    if (!Active()) return -1;
    // While inserting, the current line is the new row, though m_pos still holds the row from
    // before.
    if (m_state == TDataSetState::dsInsert) return m_insertRow;
    return m_pos;
}

}  // namespace zk::ds
