/*
 * Asks for a book's password in a small modal window and hands it back through TConverterPrompt.
 * Input is restricted twice: eventFilter drops unwanted keys before the field sees them, and the
 * textEdited handler cleans what arrives by other ways. FCancelPressed separates the cancel button
 * from other ways of closing, which count as OK with the text entered so far.
 */
#include "PasswordDlg.h"

#include "PasswordText.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using zk::conv::TPasswordDlg;

TPasswordDlg::TPasswordDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("パスワード"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    LbMesaage = new QLabel(QStringLiteral("パスワードの入力してください :"), this);
    LbMesaage->setObjectName(QStringLiteral("LbMesaage"));
    layout->addWidget(LbMesaage);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setMaxLength(BookPasswordMaxLength);
    EditPassword->setEchoMode(QLineEdit::Password);
    // No input method: kana never reach the field.
    EditPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    EditPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhLatinOnly);
    EditPassword->installEventFilter(this);
    // A paste or anything else that bypasses the keys is filtered too.
    connect(EditPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited is emitted for the user's edits but not for setText, so writing the cleaned
        // text back does not call this handler again.
        const QString kept = FilterPasswordText(text).left(BookPasswordMaxLength);
        if (kept != text) EditPassword->setText(kept);
    });
    layout->addWidget(EditPassword);
    layout->addWidget(new QLabel(QStringLiteral("最大8文字"), this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        // Set before rejecting and paired with the base-class call, since the override below would
        // turn an unmarked rejection into an acceptance.
        FCancelPressed = true;
        QDialog::reject();
    });
    layout->addWidget(buttons);
}

// True lets the key through. Backspace needs its own case because its text is the control
// character 8, below the range. 'A' (65) passes; 'あ' (12354) does not, nor does a function key,
// whose text is empty.
bool TPasswordDlg::KeyPasses(int key, const QString& text)
{
    if (key == Qt::Key_Backspace) return true;
    if (text.size() != 1) return false;
    const char16_t c = text.at(0).unicode();
    return c >= 32 && c <= 127;
}

bool TPasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditPassword && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepts directly, since the key is swallowed here and never reaches the dialog's own
        // handling of Enter.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
        // Moving in the field and leaving it stay possible; every other key is dropped.
        switch (key->key()) {
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Delete:
        case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape: return false;
        default: break;
        }
        // Comes after the moving keys, so Ctrl+Left still works, while Ctrl+V and the like are
        // dropped. Without it Alt with a letter could pass as that plain letter.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return true;
        return !KeyPasses(key->key(), key->text());
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog sends Escape and the title bar's close button here.
void TPasswordDlg::reject()
{
    if (FCancelPressed) QDialog::reject();
    else accept();
}

void TPasswordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Cleared at each showing, so a cancel from an earlier use of the same dialog does not make
    // Escape cancel this time.
    FCancelPressed = false;
    EditPassword->setFocus();
}

bool TPasswordDlg::event(QEvent* e)
{
    // Coming back from another window puts the focus in the field again, even if a button had it
    // before.
    if (e->type() == QEvent::WindowActivate) EditPassword->setFocus();
    return QDialog::event(e);
}

std::optional<QString> TConverterPrompt::askPassword(const QString& message)
{
    // Its own window, with a taskbar entry of its own.
    TPasswordDlg dlg(nullptr);
    // An empty message keeps the constructor's default prompt.
    if (!message.isEmpty()) dlg.LbMesaage->setText(message);
    // nullopt means cancelled. An empty string is a different answer: the dialog was accepted with
    // nothing typed, so callers must not treat the two alike.
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.EditPassword->text();
}
