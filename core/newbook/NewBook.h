#pragma once
// Creating a book in one flow: the wizard asks for the book's name, file and
// entry options; on "実行" a creation function makes the database (or copies
// one), and the book is registered in the per-user book list as the current
// one. The rules (default name, checks, registration) live here, apart from
// the widgets, so they run without a window.
#include "CreateDatMod.h"
#include "DefineUnit.h"
#include "MyRegistryIniFile.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Why a book is being made.
enum TNewDatatype {
    ndStart = 0,    // first start: the wizard begins with the choice of new book or old data
    ndNewData = 1,  // a new book from the new-book dialog
    ndCopy = 2,     // a copy of a registered book
    ndConvert = 3,  // a book made by the old-data converter
};

// Makes the book file: (file, user, password, format, options) -> true when
// the file is ready. May raise; false is a silent abort (the user declined).
using TFuncNewDB = std::function<bool(const QString& NewDB, const QString& UserId, const QString& Password,
                                      TOdsVersion OdsVersion, const TNewDBOption& NewDBOption)>;

// What the wizard calls on "実行" with the checked name, file and options:
// true when the book was made and registered (the wizard then closes with
// OK); false keeps the wizard open. May raise.
using TProcNewDBOption =
    std::function<bool(const QString& Name, const QString& File, const TNewDBOption& Options)>;

// Modal results of the wizard and the new-book dialog.
inline constexpr int mrOK = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrOldData = 8;  // the user chose to read the data of an older version

// ".ib" for an InterBase-form book, ".fdb" otherwise.
QString NewBookExtension(bool InterBase);

// What the name rules look at: the folder for new books and the registered
// books, read from the settings.
struct TNewDataContext {
    QString DataPlace;       // the folder for new books (no trailing "/"); may be empty
    bool InterBase = false;  // the new book is an InterBase-form book
    QStringList BookNames;   // registered names
    QStringList BookFiles;   // database file of each registered book, as stored
};
TNewDataContext ReadNewDataContext(TMyRegistryIniFile& Settings, bool InterBase);

struct TNewDataName {
    QString Name;
    QString File;
};

// The file a name gives in the data folder: the name made safe for a file
// name, with the book's extension.
QString NewDataFileFor(const TNewDataContext& Context, const QString& Name);

// The name and file the wizard proposes. A given name keeps itself and gets
// its file in the data folder. Without one: "新規家計簿" + n for the first
// n = 1, 2, ... whose name is not registered, whose file name
// "新規家計簿_" + n + extension no registered book uses (in any folder, case
// ignored) and whose file does not exist in the data folder.
TNewDataName MakeDefaultNewDataName(const TNewDataContext& Context, const QString& Name);

// The checks of the wizard's name page, in order; the message of the first
// that fails, empty when all pass. File is completed on the way: the book's
// extension when it has none, the data folder when it has no folder. With
// OnExecute a missing folder is created.
QString CheckNewDataName(const TNewDataContext& Context, const QString& Name, QString& File, bool OnExecute);

// The flow's closure: what CreateNewDataExe was called with, and the
// callback the wizard runs on "実行".
class TNewDataClosure {
public:
    TNewDataClosure(TMyRegistryIniFile& Settings, TFuncNewDB CreateNewData, TNewDatatype NewDatatype,
                    TOdsVersion OdsVersion, QString Password, QString UserId);

    // Makes the folder, calls the creation function and registers the book
    // as the current one (for the first start also the per-user entry
    // options), then says so. False, with nothing registered, when the folder
    // cannot be made or the creation function declined; its exceptions pass.
    bool Execute(const QString& Name, const QString& File, const TNewDBOption& Options);
    TProcNewDBOption Prc();

private:
    TMyRegistryIniFile& FSettings;
    TFuncNewDB FCreateNewData;
    TNewDatatype FNewDatatype;
    TOdsVersion FOdsVersion;
    QString FPassword;
    QString FUserId;
};

// Shows the wizard for the kind of book and returns its modal result (mrOK,
// mrCancel or mrOldData); on mrOK DataBaseFile and Name are the new book's.
// For the first start the wizard is a window of its own (no parent).
int ShowInputNewDataName(TMyRegistryIniFile& Settings, const QString& Name, bool InterBase,
                         const TProcNewDBOption& Prc, TNewDatatype NewDatatype, QString& DataBaseFile,
                         QString& outName, QWidget* Parent = nullptr);

// The whole flow: the wizard with the closure over the creation function.
// Name is trimmed and passed as the proposal; on mrOK Name and DataBaseFile
// are the new book's.
int CreateNewDataExe(TMyRegistryIniFile& Settings, QString& Name, QString& DataBaseFile,
                     const TFuncNewDB& CreateNewData, TNewDatatype NewDatatype, TOdsVersion OdsVersion,
                     const QString& Password, const QString& UserId, QWidget* Parent = nullptr);

// The creation function of a new empty book: the database with its initial
// data and the chosen options, under the hourglass.
bool CreateNewBookFile(const QString& NewDB, const QString& UserId, const QString& Password, TOdsVersion OdsVersion,
                       const TNewDBOption& NewDBOption);
