/*
 * Builds the dialog's controls, takes their clicks and keeps the flags that say which page's data
 * is out of date, while the database work sits in the TDatModDataOperation it owns. A filter
 * change raises a flag and schedules the idle timer, and DoIdle then runs the reloads that are
 * due. Code that sets a filter and acts on the rows straight away must first run DoIdle or wait
 * for the flag to fall, or it works on the rows of the old filter. The same object is also the
 * ILrpDataOperationScreen through which its four grids are reached.
 */
#pragma once
// "データ操作": the modal window of the bulk data operations on the open
// book — the journal, the item, shop and person tables, the item and shop
// pick lists, and the user's own SQL. Filter changes only mark a page; the
// page reloads once when the event queue is empty.
#include "DatModDataOperation.h"
#include "LrpScreens.h"

#include <QDialog>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class TDataSource;
class TDatMod;
class TMyDBGrid;
class TMyDBNavigator;

// Codes typed into a code edit: 1 to 100 and negative ones are no code.
int DataOpNormalizedCode(int code);

// QDialog has to stay the first base: moc needs the QObject branch first when a class has several
// bases.
class TFormDataOperation : public QDialog, public ILrpDataOperationScreen {
    Q_OBJECT
public:
    // Seven pages share four layouts. pgHinmei, pgShop and pgPerson use one set of name-table
    // controls, and pgHinmeiList and pgShopList one set of pick-list controls. A grid, a count
    // label or a filter edit therefore does not tell which table is shown; FPage does.
    enum TPage { pgMain, pgHinmei, pgShop, pgPerson, pgHinmeiList, pgShopList, pgSQL };

    // Only a reference to dm is kept, so the data module must outlive the window.
    explicit TFormDataOperation(TDatMod& dm, QWidget* owner = nullptr);
    ~TFormDataOperation() override;

    // Gives a reference into an object the dialog owns, so it must not be kept after the dialog is
    // gone.
    TDatModDataOperation& Mod() { return *FMod; }

    // ILrpDataOperationScreen
    TMyDBGrid* DBGridMain() override { return FDBGridMain; }
    TMyDBGrid* DBGridMast() override { return FDBGridMast; }
    TMyDBGrid* DBGridList() override { return FDBGridList; }
    TMyDBGrid* DBGridSql() override { return FDBGridSql; }

    // ---- what the user does, as the controls do it
    void PageClick(TPage page);
    TPage CurrentPage() const { return FPage; }
    void TargetClick(int target);      // 0 category .. 5 quantity
    void ListTargetClick(int target);  // 0 category, 1 parent, 2 child, 3 copy
    // Recodes from the category chosen in CmbHimokuMoto to the one in CmbHimokuAto, on the journal
    // rows of the current filter. In the display test the journal is filtered to January and 101
    // becomes 102: the line of 10 January changes and the one of 3 February keeps 101. The user
    // answers a note and a question on the way.
    void HimokuChangeClick();
    void CodeChangeClick();
    void ValueChangeClick();
    void MastClearClick();
    void ListClearClick();
    void TougouClick();
    void ListHimokuChangeClick();
    void ListCodeChangeClick();
    void ListCopyClick();
    void SqlOpenClick();
    void SqlExecClick();
    void RawDataToggle(bool on);
    void TitleClick(TMyDBGrid& grid, const QString& fieldName);
    void PrintClick();
    void ExcelClick(const QString& fileName = {});
    // Runs the reloads the changed filters asked for (the idle handler).
    void DoIdle();

