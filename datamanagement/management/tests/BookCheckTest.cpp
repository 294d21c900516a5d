// "家計簿の検査・修復" clicked on the management screen: a sound book is
// said to be sound; a damaged one is repaired on a copy, the user sees what
// was lost before the book is replaced, and the book is open again after.
#include "KanriFixture.h"
#include "BookRepair.h"
#include "CrashHarness.h"
#include "FrameDataKanri.h"
#include "FrameRegistry.h"
#include "MainFormServices.h"
#include "TestDatabases.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

class BookCheckTest : public KanriFixture {
protected:
    void SetUp() override
    {
        KanriFixture::SetUp();
        screen.reset(MakeCommonForm<TFrameDataKanri>(dm, &services, nullptr, false));
        screen->resize(900, 700);
        screen->show();
        ASSERT_TRUE(zk::test::SpinUntil([&] { return screen->PnlTop()->isVisible(); }, 5000));
    }
    void TearDown() override
    {
        screen.reset();
        KanriFixture::TearDown();
    }
    void clickCheck()
    {
        QPushButton* b = screen->Button(QStringLiteral("FrBtnCheckBook"));
        ASSERT_TRUE(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    qint64 lines() { return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toLongLong(); }

    TMainFormServices services;
    std::unique_ptr<TFrameDataKanri> screen;
};

TEST_F(BookCheckTest, ASoundBookIsSaidToBeSoundAndStaysOpen)
{
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    clickCheck();
    ASSERT_EQ(prompt.asked.size(), 2) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("家計簿を検査します: ") + QDir::toNativeSeparators(file)));
    EXPECT_EQ(prompt.asked[1], QStringLiteral("家計簿を検査しました。問題は見つかりませんでした。"));
    EXPECT_TRUE(dm.DataBaseConnected());
}

TEST_F(BookCheckTest, ADamagedBookIsRepairedOnACopyAndReplacedOnlyWhenTheUserAgrees)
{
    AddDatedRows();
    const qint64 before = lines();
    dm.LogOut(false, true);
    ASSERT_TRUE(zk::test::DamageARecord(file, QStringLiteral("SIWAKE")));
    const zk::db::BookCheck damaged = zk::db::checkBook(file);
    ASSERT_GT(damaged.errors, 0) << damaged.failure.toStdString();
    ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
    screen->UpdateEnabling();
    prompt.asked.clear();

    // First the repair's result is refused: the book stays as it was.
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::Cancel};
    clickCheck();
    ASSERT_EQ(prompt.asked.size(), 3) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked[1].startsWith(QStringLiteral("家計簿に "))) << prompt.asked[1].toStdString();
    EXPECT_TRUE(prompt.asked[2].contains(QStringLiteral("SIWAKE: "))) << prompt.asked[2].toStdString();
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.fdb")}, QDir::Files).size(), 1);

    // Then accepted: the book is the repaired one, the damaged one is kept.
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    clickCheck();
    ASSERT_EQ(prompt.asked.size(), 4) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked[3].startsWith(QStringLiteral("家計簿を修復した家計簿に置き換えました。"))) << prompt.asked[3].toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.damaged-*.fdb")}, QDir::Files).size(), 1);
    ASSERT_TRUE(dm.DataBaseConnected());
    const qint64 after = lines();
    EXPECT_GT(after, 0);
    EXPECT_LT(after, before);
    dm.LogOut(false, true);
    EXPECT_TRUE(zk::test::ValidateBook(file));
}

// The book could not be opened, so the main window shows this screen in its
// rescue state: the check is usable there and repairs the closed book, which
// the next start opens.
TEST_F(BookCheckTest, OnTheRescueScreenTheBookThatCouldNotBeOpenedIsRepaired)
{
    AddDatedRows();
    dm.LogOut(false, true);
    ASSERT_TRUE(zk::test::DamageARecord(file, QStringLiteral("SIWAKE")));
    screen->ShowRescueMode();
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    clickCheck();
    ASSERT_EQ(prompt.asked.size(), 4) << prompt.asked.join(u'\n').toStdString();
    EXPECT_FALSE(prompt.asked[0].contains(QStringLiteral("閉じます"))) << prompt.asked[0].toStdString();
    EXPECT_TRUE(prompt.asked[1].startsWith(QStringLiteral("家計簿に "))) << prompt.asked[1].toStdString();
    EXPECT_TRUE(prompt.asked[3].startsWith(QStringLiteral("家計簿を修復した家計簿に置き換えました。"))) << prompt.asked[3].toStdString();
    EXPECT_TRUE(prompt.asked[3].endsWith(QStringLiteral("もう一度起動してください。"))) << prompt.asked[3].toStdString();
    EXPECT_FALSE(dm.DataBaseConnected()) << "the rescue screen opens no book";
    EXPECT_TRUE(zk::test::ValidateBook(file));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.damaged-*.fdb")}, QDir::Files).size(), 1);
}

}  // namespace
