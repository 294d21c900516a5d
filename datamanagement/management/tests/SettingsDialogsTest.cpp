// The decimals and the display options.
#include "KanriFixture.h"

#include "AppRegistry.h"
#include "ClientDataSet.h"
#include "CrashHarness.h"
#include "FormDecimals.h"
#include "FormDisplayOption.h"
#include "FormatSettings.h"
#include "FrameDataKanri.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>

#include <gmock/gmock.h>

#include <memory>


// Tests two dialogs that keep their values in different places: the decimals go into the SETTING
// table of the book, the display options into the user's settings file. The tests set the
// controls, call Ok() and read the values back from where they are stored, along with the
// process-wide switches they change. A crash writer stores two of the book's settings over and
// over in a second process, and after each kill the table must hold whole, single values.
class DecimalsTest : public KanriFixture {
protected:
    // Ok() changes the number of decimals for the whole process, so it is put back to 0 for the
    // tests that follow.
    void TearDown() override
    {
        FormatSettings().CurrencyDecimals = 0;
        KanriFixture::TearDown();
    }
    // Reads the table itself rather than the open data set, so it shows what reached the book;
    // empty if there is no row.
    QString stored()
    {
        return value(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' AND IDENT = 'CurrencyDecimals'"))
            .toString();
    }
};

TEST_F(DecimalsTest, StoredValueChoiceAndOk)
{
    struct Case {
        const char* stored;
        bool twoShown;
        bool chooseTwo;
        const char* written;
        int decimals;
    };
    // A stored "5" is neither of the two choices and is shown as two decimals; an OK then replaces
    // it with "2".
    const QList<Case> cases = {{"0", false, true, "2", 2}, {"2", true, false, "0", 0}, {"5", true, true, "2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Works whether or not an earlier case has left a row for this setting.
        sql(QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('State', "
                           "'CurrencyDecimals', :V) MATCHING (SECTION, IDENT)"),
            {{QStringLiteral("V"), QString::fromLatin1(c.stored)}});
        // The value was written behind the back of the open data set, which has to be opened again
        // before the dialog can read it.
        dm.SettingTbl().Close();
        dm.SettingTbl().Open();
        TFormDecimals form(dm);
        EXPECT_EQ(form.RbTwo()->isChecked(), c.twoShown);
        EXPECT_EQ(form.RbZero()->isChecked(), !c.twoShown);
        (c.chooseTwo ? form.RbTwo() : form.RbZero())->setChecked(true);
        form.Ok();
        EXPECT_EQ(stored(), QString::fromLatin1(c.written));
        EXPECT_EQ(FormatSettings().CurrencyDecimals, c.decimals);
    }
}

// ---- killed while storing the book's settings from the screen

ZK_CRASH_WRITER(BookSettings)
{
    // Registers the book file given as the first argument, so that it can be opened by name.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TDatMod dm;
    if (!dm.ConnectDataBase(QStringLiteral("わが家")) || !dm.LogIn(false))
        qFatal("the book does not open: %s", qPrintable(prompt.asked.join(u'\n')));
    std::unique_ptr<TFrameDataKanri> screen(MakeCommonForm<TFrameDataKanri>(dm, nullptr, nullptr, false));
    zk::test::CrashWriterReady();
    // Even rounds choose zero decimals and odd ones two, so each round changes the stored value.
    // The loop runs until the process is killed.
    for (int n = 0;; ++n) {
        TFormDecimals form(dm);
        (n % 2 ? form.RbTwo() : form.RbZero())->setChecked(true);
        form.Ok();
        // Switching the account management asks first; the answer is supplied anew in each round.
        prompt.answers = {zk::MsgButton::Yes};
        screen->ToggleKouzaUse();
        zk::test::CrashUnitDone();
    }
}

TEST_F(DecimalsTest, KilledWhileStoringDecimalsAndAccountManagementTheBookHoldsOneValueEach)
{
    // The test logs out so that the writer process has the book to itself.
    dm.LogOut(false, true);
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("BookSettings"), {file}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             EXPECT_TRUE(zk::test::ValidateBook(file));
                             EXPECT_THAT(column(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' "
                                                               "AND IDENT = 'CurrencyDecimals'")),
                                         ::testing::AnyOf(::testing::IsEmpty(),
                                                          ::testing::ElementsAre(QVariant(QStringLiteral("0"))),
                                                          ::testing::ElementsAre(QVariant(QStringLiteral("2")))));
                             // This setting must be there after each kill, so an empty result is
                             // not accepted.
                             EXPECT_THAT(column(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' "
                                                               "AND IDENT = 'KouzaUse'")),
                                         ::testing::AnyOf(::testing::ElementsAre(QVariant(QStringLiteral("True"))),
                                                          ::testing::ElementsAre(QVariant(QStringLiteral("False")))));
                         });
}

