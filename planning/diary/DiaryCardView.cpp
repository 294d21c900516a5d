/*
 * Shows a range of days as a grid of cards, seven to a row, and carries what is typed in them back
 * to the diary list. Rebuild makes one card per day, fillCard copies a data row into its card,
 * Relayout places the cards and ApplyStyles colours them. Presses, focus and arrow keys reach
 * select, which asks for the list's current day to change. The editors store their text only while
 * their card is the current day, so commits have to come before the day moves. While m_filling is
 * set, the edit handlers ignore what the code itself puts into the cells.
 */
#include "DiaryCardView.h"

#include "CommonState.h"
#include "Currency.h"
#include "DataFormat.h"
#include "DataUtilityHoliday.h"
#include "DiaryLayoutView.h"
#include "DiaryList.h"
#include "DiaryStyles.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cmath>

using zk::ds::TField;

// nearbyint rounds halves to even in the default rounding mode, which std::round would not do. A
// font height of 15 gives 16.5, so r is 16 and the three heights are 19, 21 and 19.
TDiaryRowHeights DiaryMonthRowHeights(const QFontMetrics& fm)
{
    // Halves go to the even neighbour, as the layout always rounded.
    const int r = int(std::nearbyint(fm.height() * 1.1));
    return {r + 3, r + 5, r + 3};
}

// The fixed 14 is two pixels for each of the seven columns, which Relayout adds back to every
// card. With no indent a view of 714 gives 700 / 7 = 100. The division drops up to six pixels,
// which stay unused at the right.
int DiaryMonthCardWidth(int viewWidth, int cardIndent) { return (viewWidth - 14 * cardIndent - 14) / 7; }

// What is left of one week's height once the other shown rows are taken off. For a client height
// of 602, 5 weeks and Header, Memo and SyuSi heights of 20, 22 and 20, a week has 120 and the text
// gets 120 - 20 - 22 - 20 - 3 = 55. The result can be negative in a low window, so callers must
// clamp it.
int DiaryMonthTextHeight(int clientHeight, int weekCount, const TDiaryRowHeights& h, const TDiaryVisibleRows& rows,
                         bool withMemo)
{
    return (clientHeight - 2) / qMax(1, weekCount) - h.Header - (withMemo && rows.Memo ? h.Memo : 0) -
           (rows.SyuSi ? h.SyuSi : 0) - 3;
}

// ---------------------------------------------------------------------------
void TDiaryRichCell::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    if (OnFocusIn) OnFocusIn();
}

// QTextEdit has no editingFinished signal as QLineEdit has, so leaving the cell is reported
// through this callback. Rebuild ties it to richLeft.
void TDiaryRichCell::focusOutEvent(QFocusEvent* e)
{
    QTextEdit::focusOutEvent(e);
    if (OnFocusOut) OnFocusOut();
}

// ---------------------------------------------------------------------------
TDiaryCard::TDiaryCard(const QDate& day, bool placeholder, QWidget* parent)
    : QFrame(parent), m_day(day), m_placeholder(placeholder)
{
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    Header = new QLabel(this);
    Header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont hf = Header->font();
    hf.setPointSize(10);
    Header->setFont(hf);
    Title = new QLineEdit(this);
    Title->setMaxLength(DiaryTitleMaxLength);
    Title->setPlaceholderText(QStringLiteral("Event"));
    Title->setFrame(false);
    Thumb = new QLabel(this);
    Thumb->setAlignment(Qt::AlignCenter);
    Memo = new QLineEdit(this);
    Memo->setMaxLength(DiaryMemoMaxLength);
    Memo->setPlaceholderText(QStringLiteral("Schedule"));
    Memo->setFrame(false);
    QPalette mp = Memo->palette();
    mp.setColor(QPalette::Text, Qt::red);
    Memo->setPalette(mp);
    Rich = new TDiaryRichCell(this);
    Rich->setPlaceholderText(QStringLiteral("Diary"));
    Rich->setFrameShape(QFrame::NoFrame);
    Rich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Rich->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Rich->setAcceptRichText(true);
    Rich->setTabChangesFocus(false);
    Plain = new QLabel(this);
    Plain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Plain->setWordWrap(true);
    Kasi = new QLabel(this);
    Kari = new QLabel(this);
    Kasi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Kari->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The card watches its labels itself because a double click must be reported with the cell
    // that was hit.
    for (QWidget* w : {static_cast<QWidget*>(Thumb), static_cast<QWidget*>(Kasi), static_cast<QWidget*>(Kari),
                       static_cast<QWidget*>(Plain), static_cast<QWidget*>(Header)})
        w->installEventFilter(this);
    if (placeholder) {
        setFrameShape(QFrame::NoFrame);
        for (QWidget* w : {static_cast<QWidget*>(Title), static_cast<QWidget*>(Memo), static_cast<QWidget*>(Rich)})
            w->setEnabled(false);
        // Children hidden explicitly stay hidden when Rebuild later shows the card, and layoutCard
        // leaves placeholders before it could show them again.
        for (QWidget* w : children().size() ? findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>{})
            w->hide();
    }
}

