#pragma once
// The scheduled lines whose day has come, turned into ordinary lines in an
// entry model, for the posting window shown at start-up.
#include <QDate>

class TMeisaiDatMod;

// Opens the model's lines (pending edits dropped) with every live scheduled
// line dated up to `today`, in date and line order, with the joined names,
// and edits each to posted. Nothing is saved: the model's save writes them.
// The model's data style should be dsAutoRegister. Answers the lines' count.
int SetReserveData(TMeisaiDatMod& mod, const QDate& today);

// Drops the edits and shows the lines again as they stand in the book
// (still scheduled).
void CancelReserveData(TMeisaiDatMod& mod);
