#pragma once
// The records, events and outside links of the entry model: the totals it
// hands to the screen after every change of the lines, and what it asks of
// the input assistant that serves its screen.
#include "Currency.h"
#include "DataSetTypes.h"
#include "DefineUnit.h"

#include <QDate>

#include <functional>
#include <vector>

class QObject;
class TMeisaiDatMod;

// What the model is doing right now; events that would react to its own
// writes look at it.
enum TMeisaiState : std::uint8_t {
    msNormal = 0,
    msNewRecord = 1,  // a new line is being initialised
    msApply = 2,      // the lines are being saved
    msAiteCode = 3,   // a changed code is bringing its defaults
};

// The amounts of one category among the lines of a group category.
struct TCodeGaku {
    int Code = 0;
    zk::Currency KariGaku;
    zk::Currency KasiGaku;
    bool Used = false;  // some line is booked on it
};
using TCodeGakuArray = std::vector<TCodeGaku>;

// The totals of the lines being edited.
struct TMeisaiGoukei {
    zk::Currency KingakuGoukei;
    zk::Currency KariGoukei;
    zk::Currency KasiGoukei;
    zk::Currency ZeiGoukei;  // the tax lines (items named with "消費税")
    TCodeGakuArray CodeGakuList;  // per category of a group; empty otherwise
    THyouGakuArray NewHyouGakuArray;  // the lines' amounts per day and category
};
using PMeisaiGoukei = TMeisaiGoukei*;

using TMeisaiGoukeiEvent = std::function<void(TMeisaiGoukei& goukei)>;
// A dataset event whose handler may tell that it did the work itself.
using TDataSetNotifyDoneEvent = std::function<void(zk::ds::TClientDataSet& dataSet, bool& done)>;
using TYearMonthEvent = std::function<void(TMeisaiDatMod& sender, int year, int month)>;
using TMeisaiNotifyEvent = std::function<void(QObject* sender)>;

// The input assistant as the entry model sees it (the assistant window
// implements it). Every call may assume the window exists.
class IMeisaiSelecterLink {
public:
    virtual ~IMeisaiSelecterLink() = default;
    // Forgets the candidates it built for the lines (after a save).
    virtual void ClearSelecterData() = 0;
    // Releases its "assist" button (the current line moved).
    virtual void UncheckAsist() = 0;
    // Its calendar page is shown, and shows that date.
    virtual bool CalendarShowing() const = 0;
    virtual void SetCalendarDate(const QDate& date) = 0;
    virtual void HideSelecter() = 0;
};
