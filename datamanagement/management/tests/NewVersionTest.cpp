// The update check: the document, the version rule, the HTTP source
// against a server of the test's own on 127.0.0.1, the notice and the
// About box.
#include "AppRegistry.h"
#include "AppSettingsReset.h"
#include "FormAppInfo.h"
#include "FormNewVersion.h"
#include "NewVersion.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <gmock/gmock.h>

#include <memory>

namespace {

// Answers GET requests by path; "/slow" after five seconds.
class TTestHttpServer : public QObject {
public:
    // Port 0 lets the system pick a free port, which url() then reads back. The inner loop takes
    // every waiting connection, since several may be pending when the signal is handled, and each
    // socket deletes itself once disconnected.
    TTestHttpServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // The path is appended as given, without adding a slash; an empty path therefore gives the
    // bare host and port, which the address test uses as one of its cases.
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }
    // Counts the requests whose header end was seen, so 0 shows that nobody asked this server.
    int requests = 0;
    // Request paths in order of arrival; the address test looks at the last one.
    QList<QByteArray> paths;

private:
    void answer(QTcpSocket* s)
    {
        const QByteArray request = s->readAll();
        if (!request.contains("\r\n\r\n")) return;
        ++requests;
        // The request line "GET /v/5.60 HTTP/1.1" splits at the spaces, and its second piece is
        // the path.
        const QByteArray path = request.split(' ').value(1);
        paths << path;
        // `extra` goes in between the status line and the other headers, so it must consist of
        // whole header lines, each with its own line end.
        auto send = [s](int status, const QByteArray& body, const QByteArray& extra = {}) {
            s->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " X") + "\r\n" + extra +
                     "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            // Qt closes the connection only after the pending bytes are written, so the body still
            // goes out.
            s->disconnectFromHost();
        };
        // The rest of the path becomes the version: "/v/5.70" answers with 5.70. A test can so ask
        // for any version without a new branch here.
        if (path.startsWith("/v/")) {
            const QByteArray v = path.mid(3);
            send(200, "{\"Version\": \"" + v + "\", \"Url\": \"https://example.org/" + v + "\"}");
        } else if (path.endsWith("/zumiinfo.json")) {
            // Matches the document name in any folder, so the address test can use "/ver" as well
            // as the root.
            send(200, "{\"Version\": \"5.60\", \"Url\": \"https://example.org/doc\"}");
        } else if (path == "/redirect") {
            // The version is only reached by a client that follows the redirect to "/v/5.60".
            send(302, "", "Location: /v/5.60\r\n");
        } else if (path == "/lower") {
            send(200, "{\"version\": \"5.70\", \"url\": \"https://example.org/lower\"}");
        } else if (path == "/missing") {
            send(200, "{\"Other\": 1}");
        } else if (path == "/notjson") {
            // Valid JSON, but an array. Its 9.99 would look like a newer version if the reader
            // took the values without checking for an object.
            send(200, "[\"Version\", \"9.99\"]");
        } else if (path == "/slow") {
            // The socket may be deleted during the five seconds, when the client gives up. It is
            // also the context of the timer, which is then cancelled with it.
            QPointer<QTcpSocket> p(s);
            QTimer::singleShot(5000, s, [p, send] {
                if (p) send(200, "{\"Version\": \"9.00\", \"Url\": \"https://example.org/slow\"}");
            });
        } else {
            // The body is a valid object on purpose, so the failure has to be recognised from the
            // status 404 and not from the text.
            send(404, "{}");
        }
    }
    QTcpServer server;
};

// Wraps the HTTP source so the test knows when its answer came.
class TRecordingSource : public IVersionInfoSource {
public:
    // `answers` is kept by reference, so the counter must outlive the source and its pending
    // request; the fixture holds it.
    TRecordingSource(std::unique_ptr<IVersionInfoSource> inner, int& answers) : m_inner(std::move(inner)), m_answers(answers) {}
    void Fetch(std::function<void(std::optional<TVersionInfo>)> done) override
    {
        // The callback refers to the counter itself and not to this object, so it does not depend
        // on the source still being there when the answer comes.
        int& answers = m_answers;
        m_inner->Fetch([&answers, done](std::optional<TVersionInfo> info) {
            // Counted for failures too. The count and `done` run in the same call, so a test
            // waiting for the count sees the effect of `done` as well, unless `done` itself turns
            // the event loop.
            ++answers;
            done(std::move(info));
        });
    }

private:
    std::unique_ptr<IVersionInfoSource> m_inner;
    int& m_answers;
};

