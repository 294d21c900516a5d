#pragma once
// Puts the schedule's windows into the seams of the main window and the
// data module: the posting at start-up, and (when built) the calendar.
class TDatMod;
struct TMainFormServices;

void InstallScheduleServices(TDatMod& dm, TMainFormServices& services);
