#pragma once
// "設定フォーム": the one modal window in which the user shapes the book's
// income categories, expense categories and accounts, the closing days of
// each page kind and the per-kind options of the entry screens. It owns the
// category master data module, which holds and saves the rows, and hosts the
// category tree editor. Closing after a save reloads the book's settings and
// asks every screen of every running copy to refresh.
#include "FormBase.h"
#include "HimokuDatMod.h"
#include "HimokuSetteiRules.h"
#include "HimokuSetteiWindow.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QWidget;
class TColorPageControl;
class TDataSource;
class TDatMod;
class TFormTaxSet;
class TFrameBtn;
class TFrameHimokuTree;
class THimokuFieldLinks;
class TMyDBGrid;
class TMySpeedButton;
class TShapeBtn;
class TSpinButton;

class TFormHimokuSettei : public TSimpleCommonForm, public IHimokuSetteiWindow {
    Q_OBJECT
public:
    TFormHimokuSettei(TDatMod& dm, TSyuSiIdo inSyuSiIdo, QWidget* parent = nullptr);
    ~TFormHimokuSettei() override;

    // The page kind. Writing it saves pending edits (a failure is ignored).
    TSyuSiIdo SyuSiIdo() const { return FMod->SyuSiIdo(); }
    void SetSyuSiIdo(TSyuSiIdo v);
    // Shows the page of a kind (the tree is built for a real kind).
    void ChangeSyuSiIdo(TSyuSiIdo kind);
    // A page button: saves the current page first; false (and the current
    // kind stays pressed) when that failed.
    bool PageButtonClick(TSyuSiIdo kind);
    // The showing step: help topics, the grid font, the page of the module's kind.
    void FormShow();

    THimokuDatMod& Mod() { return *FMod; }
    TFrameHimokuTree& Tree() { return *FTree; }
    int CurrNodeType() const { return FCurrNodeType; }
    const QString& NewName() const { return FNewName; }

    // ---- the user's commands
    // "新規費目"/"新規口座" (group false) and "新規合計費目"; false when nothing was added.
    bool NewHimoku(bool group);
    void DeleteRow();
    void CancelRow();
    bool Save();
    void CancelAll();
    void SetListView(bool on);
    void SetListEditable(bool on);
    void SetShowHidden(bool on);
    void NodeUpDown(bool up);
    void NodeLevelUpDown(bool up);
    void SelectTab(int index);
    // The history dialogs: the account's (the page's with page true) closing
    // days, the category's tax rates, the common expense rate.
    void OpenSimeHistory(bool page);
    void OpenZeiHistory();
    void OpenCommonTax();
    void OpenSimeTuki();
    void OpenDispInput();
    // The idle work: the tree follows a renamed row, the actions their state.
    void IdleWork();
    void UpdateActions();
    // Pushes the typed texts of the detail page into the row.
    bool UpdateRecord();
    // UpdateRecord, and after edits in the list the tree rebuilt from the rows.
    bool prepareSave();

    // Asks for a new row's name (caption, prompt, proposal); nullopt when
    // cancelled. The text input dialog unless a test replaces it.
    std::function<std::optional<QString>(const QString&, const QString&, const QString&)> AskName;
    // Runs a modal dialog; exec() unless a test replaces it.
    std::function<int(QDialog&)> RunDialog;

