#pragma once
// Where the calculator meets the main window: the window made hidden at
// start with the program's settings, and its keypad's target dropped when a
// screen is left.
struct TMainFormServices;

void InstallCalculatorServices(TMainFormServices& services);
