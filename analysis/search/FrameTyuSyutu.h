#pragma once
// The extraction screen (screen kind 9): conditions per row for the income
// and the expense list, or for one transfer list over every journal line;
// the statements shown in read-only memos; the hits with their totals, or
// per item (and shop) the highest, lowest and average amount or unit price.
// The search itself (TTyuSyutuSearch) knows no window: this screen reads
// its controls into the search's settings and shows what it found.
#include "FrameBase.h"
#include "LrpScreens.h"
#include "TyuSyutuSearch.h"

#include <array>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TDatMod;
class TDataSource;
class TDBGridTableView;
class TMyDBGrid;

class TFrameTyuSyutu : public TCommonFrameForm, public ILrpTyuSyutuScreen {
    Q_OBJECT
public:
    TFrameTyuSyutu(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameTyuSyutu() override;

    int FrameKind() const override { return 9; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void FirstShowInit() override;
    void Reactivate() override {}
    void Deactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    void SkinChanged(const TSkinInfo& skin) override;

    // ILrpTyuSyutuScreen
    IGridTableView* GRVMeisaiIri() override;
    IGridTableView* GRVMeisaiDeru() override;
    IGridTableView* GRVMeisaiKouza() override;

    TTyuSyutuSearch& Search() { return *FSearch; }
    bool SyusiMode() const { return FSearch->Settings.SyusiMode; }

    // ---- what the handlers do
    void SetSyusiMode(bool Mode);
    // Any condition control changed: the pending conditions and statements.
    void DTPStartsChange();
    // "抽出開始".
    void ActSelectExecExecute();
    void ChkBoxTakaneClick();
    void ChkBoxQuantityClick();
    // Fills a combo's list before it drops down.
    void CmbDropDown(QComboBox* combo);
    // The focused line of the grid last entered opens in its entry screen.
    void ActJumpExecute();
    void ActionsUpdate();
    // The preview of one list (null when it is closed or empty).
    void PrintResult(TTyuSyutuList list);
    // The list on the sheet "抽出の明細"; the file written, empty when closed.
    QString ExportResult(TTyuSyutuList list, const QString& fileName = {});
    // The period text of the printed report.
    QString KikanText() const;

    // ---- controls, for the tests
    QComboBox* Combo(const QString& name) const;
    QAction* Act(const QString& name) const;
    QDateEdit* DTPStart() const { return FDTPStart; }
    QDateEdit* DTPEnd() const { return FDTPEnd; }
    QCheckBox* DTPStartCh() const { return FDTPStartCh; }
    QCheckBox* DTPEndCh() const { return FDTPEndCh; }
    QButtonGroup* RGNext() const { return FRGNext; }
    QButtonGroup* RGLike() const { return FRGLike; }
    QCheckBox* ChkBoxQuantity() const { return FChkQuantity; }
    QButtonGroup* RdGrpQuantity() const { return FRdGrpQuantity; }
    QCheckBox* ChkBoxTakane() const { return FChkTakane; }
    QCheckBox* ChkBoxShop() const { return FChkShop; }
    QRadioButton* PickUp(TTyuSyutuList list) const { return FPick[list]; }
    QLineEdit* EditHinmei() const { return FEditHinmei; }
    QLineEdit* EditShop() const { return FEditShop; }
    QLineEdit* Goukei(int index) const { return FGoukei[size_t(index)]; }  // income, expense, balance, transfer
    QPlainTextEdit* Memo(TTyuSyutuList list) const { return FMemo[list]; }
    TMyDBGrid* Grid(TTyuSyutuList list) const { return FGrid[list]; }
    void ShowMemo(TTyuSyutuList list, bool show);
    void SetActiveGrid(TTyuSyutuList list) { FActiveList = list; }

    // Opens a line in its entry screen (the main window's jump).
    std::function<void(int DataNo)> OnJump;

    // The preview in place of showing it modally (tests).
    static std::function<void(QDialog&)>& PreviewHook();

    // The lists' widths computed anew from the font and stored.
    void CalcDispSize() override;

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeControls();
    void readSettings();
    void showSql();
    void showTotals();
    void setColumns();
    void defaultWidths(TTyuSyutuList list);
    void setShopCheckVisible();
    void resetComboLists();
    void initCombo(QComboBox* combo);

    TDatMod& FDatMod;
    std::unique_ptr<TTyuSyutuSearch> FSearch;
    bool FCreating = true;
    bool FSizingColumns = false;
    int FActiveList = -1;

    QAction* FActSyusi = nullptr;
    QAction* FActKouza = nullptr;
    QCheckBox *FDTPStartCh = nullptr, *FDTPEndCh = nullptr;
    QDateEdit *FDTPStart = nullptr, *FDTPEnd = nullptr;
    QButtonGroup *FRGNext = nullptr, *FRGLike = nullptr, *FRdGrpQuantity = nullptr;
    QWidget *FPnlSyusiJyouken = nullptr, *FPnlHuriJyouken = nullptr;
    QWidget *FPnlSyuSi = nullptr, *FPnlHuriMeisai = nullptr;
    QWidget* FPnlInfo = nullptr;
    std::array<QRadioButton*, 3> FPick{};
    QLineEdit *FEditHinmei = nullptr, *FEditShop = nullptr;
    std::array<QLineEdit*, 4> FGoukei{};
    QLabel* FLbKouzaGoukei = nullptr;
    QWidget* FLbShowHuriSQL = nullptr;
    QCheckBox *FChkQuantity = nullptr, *FChkTakane = nullptr, *FChkShop = nullptr;
    std::array<QPlainTextEdit*, 3> FMemo{};
    std::array<TMyDBGrid*, 3> FGrid{};
    std::array<TDataSource*, 3> FSource{};
    std::array<std::unique_ptr<TDBGridTableView>, 3> FView;
    QMenu *FPopupDeru = nullptr, *FPopupKouza = nullptr;
};

void RegisterFrameTyuSyutu(TDatMod& dm);

class QCalendarWidget;
// A drop-down calendar's month: public holidays and Sundays red, Saturdays blue.
void ColourCalendarMonth(QCalendarWidget& cal, int year, int month);
