#pragma once
// Screen 11 "予約": the scheduled-entry cards of one side as tabs, the card
// shown in a page of edits, and the journal lines it generated in the
// embedded line list. The logic is TReserveMod's; this screen shows and
// forwards.
#include "DefineUnit.h"
#include "FrameBase.h"
#include "LrpScreens.h"

#include <QPointer>

#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class TDatMod;
class TField;
class TFormLrpPreView;
class TFormSelecter;
class TFrameMeisai;
class TMeisaiSelecterLink;
class TReserveMod;

class TFrameReserve : public TCommonSelecterForm, public ILrpReserveScreen {
    Q_OBJECT
public:
    TFrameReserve(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameReserve() override;

    TReserveMod& Reserve() { return *m_reserve; }

    // ---- screen framework
    int FrameKind() const override { return 11; }
    void FirstShowInit() override;
    void Reactivate() override;
    void Reload() override;
    bool IsStale() const override;
    bool HasFailedUpdate() const override;
    bool SaveToDB() override;
    bool IsModified() override;
    void CancelUpdates() override;
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    // The list takes the grid look; its bar the skin's border and colour.
    void SkinChanged(const TSkinInfo& skin) override;

    void Deactivate() override;

    // ---- input assistant: it serves the list of the card's lines
    void SetSelecterCommonValue() override {}
    void GetSelecterCalendarRange(ISelecterCalendar*, int, int, int&, QDate&, QDate&) override {}
    void CalcSelecterDate(ISelecterCalendar*, const QDate&, int&, int&, int&, QDate&, QDate&) override {}
    void AttachSelecter() override;
    void DetachSelecter() override;
    bool FocusSelecterTarget() override { return true; }
    bool IsSelecterTargetFocused() override { return true; }
    void GetSelecterRect(QRect& Rect) override;
    void SetCodeMode(bool Value) override;
    void SetAlwaysShowEditor(bool) override {}

    // ---- printing: the generated lines of the card
    IGridTableView* FrMeisaiGRVMeisai() override;
    QMenu* PopupMenuPrint() const { return FPopupPrint; }
    // The preview of the lines with the card's headings; null without lines.
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    void ActPrintMeisaiExecute();                             // "明細を印刷"
    QString ActExcelMeisaiExecute(const QString& fileName = {});  // "明細をエクセルへ"; the file written
    void ActPrintMeisaiUpdate();
    // The card edit Enter moves to from this one; null for the others.
    QWidget* EnterNext(QWidget* from) const;

    // ---- commands
    void RefreshCards();
    void SetSyusiIdo(TSyuSiIdo side);
    void NewCard();
    void SaveCardClick();      // "カード保存"
    void CancelCardClick();    // "取消"
    void DeleteCardClick();    // "削除"
    void MakeListClick();      // "再生成"
    void HolidaySetClick();    // "休日設定"
    void MonthlyClick();       // "月額設定"

    // ---- controls
    QComboBox* CmbBoxSyusiIdo = nullptr;
    QTabBar* CTabCnt = nullptr;
    QCheckBox* ActShowAllCard = nullptr;
    QLabel* LbCardNo = nullptr;
    QLineEdit* EdName = nullptr;
    QCheckBox* ChkHide = nullptr;
    QLabel* LbHimoku = nullptr;
    QComboBox* CmbHimoku = nullptr;
    QLabel* LbAite = nullptr;
    QComboBox* CmbAite = nullptr;
    QLineEdit* EdHinmei = nullptr;
    QLineEdit* EdQuantity = nullptr;
    QLineEdit* EdKingaku = nullptr;
    QRadioButton* RdFixed = nullptr;
    QRadioButton* RdMonthly = nullptr;
    QPushButton* BtnMonthly = nullptr;
    QLineEdit* EdShop = nullptr;
    QLineEdit* EdPerson = nullptr;
    QLineEdit* EdZeiritu = nullptr;
    QComboBox* CmbZeiatukai = nullptr;
    QLineEdit* EdBikou = nullptr;
    QComboBox* CmbStartYear = nullptr;
    QComboBox* CmbStartMonth = nullptr;
    QComboBox* CmbEndYear = nullptr;
    QComboBox* CmbEndMonth = nullptr;
    QComboBox* DBCmbBoxPostDate = nullptr;
    QButtonGroup* DBRGHolidayShift = nullptr;
    QPushButton* BtnSaveCard = nullptr;
    QPushButton* BtnCancelCard = nullptr;
    QPushButton* BtnDeleteCard = nullptr;
    QPushButton* BtnNewCard = nullptr;
    QPushButton* BtnMakeList = nullptr;
    QPushButton* BtnHolidaySet = nullptr;
    TFrameMeisai* FrMeisai = nullptr;

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("FrameReserve")); }
    void DoCreateForm() override;
    // The list's column widths follow the window's font.
    void CalcDispSize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCardPage(QWidget* page);
    void buildPrintMenu();
    bool hasLines() const;
    // The tabs of the side; the card selected is loaded unless it stands loaded.
    void loadTabs(int selectCard, bool loadCard = true);
    void tabChanging(int index);
    void showCard();           // card row -> controls
    void cardEdited();         // controls -> card row
    void setListColumns();
    // A list column was entered: the assistant for its item, or none.
    void listEnterField(TField* field);
    void updateActions();
    int tabCard(int index) const;

    TDatMod& m_dm;
    std::unique_ptr<TReserveMod> m_reserve;
    TToolBtnList m_listColumns;
    QPointer<TFormSelecter> FSelecter;
    std::unique_ptr<TMeisaiSelecterLink> FSelecterLink;
    QMenu* FPopupPrint = nullptr;
    bool m_tabChanging = false;
    bool m_showing = false;
    int m_shownTab = 0;
};

// Screen 11 in the main window's registry.
void RegisterFrameReserve(TDatMod& dm);
