/*
 * Turns key presses, clicks and focus changes into numbers held as text or in a bound variable. In
 * the spin edit the text itself is the value: a held arrow button repeats its click, TSpinButton
 * forwards it, and UpClick or DownClick parses the text, steps it and writes it back through
 * SetValue. The bound edits keep the value in a variable behind a pointer; typing changes only the
 * text until Enter, leaving or a call of Value() converts it. TBoundNumberEdit decides when to
 * commit, its subclasses how to convert and store.
 */
#include "NumericEdits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

using namespace NumericEditRules;

namespace {

QPixmap spinArrow(bool up)
{
    QImage img(7, 4, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath path;
    if (up) {
        path.moveTo(0, 4);
        path.lineTo(3.5, 0);
        path.lineTo(7, 4);
    } else {
        path.moveTo(0, 0);
        path.lineTo(3.5, 4);
        path.lineTo(7, 0);
    }
    path.closeSubpath();
    p.drawPath(path);
    p.end();
    return QPixmap::fromImage(img);
}

bool isEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

// ---------------------------------------------------------------------------

TTimerSpeedButton::TTimerSpeedButton(QWidget* parent)
    : TMySpeedButton(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &TTimerSpeedButton::TimerExpired);
}

void TTimerSpeedButton::TimerExpired()
{
    // The first tick comes after 400 ms and shortens the interval here, so later ticks fall at
    // 500, 600, 700 ms and so on.
    m_timer.setInterval(RepeatPause);
    // The timer runs on while the state is not down, so the repeat can resume within the same
    // hold.
    if (State() == bsDown && Dragging()) Click();
}

void TTimerSpeedButton::mousePressEvent(QMouseEvent* event)
{
    TMySpeedButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled()) {
        emit pressed();
        // Starting with the long pause also replaces the short interval left over from the
        // previous hold.
        m_timer.start(InitRepeatPause);
    }
}

void TTimerSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the base class handles the release, so no repeat tick can fire during a click
    // handler that runs its own event loop.
    m_timer.stop();
    TMySpeedButton::mouseReleaseEvent(event);
}

void TTimerSpeedButton::changeEvent(QEvent* event)
{
    // A disabled widget gets no mouse release, so the repeat has to be ended here.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) m_timer.stop();
    TMySpeedButton::changeEvent(event);
}

// ---------------------------------------------------------------------------

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent)
    , m_up(new TTimerSpeedButton(this))
    , m_down(new TTimerSpeedButton(this))
{
    for (TTimerSpeedButton* b : {m_up, m_down}) {
        b->setFocusPolicy(Qt::NoFocus);
        // The buttons take no focus themselves but hand it on at each press. The mouse reason
        // matters: TFloatSpinEdit does not select its text for it. The QPointer turns null if the
        // control is destroyed first.
        connect(b, &TTimerSpeedButton::pressed, this, [this] {
            if (m_focusControl && m_focusControl->focusPolicy() != Qt::NoFocus)
                m_focusControl->setFocus(Qt::MouseFocusReason);
        });
    }
    SetUpGlyph({});
    SetDownGlyph({});
    connect(m_up, &TMySpeedButton::clicked, this, &TSpinButton::upClick);
    connect(m_down, &TMySpeedButton::clicked, this, &TSpinButton::downClick);
    resize(15, 17);
}

void TSpinButton::SetUpGlyph(const QPixmap& glyph) { m_up->SetGlyph(glyph.isNull() ? spinArrow(true) : glyph); }

void TSpinButton::SetDownGlyph(const QPixmap& glyph) { m_down->SetGlyph(glyph.isNull() ? spinArrow(false) : glyph); }

void TSpinButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The lower button takes the odd pixel: a height of 17 gives 8 above and 9 below.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// ---------------------------------------------------------------------------

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_button(new TSpinButton(this))
{
    // Input methods deliver composed text without key presses, which would bypass the character
    // filter in keyPressEvent.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setText(QStringLiteral("0"));
    m_button->SetFocusControl(this);
    m_button->setCursor(Qt::ArrowCursor);
    connect(m_button, &TSpinButton::upClick, this, &TFloatSpinEdit::UpClick);
    connect(m_button, &TSpinButton::downClick, this, &TFloatSpinEdit::DownClick);
    placeButton();
}

