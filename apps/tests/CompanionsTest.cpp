// The three programs as a user gets them: installed with
// `cmake --install build --prefix DIR`, each starts from DIR/bin with no
// source or build tree and shows its first window; and, installed as well as
// in the build tree, a first start's "Ver1,2,3のデータを読み込む" starts the
// converter and ends the account book, and closing the converter brings the
// account book back. Driven through a virtual display by keys, as a user's
// keyboard drives them.
#include "ProgramHome.h"
#include "ProgramRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace zk::apptest;

const QString kAccountBook = QStringLiteral("^ずみか君v5");
const QString kWizard = QStringLiteral("^家計簿作成");
const QString kConverter = QStringLiteral("^ずみか君データコンバータ");
const QString kSync = QStringLiteral("^ずみか君　スマホ同期");

class Companions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.Name().isEmpty()) << "no virtual display";
        env = zk::test::ProgramEnvironment(home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.Name());
        env.remove(QStringLiteral("SESSION_MANAGER"));
    }
    void TearDown() override
    {
        // The programs the programs started are nobody's children.
        for (qint64 pid : detached)
            if (pid > 0) ::kill(pid_t(pid), SIGKILL);
    }
    qint64 windowPid(const QString& window)
    {
        const QStringList out = XDoTool(display.Name(), {QStringLiteral("getwindowpid"), window});
        return out.isEmpty() ? 0 : out.first().toLongLong();
    }
    // Until the process has no window on the display any more.
    bool gone(qint64 pid, int ms)
    {
        return WaitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, ms);
    }

    // The first start's choice of old data, from `folder`'s account book, to
    // the converter and back.
    void oldDataRoundTrip(const QString& folder)
    {
        TChild book;
        ASSERT_TRUE(book.Start(folder + QStringLiteral("/Zumikakun5"), {}, env));
        const QString wizard = WaitForWindow(display.Name(), kWizard, 60000, book.Pid());
        ASSERT_FALSE(wizard.isEmpty()) << "no first-start wizard\n" << book.Output().constData();
        const QStringList before = Windows(display.Name(), QStringLiteral("."), book.Pid());
        // The focus starts on the first choice: chosen, down to
        // "Ver1,2,3のデータを読み込む" (chosen with it), then "次へ" (the
        // default button).
        Keys(display.Name(), wizard, {QStringLiteral("space"), QStringLiteral("Down"), QStringLiteral("Return")});
        // "ずみか君を一旦終了してデータコンバータを起動します。…": Yes.
        QString question;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const QString& w : Windows(display.Name(), QStringLiteral("."), book.Pid()))
                    if (!before.contains(w)) question = w;
                return !question.isEmpty() && Windows(display.Name(), kWizard, book.Pid()).isEmpty();
            },
            20000))
            << "no question after the choice\n" << book.Output().constData();
        Keys(display.Name(), question, {QStringLiteral("Return")});

        const QString converter = WaitForWindow(display.Name(), kConverter, 60000);
        ASSERT_FALSE(converter.isEmpty()) << "the converter did not start\n" << book.Output().constData();
        const qint64 converterPid = windowPid(converter);
        detached << converterPid;
        ASSERT_TRUE(book.WaitForEnd(20000)) << "the account book did not end";
        EXPECT_TRUE(book.EndedWell()) << book.Output().constData();

        // The converter's close ("終了", here Escape) starts the account book again.
        Keys(display.Name(), converter, {QStringLiteral("Escape")});
        ASSERT_TRUE(gone(converterPid, 20000)) << "the converter did not end";
        const QString again = WaitForWindow(display.Name(), kWizard, 60000);
        ASSERT_FALSE(again.isEmpty()) << "the account book did not start again";
        const qint64 againPid = windowPid(again);
        detached << againPid;
        EXPECT_NE(againPid, book.Pid());
        ::kill(pid_t(againPid), SIGTERM);
        EXPECT_TRUE(gone(againPid, 10000));
    }

    TVirtualDisplay display;
    zk::test::TempFolder home;
    QProcessEnvironment env;
    QList<qint64> detached;
};

TEST_F(Companions, InstalledEachProgramShowsItsFirstWindowAndTheyStartEachOther)
{
    const QString prefix = home.file(QStringLiteral("prefix"));
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ZK_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(ZK_BUILD_DIR),
                                                     QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
    for (const char* file : {"bin/Zumikakun5", "bin/ZumiDataSync", "bin/ZumiDataConverter",
                             "share/zumika/NewZumiVantor.zbk", "share/zumika/EmptyPhoneBook.fdb"})
        EXPECT_TRUE(QFileInfo(prefix + u'/' + QLatin1String(file)).isFile()) << file;
    // Nothing of the build may be needed: not even the engine folder of the tests.
    env.remove(QStringLiteral("ZUMIKA_ENGINE_DIR"));
    const QString bin = prefix + QStringLiteral("/bin");

    struct {
        const char* program;
        QString window;
    } starts[] = {{"ZumiDataSync", kSync}, {"ZumiDataConverter", kConverter}};
    for (const auto& s : starts) {
        TChild child;
        ASSERT_TRUE(child.Start(bin + u'/' + QLatin1String(s.program), {}, env));
        EXPECT_FALSE(WaitForWindow(display.Name(), s.window, 60000, child.Pid()).isEmpty())
            << s.program << "\n" << child.Output().constData();
        child.Signal(SIGTERM);
        EXPECT_TRUE(child.WaitForEnd(10000)) << s.program;
        EXPECT_TRUE(child.EndedWell()) << s.program << "\n" << child.Output().constData();
    }
    // The account book's first window, then the way to the converter and back.
    oldDataRoundTrip(bin);
}

TEST_F(Companions, InTheBuildTreeTheFirstStartsOldDataGoesToTheConverterAndBack)
{
    oldDataRoundTrip(QFileInfo(QStringLiteral(ZK_ACCOUNT_BOOK_EXE)).absolutePath());
}

}  // namespace