// ---- display options: per-user settings only

class DisplayOptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        // The mode belongs to the whole process; it is saved for TearDown() and set before the
        // dialog is built, which starts from it.
        savedMdi = MdiMode;
        MdiMode = false;
        form.reset(MakeCommonForm<TFormDisplayOption>());
        form->SetTabsHavePictures(true);
    }
    // The dialog goes first, while the mode it was built under still holds. The hint switch is
    // restored because Ok() changes it.
    void TearDown() override
    {
        form.reset();
        MdiMode = savedMdi;
        SetApplicationShowHint(true);
    }
    // Every stored per-user value, as the settings file holds them.
    QByteArray storedValues()
    {
        // The raw bytes of the file are compared, so a change to any key is noticed, not just to
        // those a test thinks of.
        QFile f(AppSettings().FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    bool savedMdi = false;
    std::unique_ptr<TFormDisplayOption> form;
};

TEST_F(DisplayOptionTest, OkStoresEveryKeyAndTheHintSwitch)
{
    form->CbxNoHint()->setChecked(true);
    form->ChkUserCellColor()->setChecked(true);
    // Replaces the colour dialog with a fixed choice; an empty optional would be the place for a
    // cancelled one.
    form->SetColorDialog([](TColor) { return std::optional<TColor>(0x123456); });
    // true picks the active colour, which is stored as SelectedColor below, while OffSelectedColor
    // keeps its default.
    form->ChangeColor(true);
    QFont diary(QStringLiteral("IPAGothic"), 14);
    form->SetFontDialog([&](const QFont&) { return std::optional<QFont>(diary); });
    form->ChangeDiaryFont();
    form->Ok();
    TMyRegistryIniFile& reg = AppSettings();
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MainForm"), QStringLiteral("NoShowHint"), false));
    // The stored key is the negative of the switch: NoShowHint true means that hints are off, and
    // this takes effect without a restart.
    EXPECT_FALSE(ApplicationShowHint());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("ViewStyle"), -1), 0);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MainForm"), QStringLiteral("ShowTabImage"), false));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("MainForm"), QStringLiteral("UserCellColor"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("SelectedColor"), 0), 0x123456);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("OffSelectedColor"), 0), 15788714);
    EXPECT_EQ(reg.ReadString(QStringLiteral("FrameDiary"), QStringLiteral("DiaryFontName"), {}), diary.family());
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("FrameDiary"), QStringLiteral("DiaryFontSize"), 0), 14);
    // Neither the style nor the tab pictures changed, so no restart message is due.
    EXPECT_THAT(prompt.asked, ::testing::IsEmpty());
}

