#pragma once
// When each action of the sync program's main window may run. The window
// gathers what the rules look at and applies the answer; the rules need no
// window, so they are checked as a table.
struct TSyncActionInputs {
    bool busy = false;             // a request or an exchange is under way
    bool adapterChosen = false;    // an entry of the adapter list is selected
    bool switchChecked = false;    // the link switch is on
    bool hasCandidates = false;    // the candidate list has entries
    bool managerEnabled = false;   // the link searches or is connected
    bool linkIdle = true;          // the link is off (no search, no phone)
    bool connected = false;        // a phone is connected
    bool versionOk = false;        // the phone's sync version fits
    bool smDirectDb = false;       // a phone book received for a look exists
    bool fileDirectDb = false;     // a phone book file opened directly exists
};

struct TSyncActionEnables {
    bool Enabled = false;
    bool Connect = false;
    bool Refresh = false;
    bool NewPcToSm = false;
    bool Merge = false;
    bool ReceiveDirectOpen = false;
    bool SendDirectData = false;
    bool ReceiveFileSave = false;
    bool SendLoadFile = false;
    bool SaveSmData = false;
    bool MergeFile = false;
    bool FileDirect = false;
    bool SaveToSmFile = false;
    bool Settei = false;
    bool KillZumika = false;  // never: the wait window offers the forced end
};

// While busy every action of the main list waits.
TSyncActionEnables SyncActionEnables(const TSyncActionInputs& in);