    // ---- controls by name (tests and the user path)
    QAbstractButton* PageButton(TPage page) const;
    // The category combos carry the category code as item data. Select with findData(101) and the
    // like, because the position in the list is not the code.
    QComboBox* CmbKari() const { return FCmbKari; }
    QComboBox* CmbKasi() const { return FCmbKasi; }
    QLineEdit* EditHinmei() const { return FEditHinmei; }
    QLineEdit* EditShop() const { return FEditShop; }
    QLineEdit* EditPerson() const { return FEditPerson; }
    QDateEdit* DTPStart() const { return FDTPStart; }
    QDateEdit* DTPEnd() const { return FDTPEnd; }
    // The tick and the date are separate settings, as StartChecked and StartDate are in the query
    // arguments. To set a period, set both, as the display test does for 2024-01-01 to 2024-01-31.
    QCheckBox* ChkStart() const { return FChkStart; }
    QCheckBox* ChkEnd() const { return FChkEnd; }
    QComboBox* CmbHimokuMoto() const { return FCmbHimokuMoto; }
    QComboBox* CmbHimokuAto() const { return FCmbHimokuAto; }
    // The index goes straight into a three-element array, so only 0, 1 and 2 are valid.
    QRadioButton* Taisyo(int index) const { return FTaisyo[index]; }
    QSpinBox* EditMotoCode() const { return FEditMotoCode; }
    QSpinBox* EditAtoCode() const { return FEditAtoCode; }
    QRadioButton* RBCodeSpecify() const { return FRBCode; }
    QLineEdit* FltEditKingaku() const { return FFltEditKingaku; }
    QLineEdit* LbEditName() const { return FLbEditName; }
    QLineEdit* LbEditAimai() const { return FLbEditAimai; }
    QLineEdit* LbEditOyaName() const { return FLbEditOyaName; }
    QLineEdit* LbEditKoName() const { return FLbEditKoName; }
    QComboBox* CbBoxListHimoku() const { return FCbBoxListHimoku; }
    QComboBox* CmbListCopy() const { return FCmbListCopy; }
    QPlainTextEdit* MemoSQL() const { return FMemoSQL; }
    QCheckBox* ChkEditable() const { return FChkEditable; }
    QComboBox* CmbBoxTblList() const { return FCmbBoxTblList; }
    QLabel* CountLabel(TPage page) const;
    QLabel* EditStateLabel(TPage page) const;
    QSpinBox* IntEditTougou() const { return FIntEditTougou; }
    QGroupBox* GrpBoxTougou() const { return FGrpBoxTougou; }
    int SiwakeReloads() const { return FSiwakeReloads; }
    // True from a filter change until the journal has been reloaded. Wait for false before
    // starting a bulk change, since the change is meant for the rows the user sees.
    bool NeedSiwakeExec() const { return FNeedSiwakeExec; }

    // The print preview's modal run (tests replace it); the preview is made only for a page with rows.
    std::function<void(QDialog& preview)> ShowPreview;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* makeMainPage();
    QWidget* makeMasterPage();
    QWidget* makeListPage();
    QWidget* makeSqlPage();
    void fillHimokuCombo(QComboBox* combo, bool withAll, bool pickListCategories);
    // The three need functions belong to the three flags and the three reload functions below.
    // Several changes made before the queue runs empty, such as a category and both period dates,
    // end in one reload of the page.
    void needSiwake();
    void needMast();
    void needList();
    void scheduleIdle();
    void reloadSiwake(bool sortOnly);
    void reloadMast();
    void reloadList();
    void drawSortMark(TMyDBGrid& grid, const QString& column, bool desc);
    void setupGrid(TMyDBGrid& grid, bool grayReserved);
    void normalizeCode(QSpinBox* edit);
    void showCodeName(QSpinBox* edit, QLabel* name, bool listPage);
    void setEditState(QLabel* label, zk::ds::TClientDataSet& ds);
    void showCounts();
    TMyDBGrid* currentGrid() const;
    QString currentTitle() const;

    TDatMod& FDatMod;
    // Members are destroyed before the QDialog base deletes its child widgets, so a child that
    // still points at something FMod owns has to be detached by then.
    std::unique_ptr<TDatModDataOperation> FMod;
    // One flag for each layout that has filters. The SQL page has none, because its statement runs
    // on a click and not after a filter change.
    bool FNeedMastExec = false, FNeedSiwakeExec = false, FNeedListExec = false;
    int FSiwakeReloads = 0;
    TPage FPage = pgMain;
    bool FHelpMode = false;
    QTimer* FIdle = nullptr;

    QButtonGroup* FPageButtons = nullptr;
    QToolButton* FrBtnEnd = nullptr;
    QToolButton* FrBtnPrint = nullptr;
    QToolButton* FrBtnHelp = nullptr;
    QStackedWidget* PageCntMain = nullptr;
    QWidget *TabMain = nullptr, *TabMaster = nullptr, *TabSelectList = nullptr, *TabSQL = nullptr;

