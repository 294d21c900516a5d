#pragma once
#include <climits>
// The month table beside the lines of an income or expense screen: one
// column per day, one row per category of the page's tree. Choosing a cell
// picks the day and category the screen edits; the table follows the edits
// and takes a save's differences in without a new query.
#include "Currency.h"
#include "DefineUnit.h"
#include "ExpandCurrencyGrid.h"
#include "MeisaiTypes.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QSlider;
class TMeisaiDatMod;
class TNode;
class TYosanWarn;
namespace zk::db {
class Query;
class Transaction;
}

struct TDateInfo {
    QDate RecDate;
    bool HoliDay = false;
    QString HolidayName;
    bool CloseDay = false;
    QString CloseName;
    bool OtherDay = false;
    QString OtherName;
};

struct TYosanGaku {
    zk::Currency Yosan;
    zk::Currency OldWarnJisseki;
    zk::Currency NewWarnJisseki;
};

using TSelectCellEvent = std::function<void(QObject* Sender, const QDate& inDate, TNode* inNode)>;
using TCanSelectCellEvent = std::function<void(QObject* Sender, bool& CanSelect)>;

class TFrameMonthHyou : public QWidget {
    Q_OBJECT
public:
    TFrameMonthHyou(QWidget* AOwner, TSyuSiIdo inSyuSiIdo, TMeisaiDatMod* inMeisaiDatMod);
    ~TFrameMonthHyou() override;

    // A month table for income and expense pages, the account table otherwise.
    static TFrameMonthHyou* CreateFrameHyou(QWidget* AOwner, TSyuSiIdo inSyuSiIdo, TMeisaiDatMod* inMeisaiDatMod);

    // Where the budget pace goes (the main window colours its tabs by it).
    static inline std::function<void(double)> PaceHook;

    TExpandCurrencyGrid* Hyou() const { return FHyou; }
    QSlider* TrackBarDate() const { return FTrackBarDate; }

    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString& v) { FIniSection = v; }
    QDate CellDate() const { return FCellDate; }
    void SetCellDate(const QDate& v) { FCellDate = v; }
    TNode* CellNode() const { return FCellNode; }
    QDate StartDate() const { return FStartDate; }
    QDate EndDate() const { return FEndDate; }
    int HyouDays() const { return FHyouDays; }
    bool ShowYosanRitu() const { return FShowYosanRitu; }
    void SetShowYosanRitu(bool v) { FShowYosanRitu = v; }
    bool IncludeReseved() const { return FIncludeReseved; }
    void SetIncludeReseved(bool v) { FIncludeReseved = v; }
    bool TokubetuShow() const { return FTokubetuShow; }
    void SetTokubetuShow(bool v) { FTokubetuShow = v; }
    TYosanWarn* YosanWarn() const { return FYosanWarn; }
    void SetYosanWarn(TYosanWarn* v) { FYosanWarn = v; }
    QString GetudoDispStr() const { return FGetudoDispStr; }
    QString SimeBiDispStr() const { return FSimeBiDispStr; }
    double LastPace() const { return FLastPace; }
    const std::vector<TYosanGaku>& YosanGakuArray() const { return FYosanGakuArray; }
    const std::vector<TDateInfo>& ColDate() const { return FColDate; }

    TSelectCellEvent OnSelectCell;
    TCanSelectCellEvent OnCanSelectCell;
    TSelectCellEvent OnExpandChange;
    std::function<void()> MySpdBtnTodayClick;
    std::function<void()> MySpdBtnPriYearClick;

    int DateRow() const { return FDateRow; }
    int ScheduleRow() const { return FScheduleRow; }
    int ALLGoukeiRow() const { return FALLGoukeiRow; }
    int HimokuCol() const { return FHimokuCol; }
    int SumCol() const { return FSumCol; }
    int YosanRituCol() const { return FYosanRituCol; }
    // The first day column and the first tree row.
    int DayCol(const QDate& d) const { return FixedColCount() + int(FStartDate.daysTo(d)); }
    int FirstTreeRow() const { return FixedRowCount() - 1 + FRowOffset; }
    // The row whose node is inNode, -1 without one.
    int RowOfNode(const TNode* inNode) const;

    // The day sums of a month's categories of the income or expense page,
    // with every value bound.
    static void BindHyouSql(zk::db::Query& q, TSyuSiIdo inSyuSiIdo, bool inTokubetuShow, bool inIncludeReseved,
                            const QDate& inStartDate, const QDate& inEndDate);
    void NormalHyouSet(const QDate& inDate, const QDate& inStartDate, const QDate& inEndDate, TNode* inNode,
                       bool inRefresh, bool inAskNewRange);
    void NormalHyouSetDataOnly();
    void GoukeiToHyou(zk::Currency KariGoukei, zk::Currency KasiGoukei, zk::Currency KingakuGoukei,
                      zk::Currency ZeiGoukei, const TCodeGakuArray& CodeGakuList);
    virtual void AdjustmentHyouValue(const THyouGakuArray* inSagakuArray);
    void CopyNewToOld();
    void ClientDataSetToHyou();
    void HyouRefresh();
    void Clear();
    TNode* SelectedNode() const;
    void CalcYosanWarnExecute(quint16 inNendo, quint16 inGatudo, int inGetudoShift);
    zk::Currency CellData() const;
    zk::Currency CellKariData() const;
    zk::Currency CellKasiData() const;
    void OnSchduleSdsChange(QObject* Sender, const QString& Text, TMarkLevel MarkLevel);
    // The table's part from `x` (viewport coordinates) on is covered, by the
    // docked assistant; INT_MAX when nothing covers it. The current day's
    // column is kept in sight left of it, also as the table is resized.
    void SetCoveredFrom(int x);
    void KeepCurrentColInSight();
    void FitCategoryColumn();
    // The table to a spreadsheet, opened with the desktop's program; the file
    // written (a new one in the export folder without a name).
    QString ExcelHyouExecute(const QString& fileName = QString());
    // The layout from the grid's font, then stored under IniSection.
    void DoSetSizeByFont();
    // The stored layout, the current sizes as defaults, within lower bounds.
    void LoadSize();
    // After the user resized a column or row: the layout is stored.
    void HyouChangeSize();
    // The font colour of a date, schedule or ratio cell as drawn and exported;
    // false for other cells.
    bool CellFontColor(int ACol, int ARow, TColor& outColor) const;

    // The selection test and the choice (the grid calls them; screens and
    // tests may too).
    bool HyouCheckSelect(int ACol, int ARow);
    void HyouSelectCell(int ACol, int ARow);
    void HyouKeyDown(int& Key);
    // A typed character: a digit is refused with a message.
    bool HyouKeyPress(QChar Key);
    bool HyouExpandChanging();
    void HyouExpandChange(TNode* node);
    void TrackBarDatePropertiesChange(int position);
    // Drawing: the cell colours by the grid's colour roles, the date row's
    // second line and the font colours of the date, schedule and ratio cells.
    void HyouDrawColor(int ACol, int ARow, TGridDrawState State, TColor& FontColor, TColor& PenColor,
                       TColor& BrushColor, TColor& BrushEndColor);
    QString HyouGetText2(int ACol, int ARow) const;
    void HyouDrawText(int ACol, int ARow, TCellFont& Font) const;
    const TDateInfo* DateInfoOfCol(int col) const;
    // Text placement flags (Qt::Alignment and text flags) of a drawn piece of
    // a cell; nothing changes here.
    virtual void GetHyouTextFormat(int ACol, int ARow, QRect& ARect, int& AFormat);

