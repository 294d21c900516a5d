#pragma once
// TFrameAutoLightRep: any list on screen as a printable report. Given a data
// grid or a grid table view it makes one report column per visible column,
// sizes the rows to the paper and prints the records page by page under a
// title band and column headings, with an optional carried-forward row and
// a footer of print date and page number. The preview positions the records
// before each page (the dataset's current record, or the record index) and
// the page drawing reads and advances them.
#include "LightRep.h"
#include "LrpTypes.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <vector>

class TField;
class TDataSource;

enum TLrRepStyle { lsBrush = 0, lsLine = 1 };

class TFrameAutoLightRep : public QWidget, public ILrpFrameInterface {
    Q_OBJECT
public:
    explicit TFrameAutoLightRep(QWidget* owner = nullptr);
    ~TFrameAutoLightRep() override;

    // ---- the texts the screen fills
    QString ItTitle, ItNenGetudo, ItKikan, ItSubTitle;
    // The footer's right-hand title; empty: ItNenGetudo, three spaces and ItTitle.
    QString ItBottomTitle;
    const QString& Tilte() const { return FTilte; }
    void SetTilte(const QString& v) { FTilte = v; }

    // ---- properties
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    TMyDBGrid* TargetDBGrid() const { return FTargetDBGrid; }
    TDataSource* TargetDataSource() const { return FTargetDataSource; }
    Qt::Alignment HeaderAlignment() const { return FHeaderAlignment; }
    void SetHeaderAlignment(Qt::Alignment a) { FHeaderAlignment = a; }
    unsigned EvenColColor() const { return FEvenColColor; }
    void SetEvenColColor(unsigned c) { FEvenColColor = c; }
    int HMargin() const { return FHMargin; }
    void SetHMargin(int v) { FHMargin = v; }
    unsigned LineColor() const { return FLineColor; }
    void SetLineColor(unsigned c);
    unsigned OutLineColor() const { return FOutLineColor; }
    void SetOutLineColor(unsigned c);
    TLrRepStyle LrRepStyle() const { return FLrRepStyle; }
    void SetLrRepStyle(TLrRepStyle style);
    TField* SumField() const { return FSumField; }
    void SetSumField(TField* f) { FSumField = f; }
    TField* CommentField() const { return FCommentField; }
    void SetCommentField(TField* f) { FCommentField = f; }
    // The report's font height (units, negative as the kit writes it).
    int FontHeight() const { return FFontHeight; }
    void SetFontHeight(int h) { FFontHeight = h; }
    // Whether a day is a public holiday (the book's calendar); none by default.
    std::function<bool(const QDate&)> IsPublicHoliday;
    // Today for the print date.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // ---- one report column
    struct TColumn {
        QString Caption;
        int Width = 0;
        Qt::Alignment Alignment = Qt::AlignLeft;
        QString FieldName;     // dataset mode
        int ViewColumn = -1;   // record-index mode
        TLrpColumn Placed;     // after CalcItemSzie
    };
    const std::vector<TColumn>& LRItemList() const { return FColumns; }
    const TLrpBodyLayout& Body() const { return FBody; }
    // Band heights of the design.
    static constexpr int TitleHeight = 54, FooterHeight = 16;

    // ---- ILrpFrameInterface
    void First() override;
    void CalcItemSzie() override;
    QWidget* Frame() override { return this; }
    void SetTargetDataSet(zk::ds::TClientDataSet* dataSet) override { FTargetDataSet = dataSet; }
    void SetTargetDBGrid(TMyDBGrid* grid) override;
    void SetRecordIndex(int index) override { FRecordIndex = index; }
    void SetRecordCount(int count) override { FRecordCount = count; }
    void SetTargetGridView(IGridTableView* view) override;
    zk::ds::TClientDataSet* GetTargetDataSet() const override { return FTargetDataSet; }
    int GetRecordCount() const override { return FRecordCount; }
    int GetRecordIndex() const override { return FRecordIndex; }
    int GetGridRowCount() const override { return FBody.GridRows; }
    int GetPageCount() const override { return FPageCount; }
    TLightRep* GetLightRep() override { return &FRep; }

    // The texts of the carried-forward row of the page about to print
    // (comment, sum, sum negative); empty at the beginning of the data.
    struct TCarried {
        QString Comment, Sum;
        bool Negative = false;
    };
    TCarried CarriedForward() const;

    // What one page prints, read from the records as positioned by the
    // caller (reading advances them as printing does).
    struct TPageCell {
        QString Text;
        QColor Color;
    };
    struct TPageRow {
        bool LineOnly = false;       // after the last record: lines, no text
        bool TopLineSingle = false;
        std::vector<TPageCell> Cells;
    };
    struct TPageContent {
        TCarried Carried;
        std::vector<TPageRow> Rows;
        QString PageText, DateText, BottomTitle;
    };
    TPageContent BuildPage(int page);
    // The text of a data cell of the current record (column index), after
    // the repeat rule of the first date column; colour in `color`.
    QString DataItemGetText(int column, QColor& color);

private:
    void addColumn(const QString& caption, int width, Qt::Alignment align, const QString& fieldName, int viewColumn);
    void printPage(QPainter& p, int page);
    void drawPage(QPainter& p, const TPageContent& content);
    bool atEnd() const;
    void nextRecord();

    TLightRep FRep;
    int FCurrentGyo = 0;
    QString FCurrentText;
    int FPageCount = -1;
    zk::ds::TClientDataSet* FTargetDataSet = nullptr;
    QString FTilte;
    std::vector<TColumn> FColumns;
    bool FAutoSize = true;
    TMyDBGrid* FTargetDBGrid = nullptr;
    Qt::Alignment FHeaderAlignment = Qt::AlignHCenter;
    unsigned FEvenColColor = 0xF0F0F0;
    TDataSource* FTargetDataSource = nullptr;
    int FHMargin = 2;
    unsigned FLineColor = 0xC08080;
    unsigned FOutLineColor = 0x800000;
    TLrRepStyle FLrRepStyle = lsLine;
    TField* FSumField = nullptr;
    TField* FCommentField = nullptr;
    IGridTableView* FTargetGridView = nullptr;
    int FRecordIndex = 0, FRecordCount = 0;
    int FFontHeight = -12;
    TLrpBodyLayout FBody;

    // Line colours and sides of the bands in the current style.
    struct TBand {
        unsigned Color = 0xC08080;
        TLrLines Lines;
    };
    TBand FTitleBand, FHeadBand, FTopBand, FMainBand, FGridPanel, FGridRow;
};
