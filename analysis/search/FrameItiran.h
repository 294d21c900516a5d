#pragma once
// The overview list (screen kind 1): beside a month calendar, every journal
// line of a month, a calendar year, that year with the 2, 5 or 10 before
// it, or everything, with its names and the public holiday of its date.
// A text narrows the shown lines, a line opens in its entry screen, and the
// list prints and exports. It edits nothing. The list itself
// (TItiranList) knows no window; handlers only mark the reload, which the
// idle work does once per burst of changes.
#include "FrameBase.h"
#include "BandedGrid.h"
#include "ItiranList.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class TDatMod;
class TDataSource;
class TItiranExportModel;
class TMyCalendar;
class TMyDBGrid;

class TFrameItiran : public TCommonFrameForm {
    Q_OBJECT
public:
    TFrameItiran(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameItiran() override;

    int FrameKind() const override { return 1; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void Reactivate() override {}
    void Deactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    void SkinChanged(const TSkinInfo& skin) override;
    // The monitor-to-design ratio the calendar panel is sized by.
    void DpiScaled(double scale) override;

    TItiranList& List() { return FList; }
    // Opens a line in its entry screen (the main window's jump).
    std::function<void(int DataNo)> OnJump;
    // ---- what the handlers do
    void CmbYearChange();
    void ActYearExecute(TItiranMode mode);
    void CalendarDateChange();
    void EdSearchChange();
    void AcrClearExecute();
    void ActJumpExecute();
    // The idle work, run at once.
    void DoIdle();
    bool ReloadNeeded() const { return FNeedReload; }

    // The printed list: "ずみか君　一覧" on A4 with font size 8 and both grid
    // lines, fitted to the page width. Null when the list is closed.
    std::unique_ptr<QWidget> MakePreview();
    void ActPrintExecute();
    // Draws the list's pages into a PDF file (what the printer gets).
    bool PrintToPdf(const QString& fileName);

    QComboBox* CmbYear() const { return FCmbYear; }
    QComboBox* CmbMonth() const { return FCmbMonth; }
    TMyCalendar* Calendar() const { return FCalendar; }
    QLineEdit* EdSearch() const { return FEdSearch; }
    QLabel* LbKilan() const { return FLbKilan; }
    TMyDBGrid* Grid() const { return FGrid; }
    TBandedGrid& Bands() const { return *FBands; }
    QAction* Act(const QString& name) const;
    QToolButton* PeriodMenuButton() const { return FPeriodButton; }

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    void CalcDispSize() override;

private:
    void makeControls();
    void makeColumns();
    void ApplyUseFields();
    TBandCellStyle cellStyle(int row, const TBandColumn& c);
    void needIdle();
    void syncCombos();
    void SetCalendarHolidays();

    TDatMod& FDatMod;
    TItiranList FList;
    bool FNeedReload = false;
    bool FIdleQueued = false;
    bool FSyncing = false;
    double FScale = 1.0;
    QComboBox* FCmbYear = nullptr;
    QComboBox* FCmbMonth = nullptr;
    TMyCalendar* FCalendar = nullptr;
    QWidget* FPnlMeisai = nullptr;
    QToolButton* FPeriodButton = nullptr;
    QLineEdit* FEdSearch = nullptr;
    QLabel* FLbKilan = nullptr;
    TMyDBGrid* FGrid = nullptr;
    TDataSource* FSource = nullptr;
    std::unique_ptr<TBandedGrid> FBands;
    QMenu* FPopupPrint = nullptr;
    TItiranExportModel* FExportModel = nullptr;
    QTableView* FExportView = nullptr;
};

void RegisterFrameItiran(TDatMod& dm);