void TDiaryCard::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    // A placeholder is only its ground.
    if (m_placeholder || !Styles) return;
    QPainter p(this);
    p.setPen(Styles->LineColour);
    // layoutCard keeps one pixel free below the memo for this line. QRect::bottom is the last row
    // inside the rectangle, so a memo at top 26 with height 24 ends at 49 and the line is drawn at
    // 50.
    if (Memo->isVisible()) {
        const QRect r = Memo->geometry();
        p.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
    }
    // The captions are painted, not widgets, so they exist only as the rectangles that layoutCard
    // stores. An empty rectangle means the row is hidden.
    const struct {
        QLabel* cell;
        QRect caption;
        const char* text;
    } amounts[] = {{Kasi, KasiCaption, "収入"}, {Kari, KariCaption, "支出"}};
    for (const auto& a : amounts) {
        if (!a.cell->isVisible() || a.caption.isEmpty()) continue;
        p.fillRect(a.caption, Styles->DefaultBack.Back.darker(104));
        p.setPen(a.cell == Kasi ? Styles->Income.Text : Styles->Expense.Text);
        p.drawText(a.caption.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(a.text));
        p.setPen(Styles->LineColour);
        // The amounts start one pixel below the top of their row, so top - 1 falls in that free
        // pixel and not on the cell above.
        const QRect all = a.caption.united(a.cell->geometry());
        p.drawLine(all.left(), all.top() - 1, all.right(), all.top() - 1);
    }
}

void TDiaryCard::mousePressEvent(QMouseEvent* e)
{
    QFrame::mousePressEvent(e);
    if (OnPressed) OnPressed(this);
}

// Passes the card as its own cell: the view then selects the day but finds no amount or thumbnail
// to open.
void TDiaryCard::mouseDoubleClickEvent(QMouseEvent* e)
{
    QFrame::mouseDoubleClickEvent(e);
    if (OnDoubleClicked) OnDoubleClicked(this, this);
}

