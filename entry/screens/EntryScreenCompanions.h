#pragma once
// Fills the entry screens' slots for the windows that live elsewhere in the
// program: the day panel with the diary and the prepaid purchase dialog.
void InstallEntryScreenCompanions();
