#pragma once
// "その他の設定": the default folder of new books and the automatic backup's
// number of generations (0 stops it) and folder. OK makes missing folders
// and stores the three values; a folder that cannot be made keeps the
// dialog open with its message.
#include "FormBase.h"

#include <functional>

class QLineEdit;
class QSpinBox;

class TFormOtherOption : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormOtherOption(QWidget* parent = nullptr);

    // The folder dialog: (caption, start folder) -> chosen, empty when cancelled.
    void SetFolderDialog(std::function<QString(const QString& Caption, const QString& Start)> f)
    {
        FFolderDialog = std::move(f);
    }

    // The buttons' actions.
    void ChangeDataPlace();
    void ChangeAutoBackUpPlace();
    void Ok();

private:
    std::function<QString(const QString&, const QString&)> FFolderDialog;
    QLineEdit* FDEDefaultDataPlace = nullptr;
    QSpinBox* FSpinEdit1 = nullptr;
    QLineEdit* FEditAutoBackUpPlace = nullptr;
};

// Shows the settings dialog modally.
void ShowOtherOption(QWidget* parent = nullptr);
