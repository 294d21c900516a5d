/*
 * Shows a push button with caption and glyph, and feeds mouse, hover and enabled changes to
 * m_core, which keeps the pressed, hover and group state. The core works back through callbacks
 * set in the constructor: they repaint the button, tell its siblings about a press and uncheck the
 * action. A release that the core accepts as a click, or the caption's shortcut, ends in Click,
 * which emits the signal and then triggers the attached action. Painting first brings the core's
 * enabled state up to date and then takes either the themed or the hand-painted path.
 */
#include "MySpeedButton.h"
#include "WidgetUtils.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>

TMySpeedButton::TMySpeedButton(QWidget* parent)
    : QWidget(parent)
{
    resize(22, 23);
    // Moves must arrive without a button held, since mouseMoveEvent also repairs a missed hover
    // state.
    setMouseTracking(true);
    m_downFont = font();
    m_core.Invalidate = [this] { update(); };
    m_core.Repaint = [this] { repaint(); };
    // Passes the sender to the speed buttons directly under the same parent, this one included;
    // GroupMemberPressed sorts out whom it concerns. Buttons inside nested containers are not
    // reached, so a group has to share one parent.
    m_core.NotifyGroup = [this](const TSpeedButtonCore& sender) {
        if (!parentWidget()) return;
        for (TMySpeedButton* b : parentWidget()->findChildren<TMySpeedButton*>(Qt::FindDirectChildrenOnly))
            b->m_core.GroupMemberPressed(sender);
    };
    m_core.UncheckAction = [this] {
        if (m_action && m_action->isCheckable()) m_action->setChecked(false);
    };
}

TMySpeedButton::~TMySpeedButton() = default;

void TMySpeedButton::SetCaption(const QString& caption)
{
    if (caption == m_caption) return;
    m_caption = caption;
    // The shortcut comes from the "&" in the caption, so it must follow each new text.
    updateShortcut();
    update();
}

void TMySpeedButton::SetDown(bool value) { m_core.SetDown(value); }

void TMySpeedButton::SetFlat(bool flat)
{
    if (flat == m_core.Flat()) return;
    m_core.SetFlat(flat);
    update();
}

void TMySpeedButton::SetLayout(TButtonLayout layout)
{
    if (layout == m_layout) return;
    m_layout = layout;
    update();
}

void TMySpeedButton::SetMargin(int margin)
{
    // -1 is the lowest margin accepted; smaller values leave the old one in place.
    if (margin == m_margin || margin < -1) return;
    m_margin = margin;
    update();
}

void TMySpeedButton::SetSpacing(int spacing)
{
    if (spacing == m_spacing) return;
    m_spacing = spacing;
    update();
}

