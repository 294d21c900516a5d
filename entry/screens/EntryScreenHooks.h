#pragma once
// What the income, expense and account screens need of windows that come
// with other parts of the program: the input assistant, the day panel with
// the diary, and the prepaid purchase dialog. The program fills these slots
// at start; while a slot is empty the screens work without that window:
// no assistant (typed input only), no diary dock, and a new prepaid voucher
// says that the purchase cannot be entered yet.
#include "DefineUnit.h"
#include "FrameInterfaces.h"

#include <QDate>

#include <functional>

class IMeisaiGridSelecter;
class QObject;
class QWidget;
class TFrameMeisai;
class TMeisaiDatMod;

// The single input-assistant window as an entry screen drives it.
class IDeruSelecter {
public:
    virtual ~IDeruSelecter() = default;
    // What the connected screen's line grid and entry model took as their
    // assistant; null while no screen is connected.
    virtual IMeisaiGridSelecter* GridSelecter() = 0;
    // What the screen sets when it attaches the assistant.
    struct TSetup {
        ISelecterInterface* Screen = nullptr;  // also the calendar callbacks
        // The screen's entry model and line grid, hooked to the assistant at
        // connect and unhooked at disconnect.
        TMeisaiDatMod* Mod = nullptr;
        TFrameMeisai* Meisai = nullptr;
        // An item button was clicked: (the form it serves, index in the list).
        std::function<void(QObject* form, int index)> ItemClick;
        TKakiKata KakiKata = kkAuto;
        bool UseQuantity = false;
        int MaxLayer = 0;
    };
    // Connects to the screen: parent item and shop codes 0, no SQL hook,
    // holidays loaded, embedded use off, the grid and the model hooked.
    virtual void OnConnect(const TSetup& setup) = 0;
    // Unhooks the grid and the model and disconnects.
    virtual void OffConnect() = 0;
    virtual void CloseSelecter() = 0;
    virtual void HideSelecter() = 0;
    // Hides unless it floats, is pinned or its choice editor is open.
    virtual void AutoHideSelecter() = 0;
    virtual bool IsShowing() const = 0;
    // Docked in the main window (it has a parent there).
    virtual bool Docked() const = 0;
    virtual int Width() const = 0;
    virtual TSelecterItem CurrentItem() const = 0;
    // Rebuilds its item buttons from the list, from index `from`.
    virtual void SetToolBtnList(TToolBtnList& list, int from) = 0;
    // Prepares itself for an item of the module's current line and style.
    virtual void SelecterSet(TToolBtnRec* button, TMeisaiDatMod& mod) = 0;
    virtual bool CalendarShowing() const = 0;
    virtual void SetCalenderDate(const QDate& date) = 0;
    // Embedded in the prepaid dialog, or back to its own place.
    virtual void SetEmbedMode(bool on) = 0;
    virtual QWidget* Window() = 0;
    virtual void ApplyFloating() = 0;
    // Prepared for its current item on the module's current line and shown,
    // also after the user closed it.
    virtual void ShowCurrentItem(TMeisaiDatMod& mod) { (void)mod; }
};

// The day panel with the diary of the shown date, below the monthly table.
class IDeruDayPanel {
public:
    virtual ~IDeruDayPanel() = default;
    virtual QWidget* Widget() = 0;
    // Saves pending diary edits; false after an error it showed.
    virtual bool DiaryApplyUpdate() = 0;
    // The panel's data is older than the book's.
    virtual bool NeedRefresh() const = 0;
    virtual void SetDayInfo(bool force, const QDate& date) = 0;
    // Told the schedule title and mark as the user types them.
    virtual void SetOnScheduleChange(std::function<void(const QString& title, TMarkLevel mark)> handler)
    {
        (void)handler;
    }
    // The diary editor takes the diary font of the settings again.
    virtual void ReloadDiaryFont() {}
};

struct TEntryScreenHooks {
    // The main window's assistant; null or empty: none.
    std::function<IDeruSelecter*()> Selecter;
    // Makes the day panel of a screen (owner, the screen's module); empty: the
    // diary dock stays hidden. The panel lives as long as its widget, which
    // the owner frees.
    std::function<IDeruDayPanel*(QWidget* owner, TMeisaiDatMod& mod)> CreateDayPanel;
    // Runs the prepaid purchase dialog modally over the screen's module with
    // the assistant embedded (it may be null). It may throw; the screen shows
    // the error. The program always installs it (its start checks).
    std::function<void(QWidget* owner, TMeisaiDatMod& mod, IDeruSelecter* selecter)> RunPrePayedDialog;
};
TEntryScreenHooks& EntryScreenHooks();
