/*
 * Draws and runs a strip of buttons that steps through and edits a dataset. Changes reported by
 * the data link lead to UpdateButtons, which collects the dataset's state, passes it to the enable
 * rules and switches the buttons. A click goes through clickFromUser to BtnClick, which runs the
 * dataset operation and then refreshes the buttons, even after an exception. Sizes go through
 * NavigatorMinSize before layoutButtons places the buttons. The tables of hints, glyph names and
 * buttons are indexed by TNavigateBtn, so their order must follow the enum.
 */
#include "DBNavigator.h"

#include "PictureUtils.h"
#include "Prompt.h"

#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using zk::ds::TClientDataSet;

// ---------------------------------------------------------------- rules

TButtonSet NavigatorEnabledButtons(const TNavigatorInput& in)
{
    if (!in.enabled || !in.active) return 0;
    TButtonSet set = 0;
    if (!in.bof) set |= NavBit(nbFirst) | NavBit(nbPrior);
    if (!in.eof) set |= NavBit(nbNext) | NavBit(nbLast);
    if (in.canModify && !in.empty) set |= NavBit(nbDelete);
    if (in.canModify) {
        set |= NavBit(nbInsert) | NavBit(nbRefresh);
        // Edit is never enabled together with post and cancel: the editing state picks one side or
        // the other.
        set |= in.editing ? (NavBit(nbPost) | NavBit(nbCancel)) : NavBit(nbEdit);
    }
    return set;
}

namespace {

constexpr int MinBtnWidth = 20;
constexpr int MinBtnHeight = 18;

}  // namespace

QSize NavigatorMinSize(QSize proposed, int visibleCount, bool aligned)
{
    // Counting at least one button keeps the division below valid when none is visible.
    const int n = std::max(1, visibleCount);
    int w = std::max(proposed.width(), n * MinBtnWidth);
    const int h = std::max(proposed.height(), MinBtnHeight);
    // The cut cannot go below the minimum, because n * MinBtnWidth is itself a multiple of n. With
    // 10 buttons a proposed 241 becomes 240; aligned it stays 241.
    if (!aligned) w = (w / n) * n;
    return {w, h};
}

std::vector<int> NavigatorButtonWidths(int width, int visibleCount, bool aligned)
{
    std::vector<int> widths;
    if (visibleCount <= 0) return widths;
    const int n = visibleCount;
    const int bw = width / n;
    // Unaligned, the width is reduced to whole buttons, so rest becomes 0 and the buttons come out
    // equal.
    if (!aligned) width = n * bw;
    const int rest = width - n * bw;
    // Error counter that spreads the spare pixels: each button takes rest off it, and a button
    // that drives it below 0 gets one pixel more and puts n back. Since rest < n, one pixel per
    // button is enough, and exactly rest buttons are widened. For width 205 and 10 buttons, bw is
    // 20, rest 5 and counter starts at 5; it runs 0, -5 (back to 5), 0 and so on, giving 20, 21,
    // 20, 21, which adds up to 205.
    int counter = n / 2;
    for (int i = 0; i < n; ++i) {
        counter -= rest;
        int w = bw;
        if (counter < 0) {
            counter += n;
            ++w;
        }
        widths.push_back(w);
    }
    return widths;
}

const QStringList& NavigatorDefaultHints()
{
    static const QStringList hints{
        QStringLiteral("最初のレコード"), QStringLiteral("前のレコード"),   QStringLiteral("次のレコード"),
        QStringLiteral("最後のレコード"), QStringLiteral("レコードの挿入"), QStringLiteral("レコードの削除"),
        QStringLiteral("レコードの編集"), QStringLiteral("レコードの登録"), QStringLiteral("編集の取り消し"),
        QStringLiteral("データ更新"),
    };
    return hints;
}

QString NavigatorDeleteQuestion()
{
    return QStringLiteral("レコードを削除してもよいですか？");
}

QString NavigatorGlyphName(TNavigateBtn button)
{
    static const char* const names[NavigateBtnCount] = {"FIRST", "PRIOR", "NEXT",  "LAST",   "INSERT",
                                                        "DELETE", "EDIT", "POST", "CANCEL", "REFRESH"};
    // The prefix is upper-cased along with the name, so nbFirst gives MYDBN_FIRST.
    return QStringLiteral("mydbn_%1").arg(QLatin1String(names[button])).toUpper();
}

