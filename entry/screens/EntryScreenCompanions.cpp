/*
 * Connects the entry screens to the real assistant window, day panel, prepaid dialog and main
 * window through the hooks they call. InstallEntryScreenCompanions fills those hooks, and
 * DeruSelecterOf hands out one shared adapter for the current assistant window. A screen connects,
 * passes its button list, and disconnects before the next one takes over. Button clicks do nothing
 * until the list has been set.
 */
#include "EntryScreenCompanions.h"

#include "EntryScreenHooks.h"
#include "FormPrePayed.h"
#include "FormSelecter.h"
#include "FrameDayInfo.h"
#include "FrameRichEditor.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "MainForm.h"
#include "MeisaiDatMod.h"
#include "MeisaiSelecterLink.h"
#include "MyCalendar.h"

#include <QPointer>

#include <memory>

namespace {

// The day panel as the screens see it; it is freed with its widget.
class TDeruDayInfoPanel : public zk::dayinfo::TFrameDayInfo, public IDeruDayPanel {
public:
    TDeruDayInfoPanel(TDatMod& dm, QWidget* owner) : zk::dayinfo::TFrameDayInfo(dm, owner) { SetShowEditOnly(true); }
    QWidget* Widget() override { return this; }
    // The qualified name is essential: an unqualified call would come back to this override and
    // recurse without end. SetDayInfo below does the same.
    bool DiaryApplyUpdate() override { return zk::dayinfo::TFrameDayInfo::DiaryApplyUpdate(); }
    bool NeedRefresh() const override { return CheckNeedRefresh(); }
    void SetDayInfo(bool force, const QDate& date) override { zk::dayinfo::TFrameDayInfo::SetDayInfo(force, date); }
    void SetOnScheduleChange(std::function<void(const QString& title, TMarkLevel mark)> handler) override
    {
        // Drops the sender, which the screens' handler does not take, and tolerates an empty
        // handler.
        SetOnSchduleCltChange([handler = std::move(handler)](QObject*, const QString& text, TMarkLevel mark) {
            if (handler) handler(text, mark);
        });
    }
    void ReloadDiaryFont() override
    {
        if (FrRichEdit()) FrRichEdit()->SetDiaryFont();
    }
};

// The assistant's calendar page as the screen's calendar callbacks see it.
class TSelecterCalendarSender : public ISelecterCalendar {
public:
    // Holds a plain reference, so it must not be used after the form is gone.
    explicit TSelecterCalendarSender(TFormSelecter& form) : FForm(form) {}
    bool GetudoMode() const override { return FForm.MyCalendar()->Model().CalendarMode() == cmGetudo; }
    // Lets a screen's range callback write the closing period back into the calendar it was asked
    // about.
    void SetSimeRange(const QDate& Start, const QDate& End) override
    {
        TMyCalendarModel& m = FForm.MyCalendar()->Model();
        m.SetSimeStartDate(Start);
        m.SetSimeEndDate(End);
    }

private:
    TFormSelecter& FForm;
};

// The one assistant window as the entry screens drive it. A connect hooks
// the screen's grid and model to the window through a link made for that
// screen; the disconnect unhooks them and drops the link, so the next
// screen starts clean.
class TDeruSelecterAdapter : public IDeruSelecter {
public:
    explicit TDeruSelecterAdapter(TFormSelecter& form) : FForm(&form), FCalendar(form) {}

    TFormSelecter* Form() const { return FForm; }

    // Null unless a screen connected with both a model and a grid. The adapter owns the link, so
    // do not keep this pointer past OffConnect.
    IMeisaiGridSelecter* GridSelecter() override { return FLink.get(); }

    void OnConnect(const TSetup& setup) override
    {
        // Unhooks the previous grid first; replacing the link directly would skip its Detach.
        if (FLink) OffConnect();
        TFormSelecter& f = *FForm;
        FScreen = setup.Screen;
        // The cast gives null when the screen is not a TCommonSelecterForm.
        f.OnConnect(dynamic_cast<TCommonSelecterForm*>(setup.Screen));
        TDatModSelecter& d = f.DatModSelecter();
        // The window is shared, so filters and the query hook left by the last screen are cleared
        // before this one sets its own.
        d.OyaHinmeiCode = 0;
        d.OyaShopCode = 0;
        d.OnGetSql = {};
        f.OnToolBtnClick = [this, click = setup.ItemClick](TFormSelecter& sender, TToolBtnRec* rec) {
            if (!click || !FList || !rec) return;
            // Turns the record's address into its index in the current list: a pointer to the
            // third record gives 2. Results outside the list are ignored.
            const std::ptrdiff_t i = rec - FList->data();
            if (i >= 0 && i < std::ptrdiff_t(FList->size())) click(&sender, int(i));
        };
        ISelecterInterface* screen = setup.Screen;
        // The screen fills the closing day and the period's ends through the references, and gets
        // FCalendar as the sender so that it can check the calendar's mode.
        f.SetOnCalcDateRange([this, screen](int y, int m, int& simeBi, QDate& s, QDate& e) {
            if (screen) screen->GetSelecterCalendarRange(&FCalendar, y, m, simeBi, s, e);
        });
        f.SetOnCalcDateGetudo([this, screen](const QDate& date, int& y, int& m, int& simeBi, QDate& s, QDate& e) {
            if (screen) screen->CalcSelecterDate(&FCalendar, date, y, m, simeBi, s, e);
        });
        f.SetHoliday();
        d.SetKakiKata(setup.KakiKata);
        d.UseQuantity = setup.UseQuantity;
        f.SetEmbedMode(false);
        // Without both there is no link, but the button and calendar callbacks set above still
        // work.
        if (setup.Mod && setup.Meisai) {
            FLink = std::make_unique<TMeisaiSelecterLink>(f, *setup.Mod);
            FMeisai = setup.Meisai;
            FLink->Attach(*setup.Meisai);
        }
    }