// Answers at once (on the next turn of the loop) with a given result.
class TFakeSource : public IVersionInfoSource {
public:
    explicit TFakeSource(std::optional<TVersionInfo> r) : m_result(std::move(r)) {}
    void Fetch(std::function<void(std::optional<TVersionInfo>)> done) override
    {
        // Both the callback and the result are copied into the timer's lambda, so the source may
        // be gone by the next turn. Answering later keeps the order of a real request: the caller
        // returns first.
        QTimer::singleShot(0, qApp, [done, r = m_result] { done(r); });
    }

private:
    std::optional<TVersionInfo> m_result;
};

}  // namespace

// Fixture for the update check. A test picks the source with useServer() or useFake(), or leaves
// the default one in place; the scripted prompt collects messages that would otherwise wait for a
// user.
class NewVersionTest : public ::testing::Test {
protected:
    // The settings and the last version found outlive a single test, so both are cleared to keep
    // an earlier answer from showing up here.
    void SetUp() override
    {
        zk::test::ResetAppSettings();
        SetLatestVersionInfo({});
    }
    // These hooks are shared by the whole process and hold lambdas that refer to the fixture or to
    // locals of a test, so they must not outlast it.
    void TearDown() override
    {
        SetVersionInfoSourceFactory({});
        TFormAppInfo::SetNoticeRunner({});
        TFormNewVersion::SetLinkOpener({});
    }
    // The check against a path of the test server, the refused address for "refused".
    void useServer(const QString& path)
    {
        QUrl url = server.url(path);
        if (path == QLatin1String("refused")) {
            // Listening for a moment yields a port that was free; the server closes it at the end
            // of this block, and a connection to it is then refused.
            QTcpServer gone;
            gone.listen(QHostAddress::LocalHost, 0);
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/zumiinfo.json").arg(gone.serverPort()));
        }
        // The factory builds a new source for each check and keeps its own copy of the address,
        // while the answers are counted in the fixture.
        SetVersionInfoSourceFactory([this, url] {
            return std::make_unique<TRecordingSource>(MakeHttpVersionInfoSource(url), answers);
        });
    }
    // An empty optional plays a check that failed.
    void useFake(std::optional<TVersionInfo> r)
    {
        SetVersionInfoSourceFactory([r] { return std::make_unique<TFakeSource>(r); });
    }

    TTestHttpServer server;
    int answers = 0;
    zk::ScriptedPrompt prompt;
    // Declared after `prompt`, so it is destroyed first and never refers to a prompt that is gone.
    zk::PromptScope scope{prompt};
};

TEST_F(NewVersionTest, DocumentMembersAreFoundWithoutCaseAndTheLaterWins)
{
    // `object` tells whether parsing must give a value at all; the two texts are compared only
    // when it does.
    struct Case {
        const char* body;
        bool object;
        const char* version;
        const char* url;
    };
    // With "Version" and "VERSION" in one document, the later 5.80 wins. A "Version" inside a
    // nested object is not taken, a brace inside a string does not end anything, and the number 6
    // is read as the text "6". An object without the members still counts as a document with empty
    // values, unlike an array or an empty body.
    const QList<Case> cases = {
        {R"({"Version":"5.60","Url":"https://e.org/a"})", true, "5.60", "https://e.org/a"},
        {R"({"version":"5.70","URL":"https://e.org/b"})", true, "5.70", "https://e.org/b"},
        {R"({"Version":"5.60","VERSION":"5.80"})", true, "5.80", ""},
        {R"({"Other":{"Version":"1"},"list":[1,"}"],"Version":"5.61"})", true, "5.61", ""},
        {R"({"Version":"5\"6","Url":6})", true, "5\"6", "6"},
        {R"({"Other":1})", true, "", ""},
        {R"({})", true, "", ""},
        {R"(["Version","5.60"])", false, "", ""},
        {R"(not json)", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto info = ParseVersionInfo(QByteArray(c.body));
        ASSERT_EQ(info.has_value(), c.object);
        if (!info) continue;
        EXPECT_EQ(info->Version, QString::fromUtf8(c.version));
        EXPECT_EQ(info->Url, QString::fromUtf8(c.url));
    }
}

TEST_F(NewVersionTest, VersionsCompareAsText)
{
    // Compared with the program's 5.50 character by character: "5.6" is newer because '6' follows
    // '5', while "10.0" is not, because '1' comes before '5'.
    const QList<QPair<const char*, bool>> cases = {{"5.60", true}, {"5.6", true}, {"5.51", true}, {"5.50", false},
                                                   {"5.40", false}, {"10.0", false}, {"", false}, {"6", true}};
    for (const auto& [v, newer] : cases) EXPECT_EQ(IsNewerVersion(QString::fromLatin1(v)), newer) << v;
}

