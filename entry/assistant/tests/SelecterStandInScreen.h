#pragma once
// A small screen that works with the input assistant the way the entry
// screens do: it attaches the window, docks it at its right edge, answers
// the calendar callbacks, and takes the choices it is sent. The tests of the
// window, the line grid's link and the prepaid dialog use it.
#include "FormSelecter.h"
#include "FrameBase.h"

#include <QMainWindow>
#include <QVBoxLayout>

class TSelecterStandInScreen : public TCommonSelecterForm {
public:
    explicit TSelecterStandInScreen(QWidget* owner) : TCommonSelecterForm(owner, false) {}

    TFormSelecter* selecter = nullptr;
    std::vector<TSelecterSendData> received;
    int focusTargetCalls = 0;
    bool codeMode = false, alwaysShowEditor = false;
    QRect proposed{400, 40, 300, 360};
    // Set by a test to receive choices itself (else they are recorded).
    std::function<void(TFormSelecter&, const TSelecterSendData&)> onSend;

    int FrameKind() const override { return 3; }
    void Reactivate() override {}
    void Reload() override {}
    bool SaveToDB() override { return true; }
    bool IsModified() override { return false; }
    void CancelUpdates() override {}
    void SetSelecterCommonValue() override {}
    void GetSelecterCalendarRange(ISelecterCalendar*, int, int, int&, QDate&, QDate&) override {}
    void CalcSelecterDate(ISelecterCalendar*, const QDate&, int&, int&, int&, QDate&, QDate&) override {}
    void AttachSelecter() override
    {
        if (!selecter) return;
        selecter->OnConnect(this);
        selecter->OnSelecterSendData = [this](TFormSelecter& s, const TSelecterSendData& d) {
            if (onSend) onSend(s, d);
            else received.push_back(d);
        };
    }
    void DetachSelecter() override
    {
        if (selecter) selecter->OffConnect();
    }
    bool FocusSelecterTarget() override
    {
        ++focusTargetCalls;
        return true;
    }
    bool IsSelecterTargetFocused() override { return false; }
    void GetSelecterRect(QRect& Rect) override { Rect = proposed; }
    void SetCodeMode(bool Value) override { codeMode = Value; }
    void SetAlwaysShowEditor(bool Value) override { alwaysShowEditor = Value; }

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("StandIn")); }
};

// The main window stand-in: the screen fills it, the assistant docks in it.
struct TSelecterStandInMain {
    explicit TSelecterStandInMain(TDatMod& dm, TMyRegistryIniFile& settings)
    {
        main.resize(900, 560);
        screen = new TSelecterStandInScreen(&main);
        screen->CreateForm();
        screen->setWindowFlags(Qt::Widget);
        main.setCentralWidget(screen);
        selecter = new TFormSelecter(dm, settings, &main);
        selecter->CreateForm();
        selecter->SetDockParent(&main);
        selecter->setWindowFlags(Qt::Widget);
        selecter->HideCaption();
        selecter->hide();
        screen->selecter = selecter;
    }
    ~TSelecterStandInMain()
    {
        if (selecter && !selecter->parentWidget()) delete selecter;
    }
    QMainWindow main;
    TSelecterStandInScreen* screen = nullptr;
    TFormSelecter* selecter = nullptr;
};
