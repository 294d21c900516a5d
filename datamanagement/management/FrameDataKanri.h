#pragma once
// "管理", screen kind 12: logging in and out, the books (new, open, list,
// backup, restore, password), the open book's settings (lock date, tax
// rates, closing month, calendar, account management, decimals, the
// reading dictionary), the common settings, the import and export, the
// bulk operations and the companion programs. When a book fails to start
// the main window shows it as the rescue screen.
//
// Nearly every button opens a dialog of its own module; the screen only
// decides when, and what happens around it. The dialogs are reached
// through TKanriDialogs, which tests replace.
#include "CompanionStart.h"
#include "FrameBase.h"
#include "FrameInterfaces.h"
#include "MainFormRules.h"

#include <QFont>
#include <QMap>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolBar;
class TDatMod;
struct TMainFormServices;

// What later subsystems install for the screen.
struct TKanriServices {
    // "データを一括修正": the data-operation dialog on the book's connection.
    std::function<void(QWidget* owner)> RunDataOperation;
};
TKanriServices& KanriServices();

// The chosen application font and whether a reset was asked.
struct TDisplayOptionResult {
    QFont Font;
    bool Reset = false;
};

struct TKanriDialogs {
    std::function<void(QWidget* owner)> LockDate, Decimals, TaxSet, SimeTukiSet, BackUp, Restore, DispInput,
        OtherOption, About, Help, HomePage, Password;
    std::function<bool(QWidget* owner)> NewBook, OpenOther, EditList;
    // OK gives the fonts to apply; nullopt: cancelled.
    std::function<std::optional<TDisplayOptionResult>(QWidget* owner)> DisplayOption;
    std::function<bool(TCompanion kind)> Companion;
};


class TFrameDataKanri : public TCommonFrameForm, public IRescueModeInterface {
    Q_OBJECT
public:
    // mainServices may be null (no category settings, no import/export).
    TFrameDataKanri(TDatMod& dm, TMainFormServices* mainServices, QWidget* owner, bool mdiChild);
    ~TFrameDataKanri() override;

    TKanriDialogs& Dialogs() { return FDialogs; }

    // ---- screen framework
    int FrameKind() const override { return 12; }
    bool CanPrint() override { return false; }
    void Reactivate() override {}
    void Reload() override;
    void FirstShowInit() override;
    void AfterFirstShow() override;
    void SkinChanged(const TSkinInfo& skin) override;
    // IRescueModeInterface
    void ShowRescueMode() override;
    bool InRescueMode() const { return FRescue; }

    // ---- the idle rules and the controls by name
    void UpdateEnabling();
    bool ControlEnabled(const QString& name) const;
    bool ControlVisible(const QString& name) const;
    // Runs a button's or action's handler as a click does (also when disabled).
    void Execute(const QString& name);
    QPushButton* Button(const QString& name) const { return FButtons.value(name); }
    QAction* ActionNamed(const QString& name) const { return FActions.value(name); }
    QLabel* LbRescure() const { return FLbRescure; }
    QWidget* PnlTop() const { return FPnlTop; }
    QWidget* PnlMain() const { return FPnlMain; }

    // ---- the sequences of the Part's handlers
    void ToggleKouzaUse();
    void RunNewBook();
    void RunOldImport();
    void RunDataOperation();
    void RunImExport();
    void RunDisplayOption();

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("FrameDataKanri")); }
    void DoCreateForm() override;

private:
    void build();
    QPushButton* addButton(class QGridLayout* grid, int index, const QString& name, const QString& caption);
    void installDefaultDialogs();
    bool connected() const;
    // A service the program did not install: a programming error.
    [[noreturn]] void missingSeam(const char* seam) const;

    TDatMod& FDatMod;
    TMainFormServices* FMainServices;
    TKanriDialogs FDialogs;
    bool FRescue = false;
    QWidget* FPnlTop = nullptr;
    QToolBar* FToolBar = nullptr;
    QScrollArea* FScrollBox = nullptr;
    QWidget* FPnlMain = nullptr;
    QLabel* FLbRescure = nullptr;
    QTimer* FIdleTimer = nullptr;
    QMap<QString, QPushButton*> FButtons;
    QMap<QString, QAction*> FActions;
    QMap<QString, std::function<void()>> FHandlers;
};

// Registers the screen as kind 12, the converter as the data module's
// service, the update check and its notice as the main window's services,
// and the stored hint switch.
void InstallKanriServices(TDatMod& dm, TMainFormServices& services);
