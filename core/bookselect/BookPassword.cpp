/*
 * Replaces the open book's password by closing the book, logging in afresh under the current
 * password, and only then asking for the new one twice. Each prompt's text is set in the data
 * module before the step that asks.
 */
#include "BookPassword.h"

#include "DatMod.h"
#include "Prompt.h"

bool ChangeDataPassword(TDatMod& dm)
{
    // Without an open book a login would reach whichever book was open last.
    if (!dm.DataBaseConnected()) return false;
    dm.LogOut(true, false);
    dm.SetPasswordMessage(BookPasswordText::Current);
    if (!dm.LogIn(false)) return false;

    dm.SetPasswordMessage(BookPasswordText::New);
    const std::optional<QString> first = dm.AskPassWord(dm.PasswordMessage());
    // Only a missing value means cancel; an empty string is a real entry and goes on to the
    // comparison.
    if (!first) return false;
    dm.SetPasswordMessage(BookPasswordText::Again);
    const std::optional<QString> second = dm.AskPassWord(dm.PasswordMessage());
    if (!second) return false;

    if (*first != *second) {
        zk::showError(BookPasswordText::Mismatch);
        return false;
    }
    dm.SaveDataPassword(*first);
    dm.SetPasswordMessage(BookPasswordText::Done);
    return true;
}
