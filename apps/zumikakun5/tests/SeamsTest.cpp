// The account book as its run wires it: every service its windows call is
// installed, so that no command can end in a "not built in" message; one
// that is not makes the start a programming error naming it.
#include "AccountBookProgram.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "MainForm.h"
#include "Resources.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(AccountBookSeams, TheRunInstallsEveryServiceAndAMissingOneStopsTheStart)
{
    zk::resources::init();
    TAccountBook book;
    EXPECT_EQ(MissingAccountBookSeams(book.DatMod(), book.MainForm()), QStringList());
    EXPECT_NO_THROW(CheckAccountBookSeams(book.DatMod(), book.MainForm()));

    book.DatMod().Services().RunAutoBackUp = {};
    book.MainForm().Services().CreateMemo = {};
    try {
        CheckAccountBookSeams(book.DatMod(), book.MainForm());
        ADD_FAILURE() << "no error for two missing services";
    } catch (const zk::EMissingSeam& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("RunAutoBackUp"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("CreateMemo"))) << e.message().toStdString();
    }
}

}  // namespace
