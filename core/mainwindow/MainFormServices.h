#pragma once
// What the main window asks of the windows of later subsystems: the
// calculator and the input assistant (journal entry), the automatic-posting
// window and the memo pad (cards, budget, schedule and diary), the update
// check and the category settings (data management and the category
// editor). Each subsystem installs its part when it lands; until then every
// call gives the neutral answer (no window, nothing due, no new version)
// and start-up and shut-down go on normally. Commands that need a missing
// window say that it is not available yet.
#include "DatModServices.h"
#include "DefineUnit.h"

#include <QRect>
#include <QString>

#include <functional>

class QWidget;

struct TMainFormServices {
    // ---- calculator "電卓" (created hidden at start, never skinned)
    std::function<QWidget*(QWidget* owner)> CreateCalculator;
    // The calculator forgets the field it writes into.
    std::function<void(QWidget* calculator)> ReleaseCalculatorTarget;

    // ---- automatic posting "自動記帳": makes the window, loads the due
    // scheduled lines and shows it modally when there are any; true when shown.
    std::function<bool(QWidget* owner)> RunAutoRegister;

    // ---- input assistant "入力支援"
    // Creates it inside the main window with its docked look.
    std::function<QWidget*(QWidget* mainWindow)> CreateFormSelecter;
    std::function<void(QWidget* selecter)> ClearSelecterData;
    std::function<void(QWidget* selecter, bool force)> ShowSelecter;
    std::function<void(QWidget* selecter)> HideSelecter;
    std::function<void(QWidget* selecter)> CloseSelecter;
    std::function<QRect(QWidget* selecter, const QRect& proposed)> AdjustSelecterRect;
    std::function<void(QWidget* selecter)> FocusActivePage;
    // The choice grid moved the focus into its sub-item field.
    std::function<bool(QWidget* selecter)> TryFocusFukuHinmei;

    // ---- memo pad "メモ帳"
    std::function<QWidget*(QWidget* parentForm)> CreateMemo;
    // Saves pending memo edits; false after an error, which it showed.
    std::function<bool(QWidget* memo)> SaveMemo;

    // ---- update check and the new-version window
    // Starts the check; `found` runs on the main thread when a newer
    // version is published whose notice the user has not turned off.
    std::function<void(std::function<void()> found)> CheckNewVersion;
    std::function<void(QWidget* owner)> ShowNewVersion;

    // ---- category and account settings, on the page of an entry kind
    std::function<void(QWidget* owner, TSyuSiIdo page)> OpenHimokuSettings;
    // The category settings window is this widget.
    std::function<bool(QWidget* window)> IsHimokuSettingsWindow;

    // ---- the management screen's import and export of entries: runs the
    // dialog with the main window hidden and disabled meanwhile.
    std::function<void(QWidget* mainWindow)> RunImExport;

    // ---- save dialog of the export commands: (caption, filter as Qt
    // takes it, default extension) -> chosen file, empty when cancelled.
    std::function<QString(const QString& caption, const QString& filter, const QString& defaultExt)> SaveFileDialog;
};