namespace {

constexpr int GlyphSize = 12;

// One 12 × 12 picture of a button, on a transparent ground.
QImage drawGlyph(TNavigateBtn button)
{
    QImage img(GlyphSize, GlyphSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 96);
    // Fills an arrow head 4 wide and 8 high whose left edge is at x; `left` chooses which side the
    // tip is on.
    const auto triangle = [&](bool left, qreal x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 4, 2);
            path.lineTo(x, 6);
            path.lineTo(x + 4, 10);
        } else {
            path.moveTo(x, 2);
            path.lineTo(x + 4, 6);
            path.lineTo(x, 10);
        }
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    switch (button) {
    case nbFirst:
        p.fillRect(QRectF(2, 2, 1.5, 8), ink);
        triangle(true, 4.5);
        break;
    case nbPrior: triangle(true, 3.5); break;
    case nbNext: triangle(false, 4.5); break;
    case nbLast:
        triangle(false, 3.5);
        p.fillRect(QRectF(8.5, 2, 1.5, 8), ink);
        break;
    case nbInsert:
        p.fillRect(QRectF(5, 1.5, 2, 9), QColor(0, 128, 0));
        p.fillRect(QRectF(1.5, 5, 9, 2), QColor(0, 128, 0));
        break;
    case nbDelete: p.fillRect(QRectF(1.5, 5, 9, 2), QColor(192, 0, 0)); break;
    case nbEdit: {
        QPainterPath path;
        path.moveTo(2, 10);
        path.lineTo(6, 2);
        path.lineTo(10, 10);
        path.closeSubpath();
        p.fillPath(path, ink);
        break;
    }
    case nbPost: {
        QPen pen(QColor(0, 128, 0), 2);
        p.setPen(pen);
        p.drawPolyline(QPolygonF{QPointF(2, 6), QPointF(5, 9), QPointF(10, 3)});
        break;
    }
    case nbCancel: {
        QPen pen(QColor(192, 0, 0), 2);
        p.setPen(pen);
        p.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
        break;
    }
    case nbRefresh: {
        QPen pen(ink, 1.6);
        p.setPen(pen);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc runs from 60 to 340 degrees and leaves the gap at the right where the arrow head
        // goes.
        p.drawArc(QRectF(2, 2, 8, 8), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(7, 0.5);
        head.lineTo(10.5, 2.5);
        head.lineTo(7, 4.5);
        head.closeSubpath();
        p.fillPath(head, ink);
        break;
    }
    }
    return img;
}

}  // namespace

QPixmap NavigatorGlyph(TNavigateBtn button)
{
    // Keyed by button and kept for the whole process, so several navigators share the same
    // pictures.
    static QHash<int, QPixmap> cache;
    auto it = cache.find(int(button));
    if (it != cache.end()) return *it;
    const QImage normal = drawGlyph(button);
    // The conversion yields a separate image, so greying it leaves `normal` as it was.
    QImage disabled = normal.convertToFormat(QImage::Format_ARGB32);
    DisabledBitmap(disabled);
    QImage both(GlyphSize * 2, GlyphSize, QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is turned into a pixmap.
        QPainter p(&both);
        p.drawImage(0, 0, normal);
        p.drawImage(GlyphSize, 0, disabled);
    }
    return *cache.insert(int(button), QPixmap::fromImage(both));
}

// ---------------------------------------------------------------- TNavDataLink

void TNavDataLink::ActiveChanged()
{
    m_navigator.UpdateButtons();
}

void TNavDataLink::DataSetChanged()
{
    m_navigator.UpdateButtons();
}

void TNavDataLink::EditingChanged()
{
    m_navigator.UpdateButtons();
}

// ---------------------------------------------------------------- TNavButton

TNavButton::TNavButton(TNavigateBtn index, TMyDBNavigator* navigator)
    : TMySpeedButton(navigator), m_index(index), m_navigator(navigator)
{
    // The buttons never take the keyboard focus themselves; the navigator holds it and remembers
    // which button carries the mark.
    setFocusPolicy(Qt::NoFocus);
}

