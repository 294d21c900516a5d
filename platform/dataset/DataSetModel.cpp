/*
 * Presents the visible fields and display rows of a client dataset as a Qt table and turns the
 * dataset's notices into Qt's begin and end calls. Views read through data(), which asks the
 * dataset for each cell; setData() edits through the dataset's current row, and row changes come
 * back through DataSetEvent(). m_rows is the row count the views have been told, so it changes
 * only between a begin and an end call. m_pending remembers which begin call is still open, so
 * that the two notices of one change are matched.
 */
#include "DataSetModel.h"

namespace zk::ds {

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::TDataSetModel(TClientDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    SetDataSet(dataSet);
}

TDataSetModel::~TDataSetModel()
{
    if (m_ds) m_ds->RemoveObserver(this);
}

void TDataSetModel::SetDataSet(TClientDataSet* dataSet)
{
    if (dataSet == m_ds) return;
    beginResetModel();
    // The old dataset is left before the new one is joined, so this model never stays registered
    // with a dataset it no longer points to.
    if (m_ds) m_ds->RemoveObserver(this);
    m_ds = dataSet;
    if (m_ds) m_ds->AddObserver(this);
    rebuildColumns();
    m_rows = m_ds ? m_ds->DisplayRowCount() : 0;
    endResetModel();
}

void TDataSetModel::SetColumnsWhenClosed(bool on)
{
    if (m_columnsWhenClosed == on) return;
    m_columnsWhenClosed = on;
    // An open dataset gives the same columns either way, so only a closed one costs the views a
    // reset.
    if (m_ds && !m_ds->Active()) reset();
}

// Fills at most one of two lists: field pointers while the dataset is open, field names while it
// is closed. Both are emptied first, because FieldAt(), ColumnOfField() and columnCount() take a
// non-empty name list as the sign of a closed dataset.
void TDataSetModel::rebuildColumns()
{
    m_columns.clear();
    m_closedColumns.clear();
    if (!m_ds) return;
    if (!m_ds->Active()) {
        if (m_columnsWhenClosed)
            for (int i = 0; i < m_ds->FieldCount(); ++i)
                if (m_ds->Fields(i).Visible()) m_closedColumns.push_back(m_ds->Fields(i).FieldName());
        return;
    }
    for (int i = 0; i < m_ds->FieldCount(); ++i)
        if (m_ds->Fields(i).Visible()) m_columns.push_back(&m_ds->Fields(i));
}

// Gives null for a column out of range, which callers must expect. A closed dataset's column is
// looked up by name on each call, since a kept pointer could outlive its field.
TField* TDataSetModel::FieldAt(int column) const
{
    if (!m_closedColumns.isEmpty())
        return m_ds && column >= 0 && column < m_closedColumns.size() ? m_ds->FindField(m_closedColumns[column])
                                                                       : nullptr;
    return column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)] : nullptr;
}

