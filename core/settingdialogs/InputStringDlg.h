#pragma once
// "ダイアログ": asks for one line of text. The caller sets the caption, the
// prompt (MessageStr) and the initial text, shows it modally and reads
// ResultStr unless the answer was Cancel. OK and Enter in the edit accept;
// an empty text is returned as it is (the caller decides).
#include <QDialog>

class QLabel;
class QLineEdit;
class TFrameBtn;

class TInputStringDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInputStringDlg(QWidget* parent = nullptr);
    ~TInputStringDlg() override;

    void SetMessageStr(const QString& text);
    QString ResultStr() const;
    void SetResultStr(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FLabel = nullptr;
    QLineEdit* FEdit = nullptr;
    TFrameBtn* FBtnOk = nullptr;
    TFrameBtn* FBtnCancel = nullptr;
};

// The dialog while a caller uses it.
extern TInputStringDlg* InputStringDlg;
