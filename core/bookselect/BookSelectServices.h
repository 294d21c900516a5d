#pragma once
// The book dialogs as the data module and the management screen reach them.
#include <QString>

class QWidget;
class TDatMod;

// Installs the chooser (RunBookChooser, simple mode) and the password dialog
// (AskBookPassword) as the data module's services. The password dialog is
// made on first need, kept for the rest of the run and goes with the data
// module. The chooser is owned by `owner` while that window is shown;
// before (at program start) it stands alone with its own taskbar button.
void InstallBookSelectServices(TDatMod& dm, QWidget* owner);

// "他の家計簿を開く": the chooser in simple mode. True when a book was opened.
bool OpenOtherBook(TDatMod& dm, QWidget* owner);
// "家計簿のリストを編集": the chooser in detailed mode. True when a book was opened.
bool EditBookList(TDatMod& dm, QWidget* owner);
// "パスワードの設定・変更する": ChangeDataPassword, a failure to store the
// password shown to the user (the book stays logged in).
void SetBookPassword(TDatMod& dm);
