#pragma once
// The book's holiday calendar as the calendar settings edit it: the days of
// one year (DATELIST) and the rules (DATEMST), each in a client dataset whose
// edits stay pending until saved; the generation of a year's days from the
// book's live rules, merged into the day list; and the reset to the built-in
// calendar. Every message goes through zk::prompt(). Main thread only.
#include "ClientDataSet.h"
#include "HolidayRules.h"
#include "Provider.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDatMod;

// The names of THoliDayType as the day list shows them; a text matching none reads as 7.
const QStringList& HoliDayTypeNames();
int HoliDayTypeOfName(const QString& name);

// The short weekday names the rules show and take, Sunday first.
const QStringList& CalenderYobiNames();
// The choices of the rule list's columns AYEAR, AMONTH, ADAY, AWEEK and
// YOBI: "-" (any) and the values, years from `currentYear` to ten years on.
QStringList CalenderRulePickList(const QString& fieldName, int currentYear);

// A year typed into the year box: nullopt (after the conversion error) for
// an empty text, a non-number or a year the generation cannot take.
std::optional<int> ParseCalenderYear(const QString& text);

class TCalenderMod {
public:
    explicit TCalenderMod(TDatMod& dm);
    ~TCalenderMod();
    TCalenderMod(const TCalenderMod&) = delete;
    TCalenderMod& operator=(const TCalenderMod&) = delete;

    zk::ds::TClientDataSet DateListClt;  // the days of the year shown; Yobi the short weekday
    zk::ds::TClientDataSet DayMastClt;   // the rules

    int Year() const { return FYear; }
    // Opens the days of the year; a year without rows is generated at once (unsaved).
    void LoadYear(int year);
    // The rules from the book's live DATEMST rows, in the book's order.
    QList<THoliDayRule> LiveRules();
    // The days the rules give the year shown, merged into the day list: each
    // day's row is found (by date) or appended; no row is removed.
    void GenerateYear();
    void OpenRules();
    void CloseRules();

    // Saves the dataset (DATEMST rules: table 10, DATELIST days: table 11).
    // A saved day list rebuilds the holiday list. "REFRESH_IMMEDIATE" is
    // posted in both outcomes. False after a failure (shown, rolled back,
    // the change log kept).
    bool Save(bool rules);
    bool HasChanges(bool rules);
    // After both questions: the built-in rules and days from 2001 on in one
    // transaction, the generators set, then the refresh. A failing script
    // rolls back whole, posts nothing and raises. False when a question was
    // answered with Cancel.
    bool ResetCalender();

private:
    void defineFields();
    void newDay(zk::ds::TClientDataSet& ds);
    void newRule(zk::ds::TClientDataSet& ds);
    void afterSave();

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_dayPrv, m_rulePrv;
    int FYear = 0;
    int FDataNo = -1;
};