int TDataSetModel::ColumnOfField(const QString& fieldName) const
{
    if (!m_closedColumns.isEmpty()) {
        for (int i = 0; i < m_closedColumns.size(); ++i)
            if (m_closedColumns[i].compare(fieldName, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TDataSetModel::CurrentRow() const
{
    return m_ds ? m_ds->CurrentDisplayRow() : -1;
}

bool TDataSetModel::SetCurrentRow(int row)
{
    if (!m_ds || !m_ds->Active()) return false;
    try {
        m_ds->GotoDisplayRow(row);
        return true;
    } catch (const EAbort&) {
        // EAbort derives from zk::Exception, so it has to be caught first; it is a deliberate stop
        // and gives no message.
        return false;
    } catch (const zk::Exception& e) {
        emit errorOccurred(e.message());
        return false;
    }
}

// The table is flat, so a valid parent has no children. The count is the one the views were told,
// which may differ from the dataset's own between the two notices of a change.
int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return m_closedColumns.isEmpty() ? int(m_columns.size()) : int(m_closedColumns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_ds || !index.isValid() || index.row() >= m_rows) return {};
    TField* f = FieldAt(index.column());
    if (!f) return {};
    try {
        switch (role) {
        case Qt::DisplayRole: return m_ds->DisplayTextAt(index.row(), *f);
        case Qt::EditRole: return m_ds->EditTextAt(index.row(), *f);
        case ValueRole: return m_ds->DisplayValue(index.row(), *f);
        case UpdateStatusRole: return int(m_ds->UpdateStatusAt(index.row()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(f->IsNumeric() ? (Qt::AlignRight | Qt::AlignVCenter)
                                                      : (Qt::AlignLeft | Qt::AlignVCenter));
        default: return {};
        }
    } catch (const zk::Exception&) {
        // A text handler that fails must not take the view down with it.
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) {
        if (const TField* f = FieldAt(section)) return f->DisplayLabel();
        return {};
    }
    // Row headers count from 1: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const TField* f = FieldAt(index.column());
    if (m_ds && f && m_ds->CanModify() && f->IsStored() && !f->ReadOnly()) fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !m_ds || !m_ds->Active() || !index.isValid()) return false;
    TField* f = FieldAt(index.column());
    if (!f) return false;
    try {
        // Going to the row comes first, because Edit() and the field setters work on the dataset's
        // current row.
        if (index.row() != m_ds->CurrentDisplayRow()) m_ds->GotoDisplayRow(index.row());
        // A row already in edit or insert state carries on with that edit; only browse state needs
        // Edit().
        if (m_ds->State() == TDataSetState::dsBrowse) m_ds->Edit();
        if (value.typeId() == QMetaType::QString) f->SetText(value.toString());
        else f->SetValue(value);
        // With AutoPost off the row stays in edit state, so several cells of one row can be posted
        // together.
        if (m_autoPost) m_ds->Post();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const zk::Exception& e) {
        emit errorOccurred(e.message());
        return false;
    }
}

void TDataSetModel::reset()
{
    beginResetModel();
    rebuildColumns();
    m_rows = m_ds ? m_ds->DisplayRowCount() : 0;
    endResetModel();
}

void TDataSetModel::allChanged()
{
    // Without rows or open columns there is no last cell to close the range with.
    if (m_rows > 0 && !m_columns.empty()) emit dataChanged(index(0, 0), index(m_rows - 1, int(m_columns.size()) - 1));
}

// A case that ends in break goes on to the comparison of row counts at the end. A notice that
// arrives without its partner, or with a row out of range, thus becomes a reset if the counts
// differ.
void TDataSetModel::DataSetEvent(TClientDataSet& dataSet, TDataEvent event, int row, int toRow)
{
    Q_UNUSED(dataSet);
    switch (event) {
    case TDataEvent::deDestroying:
        beginResetModel();
        // RemoveObserver() is not called here: the dataset is going away, and the null pointer
        // keeps the destructor from calling it later.
        m_ds = nullptr;
        m_columns.clear();
        m_closedColumns.clear();
        m_rows = 0;
        m_pending = Pending::None;
        endResetModel();
        return;
    case TDataEvent::deActiveChanged:
    case TDataEvent::deLayoutChanged:
        reset();
        emit currentRowChanged(CurrentRow());
        return;
    case TDataEvent::deAboutToReset:
        // Qt's reset has to open before the rows change, and only once; a repeated notice finds
        // m_pending set and is ignored.
        if (m_pending == Pending::None) {
            beginResetModel();
            m_pending = Pending::Reset;
        }
        return;
    case TDataEvent::deDataSetChanged:
        if (m_pending == Pending::Reset) {
            rebuildColumns();
            m_rows = m_ds->DisplayRowCount();
            m_pending = Pending::None;
            endResetModel();
        } else if (row == 1 || m_rows != m_ds->DisplayRowCount()) {
            // Here row is a flag, not a position: 1 forces a reset even when the row count is
            // unchanged.
            reset();
        } else {
            allChanged();
        }
        return;
    case TDataEvent::deStatusChanged:
        allChanged();
        return;
    case TDataEvent::deRowChanged:
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        return;
    case TDataEvent::deRowAboutToBeInserted:
        // row may equal m_rows, which appends after the last row.
        if (m_pending != Pending::None || row < 0 || row > m_rows) break;
        beginInsertRows(QModelIndex(), row, row);
        m_pending = Pending::Insert;
        return;
    case TDataEvent::deRowInserted:
        if (m_pending != Pending::Insert) break;
        // The count goes up before endInsertRows(), because views may ask for rowCount() as soon
        // as that call tells them.
        ++m_rows;
        m_pending = Pending::None;
        endInsertRows();
        break;
    case TDataEvent::deRowAboutToBeRemoved:
        if (m_pending != Pending::None || row < 0 || row >= m_rows) break;
        beginRemoveRows(QModelIndex(), row, row);
        m_pending = Pending::Remove;
        return;
    case TDataEvent::deRowRemoved:
        if (m_pending != Pending::Remove) break;
        --m_rows;
        m_pending = Pending::None;
        endRemoveRows();
        break;
    case TDataEvent::deRowAboutToBeMoved: {
        if (m_pending != Pending::None || row == toRow || row < 0 || toRow < 0 || row >= m_rows || toRow >= m_rows)
            break;
        // Qt names the destination as the row to insert before, counted with the moved row still
        // in place: moving 2 to 5 gives 6, moving 5 to 2 gives 2.
        const int destination = toRow > row ? toRow + 1 : toRow;
        // If Qt refuses the move, m_pending stays None, so no endMoveRows() is sent without its
        // begin.
        if (beginMoveRows(QModelIndex(), row, row, QModelIndex(), destination)) m_pending = Pending::Move;
        return;
    }
    case TDataEvent::deRowMoved:
        if (m_pending != Pending::Move) break;
        m_pending = Pending::None;
        endMoveRows();
        break;
    case TDataEvent::deStateChanged:
        emit stateChanged(int(m_ds->State()));
        return;
    case TDataEvent::deScrolled:
        emit currentRowChanged(row);
        return;
    }
    // Whatever the notice, the model's row count follows the dataset's.
    if (m_ds && m_pending == Pending::None && m_rows != m_ds->DisplayRowCount()) reset();
}

}  // namespace zk::ds
