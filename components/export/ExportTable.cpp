/*
 * Gives exporters one row-and-column view over either a client dataset or a Qt item model. Both
 * tables hold a reference to their source and read cells from it on demand, so the source must
 * outlive them, while the column list is fixed at construction. Column numbers passed in are
 * positions in that list, not field or model column numbers. TSystemDateFormatScope is separate
 * from the tables: it changes the shared dataset format settings for its lifetime, which affects
 * dataset texts read meanwhile.
 */
#include "ExportTable.h"

#include "DataFormat.h"
#include "DataSetModel.h"

#include <QDate>
#include <QLocale>

using zk::ds::TClientDataSet;
using zk::ds::TField;
using zk::ds::TFieldType;

namespace {

TExportColumnKind KindOfValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return TExportColumnKind::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return TExportColumnKind::DateTime;
    case QMetaType::Bool: return TExportColumnKind::Boolean;
    default:
        // zk::Currency is no built-in Qt type and its type id is assigned at run time, so it
        // cannot be a case label and is compared here.
        return v.metaType() == QMetaType::fromType<zk::Currency>() ? TExportColumnKind::Number : TExportColumnKind::Text;
    }
}

// Takes the first character that is neither a letter nor a quote mark: "dd.mm.yyyy" gives ".", and
// a format without such a character, like "yyyymmdd", falls back to "/".
QChar DateSeparatorOf(const QString& format)
{
    for (QChar c : format)
        if (!c.isLetter() && c != u'\'' && c != u'"') return c;
    return u'/';
}

}  // namespace

// ---------------------------------------------------------------- date format

TSystemDateFormatScope::TSystemDateFormatScope(bool active, const QString& shortDateFormat)
    : m_active(active && !shortDateFormat.isEmpty())
{
    // An inactive scope saves nothing, and the destructor makes the same test, so it never writes
    // back the unset members.
    if (!m_active) return;
    auto& fs = zk::ds::DataSetFormatSettings();
    // The old values must be saved before they are overwritten. The settings are shared, so nested
    // scopes have to end in reverse order, as local variables do; the destructor also restores
    // them when an export throws.
    m_format = fs.ShortDateFormat;
    m_separator = fs.DateSeparator;
    fs.ShortDateFormat = shortDateFormat;
    fs.DateSeparator = DateSeparatorOf(shortDateFormat);
}

TSystemDateFormatScope::~TSystemDateFormatScope()
{
    if (!m_active) return;
    auto& fs = zk::ds::DataSetFormatSettings();
    fs.ShortDateFormat = m_format;
    fs.DateSeparator = m_separator;
}

QString TSystemDateFormatScope::SystemShortDateFormat()
{
    // Qt writes months "M"; the dataset notation writes them "m".
    return QLocale::system().dateFormat(QLocale::ShortFormat).replace(u'M', u'm');
}

// ---------------------------------------------------------------- dataset

TDataSetExportTable::TDataSetExportTable(TClientDataSet& dataSet) : m_ds(dataSet)
{
    // Visibility is read once here; a field hidden later stays in the table. The pointers are
    // borrowed from the dataset.
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dataSet.Fields(i).Visible()) m_columns.push_back(&dataSet.Fields(i));
}

TDataSetExportTable::TDataSetExportTable(TClientDataSet& dataSet, const std::vector<TField*>& columns,
                                         const QStringList& captions)
    : m_ds(dataSet), m_columns(columns), m_captions(captions)
{
}

TExportColumnKind TDataSetExportTable::KindOf(const TField& field)
{
    if (field.IsNumeric()) return TExportColumnKind::Number;
    switch (field.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return TExportColumnKind::DateTime;
    case TFieldType::ftBoolean: return TExportColumnKind::Boolean;
    default: return TExportColumnKind::Text;
    }
}

QString TDataSetExportTable::Caption(int col) const
{
    // The caption list may be shorter than the columns. A null entry, or a missing one, falls back
    // to the display label, while an empty string that is not null counts as a caption.
    if (col < m_captions.size() && !m_captions[col].isNull()) return m_captions[col];
    return m_columns.at(size_t(col))->DisplayLabel();
}