    void OffConnect() override
    {
        if (FLink) {
            // A grid already freed with its screen has nothing left to unhook.
            if (FMeisai) FLink->Detach(*FMeisai);
            // Must follow Detach, which needs the link.
            FLink.reset();
        }
        FMeisai = nullptr;
        FList = nullptr;
        FScreen = nullptr;
        FForm->OffConnect();
    }

    void CloseSelecter() override { FForm->CloseSelecter(); }
    void HideSelecter() override { FForm->HideSelecter(); }
    void AutoHideSelecter() override { FForm->AutoHideSelecter(); }
    bool IsShowing() const override { return FForm->isVisible(); }
    bool Docked() const override { return FForm->Docked(); }
    int Width() const override { return FForm->width(); }
    TSelecterItem CurrentItem() const override { return FForm->SelecterItem(); }
    // Keeps the list's address, not a copy, so the caller's list must stay alive and in place
    // while clicks are mapped to indexes.
    void SetToolBtnList(TToolBtnList& list, int from) override
    {
        FList = &list;
        FForm->SetToolBtnList(list, from);
    }
    void SelecterSet(TToolBtnRec* button, TMeisaiDatMod& mod) override
    {
        FForm->SelecterSet(button, mod, nullptr, false, QString());
    }
    // A hidden window does not count, even when the calendar is its active page.
    bool CalendarShowing() const override { return FForm->isVisible() && FForm->ActivePage() == spCalender; }
    void SetCalenderDate(const QDate& date) override { FForm->SetCalenderDate(date); }
    void SetEmbedMode(bool on) override { FForm->SetEmbedMode(on); }
    QWidget* Window() override { return FForm; }
    void ApplyFloating() override { FForm->ApplyFloating(); }
    void ShowCurrentItem(TMeisaiDatMod& mod) override
    {
        FForm->ShowCurrentItem(mod);
        FForm->ShowSelecter(true);
    }

private:
    // Turns null when the window is destroyed, so DeruSelecterOf does not mistake a new window for
    // the old one.
    QPointer<TFormSelecter> FForm;
    TSelecterCalendarSender FCalendar;
    std::unique_ptr<TMeisaiSelecterLink> FLink;
    // Cleared by Qt when the grid is destroyed, which is how OffConnect knows whether to detach.
    QPointer<TFrameMeisai> FMeisai;
    TToolBtnList* FList = nullptr;
    ISelecterInterface* FScreen = nullptr;
};

// One adapter for the window of the run; a new window (a new main window)
// gets a new adapter.
std::unique_ptr<TDeruSelecterAdapter>& deruSelecterAdapter()
{
    // Returned by reference so that DeruSelecterOf can replace the adapter in place.
    static std::unique_ptr<TDeruSelecterAdapter> a;
    return a;
}

}  // namespace

// The static keeps ownership: callers must not delete the result, and it is replaced once a
// different form is passed. A null form returns null and leaves the present adapter alone.
IDeruSelecter* DeruSelecterOf(TFormSelecter* form)
{
    std::unique_ptr<TDeruSelecterAdapter>& a = deruSelecterAdapter();
    if (!form) return nullptr;
    if (!a || a->Form() != form) a = std::make_unique<TDeruSelecterAdapter>(*form);
    return a.get();
}

void InstallEntryScreenCompanions()
{
    TEntryScreenHooks& hooks = EntryScreenHooks();
    // Looks the window up on each call, so a new one is picked up without installing the hooks
    // again.
    hooks.Selecter = [] { return DeruSelecterOf(TFormSelecter::Instance()); };
    hooks.CreateDayPanel = [](QWidget* owner, TMeisaiDatMod& mod) -> IDeruDayPanel* {
        // The panel is created with owner as its parent widget, so Qt deletes it along with the
        // owner.
        return new TDeruDayInfoPanel(mod.DatMod(), owner);
    };
    hooks.RunPrePayedDialog = [](QWidget* owner, TMeisaiDatMod& mod, IDeruSelecter* selecter) {
        // Works without an assistant too, in which case the dialog gets a null form.
        ShowPrePayed(mod, selecter ? qobject_cast<TFormSelecter*>(selecter->Window()) : nullptr, owner);
    };
    // The expense table's budget pace pictures the main window's tabs.
    TFrameMonthHyou::PaceHook = [](double pace) {
        if (TMainForm* main = TMainForm::Instance()) main->SetPaceTabImages(pace);
    };
}