void TFloatSpinEdit::SetEditorEnabled(bool enabled)
{
    m_editorEnabled = enabled;
    // Dropped text does not come through keyPressEvent either, so drops are refused along with
    // typing.
    setAcceptDrops(enabled);
}

double TFloatSpinEdit::Value() const { return ParseFloat(text()).value_or(m_minValue); }

void TFloatSpinEdit::SetValue(double value)
{
    setText(FloatToText(LimitedValue(value)));
    // Fires on every call, even when the limited value equals the old one.
    emit changeValue();
}

bool TFloatSpinEdit::IsValidChar(QChar c) const { return SpinEditAcceptsChar(c, m_editorEnabled); }

void TFloatSpinEdit::UpClick()
{
    if (isReadOnly()) QApplication::beep();
    else SetValue(Value() + m_increment);
}

void TFloatSpinEdit::DownClick()
{
    if (isReadOnly()) QApplication::beep();
    else SetValue(Value() - m_increment);
}

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event)
{
    // Handled before the editing checks, so the arrow keys still step the value when the editor is
    // disabled.
    if (event->key() == Qt::Key_Up) return UpClick();
    if (event->key() == Qt::Key_Down) return DownClick();
    if (isEnterKey(event)) {
        // Either branch fires changeValue() once; only a value outside the limits has its text
        // rewritten. The base class then gets the key and can emit returnPressed().
        const double v = Value();
        if (LimitedValue(v) != v) SetValue(v);
        else emit changeValue();
        return QLineEdit::keyPressEvent(event);
    }
    // These keys are caught before the character check because their text can be a control
    // character, which IsValidChar lets through even with the editor disabled.
    const bool editing = event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
                         event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
                         event->key() == Qt::Key_Delete;
    if (editing) {
        if (canEdit()) QLineEdit::keyPressEvent(event);
        return;
    }
    // One refused character drops the whole key press. Keys without text, such as Home or Left,
    // pass on to the line edit.
    for (QChar c : event->text())
        if (!IsValidChar(c)) return;
    QLineEdit::keyPressEvent(event);
}

void TFloatSpinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_autoSelect && event->reason() != Qt::MouseFocusReason) selectAll();
}

void TFloatSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Opening a popup such as the context menu is not leaving, so a half-typed value stays as it
    // is.
    if (event->reason() == Qt::PopupFocusReason) return;
    const double v = Value();
    // With limits 1 to 10, leaving with "25" shows "10" and fires changeValue(); a value within
    // the limits fires nothing here.
    if (LimitedValue(v) != v) SetValue(v);
}

void TFloatSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // QLineEdit knows about read-only but not about the disabled editor, so the changing entries
    // are switched off by the object names Qt gives them.
    if (!canEdit())
        for (QAction* a : menu->actions()) {
            const QString name = a->objectName();
            if (name == QLatin1String("edit-paste") || name == QLatin1String("edit-cut") ||
                name == QLatin1String("edit-delete") || name == QLatin1String("edit-undo") ||
                name == QLatin1String("edit-redo"))
                a->setEnabled(false);
        }
    menu->exec(event->globalPos());
    // The caller owns the standard menu, and exec() returns only after it has closed.
    delete menu;
}

void TFloatSpinEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TFloatSpinEdit::placeButton()
{
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    const int w = m_button->width();
    m_button->setGeometry(width() - w - frame, frame, w, std::max(0, height() - 2 * frame));
    // Keeps the text clear of the button: with a button 15 wide, the right margin is 17.
    setTextMargins(0, 0, w + 2, 0);
}

// ---------------------------------------------------------------------------

TBoundNumberEdit::TBoundNumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(Qt::black);
}

