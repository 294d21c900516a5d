#pragma once
// The overview list's banded record: which field sits in which band and row,
// how many lines each takes by the fields the book uses, and the widths.
#include "BandLayout.h"

#include <QFontMetrics>

struct TUseField;

// The record's bands for the fields in use (the ssNon entry of the book's
// field usage) and account management. Widths are left at their defaults.
TBandLayout ItiranBandLayout(const TUseField& Use, bool KouzaUse);
// Each column as wide as its caption or sample text with one blank; the
// category, shop, person and card-month columns then 1.2 times as wide and
// the item 1.4 times (fractions dropped).
void ItiranBandWidths(TBandLayout& Layout, const QFontMetrics& Metrics);
