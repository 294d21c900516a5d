#pragma once
// A passbook of dated lines with their running balance, and a grid view
// over it, for the report tests.
#include "ClientDataSet.h"
#include "Field.h"
#include "LrpTypes.h"

#include <QDate>

// A grid view in grid mode over a client dataset: one column per field.
class TDataSetGridView : public IGridTableView {
public:
    explicit TDataSetGridView(zk::ds::TClientDataSet& ds) : m_ds(ds) {}
    int ColumnCount() const override { return m_ds.FieldCount(); }
    QString ColumnCaption(int c) const override { return m_ds.Fields(c).DisplayLabel(); }
    int ColumnWidth(int c) const override { return c == 1 ? 200 : 100; }
    Qt::Alignment ColumnAlignment(int c) const override { return m_ds.Fields(c).IsNumeric() ? Qt::AlignRight : Qt::AlignLeft; }
    QString ColumnFieldName(int c) const override { return m_ds.Fields(c).FieldName(); }
    zk::ds::TClientDataSet* DataSet() const override { return &m_ds; }
    int RecordCount() const override { return m_ds.RecordCount(); }
    QString DisplayText(int, int) const override { return {}; }

private:
    zk::ds::TClientDataSet& m_ds;
};

// `count` lines from 2024-03-01 (`perDay` a day): an expense of 3,000 each, the
// balance starting from `start` + 0.
inline void fillPassbook(zk::ds::TClientDataSet& ds, int count, qint64 start = 100000, int perDay = 2)
{
    using zk::ds::TFieldType;
    ds.AddField(QStringLiteral("DAY"), TFieldType::ftDate).SetDisplayLabel(QStringLiteral("日付"));
    ds.AddField(QStringLiteral("HINMEI"), TFieldType::ftString, 40).SetDisplayLabel(QStringLiteral("品名"));
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
    ds.AddField(QStringLiteral("ZANGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("口座残高"));
    ds.CreateDataSet();
    qint64 balance = start;
    for (int i = 0; i < count; ++i) {
        balance -= 3000;
        ds.Append();
        ds.FieldByName(QStringLiteral("DAY")).SetAsDate(QDate(2024, 3, 1).addDays(i / perDay));
        ds.FieldByName(QStringLiteral("HINMEI")).SetAsString(QStringLiteral("品名%1").arg(i + 1));
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(3000));
        ds.FieldByName(QStringLiteral("ZANGAKU")).SetAsCurrency(zk::Currency::fromInt(balance));
        ds.Post();
    }
    ds.First();
}
