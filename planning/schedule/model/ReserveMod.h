#pragma once
// The scheduled-entry cards of one side (income, expense or account
// movement) and the journal lines each card generates: one line a month from
// the card's start month to its end month, on its posting day moved off
// weekends and holidays as the card says, with a fixed amount or one per
// calendar month. Lines dated after today are written as scheduled
// (RESERVED); the posting at start-up clears the flag when their day comes.
//
// The card being edited is one row of ReserveCardClt; its lines live in an
// entry model of style dsReserve until SaveToDB writes them. The screen
// shows and forwards; everything here runs without a window. Every message
// goes through zk::prompt(). Main thread only.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "Provider.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

class TDatMod;
class TMeisaiDatMod;

struct TReserveCardTab {
    int No = 0;  // 0: the placeholder of an empty side
    QString Name;
};

class TReserveMod {
public:
    explicit TReserveMod(TDatMod& dm);
    ~TReserveMod();
    TReserveMod(const TReserveMod&) = delete;
    TReserveMod& operator=(const TReserveMod&) = delete;

    TDatMod& DatMod() const { return m_dm; }
    TMeisaiDatMod& Meisai() { return *m_meisai; }
    // The card shown: the columns of RESERVELIST, the joined names
    // HinmeiName, ShopName, PersonName, and StartYear, StartMonth, EndYear,
    // EndMonth and Hide, edited in place of the two dates and VISIBLE.
    zk::ds::TClientDataSet ReserveCardClt;

    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }
    // The side shown: the entry model's side and origin, then the cards.
    void SetSyuSiIdo(TSyuSiIdo side);
    int CurrentCard() const { return FCurrentCard; }
    bool ShowAllCard() const { return FShowAllCard; }
    void SetShowAllCard(bool v) { FShowAllCard = v; }
    // A card save failed and its edits still stand.
    bool FailedUpdate() const { return FFailedUpdate; }
    bool HasFailedUpdate() const;

    // ---- cards
    // The live cards of the side (visible ones unless all are shown), in the
    // book's order; one placeholder (number 0) when there is none. Clears
    // the reserve-list-changed flag.
    QList<TReserveCardTab> CardTabs();
    // "新規予約" and the smallest number from 1 no live card uses as its name.
    QString FreshName();
    // Opens the card (0: a new card row with the defaults and a fresh name)
    // and its saved lines.
    void LoadCard(int no);
    void LoadLines();
    bool IsCardModified();
    bool IsModified();

    // "カード保存": refuses a card without codes, then SaveCardSteps.
    bool SaveCard();
    // Generates the months of the shown card that have no line yet into the
    // entry model (nothing is written). Weekends only: holidays of the
    // calendar are not consulted.
    void MakeReserveList(bool weekendsOnly);
    // "再生成": the calendar check of the card's years, then the generation.
    // The check's answer: 1 generated, 5 generated on weekends only, 6 the
    // calendar should open (for `selectYear`), 2 nothing done.
    int Regenerate(int& selectYear);
    bool CanRegenerate();
    // Saves the card when changed, then its lines with the card stamp in
    // the lines' transaction. False after a refusal or a failure (shown).
    bool SaveToDB();
    // "取消": drops the line and card edits and reloads the card.
    void CancelCard();
    // "削除": refused (with a message) for a card that has journal lines.
    bool DeleteCard();
    // The card's monthly amounts are used from now on.
    void SetMonthly(bool on);

private:
    void defineCardFields();
    void cardNewRecord();
    void fillInternalFields();
    bool saveCardSteps();  // steps 2..6 of the card save
    bool applyCard();
    void stampCard();

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_cardPrv;
    std::unique_ptr<TMeisaiDatMod> m_meisai;
    TSyuSiIdo FSyuSiIdo = ssDeru;
    int FCurrentCard = 0;
    bool FShowAllCard = false;
    bool FFailedUpdate = false;
    QString FNewName;
};

// The journal-line date of a card's month: the posting day (0 month end)
// clamped to the month, moved by the shift; weekends only leaves public
// holidays out.
class IHoliDayCalendar;
QDate ReservePostDate(const IHoliDayCalendar& calendar, int year, int month, int postDate, THoliDayShift shift,
                      bool weekendsOnly);