void TBoundNumberEdit::setTextColor(const QColor& color)
{
    if (palette().color(QPalette::Text) == color) return;
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void TBoundNumberEdit::CommitText()
{
    // In both subclasses each branch ends in one valueSet(), as Rewrite() fires it through
    // SetValue(). Empty text stores 0 but stays empty until a rewrite.
    const QString t = text().trimmed();
    if (t.isEmpty()) {
        StoreZero();
        emit valueSet();
    } else if (StoreText(t)) {
        emit valueSet();
    } else {
        Rewrite();
    }
}

void TBoundNumberEdit::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        // Set before the commit, so handlers of valueSet() already see the committed colour.
        setTextColor(Qt::black);
        CommitText();
        return QLineEdit::keyPressEvent(event);
    }
    if (event->matches(QKeySequence::Paste)) {
        // Only what could have been typed is pasted.
        if (isReadOnly()) return;
        QString filtered;
        for (QChar c : QApplication::clipboard()->text())
            if (AcceptsChar(c) && c != u'\r' && c != u'\b') filtered += c;
        setTextColor(Qt::blue);
        if (!filtered.isEmpty()) insert(filtered);
        return;
    }
    const bool editing = event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
                         event->matches(QKeySequence::Redo) || event->key() == Qt::Key_Delete;
    // Delete may carry character 127, which AcceptsChar refuses in both subclasses, so it must be
    // handled before the filter below.
    if (editing) {
        setTextColor(Qt::blue);
        return QLineEdit::keyPressEvent(event);
    }
    const QString t = event->text();
    const bool character = !t.isEmpty() && !(event->modifiers() & Qt::ControlModifier);
    if (!character) return QLineEdit::keyPressEvent(event);  // arrows, Home, Ctrl+C, Ctrl+A ...
    setTextColor(Qt::blue);
    for (QChar c : t)
        if (!AcceptsChar(c)) return;
    QLineEdit::keyPressEvent(event);
}

void TBoundNumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) return;  // a context menu is no leaving
    setTextColor(Qt::black);
    CommitText();
    // Shows the stored value in its standard form, turning "007" into "7" and empty text into "0".
    // It fires valueSet() again, so leaving fires it twice before exited().
    Rewrite();
    setTextColor(Qt::black);
    emit exited();
}

void TBoundNumberEdit::mousePressEvent(QMouseEvent* event)
{
    if (!hasFocus() && m_autoSelect) m_entered = true;
    QLineEdit::mousePressEvent(event);
}

void TBoundNumberEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (!m_entered) return;
    m_entered = false;
    selectAll();
}

// ---------------------------------------------------------------------------

TIntegerEdit::TIntegerEdit(QWidget* parent)
    : TBoundNumberEdit(parent)
{
    // Matches the edit's own variable, which starts at 0. SetValuePtr() does not touch the text;
    // SetValue() does.
    setText(QStringLiteral("0"));
}

bool TIntegerEdit::StoreText(const QString& trimmed)
{
    const std::optional<int> v = ParseInteger(trimmed);
    // The variable stays untouched on failure, which lets CommitText restore the last good value
    // from it.
    if (!v) return false;
    *m_pValue = *v;
    return true;
}

// Reading can write: a text that converts goes into the variable without valueSet(), while one
// that does not is replaced through SetValue(), which fires it. Empty text therefore restores the
// old value here, whereas CommitText stores 0.
int TIntegerEdit::Value()
{
    if (const std::optional<int> v = ParseInteger(text())) {
        if (*v != *m_pValue) *m_pValue = *v;
    } else {
        SetValue(*m_pValue);
    }
    return *m_pValue;
}

void TIntegerEdit::SetValue(int value)
{
    *m_pValue = value;
    setText(QString::number(value));
    emit valueSet();
}

TFloatEdit::TFloatEdit(QWidget* parent)
    : TBoundNumberEdit(parent)
{
    setText(QStringLiteral("0"));
}

// Both "1e400", which overflows, and a lone "-" fail to convert and leave the variable as it was.
bool TFloatEdit::StoreText(const QString& trimmed)
{
    const std::optional<double> v = ParseFloat(trimmed);
    if (!v) return false;
    *m_pValue = *v;
    return true;
}

// The text takes precedence over the variable, and it holds at most 15 significant digits: a
// variable set to 1.0/3 is read back as 0.333333333333333.
double TFloatEdit::Value()
{
    if (const std::optional<double> v = ParseFloat(text())) {
        if (*v != *m_pValue) *m_pValue = *v;
    } else {
        SetValue(*m_pValue);
    }
    return *m_pValue;
}

void TFloatEdit::SetValue(double value)
{
    *m_pValue = value;
    setText(FloatToText(value));
    // Fired last, so handlers find the variable and the text already updated.
    emit valueSet();
}
