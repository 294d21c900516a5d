#pragma once
// The converter's restore dialog: a backup file of an old book is chosen
// and restored (TOldBackUpRestorer); afterwards the restored book is open
// in the old-book module when it succeeded.
#include "OldBackUpRestore.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace zk::conv {

class TFormBackUp : public QDialog {
    Q_OBJECT
public:
    explicit TFormBackUp(TBDEDatMod& dm, QWidget* parent = nullptr);

    // Fills the file field (called when the dialog is made).
    void FormShow();
    void BtnBrowseClick();
    void BtnExecuteClick();

    TOldBackUpRestorer& Restorer() { return FRestorer; }
    // The file dialog (folder and file to start with); nullopt when cancelled.
    std::function<std::optional<QString>(const QString& start)> OnBrowseFile;

    QLineEdit* LbEditFileName = nullptr;
    QPushButton* BtnExecute = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnBrowse = nullptr;

    QString FOldBackUpFileName;
    bool FSave = false;
    bool FRestored = false;

private:
    TOldBackUpRestorer FRestorer;
};

}  // namespace zk::conv
