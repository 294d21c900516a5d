#pragma once
// How the main window and the input assistant talk to a screen without
// knowing its class. Every screen implements IFrameInterface; editing
// screens also IFrameSaveDBInterface; editing screens that work with the
// input assistant ISelecterInterface. The smaller interfaces at the end are
// what the main window asks of particular screens: the entry screens, the
// screens with an item-name hint, the yearly table and the management
// screen. Ask with dynamic_cast.
#include <QDate>
#include <QRect>

class IFrameInterface {
public:
    virtual ~IFrameInterface() = default;
    // Reload when the book changed since the screen last showed it, else
    // only become current again.
    virtual void RefreshIfStale() = 0;
    // One-time set-up right after creation.
    virtual void FirstShowInit() = 0;
    // May the user leave the screen (it may save or ask first)?
    virtual bool CanLeave() = 0;
    // 1 to 13; 0 for none.
    virtual int FrameKind() const = 0;
    virtual bool CanPrint() = 0;
    // Opens the screen's print and export menu at the screen position.
    virtual void Print(int X, int Y) = 0;
    // The show-scheduled-entries and show-special-accounts switches.
    virtual void SetIncludeReserved(bool Value) = 0;
    virtual void SetShowSpecial(bool Value) = 0;
    // The category and account settings on their accounts page.
    virtual void OpenAccountSettings() = 0;
};

class IFrameSaveDBInterface {
public:
    virtual ~IFrameSaveDBInterface() = default;
    // Writes pending edits; true on success.
    virtual bool SaveToDB() = 0;
    virtual bool IsModified() = 0;
    // Drops pending edits.
    virtual void CancelUpdates() = 0;
};

// The assistant's calendar page as the screens' calendar callbacks see it.
class ISelecterCalendar {
public:
    virtual ~ISelecterCalendar() = default;
    // The calendar shows accounting months (else calendar months).
    virtual bool GetudoMode() const = 0;
    // The extended range the calendar marks as the accounting month.
    virtual void SetSimeRange(const QDate& Start, const QDate& End) = 0;
};

class ISelecterInterface {
public:
    virtual ~ISelecterInterface() = default;
    virtual void SetSelecterCommonValue() = 0;
    // The range of the accounting month (Year, Month) the calendar page
    // shows. SimeBi, Start and End come in with the calendar's values and
    // are changed only where the screen knows better.
    virtual void GetSelecterCalendarRange(ISelecterCalendar* Sender, int Year, int Month, int& SimeBi, QDate& Start,
                                          QDate& End) = 0;
    // The accounting month (or calendar month) that holds Date.
    virtual void CalcSelecterDate(ISelecterCalendar* Sender, const QDate& Date, int& Year, int& Month, int& SimeBi,
                                  QDate& Start, QDate& End) = 0;
    // Shows the assistant even when it does not open by itself.
    virtual void PopupSelecter() = 0;
    virtual void HideSelecter() = 0;
    virtual void AttachSelecter() = 0;
    virtual void DetachSelecter() = 0;
    // Moves the focus back to the field the assistant writes into; true
    // when the key that asked for it is consumed.
    virtual bool FocusSelecterTarget() = 0;
    virtual bool IsSelecterTargetFocused() = 0;
};

// The income, expense and account-movement screens (kinds 2, 3, 4).
class IEntryFrameInterface {
public:
    virtual ~IEntryFrameInterface() = default;
    // Shows a journal line, or with DataNo -1 and Code -1 only the date.
    virtual void JumpToData(int DataNo, int Code, const QDate& Date, int ReceiptNo, const QDate& Getudo, int Origin,
                            int Style, bool Ask) = 0;
    // Applies CommonState's AllBtnShow to the screen's line grid.
    virtual void SetAllBtnShow() = 0;
};

// Screens with an item-name hint label, which the main window's timer hides.
class IHinmeiLabelOwner {
public:
    virtual ~IHinmeiLabelOwner() = default;
    virtual void HideHinmeiLabel() = 0;
};

// The yearly table (kind 7): its notice when it becomes current.
class ISyukeiMessageInterface {
public:
    virtual ~ISyukeiMessageInterface() = default;
    virtual void CheckSyukeiMessage() = 0;
};

// The management screen (kind 12) in the rescue state: the label
// "正常に起動できませんでした。緊急モードです。" and the close button, no login.
class IRescueModeInterface {
public:
    virtual ~IRescueModeInterface() = default;
    virtual void ShowRescueMode() = 0;
};
