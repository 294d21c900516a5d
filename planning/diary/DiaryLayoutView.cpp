/*
 * Shows each day of the list's range as an editable panel on a canvas in a scroll area, placed as
 * a carousel, a row or a single record. Rebuild makes the panels, fill copies one dataset row into
 * a panel, and the editors write back through the list's setters when they are left. Those setters
 * change the list's current row, so a panel's day has to be current before anything is written
 * from it; select and current see to that. m_filling marks values put in by the code, so that the
 * edit handlers don't take them for typing.
 */
#include "DiaryLayoutView.h"

#include "CommonState.h"
#include "Currency.h"
#include "DataFormat.h"
#include "DiaryList.h"
#include "DiaryStyles.h"
#include "EditMod.h"
#include "FormDiaryEdit.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// The weekday runs from Monday 1 to Sunday 7, so 5 May 2024, a Sunday, reads week[6] and gives
// "2024/05/05 (日)". The day must be valid: an invalid date has weekday 0, which would index before
// the table.
QString DiaryLayoutDateText(const QDate& day)
{
    static const char* const week[7] = {"月", "火", "水", "木", "金", "土", "日"};
    return day.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" (") +
           QString::fromUtf8(week[day.dayOfWeek() - 1]) + QLatin1Char(')');
}

// ---------------------------------------------------------------------------
TDiaryPictureItem::TDiaryPictureItem(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::ClickFocus);
    // An explicit minimum takes the place of the one a label derives from its pixmap, so the
    // layout can make the item smaller again after a large picture was shown.
    setMinimumSize(40, 30);
    setFrameShape(QFrame::StyledPanel);
}

// Keeps the encoded bytes and not only the scaled pixmap, so that each resize scales from the full
// picture and loses no quality.
void TDiaryPictureItem::SetData(const QByteArray& data)
{
    m_data = data;
    showScaled();
}

