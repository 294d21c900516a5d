#pragma once
// "データ変換": where the old-format book of a first-version import is made,
// and the import itself with its progress panel over the window.
#include "Ver1Henkan.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class TBDEDatMod;

namespace zk::ver1 {

// Modal results beside QDialog's Accepted (OK) and Rejected (Cancel).
constexpr int Ver1ResultOK = QDialog::Accepted;
constexpr int Ver1ResultNo = 7;

class TFormHenkan : public QDialog {
    Q_OBJECT
public:
    explicit TFormHenkan(TBDEDatMod& dm, QWidget* parent = nullptr);
    ~TFormHenkan() override;

    // Set by the caller before showing: the first-version folder and the new book's name.
    QString FOldDir;
    void SetNewName(const QString& name);
    QString NewName() const;
    // Shows the folders (done when the window shows).
    void FormShow();

    void BtnChangeClick();
    void BtnStartClick();
    // Runs the import; closes the window with OK on success, else with No.
    bool ChangeToVantorData();

    TVer1Henkan& Henkan() { return FHenkan; }
    QString FNewDir;
    TKouzaHenkanList& FKouzaHenkanList() { return FHenkan.FKouzaHenkanList; }

    // The folder dialog (caption, start); nullopt when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& start)> OnBrowseFolder;
    // The account choice; the default shows TFormHenkanKouza.
    std::function<bool(const QString& oldDir, TKouzaHenkanList& list)> RunKouza;

    QLabel* LbOldDir = nullptr;
    QLabel* LbPlace = nullptr;
    QLabel* BvlLbNewName = nullptr;
    QPushButton* BtnChange = nullptr;
    QPushButton* BtnStart = nullptr;
    QPushButton* BtnCancel = nullptr;
    QWidget* PnlProgress = nullptr;
    QLabel* LbTable = nullptr;
    QProgressBar* ProgressBar = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TBDEDatMod& FDM;
    TVer1Henkan FHenkan;
    bool FShown = false;
};

extern TFormHenkan* FormHenkan;

}  // namespace zk::ver1
