/*
 * Fills the service callbacks of the main window and the data module with lambdas that open the
 * schedule's dialogs; two of them hold the data module by reference, so it must outlive them.
 */
#include "ScheduleServices.h"

#include "DatMod.h"
#include "FormAutoRegister.h"
#include "FormCalender.h"
#include "MainFormServices.h"
#include "ReserveClock.h"

void InstallScheduleServices(TDatMod& dm, TMainFormServices& services)
{
    services.RunAutoRegister = [&dm](QWidget* owner) { return RunAutoRegister(dm, owner, ReserveToday()); };
    dm.Services().ShowNonHolidayList = [](const QList<int>& years, bool thisYear, int& selectYear) {
        TFormNonHoliday dialog(years, thisYear);
        const int r = dialog.exec();
        selectYear = dialog.SelectYear();
        // A result other than 6 or 5 counts as Cancel.
        return r == 6 ? TNonHolidayResult::OpenCalendar
                      : r == 5 ? TNonHolidayResult::WeekendOnly : TNonHolidayResult::Cancel;
    };
    dm.Services().ShowCalendarSettings = [&dm](int startYear, int endYear, int selectYear) {
        // While a calendar is open, a further request returns without a second one.
        if (TFormCalender::Instance()) return;
        TFormCalender dialog(dm, startYear, endYear, selectYear);
        dialog.exec();
    };
}