void TNavButton::Paint(QPainter& p)
{
    TMySpeedButton::Paint(p);
    if (!m_navigator || !m_navigator->hasFocus() || m_navigator->FocusedButton() != m_index) return;
    QRect r = rect().adjusted(3, 3, -3, -3);
    // The mark moves one pixel along with the pressed face.
    if (m_core.ShowsPressed()) r.translate(1, 1);
    QPen pen(ToQColor(clBtnShadow));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the given rectangle, hence one
    // less in each direction.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TNavButton::mousePressEvent(QMouseEvent* event)
{
    TMySpeedButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    if (m_navigator) m_navigator->buttonPressed(this);
    if (m_navStyle & nsAllowTimer) {
        if (!m_repeatTimer) {
            m_repeatTimer = std::make_unique<QTimer>();
            connect(m_repeatTimer.get(), &QTimer::timeout, this, &TNavButton::TimerExpired);
        }
        // Starting with the long pause also resets the interval, which TimerExpired left at
        // RepeatPause after an earlier hold.
        m_repeatTimer->start(InitRepeatPause);
    }
}

void TNavButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the base class handles the release, so no further tick can add a click while
    // that runs.
    StopRepeat();
    TMySpeedButton::mouseReleaseEvent(event);
}

void TNavButton::changeEvent(QEvent* event)
{
    // Holding next until the last record disables the button through UpdateButtons. Qt delivers no
    // mouse release to a disabled widget, so the repeat has to end here.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) StopRepeat();
    TMySpeedButton::changeEvent(event);
}

void TNavButton::TimerExpired()
{
    if (!m_repeatTimer) return;
    // The first tick comes after 400 ms and shortens the interval for the following ones: held for
    // 650 ms, the button clicks at about 400, 500 and 600 ms. While the button is not shown down
    // the timer goes on ticking but does not click.
    m_repeatTimer->setInterval(RepeatPause);
    if (State() == bsDown && Dragging()) Click();
}

void TNavButton::StopRepeat()
{
    if (m_repeatTimer) m_repeatTimer->stop();
}

// ---------------------------------------------------------------- TMyDBNavigator

TMyDBNavigator::TMyDBNavigator(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the background with this attribute, so paintEvent must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    for (int i = 0; i < NavigateBtnCount; ++i) {
        const auto index = TNavigateBtn(i);
        // The navigator is the Qt parent and deletes the buttons; m_buttons only refers to them.
        auto* b = new TNavButton(index, this);
        b->SetFlat(m_flat);
        b->SetColor(m_color);
        b->SetGlyph(NavigatorGlyph(index));
        // Matches the two pictures side by side that NavigatorGlyph returns.
        b->SetNumGlyphs(2);
        b->setGeometry(MinBtnWidth * i, 0, MinBtnWidth, MinBtnHeight);
        connect(b, &TMySpeedButton::clicked, this, [this, index] { clickFromUser(index); });
        m_buttons[size_t(i)] = b;
    }
    m_buttons[nbPrior]->SetNavStyle(nsAllowTimer);
    m_buttons[nbNext]->SetNavStyle(nsAllowTimer);
    applyHints();
    resize(NavigatorMinSize(QSize(241, 25), NavigateBtnCount, m_aligned));
    // Called explicitly because Qt holds back the resize event of a hidden widget until it is
    // shown. The size is 240 × 25 here, 24 pixels for each button.
    layoutButtons();
    UpdateButtons();
}

TMyDBNavigator::~TMyDBNavigator()
{
    // Detached while the buttons still exist: they are deleted later, in the QWidget destructor,
    // and a notice from the link would reach them through UpdateButtons.
    m_link.SetDataSource(nullptr);
}

void TMyDBNavigator::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);  // tells ActiveChanged, which refreshes the buttons
    UpdateButtons();
}

