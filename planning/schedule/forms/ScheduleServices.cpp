#include "ScheduleServices.h"

#include "FormAutoRegister.h"
#include "MainFormServices.h"
#include "ReserveClock.h"

void InstallScheduleServices(TDatMod& dm, TMainFormServices& services)
{
    services.RunAutoRegister = [&dm](QWidget* owner) { return RunAutoRegister(dm, owner, ReserveToday()); };
}
