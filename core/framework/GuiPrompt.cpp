/*
 * Asks questions and shows details through Qt message boxes and an input dialog, with the window
 * active at the time as parent. Each zk button is mapped twice, to a standard button that
 * identifies it and to a fixed caption. ask() finds the answer by running the first mapping again
 * over the buttons it showed and comparing with the clicked one. Message texts pass through
 * BoxText for their line ends.
 */
#include "GuiPrompt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::StandardButton standardButton(zk::MsgButton b)
{
    switch (b) {
    case zk::MsgButton::OK: return QMessageBox::Ok;
    case zk::MsgButton::Cancel: return QMessageBox::Cancel;
    case zk::MsgButton::Yes: return QMessageBox::Yes;
    case zk::MsgButton::No: return QMessageBox::No;
    case zk::MsgButton::Abort: return QMessageBox::Abort;
    case zk::MsgButton::Retry: return QMessageBox::Retry;
    case zk::MsgButton::Ignore: return QMessageBox::Ignore;
    case zk::MsgButton::YesToAll: return QMessageBox::YesToAll;
    case zk::MsgButton::None: break;
    }
    return QMessageBox::NoButton;
}

// The Japanese captions of the buttons, whatever translations Qt has.
QString buttonCaption(zk::MsgButton b)
{
    switch (b) {
    case zk::MsgButton::OK: return QStringLiteral("OK");
    case zk::MsgButton::Cancel: return QStringLiteral("キャンセル");
    case zk::MsgButton::Yes: return QStringLiteral("はい(&Y)");
    case zk::MsgButton::No: return QStringLiteral("いいえ(&N)");
    case zk::MsgButton::Abort: return QStringLiteral("中止(&A)");
    case zk::MsgButton::Retry: return QStringLiteral("再試行(&R)");
    case zk::MsgButton::Ignore: return QStringLiteral("無視(&I)");
    case zk::MsgButton::YesToAll: return QStringLiteral("すべてはい(&L)");
    case zk::MsgButton::None: break;
    }
    return {};
}

QMessageBox::Icon icon(zk::MsgType t)
{
    switch (t) {
    case zk::MsgType::Information: return QMessageBox::Information;
    case zk::MsgType::Warning: return QMessageBox::Warning;
    case zk::MsgType::Error: return QMessageBox::Critical;
    case zk::MsgType::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString title()
{
    const QString t = QGuiApplication::applicationDisplayName();
    return t.isEmpty() ? QCoreApplication::applicationName() : t;
}

}  // namespace

zk::MsgButton TGuiPrompt::ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                              zk::MsgButton defaultButton)
{
    QMessageBox box(icon(type), title(), BoxText(text), QMessageBox::NoButton, QApplication::activeWindow());
    // Texts may come from outside (a phone's message, a file's header): never read as markup.
    box.setTextFormat(Qt::PlainText);
    // A question without buttons still needs one to end it, so it gets OK.
    const QList<zk::MsgButton> shown = buttons.isEmpty() ? QList<zk::MsgButton>{zk::MsgButton::OK} : buttons;
    for (zk::MsgButton b : shown) {
        QAbstractButton* button = box.addButton(standardButton(b));
        if (!button) continue;
        button->setText(buttonCaption(b));
        // A default that is not among the shown buttons has no effect, and the choice is left to
        // Qt.
        if (b == defaultButton)
            if (auto* push = qobject_cast<QPushButton*>(button)) box.setDefaultButton(push);
    }
    box.exec();
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    for (zk::MsgButton b : shown)
        if (standardButton(b) == chosen) return b;
    // Closed with Escape or the window's close box.
    if (shown.contains(zk::MsgButton::Cancel)) return zk::MsgButton::Cancel;
    // A lone button counts as the answer however the box was closed. With several and no Cancel
    // the result is None, which a caller comparing with Yes takes as a refusal.
    if (shown.size() == 1) return shown.first();
    return zk::MsgButton::None;
}

QString TGuiPrompt::BoxText(const QString& text)
{
    QString out = text;
    // Pairs go first: "a\r\nb\rc" becomes "a\nb\nc". Replacing each \r first would turn the pair
    // into two line feeds and show an empty line.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

std::optional<QString> TGuiPrompt::askPassword(const QString& message)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title(), BoxText(message), QLineEdit::Password,
                                               QString(), &ok);
    // Cancelling gives no value, while OK on an empty field gives an empty string, so the caller
    // can tell the two apart.
    if (!ok) return std::nullopt;
    return text;
}

void TGuiPrompt::showDetailed(const QString& text, const QString& details, zk::MsgType type)
{
    QMessageBox box(icon(type), title(), BoxText(text), QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // Without details the box is left without the button that unfolds them.
    if (!details.isEmpty()) box.setDetailedText(BoxText(details));
    // Added by hand rather than through the constructor, so that it carries the same caption as in
    // ask().
    box.addButton(QMessageBox::Ok)->setText(buttonCaption(zk::MsgButton::OK));
    box.exec();
}