TEST_F(DisplayOptionTest, RestartMessageOnlyWhenStyleOrTabPicturesChange)
{
    // The first two flags describe the running program, the next two what the user chooses; the
    // message depends on the difference between them.
    struct Case {
        const char* what;
        bool runningMenu;
        bool tabsHavePictures;
        bool chooseMenu;
        bool tabImage;
        bool message;
    };
    // Tab pictures matter only in the page style: in the last case the picture box differs from
    // the running state, yet no message comes, because the menu style stays.
    const QList<Case> cases = {
        {"nothing changes", false, true, false, true, false},
        {"to menu", false, true, true, true, true},
        {"to page tabs", true, true, false, true, true},
        {"pictures off", false, true, false, false, true},
        {"pictures on", false, false, false, true, true},
        {"menu stays, picture box ignored", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the new dialog is built, so that it opens with the running style of this
        // case.
        MdiMode = c.runningMenu;
        form.reset(MakeCommonForm<TFormDisplayOption>());
        form->SetTabsHavePictures(c.tabsHavePictures);
        (c.chooseMenu ? form->RbStyleMenu() : form->RbStylePage())->setChecked(true);
        form->CkBxTabImage()->setChecked(c.tabImage);
        prompt.asked.clear();
        form->Ok();
        EXPECT_EQ(!prompt.asked.isEmpty(), c.message);
        if (c.message) EXPECT_EQ(prompt.asked, QStringList{RestartStyleMessage});
        // The choice is stored in each case, with or without the message: 1 for the menu, 0 for
        // the pages.
        EXPECT_EQ(AppSettings().ReadInteger(QStringLiteral("MainForm"), QStringLiteral("ViewStyle"), -1),
                  c.chooseMenu ? 1 : 0);
    }
    // The picture box can be used just when the page style is chosen; the last case leaves the
    // menu chosen, so here both sides are false.
    EXPECT_TRUE(form->CkBxTabImage()->isEnabled() == form->RbStylePage()->isChecked());
}

TEST_F(DisplayOptionTest, CancelStoresNothingAndUserColoursOffKeepTheStoredOnes)
{
    TMyRegistryIniFile& reg = AppSettings();
    reg.WriteBool(QStringLiteral("MainForm"), QStringLiteral("UserCellColor"), true);
    // The two colours differ from each other and from the defaults, so a mix-up or a fallback
    // would show.
    reg.WriteInteger(QStringLiteral("MainForm"), QStringLiteral("SelectedColor"), 0x00AA00);
    reg.WriteInteger(QStringLiteral("MainForm"), QStringLiteral("OffSelectedColor"), 0x0000BB);
    // Taken after the three writes, so that only the dialog can make a difference.
    const auto before = storedValues();
    {
        std::unique_ptr<TFormDisplayOption> f(MakeCommonForm<TFormDisplayOption>());
        EXPECT_EQ(f->ActiveColor(), 0x00AA00u);
        EXPECT_TRUE(f->BtnActiveColor()->isEnabled());
        f->CbxNoHint()->setChecked(true);
        f->RbStyleMenu()->setChecked(true);
        f->ChkUserCellColor()->setChecked(false);
        EXPECT_FALSE(f->BtnActiveColor()->isEnabled());
        f->close();  // "キャンセル"
    }
    EXPECT_EQ(storedValues(), before);
    // The box for hints was ticked, but without an OK the running program keeps showing them.
    EXPECT_TRUE(ApplicationShowHint());

    // Off through OK: the colours stay stored, and come back when switched on.
    {
        std::unique_ptr<TFormDisplayOption> f(MakeCommonForm<TFormDisplayOption>());
        f->SetTabsHavePictures(true);
        f->ChkUserCellColor()->setChecked(false);
        f->Ok();
    }
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("MainForm"), QStringLiteral("UserCellColor"), true));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("SelectedColor"), 0), 0x00AA00);
    std::unique_ptr<TFormDisplayOption> off(MakeCommonForm<TFormDisplayOption>());
    // With the user's colours off, the dialog shows the defaults, although the stored colours are
    // still there.
    EXPECT_EQ(off->ActiveColor(), 0xFFFFDFu);
    EXPECT_EQ(off->InActiveColor(), 15788714u);
    reg.WriteBool(QStringLiteral("MainForm"), QStringLiteral("UserCellColor"), true);
    std::unique_ptr<TFormDisplayOption> on(MakeCommonForm<TFormDisplayOption>());
    // Switching the key back on brings out the stored colour, which shows that the OK with the box
    // cleared did not overwrite it.
    EXPECT_EQ(on->InActiveColor(), 0x0000BBu);
}

TEST_F(DisplayOptionTest, ResetAsksAndNoKeepsTheDialogUnstored)
{
    const auto before = storedValues();
    // The first reset is refused: the file must stay byte for byte the same and the request flag
    // unset.
    prompt.answers = {zk::MsgButton::No};
    form->ResetDisplay();
    EXPECT_EQ(storedValues(), before);
    EXPECT_FALSE(form->ResetRequested());
    prompt.answers = {zk::MsgButton::Yes};
    form->ResetDisplay();
    // After a Yes the dialog reports the request through this flag, for its caller to read.
    EXPECT_TRUE(form->ResetRequested());
    // The question is put each time; the earlier No is not remembered.
    EXPECT_EQ(prompt.asked, (QStringList{ResetDisplayQuestion, ResetDisplayQuestion}));
}
