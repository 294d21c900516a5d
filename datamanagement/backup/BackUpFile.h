#pragma once
// A book backup: one container file (".zfk") holding the engine's dump of
// the book with the book's connection string (without a password) and the
// entry settings, and the automatic backup that keeps numbered generations
// of the open book in a folder at every log-out and program end.
#include <QString>
#include <QStringList>

class TDatMod;

namespace BackUpKeys {
inline const QString Section = QStringLiteral("BackUp");
inline const QString AutoBackUpCount = QStringLiteral("AutoBackUpCount");
inline const QString BackUpPlace = QStringLiteral("BackUpPlace");
inline const QString BackUpFileName = QStringLiteral("BackUpFileName");
}  // namespace BackUpKeys

// The container's kind; a container of another kind is refused.
inline const QString BookBackUpDataKind = QStringLiteral("VantorBackUp_400");
inline const int DefaultAutoBackUpCount = 10;

// The entry settings a backup carries, as the container stores them.
struct TBackUpInputSettings {
    bool CodeInput = false;
    bool YokoMove = false;
    bool AppendLeft = false;
    int Kakikata = 1;
    bool SelecterYokoMove = false;
    bool SelecterShowTree = true;
    // The program's current ones.
    static TBackUpInputSettings Current();
    // The option lines ("CodeInput=-1", ...).
    QStringList Options() const;
    // Read back from a container's lines; missing ones keep their defaults.
    static TBackUpInputSettings FromOptions(const QStringList& lines);
    // Into the registry section "Common".
    void Store() const;
};

// The connection string as the container carries it: the book list's form
// without the "Password" entry.
QString ContainerConnectionString(const QString& ConnectionString);
// A value of a container's "name=value" lines; empty when missing.
QString OptionValue(const QStringList& lines, const QString& name);

// The desktop folder, or the home folder where there is none.
QString DesktopFolder();
// "BackUp"/"BackUpPlace"; when empty, "ZumiAutoBackUp" in the user's local
// application-data folder.
QString GetAutoBackUpPlace();
// "BackUp"/"AutoBackUpCount" (written with 10 on first read).
int AutoBackUpCount();

// Writes the container BackUpFile holding DumpFile. True when written; then,
// unless Quiet, says "終了しました。" and keeps the file in "BackUp"/
// "BackUpFileName". False when the user refused a question; failures raise.
// Safe on a worker thread (questions go to the main thread); Settings must
// be read on the main thread beforehand.
bool SaveBackUpFile(const QString& DataName, const QString& ConnectionString, const QString& BackUpFile,
                    bool Quiet, const QString& DumpFile, const TBackUpInputSettings& Settings);

// The base name of a book's generations: the name made file-safe; when that
// is no usable file name (empty, only dots, too long), "ずみか君AutoBackUp" and
// today's date as "yyyyMMdd".
QString AutoBackUpBaseName(const QString& DataName);
// "<base>_<n>.zfk".
QString AutoBackUpFileName(const QString& Base, int Generation);
// Shifts the generations: generation count is dropped, k becomes k + 1, and
// NewFile (complete, in the folder) becomes generation 1. Every rename
// replaces its target in one step, so a kill leaves complete containers in
// their order.
void RotateAutoBackUpFiles(const QString& Folder, const QString& Base, int Count, const QString& NewFile);
// One automatic backup (any thread but the main one waits): nothing for a
// count of 0; the dump and the container are written completely first,
// under a passing name in the folder, and only then rotated in. Raises on
// failure, with every generation as it was.
void DoAutoBackUpFile(const QString& Folder, const QString& DataName, const QString& ConnectionString, int Count,
                      const TBackUpInputSettings& Settings);
// DoAutoBackUpFile on the wait window's worker; raises
// "自動バックアップできませんでした。" (with the cause) when it failed.
bool AutoBackUpExecute(const QString& Folder, const QString& DataName, const QString& ConnectionString, int Count);
// The data module's automatic backup: the count and folder from the
// settings, then AutoBackUpExecute; a failure shows the caption note
// "自動バックアップ失敗" and the main window's label for 2000 ms, and the
// error itself when ShowErrors.
void RunAutoBackUp(const QString& DataName, const QString& ConnectionString, bool ShowErrors);

// Installs RunAutoBackUp as the data module's service.
void InstallBackUpServices(TDatMod& DatMod);
