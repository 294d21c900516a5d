#pragma once
// The converter's module for one old book (versions 2 and 3 of the account
// book: sixteen Paradox tables, the settings file "ZumiVantorData.ini" and
// the memo "MemoRandum.txt" in one folder).
//
// The user's folder is only ever read. Each login copies its files afresh
// into the work folder (the engine's lock files left out) and everything
// after that, the maintenance, the settings file's default writes and every
// read, works on that copy; logout removes it. The work folder is the
// user's own (mode 0700) inside the user's temporary folder, because it
// holds a copy of the book; each running converter has its own copy there,
// and a copy whose converter died goes at the next login.
//
// Table passwords: every encrypted table must be opened by a text typed in
// this login; the prompt asks again until one does or the user cancels.
//
// Everything the module asks goes through the prompt (Prompt.h) and the
// folder question OnBrowseFolder; no window is made here.
#include "BDETable.h"
#include "MyMemIniFile.h"
#include "MyRegistryIniFile.h"

#include "DefineUnit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The user cancelled the password prompt.
class EPasswordCanceled : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// The book's data level is one this program does not raise (yet).
class EOldDataLevel : public zk::Exception {
public:
    using zk::Exception::Exception;
};

class TBDEDatMod {
public:
    // The settings store's key of the old books.
    static constexpr const char* RegistryKey = "\\Software\\Rindel\\ZumiVantor";

    TBDEDatMod();   // DatModCreate
    ~TBDEDatMod();  // DatModDestroy
    TBDEDatMod(const TBDEDatMod&) = delete;
    TBDEDatMod& operator=(const TBDEDatMod&) = delete;

    // Points the module at a book folder after checking it (the folder and,
    // unless inNoFileCheck, every table file); offers to correct a wrong
    // folder. inDBaseDir comes back changed when the user corrected it and
    // chose to keep the correction. True when the book can be logged in.
    bool SetDataBaseDir(const QString& inDataName, QString& inDBaseDir, bool inNoFileCheck);
    // Opens the book pointed at: copy, password, maintenance, tables. True
    // when the tables are open.
    bool LogIn();
    // Closes the book and removes its copy.
    void LogOut(bool inAutoBackUp = false);
    void CloseDataSet(bool inRemovePassword);
    void OpenDataSet(bool inExclusive);
    // Reads "AutoInc.db", which makes the password prompt appear when the
    // book is protected; False when it cannot be opened.
    bool TryOpenTable();
    // The maintenance before the tables open: removes the index and other
    // family files of every table, raises the book's data level
    // (UpdateOldData), checks the category codes and writes the primary
    // indexes again. True when it got through.
    bool AlterTableReMakeIndexs(const QString& inTargetDir);

    // Record numbers from "AutoInc.db" (20 tries, 50 ms apart).
    int GetAutoIncNo(const QString& inTableName);
    void SetAutoIncNo(const QString& inTableName, int inMaxNo);
    // The journal numbers used more than once (FDupList, FSiwakeMaxNo).
    void SetDupList();
    // The default folder for new old books.
    QString GetDataPlace();

    // Defaults of new old-format rows.
    void SetHimokuDefault(TBDETable& table, int row, TSyuSiIdo inSyuSiIdo);
    void SetMasterTblDefault(TBDETable& table, int row);

    // Raises the book to the last data level; installed by the upgrader.
    // Without it a book below the last level is refused (EOldDataLevel).
    std::function<void(TBDEDatMod&)> OnUpdateOldData;
    // Asks for a folder (caption, folder to start in); nullopt when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& start)> OnBrowseFolder;

    // The tables in component order, and by file name.
    std::vector<std::unique_ptr<TBDETable>>& Tables() { return FTables; }
    TBDETable& Table(const QString& fileName);
    TBDETable& AutoIncTbl() { return Table(QStringLiteral("AutoInc.db")); }
    TBDETable& MasterTbl() { return Table(QStringLiteral("Master.DB")); }
    TBDETable& HimokuTbl() { return Table(QStringLiteral("Himoku.db")); }

    TMyRegistryIniFile& Registry() { return FRegistry; }
    // The open book's settings file (in the copy); nullptr while closed.
    TMyMemIniFile* IniFile() { return FIniFile.get(); }
    // Opens the settings file when it is not open.
    TMyMemIniFile& OpenIniFile();
    void CloseIniFile();

    // Asks for the password of a table protected by `encryption` until a
    // text typed in this login opens it; raises EPasswordCanceled.
    void RequirePassword(quint32 encryption);

    // The first-version import fills an old-format book it has just made:
    // that book is worked on in place, not on a copy. Only while no book is
    // open.
    void SetWorkInPlace(bool inPlace);
    bool WorkInPlace() const { return FWorkInPlace; }
    // Whether a login stores the book as the one opened last ("Current");
    // a book still being made is not one to open at the next start.
    void SetRememberLogin(bool remember) { FRememberLogin = remember; }

    const QString& WorkFolder() const { return FWorkFolder; }
    // The copy of the book that the tables are read from (the book itself
    // when worked on in place).
    const QString& WorkDataBaseDir() const { return FWorkDataBaseDir; }

    // The module's state (names as the old program had them).
    QString FCurrentDataBaseDir;
    QString FCurrentDataName;
    bool FDataChanged = false;
    bool FBDEOpened = false;
    bool FDataBaseOpened = false;
    bool FPassWordCanceled = false;
    bool FAutoIncStop = false;
    QString FPassword;
    QList<int> FDupList;
    int FSiwakeMaxNo = 0;

private:
    friend class TBDETable;
    bool PrepareWorkFolder();
    bool TryWorkFolder(const QString& folder);
    bool MakeWorkCopy();
    void RemoveWorkCopy();
    void RemoveDeadCopies();
    void UpdateOldData();
    void AfterLogIn();
    void RefreshAfterChanges();
    int NumberLoop(const QString& inTableName, std::optional<int> inMaxNo);
    std::optional<QString> BrowseFolder(const QString& caption, const QString& start);

    TMyRegistryIniFile FRegistry;
    std::vector<std::unique_ptr<TBDETable>> FTables;
    std::unique_ptr<TMyMemIniFile> FIniFile;
    QString FWorkFolder;
    bool FWorkFolderPrepared = false;
    bool FWorkInPlace = false;
    bool FRememberLogin = true;
    QString FWorkDataBaseDir;
    QStringList FSessionPasswords;
    QString FPasswordPrompt;
    bool FLevelRefused = false;
};