void TMySpeedButton::SetTransparent(bool transparent)
{
    if (transparent == m_transparent) return;
    m_transparent = transparent;
    // With this attribute Qt does not clear the area before painting. Both paint paths make up for
    // it by filling the whole rectangle when not transparent; a transparent button must leave the
    // attribute off, or old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void TMySpeedButton::SetGlyph(const QPixmap& glyph)
{
    m_glyph.SetGlyph(glyph);
    update();
}

void TMySpeedButton::SetNumGlyphs(TNumGlyphs value)
{
    // Capped before the comparison, so 7 counts as 4 and changes nothing when 4 is already set.
    value = std::min(value, 4);
    if (value == m_glyph.NumGlyphs()) return;
    m_glyph.SetNumGlyphs(value);
    update();
}

void TMySpeedButton::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TMySpeedButton::SetDownColor(TColor color)
{
    m_downColor = color;
    update();
}

void TMySpeedButton::SetFontColor(TColor color)
{
    m_fontColor = color;
    update();
}

void TMySpeedButton::SetDownFont(const QFont& font)
{
    m_downFont = font;
    update();
}

void TMySpeedButton::SetDownFontColor(TColor color)
{
    m_downFontColor = color;
    update();
}

void TMySpeedButton::SetCaptionOffX(int value)
{
    if (value == m_captionOffX) return;
    m_captionOffX = value;
    update();
}

void TMySpeedButton::SetCaptionOffY(int value)
{
    if (value == m_captionOffY) return;
    m_captionOffY = value;
    update();
}

void TMySpeedButton::SetLineWidth(int value)
{
    m_lineWidth = value;
    update();
}

void TMySpeedButton::SetUseXPStyle(bool value)
{
    m_useXPStyle = value;
    update();
}

// Drops the old action's connections to this button first, so setting the same action twice does
// not connect it twice. Null only detaches: caption, tooltip and the rest keep their last values.
void TMySpeedButton::SetAction(QAction* action)
{
    if (m_action) disconnect(m_action, nullptr, this, nullptr);
    m_action = action;
    if (!action) return;
    connect(action, &QAction::changed, this, &TMySpeedButton::actionChanged);
    actionChanged();
}

void TMySpeedButton::actionChanged()
{
    if (!m_action) return;
    SetCaption(m_action->text());
    setEnabled(m_action->isEnabled());
    setVisible(m_action->isVisible());
    setToolTip(m_action->toolTip());
    // The icon only fills an empty glyph. A glyph set by the owner therefore stays, and so does an
    // icon taken earlier when the action's icon changes later.
    if (m_glyph.IsEmpty() && !m_action->icon().isNull()) SetGlyph(m_action->icon().pixmap(16, 16));
    // The checked state is taken over only in a group that may have all its buttons up; elsewhere
    // the action does not move the button.
    if (GroupIndex() != 0 && AllowAllUp() && m_action->isCheckable()) SetDown(m_action->isChecked());
}

// Shared by mouse release and shortcut. Handlers of clicked run before the action, which is tested
// only afterwards and so may be changed by them.
void TMySpeedButton::Click()
{
    emit clicked();
    if (m_action) m_action->trigger();
}

void TMySpeedButton::DoAutoSize()
{
    // Only the width follows the caption, with 12 pixels added: a text of 40 gives 52.
    resize(QFontMetrics(font()).horizontalAdvance(m_caption) + 12, height());
}

QSize TMySpeedButton::sizeHint() const
{
    const int text = m_caption.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(m_caption) + 12;
    // Short captions do not go below the default width: a text of 5 gives 17 and is widened to 22.
    return {std::max(22, text), 23};
}

void TMySpeedButton::DoMouseEnter()
{
    // The core answers whether the look changed, so a button that looks the same under the mouse
    // is not repainted.
    if (m_core.MouseEnter(ThemesActive(), CaptureHeld())) update();
}

void TMySpeedButton::DoMouseLeave()
{
    if (m_core.MouseLeave(ThemesActive())) update();
}

// Sets the hover state from the real cursor position, for moments when enter and leave events
// cannot be relied on, such as after a click. It matters only for flat, enabled buttons.
void TMySpeedButton::CheckMouseInControl()
{
    if (!Flat() || !isEnabled()) return;
    const bool over = CursorOver();
    // The flag is first set to the opposite of the truth, so that the enter or leave that follows
    // counts as a change.
    m_core.SetMouseInControl(!over);
    if (over) DoMouseEnter();
    else DoMouseLeave();
}

bool TMySpeedButton::CaptureHeld()
{
    // Covers an explicit mouse grab as well as any mouse button held down, also when the press
    // began on another widget.
    return QWidget::mouseGrabber() != nullptr || QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool TMySpeedButton::CursorOver() const
{
    return isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
}

void TMySpeedButton::updateShortcut()
{
    delete m_shortcut;
    // Cleared before the early return below, or the next caption change would delete the same
    // shortcut again.
    m_shortcut = nullptr;
    // "&Save" gives Alt+S; a caption without a mnemonic gives an empty sequence and the button has
    // no shortcut.
    const QKeySequence key = QKeySequence::mnemonic(m_caption);
    if (key.isEmpty()) return;
    m_shortcut = new QShortcut(key, this);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        if (isEnabled() && isVisible() && parentWidget() && parentWidget()->isVisible()) Click();
    });
}

void TMySpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TMySpeedButton::Paint(QPainter& p)
{
    // Must come first, because both paths read the pressed look and the state from the core.
    m_core.SyncEnabledState();
    p.setFont(font());
    if (UsesThemedLook()) PaintThemed(p, font(), ToQColor(m_fontColor), false);
    else PaintPainted(p);
}

