#pragma once
// Two small modal dialogs of the input assistant: the choice editor
// "選択肢の編集" (adds an item, shop or person to a pick list or edits an
// item's presets) and the target-category dialog of the bulk copy and move.
#include "DefineUnit.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDatModSelecter;
class TFrameFukuHinmei;
class TFrameSelecterGird;
namespace zk::ds {
class TClientDataSet;
}

class TFormSelecterEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelecterEdit(TDatModSelecter& mod, QWidget* parent = nullptr);
    ~TFormSelecterEdit() override;

    // The one editor open at a time (the window keeps its lists while it is).
    static TFormSelecterEdit* Current() { return s_current; }

    // Set by the opener before showing.
    TFrameSelecterGird* FTargetSelecter = nullptr;
    TFrameFukuHinmei* FFukuHinmei = nullptr;
    int FHimokuCode = -1;
    TSelecterItem FSelecterItem = siNon;
    TSyuSiIdo FSyuSiIdo = ssNon;
    TDataStyle FDataStyle = dsNon;
    bool FUseQuantity = false;
    QString FDefaultName;
    zk::ds::TClientDataSet* FListDataSet = nullptr;
    int FOyaCode = -1;

    void SetChildMode(int Value);
    void SetOyaName(const QString& Name);
    void SetEditMode(int Value);
    int ChildMode() const { return m_childMode; }
    int EditMode() const { return m_editMode; }

    // Fills the controls for the kind and mode (run when shown).
    void FormShow();
    // "登録" or Enter: registers; closes only when that succeeded.
    void BtnAppendListClick();

    QLineEdit* EdName() const { return m_edName; }
    QLineEdit* EditGaku() const { return m_gaku; }
    QLineEdit* EditQuantity() const { return m_quantity; }
    QLineEdit* EditZeiRitu() const { return m_zeiRitu; }
    QComboBox* CmbZeiAtukai() const { return m_zeiAtukai; }
    QGroupBox* GroupBox1() const { return m_group; }
    QLabel* LbOyaName() const { return m_lbOyaName; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDatModSelecter& m_mod;
    int m_childMode = 0;
    int m_editMode = 0;
    QString m_oyaName;
    bool m_shown = false;
    int m_fullHeight = 0;
    QLineEdit *m_edName, *m_gaku, *m_quantity, *m_zeiRitu;
    QComboBox* m_zeiAtukai;
    QGroupBox* m_group;
    QLabel *m_lbOyaName, *m_lbGaku, *m_lbQuantity, *m_lbZeiRitu, *m_lbZeiAtukai;
    QPushButton *m_btnAppend, *m_btnCancel;
    static TFormSelecterEdit* s_current;
};

class TDatMod;

class TFormSelecterHimoku : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelecterHimoku(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormSelecterHimoku() override;

    void SetMode(int Mode);
    void SetSelecterItem(TSelecterItem Item) { m_item = Item; }
    // The chosen category, -1 when none.
    int SelectedCode() const;
    void FormShow();
    QComboBox* CmbBoxHimoku() const { return m_combo; }
    QLabel* LbTitle() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDatMod& m_dm;
    int m_mode = 0;
    TSelecterItem m_item = siNon;
    QLabel* m_title;
    QComboBox* m_combo;
};
