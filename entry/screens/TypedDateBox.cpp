#include "TypedDateBox.h"

#include "DeruScreenRules.h"
#include "Prompt.h"

#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

TTypedDateBox::TTypedDateBox(QDateEdit& edit) : QObject(&edit), FEdit(&edit), FLine(edit.findChild<QLineEdit*>())
{
    // The date goes out when it is taken, not while its sections are typed.
    edit.setKeyboardTracking(false);
    edit.installEventFilter(this);
    if (FLine) {
        // The typed text is checked as a whole when it is taken.
        FLine->setValidator(nullptr);
        FLine->installEventFilter(this);
    }
    connect(&edit, &QDateEdit::dateChanged, this, [this] {
        if (!FTaking) FTyping = false;
    });
}

void TTypedDateBox::showDate()
{
    FTyping = false;
    if (FEdit && FLine) FLine->setText(FEdit->date().toString(FEdit->displayFormat()));
}

bool TTypedDateBox::take()
{
    if (!FTyping || !FEdit || !FLine) return true;
    const QString text = FLine->text();
    const std::optional<QDate> d = DeruParseTypedDate(text);
    if (!d || (FEdit->minimumDate().isValid() && *d < FEdit->minimumDate()) ||
        (FEdit->maximumDate().isValid() && *d > FEdit->maximumDate())) {
        showDate();
        zk::showMessage(QStringLiteral("「%1」は日付として正しくありません。\r\n年/月/日の形で入力してください。")
                            .arg(text.trimmed()),
                        zk::MsgType::Warning);
        return false;
    }
    {
        const QScopedValueRollback<bool> taking(FTaking, true);
        FTyping = false;
        if (FEdit->date() != *d) FEdit->setDate(*d);
    }
    showDate();
    return true;
}

bool TTypedDateBox::key(QKeyEvent* k)
{
    QLineEdit& line = *FLine;
    const Qt::KeyboardModifiers mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!FTyping) return false;
        take();
        return true;
    case Qt::Key_Escape:
        if (!FTyping) return false;
        showDate();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        FTyping = true;
        if (line.hasSelectedText()) line.del();
        else if (k->key() == Qt::Key_Backspace) line.backspace();
        else line.del();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!FTyping) return false;
        if (k->key() == Qt::Key_Left) line.cursorBackward(k->modifiers() & Qt::ShiftModifier);
        else if (k->key() == Qt::Key_Right) line.cursorForward(k->modifiers() & Qt::ShiftModifier);
        else if (k->key() == Qt::Key_Home) line.home(k->modifiers() & Qt::ShiftModifier);
        else line.end(k->modifiers() & Qt::ShiftModifier);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // A step starts from the shown date, not from half-typed text.
        if (FTyping) showDate();
        return false;
    default:
        break;
    }
    if (mods != Qt::NoModifier || k->text().isEmpty() || !k->text().at(0).isPrint()) return false;
    // Digits and the separator are typed; anything else is refused, the
    // text staying as it is.
    const QChar c = k->text().at(0);
    if ((c < u'0' || c > u'9') && c != u'/') return true;
    if (!FTyping) line.selectAll();
    FTyping = true;
    line.insert(QString(c));
    return true;
}

bool TTypedDateBox::eventFilter(QObject* watched, QEvent* event)
{
    if (!FEdit || !FLine) return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Keys the box types itself are not shortcuts of the window.
        auto* k = static_cast<QKeyEvent*>(event);
        const QString t = k->text();
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !t.isEmpty() && t.at(0).isPrint()) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
        return key(static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut:
        // Leaving the box takes the date; its own calendar drop-down does not leave it.
        if (FTyping && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) take();
        return false;
    default:
        return false;
    }
}