// Fits the picture into the label less 4 pixels each way: in a 204 x 104 label, an 800 x 600
// picture gets 200 x 100 to fit and comes out at 133 x 100. Empty bytes and bytes that don't
// decode both clear the label.
void TDiaryPictureItem::showScaled()
{
    QPixmap p;
    if (!m_data.isEmpty() && p.loadFromData(m_data))
        setPixmap(p.scaled(size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else clear();
}

void TDiaryPictureItem::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    showScaled();
}

void TDiaryPictureItem::keyPressEvent(QKeyEvent* e)
{
    // With OnAssign set, the paste key is used up here even when the clipboard yields no picture;
    // other keys go to the label.
    if (e->matches(QKeySequence::Paste) && OnAssign) {
        if (const QByteArray bytes = DiaryClipboardPicture(); !bytes.isEmpty()) OnAssign(bytes);
        return;
    }
    QLabel::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
TDiaryRecordPanel::TDiaryRecordPanel(const QDate& day, QWidget* parent) : QFrame(parent), m_day(day)
{
    setFrameShape(QFrame::Box);
    // Without a filled background the window colour that FocusDay sets would not be painted, and
    // overlapping carousel panels would show through each other.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(3);
    auto* top = new QHBoxLayout;
    Date = new QLabel(this);
    QFont df = Date->font();
    df.setBold(true);
    df.setPointSize(df.pointSize() + 2);
    Date->setFont(df);
    HolidayName = new QLabel(this);
    top->addWidget(Date);
    top->addWidget(HolidayName, 1);
    v->addLayout(top);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(2);
    Title = new QLineEdit(this);
    // The same limits size the dataset's fields and cut the text in the list's setters, so the
    // editor can't take more than is stored.
    Title->setMaxLength(DiaryTitleMaxLength);
    Memo = new QLineEdit(this);
    Memo->setMaxLength(DiaryMemoMaxLength);
    Mark = TEditMod::CreateCmbMark(this);
    form->addRow(QStringLiteral("行事"), Title);
    form->addRow(QStringLiteral("メモ"), Memo);
    form->addRow(QStringLiteral("マーク"), Mark);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("日記"), this));
    Rich = new TDiaryRichCell(this);
    Rich->setAcceptRichText(true);
    // The text and the picture row share the spare height 3 to 2.
    v->addWidget(Rich, 3);
    auto* pics = new QHBoxLayout;
    Thumb = new QLabel(this);
    Thumb->setFixedSize(36, 36);
    Thumb->setAlignment(Qt::AlignCenter);
    Image = new TDiaryPictureItem(this);
    pics->addWidget(Thumb, 0, Qt::AlignTop);
    pics->addWidget(Image, 1);
    v->addLayout(pics, 2);
    auto* money = new QHBoxLayout;
    Kari = new QLabel(this);
    Kasi = new QLabel(this);
    Kari->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Kasi->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    money->addWidget(new QLabel(QStringLiteral("支出"), this));
    money->addWidget(Kari, 1);
    money->addWidget(new QLabel(QStringLiteral("収入"), this));
    money->addWidget(Kasi, 1);
    v->addLayout(money);
    auto* buttons = new QHBoxLayout;
    BtnOpenPicture = new QPushButton(QStringLiteral("画像を開く"), this);
    BtnClearPicture = new QPushButton(QStringLiteral("画像をクリア"), this);
    for (QPushButton* b : {BtnOpenPicture, BtnClearPicture}) {
        // Pressing a button leaves the keyboard focus where it is, so the click by itself doesn't
        // make an editor finish.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    v->addLayout(buttons);
}

// ---------------------------------------------------------------------------
TDiaryLayoutView::TDiaryLayoutView(TDiaryList& list, const TDiaryStyles& styles, QWidget* parent)
    : QWidget(parent), m_list(list), m_styles(styles)
{
    setObjectName(QStringLiteral("GLVMeisai"));
    setAutoFillBackground(true);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Relayout sizes the canvas itself; a resizable widget would be forced to the viewport's size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new QWidget;
    m_scroll->setWidget(m_canvas);
    // A filter installed later is called first, so the wheel is caught here before the scroll area
    // can scroll with it.
    m_scroll->viewport()->installEventFilter(this);
    m_canvas->installEventFilter(this);
}

// Gives nullptr for days outside the range, such as the filler days of other months, and for the
// invalid date m_focus starts with. Callers rely on this to skip such days.
TDiaryRecordPanel* TDiaryLayoutView::RecordOf(const QDate& day) const
{
    for (TDiaryRecordPanel* p : m_panels)
        if (p->Day() == day) return p;
    return nullptr;
}

void TDiaryLayoutView::SetMode(TDiaryLayoutMode mode)
{
    m_mode = mode;
    // Only the single row makes the canvas wider than the view. The policy is set before Relayout,
    // which reads the viewport size that a scroll bar reduces.
    m_scroll->setHorizontalScrollBarPolicy(mode == TDiaryLayoutMode::SingleRow ? Qt::ScrollBarAsNeeded
                                                                               : Qt::ScrollBarAlwaysOff);
    Relayout();
}

void TDiaryLayoutView::SetBound(bool on)
{
    if (m_bound == on) return;
    // Commits while still bound, because the edit handlers do nothing once m_bound is false.
    if (!on) CommitEditors();
    m_bound = on;
    Rebuild();
}

void TDiaryLayoutView::SetRichBound(bool on)
{
    if (m_richBound == on) return;
    // richLeft refuses to write when the column is unbound, so pending text has to be saved before
    // the flag changes.
    if (!on) CommitEditors();
    m_richBound = on;
    if (on) RefreshValues();
    else {
        m_filling = true;
        for (TDiaryRecordPanel* p : m_panels) p->Rich->clear();
        m_filling = false;
    }
}

// A value of 0 or less for either size lets Relayout derive it from the viewport.
void TDiaryLayoutView::SetSizes(int rootGroupHeight, int carouselRadius)
{
    m_rootHeight = rootGroupHeight;
    m_radius = carouselRadius;
    Relayout();
}

void TDiaryLayoutView::Rebuild()
{
    // Deletion waits for the event loop, so a rebuild started from a panel's own signal doesn't
    // destroy the sender while it is still running.
    for (TDiaryRecordPanel* p : m_panels) p->deleteLater();
    m_panels.clear();
    const TDiaryDays& d = m_list.Days();
    if (!m_bound || !d.StartDate.isValid() || !m_list.DiaryListClt.Active()) return;
    // Panels cover StartDate to EndDate inclusive, while the list also has rows for the days that
    // fill up the weeks.
    for (QDate day = d.StartDate; day <= d.EndDate; day = day.addDays(1)) {
        auto* p = new TDiaryRecordPanel(day, m_canvas);
        p->installEventFilter(this);
        // Mouse, focus and wheel events go to the child under them and not to the panel, so every
        // descendant is filtered, including the text editor's viewport.
        for (QWidget* w : p->findChildren<QWidget*>()) w->installEventFilter(this);
        connect(p->Title, &QLineEdit::editingFinished, this, [this, p] { titleEdited(p); });
        connect(p->Memo, &QLineEdit::editingFinished, this, [this, p] { memoEdited(p); });
        // The activated signal comes from the user's choice only, not from setCurrentIndex in
        // fill. The call to current moves the list to this day first, since SetMark changes the
        // current row.
        connect(p->Mark, &QComboBox::activated, this, [this, p](int index) {
            if (m_filling || m_list.FLoading || !current(p) || IsLockedDate(p->Day())) return;
            m_list.SetMark(index);
        });
        // A text editor has no editingFinished signal, so losing the focus stands in for it.
        p->Rich->OnFocusOut = [this, p] { richLeft(p); };
        connect(p->BtnOpenPicture, &QPushButton::clicked, this, [this, p] {
            if (current(p) && OnOpenPicture) OnOpenPicture();
        });
        connect(p->BtnClearPicture, &QPushButton::clicked, this, [this, p] {
            if (current(p) && OnClearPicture) OnClearPicture();
        });
        p->Image->OnAssign = [this, p](const QByteArray& bytes) {
            if (current(p) && OnAssignPicture) OnAssignPicture(bytes);
        };
        m_panels.push_back(p);
    }
    RefreshValues();
    // FocusDay returns early for the day it already shows. Forgetting that day makes it colour the
    // new panels.
    m_focus = QDate();
    FocusDay(m_list.CurrentDay());
    Relayout();
}

// Goes through the display rows and never asks the dataset to change its current row, so no save
// on leaving a row is set off. Rows of days without a panel are passed over.
void TDiaryLayoutView::RefreshValues()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!m_bound || !ds.Active()) return;
    zk::ds::TField& date = ds.FieldByName(QStringLiteral("RECDATE"));
    const int n = ds.DisplayRowCount();
    for (int row = 0; row < n; ++row)
        if (TDiaryRecordPanel* p = RecordOf(ds.DisplayValue(row, date).toDate())) fill(p, row);
}

