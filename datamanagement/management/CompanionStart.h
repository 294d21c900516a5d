#pragma once
// Handing over to a companion program: the old-data converter or the
// smartphone sync. The account book ends afterwards, so the companion has
// the book to itself.
#include <QString>

#include <functional>

enum class TCompanion { Converter, DataSync };

struct TCompanionStart {
    // Where the program files lie; empty: the running program's folder.
    QString ProgramFolder;
    // Ends the account book; empty: the main window closes (its normal
    // shut-down follows), or the application quits when there is none.
    std::function<void()> Terminate;
};

// The program file of a companion ("ZumiDataConverter", "ZumiDataSync").
QString CompanionFileName(TCompanion kind);
// The channel a running companion listens on: its main window's class name.
QString CompanionChannelName(TCompanion kind);

// Ends the account book: the main window closes (its normal shut-down
// follows), or the application quits when there is none. Queued.
void EndAccountBook();

// Missing program: a message, false. The user declines: false. A running
// companion is brought to the front; otherwise the program is started with
// "/E" in its folder, and a start that fails shows the error and answers
// false. In both good cases the account book ends: true.
bool ExecCompanion(TCompanion kind, const TCompanionStart& start = {});
