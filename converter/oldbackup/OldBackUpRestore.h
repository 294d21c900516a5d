#pragma once
// Restores a backup file of an old book (a container of the kind
// "VantorBackUp_100 ") into an old book folder, registers the folder under
// the container's name (or a new one) and opens it in the old-book module.
//
// A restore never leaves a half-written folder: the container is unpacked
// into a hidden folder beside the target (started from the target's files
// when it replaces a registered book), which then takes the target's place
// in one exchange. Before a registered folder is replaced, its files are
// copied to a time-stamped sibling, which stays on disk.
#include <QString>

#include <functional>
#include <optional>

class TBackUp;
class TBDEDatMod;

namespace zk::conv {

// The container values of an old backup.
struct OldBackUpValues {
    static QString DataKind();        // "VantorBackUp_100 " (one trailing blank)
    static QString BackUpId();        // "BackUp"
    static QString DataName();        // "DataBase"
    static constexpr int CompressLevel = 2;
    static QString DefaultFileName();  // "ZumiBackUp.zbk"
    static QString TemplateFileName(); // "NewZumiVantor.zbk"
};
// A container set up with those values (zlib).
void SetOldBackUpValues(TBackUp& container);

class TOldBackUpRestorer {
public:
    explicit TOldBackUpRestorer(TBDEDatMod& dm);

    // The file the dialog shows first: the open book's note of its last
    // backup, or the store's, by default on the desktop.
    QString InitialFileName();
    // Restores `fileName`; afterwards the restored book is open when it
    // succeeded, else the book open before is open again. True on success.
    bool Restore(const QString& fileName);

    // The container's before-write event.
    void BeforeWriteRestore(const QString& backUpId, QString& dataName, bool& canContinue);
    // Asks for a name under which the book is registered and makes its
    // folder under the data place; false when none was given or made.
    bool AskNewName(QString& dataName);

    // The text query (caption, prompt, text to start with); nullopt when
    // cancelled. The dialog installs a window; tests script it.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& text)> OnInputQuery;
    // The moment of the safety copy's name (tests fix it).
    std::function<QString()> Now;

    QString FBackUpOldDir;     // the safety copy of a replaced folder; empty when none
    bool FDataNameChanged = false;
    QString FRestoreDir;       // where the book is restored

private:
    TBDEDatMod& FDM;
    TBackUp* FContainer = nullptr;  // during Restore
    QString FStaging;               // the folder the container writes into
};

// Unpacks the template old book shipped with the program (beside it, or in
// the installed data folder) into `targetFolder`; false when the template
// is missing or cannot be restored.
bool RestoreTemplateBook(const QString& targetFolder);
bool RestoreTemplateBook(const QString& targetFolder, const QString& programFolder);

// Puts the complete folder `staging` in the place of `target` in one step
// (a missing target is simply replaced); the target's old files go. Raises
// when it cannot; the target is then as it was.
void PutFolderInPlace(const QString& staging, const QString& target);

// Restores `container` into `target` through a staging folder beside it
// (started from the target's files when `keepTargetFiles`) that takes the
// target's place when complete. The container's result; an exception
// leaves the target as it was and is passed on.
bool RestoreIntoFolder(TBackUp& container, const QString& target, bool keepTargetFiles);

}  // namespace zk::conv
