#pragma once
// Fills the entry screens' slots for the windows that live elsewhere in the
// program: the input assistant, the day panel with the diary and the prepaid
// purchase dialog.
class IDeruSelecter;
class TFormSelecter;

void InstallEntryScreenCompanions();
// The entry screens' view of an assistant window (null for none); one per window.
IDeruSelecter* DeruSelecterOf(TFormSelecter* form);
