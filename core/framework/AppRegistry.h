#pragma once
// The application's per-user settings: the one settings store all three
// programs open on the same key (so they share one file), the names of the
// values the book core owns there, the folder for new books and the file-name
// rule for names made from book names. The book list itself is TBookList
// (BookList.h); window places are FormPlacement.h. Main thread only.
#include "MyRegistryIniFile.h"
#include "SecretStore.h"

#include <QString>

// The registry key of the suite; its store is
// "<GenericConfigLocation>/Rindel/ZumiVantor4.ini" (~/.config/... by default).
inline const QString ZumikaRegistryKey = QStringLiteral("\\Software\\Rindel\\ZumiVantor4");

// Sections and value names owned by the book core.
namespace RegKeys {
// Book name -> connection string, one value per registered book.
inline const QString DataBaseList = QStringLiteral("DataBaseList");
inline const QString CurrentData = QStringLiteral("CurrentData");
inline const QString Current = QStringLiteral("Current");      // the book opened last
inline const QString DataPlace = QStringLiteral("DataPlace");  // the folder for new books
inline const QString Common = QStringLiteral("Common");
inline const QString YokoMove = QStringLiteral("YokoMove");  // Boolean: entry moves across before down
inline const QString SelecterYokoMove = QStringLiteral("SelecterYokoMove");
inline const QString AllBtnShow = QStringLiteral("AllBtnShow");  // Boolean: show the additional buttons
inline const QString MainForm = QStringLiteral("MainForm");
inline const QString DataOpenNodes = QStringLiteral("DataOpenNodes");
// A window's section, named after the window.
inline const QString Top = QStringLiteral("Top");
inline const QString Left = QStringLiteral("Left");
inline const QString Width = QStringLiteral("Width");
inline const QString Height = QStringLiteral("Height");
inline const QString Maximized = QStringLiteral("Maximized");
}  // namespace RegKeys

// The book name the chooser preselects when no book was opened yet.
inline const QString DefaultCurrentDataName = QStringLiteral("Default");

// The global settings object on ZumikaRegistryKey, made on first use and kept
// to the end of the program. Throws ERegistryException when the config
// folder cannot be created.
TMyRegistryIniFile& AppSettings();

// The desktop's secret store, where server books' passwords are kept
// (service "ZumiVantor4").
ISecretStore& AppSecretStore();

// The folder "ZumikaDB" in the user's Documents folder (no trailing "/").
QString DefaultDataPlace();
// "CurrentData"/"DataPlace", read with DefaultDataPlace() as the default
// (written on first read); an empty stored value also gives the default.
// The folder itself is not created here.
QString ReadDataPlace(TMyRegistryIniFile& Settings);
// ReadDataPlace on a store of its own, opened and closed around the read.
QString GetDataPlace();

// "CurrentData"/"Current", the book opened last ("Default" on first read).
QString ReadCurrentDataName(TMyRegistryIniFile& Settings);
void WriteCurrentDataName(TMyRegistryIniFile& Settings, const QString& Name);

// The name with every blank, control character and every character a file
// name may not hold on Windows or on FAT media (\ / : * ? " < > |) replaced
// by "_". Backups travel to USB sticks and Windows machines, so the stricter
// rule is kept here too.
QString MakeSafeFileName(const QString& Name);
