/*
 * Spreads a few base colours over the roles of a grid: some slots copy an argument, the others
 * blend two colours channel by channel, so the result depends on the arguments alone. Weekend rows
 * keep 200/255 of their row colour and lean to light red (0xEEEEFF, red being the low byte) on
 * Sundays and light blue (0xFFEEEE) on Saturdays.
 */
#include "GridColorSet.h"

// Even comes before odd here, and the colours share one type, so swapped arguments still compile.
TGridColorSet MakeGridlColor(quint32 fix, quint32 fixEnd, quint32 fixFont, quint32 fixGridLine, quint32 even,
                             quint32 odd, quint32 font, quint32 gridLine, quint32 selected, quint32 selectedEnd,
                             quint32 selectedFont, quint32 offSelected, quint32 offSelectedEnd,
                             quint32 offSelectedFont, bool whiteFixFont)
{
    // Starts at zero, which is black; a role added to the enum stays black until it gets its own
    // set() line.
    TGridColorSet c{};
    auto set = [&c](GridColorRole role, quint32 value) { c[std::size_t(role)] = value; };
    using R = GridColorRole;
    set(R::Fix, fix);
    set(R::FixOdd, fix);
    set(R::FixEven, fix);
    set(R::FixEnd, fixEnd);
    const quint32 headerFont = whiteFixFont ? clWhite : fixFont;
    set(R::FixFont, headerFont);
    set(R::BunruiFont, headerFont);
    // A light header text sits on a dark header: its hot colour goes darker.
    set(R::FixHotTrack, whiteFixFont ? BlendColor(fix, clBlack, 70) : BlendColor(fix, clWhite, 10));
    set(R::FixGridLine, fixGridLine);
    set(R::FixBunrui, BlendColor(fix, odd, 160));
    set(R::Bunrui, BlendColor(even, fix, 160));
    set(R::Odd, odd);
    set(R::Even, even);
    set(R::OddSunday, BlendColor(odd, 0xEEEEFF, 200));
    set(R::OddSaturday, BlendColor(odd, 0xFFEEEE, 200));
    set(R::EvenSunday, BlendColor(even, 0xEEEEFF, 200));
    set(R::EvenSaturday, BlendColor(even, 0xFFEEEE, 200));
    set(R::Font, font);
    set(R::GridLine, gridLine);
    set(R::SelectedColor, selected);
    set(R::SelectedEndColor, selectedEnd);
    set(R::SelectedFontColor, selectedFont);
    set(R::OffSelectedColor, offSelected);
    set(R::OffSelectedEndColor, offSelectedEnd);
    set(R::OffSelectedFontColor, offSelectedFont);
    return c;
}
