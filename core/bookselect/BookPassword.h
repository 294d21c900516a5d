#pragma once
// Setting, changing and removing the password of the open book.
//
// The password lives only in the book's own SETTING table ("User"/
// "Password"), so it travels with the book file and its backups. It never
// reaches a log, a message or the per-user settings file.
#include <QString>

class TDatMod;

namespace BookPasswordText {
inline const QString Current = QStringLiteral("現在のパスワードを入力してください。");
inline const QString New = QStringLiteral("新しいパスワードを入力してください。\r半角英数だけです。(空欄で解除)");
inline const QString Again = QStringLiteral("もう一度新しいパスワードを入力してください。");
inline const QString Mismatch = QStringLiteral("新しいパスワードが間違っています。\rもう一度最初から初めてください。");
inline const QString Done = QStringLiteral("以前の別のパスワードが必要です。");
}  // namespace BookPasswordText

// The set-or-change procedure, for a connected book (otherwise it does
// nothing and answers false): logs out (with the
// automatic backup), logs in again asking the current password when there
// is one, then asks the new one twice through the data module's password
// asker. Equal entries are stored (an empty one removes the protection);
// different ones are refused with a message and nothing is stored. A failed
// or cancelled login leaves the book closed; a cancel at a new-password
// prompt leaves it open and unchanged. Returns true when a password was
// stored. A failure to store it is thrown to the caller's command; the book
// stays logged in.
bool ChangeDataPassword(TDatMod& dm);
