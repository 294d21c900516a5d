#pragma once
// Where the new-book flow meets the rest of the program: the data module's
// first start (no book registered) and the management screen's "新規作成".
class QWidget;
class TDatMod;

// Installs on the data module the new-book wizard of the first start (the
// wizard alone, without the dialog; a created book is connected) and the
// offer of the old-data converter, which is not available yet. `owner` is
// kept for dialogs shown later; it may be null.
void InstallNewBookServices(TDatMod& DatMod, QWidget* owner);

// The management screen's "新規作成": the new-book dialog, with the current
// book logged out while it runs. On OK the new book is logged in and the
// answer is true; otherwise the book that was open before is connected and
// logged in again.
bool RunNewBookDialog(TDatMod& DatMod, QWidget* owner);