bool TDiaryCard::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Paint && o == Plain && Plain->text().isEmpty()) {
        // The plain diary text's prompt, as the editors show theirs.
        QPainter p(Plain);
        p.fillRect(Plain->rect(), Plain->palette().color(QPalette::Window));
        p.setPen(Plain->palette().color(QPalette::PlaceholderText));
        p.drawText(Plain->rect().adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Diary"));
        // Swallowing the event keeps QLabel from painting over the prompt.
        return true;
    }
    // A press is only reported and still goes on to the label. The double click below is consumed,
    // or it would pass from the label to the card and be reported a second time.
    if (e->type() == QEvent::MouseButtonPress && OnPressed) OnPressed(this);
    if (e->type() == QEvent::MouseButtonDblClick && OnDoubleClicked) {
        OnDoubleClicked(this, static_cast<QWidget*>(o));
        return true;
    }
    return QFrame::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
TDiaryCardView::TDiaryCardView(TDiaryList& list, QWidget* parent)
    : QWidget(parent), m_list(list), m_styles(std::make_unique<TDiaryStyles>())
{
    setFocusPolicy(Qt::StrongFocus);
    m_heights = DiaryMonthRowHeights(fontMetrics());
}

TDiaryCardView::~TDiaryCardView() = default;

// The layout view is laid over the whole area in this widget's own coordinates. It may be null, so
// each use of m_layout is checked.
void TDiaryCardView::SetLayoutView(TDiaryLayoutView* view)
{
    m_layout = view;
    if (m_layout) m_layout->setGeometry(rect());
}

void TDiaryCardView::SetCalendarBound(bool on)
{
    if (m_calendarBound == on) return;
    // The commit needs the cards, so it comes before they are dropped.
    if (!on) CommitEditors();
    m_calendarBound = on;
    // The unbound calendar keeps no cards: only one view shows the days.
    if (on) Rebuild();
    else {
        // deleteLater lets a card finish an event it may still be handling, since these calls can
        // start from a card's own callback.
        for (TDiaryCard* c : m_cards) c->deleteLater();
        m_cards.clear();
    }
}

void TDiaryCardView::SetRichBound(bool on)
{
    if (m_richBound == on) return;
    // richLeft refuses to store once m_richBound is off, so typed text has to be committed before
    // the flag changes.
    if (!on) CommitEditors();
    m_richBound = on;
    if (m_layout) m_layout->SetRichBound(on);
    if (on) {
        RefreshValues();
        return;
    }
    m_filling = true;
    // Clearing touches only the view. With m_richBound already off, richLeft cannot store the
    // emptied text in the row.
    for (TDiaryCard* c : m_cards) c->Rich->clear();
    m_filling = false;
}

// Returns null for a day outside the shown range and for each day while the calendar is unbound,
// so callers have to test the result.
TDiaryCard* TDiaryCardView::CardOf(const QDate& day) const
{
    for (TDiaryCard* c : m_cards)
        if (c->Day() == day) return c;
    return nullptr;
}

int TDiaryCardView::CardWidth() const { return DiaryMonthCardWidth(width()); }

// Throws the cards away and makes new ones for the list's range. It does not commit the editors
// itself, so pending text has to be stored beforehand.
void TDiaryCardView::Rebuild()
{
    for (TDiaryCard* c : m_cards) c->deleteLater();
    m_cards.clear();
    const TDiaryDays& d = m_list.Days();
    if (m_layout) m_layout->Rebuild();
    // Tested after the clearing, so an invalid range or an unbound calendar leaves the view
    // without cards.
    if (!d.FirstDay.isValid() || !m_calendarBound) return;
    m_heights = DiaryMonthRowHeights(fontMetrics());
    for (QDate day = d.FirstDay; day <= d.LastDay; day = day.addDays(1)) {
        auto* card = new TDiaryCard(day, m_list.IsPlaceholder(day), this);
        // Borrowed from the view, which owns the styles; a card must not delete them.
        card->Styles = m_styles.get();
        card->installEventFilter(this);
        // The search is recursive and so includes the inner viewport of the rich text cell, where
        // wheel events arrive.
        for (QWidget* w : card->findChildren<QWidget*>()) w->installEventFilter(this);
        card->OnPressed = [this](TDiaryCard* c) { select(c); };
        card->OnDoubleClicked = [this](TDiaryCard* c, QWidget* cell) {
            if (c->Placeholder() || !OnCellDoubleClick) return;
            // A refused day change stops here, so the callback never runs for a day that is not
            // current.
            if (!select(c)) return;
            if (cell == c->Kari) OnCellDoubleClick(c->Day(), QStringLiteral("KARIGAKU"));
            else if (cell == c->Kasi) OnCellDoubleClick(c->Day(), QStringLiteral("KASIGAKU"));
            else if (cell == c->Thumb) OnCellDoubleClick(c->Day(), QStringLiteral("THUMBNAIL"));
        };
        if (!card->Placeholder()) {
            connect(card->Title, &QLineEdit::editingFinished, this, [this, card] { titleEdited(card); });
            connect(card->Memo, &QLineEdit::editingFinished, this, [this, card] { memoEdited(card); });
            card->Rich->OnFocusOut = [this, card] { richLeft(card); };
        }
        m_cards.push_back(card);
    }
    RefreshValues();
    Relayout();
    // Widgets created under a parent that is already visible stay hidden until shown.
    for (TDiaryCard* c : m_cards) c->show();
    // New children are stacked above their older siblings, so a visible layout view has to be
    // raised over the cards again.
    if (m_layout && m_layout->isVisible()) m_layout->raise();
}

// Matches rows to cards by RECDATE, not by position, so the order of the rows does not matter. A
// row without a card is skipped, and a card without a row keeps what it shows.
void TDiaryCardView::RefreshValues()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (m_layout) m_layout->RefreshValues();
    if (!ds.Active()) return;
    TField& date = ds.FieldByName(QStringLiteral("RECDATE"));
    const int n = ds.DisplayRowCount();
    for (int row = 0; row < n; ++row) {
        TDiaryCard* c = CardOf(ds.DisplayValue(row, date).toDate());
        if (c) fillCard(c, row);
    }
}

