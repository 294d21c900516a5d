#pragma once
// Where the input assistant meets the main window: the one window made
// inside the main window with its docked look, and the main window's calls
// on it (clear the candidates, show, hide, close, fit a rectangle, focus).
class TDatMod;
struct TMainFormServices;

void InstallSelecterServices(TDatMod& dm, TMainFormServices& services);