TEST_F(NewVersionTest, StartUpCheckAgainstTheServer)
{
    // `noCheck` and `checked` are the user's stored choice before the check; `latest` is the
    // version that must be remembered after it.
    struct Case {
        const char* path;
        bool noCheck;
        const char* checked;
        bool found;
        bool failed;
        const char* latest;
    };
    // The choice silences only the version it was made for: with 5.60 ticked off, 5.60 stays quiet
    // but 5.70 is announced, and without the tick the stored 5.60 has no effect. The version is
    // remembered even when nothing is announced. "/missing" is a proper document without a
    // version, so it calls neither callback, unlike a 404, an array or a refused connection.
    const QList<Case> cases = {
        {"/v/5.60", false, "", true, false, "5.60"},
        {"/v/5.50", false, "", false, false, "5.50"},
        {"/v/5.40", false, "", false, false, "5.40"},
        {"/v/10.0", false, "", false, false, "10.0"},
        {"/v/5.60", true, "5.60", false, false, "5.60"},
        {"/v/5.60", false, "5.60", true, false, "5.60"},
        {"/v/5.70", true, "5.60", true, false, "5.70"},
        {"/redirect", false, "", true, false, "5.60"},
        {"/lower", false, "", true, false, "5.70"},
        {"/missing", false, "", false, false, ""},
        {"/nothing-here", false, "", false, true, ""},
        {"/notjson", false, "", false, true, ""},
        {"refused", false, "", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " checked " + c.checked);
        // Cleared for each case, so a failed check cannot pass with the version left by the
        // previous one.
        SetLatestVersionInfo({});
        WriteVersionNoticeSettings(AppSettings(), {c.noCheck, QString::fromLatin1(c.checked)});
        useServer(QString::fromLatin1(c.path));
        answers = 0;
        int found = 0, failed = 0;
        CheckNewVersion(true, [&] { ++found; }, [&] { ++failed; });
        // Waits for the answer rather than for a callback, because several cases expect neither of
        // them.
        ASSERT_TRUE(zk::test::SpinUntil([&] { return answers == 1; }, 10000));
        EXPECT_EQ(found, c.found ? 1 : 0);
        EXPECT_EQ(failed, c.failed ? 1 : 0);
        EXPECT_EQ(LatestVersionInfo().Version, QString::fromLatin1(c.latest));
    }
}

TEST_F(NewVersionTest, NoAddressMakesNoRequestAndCountsAsAFailure)
{
    int failed = 0, found = 0;
    // The settings were reset and no source was chosen, so there is no address to ask.
    CheckNewVersion(true, [&] { ++found; }, [&] { ++failed; });
    EXPECT_TRUE(zk::test::SpinUntil([&] { return failed == 1; }, 2000));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(server.requests, 0);
}

TEST_F(NewVersionTest, ASlowServerDoesNotHoldTheMainThread)
{
    useServer(QStringLiteral("/slow"));
    QElapsedTimer t;
    t.start();
    int found = 0;
    CheckNewVersion(true, [&] { ++found; });
    // The answer takes five seconds, so returning within half a second shows that the call does
    // not wait for it.
    EXPECT_LT(t.elapsed(), 500);
    // The loop keeps turning while the answer is on its way.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(100);
    zk::test::Spin(2000);
    // Two seconds with a tick every 100 ms give about twenty; ten leaves room for a busy machine.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(found, 0);
    ASSERT_TRUE(zk::test::SpinUntil([&] { return answers == 1; }, 10000));
    // The late answer still counts: "/slow" reports 9.00, which is newer than 5.50.
    EXPECT_EQ(found, 1);
}