    // ---- IHimokuSetteiWindow
    void SetHimokuList(THimokuSetteiList list, THimokuListType listType, TSyuSiIdo syuSiIdo) override;
    void SetIniValue() override;
    void SelectNode(int himokuIndex) override;
    void SetZeiHistoryState(bool hasHistory) override;
    void SetAutoPayEnabled(bool enabled) override;
    void SetUseFurikomi(TBunrui2 bunrui2) override;
    std::optional<int> SelectedAccountCode() const override;
    int PaymentShiftIndex() const override;
    void RevertNameEdit() override;
    void SetVisibleChecked(bool checked) override;
    void ShowFormZeiList(int code, const QVariant& oldRate, const QVariant& newRate) override;
    void PostRemoveNode(int himokuIndex) override;
    std::optional<THimokuNodeInfo> FocusedNode() const override;
    void SetNodeCode(int himokuIndex, int code) override;
    void SaveTreeToDataSet() override;
    void SetBusy(bool busy) override;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AfterFontChanged() override;

private:
    void buildTop();
    void buildHimokuTab();
    void buildCategoryPage();
    QHBoxLayout* makeOrderRow(QWidget* page, const char* name, QLineEdit*& pos, TSpinButton*& spin,
                              TMySpeedButton*& left, TMySpeedButton*& right);
    void buildAccountPage();
    void buildSimebiTab();
    void buildOtherTab();
    void applyPageStyle(TSyuSiIdo kind);
    // Loads the page's rows, then the other settings.
    void viewDataSet();
    void loadIniValue();
    void rebuildTree();
    bool focusChanging();
    void focusChanged(const THimokuData* d);
    void fieldChanged(const QString& field);
    void otherSettingChanged(const QString& ident, const QVariant& value);
    void simebiChanged(bool page);
    void showPagePressed();
    bool refusedOnSmartphone();
    bool closeQuery();
    void closeWindow();
    int runDialog(QDialog& d);
    QComboBox* listCombo(THimokuSetteiList list) const;
    void selectCode(QComboBox* combo, int code);
    THimokuItemTitles itemTitles() const;

    TDatMod& FDatMod;
    std::unique_ptr<THimokuDatMod> FMod;
    QPointer<TFormTaxSet> FFormTaxSet;
    int FCurrNodeType = 0;
    QString FNewName;
    bool FShown = false;
    bool FClosing = false;
    bool FAutoPayAllowed = false;
    bool FZeiHistory = false;
    bool FLoadingIni = false;
    bool FIniPending = false;

    TDataSource* FSource = nullptr;      // HimokuClt
    TDataSource* FPageSource = nullptr;  // PageSimebiClt
    TDataSource* FListSource = nullptr;  // HimokuCltList
    THimokuFieldLinks* FLinks = nullptr;
    THimokuFieldLinks* FPageLinks = nullptr;
    QTimer* FIdle = nullptr;

