#pragma once
// The prompt for an old book's table password: at most eight characters,
// only blanks and printable ASCII reach the field (keys and pastes alike),
// Enter closes it with OK, and the field has the focus whenever the dialog
// is shown or activated. Only the button "キャンセル" cancels: closed any
// other way (Escape, the close box) it submits the text as OK does.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace zk::conv {

class TPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget* parent = nullptr);

    QLabel* LbMesaage = nullptr;
    QLineEdit* EditPassword = nullptr;

    // Whether a key reaches the field: backspace and characters 32 to 127.
    static bool KeyPasses(int key, const QString& text);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* e) override;

private:
    bool FCancelPressed = false;
};

}  // namespace zk::conv

// The converter's prompt: the desktop prompt, with the old book's
// password asked in TPasswordDlg.
#include "GuiPrompt.h"
class TConverterPrompt : public TGuiPrompt {
public:
    std::optional<QString> askPassword(const QString& message) override;
};
