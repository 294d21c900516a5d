#pragma once
// How the diary's cards are coloured: the date colours of a day (red on
// Sundays and public holidays, blue on Saturdays), the styles of the cells
// by date, title, focus and empty value, and the sizes of the cards and
// the layout views. Knows no widget, so that it can be checked alone.
#include "DiaryCardView.h"
#include "DiaryList.h"

#include <QColor>
#include <QDate>
#include <QString>

struct TSkinInfo;

enum TDiaryDateColour { dcBlack = 0, dcRed = 1, dcBlue = 2 };
// Sunday red, Saturday blue, other days black; a public holiday is red
// whatever the weekday.
TDiaryDateColour DiaryDateColour(const QDate& day);
// 0x00BBGGRR as the look resources give colours.
QColor DiaryBgr(quint32 bgr);

struct TDiaryStyle {
    QString Name;
    QColor Text;
    QColor Back;
};

// The cells of a card.
enum class TDiaryCell { Header, Title, Thumb, Memo, Rich, Plain, Kasi, Kari };

struct TDiaryCellState {
    QDate Day;
    bool Placeholder = false;
    bool SelectedCard = false;  // the card of the current day
    bool FocusedCell = false;   // the cell holding the focus on that card
    bool Empty = false;         // the cell's value is empty (NULL)
};

// The screen's style set.
class TDiaryStyles {
public:
    TDiaryStyles();

    // Plain, selected, silver (no title) and coloured-background (a title)
    // variants of each date colour, indexed by TDiaryDateColour.
    TDiaryStyle Date[3], DateSelected[3], DateSilver[3], DateBack[3];
    TDiaryStyle DefaultBack;     // cxsDefaultBack: placeholders and the cards' ground
    TDiaryStyle SilverFont;      // cxsSilverFont: empty cells
    TDiaryStyle SelectedSilver;  // cxSelectedSliver: empty cells of the focused card
    TDiaryStyle Income, Expense;
    // The line drawn along memo and amount cells, and the caption ground.
    QColor LineColour;
    // The layout views' date colours (the look's shared red and blue fonts).
    QColor LayoutRed, LayoutBlue;

    // The cell's style; nullptr when the cell keeps its own (placeholders,
    // cells with a value, the focused rich text of the focused card).
    const TDiaryStyle* ContentStyle(TDiaryCell cell, const TDiaryCellState& s) const;
    // The date item of a layout view: red on public holidays and Sundays,
    // blue on Saturdays, else the item's own colour (invalid QColor).
    QColor LayoutDateColour(const QDate& day) const;
    // The ground styles follow the look: the painter's content colour with a
    // skin, else the screen's own light ground.
    void SkinChanged(const TSkinInfo& skin);
};

// Sizes of the views for the grid's client area. Month range: seven cards
// a row; week range three; day range one card of the view's width.
struct TDiaryCardSizes {
    int CardWidth = 0;
    int RootGroupHeight = 0;  // the layout views' record height
    int CarouselRadius = 0;
};
TDiaryCardSizes CalcCardWidth(TDiaryRange range, int viewWidth, int cardIndent, int clientWidth, int clientHeight);

// The display items of the calendar: "行事" (memo row), "画像" (thumbnail),
// "日記" (diary rows), "収支" (income and expense).
enum class TDiaryItem { Memo, Thumb, Diary, SyuSi };
// Checks or unchecks an item; one of "行事" and "日記" always stays checked
// (unchecking the last of them checks it again). Returns the rows after it.
TDiaryVisibleRows DiaryToggleItem(TDiaryVisibleRows rows, TDiaryItem item, bool checked);
// "簡易表示" is offered only in the calendar while "日記" is checked.
bool DiarySpeedModeOffered(const TDiaryVisibleRows& rows, bool calendarView);
