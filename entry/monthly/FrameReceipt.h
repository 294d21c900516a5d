#pragma once
// The list of the month's voucher headers shown beside the lines in the
// voucher styles: choosing a header loads its lines. The list neither loads
// nor edits the headers; it picks and captions the columns of each style,
// greys the payment of a bill paid by hand, and keeps the widths the user
// gives the columns.
#include "DataSource.h"
#include "DefineUnit.h"

#include <QWidget>

class TDBGridColumn;
class TMeisaiDatMod;
class TMyDBGrid;

class TFrameReceipt : public QWidget {
    Q_OBJECT
public:
    TFrameReceipt(QWidget* AOwner, TMeisaiDatMod* inMeisaiDatMod);
    ~TFrameReceipt() override;

    TMyDBGrid* GRReceipt() const { return FGRReceipt; }
    TDataSource& ReceiptListSrc() { return FReceiptListSrc; }

    // True while widths are set by code: those are not stored.
    bool ColWidthChanging() const { return FColWidthChanging; }
    void SetColWidthChanging(bool v) { FColWidthChanging = v; }
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString& v) { FIniSection = v; }
    // Each visible column takes its stored width, then the style's columns.
    void SetDataStyle(TDataStyle inDataStyle);

    void OnConnect();
    void OffConnect();
    void FramePaint();
    // Widths from the captions and sample texts in the grid's font; all stored.
    void DoSetSizeByFont();
    void SaveColWidth(bool inVisibleOnly);
    void ColumnVeiwSet(TDataStyle inDataStlye);
    void GRVReceiptColumnSizeChanged();
    // Whether the cell of a display row and field shows in the grey text
    // style: the payment of a bill on the expense page paid by hand.
    bool GrayCell(int row, const QString& fieldName) const;
    // The column of a field, found without regard to case; nullptr without one.
    TDBGridColumn* Column(const QString& fieldName) const;
    // The settings key of a column's width.
    static QString WidthKey(const QString& fieldName) { return QStringLiteral("GRVReceipt") + fieldName; }

private:
    TMeisaiDatMod* FMod = nullptr;
    bool FColWidthChanging = true;
    QString FIniSection = QStringLiteral("None");
    TDataStyle FDataStyle = dsReceipt;
    TMyDBGrid* FGRReceipt = nullptr;
    TDataSource FReceiptListSrc;
};
