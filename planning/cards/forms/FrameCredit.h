#pragma once
// Screen 13 "クレジット調整": one card and one calendar month, its purchases,
// its repayments and the transfers of the month with the totals by pay kind;
// the user sets kinds and months, generates and deletes repayment rows and
// saves. The logic is the card engine's and TCreditDatMod's; this screen
// shows and forwards.
#include "CardDialogs.h"
#include "CreditDatMod.h"
#include "CreditScreenRules.h"
#include "FrameBase.h"
#include "LrpScreens.h"

#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolBar;
class TCurrencyGrid;
class TDataSource;
class TDatMod;
class TFormLrpPreView;
class TMeisaiGridTableView;
class TMyDBGrid;

class TFrameCredit : public TCommonSaveDBForm, public ILrpCreditScreen {
    Q_OBJECT
public:
    // The pages of the screen.
    enum TPage { pgSiyou = 0, pgHensai = 1, pgFurikomi = 2 };

    TFrameCredit(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameCredit() override;

    TCreditSyukei& CreditSyukei() { return *FCreditSyukei; }
    TCreditDatMod& CreditDatMod() { return *FCreditDatMod; }

    // ---- screen framework
    int FrameKind() const override { return 13; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void Reactivate() override {}
    void Deactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    void ClearStatusMessage() override;
    bool CanLeave() override;
    bool HasFailedUpdate() const override;
    bool SaveToDB() override;
    bool IsModified() override;
    void CancelUpdates() override;

    // ---- ILrpCreditScreen
    IGridTableView* GrvSiyouMeisai() override;
    IGridTableView* GrvHensaiMeisai() override;
    IGridTableView* GrvFurikomiMeisai() override;
    IGridTableView* GrvSiyouGaiyou() override;
    IGridTableView* GrvHensaiGaiyou() override;
    IGridTableView* GrvFurikomiGaiyou() override;

    // ---- commands (captions as shown)
    void ThisMonthClick();                 // "今月"
    void MonthSpin(int months);            // -1, +1, -12, +12
    void MethodClick(TPayMethod method);   // "翌月払い" / "分割払い"
    void ModeClick(TGaiyoeMode mode);
    void ShowOtherMonthClick(bool on);     // "他月分表示"
    void UnaggregatedClick(bool on);       // "未集計のみ"
    void ShowDetail(bool detail);          // "明細表示" / "集計表示"
    void ReCalcClick();                    // "再集計"
    void CancelAllClick();                 // "全取消"
    void SaveClick();                      // "保存"
    void SelectAllClick();                 // "すべて選択"
    void MakeNextMonthClick();             // "返済データ生成"
    void MakeBunkatuClick();               // "返済データを生成"
    enum class TBatch { SiyouGetudo, PayGetudo, PayKind };
    void BatchClick(TBatch what);          // "使用月度　一括指定" ...
    void SetKindClick(TPayKind kind);      // "翌月払いにする" ...
    void DeleteHensaiClick(TDeleteMode mode);
    void DeleteSelectedClick();            // "選択行削除"
    void JumpClick(TPage page);            // "ジャンプ"
    // The page's current view to a spreadsheet; the file written.
    QString ExcelClick(TPage page, const QString& fileName = {});
    // The preview of the page's current view, its items filled; null when
    // the page's dataset is closed.
    std::unique_ptr<TFormLrpPreView> MakePreview(TPage page);
    void PrintClick(TPage page);
    // The report kind and its word for a page and view.
    static std::pair<TLrpRepKind, QString> ReportKind(TPage page, bool detail);
    static QString SheetName(TPage page);

    // Runs the idle work now (tests; the screen's own timer does it otherwise).
    void RunIdle();
    // Loads at once (discard: without the question).
    void Load(bool discard);
    bool ReloadPending() const { return FReloadPending; }
    bool RestorePending() const { return FRestorePending; }
    TPayMethod PayMethod() const;
    TGaiyoeMode GaiyoeMode() const;
    bool DetailShown() const { return FDetail; }
    const TCreditHyou& SyukeiHyouData() const { return FSyukeiData; }
    const TCreditHyou& GaiyouHyouData() const { return FGaiyouData; }
    const TCreditRangeLabels& RangeLabels() const { return FRanges; }
    // The dialogs once made (null before their first use).
    TFormBunatuSettei* BunatuSettei() const { return FBunatu; }
    TFormGetudo* GetudoDialog() const { return FGetudo; }
    // How a dialog is shown: modally, unless a test answers it.
    std::function<int(QDialog&)> DialogRunner;
    // Where "ジャンプ" goes: the main window's entry screens unless set.
    std::function<void(int dataNo)> JumpRunner;

    // ---- controls
    QComboBox* CmbCredit = nullptr;
    QComboBox* CmbYear = nullptr;
    QComboBox* CmbMonth = nullptr;
    QRadioButton* RbNextMonth = nullptr;
    QRadioButton* RbBunkatu = nullptr;
    std::array<QRadioButton*, 3> RbModeNext{};
    std::array<QRadioButton*, 3> RbModeBunkatu{};
    QCheckBox* ChkShowOtherMonth = nullptr;
    QCheckBox* ChkUnaggregated = nullptr;
    QLabel* LbSiyouGetudo = nullptr;
    QLabel* LbSimeStart = nullptr;
    QLabel* LbSimeEnd = nullptr;
    QLabel* LbHensaiGetudo = nullptr;
    QLabel* LbPayDate = nullptr;
    QLabel* LbSyukeiComment = nullptr;
    QLabel* LbGaiyouComment = nullptr;
    QLabel* LbMinusWarning = nullptr;
    QLabel* LbSimeTukiComment = nullptr;
    TCurrencyGrid* SyukeiHyou = nullptr;
    TCurrencyGrid* GaiyouHyou = nullptr;
    TCurrencyGrid* FurikomiHyou = nullptr;
    QTabWidget* PageControl = nullptr;
    std::array<QStackedWidget*, 3> Levels{};
    std::array<TMyDBGrid*, 3> MeisaiGrids{};
    std::array<TMyDBGrid*, 3> GaiyouGrids{};
    std::array<QLabel*, 3> LbRanges{};
    // Every command by its caption.
    QAction* Act(const QString& caption) const;
    void UpdateActions();

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("FrameCredit")); }
    void DoCreateForm() override;
    void CalcDispSize() override;

private:
    void buildTop(QWidget* top);
    void buildLeft(QWidget* left);
    void buildPages();
    QAction* addAction(QToolBar* bar, const QString& caption, std::function<void()> run);
    void bindGrids();
    void setExportGrids();
    void setupDetailGrid(TPage page);
    void drawCell(TPage page, bool detail, QPainter& painter, const QRect& rect, int column);
    void rowEntered(TPage page);
    void requestIdle();
    void showMonth(const QDate& month);
    void recompute(bool withDB);
    void fillTables();
    void restoreControls();
    void showCardWarning();
    void setFiltered(bool on);
    void loadColumnWidths();
    void saveColumnWidths(TMyDBGrid& grid, const QString& viewName);
    bool runDialog(QDialog& dialog);
    std::vector<int> selectedRows(TMyDBGrid& grid);
    void restoreSavePoints();
    QString viewName(TPage page, bool detail) const;

