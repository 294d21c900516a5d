#pragma once
// Which class makes the screen of a kind. Each screen's subsystem registers
// its class at start; until it does, kinds 1 to 13 get a plain page saying
// the screen is not built yet. Other kinds have no class.
#include <functional>

class QWidget;
class TCommonFrameForm;

// (owner, MDI child) -> a new screen, not yet through CreateForm.
using TFrameFactory = std::function<TCommonFrameForm*(QWidget* owner, bool mdiChild)>;

void RegisterFrameClass(int kind, TFrameFactory factory);
void UnregisterFrameClass(int kind);
// The registered class, else the not-built page for 1..13; empty otherwise.
TFrameFactory GetFrameClass(int kind);
// A class of the screen's own subsystem is registered.
bool FrameClassRegistered(int kind);
