#pragma once
// The month calendar of the diary screen: seven cards per row, whole weeks,
// one card per displayed day. A card shows in layers the day number, the
// event title and the thumbnail, the schedule memo, the diary text (rich, or
// plain in the speed mode) and the day's income and expense. The title, the
// memo and the rich text are edited in place; the edits go to the diary
// list row of the card's day.
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <vector>

class TDiaryList;
class QFontMetrics;

// Heights of the fixed card rows, from the view's font.
struct TDiaryRowHeights {
    int Header = 10;
    int Memo = 10;
    int SyuSi = 10;
};
TDiaryRowHeights DiaryMonthRowHeights(const QFontMetrics& fm);
// Card width of the month range.
int DiaryMonthCardWidth(int viewWidth, int cardIndent = 0);
// Height of the diary text rows (and of the memo row when no diary row
// shows) in the month range, for the view's client height.
struct TDiaryVisibleRows {
    bool Memo = false;
    bool Diary = true;
    bool SyuSi = false;
    bool Thumb = true;
};
int DiaryMonthTextHeight(int clientHeight, int weekCount, const TDiaryRowHeights& h, const TDiaryVisibleRows& rows,
                         bool withMemo);

class TDiaryCard;
class TDiaryLayoutView;
class TDiaryStyles;

// The rich text cell: a plain editor taking the codec's document.
class TDiaryRichCell : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
    std::function<void()> OnFocusIn, OnFocusOut;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

class TDiaryCard : public QFrame {
    Q_OBJECT
public:
    TDiaryCard(const QDate& day, bool placeholder, QWidget* parent);
    QDate Day() const { return m_day; }
    bool Placeholder() const { return m_placeholder; }
    QLabel* Header;
    QLineEdit* Title;
    QLabel* Thumb;
    QLineEdit* Memo;
    TDiaryRichCell* Rich;
    QLabel* Plain;
    QLabel* Kasi;
    QLabel* Kari;
    std::function<void(TDiaryCard*)> OnPressed;
    std::function<void(TDiaryCard*, QWidget* cell)> OnDoubleClicked;
    // The styles the card is painted with, and the income and expense
    // caption cells left of the amounts.
    const TDiaryStyles* Styles = nullptr;
    QRect KasiCaption, KariCaption;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QDate m_day;
    bool m_placeholder;
};

class TDiaryCardView : public QWidget {
    Q_OBJECT
public:
    TDiaryCardView(TDiaryList& list, QWidget* parent = nullptr);
    ~TDiaryCardView() override;

    // Cards for the displayed days of the list, then their values.
    void Rebuild();
    // The values of every card from the list rows.
    void RefreshValues();
    // The values of the current row's card.
    void RefreshCurrent();
    // Lays out the cards for the size.
    void Relayout();
    void SetVisibleRows(const TDiaryVisibleRows& rows, bool speedMode);
    const TDiaryVisibleRows& VisibleRows() const { return m_rows; }
    bool SpeedMode() const { return m_speed; }
    // The focused card follows the list's current day.
    void FocusDay(const QDate& day);
    TDiaryCard* CardOf(const QDate& day) const;
    const std::vector<TDiaryCard*>& Cards() const { return m_cards; }
    TDiaryRowHeights RowHeights() const { return m_heights; }
    int CardWidth() const;
    // Writes what an in-place editor holds into its row (the rich text when
    // it changed); false when the move to the row was refused.
    bool CommitEditors();

    // A card was made current by the user: the screen moves the list there.
    // False refuses (the focus goes back).
    std::function<bool(const QDate&)> OnSelectDay;
    // Arrow keys over a card; true when the screen handled it.
    std::function<bool(int key)> OnKey;
    // Double-click on the expense, income or thumbnail cell.
    std::function<void(const QDate&, const QString& what)> OnCellDoubleClick;
    // The wheel over the view: +1 towards the user (the next day), -1 away.
    std::function<void(int steps)> OnWheel;
    // The view's size changed (the screen computes the sizes again at idle).
    std::function<void()> OnResized;

    // The screen's styles; the cards are coloured with them.
    TDiaryStyles& Styles() { return *m_styles; }
    // Colours every cell of the card from the styles.
    void ApplyStyles(TDiaryCard* card);
    // The layout view shown over the cards instead of the calendar; the
    // list's changes reach it through this view.
    void SetLayoutView(TDiaryLayoutView* view);
    TDiaryLayoutView* LayoutView() const { return m_layout; }
    // The calendar bound to the list (else the layout view is).
    void SetCalendarBound(bool on);
    bool CalendarBound() const { return m_calendarBound; }
    // The diary text column: unbound, the cards neither show nor write it.
    void SetRichBound(bool on);
    bool RichBound() const { return m_richBound; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fillCard(TDiaryCard* card, int row);
    void layoutCard(TDiaryCard* card, const QRect& r);
    void titleEdited(TDiaryCard* card);
    void memoEdited(TDiaryCard* card);
    void richLeft(TDiaryCard* card);
    bool select(TDiaryCard* card);

    TDiaryList& m_list;
    std::vector<TDiaryCard*> m_cards;
    TDiaryVisibleRows m_rows;
    bool m_speed = false;
    TDiaryRowHeights m_heights;
    bool m_filling = false;
    std::unique_ptr<TDiaryStyles> m_styles;
    TDiaryLayoutView* m_layout = nullptr;
    bool m_calendarBound = true;
    bool m_richBound = true;
};