TEST_F(NewVersionTest, NoticeHeadlinesCheckBoxAndLinks)
{
    // Set before the notice is built, as its texts are taken from this value.
    SetLatestVersionInfo({QStringLiteral("5.60"), QStringLiteral("https://example.org/new")});
    {
        TFormNewVersion notice;
        EXPECT_EQ(notice.LbTitle1()->text(), QStringLiteral("新しいバージョンのずみか君がリリースされています。"));
        EXPECT_FALSE(notice.LbTitle2()->isHidden());
        EXPECT_EQ(notice.LbNewVersion()->text(), QStringLiteral("Ver 5.60"));
        EXPECT_EQ(notice.LbUseVersion()->text(), QStringLiteral("Ver 5.50"));
        notice.ChbNoCheck()->click();
        // Read back while the notice is still open: the click itself stores the choice, together
        // with the version it applies to.
        const TVersionNoticeSettings s = ReadVersionNoticeSettings(AppSettings());
        EXPECT_TRUE(s.NoCheckNewVersion);
        EXPECT_EQ(s.CheckedVersion, QStringLiteral("5.60"));
        EXPECT_TRUE(IsCheckedVersion(AppSettings(), QStringLiteral("5.60")));

        QList<QUrl> opened;
        // Stands in for the system's browser, so the test opens nothing and can record what would
        // be opened.
        TFormNewVersion::SetLinkOpener([&](const QUrl& u) {
            opened << u;
            return true;
        });
        // Only http and https addresses get through. For a file address, a script, a plain path or
        // an empty text OpenLink returns false, and the size check below shows that the opener was
        // not called for them.
        const QList<QPair<const char*, bool>> links = {{"https://example.org/new", true},
                                                       {"http://example.org/x", true},
                                                       {"file:///etc/passwd", false},
                                                       {"javascript:alert(1)", false},
                                                       {"/usr/bin/xterm", false},
                                                       {"", false}};
        for (const auto& [link, opens] : links) EXPECT_EQ(notice.OpenLink(QString::fromLatin1(link)), opens) << link;
        EXPECT_EQ(opened.size(), 2);
    }
    // The program's own version, so the notice has nothing newer to offer and hides its second
    // headline.
    SetLatestVersionInfo({QStringLiteral("5.50"), QString()});
    TFormNewVersion latest;
    EXPECT_EQ(latest.LbTitle1()->text(), QStringLiteral("お使いのバージョンは最新です。"));
    EXPECT_TRUE(latest.LbTitle2()->isHidden());
}

TEST_F(NewVersionTest, AboutBoxShowsTheNoticeWithoutTheCheckBoxOrTheError)
{
    TFormAppInfo box;
    EXPECT_EQ(TFormAppInfo::Current(), &box);
    EXPECT_EQ(box.LbVersion()->text(), QStringLiteral("バージョン情報　Ver 5.50 "));
    EXPECT_TRUE(box.LbNaibuVersion()->text().startsWith(QStringLiteral("( ")));
    // The title's size follows the font of the box, six points above it, so a fixed number would
    // fail on another system font.
    EXPECT_EQ(box.LbTitle()->font().pointSize(), box.font().pointSize() + 6);
    QStringList shown;
    // Replaces showing the notice: the runner gets the finished widget and returns, so no dialog
    // waits for a user.
    TFormAppInfo::SetNoticeRunner([&](QWidget* w) {
        auto* n = qobject_cast<TFormNewVersion*>(w);
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->ChbNoCheck()->isHidden());
        shown << n->LbTitle1()->text();
    });
    // Equal version: the notice says it is the latest.
    useFake(TVersionInfo{QStringLiteral("5.50"), {}});
    box.BtnCheckNewVer()->click();
    // The button is disabled from the click until the answer is handled, so its return serves as
    // the sign that the check is over. The fake source answers on a later turn of the loop, so it
    // is still disabled here.
    EXPECT_FALSE(box.BtnCheckNewVer()->isEnabled());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return box.BtnCheckNewVer()->isEnabled(); }, 3000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("お使いのバージョンは最新です。")});
    // A failure (a body that is no object counts as one): the error, the button back.
    useFake(std::nullopt);
    box.BtnCheckNewVer()->click();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return box.BtnCheckNewVer()->isEnabled(); }, 3000));
    // The list holds this one message only, so the successful check before it asked nothing.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("最新情報を取得出来ませんでした。")});
}

