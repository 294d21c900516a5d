/*
 * Turns the banded overview into a flat table with one column per field. The columns are copied
 * from the grid's layout when the model is built and again on Reset, while cell values are read
 * from the dataset at each call. For each cell the field's type decides whether the dataset's
 * value is formatted here or the grid's own text is taken.
 */
#include "ItiranExport.h"

#include "BandedGrid.h"
#include "ClientDataSet.h"
#include "Currency.h"
#include "Field.h"

#include <QDate>

using zk::ds::TClientDataSet;
using zk::ds::TField;
using zk::ds::TFieldType;

TItiranExportModel::TItiranExportModel(TBandedGrid& bands, TClientDataSet& dataSet, QSet<QString> monthFields,
                                       QObject* parent)
    : QAbstractTableModel(parent), FBands(bands), FDataSet(dataSet), FMonthFields(std::move(monthFields))
{
    makeColumns();
}

void TItiranExportModel::Reset()
{
    // Views and exporters holding indexes are told to drop them, since the number and order of
    // columns may both change.
    beginResetModel();
    makeColumns();
    endResetModel();
}

void TItiranExportModel::makeColumns()
{
    // Copies are kept, so a layout changed before the next Reset leaves old captions here but no
    // dangling pointers.
    FColumns.clear();
    const TBandLayout& l = FBands.Layout();
    for (int band : l.ShownBands())
        for (const std::vector<int>& row : l.BandRows(band))
            for (int c : row)
                if (!l.Columns[std::size_t(c)].FieldName.isEmpty()) FColumns.push_back(l.Columns[std::size_t(c)]);
}

int TItiranExportModel::rowCount(const QModelIndex& parent) const
{
    // A closed dataset counts as no rows. The range check in data() relies on this to return
    // before it looks for a field.
    return parent.isValid() || !FDataSet.Active() ? 0 : FDataSet.DisplayRowCount();
}

int TItiranExportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

TItiranExportModel::Kind TItiranExportModel::kindOf(const TField& f) const
{
    // A date counts as a day unless its field is listed as a month, which keeps the grid's text.
    switch (f.DataType()) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return FMonthFields.contains(f.FieldName()) ? Kind::Text : Kind::Day;
    default: break;
    }
    // A coded column shown by its name (a category, a tax handling) is text.
    return f.IsNumeric() && !f.OnGetText ? Kind::Number : Kind::Text;
}

QVariant TItiranExportModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (!index.isValid() || index.column() >= columnCount() || index.row() >= rowCount()) return {};
    const TBandColumn& c = FColumns[std::size_t(index.column())];
    TField* f = FDataSet.FindField(c.FieldName);
    if (!f) return {};
    const int row = index.row();
    switch (kindOf(*f)) {
    case Kind::Day: {
        const QDate d = FDataSet.DisplayValue(row, *f).toDate();
        // A null date gives an invalid QDate, which leaves the cell blank in both roles.
        if (role == Qt::EditRole) return d.isValid() ? QVariant(d) : QVariant();
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    }
    case Kind::Number: {
        const QVariant v = FDataSet.DisplayValue(row, *f);
        // Null stays an empty cell and does not become 0.
        if (role == Qt::EditRole) return v.isNull() ? QVariant() : v;
        if (!v.isValid() || v.isNull()) return QString();
        if (v.metaType() == QMetaType::fromType<zk::Currency>()) return v.value<zk::Currency>().toString();
        // Fifteen significant digits hide the binary rounding tail: 0.1 + 0.2 is written as 0.3.
        if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    case Kind::Text: break;
    }
    return FBands.CellText(row, c);
}

QVariant TItiranExportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TBandColumn& c = FColumns[std::size_t(section)];
    return c.Caption.isEmpty() ? c.FieldName : c.Caption;
}
