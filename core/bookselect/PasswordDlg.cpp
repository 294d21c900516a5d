/*
 * Asks for a book password in a modal dialog and returns the entry or nothing. Input is checked at
 * two points: eventFilter sees keys and input method events before the line edit does, and the
 * validator refuses whatever reaches the edit another way, such as a paste or insert. Ask can be
 * called repeatedly on one dialog, as it empties the entry before each run.
 */
#include "PasswordDlg.h"

#include "PasswordText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The stored texts break lines with "\r" (and "\r\n"); a label breaks on "\n".
QString DisplayText(QString text)
{
    // The pair goes first; replacing single "\r" first would turn "\r\n" into two line breaks.
    // "A\r\nB\rC" becomes three lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

}  // namespace

// Answers Invalid or Acceptable, with nothing in between, so the line edit undoes a refused change
// as a whole: pasting "日本1" does not leave the "1". An empty text is acceptable.
QValidator::State TPasswordValidator::validate(QString& input, int& pos) const
{
    (void)pos;
    if (input.size() > BookPasswordMaxLength) return Invalid;
    for (QChar c : input)
        if (!IsPasswordChar(c)) return Invalid;
    return Acceptable;
}

TPasswordDlg::TPasswordDlg(QWidget* parent) : TSimpleCommonForm(parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("パスワード"));
    // The flags leave a title and a close box and fix the size on Windows.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);

    FLbMesaage = new QLabel(QStringLiteral("パスワードを入力してください。"), this);
    FLbMesaage->setObjectName(QStringLiteral("LbMesaage"));
    FLbMesaage->setWordWrap(true);
    // Room for two lines is reserved, so one-line and two-line messages give the same dialog
    // height.
    FLbMesaage->setMinimumHeight(FLbMesaage->fontMetrics().lineSpacing() * 2 + 4);
    FLbMesaage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* note = new QLabel(QStringLiteral("最大8文字"), this);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    FEditPassword = new QLineEdit(this);
    FEditPassword->setObjectName(QStringLiteral("EditPassword"));
    FEditPassword->setMaxLength(BookPasswordMaxLength);
    FEditPassword->setEchoMode(QLineEdit::Password);
    // The input method stays closed: a password is typed in plain ASCII.
    FEditPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    FEditPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText |
                                       Qt::ImhSensitiveData);
    // The validator belongs to the line edit and is deleted with it.
    FEditPassword->setValidator(new TPasswordValidator(FEditPassword));
    FEditPassword->installEventFilter(this);

    FBtnOK = new QPushButton(QStringLiteral("OK"), this);
    FBtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Neither button becomes the default by itself; Enter in the entry is handled by eventFilter.
    FBtnOK->setAutoDefault(false);
    FBtnCancel->setAutoDefault(false);
    connect(FBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FBtnOK);
    buttons->addWidget(FBtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addWidget(FLbMesaage);
    layout->addWidget(note);
    layout->addWidget(FEditPassword);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Wide enough for this message on one line: the side margins take 28 of the 60 extra pixels.
    setMinimumWidth(FLbMesaage->fontMetrics().horizontalAdvance(QStringLiteral("新しいパスワードを入力してください。")) + 60);
}

void TPasswordDlg::SetMessage(const QString& text)
{
    FLbMesaage->setText(DisplayText(text));
}

// Returns the text as displayed, so a message set with "\r" comes back with "\n".
QString TPasswordDlg::Message() const
{
    return FLbMesaage->text();
}

// OK on an empty entry returns an empty string, which is not the same as the nullopt of a cancel;
// callers must keep the two apart.
std::optional<QString> TPasswordDlg::Ask(const QString& message)
{
    FEditPassword->clear();
    SetMessage(message);
    // Asked in the middle of work under the hourglass: the entry shows the arrow.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int result = exec();
    // Restored before the early return, so the cursor stack is balanced on cancel too.
    QGuiApplication::restoreOverrideCursor();
    if (result != QDialog::Accepted) return std::nullopt;
    const QString entry = FEditPassword->text();
    // The dialog lives on after the call, so the password is not left in the field.
    FEditPassword->clear();
    return entry;
}

// Returning true swallows the event; false passes it on to the line edit.
bool TPasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FEditPassword) return TSimpleCommonForm::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Swallowing the key after accept keeps it from being handled a second time.
            accept();
            return true;
        }
        // Keys of the dialog itself and keys that type nothing (arrows,
        // Home, Delete) keep their usual meaning.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
            key->key() == Qt::Key_Backspace || key->text().isEmpty())
            return false;
        // A key is dropped whole if one character of its text is refused. That includes control
        // characters below 32, which is why Escape, Tab and Backspace had to be let through above.
        const QString text = key->text();
        for (QChar c : text)
            if (!IsPasswordChar(c)) return true;  // discarded
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        // Only a commit of password characters gets through; any preedit is dropped.
        auto* im = static_cast<QInputMethodEvent*>(event);
        // A clean commit without preedit goes on to the edit as it is. Otherwise the event is
        // swallowed and the allowed rest inserted by hand: "aあb" enters "ab", and "あい" enters
        // nothing. The insert still passes the length limit and the validator.
        const QString commit = FilterPasswordText(im->commitString());
        if (commit == im->commitString() && im->preeditString().isEmpty()) return false;
        if (!commit.isEmpty()) FEditPassword->insert(commit);
        return true;
    }
    return false;
}

void TPasswordDlg::showEvent(QShowEvent* event)
{
    TSimpleCommonForm::showEvent(event);
    FEditPassword->setFocus();
}

// Coming back from another window puts the focus in the entry again, wherever it was before.
bool TPasswordDlg::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) FEditPassword->setFocus();
    return TSimpleCommonForm::event(event);
}