// Refills the current day's card alone, which spares the walk over all rows after a change to one
// day.
void TDiaryCardView::RefreshCurrent()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (m_layout) m_layout->RefreshCurrent();
    if (!ds.Active() || ds.IsEmpty()) return;
    if (TDiaryCard* c = CardOf(m_list.CurrentDay())) fillCard(c, ds.CurrentDisplayRow());
}

// Fills both the rich and the plain text whatever rows are shown, so SetVisibleRows can switch
// between them by a new layout alone. Each way out must reset m_filling, or later edits would be
// ignored.
void TDiaryCardView::fillCard(TDiaryCard* card, int row)
{
    m_filling = true;
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    const auto v = [&](const char* name) { return ds.DisplayValue(row, ds.FieldByName(QLatin1String(name))); };
    const QDate day = card->Day();
    if (card->Placeholder()) {
        card->Header->clear();
        m_filling = false;
        return;
    }
    card->Header->setText(QString::number(day.day()));
    const quint32 bgr = GetDayColor(0, day);
    QPalette hp = card->Header->palette();
    hp.setColor(QPalette::WindowText, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    card->Header->setPalette(hp);
    card->Header->setToolTip(v("DataName").toString());
    const bool locked = IsLockedDate(day);
    // QLineEdit::setText also resets the modified flag, which is how titleEdited and memoEdited
    // tell typed text from loaded text.
    card->Title->setText(v("TITLE").toString());
    card->Title->setReadOnly(locked);
    card->Memo->setText(v("MEMO").toString());
    card->Memo->setReadOnly(locked);
    const QByteArray rich = m_richBound ? v("RICHMEMO").toByteArray() : QByteArray();
    if (rich.isEmpty()) card->Rich->clear();
    else zk::rtf::ReadRtf(rich, *card->Rich->document());
    // Loading changes the document, so the flag is reset here; otherwise richLeft would write back
    // text that nobody edited.
    card->Rich->document()->setModified(false);
    card->Rich->setReadOnly(locked || !m_richBound);
    card->Plain->setText(v("PLAINMEMO").toString());
    QPixmap thumb;
    const QByteArray t = v("THUMBNAIL").toByteArray();
    // Missing or unreadable picture data clears the cell, so no picture remains from an earlier
    // fill. The width of 22 is the one layoutCard gives the cell.
    if (!t.isEmpty() && thumb.loadFromData(t))
        card->Thumb->setPixmap(thumb.scaled(22, m_heights.Header, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else card->Thumb->clear();
    const auto money = [](const QVariant& m) {
        // Null gives an empty text, which ApplyStyles takes as an empty cell; a stored zero still
        // goes through the format.
        return m.isNull() ? QString() : zk::ds::FormatCurrency(QStringLiteral("#,##0"), m.value<zk::Currency>());
    };
    card->Kasi->setText(money(v("KASIGAKU")));
    card->Kari->setText(money(v("KARIGAKU")));
    m_filling = false;
    ApplyStyles(card);
}

// Colours depend on the selected day, the focus and whether a cell is empty, so this has to run
// again after any of them changes. fillCard calls it last, once the texts are in place.
void TDiaryCardView::ApplyStyles(TDiaryCard* c)
{
    const TDiaryStyles& st = *m_styles;
    const bool selected = !c->Placeholder() && c->Day() == m_list.CurrentDay();
    const QColor ground = selected ? st.DateSelected[0].Back : st.DefaultBack.Back;
    QPalette cp = c->palette();
    cp.setColor(QPalette::Window, c->Placeholder() ? st.DefaultBack.Back : ground);
    c->setPalette(cp);
    if (c->Placeholder()) return;
    QWidget* focus = QApplication::focusWidget();
    const auto paint = [&](QWidget* w, TDiaryCell cell, bool empty, const QColor& ownText) {
        // Focus on a widget inside the cell counts as focus on the cell. The focus widget is null
        // when no widget of the application has the focus.
        const TDiaryCellState s{c->Day(), false, selected, focus && (focus == w || w->isAncestorOf(focus)), empty};
        const TDiaryStyle* style = st.ContentStyle(cell, s);
        // Without a style for this state the cell takes its own text colour and the ground of the
        // card.
        const QColor text = style ? style->Text : ownText;
        const QColor back = style ? style->Back : ground;
        QPalette p = w->palette();
        // Editors draw with Text and Base, labels with WindowText and Window; setting both pairs
        // lets one function serve both kinds.
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::PlaceholderText, style ? style->Text : st.SilverFont.Text);
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Window, back);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    paint(c->Header, TDiaryCell::Header, false, Qt::black);
    paint(c->Thumb, TDiaryCell::Thumb, false, Qt::black);
    paint(c->Title, TDiaryCell::Title, c->Title->text().isEmpty(), Qt::black);
    // A schedule memo is written in red.
    paint(c->Memo, TDiaryCell::Memo, c->Memo->text().isEmpty(), QColor(0xE0, 0x00, 0x00));
    paint(c->Rich, TDiaryCell::Rich, c->Rich->document()->isEmpty(), Qt::black);
    paint(c->Plain, TDiaryCell::Plain, c->Plain->text().isEmpty(), Qt::black);
    paint(c->Kasi, TDiaryCell::Kasi, c->Kasi->text().isEmpty(), st.Income.Text);
    paint(c->Kari, TDiaryCell::Kari, c->Kari->text().isEmpty(), st.Expense.Text);
}

void TDiaryCardView::SetVisibleRows(const TDiaryVisibleRows& rows, bool speedMode)
{
    m_rows = rows;
    m_speed = speedMode;
    Relayout();
}

void TDiaryCardView::Relayout()
{
    if (m_cards.empty()) return;
    // Rounds up to whole weeks: 35 cards give 41 / 7 = 5, 36 give 42 / 7 = 6.
    const int weeks = int(m_cards.size() + 6) / 7;
    const int cw = CardWidth();
    const int ch = (height() - 2) / qMax(1, weeks);
    // The column comes from the index, not from the weekday, so the range must begin on the first
    // day of a week for the columns to hold one weekday each. With cw = 100, card 9 is in column 2
    // of the second row, at x = 1 + 2 * 102 = 205.
    for (size_t i = 0; i < m_cards.size(); ++i)
        layoutCard(m_cards[i], QRect(1 + int(i % 7) * (cw + 2), 1 + int(i / 7) * ch, cw + 2, ch));
}

// Stacks the shown rows from top to bottom, with y as the top of the next one. The same row
// settings go into DiaryMonthTextHeight, so a row added here must be subtracted there too.
void TDiaryCardView::layoutCard(TDiaryCard* c, const QRect& r)
{
    c->setGeometry(r);
    if (c->Placeholder()) return;
    const int w = r.width() - 2;
    const int weeks = int(m_cards.size() + 6) / 7;
    const int hh = m_heights.Header;
    int y = 1;
    c->Header->setGeometry(1, y, 40, hh);
    const bool thumb = m_rows.Thumb && !m_speed;
    c->Thumb->setVisible(thumb);
    // The title fills the gap between the 40 pixels of the header and the thumbnail. With w = 100
    // and a thumbnail it covers 41 to 78 and the thumbnail 79 to 100.
    c->Title->setGeometry(41, y, qMax(0, w - 40 - (thumb ? 22 : 0)), hh);
    if (thumb) c->Thumb->setGeometry(w - 22 + 1, y, 22, hh);
    y += hh;
    const int text = DiaryMonthTextHeight(height(), weeks, m_heights, m_rows, true);
    c->Memo->setVisible(m_rows.Memo);
    if (m_rows.Memo) {
        // Without the diary row the memo takes over its space, so its height is worked out with no
        // memo row subtracted.
        const int mh = m_rows.Diary ? m_heights.Memo : DiaryMonthTextHeight(height(), weeks, m_heights, m_rows, false);
        // One pixel below stays for the memo's line.
        c->Memo->setGeometry(1, y, w, qMax(0, mh - 1));
        y += mh;
    }
    c->Rich->setVisible(m_rows.Diary && !m_speed);
    c->Plain->setVisible(m_rows.Diary && m_speed);
    // Only the visible one of the two text cells is placed; the hidden one keeps its old geometry
    // until the mode changes.
    if (m_rows.Diary) {
        (m_speed ? static_cast<QWidget*>(c->Plain) : c->Rich)->setGeometry(1, y, w, qMax(0, text));
        // Clamped like the height, so a negative text height cannot pull the amounts up over the
        // memo.
        y += qMax(0, text);
    }
    c->Kasi->setVisible(m_rows.SyuSi);
    c->Kari->setVisible(m_rows.SyuSi);
    if (m_rows.SyuSi) {
        // Each amount with its caption cell on the left, a line above both.
        const int cap = qMin(w / 4, c->fontMetrics().horizontalAdvance(QStringLiteral("支出")) + 6);
        // The right half takes the odd pixel. With w = 101 and cap = 25, half is 50, Kasi is 25
        // wide and Kari 101 - 50 - 25 = 26.
        const int half = w / 2;
        c->KasiCaption = QRect(1, y + 1, cap, m_heights.SyuSi - 1);
        c->Kasi->setGeometry(1 + cap, y + 1, half - cap, m_heights.SyuSi - 1);
        c->KariCaption = QRect(1 + half, y + 1, cap, m_heights.SyuSi - 1);
        c->Kari->setGeometry(1 + half + cap, y + 1, w - half - cap, m_heights.SyuSi - 1);
    } else {
        // Empty rectangles tell paintEvent to leave the captions out.
        c->KasiCaption = c->KariCaption = QRect();
    }
}

void TDiaryCardView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_layout) m_layout->setGeometry(rect());
    Relayout();
    if (OnResized) OnResized();
}