// A normal button always has its face and frame. A flat one gets them only while pressed, or under
// the mouse when not disabled, and otherwise shows just its content. Swapping light and shadow
// turns the raised frame into a sunken one.
void TMySpeedButton::PaintPainted(QPainter& p)
{
    QRect r = rect();
    const bool pressed = m_core.ShowsPressed();
    const QColor face = ToQColor(pressed ? m_downColor : Color());
    const QColor light = ToQColor(clBtnHighlight);
    const QColor shadow = ToQColor(clBtnShadow);
    if (!m_transparent) p.fillRect(r, palette().window());
    if (!Flat()) {
        p.fillRect(r, face);
        if (pressed) DrawFrame(p, r, shadow, light);
        else DrawFrame(p, r, light, shadow);
    } else if (pressed || (MouseInControl() && State() != bsDisabled)) {
        if (!m_transparent) p.fillRect(r.adjusted(1, 1, -1, -1), face);
        if (pressed) DrawFrame(p, r, shadow, light);  // sunken outer edge
        else DrawFrame(p, r, light, shadow);          // raised inner edge
    }
    r.adjust(1, 1, -1, -1);
    // A pressed button moves its content one pixel right and down, on top of the caption offsets:
    // with offsets 2 and 0 it is drawn at (3, 1).
    const QPoint offset = (pressed ? QPoint(1, 1) : QPoint(0, 0)) + QPoint(m_captionOffX, m_captionOffY);
    m_glyph.Draw(p, r, offset, offset, m_caption, m_layout, m_margin, m_spacing, State(), m_transparent,
                 layoutDirection() == Qt::RightToLeft, ToQColor(clBtnFace), ToQColor(m_fontColor), palette());
}

// Lets the current style draw the button. A normal one asks the style where its content goes; a
// flat one uses its own rectangle less 2 pixels on each side. isDefault affects only the normal
// form.
void TMySpeedButton::PaintThemed(QPainter& p, const QFont& font, const QColor& textColor, bool isDefault)
{
    if (!m_transparent) p.fillRect(rect(), palette().window());
    const bool pressed = m_core.ShowsPressed();
    QStyle::State state = QStyle::State_None;
    if (isEnabled()) state |= QStyle::State_Enabled;
    state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (MouseInControl() && isEnabled()) state |= QStyle::State_MouseOver;

    QRect content;
    if (!Flat()) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        // Assigned after initFrom, which fills in a state of its own and would overwrite this one.
        opt.state = state;
        if (isDefault) opt.features |= QStyleOptionButton::DefaultButton;
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
        content = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    } else {
        QStyleOptionToolButton opt;
        opt.initFrom(this);
        opt.state = state | QStyle::State_AutoRaise;
        // Without press or hover no panel is drawn, which is what makes the button look flat.
        if (pressed || (state & QStyle::State_MouseOver)) style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, this);
        content = rect().adjusted(2, 2, -2, -2);
    }
    const QColor color = pressed && Flat() ? ToQColor(clHighlightText) : textColor;
    p.setFont(font);
    m_glyph.Draw(p, content, pressed ? QPoint(1, 0) : QPoint(0, 0), QPoint(0, 0), m_caption, m_layout, m_margin,
                 m_spacing, State(), m_transparent, layoutDirection() == Qt::RightToLeft, ToQColor(clBtnFace), color,
                 palette());
}

void TMySpeedButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) m_core.MouseDown();
    QWidget::mousePressEvent(event);
}

void TMySpeedButton::mouseMoveEvent(QMouseEvent* event)
{
    m_core.MouseMove(event->position().toPoint(), size());
    // Catches a hover whose enter event was missed; during a drag the core follows the mouse by
    // itself.
    if (!m_core.Dragging() && !MouseInControl()) CheckMouseInControl();
    QWidget::mouseMoveEvent(event);
}

void TMySpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const bool click = m_core.MouseUp(event->position().toPoint(), size());
        // Handlers may move, hide or disable the button, so hover is checked afterwards. The
        // button is still used after this call, so a handler that removes it must use deleteLater.
        if (click) Click();
        CheckMouseInControl();
    }
    QWidget::mouseReleaseEvent(event);
}

void TMySpeedButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a fast pair as a double click instead of a press. Passing it
    // on lets both clicks count; doubleClicked is added only when the button is down after that.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && Down()) emit doubleClicked();
}

void TMySpeedButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit mouseEntered();
    DoMouseEnter();
}

void TMySpeedButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit mouseLeft();
    DoMouseLeave();
}

void TMySpeedButton::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        // The core learns the new state before the hover check and the repaint that build on it.
        m_core.SetEnabled(isEnabled());
        CheckMouseInControl();
        update();
        break;
    case QEvent::FontChange:
        // While no font was set on the button itself, the down font follows the inherited one,
        // replacing any set before. A font of the button's own leaves the down font alone.
        if (!testAttribute(Qt::WA_SetFont)) m_downFont = font();
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Cached images may carry colours of the old palette or style, so they are dropped before
        // the repaint.
        TGlyphCache::Instance().Clear();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