void TDiaryLayoutView::RefreshCurrent()
{
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    if (!m_bound || !ds.Active() || ds.IsEmpty()) return;
    if (TDiaryRecordPanel* p = RecordOf(m_list.CurrentDay())) fill(p, ds.CurrentDisplayRow());
}

void TDiaryLayoutView::fill(TDiaryRecordPanel* p, int row)
{
    m_filling = true;
    zk::ds::TClientDataSet& ds = m_list.DiaryListClt;
    const auto v = [&](const char* name) { return ds.DisplayValue(row, ds.FieldByName(QLatin1String(name))); };
    const QDate day = p->Day();
    p->Date->setText(DiaryLayoutDateText(day));
    QPalette dp = p->Date->palette();
    const QColor dc = m_styles.LayoutDateColour(day);
    // The fallback has to be set explicitly, or the colour from an earlier fill would stay in the
    // palette.
    dp.setColor(QPalette::WindowText, dc.isValid() ? dc : palette().color(QPalette::WindowText));
    p->Date->setPalette(dp);
    p->HolidayName->setText(v("DataName").toString());
    p->HolidayName->setPalette(dp);
    const bool locked = IsLockedDate(day);
    p->Title->setText(v("TITLE").toString());
    p->Memo->setText(v("MEMO").toString());
    const QVariant mark = v("MARK");
    // A null mark selects entry 0, and a value outside the list goes to the nearest end: with five
    // entries, 7 selects index 4 and -1 selects index 0.
    p->Mark->setCurrentIndex(mark.isNull() ? 0 : qBound(0, mark.toInt(), p->Mark->count() - 1));
    for (QLineEdit* e : {p->Title, p->Memo}) {
        e->setReadOnly(locked);
        // The modified flag is how titleEdited and memoEdited tell typed text from filled text.
        e->setModified(false);
    }
    p->Mark->setEnabled(!locked);
    // An unbound column reads as no bytes, so the cell is cleared below.
    const QByteArray rich = m_richBound ? v("RICHMEMO").toByteArray() : QByteArray();
    if (rich.isEmpty()) p->Rich->clear();
    else zk::rtf::ReadRtf(rich, *p->Rich->document());
    // Loading a document can mark it as modified; without this reset richLeft would write back
    // text that nobody changed.
    p->Rich->document()->setModified(false);
    p->Rich->setReadOnly(locked || !m_richBound);
    QPixmap thumb;
    const QByteArray t = v("THUMBNAIL").toByteArray();
    if (!t.isEmpty() && thumb.loadFromData(t))
        p->Thumb->setPixmap(thumb.scaled(p->Thumb->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else p->Thumb->clear();
    p->Image->SetData(v("IMAGE").toByteArray());
    // A null amount shows as blank, while 1234567 shows as "1,234,567".
    const auto money = [](const QVariant& m) {
        return m.isNull() ? QString() : zk::ds::FormatCurrency(QStringLiteral("#,##0"), m.value<zk::Currency>());
    };
    p->Kari->setText(money(v("KARIGAKU")));
    p->Kasi->setText(money(v("KASIGAKU")));
    p->BtnOpenPicture->setEnabled(!locked);
    p->BtnClearPicture->setEnabled(!locked);
    m_filling = false;
}

// Gives the day's panel a thicker frame and its own background and resets the others. The early
// return also requires that the panel exists; a day without one leaves no panel highlighted.
void TDiaryLayoutView::FocusDay(const QDate& day)
{
    if (day == m_focus && RecordOf(day)) return;
    m_focus = day;
    for (TDiaryRecordPanel* p : m_panels) {
        const bool on = p->Day() == day;
        p->setLineWidth(on ? 2 : 1);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, on ? QColor(0xFF, 0xF4, 0xD6) : m_styles.DefaultBack.Back);
        p->setPalette(pal);
    }
    Relayout();
}

void TDiaryLayoutView::Relayout()
{
    // The scroll area takes its new size first, because the viewport measured next depends on it.
    m_scroll->setGeometry(rect());
    const QSize vp = m_scroll->viewport()->size();
    const int w = qMax(1, vp.width());
    const int h = qMax(1, vp.height());
    // With no height set, a 600 pixel view gives 540. A set height of 800 is cut to 600, and
    // nothing goes below 60; the upper bound is kept at 60 or more so that the two limits never
    // cross.
    const int rootH = qBound(60, m_rootHeight > 0 ? m_rootHeight : h * 9 / 10, qMax(60, h));
    TDiaryRecordPanel* focused = RecordOf(m_focus);
    // The keyboard focus goes with the current record, before records are
    // hidden: left in a hidden one it would wander to another day's editor.
    if (QWidget* fw = QApplication::focusWidget(); focused && fw && m_canvas->isAncestorOf(fw) && !focused->isAncestorOf(fw))
        focused->setFocus(Qt::OtherFocusReason);
    switch (m_mode) {
    case TDiaryLayoutMode::SingleRecord: {
        m_canvas->resize(w, h);
        for (TDiaryRecordPanel* p : m_panels) p->setVisible(p == focused);
        if (focused) focused->setGeometry(6, (h - rootH) / 2, w - 12, rootH);
        break;
    }
    case TDiaryLayoutMode::SingleRow: {
        // A third of the view but at least 220 pixels: 900 gives 300, and 500 gives 220 instead of
        // 166.
        const int pw = qBound(220, w / 3, qMax(220, w - 12));
        const int n = int(m_panels.size());
        // Each panel takes its width plus a gap of 6, with one more gap at the left: 30 panels of
        // 300 need 6 + 30 * 306 = 9186 pixels.
        m_canvas->resize(6 + n * (pw + 6), h);
        for (int i = 0; i < n; ++i) {
            m_panels[i]->setGeometry(6 + i * (pw + 6), (h - rootH) / 2, pw, rootH);
            m_panels[i]->setVisible(true);
        }
        if (focused) m_scroll->ensureWidgetVisible(focused, 6, 0);
        break;
    }
    case TDiaryLayoutMode::Carousel: {
        // The current record stands in front; the neighbours go round it on
        // a circle of the carousel radius, smaller as they go back.
        m_canvas->resize(w, h);
        const int radius = m_radius > 0 ? m_radius : w * 7 / 20;
        // A view 1000 wide with a record height of 540 gives the smaller of 400 and 405, so the
        // front panel is 400 wide; the default radius is then 350.
        const int pw = qMin(w * 2 / 5, qMax(200, rootH * 3 / 4));
        const int index = focused ? int(std::find(m_panels.begin(), m_panels.end(), focused) - m_panels.begin()) : -1;
        std::vector<std::pair<double, TDiaryRecordPanel*>> order;
        for (int i = 0; i < int(m_panels.size()); ++i) {
            TDiaryRecordPanel* p = m_panels[i];
            const int k = i - index;
            // At most two neighbours on each side are shown. Without a focused record there is no
            // front panel, so all are hidden.
            if (index < 0 || std::abs(k) > 2) {
                p->setVisible(false);
                continue;
            }
            // The angle is in radians. With the width 400, radius 350 and view 1000 from above, k
            // = 1 gives scale 0.894, a panel 357 wide and its centre at 725; k = 2 gives scale
            // 0.627, width 250 and centre 844. Negative k mirrors this to the left.
            const double angle = k * 0.7;
            const double scale = 0.55 + 0.45 * std::cos(angle);
            const int pww = int(pw * scale), phh = int(rootH * scale);
            const int cx = w / 2 + int(radius * std::sin(angle));
            p->setGeometry(cx - pww / 2, (h - phh) / 2, pww, phh);
            p->setVisible(true);
            order.emplace_back(scale, p);
        }
        // Raising from the smallest to the largest leaves the front panel on top.
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& o : order) o.second->raise();
        break;
    }
    }
}