// Turning the wheel down gives 1 and up gives -1, one step per event however large the delta is.
// Purely horizontal movement is accepted without a step.
void TDiaryCardView::wheelEvent(QWheelEvent* e)
{
    if (OnWheel && e->angleDelta().y() != 0) OnWheel(e->angleDelta().y() < 0 ? 1 : -1);
    e->accept();
}

// Returns whether the card's day is current afterwards. OnSelectDay, when set, decides on the move
// in place of LocateDay and may refuse it.
bool TDiaryCardView::select(TDiaryCard* card)
{
    if (card->Placeholder()) return false;
    if (m_list.CurrentDay() == card->Day()) return true;
    const bool ok = OnSelectDay ? OnSelectDay(card->Day()) : m_list.LocateDay(card->Day());
    if (!ok) {
        // Puts the focus back on the day that stayed current. The FocusIn this causes comes back
        // to select, which returns at once because that day is already current.
        if (TDiaryCard* cur = CardOf(m_list.CurrentDay())) cur->setFocus();
    }
    return ok;
}

// Marks the day but neither moves the list nor sets the keyboard focus. ApplyStyles compares with
// the list's current day, so the list should have moved first. All cards are redone because the
// one left behind must lose its colours too.
void TDiaryCardView::FocusDay(const QDate& day)
{
    if (m_layout) m_layout->FocusDay(day);
    for (TDiaryCard* c : m_cards) {
        const bool on = c->Day() == day;
        c->setLineWidth(on ? 2 : 1);
        ApplyStyles(c);
    }
}

