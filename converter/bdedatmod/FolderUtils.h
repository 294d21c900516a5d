#pragma once
// Folder operations of the old-book module, on QDir. None asks anything
// except CheckWritableFolder, which reports its failure.
#include <QString>

enum class TSpecialFolder { Documents, Desktop };

// The user's documents or desktop folder.
QString GetSpecialFolderPath(TSpecialFolder folder);
// The user's own temporary folder: "zumi-<user id>" in the system's
// temporary folder, made with mode 0700 when missing. The system folder is
// shared by every user, and the work folder made in it holds a copy of a
// book. Empty when the folder cannot be made or belongs to someone else.
QString GetTempFolder();

// Copies the files of `source` (a folder; its subfolders are not copied)
// into `target`, which is created when missing; files there are replaced.
// False when any file could not be copied.
bool CopyFolderFiles(const QString& source, const QString& target);
// Removes a folder with everything in it. Without `quiet` a failure is
// reported as an error; True when the folder is gone.
bool DeleteFolder(const QString& path, bool quiet);
// Makes the folder (with its parents) when missing and checks that a file
// can be made in it; reports a failure as an error and answers False.
bool CheckWritableFolder(const QString& folder);
// The lock files of the old database engine.
bool IsParadoxLockFile(const QString& fileName);
// Deletes those lock files in the folder when present.
void RemoveParadoxLockFiles(const QString& folder);
void SleepMs(int milliseconds);

// Whether two paths name the same folder (letter case and trailing
// separators aside).
bool SameFolder(const QString& a, const QString& b);
