#pragma once
// Binds the shared editors to the main data module: the pick lists run the
// data module's statements on the open book and look typed names up in it,
// and after each settings load the editors take the book's decimals and
// its credit cards and categories.
#include "EditMod.h"

#include <vector>

class TDatMod;

// The statements, their runner and the name look-ups of the open book.
TEditModSources MakeEditModSources(TDatMod& dm);
// Every row of HIMOKU, deleted ones included, ordered by code.
std::vector<TEditModHimokuRow> LoadEditModHimokuRows(TDatMod& dm);
// SetFormat and SetDataSet from the open book. When the rows cannot be read
// the lists are emptied (never the last book's) and the error passes on.
void RebindEditMod(TEditMod& editMod, TDatMod& dm);
// Once at start, after the data module and the look resources: the sources
// and colours, and the rebind after every settings load of the data module
// (at once too when a book is open already), and the card list dropped
// when the book is closed. The data module's rebuild and close hooks are
// taken; the binding ends when the edit module is gone.
void BindEditMod(TEditMod& editMod, TDatMod& dm, const TEditModColors& colors = {});