    // top
    TMySpeedButton* FBtnHelp = nullptr;
    TFrameBtn* FBtnNendo = nullptr;
    TShapeBtn* FBtnDeru = nullptr;
    TShapeBtn* FBtnIri = nullptr;
    TShapeBtn* FBtnKouza = nullptr;
    TFrameBtn* FBtnTax = nullptr;
    TFrameBtn* FBtnDisp = nullptr;
    TFrameBtn* FBtnClose = nullptr;
    TColorPageControl* FPages = nullptr;
    // the categories and accounts tab
    QWidget* FButtonBar = nullptr;
    TFrameBtn* FBtnList = nullptr;
    TFrameBtn* FBtnCancelAll = nullptr;
    TFrameBtn* FBtnDelete = nullptr;
    TFrameBtn* FBtnCancel = nullptr;
    TFrameBtn* FBtnNew = nullptr;
    TFrameBtn* FBtnSave = nullptr;
    TFrameBtn* FBtnNewGroup = nullptr;
    QCheckBox* FCbShowHidden = nullptr;
    QStackedWidget* FLeft = nullptr;
    TFrameHimokuTree* FTree = nullptr;
    QWidget* FSpgGrid = nullptr;
    TMyDBGrid* FGrid = nullptr;
    TFrameBtn* FBtnEditable = nullptr;
    QStackedWidget* FDetail = nullptr;
    QWidget* FEmptyPage = nullptr;
    // category page
    QWidget* FCategoryPage = nullptr;
    QLineEdit* FEdName = nullptr;
    QLineEdit* FEdCode = nullptr;
    QLineEdit* FEdPos = nullptr;
    TSpinButton* FSpinPos = nullptr;
    TMySpeedButton* FBtnLevelLeft = nullptr;
    TMySpeedButton* FBtnLevelRight = nullptr;
    QLabel* FLbGroup = nullptr;
    QLineEdit* FEdOyaCode = nullptr;
    QLineEdit* FEdMemo = nullptr;
    QCheckBox* FCbVisible = nullptr;
    QCheckBox* FCbTokubetu = nullptr;
    QCheckBox* FCbYosanWarn = nullptr;
    QWidget* FAccountPanel = nullptr;
    QLabel* FLbAccount = nullptr;
    QComboBox* FCmbAccount = nullptr;
    QLabel* FLbZeiAtukai = nullptr;
    QComboBox* FCmbZeiAtukai = nullptr;
    QLineEdit* FEdZeiritu = nullptr;
    TFrameBtn* FBtnZeiHistory = nullptr;
    // account page
    QWidget* FKouzaPage = nullptr;
    QLineEdit* FEdKName = nullptr;
    QLineEdit* FEdKCode = nullptr;
    QLineEdit* FEdKPos = nullptr;
    TSpinButton* FSpinKPos = nullptr;
    TMySpeedButton* FBtnKLevelLeft = nullptr;
    TMySpeedButton* FBtnKLevelRight = nullptr;
    QLabel* FLbKouzaClass = nullptr;
    QLineEdit* FEdBu1Name = nullptr;
    QLineEdit* FEdBu2Name = nullptr;
    QLineEdit* FEdKarigata = nullptr;
    QWidget* FKouzaDetail = nullptr;
    QComboBox* FCmbBunrui = nullptr;
    QLineEdit* FEdSyokizan = nullptr;
    QDateEdit* FEdStartDate = nullptr;
    QComboBox* FCmbSimebi = nullptr;
    TFrameBtn* FBtnSimeHistory = nullptr;
    QComboBox* FCmbSimeShift = nullptr;
    QComboBox* FCmbSimeHolidayShift = nullptr;
    QComboBox* FCmbSimeAddDay = nullptr;
    QLabel* FLbCycle = nullptr;
    QComboBox* FCmbCycle = nullptr;
    QLabel* FLbFurikomibi = nullptr;
    QComboBox* FCmbFurikomibi = nullptr;
    QLabel* FLbHolidayShift = nullptr;
    QComboBox* FCmbHolidayShift = nullptr;
    QComboBox* FCmbAite = nullptr;
    QLineEdit* FEdKMemo = nullptr;
    QCheckBox* FCbKVisible = nullptr;
    QCheckBox* FCbSyusiHandle = nullptr;
    QCheckBox* FCbKYosanWarn = nullptr;
    QCheckBox* FCbAutoPay = nullptr;
    // closing-day tab
    QWidget* FSimebiTitle = nullptr;
    QGroupBox* FGbPageSimebi = nullptr;
    QComboBox* FCmbPageSimebi = nullptr;
    TFrameBtn* FBtnPageSimeHistory = nullptr;
    QComboBox* FCmbPageSimeShift = nullptr;
    QComboBox* FCmbPageSimeHolidayShift = nullptr;
    QComboBox* FCmbPageSimeAddDay = nullptr;
    // other settings tab
    QWidget* FOtherTitle = nullptr;
    QLabel* FLbReceipt = nullptr;
    QComboBox* FCmbReceipt = nullptr;
    QLabel* FLbKinken = nullptr;
    QComboBox* FCmbKinken = nullptr;
    QLabel* FLbZandaka = nullptr;
    QComboBox* FCmbZandaka = nullptr;
    QCheckBox* FCbShowKouzaOnly = nullptr;
    QCheckBox* FCbShowYosanRitu = nullptr;
    QCheckBox* FCbZeiAutoData = nullptr;
    QCheckBox* FCbSyusiHimoku = nullptr;
    QLineEdit* FEdTitleHinmei = nullptr;
    QLineEdit* FEdTitleShop = nullptr;
    QLineEdit* FEdTitlePerson = nullptr;
    QLineEdit* FEdTitleBikou = nullptr;
    QCheckBox* FCbUseQuantity = nullptr;
    QCheckBox* FCbUseBikou = nullptr;
    QCheckBox* FCbUseShop = nullptr;
    QCheckBox* FCbUsePerson = nullptr;
    QCheckBox* FCbUseTax = nullptr;
    QCheckBox* FCbUseZeiatukai = nullptr;
    QCheckBox* FCbUseAiteKouza = nullptr;
};

// The open window, if any.
extern TFormHimokuSettei* FormHimokuSettei;

// Opens the window modally on the page of a kind: the open one switches to
// it, else one is made (owner `owner`). Returns when it has closed.
void CreateShowHimokuSettei(TDatMod& dm, QWidget* owner, TSyuSiIdo inSyuSiIdo);
