#pragma once
// Fills the entry screens' slots for the windows that live elsewhere in the
// program: the input assistant, the day panel with the diary and the prepaid
// purchase dialog; and sends the expense table's budget pace to the main
// window's tab pictures.
class IDeruSelecter;
class TFormSelecter;

void InstallEntryScreenCompanions();
// The entry screens' view of an assistant window (null for none); one per window.
IDeruSelecter* DeruSelecterOf(TFormSelecter* form);
