#pragma once
// The overview list as the main window's exports write it. The grid on
// screen is banded: one grid column per band, several fields drawn inside
// it, so the grid's own columns name only the first field of each band.
// This model lays every field the bands show side by side, in band and row
// order, captioned as on screen:
// - Qt::DisplayRole: the text a file holds: the screen's text (a category's
//   name, "込", "支出"), a day as "yyyy/MM/dd", a number without digit
//   groups;
// - Qt::EditRole: the value a spreadsheet cell takes: the amount or
//   quantity as a number, a day as a date, every other column its text.
// A column of fixed text (the arrow between the categories) carries no data
// and is left out. The rows are those the grid shows (after the find filter).
#include "BandLayout.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QString>

#include <vector>

class TBandedGrid;
namespace zk::ds {
class TClientDataSet;
class TField;
}  // namespace zk::ds

class TItiranExportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `monthFields` are date fields the screen shows as months: they keep
    // their text.
    TItiranExportModel(TBandedGrid& bands, zk::ds::TClientDataSet& dataSet, QSet<QString> monthFields,
                       QObject* parent = nullptr);

    // The columns anew (after the bands changed) and the rows (after a reload).
    void Reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Kind { Text, Day, Number };
    void makeColumns();
    // How a field is written; fields come and go with the list's opening.
    Kind kindOf(const zk::ds::TField& field) const;

    TBandedGrid& FBands;
    zk::ds::TClientDataSet& FDataSet;
    QSet<QString> FMonthFields;
    std::vector<TBandColumn> FColumns;
};
