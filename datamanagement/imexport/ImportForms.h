#pragma once
// The small windows of the import: the category-matching dialog, the
// tax-handling dialog, the progress window, and the dialogs the converters
// open through IImportDialogs.
#include "CodeConvert.h"
#include "HimokuSelectRules.h"
#include "ImportCore.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace zk::imexport {

class TFormSelectHimoku : public QDialog {
    Q_OBJECT
public:
    TFormSelectHimoku(TCodeConvert& converter, zk::ds::TClientDataSet* himokuTbl, const THimokuQuestion& q,
                      QWidget* parent = nullptr);
    // The answer after OK.
    const THimokuAnswer& Answer() const { return FAnswer; }
    // The current choices, and OK as the button runs it (false: refused, message shown).
    THimokuChoice Choice() const;
    bool TryAccept();

    QRadioButton* RbExisting;
    QRadioButton* RbNew;
    QComboBox* CmbBoxSelect;
    QLabel* LbSyuSiIdo;
    QGroupBox* RdGrpKizonKariKasi;
    QButtonGroup* KizonKariKasi;
    QLineEdit* LbdEditNew;
    QGroupBox* RdGrpSyuSiIdo;
    QButtonGroup* SyuSiIdo;
    QComboBox* CmbSyubetu;

private:
    void updateState();
    THimokuSelectRules FRules;
    THimokuQuestion FQuestion;
    THimokuAnswer FAnswer;
};

class TFormZeiSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFormZeiSelect(const QString& fromName, QWidget* parent = nullptr);
    int Choice() const;
    bool TryAccept();
    QButtonGroup* RdGrpZeiAtukai;
};

class TFormProgress : public QDialog, public IImportProgress {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
    bool Canceled() const override { return FCanceled; }
    int MaxNo() const { return FMaxNo; }
    void SetMaxNo(int v) { FMaxNo = v; }
    int PosNo() const { return FPosNo; }
    void SetPosNo(int v) override;
    void SetMessageTxt(const QString& text);
    void ResetNo();
    void Start(const QString& message, int maxNo) override;
    // How often the bar moved since the last start.
    int Moves() const { return FMoves; }
    QProgressBar* Bar;
    QPushButton* BtnCancel;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* FLabel;
    bool FCanceled = false;
    int FPosNo = 0;
    int FMaxNo = 100;
    int FLastPercent = -1;
    int FMoves = 0;
};

// The dialogs as windows.
class TGuiImportDialogs : public IImportDialogs {
public:
    explicit TGuiImportDialogs(QWidget* parent, zk::ds::TClientDataSet* himokuTbl = nullptr)
        : m_parent(parent), m_himokuTbl(himokuTbl)
    {
    }
    void SetHimokuTbl(zk::ds::TClientDataSet* t) { m_himokuTbl = t; }
    std::optional<THimokuAnswer> SelectHimoku(TCodeConvert& converter, const THimokuQuestion& q) override;
    std::optional<int> SelectZei(const QString& fromName) override;
    // Tests look at or answer the dialog before it runs.
    std::function<void(QDialog&)> OnShow;

private:
    QWidget* m_parent;
    zk::ds::TClientDataSet* m_himokuTbl;
};

}  // namespace zk::imexport