bool TDiaryCardView::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        if (OnWheel && w->angleDelta().y() != 0) OnWheel(w->angleDelta().y() < 0 ? 1 : -1);
        // Consumed here, so the wheel does not scroll the text inside a cell.
        return true;
    }
    if (e->type() == QEvent::FocusOut || e->type() == QEvent::FocusIn) {
        // The focused cell has a style of its own: repaint the card after the move.
        QWidget* w = static_cast<QWidget*>(o);
        auto* card = qobject_cast<TDiaryCard*>(w);
        if (!card) card = qobject_cast<TDiaryCard*>(w->parentWidget());
        if (card) {
            QPointer<TDiaryCard> guard(card);
            // Queued because the focus is still moving while this event is handled. Rebuild may
            // delete the card before the call runs, hence the guarded pointer.
            QMetaObject::invokeMethod(this, [this, guard] {
                if (guard) ApplyStyles(guard);
            }, Qt::QueuedConnection);
        }
    }
    if (e->type() == QEvent::FocusIn) {
        // Focus given back when the window becomes active again (after the day
        // editor or a menu closes) is no choice of the user's: the day stays.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // Returning false still lets the widget have its focus event; only the day selection is
        // skipped.
        if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason) return false;
        QWidget* w = static_cast<QWidget*>(o);
        auto* card = qobject_cast<TDiaryCard*>(w);
        if (!card) card = qobject_cast<TDiaryCard*>(w->parentWidget());
        if (card && !m_filling) select(card);
    } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool onCard = qobject_cast<TDiaryCard*>(o) != nullptr;
        const int key = k->key();
        const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        // Inside an editor the arrows move the caret; on the card they move the day.
        if (arrow && onCard && OnKey && OnKey(key)) return true;
        if (arrow && onCard) {
            const QDate cur = m_list.CurrentDay();
            // Up and down move by 7 days, which is one row of cards. From the 10th, up leads to
            // the 3rd.
            const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -7 : 7;
            // Past the range or onto a placeholder there is no move, but the key is still
            // consumed.
            if (TDiaryCard* next = CardOf(cur.addDays(step)); next && !next->Placeholder()) {
                // The focus follows only a successful move; after a refusal select has already put
                // it back.
                if (select(next)) next->setFocus();
            }
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// editingFinished also comes when the cell is left without a change, hence the tests. SetTitle is
// given no day, so text from a card that is not the current day must not get through.
void TDiaryCardView::titleEdited(TDiaryCard* card)
{
    if (m_filling || m_list.FLoading || card->Title->isReadOnly()) return;
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!ds.Active() || m_list.CurrentDay() != card->Day()) return;
    // Only what the user typed goes to the row.
    if (!card->Title->isModified()) return;
    // Reset before storing, so Enter followed by leaving the cell stores the text once.
    card->Title->setModified(false);
    if (card->Title->text() == ds.FieldByName(QStringLiteral("TITLE")).AsString()) return;
    m_list.SetTitle(card->Title->text());
}

