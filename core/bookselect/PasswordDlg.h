#pragma once
// The book password dialog: a message line, the masked entry of at most
// eight characters and OK / キャンセル. The entry takes only what a book
// password may hold (PasswordText.h) however it arrives: typed keys, an
// input method's commit, a paste or an insert. Enter accepts the dialog.
#include "FormBase.h"

#include <QString>
#include <QValidator>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Refuses any text holding a character a book password may not hold, so a
// paste or an input method's commit of such text changes nothing.
class TPasswordValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class TPasswordDlg : public TSimpleCommonForm {
    Q_OBJECT
public:
    // Without a parent the dialog has its own taskbar button and is centred
    // on the screen.
    explicit TPasswordDlg(QWidget* parent = nullptr);

    // The message line ("\r" breaks the line).
    void SetMessage(const QString& text);
    QString Message() const;
    // Clears the entry, shows the message and runs the dialog; the entry
    // when it ends with OK, nullopt otherwise.
    std::optional<QString> Ask(const QString& message);

    QLabel* LbMesaage() const { return FLbMesaage; }
    QLineEdit* EditPassword() const { return FEditPassword; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QLabel* FLbMesaage;
    QLineEdit* FEditPassword;
    QPushButton* FBtnOK;
    QPushButton* FBtnCancel;
};
