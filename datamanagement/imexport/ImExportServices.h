#pragma once
// Installs the import/export dialog as the management screen's service.
class TDatMod;
struct TMainFormServices;

void InstallImExportServices(TDatMod& dm, TMainFormServices& services);
