#pragma once
// The vocabulary of old books: the packed accounting month of the old
// journal, the old category kinds and the closing month of the open book.
#include "DefineUnit.h"

#include <array>
#include <cstdint>

// The BUNRUI value of an old category ("Himoku.db"), 0 to 23.
using THimokuBunruiBDE = std::uint8_t;
constexpr int BunruiTableBDESize = 24;
// The old category kinds by code: name, side, class (Bu1) and group (Bu2).
extern const std::array<TBunruiRec, BunruiTableBDESize> BunruiTableBDE;
// The kind of an old BUNRUI value; nullptr outside the table.
const TBunruiRec* FindBunruiBDE(int code);

// The accounting month packed into the old journal's LOOKUPNO: two-digit
// year * 10 000 000 + month * 100 000 + a part not read here. Years below 80
// are 20xx, the others 19xx. 0 (or a negative value) has no month: year and
// month become 0.
void DecodeLookupMonth(qint32 value, int& year, int& month);

// The closing month of the open old book (1 to 12, 12 = calendar year) and
// its fiscal-year shift in years, read at login and by the conversion.
namespace OldFormat {
inline int SimeTuki = 12;
inline int ShiftNendo = 0;
}  // namespace OldFormat
