#pragma once
// The account book's way to the old-data converter: the program file
// "ZumiDataConverter" beside the account book; a converter that runs is
// brought forward through its instance channel, otherwise it is started with
// the switch "/E" (so that it starts the account book again when it closes);
// then the account book ends.
#include <QString>
#include <QStringList>

#include <functional>

class TDatMod;

// The converter's names, shared with its program.
inline const QString ConverterProgramName = QStringLiteral("ZumiDataConverter");
inline const QString ConverterMutexName = QStringLiteral("ZumiDataConverter_EX_Mutex");
inline const QString ConverterWindowClass = QStringLiteral("TZumiDataConverterMainForm");

struct TDataConverterLaunch {
    QString ProgramFolder;  // with a trailing "/"
    // Brings a running converter forward; false when none answers.
    std::function<bool()> ActivateRunning;
    // Starts program with arguments in folder; false when it could not start.
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)> Start;
    // Ends the account book.
    std::function<void()> Terminate;
};
// The desktop's ways: the instance channel, a detached process, the event loop's end.
TDataConverterLaunch DefaultDataConverterLaunch();

// True when the converter came forward or started and the account book ends.
bool ExecDataConverter(const TDataConverterLaunch& launch);

// Installs it as the data module's converter service.
void InstallDataConverterService(TDatMod& DatMod);
