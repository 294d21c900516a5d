#pragma once
// The overview list without a window: the period of the chosen mode around
// a base date, the lines of that period in MeisaiClt (queried again only
// when the statement or its dates changed), the text search over the loaded
// lines, and the move to a date. The year and month boxes hold the fiscal
// year and accounting month the main window keeps; the list converts them
// to calendar months and back by the book's closing month.
#include "ItiranRules.h"

#include "ClientDataSet.h"

#include <functional>

class TDatMod;

class TItiranList {
public:
    explicit TItiranList(TDatMod& dm);

    TItiranMode Mode() const { return FMode; }
    void SetMode(TItiranMode mode) { FMode = mode; }
    const TItiranPeriod& Period() const { return FPeriod; }
    const QString& PeriodText() const { return FPeriodText; }

    // The year and month boxes: fiscal year and accounting month.
    int Nendo() const { return FNendo; }
    int Getudo() const { return FGetudo; }
    void SetNendoGetudo(int nendo, int getudo)
    {
        FNendo = nendo;
        FGetudo = getudo;
    }
    // The boxes from the main window's fiscal year and month.
    void LoadNendoGetudo();

    // Shows the period around Date (invalid: the month of the boxes, or
    // today's when they make no date); with Date, or else the date of the
    // row that was current, that row's first line is made current.
    void ShowPeriod(const QDate& Date = {});
    // The query of the period; the open list stays when nothing changed.
    void OpenMeisai();
    // The first line on or after Date becomes current when Date is inside
    // the period (or Forced, or everything is shown); otherwise the boxes
    // take Date's month and its period is shown.
    void GoToDate(bool Forced, const QDate& Date);
    // Empties the statement so that the next show queries again.
    void ClearCommand() { FMeisai.SetCommandText(QString()); }

    // The text search: only the loaded lines holding Text stay shown.
    void SetFindText(const QString& Text);
    const QString& FindText() const { return FFindText; }

    zk::ds::TClientDataSet& Meisai() { return FMeisai; }
    // DATANO of the current line, -1 none.
    int CurrentDataNo() const;
    int OpenCount() const { return FOpenCount; }

    // Moves the view to a row (the grid's current row follows the dataset).
    std::function<void()> OnPositioned;
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

private:
    TItiranCalendar calendar() const;
    bool rowMatches(const zk::ds::TRecordRef& r) const;
    void fieldTexts();

    TDatMod& FDatMod;
    zk::ds::TClientDataSet FMeisai;
    TItiranMode FMode = imMonth;
    TItiranPeriod FPeriod;
    QString FPeriodText;
    QString FFindText;
    int FNendo = 0, FGetudo = 0;
    int FOpenCount = 0;
};
