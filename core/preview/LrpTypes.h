#pragma once
// The report kinds of the report preview, what the preview asks of a report
// frame, and the grid view a screen hands over to be printed column by
// column. Plain interfaces: the screens implement them, the frames and the
// preview only read through them.
#include <QString>
#include <Qt>

#include <vector>

class QObject;
class QWidget;
class TLightRep;
class TMyDBGrid;
namespace zk::ds {
class TClientDataSet;
}

enum TLrpRepKind {
    lpDeruMeisei = 0,
    lpNikki,
    lpNikkiAWeek,
    lpNikkiADay,
    lpNikkiAMonth,
    lpTutyo,
    lpNenSyukei,
    lpTyuSyutuIri,
    lpTyuSyutuDeru,
    lpTyuSyutuKouza,
    lpReserve,
    lpYosan,
    lpYosanMeisai,
    lpSisanGaiyo,
    lpOpeMain,
    lpOpeMast,
    lpOpeList,
    lpOpeSQL,
    lpChartMeisai,
    lpCreditSiyouMeisai,
    lpCreditHensaiMeisai,
    lpCreditFurikomiMeisai,
    lpCreditSiyouGaiyou,
    lpCreditHensaiGaiyou,
    lpCreditFurikomiGaiyou,
};
inline constexpr int LrpRepKindCount = 25;
// The kind's member name ("lpTutyo"): the settings section of its preview.
QString LrpRepKindName(TLrpRepKind kind);

// A grid table view as the screens show their lists: columns with caption,
// width and alignment, and either a dataset behind it (a data controller in
// grid mode over a client dataset, each column bound to a field or not) or
// records of its own read by index.
class IGridTableView {
public:
    virtual ~IGridTableView() = default;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnCaption(int column) const = 0;
    virtual int ColumnWidth(int column) const = 0;
    virtual Qt::Alignment ColumnAlignment(int column) const = 0;
    // The field a column shows; empty when it is bound to none.
    virtual QString ColumnFieldName(int column) const = 0;
    // The dataset of a data controller in grid mode, or null.
    virtual zk::ds::TClientDataSet* DataSet() const = 0;
    // Records of the controller (the dataset's count in dataset mode).
    virtual int RecordCount() const = 0;
    // The text shown for a record in a column.
    virtual QString DisplayText(int record, int column) const = 0;
};

// A grid view of records held as texts (record-index mode).
class TTextGridTableView : public IGridTableView {
public:
    struct Column {
        QString Caption;
        int Width = 0;
        Qt::Alignment Alignment = Qt::AlignLeft;
    };
    std::vector<Column> Columns;
    std::vector<std::vector<QString>> Rows;

    int ColumnCount() const override { return int(Columns.size()); }
    QString ColumnCaption(int c) const override { return Columns.at(size_t(c)).Caption; }
    int ColumnWidth(int c) const override { return Columns.at(size_t(c)).Width; }
    Qt::Alignment ColumnAlignment(int c) const override { return Columns.at(size_t(c)).Alignment; }
    QString ColumnFieldName(int) const override { return {}; }
    zk::ds::TClientDataSet* DataSet() const override { return nullptr; }
    int RecordCount() const override { return int(Rows.size()); }
    QString DisplayText(int r, int c) const override
    {
        if (r < 0 || r >= int(Rows.size())) return {};
        const auto& row = Rows[size_t(r)];
        return c >= 0 && c < int(row.size()) ? row[size_t(c)] : QString();
    }
};

// What the report preview asks of a report frame.
class ILrpFrameInterface {
public:
    virtual ~ILrpFrameInterface() = default;
    virtual void First() = 0;
    virtual void CalcItemSzie() = 0;
    virtual QWidget* Frame() = 0;
    virtual void SetTargetDataSet(zk::ds::TClientDataSet* dataSet) = 0;
    virtual void SetTargetDBGrid(TMyDBGrid* grid) = 0;
    virtual void SetRecordIndex(int index) = 0;
    virtual void SetRecordCount(int count) = 0;
    virtual void SetTargetGridView(IGridTableView* view) = 0;
    virtual zk::ds::TClientDataSet* GetTargetDataSet() const = 0;
    virtual int GetRecordCount() const = 0;
    virtual int GetRecordIndex() const = 0;
    virtual int GetGridRowCount() const = 0;
    // Records a page holds: the grid rows, unless the frame prints several
    // records across a row.
    virtual int GetRecordsPerPage() const { return GetGridRowCount(); }
    virtual int GetPageCount() const = 0;
    virtual TLightRep* GetLightRep() = 0;
};

// A screen whose embedded journal list prints as a report.
class IPrintMeisaiGridInterface {
public:
    virtual ~IPrintMeisaiGridInterface() = default;
    virtual IGridTableView* GetMeisaiGridView() = 0;
};
