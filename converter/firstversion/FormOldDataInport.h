#pragma once
// "Ver1データのインポート": where the first-version data is. The two
// program choices would take the folder of an installed first version;
// nothing here records installed programs, so both stay disabled and empty
// and "その他の場所" (a typed or picked folder) is the way in.
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zk::ver1 {

class TFormOldDataInport : public QDialog {
    Q_OBJECT
public:
    explicit TFormOldDataInport(QWidget* parent = nullptr);
    ~TFormOldDataInport() override;

    // The chosen folder (after OK).
    QString FOldDir;

    void BtnNextClick();
    void BtnBrowseClick();
    // The folder dialog (caption, start); nullopt when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& start)> OnBrowseFolder;

    QRadioButton* RbZumika = nullptr;
    QRadioButton* RbWisp = nullptr;
    QRadioButton* RbOther = nullptr;
    QLabel* LbZumika = nullptr;
    QLabel* LbWisp = nullptr;
    QLineEdit* EdFolder = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QPushButton* BtnNext = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateNext();
    // The data folders of the installed programs; empty when not installed.
    QString FProgramDir[2];
};

// The window while it is shown.
extern TFormOldDataInport* FormOldDataInport;

}  // namespace zk::ver1
