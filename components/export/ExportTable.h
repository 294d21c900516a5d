#pragma once
// A table as an export sees it: the columns a screen shows, in their shown
// order, with their captions, and its rows, each cell as the text on screen,
// as the text an editor starts with, and as the plain value.
//
// TDataSetExportTable shows a client dataset as a data grid does (its
// visible fields, or the columns given); TItemModelExportTable shows a Qt
// item model as a table view does (its columns, or those given; check-box
// columns give "○" and "×").
#include "ClientDataSet.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

// While alive, the texts of dataset fields show dates in another short
// format (the dataset notation, "yyyy/mm/dd"): exports "as text" use the
// system's format, as the user's other programs do, instead of the
// program's own. Nothing when inactive or given no format.
class TSystemDateFormatScope {
public:
    TSystemDateFormatScope(bool active, const QString& shortDateFormat);
    ~TSystemDateFormatScope();
    TSystemDateFormatScope(const TSystemDateFormatScope&) = delete;
    TSystemDateFormatScope& operator=(const TSystemDateFormatScope&) = delete;

    // The system's short date format in the dataset notation.
    static QString SystemShortDateFormat();

private:
    bool m_active;
    QString m_format;
    QChar m_separator;
};

// How an export treats a column: numbers and dates keep their values in a
// spreadsheet, everything else is text.
enum class TExportColumnKind { Text, Number, DateTime, Boolean };

class TExportTable {
public:
    virtual ~TExportTable() = default;
    virtual int ColumnCount() const = 0;
    virtual QString Caption(int col) const = 0;
    virtual TExportColumnKind Kind(int col) const = 0;
    virtual int RowCount() const = 0;
    // The text the screen shows.
    virtual QString DisplayText(int row, int col) const = 0;
    // The text of an export "as text" (a field's edit text).
    virtual QString Text(int row, int col) const { return DisplayText(row, col); }
    // The plain value: zk::Currency, qint64, int, double, QDate, QDateTime,
    // QTime, bool or QString; NULL is an invalid QVariant.
    virtual QVariant Value(int row, int col) const = 0;
};

class TDataSetExportTable : public TExportTable {
public:
    // The dataset's visible fields in field order.
    explicit TDataSetExportTable(zk::ds::TClientDataSet& dataSet);
    // The given fields, captioned by their display labels or by `captions`.
    TDataSetExportTable(zk::ds::TClientDataSet& dataSet, const std::vector<zk::ds::TField*>& columns,
                        const QStringList& captions = {});

    int ColumnCount() const override { return int(m_columns.size()); }
    QString Caption(int col) const override;
    TExportColumnKind Kind(int col) const override;
    int RowCount() const override;
    QString DisplayText(int row, int col) const override;
    // The edit text (a long text whole).
    QString Text(int row, int col) const override;
    QVariant Value(int row, int col) const override;

    zk::ds::TClientDataSet& DataSet() const { return m_ds; }
    static TExportColumnKind KindOf(const zk::ds::TField& field);

private:
    zk::ds::TClientDataSet& m_ds;
    std::vector<zk::ds::TField*> m_columns;
    QStringList m_captions;
};

class TItemModelExportTable : public TExportTable {
public:
    // The model's columns in order, or those given (a view's visible
    // columns in their shown order). Over a TDataSetModel, kinds and values
    // come from its fields; over another model, from the first value of
    // each column that is not NULL (Qt::EditRole).
    explicit TItemModelExportTable(const QAbstractItemModel& model, const QList<int>& columns = {});

    int ColumnCount() const override { return int(m_columns.size()); }
    QString Caption(int col) const override;
    TExportColumnKind Kind(int col) const override { return m_kinds.at(col); }
    int RowCount() const override;
    // Qt::DisplayRole; a check-box cell gives "○" (checked), "×"
    // (unchecked) or nothing (partly checked).
    QString DisplayText(int row, int col) const override;
    QVariant Value(int row, int col) const override;

private:
    QModelIndex index(int row, int col) const;
    const QAbstractItemModel& m_model;
    QList<int> m_columns;
    QList<TExportColumnKind> m_kinds;
    bool m_dataSetModel = false;
};