protected:
    struct TSumRow {
        int Row;
        const THimokuData* Data;
    };
    virtual void SqlDataToHyou(int inRowOffset, bool inOpen);
    virtual void SagakuToHyou(int inRowOffset, const THyouGakuArray* inSagakuArray);
    virtual void DoClientDataSetToHyou() {}
    virtual void HyouKeisan(bool inChangedOnly);
    virtual void FramePaint();
    // Draws a category cell that holds more than its name; false: the grid draws it.
    bool DrawDateCell(QPainter& p, int ACol, int ARow, const QRect& rect, const QString& text, const TCellFont& font);
    virtual bool DrawNameCell(QPainter& p, int ACol, int ARow, const QRect& rect, const QString& text,
                              const TCellFont& font);
    TNode* RowNodeAt(int row) const;
    static int NodeKind(const TNode* n);
    bool KouzaOnly() const;
    int FixedColCount() const { return FYosanRituCol >= 0 ? 3 : (FSyuSiIdo == ssKouza ? 3 : 2); }
    int FixedRowCount() const { return FHyou->FixedRows(); }
    void LayoutRows(TNode* findNode, int* foundRow);
    void LoadBudgets();
    void LoadSchedule();
    void LoadDayInfo();
    void SaveSize();
    void SetTexts();
    std::vector<TSumRow> TreeRows() const;
    bool RowHolds(const THimokuData* rowData, int code) const;
    bool IsWarned(int code) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The rows of the last query: day, category, amount.
    struct TResultRow {
        QDate RecDate;
        int Code;
        zk::Currency Kingaku;
        int Code2 = 0;  // the credit code, on the account page
    };
    std::vector<TResultRow> FLastResult;

    QString FIniSection;
    bool FUseHimokuTree = true;
    std::vector<TDateInfo> FColDate;
    QDate FCellDate;
    TNode* FCellNode = nullptr;
    bool FShowYosanRitu = false;
    int FHyouDays = 1;
    TYosanWarn* FYosanWarn = nullptr;
    std::vector<TYosanGaku> FYosanGakuArray;
    QString FSimeBiDispStr;
    QString FGetudoDispStr;
    bool FTrackBarFlag = false;
    bool FTokubetuShow = false;
    bool FIncludeReseved = false;
    std::vector<zk::Currency> FKurikosiArray;
    QDate FStartDate;
    QDate FEndDate;
    int FRowOffset = 0;
    int FDateRow = 0;
    int FScheduleRow = 1;
    int FCoveredFrom = INT_MAX;
    int FALLGoukeiRow = 2;
    int FHimokuCol = 0;
    int FSumCol = 1;
    int FYosanRituCol = -1;
    TMeisaiDatMod* FMod = nullptr;
    TSyuSiIdo FSyuSiIdo = ssNon;
    // The reads of one month change share it (one transaction start, not three).
    zk::db::Transaction* FReads = nullptr;
    double FLastPace = 0;
    bool FEventsAttached = false;
    // Row captions' widths (the wider of normal and bold) in FCaptionWidthFont.
    QFont FCaptionWidthFont;
    QHash<QString, int> FCaptionWidths;

    TExpandCurrencyGrid* FHyou = nullptr;
    QSlider* FTrackBarDate = nullptr;
};