    TDatMod& m_dm;
    std::unique_ptr<TCreditSyukei> FCreditSyukei;
    std::unique_ptr<TCreditDatMod> FCreditDatMod;
    QPointer<TFormBunatuSettei> FBunatu;
    QPointer<TFormGetudo> FGetudo;
    std::array<TDataSource*, 3> FMeisaiSources{};
    std::array<TDataSource*, 3> FGaiyouSources{};
    std::array<std::unique_ptr<TMeisaiGridTableView>, 3> FMeisaiViews;
    std::array<std::unique_ptr<TMeisaiGridTableView>, 3> FGaiyouViews;
    QTimer* FIdleTimer = nullptr;
    bool FReloadPending = false;
    bool FRestorePending = false;
    bool FWarnPending = false;
    bool FWarnShown = false;
    bool FDetail = true;
    bool FLimitOwnKind = false;  // the last answer to "limit to the method's own kind"
    bool FSaveFailed = false;
    bool FDestroying = false;
    int FSiyouSavePoint = 0, FHensaiSavePoint = 0;
    TCreditHyou FSyukeiData, FGaiyouData, FFurikomiData;
    TCreditRangeLabels FRanges;
};

// Screen 13 in the main window's registry.
void RegisterFrameCredit(TDatMod& dm);