// The address is a setting and nothing else: without one "最新版チェック"
// says so and the start-up check stays silent, both asking nobody; with
// one, the check asks for "/zumiinfo.json" under it.
TEST_F(NewVersionTest, TheCheckAsksForTheDocumentUnderTheAddressSetting)
{
    QStringList shown;
    TFormAppInfo::SetNoticeRunner([&](QWidget* w) {
        if (auto* n = qobject_cast<TFormNewVersion*>(w)) shown << n->LbNewVersion()->text();
    });
    TFormAppInfo box;
    // Shown because the test uses real mouse clicks on the button.
    box.show();
    QTest::mouseClick(box.BtnCheckNewVer(), Qt::LeftButton);
    EXPECT_EQ(prompt.asked, QStringList{NoUpdateAddressMessage()});
    // The message has to name the setting, so that the user knows what to fill in.
    EXPECT_TRUE(prompt.asked.value(0).contains(QStringLiteral("UpdateInfoUrl")));
    EXPECT_TRUE(box.BtnCheckNewVer()->isEnabled());
    int found = 0;
    CheckNewVersion(true, [&] { ++found; });
    zk::test::Spin(200);
    EXPECT_EQ(found, 0);
    // Still the one message from the button: the start-up check added none.
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(server.requests, 0);

    // The document's name is added with exactly one slash, whether the address ends in one or not,
    // and below a folder if one is given. An address that already names the document is used as it
    // is.
    const struct {
        QString address;
        QByteArray path;
    } cases[] = {
        {server.url(QString()).toString(), "/zumiinfo.json"},
        {server.url(QStringLiteral("/")).toString(), "/zumiinfo.json"},
        {server.url(QStringLiteral("/ver")).toString(), "/ver/zumiinfo.json"},
        {server.url(QStringLiteral("/zumiinfo.json")).toString(), "/zumiinfo.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // The same box stays open for all cases, so the address has to be read at each click and
        // not when the box is built.
        AppSettings().WriteString(QStringLiteral("MainForm"), QStringLiteral("UpdateInfoUrl"), c.address);
        shown.clear();
        QTest::mouseClick(box.BtnCheckNewVer(), Qt::LeftButton);
        // The default source is used here and `answers` is not counted, so the button coming back
        // marks the end of the check.
        ASSERT_TRUE(zk::test::SpinUntil([&] { return box.BtnCheckNewVer()->isEnabled(); }, 10000));
        EXPECT_EQ(shown, QStringList{QStringLiteral("Ver 5.60")});
        EXPECT_EQ(server.paths.value(server.paths.size() - 1), c.path);
    }
    EXPECT_EQ(prompt.asked.size(), 1);
}

// The notice's smartphone row and the About box's logos, with the pages
// their clicks open.
TEST_F(NewVersionTest, ThePhoneRowAndTheLogosOpenTheirPages)
{
    // The page for the phone row comes from this setting, so the click below must lead to exactly
    // this address.
    AppSettings().WriteString(QStringLiteral("MainForm"), QStringLiteral("SmartphonePageUrl"),
                              QStringLiteral("https://example.org/phone"));
    QList<QUrl> opened;
    TFormNewVersion::SetLinkOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    SetLatestVersionInfo({QStringLiteral("5.60"), QStringLiteral("https://example.org/new")});
    TFormNewVersion notice;
    notice.show();
    EXPECT_TRUE(notice.LbPhone()->text().contains(QStringLiteral("Andorid版ずみか君")));
    EXPECT_FALSE(notice.PhonePictureButton()->icon().isNull());
    QTest::mouseClick(notice.PhonePictureButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/phone"))});
    notice.grab().save(zk::test::outputFolder() + QStringLiteral("/newversion-notice.png"));

    // Emptied so that the comparison below sees only the click on the logo.
    opened.clear();
    TFormAppInfo box;
    box.show();
    EXPECT_FALSE(box.PoweredBy()->pixmap().isNull());
    EXPECT_FALSE(box.EngineLogo()->icon().isNull());
    QTest::mouseClick(box.EngineLogo(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://firebirdsql.org/"))});
    box.grab().save(zk::test::outputFolder() + QStringLiteral("/about-box.png"));
}

TEST_F(NewVersionTest, LateAnswersAfterTheBoxClosedOrWhileEndingDoNothing)
{
    useServer(QStringLiteral("/slow"));
    int shown = 0;
    TFormAppInfo::SetNoticeRunner([&](QWidget*) { ++shown; });
    {
        TFormAppInfo box;
        // The check is started and the box destroyed at the end of this block, while the server
        // still holds back its answer.
        box.BtnCheckNewVer()->click();
    }
    EXPECT_EQ(TFormAppInfo::Current(), nullptr);
    // The request itself is not taken back: the answer arrives, and only then can the test show
    // that it has no effect.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return answers == 1; }, 10000));
    EXPECT_EQ(shown, 0);
    EXPECT_THAT(prompt.asked, ::testing::IsEmpty());
    // The program begins to end while a start-up check waits.
    int found = 0;
    CheckNewVersion(true, [&] { ++found; });
    // Raises the signal by name, so that its receivers behave as at the end of the program while
    // the test's event loop goes on.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    // The first check already brought the count to 1.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return answers == 2; }, 10000));
    EXPECT_EQ(shown, 0);
    EXPECT_THAT(prompt.asked, ::testing::IsEmpty());
    // The answer 9.00 would count as newer, so 0 shows that the ending program ignored it.
    EXPECT_EQ(found, 0);
}

