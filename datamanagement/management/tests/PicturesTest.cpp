// Pictures of the screen and its dialogs under <build>/test-output.
#include "KanriFixture.h"

#include "FormAppInfo.h"
#include "FormDecimals.h"
#include "FormDisplayOption.h"
#include "FormLockDate.h"
#include "FormNewVersion.h"
#include "FrameDataKanri.h"
#include "NewVersion.h"

#include <QDir>
#include <QLabel>

#include <memory>

namespace {

// Renders the management screen, with and without an open book, and its dialogs into PNG files,
// with a few checks of their state on the way. Each block builds one widget and hands it to this
// helper, which shows it, lets the event loop run briefly so that it is laid out and painted,
// saves the picture and closes it. The blocks depend on order, since they share the connection and
// the last version found.
void save(QWidget& w, const QString& name)
{
    w.show();
    zk::test::Spin(100);
    EXPECT_TRUE(w.grab().save(QDir(zk::test::outputFolder()).filePath(name))) << name.toStdString();
    w.close();
}

}  // namespace

TEST_F(KanriFixture, PicturesOfTheScreenAndItsDialogs)
{
    {
        std::unique_ptr<TFrameDataKanri> screen(MakeCommonForm<TFrameDataKanri>(dm, nullptr, nullptr, false));
        screen->resize(900, 700);
        screen->show();
        // The screen's content appears only after the event loop has turned, so the picture has to
        // wait for it.
        ASSERT_TRUE(zk::test::SpinUntil([&] { return screen->PnlTop()->isVisible(); }, 3000));
        EXPECT_TRUE(screen->ControlEnabled(QStringLiteral("FrBtnLockDate")));
        save(*screen, QStringLiteral("kanri_screen.png"));
    }
    {
        // The rescue screen is for a book that is not open, so the connection is dropped before
        // the screen is built.
        dm.DisConnectDB(true);
        std::unique_ptr<TFrameDataKanri> screen(MakeCommonForm<TFrameDataKanri>(dm, nullptr, nullptr, false));
        screen->resize(900, 700);
        screen->show();
        ASSERT_TRUE(zk::test::SpinUntil([&] { return screen->PnlTop()->isVisible(); }, 3000));
        screen->ShowRescueMode();
        EXPECT_FALSE(screen->ControlEnabled(QStringLiteral("FrBtnLockDate")));
        save(*screen, QStringLiteral("kanri_screen_rescue.png"));
        // Opens the book again, because the dialogs that follow are built on the same `dm`.
        ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("わが家")) && dm.LogIn(false));
    }
    {
        TFormLockDate form(dm);
        save(form, QStringLiteral("kanri_lockdate.png"));
    }
    {
        TFormDecimals form(dm);
        save(form, QStringLiteral("kanri_decimals.png"));
    }
    {
        std::unique_ptr<TFormDisplayOption> form(MakeCommonForm<TFormDisplayOption>());
        save(*form, QStringLiteral("kanri_display_option.png"));
    }
    {
        TFormAppInfo box;
        save(box, QStringLiteral("kanri_about.png"));
    }
    SetLatestVersionInfo({QStringLiteral("5.60"), QStringLiteral("https://example.org/zumika")});
    {
        TFormNewVersion notice;
        save(notice, QStringLiteral("kanri_new_version.png"));
    }
    // Equal to the program's own version, which gives the other form of the notice, without its
    // second headline.
    SetLatestVersionInfo({QStringLiteral("5.50"), QStringLiteral("https://example.org/zumika")});
    {
        TFormNewVersion notice;
        EXPECT_TRUE(notice.LbTitle2()->isHidden());
        save(notice, QStringLiteral("kanri_new_version_latest.png"));
    }
}
