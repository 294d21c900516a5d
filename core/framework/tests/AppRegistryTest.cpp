/*
 * Checks how a book name becomes a file name, and how the data folder and the current book's name
 * go to and from a settings file. Each settings test makes its own ini file in a temporary folder,
 * so the tests share nothing. Within a test the order counts: the first read of the data folder
 * stores the default, and later steps change that entry.
 */
#include "AppRegistry.h"

#include "TestSupport.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(MakeSafeFileName, BlanksAndForbiddenCharactersBecomeUnderscores)
{
    // Blanks, the full-width one included, and forbidden characters are replaced one for one;
    // dots, brackets and kanji stay, and an empty name stays empty.
    const struct {
        QString name, expected;
    } cases[] = {
        {"家計簿", "家計簿"},
        {"わが家 2024", "わが家_2024"},
        {"全角　空白", "全角_空白"},
        {"tab\there\nand line", "tab_here_and_line"},
        {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"2024.家計簿(1)", "2024.家計簿(1)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeSafeFileName(c.name), c.expected) << c.name.toStdString();
}

TEST(DataPlace, ZumikaDBInDocumentsUnlessAFolderIsStored)
{
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(DefaultDataPlace(), documents + "/ZumikaDB");

    EXPECT_EQ(ReadDataPlace(settings), DefaultDataPlace());
    EXPECT_EQ(settings.ReadString("CurrentData", "DataPlace", "missing"), DefaultDataPlace()) << "written on first read";

    // A stored empty string counts as nothing stored.
    settings.SetData("CurrentData", "DataPlace", QString());
    EXPECT_EQ(ReadDataPlace(settings), DefaultDataPlace());
    settings.SetData("CurrentData", "DataPlace", QString("/data/家計簿"));
    EXPECT_EQ(ReadDataPlace(settings), "/data/家計簿");
}

TEST(CurrentData, DefaultUntilABookIsOpened)
{
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    EXPECT_EQ(ReadCurrentDataName(settings), "Default");
    WriteCurrentDataName(settings, "わが家");
    EXPECT_EQ(ReadCurrentDataName(settings), "わが家");
    EXPECT_EQ(settings.ReadString("currentdata", "current", {}), "わが家");
}

}  // namespace