void TDiaryLayoutView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

// Makes the panel's day current if it isn't yet. On false the caller must not write, as the change
// would go to another day's row.
bool TDiaryLayoutView::current(TDiaryRecordPanel* p)
{
    if (m_list.CurrentDay() == p->Day()) return true;
    return select(p);
}

bool TDiaryLayoutView::select(TDiaryRecordPanel* p)
{
    if (m_list.FLoading || !m_bound) return false;
    if (m_list.CurrentDay() == p->Day()) return true;
    // The edits of the day being left are committed before the move, while its row is still
    // current; afterwards the handlers would drop them.
    CommitEditors();
    return OnSelectDay ? OnSelectDay(p->Day()) : m_list.LocateDay(p->Day());
}

bool TDiaryLayoutView::eventFilter(QObject* o, QEvent* e)
{
    // The wheel is always used up, so it can't change the mark or scroll a text. Each event counts
    // as one step however large its delta is: towards the user is +1, away is -1.
    if (e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        if (OnWheel && w->angleDelta().y() != 0) OnWheel(w->angleDelta().y() < 0 ? 1 : -1);
        return true;
    }
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        if (e->type() == QEvent::FocusIn) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
            // Focus that returns with the window or after a popup closes is no choice of a record,
            // so it must not move the list.
            if (why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason) return false;
        }
        QWidget* w = qobject_cast<QWidget*>(o);
        TDiaryRecordPanel* p = nullptr;
        for (QWidget* x = w; x && !p; x = x->parentWidget()) p = qobject_cast<TDiaryRecordPanel*>(x);
        if (p && !m_filling) {
            // When the move is refused, a mouse press is swallowed so it doesn't reach the editor.
            // A focus event is passed on, because the focus has already changed and the widget has
            // to know.
            if (!select(p)) return e->type() != QEvent::FocusIn;
            if (e->type() == QEvent::MouseButtonDblClick && (w == p->Thumb || w == p->Image)) {
                if (OnPictureDoubleClick) OnPictureDoubleClick();
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// The signal also comes from Return or from just leaving the field, so unmodified text is ignored.
void TDiaryLayoutView::titleEdited(TDiaryRecordPanel* p)
{
    if (m_filling || m_list.FLoading || !m_bound || p->Title->isReadOnly() || !p->Title->isModified()) return;
    // Once the list has moved on, a late signal would write this title into another day's row.
    if (m_list.CurrentDay() != p->Day()) return;
    // Cleared before the write, so a signal raised again during it finds nothing to do.
    p->Title->setModified(false);
    if (p->Title->text() == m_list.DiaryListClt.FieldByName(QStringLiteral("TITLE")).AsString()) return;
    m_list.SetTitle(p->Title->text());
}

// Follows the same order of checks as titleEdited, for the memo.
void TDiaryLayoutView::memoEdited(TDiaryRecordPanel* p)
{
    if (m_filling || m_list.FLoading || !m_bound || p->Memo->isReadOnly() || !p->Memo->isModified()) return;
    if (m_list.CurrentDay() != p->Day()) return;
    p->Memo->setModified(false);
    if (p->Memo->text() == m_list.DiaryListClt.FieldByName(QStringLiteral("MEMO")).AsString()) return;
    m_list.SetMemo(p->Memo->text());
}

void TDiaryLayoutView::richLeft(TDiaryRecordPanel* p)
{
    if (m_filling || m_list.FLoading || !m_bound || !m_richBound || p->Rich->isReadOnly()) return;
    if (!p->Rich->document()->isModified() || m_list.CurrentDay() != p->Day()) return;
    // An emptied document is passed as no bytes, which SetRichMemo stores as null.
    m_list.SetRichMemo(p->Rich->document()->isEmpty() ? QByteArray() : zk::rtf::WriteRtf(*p->Rich->document()));
    p->Rich->document()->setModified(false);
}

// Runs the edit handlers directly, since text typed into an editor that still has the focus has
// not been reported yet. Only the current day's panel can be written.
void TDiaryLayoutView::CommitEditors()
{
    if (!m_bound || !m_list.DiaryListClt.Active()) return;
    if (TDiaryRecordPanel* p = RecordOf(m_list.CurrentDay())) {
        titleEdited(p);
        memoEdited(p);
        richLeft(p);
    }
}
