#pragma once
// The new-book wizard "家計簿作成": the book's name and file, the entry
// options and a confirmation; "実行" checks the name again and hands name,
// file and options to the flow's callback. Which pages show depends on why
// the book is made. The checks and the creation are NewBook.h's; the wizard
// only shows and forwards.
#include "FormBase.h"
#include "NewBook.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

class TFormInputNewDataName : public TSimpleCommonForm {
    Q_OBJECT
public:
    enum TPage {
        PageNewOrOld,
        PageName,
        PageUseField,
        PageUseKouza,
        PageTateYoko,
        PageAdditnalButton,
        PageConfirm,
        PageCount
    };

    explicit TFormInputNewDataName(TNewDatatype NewDatatype, QWidget* parent = nullptr);

    QString DataName() const { return FDataName; }
    void SetDataName(const QString& v) { FDataName = v; }
    QString DataBaseFile() const { return FDataBaseFile; }
    TMyRegistryIniFile* AppliIni() const { return FAppliIni; }
    void SetAppliIni(TMyRegistryIniFile* v) { FAppliIni = v; }
    void SetPrc(TProcNewDBOption v) { FPrc = std::move(v); }
    bool InterBase() const { return FInterBase; }
    void SetInterBase(bool v) { FInterBase = v; }
    TNewDatatype NewDatatype() const { return FNewDatatype; }

    TPage CurrentPage() const { return FCurrent; }
    bool PageShown(TPage page) const;
    QString PageTitle(TPage page) const;
    // The ten options as the pages show them now.
    TNewDBOption Options() const;

    // The buttons' actions.
    void GoNext();
    void GoBack();
    void Execute();
    void reject() override;  // "キャンセル", Escape and the close box

    // Fills the name page with the proposal; done when first shown.
    void Prepare();

protected:
    void showEvent(QShowEvent* event) override;
    void AfterFontChanged() override;

private:
    QWidget* makeNewOrOldPage();
    QWidget* makeNamePage();
    QWidget* makeUseFieldPage();
    QWidget* makeUseKouzaPage();
    QWidget* makeTateYokoPage();
    QWidget* makeAdditnalButtonPage();
    QWidget* makeConfirmPage();
    void showPage(TPage page);
    int neighbour(TPage page, int step) const;
    bool checkName(bool onExecute);
    void updateConfirm();
    void updatePicture();
    void browse();
    void applyFonts();
    TMyRegistryIniFile& settings() const;

    TNewDatatype FNewDatatype;
    QString FDataName;
    QString FDataBaseFile;
    TMyRegistryIniFile* FAppliIni = nullptr;
    TProcNewDBOption FPrc;
    bool FInterBase = false;
    bool FPrepared = false;
    TPage FCurrent = PageNewOrOld;

    QLabel* FHeaderTitle = nullptr;
    QStackedWidget* FPages = nullptr;
    QLabel* FNote = nullptr;
    QPushButton* FBtnBack = nullptr;
    QPushButton* FBtnNext = nullptr;
    QPushButton* FBtnExecute = nullptr;
    QPushButton* FBtnCancel = nullptr;

    QRadioButton* FRbNew = nullptr;
    QRadioButton* FRbOld = nullptr;
    QLineEdit* FEdName = nullptr;
    QLineEdit* FEdFile = nullptr;
    QToolButton* FBtnBrowse = nullptr;
    QCheckBox* FCbShop = nullptr;
    QCheckBox* FCbPerson = nullptr;
    QCheckBox* FCbAiteKouza = nullptr;
    QCheckBox* FCbTax = nullptr;
    QCheckBox* FCbZeiatukai = nullptr;
    QCheckBox* FCbBikou = nullptr;
    QCheckBox* FCbQuantity = nullptr;
    QCheckBox* FCbKouza = nullptr;
    QRadioButton* FRbTate = nullptr;
    QRadioButton* FRbYoko = nullptr;
    QRadioButton* FRbBtnHide = nullptr;
    QRadioButton* FRbBtnShow = nullptr;
    QLabel* FBtnPicture = nullptr;

    QLabel* FConfirmName = nullptr;
    QLabel* FConfirmFile = nullptr;
    QFrame* FConfirmFields = nullptr;
    QFrame* FConfirmSettings = nullptr;
    QGridLayout* FConfirmFieldsGrid = nullptr;
    QGridLayout* FConfirmSettingsGrid = nullptr;
};