// Follows the same rules as titleEdited, for the MEMO field.
void TDiaryCardView::memoEdited(TDiaryCard* card)
{
    if (m_filling || m_list.FLoading || card->Memo->isReadOnly()) return;
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!ds.Active() || m_list.CurrentDay() != card->Day()) return;
    if (!card->Memo->isModified()) return;
    card->Memo->setModified(false);
    if (card->Memo->text() == ds.FieldByName(QStringLiteral("MEMO")).AsString()) return;
    m_list.SetMemo(card->Memo->text());
}

void TDiaryCardView::richLeft(TDiaryCard* card)
{
    if (m_filling || m_list.FLoading || !m_richBound || card->Rich->isReadOnly()) return;
    if (!card->Rich->document()->isModified()) return;
    if (!m_list.DiaryListClt.Active() || m_list.CurrentDay() != card->Day()) return;
    // An empty document is stored as no bytes at all, not as RTF without text; fillCard turns
    // empty bytes back into a cleared cell.
    m_list.SetRichMemo(card->Rich->document()->isEmpty() ? QByteArray() : zk::rtf::WriteRtf(*card->Rich->document()));
    card->Rich->document()->setModified(false);
}

// Stores pending text without waiting for the focus to leave, through the same handlers that run
// when a cell is left. Their modified flags make a repeated call harmless.
bool TDiaryCardView::CommitEditors()
{
    if (m_layout) m_layout->CommitEditors();
    for (TDiaryCard* c : m_cards) {
        if (c->Placeholder() || c->Day() != m_list.CurrentDay()) continue;
        titleEdited(c);
        memoEdited(c);
        richLeft(c);
    }
    return true;
}