void TMyDBNavigator::SetVisibleButtons(TButtonSet buttons)
{
    // Bits beyond the ten buttons are dropped.
    m_visibleButtons = buttons & AllNavButtons;
    for (int i = 0; i < NavigateBtnCount; ++i) m_buttons[size_t(i)]->setVisible(NavHas(m_visibleButtons, TNavigateBtn(i)));
    const QSize s = NavigatorMinSize(size(), visibleCount(), m_aligned);
    if (s != size()) resize(s);
    // Needed even after the size check, since a different set of buttons can fit the same size:
    // 240 pixels hold ten buttons of 24 or four of 60.
    layoutButtons();
    update();
}

void TMyDBNavigator::SetFlat(bool flat)
{
    if (flat == m_flat) return;
    m_flat = flat;
    for (TNavButton* b : m_buttons) b->SetFlat(flat);
}

void TMyDBNavigator::SetHints(const QStringList& hints)
{
    m_hints = hints == NavigatorDefaultHints() ? QStringList() : hints;
    applyHints();
}

void TMyDBNavigator::applyHints()
{
    const QStringList& defaults = NavigatorDefaultHints();
    for (int i = 0; i < NavigateBtnCount; ++i) {
        QString hint = defaults[i];
        // A short list or an empty line falls back to the default hint of that button.
        if (i < m_hints.size() && !m_hints[i].isEmpty()) hint = m_hints[i];
        m_buttons[size_t(i)]->setToolTip(hint);
    }
}

void TMyDBNavigator::SetColor(TColor color)
{
    m_color = color;
    for (TNavButton* b : m_buttons) b->SetColor(color);
    update();
}

void TMyDBNavigator::SetAligned(bool aligned)
{
    if (aligned == m_aligned) return;
    m_aligned = aligned;
    const QSize s = NavigatorMinSize(size(), visibleCount(), m_aligned);
    if (s != size()) resize(s);
    layoutButtons();
}

int TMyDBNavigator::visibleCount() const
{
    int n = 0;
    for (int i = 0; i < NavigateBtnCount; ++i) n += NavHas(m_visibleButtons, TNavigateBtn(i));
    return n;
}

void TMyDBNavigator::layoutButtons()
{
    const int n = visibleCount();
    // With no button visible the navigator still keeps room for one.
    setMinimumSize(std::max(1, n) * MinBtnWidth, MinBtnHeight);
    const std::vector<int> widths = NavigatorButtonWidths(width(), n, m_aligned);
    // Rounded down, so in an aligned navigator some buttons are one pixel wider than this.
    m_buttonWidth = n > 0 ? width() / n : 0;
    int x = 0;
    size_t k = 0;
    for (int i = 0; i < NavigateBtnCount; ++i) {
        TNavButton* b = m_buttons[size_t(i)];
        if (NavHas(m_visibleButtons, TNavigateBtn(i))) {
            // k counts visible buttons only, in step with the widths list, while i runs over all
            // of them.
            b->setGeometry(x, 0, widths[k], height());
            x += widths[k++];
        } else {
            // Hidden buttons are parked just beyond the right edge.
            b->setGeometry(width() + 1, 0, std::max(1, m_buttonWidth), height());
        }
    }
}

void TMyDBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_inResize) return;
    const QSize s = NavigatorMinSize(size(), visibleCount(), m_aligned);
    if (s != size() && !m_aligned) {
        // On a visible widget resize() calls this handler again at once; the flag makes that inner
        // call return, and the layout below then runs once with the final size. An aligned
        // navigator keeps the size its container gave it.
        m_inResize = true;
        resize(s);
        m_inResize = false;
    }
    layoutButtons();
}

QSize TMyDBNavigator::sizeHint() const
{
    if (!m_aligned) return size();
    return NavigatorMinSize(QSize(24 * visibleCount(), 25), visibleCount(), true);
}

void TMyDBNavigator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
}

void TMyDBNavigator::UpdateButtons()
{
    TNavigatorInput in;
    in.enabled = isEnabled();
    in.active = m_link.Active();
    // The dataset is read only while the link is active; otherwise the defaults of TNavigatorInput
    // stand and no button is enabled.
    if (in.active) {
        const TClientDataSet* ds = m_link.DataSet();
        in.bof = ds->Bof();
        in.eof = ds->Eof();
        in.canModify = ds->CanModify();
        in.empty = ds->IsEmpty();
        in.editing = m_link.Editing();
    }
    m_enabled = NavigatorEnabledButtons(in);
    for (int i = 0; i < NavigateBtnCount; ++i) m_buttons[size_t(i)]->setEnabled(NavHas(m_enabled, TNavigateBtn(i)));
}

