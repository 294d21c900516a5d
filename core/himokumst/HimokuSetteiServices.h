#pragma once
// Where the category tree and the category settings window meet the rest of
// the program: the data module empties every category tree before it
// rebuilds the category model, and the main window opens the settings window.
class TDatMod;
struct TMainFormServices;

// Installs the tree clearing into the data module and, when the main
// window's services are given, the settings window's opening and its test.
void InstallHimokuSetteiServices(TDatMod& dm, TMainFormServices* mainFormServices);