    // journal
    QToolButton *FrBtnTyu = nullptr, *FrBtnAll = nullptr;
    QWidget* FCondPanel = nullptr;
    QComboBox *FCmbKari = nullptr, *FCmbKasi = nullptr;
    QLineEdit *FEditHinmei = nullptr, *FEditShop = nullptr, *FEditPerson = nullptr;
    QRadioButton *FRBPickUp = nullptr, *FRBExclude = nullptr;
    QRadioButton* FLikeKouza[3] = {};
    QDateEdit *FDTPStart = nullptr, *FDTPEnd = nullptr;
    QCheckBox *FChkStart = nullptr, *FChkEnd = nullptr;
    TMyDBGrid* FDBGridMain = nullptr;
    TDataSource* FSrcMain = nullptr;
    QLabel* FLbCountMain = nullptr;
    QCheckBox* FChkBoxShowCode = nullptr;
    QPushButton* FBtnApply = nullptr;
    QButtonGroup* FTargetButtons = nullptr;
    QStackedWidget* FTargetPages = nullptr;
    QComboBox *FCmbHimokuMoto = nullptr, *FCmbHimokuAto = nullptr;
    QRadioButton* FTaisyo[3] = {};
    QSpinBox *FEditMotoCode = nullptr, *FEditAtoCode = nullptr;
    QLabel *FLbMotoCode = nullptr, *FLbAtoCode = nullptr, *FLbMotoName = nullptr, *FLbAtoName = nullptr;
    // One of the pair limits a code change to rows holding the given source code, the other takes
    // every shown row whatever its code.
    QRadioButton *FRBCode = nullptr, *FRBCodeAll = nullptr;
    QLineEdit* FFltEditKingaku = nullptr;
    QLabel* FLbKingaku = nullptr;

    // name tables
    QLabel* FLbMastTitle = nullptr;
    QLabel *FLbCountMast = nullptr, *FLbEditMast = nullptr;
    QLineEdit *FLbEditName = nullptr, *FLbEditAimai = nullptr;
    QRadioButton* FLikeIndex[3] = {};
    QGroupBox* FGrpBoxTougou = nullptr;
    QLabel *FLbTougou = nullptr, *FLbTougouName = nullptr;
    QSpinBox* FIntEditTougou = nullptr;
    QPushButton* FBtnTougou = nullptr;
    TMyDBGrid* FDBGridMast = nullptr;
    TDataSource* FSrcMast = nullptr;

    // pick lists
    QLabel* FLbListTitle = nullptr;
    QLabel *FLbCountList = nullptr, *FLbEditList = nullptr;
    QComboBox* FCbBoxListHimoku = nullptr;
    QLineEdit *FLbEditOyaName = nullptr, *FLbEditKoName = nullptr;
    QRadioButton* FListLikeIndex[3] = {};
    TMyDBGrid* FDBGridList = nullptr;
    TDataSource* FSrcList = nullptr;
    QButtonGroup* FListTargetButtons = nullptr;
    QStackedWidget* FListTargetPages = nullptr;
    QComboBox *FCmbListHimokuMoto = nullptr, *FCmbListHimokuAto = nullptr, *FCmbListCopy = nullptr;
    QSpinBox *FEditListMotoCode = nullptr, *FEditListAtoCode = nullptr;
    QLabel *FLbListMotoCode = nullptr, *FLbListAtoCode = nullptr, *FLbListMotoName = nullptr,
           *FLbListAtoName = nullptr;
    QRadioButton *FRBListCode = nullptr, *FRBListCodeAll = nullptr;

    // SQL
    QPlainTextEdit* FMemoSQL = nullptr;
    QCheckBox* FChkEditable = nullptr;
    QToolButton* FBtnRawData = nullptr;
    QComboBox* FCmbBoxTblList = nullptr;
    TMyDBGrid* FDBGridSql = nullptr;
    TDataSource* FSrcSql = nullptr;
    QLabel *FLbCountSql = nullptr, *FLbEditSql = nullptr;
};

// Installs the window as the management screen's data-operation service.
void InstallDataOperationService(TDatMod& dm);
