#include "DiaryCardView.h"

#include "CommonState.h"
#include "Currency.h"
#include "DataFormat.h"
#include "DataUtilityHoliday.h"
#include "DiaryList.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cmath>

using zk::ds::TField;

TDiaryRowHeights DiaryMonthRowHeights(const QFontMetrics& fm)
{
    // Halves go to the even neighbour, as the layout always rounded.
    const int r = int(std::nearbyint(fm.height() * 1.1));
    return {r + 3, r + 5, r + 3};
}

int DiaryMonthCardWidth(int viewWidth, int cardIndent) { return (viewWidth - 14 * cardIndent - 14) / 7; }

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
    for (QWidget* w : {static_cast<QWidget*>(Thumb), static_cast<QWidget*>(Kasi), static_cast<QWidget*>(Kari),
                       static_cast<QWidget*>(Plain), static_cast<QWidget*>(Header)})
        w->installEventFilter(this);
    if (placeholder) {
        for (QWidget* w : {static_cast<QWidget*>(Title), static_cast<QWidget*>(Memo), static_cast<QWidget*>(Rich)})
            w->setEnabled(false);
        for (QWidget* w : children().size() ? findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>{})
            w->hide();
    }
}

void TDiaryCard::mousePressEvent(QMouseEvent* e)
{
    QFrame::mousePressEvent(e);
    if (OnPressed) OnPressed(this);
}

void TDiaryCard::mouseDoubleClickEvent(QMouseEvent* e)
{
    QFrame::mouseDoubleClickEvent(e);
    if (OnDoubleClicked) OnDoubleClicked(this, this);
}

bool TDiaryCard::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && OnPressed) OnPressed(this);
    if (e->type() == QEvent::MouseButtonDblClick && OnDoubleClicked) {
        OnDoubleClicked(this, static_cast<QWidget*>(o));
        return true;
    }
    return QFrame::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
TDiaryCardView::TDiaryCardView(TDiaryList& list, QWidget* parent) : QWidget(parent), m_list(list)
{
    setFocusPolicy(Qt::StrongFocus);
    m_heights = DiaryMonthRowHeights(fontMetrics());
}

TDiaryCard* TDiaryCardView::CardOf(const QDate& day) const
{
    for (TDiaryCard* c : m_cards)
        if (c->Day() == day) return c;
    return nullptr;
}

int TDiaryCardView::CardWidth() const { return DiaryMonthCardWidth(width()); }

void TDiaryCardView::Rebuild()
{
    for (TDiaryCard* c : m_cards) c->deleteLater();
    m_cards.clear();
    const TDiaryDays& d = m_list.Days();
    if (!d.FirstDay.isValid()) return;
    m_heights = DiaryMonthRowHeights(fontMetrics());
    for (QDate day = d.FirstDay; day <= d.LastDay; day = day.addDays(1)) {
        auto* card = new TDiaryCard(day, m_list.IsPlaceholder(day), this);
        card->OnPressed = [this](TDiaryCard* c) { select(c); };
        card->OnDoubleClicked = [this](TDiaryCard* c, QWidget* cell) {
            if (c->Placeholder() || !OnCellDoubleClick) return;
            if (!select(c)) return;
            if (cell == c->Kari) OnCellDoubleClick(c->Day(), QStringLiteral("KARIGAKU"));
            else if (cell == c->Kasi) OnCellDoubleClick(c->Day(), QStringLiteral("KASIGAKU"));
            else if (cell == c->Thumb) OnCellDoubleClick(c->Day(), QStringLiteral("THUMBNAIL"));
        };
        if (!card->Placeholder()) {
            for (QWidget* w : {static_cast<QWidget*>(card->Title), static_cast<QWidget*>(card->Memo),
                               static_cast<QWidget*>(card->Rich)})
                w->installEventFilter(this);
            card->installEventFilter(this);
            connect(card->Title, &QLineEdit::editingFinished, this, [this, card] { titleEdited(card); });
            connect(card->Memo, &QLineEdit::editingFinished, this, [this, card] { memoEdited(card); });
            card->Rich->OnFocusOut = [this, card] { richLeft(card); };
        }
        m_cards.push_back(card);
    }
    RefreshValues();
    Relayout();
    for (TDiaryCard* c : m_cards) c->show();
}

void TDiaryCardView::RefreshValues()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!ds.Active()) return;
    TField& date = ds.FieldByName(QStringLiteral("RECDATE"));
    const int n = ds.DisplayRowCount();
    for (int row = 0; row < n; ++row) {
        TDiaryCard* c = CardOf(ds.DisplayValue(row, date).toDate());
        if (c) fillCard(c, row);
    }
}

