#pragma once
// The number and date formats every screen, report and stored text relies
// on, fixed at start whatever the system's locale says: dates "yyyy/MM/dd"
// with "/", a two-digit year read in the hundred years beginning 50 years
// back, no currency symbol, no currency decimals until a book asks for two,
// "," between thousands. The program's default locale (what widgets show
// numbers and dates in) is made to agree; the system locale itself is left
// alone, since exports "as the system shows it" ask for it on purpose.
//
// The C library keeps a UTF-8 character type (the engine needs it for
// Japanese file names) and the "C" number format.

// Call once after the application object exists, before any window.
void FixFormatSettings();
