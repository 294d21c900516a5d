#pragma once
// TFrameLrpMemoList: the diary's memo-list report. A page is a title band,
// a grid of cells (rows × columns, filled across first) and a footer; each
// cell prints one displayed day of the diary screen: its date coloured as
// the calendar colours it (silver for the placeholder days around the
// range) and its schedule memo. The preview positions the screen's list at
// the first day of a page; printing reads and advances it.
#include "LightRep.h"
#include "LrpScreens.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QWidget>

#include <functional>
#include <vector>

class TFrameLrpMemoList : public QWidget, public ILrpFrameInterface {
    Q_OBJECT
public:
    explicit TFrameLrpMemoList(QWidget* owner = nullptr);
    ~TFrameLrpMemoList() override;

    // Band heights and the date item's width of the design.
    static constexpr int TitleHeight = 28, FooterHeight = 20, DateItemWidth = 80;
    static constexpr int DefaultRowCount = 7, DefaultColCount = 1;

    // The diary screen; anything else throws "TFrameDiaryではありません。".
    void SetTargetFrame(QObject* screen);
    ILrpDiaryScreen* TargetFrame() const { return FTargetFrame; }
    int PageCount() const { return FPageCount; }
    int RowCount() const { return FRowCount; }
    int ColCount() const { return FColCount; }
    // Each sets the grid and counts the pages again.
    void SetRowCount(int n);
    void SetColCount(int n);

    // The title item and the memo item's font (the date item's font is the
    // design's).
    QString LRItemTitle;
    QFont ItemMemoFont;
    QFont ItemRecDateFont;
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // ---- layout (report units), after CalcItemSzie
    QRect GridPanel() const { return FGridPanel; }
    QSize CellSize() const;
    // Inside a cell, from its corner.
    QRect DateItemRect() const { return FDateItem; }
    QRect MemoItemRect() const { return FMemoItem; }
    QRect PageItemRect() const { return FPageItem; }
    QRect PrintDateItemRect() const { return FPrintDateItem; }

    // ---- what is printed
    struct TCell {
        QDate Day;
        QString DateText, Memo;
        QColor DateColor;
    };
    // The cell of the list's current row (the row is not moved).
    TCell CurrentCell() const;
    // The cells of one page, read from the list as positioned; the list
    // moves on past them as printing moves it.
    std::vector<TCell> ReadPageCells();
    // "- 2 -" or "- 2/3 -".
    QString PageText(int page) const;
    QString PrintDateText() const;
    // "5日(火)", with the holiday name after a blank (7 columns) or on a
    // line of its own.
    static QString DateText(const QDate& day, const QString& holidayName, int colCount);

    // ---- ILrpFrameInterface
    void First() override;
    void CalcItemSzie() override;
    QWidget* Frame() override { return this; }
    void SetTargetDataSet(zk::ds::TClientDataSet* dataSet) override { FTargetDataSet = dataSet; }
    void SetTargetDBGrid(TMyDBGrid*) override {}
    void SetRecordIndex(int) override {}
    void SetRecordCount(int) override {}
    void SetTargetGridView(IGridTableView* view) override;
    zk::ds::TClientDataSet* GetTargetDataSet() const override { return FTargetDataSet; }
    int GetRecordCount() const override { return FRecordCount; }
    int GetRecordIndex() const override { return -1; }
    int GetGridRowCount() const override { return FRowCount; }
    int GetRecordsPerPage() const override { return FRowCount * FColCount; }
    int GetPageCount() const override { return FPageCount; }
    TLightRep* GetLightRep() override { return &FRep; }

private:
    void recountPages();
    int bodyHeight() const;
    void printPage(QPainter& p, int page);

    TLightRep FRep;
    ILrpDiaryScreen* FTargetFrame = nullptr;
    zk::ds::TClientDataSet* FTargetDataSet = nullptr;
    IGridTableView* FTargetGridView = nullptr;
    int FRecordCount = 0;
    int FPageCount = -1;
    int FRowCount = DefaultRowCount, FColCount = DefaultColCount;
    QRect FGridPanel, FDateItem, FMemoItem, FPageItem, FPrintDateItem;
};
