#pragma once
// The look of the grids of journal lines: the colours of a line's states,
// the selected cell, the background and the headers.
//
// The colours come from the look resources of the main window, which sit
// above this library; they reach the grids through TLineGridLook, which the
// look resources fill whenever the skin changes (SetLineGridLook). Values
// are TColor (0x00BBGGRR); system colours are resolved when drawn, so they
// follow the palette of the look in use.
#include "ColorUtils.h"

#include <optional>

// A cell's colours in one line state; an empty value keeps the cell's own.
struct TLineCellLook {
    std::optional<TColor> Back;
    std::optional<TColor> Text;
};

struct TLineGridLook {
    // Lines of another page or mode, scheduled lines and locked lines, each
    // plain and with the blue and the red text of Saturdays, holidays and
    // negative amounts; ordinary lines only change the text.
    TLineCellLook OtherMode{0xF8EEEE, clGray}, OtherModeBlue{0xF8EEEE, clBlue}, OtherModeRed{0xF8EEEE, clRed};
    TLineCellLook Reserved{0xE0FFFF, clWindowText}, ReservedBlue{0xE0FFFF, clBlue}, ReservedRed{0xE0FFFF, clRed};
    TLineCellLook FixedText{0xE6E6E6, clGray}, FixedTextBlue{0xE6E6E6, clBlue}, FixedTextRed{0xE6E6E6, clRed};
    TLineCellLook BlueFont{std::nullopt, clBlue}, RedFont{std::nullopt, clRed};

    // The selected cell of a focused grid and of a grid without the focus:
    // the look's own colours (native and default looks) ...
    TColor Selection = 0xFFFF00, SelectionText = clWindowText;
    TColor Inactive = 0xF0EAAA, InactiveText = clWindowText;
    // ... and the skin's, which a grid under a skin follows.
    TColor SkinSelection = clHighlight, SkinSelectionText = clHighlightText;
    TColor SkinInactive = 0xF0EAAA, SkinInactiveText = clWindowText;

    // Behind the rows: the skin's content colour on light looks (white in
    // the native look), the window colour on dark ones.
    TColor Background = clWhite;
    // The title row and indicator a grid draws itself (default look, skins).
    TColor Header = 0xF6EEE9;
    // The native look's own drawing of headers: fill and frame.
    TColor HeaderFill = 0xF5E9E4;
    TColor HeaderFrame = clSilver;
};

const TLineGridLook& LineGridLook();
void SetLineGridLook(const TLineGridLook& look);
