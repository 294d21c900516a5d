#pragma once
// A Qt item model over one cursor of a client dataset, so table views show
// its rows and edit them through the dataset's own rules (read-only fields,
// validate handlers, required fields, text handlers).
//
// Columns are the dataset's visible fields in field order; rows are the
// dataset's display rows (its rows in the cursor's order, plus the row being
// inserted). The model keeps nothing per row: a view asks for what it shows,
// and a change reaches the view as one row's dataChanged, an inserted,
// removed or moved row, or a reset only when the dataset opens or closes or
// its fields, filter or index change (or many rows changed while its
// controls were disabled).
//
// An edit from a view moves the dataset to that row (posting the row being
// edited first), puts it in edit state, sets the field from the text and,
// with AutoPost (the default), posts. A refused edit emits errorOccurred with
// the message and leaves the dataset as the failure left it: a failed post
// stays in edit state. Main thread only.
#include "ClientDataSet.h"

#include <QAbstractTableModel>

#include <vector>

namespace zk::ds {

class TDataSetModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT
public:
    enum Roles {
        ValueRole = Qt::UserRole + 1,  // the field's value as a QVariant (NULL invalid)
        UpdateStatusRole,              // int(TUpdateStatus) of the row
    };

    explicit TDataSetModel(QObject* parent = nullptr);
    explicit TDataSetModel(TClientDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSetModel() override;

    void SetDataSet(TClientDataSet* dataSet);
    TClientDataSet* DataSet() const { return m_ds; }
    TField* FieldAt(int column) const;
    int ColumnOfField(const QString& fieldName) const;

    // A closed dataset still gives its fields as columns (without rows), so a
    // view with columns of its own keeps their titles before the data opens.
    void SetColumnsWhenClosed(bool on);

    bool AutoPost() const { return m_autoPost; }
    void SetAutoPost(bool on) { m_autoPost = on; }
    // Moves the dataset to a row, posting the row being edited; false (with
    // errorOccurred) when that post is refused.
    bool SetCurrentRow(int row);
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);
    void stateChanged(int state);  // int(TDataSetState)
    void errorOccurred(const QString& message);

private:
    void DataSetEvent(TClientDataSet& dataSet, TDataEvent event, int row, int toRow) override;
    void reset();
    void rebuildColumns();
    void allChanged();

    enum class Pending { None, Insert, Remove, Move, Reset };

    TClientDataSet* m_ds = nullptr;
    Pending m_pending = Pending::None;
    std::vector<TField*> m_columns;
    // The closed dataset's columns by name: its fields may be cleared
    // without a word while it is closed.
    QStringList m_closedColumns;
    bool m_columnsWhenClosed = false;
    int m_rows = 0;
    bool m_autoPost = true;
};

}  // namespace zk::ds