TExportColumnKind TDataSetExportTable::Kind(int col) const
{
    return KindOf(*m_columns.at(size_t(col)));
}

int TDataSetExportTable::RowCount() const
{
    // A closed dataset counts as having no rows, so an export of it still gets its captions.
    return m_ds.Active() ? m_ds.DisplayRowCount() : 0;
}

QString TDataSetExportTable::DisplayText(int row, int col) const
{
    return m_ds.DisplayTextAt(row, *m_columns.at(size_t(col)));
}

QString TDataSetExportTable::Text(int row, int col) const
{
    return m_ds.EditTextAt(row, *m_columns.at(size_t(col)));
}

QVariant TDataSetExportTable::Value(int row, int col) const
{
    return m_ds.DisplayValue(row, *m_columns.at(size_t(col)));
}

// ---------------------------------------------------------------- item model

TItemModelExportTable::TItemModelExportTable(const QAbstractItemModel& model, const QList<int>& columns)
    : m_model(model), m_columns(columns)
{
    // An empty list selects all columns of the model, so it cannot be used to ask for a table
    // without columns.
    if (m_columns.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c) m_columns.append(c);
    const auto* dsModel = qobject_cast<const zk::ds::TDataSetModel*>(&model);
    m_dataSetModel = dsModel != nullptr;
    for (int c : std::as_const(m_columns)) {
        if (dsModel) {
            const TField* f = dsModel->FieldAt(c);
            m_kinds.append(f ? TDataSetExportTable::KindOf(*f) : TExportColumnKind::Text);
            continue;
        }
        TExportColumnKind kind = TExportColumnKind::Text;
        // The first cell with a check state or a value decides the kind for the whole column, and
        // the scan ends there. A column with rows "", null, 5 is Text if the "" is a non-null
        // string, but null, null, 5 is Number. With no value at all it stays Text.
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r, c);
            if (model.data(i, Qt::CheckStateRole).isValid()) {
                kind = TExportColumnKind::Boolean;
                break;
            }
            const QVariant v = model.data(i, Qt::EditRole);
            if (v.isValid() && !v.isNull()) {
                kind = KindOfValue(v);
                break;
            }
        }
        // Exactly one kind is appended for each column, here or before the continue above, so
        // m_kinds runs parallel to m_columns.
        m_kinds.append(kind);
    }
}

QModelIndex TItemModelExportTable::index(int row, int col) const
{
    // Maps the export position to the model column: with columns {2, 0}, position 0 reads model
    // column 2.
    return m_model.index(row, m_columns.at(col));
}

QString TItemModelExportTable::Caption(int col) const
{
    return m_model.headerData(m_columns.at(col), Qt::Horizontal, Qt::DisplayRole).toString();
}

int TItemModelExportTable::RowCount() const
{
    return m_model.rowCount();
}

QString TItemModelExportTable::DisplayText(int row, int col) const
{
    const QModelIndex i = index(row, col);
    const QVariant check = m_model.data(i, Qt::CheckStateRole);
    if (check.isValid()) {
        switch (check.value<Qt::CheckState>()) {
        case Qt::Checked: return QStringLiteral("○");
        case Qt::Unchecked: return QStringLiteral("×");
        default: return QString();
        }
    }
    return m_model.data(i, Qt::DisplayRole).toString();
}

QVariant TItemModelExportTable::Value(int row, int col) const
{
    const QModelIndex i = index(row, col);
    // Dataset models answer through their own role, before the check-box test, so their values do
    // not pass through the check-state conversion below.
    if (m_dataSetModel) return m_model.data(i, zk::ds::TDataSetModel::ValueRole);
    const QVariant check = m_model.data(i, Qt::CheckStateRole);
    if (check.isValid()) {
        const auto state = check.value<Qt::CheckState>();
        // A partly checked box has no boolean value and becomes an invalid QVariant, which
        // exporters treat as NULL.
        return state == Qt::PartiallyChecked ? QVariant() : QVariant(state == Qt::Checked);
    }
    return m_model.data(i, Qt::EditRole);
}