// An exception from BeforeAction or from the dataset skips the rest, OnClick included, and goes on
// to the caller once the buttons are refreshed.
void TMyDBNavigator::BtnClick(TNavigateBtn index)
{
    // Whatever happens, the buttons follow the dataset afterwards.
    struct After {
        TMyDBNavigator& nav;
        ~After() { nav.UpdateButtons(); }
    } after{*this};
    TClientDataSet* ds = m_link.DataSet();
    if (ds && ds->Active()) {
        if (BeforeAction) BeforeAction(*this, index);
        switch (index) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete:
            // Answering Cancel leaves the record in place, but the click is still reported through
            // OnClick.
            if (!m_confirmDelete ||
                zk::prompt().ask(NavigatorDeleteQuestion(), zk::MsgType::Confirmation,
                                 {zk::MsgButton::OK, zk::MsgButton::Cancel}, zk::MsgButton::OK) != zk::MsgButton::Cancel)
                ds->Delete();
            break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        case nbRefresh: ds->Refresh(); break;
        }
    }
    // Reported even without an open dataset, when no operation was run.
    if (OnClick) OnClick(*this, index);
}

void TMyDBNavigator::clickFromUser(TNavigateBtn index)
{
    // Exceptions must not travel through Qt's signal delivery, so they end here: EAbort silently,
    // others with their message. The repeat is stopped first, or a held button would run the
    // failing operation again at the next tick.
    try {
        BtnClick(index);
    } catch (const zk::ds::EAbort&) {
        m_buttons[size_t(index)]->StopRepeat();
    } catch (const zk::Exception& e) {
        m_buttons[size_t(index)]->StopRepeat();
        zk::showError(e.message());
    }
}

void TMyDBNavigator::buttonPressed(TNavButton* button)
{
    const TNavigateBtn old = m_focusedButton;
    m_focusedButton = button->Index();
    // Gaining the focus repaints the newly marked button through focusInEvent; if the navigator
    // already has it, the old and new buttons are repainted by hand.
    if (focusPolicy() != Qt::NoFocus && isEnabled() && isVisible() && !hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    } else if (hasFocus() && old != m_focusedButton) {
        m_buttons[size_t(old)]->update();
        button->update();
    }
}

void TMyDBNavigator::keyPressEvent(QKeyEvent* event)
{
    const TNavigateBtn old = m_focusedButton;
    switch (event->key()) {
    case Qt::Key_Space: {
        TNavButton* b = m_buttons[size_t(m_focusedButton)];
        // A disabled button can carry the mark, but the space key does nothing on it.
        if (b->isEnabled()) b->Click();
        return;
    }
    case Qt::Key_Right:
        // Hidden buttons are skipped and the search does not wrap: with only first and last
        // visible, Right goes from 0 to 3, and a further Right stays there.
        for (int i = m_focusedButton + 1; i < NavigateBtnCount; ++i)
            if (NavHas(m_visibleButtons, TNavigateBtn(i))) {
                m_focusedButton = TNavigateBtn(i);
                break;
            }
        break;
    case Qt::Key_Left:
        for (int i = m_focusedButton - 1; i >= 0; --i)
            if (NavHas(m_visibleButtons, TNavigateBtn(i))) {
                m_focusedButton = TNavigateBtn(i);
                break;
            }
        break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (old != m_focusedButton) {
        m_buttons[size_t(old)]->update();
        m_buttons[size_t(m_focusedButton)]->update();
    }
}

void TMyDBNavigator::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_buttons[size_t(m_focusedButton)]->update();
}

void TMyDBNavigator::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_buttons[size_t(m_focusedButton)]->update();
}

void TMyDBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Disabling the navigator turns every button off; enabling it again works out their states
    // anew from the dataset.
    if (event->type() == QEvent::EnabledChange) UpdateButtons();
}