void TDiaryCardView::RefreshCurrent()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!ds.Active() || ds.IsEmpty()) return;
    if (TDiaryCard* c = CardOf(m_list.CurrentDay())) fillCard(c, ds.CurrentDisplayRow());
}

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
    card->Title->setText(v("TITLE").toString());
    card->Title->setReadOnly(locked);
    card->Memo->setText(v("MEMO").toString());
    card->Memo->setReadOnly(locked);
    const QByteArray rich = v("RICHMEMO").toByteArray();
    if (rich.isEmpty()) card->Rich->clear();
    else zk::rtf::ReadRtf(rich, *card->Rich->document());
    card->Rich->document()->setModified(false);
    card->Rich->setReadOnly(locked);
    card->Plain->setText(v("PLAINMEMO").toString());
    QPixmap thumb;
    const QByteArray t = v("THUMBNAIL").toByteArray();
    if (!t.isEmpty() && thumb.loadFromData(t))
        card->Thumb->setPixmap(thumb.scaled(22, m_heights.Header, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else card->Thumb->clear();
    const auto money = [](const QVariant& m) {
        return m.isNull() ? QString() : zk::ds::FormatCurrency(QStringLiteral("#,##0"), m.value<zk::Currency>());
    };
    card->Kasi->setText(money(v("KASIGAKU")));
    card->Kari->setText(money(v("KARIGAKU")));
    m_filling = false;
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
    const int weeks = int(m_cards.size() + 6) / 7;
    const int cw = CardWidth();
    const int ch = (height() - 2) / qMax(1, weeks);
    for (size_t i = 0; i < m_cards.size(); ++i)
        layoutCard(m_cards[i], QRect(1 + int(i % 7) * (cw + 2), 1 + int(i / 7) * ch, cw + 2, ch));
}

void TDiaryCardView::layoutCard(TDiaryCard* c, const QRect& r)
{
    c->setGeometry(r);
    if (c->Placeholder()) return;
    const int w = r.width() - 2;
    const int weeks = int(m_cards.size() + 6) / 7;
    const int hh = m_heights.Header;
    int y = 1;
    c->Header->setGeometry(1, y, 40, hh);
    c->Thumb->setVisible(m_rows.Diary && !m_speed ? true : m_rows.Diary);
    const bool thumb = !m_speed;
    c->Thumb->setVisible(thumb);
    c->Title->setGeometry(41, y, qMax(0, w - 40 - (thumb ? 22 : 0)), hh);
    if (thumb) c->Thumb->setGeometry(w - 22 + 1, y, 22, hh);
    y += hh;
    const int text = DiaryMonthTextHeight(height(), weeks, m_heights, m_rows, true);
    c->Memo->setVisible(m_rows.Memo);
    if (m_rows.Memo) {
        const int mh = m_rows.Diary ? m_heights.Memo : DiaryMonthTextHeight(height(), weeks, m_heights, m_rows, false);
        c->Memo->setGeometry(1, y, w, mh);
        y += mh;
    }
    c->Rich->setVisible(m_rows.Diary && !m_speed);
    c->Plain->setVisible(m_rows.Diary && m_speed);
    if (m_rows.Diary) {
        (m_speed ? static_cast<QWidget*>(c->Plain) : c->Rich)->setGeometry(1, y, w, qMax(0, text));
        y += qMax(0, text);
    }
    c->Kasi->setVisible(m_rows.SyuSi);
    c->Kari->setVisible(m_rows.SyuSi);
    if (m_rows.SyuSi) {
        c->Kasi->setGeometry(1, y, w / 2, m_heights.SyuSi);
        c->Kari->setGeometry(1 + w / 2, y, w - w / 2, m_heights.SyuSi);
    }
}

void TDiaryCardView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

bool TDiaryCardView::select(TDiaryCard* card)
{
    if (card->Placeholder()) return false;
    if (m_list.CurrentDay() == card->Day()) return true;
    const bool ok = OnSelectDay ? OnSelectDay(card->Day()) : m_list.LocateDay(card->Day());
    if (!ok) {
        if (TDiaryCard* cur = CardOf(m_list.CurrentDay())) cur->setFocus();
    }
    return ok;
}

void TDiaryCardView::FocusDay(const QDate& day)
{
    for (TDiaryCard* c : m_cards) {
        const bool on = c->Day() == day;
        c->setLineWidth(on ? 2 : 1);
        c->setFrameShadow(on ? QFrame::Plain : QFrame::Plain);
        QPalette p = c->palette();
        p.setColor(QPalette::Window, on ? QColor(0xFF, 0xF4, 0xD6) : palette().color(QPalette::Base));
        c->setPalette(p);
    }
}

bool TDiaryCardView::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // Focus given back when the window becomes active again (after the day
        // editor or a menu closes) is no choice of the user's: the day stays.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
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
            const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -7 : 7;
            if (TDiaryCard* next = CardOf(cur.addDays(step)); next && !next->Placeholder()) {
                if (select(next)) next->setFocus();
            }
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TDiaryCardView::titleEdited(TDiaryCard* card)
{
    if (m_filling || m_list.FLoading || card->Title->isReadOnly()) return;
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!ds.Active() || m_list.CurrentDay() != card->Day()) return;
    // Only what the user typed goes to the row.
    if (!card->Title->isModified()) return;
    card->Title->setModified(false);
    if (card->Title->text() == ds.FieldByName(QStringLiteral("TITLE")).AsString()) return;
    m_list.SetTitle(card->Title->text());
}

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
    if (m_filling || m_list.FLoading || card->Rich->isReadOnly()) return;
    if (!card->Rich->document()->isModified()) return;
    if (!m_list.DiaryListClt.Active() || m_list.CurrentDay() != card->Day()) return;
    m_list.SetRichMemo(card->Rich->document()->isEmpty() ? QByteArray() : zk::rtf::WriteRtf(*card->Rich->document()));
    card->Rich->document()->setModified(false);
}

bool TDiaryCardView::CommitEditors()
{
    for (TDiaryCard* c : m_cards) {
        if (c->Placeholder() || c->Day() != m_list.CurrentDay()) continue;
        titleEdited(c);
        memoEdited(c);
        richLeft(c);
    }
    return true;
}
