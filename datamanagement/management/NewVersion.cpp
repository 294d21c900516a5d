/*
 * Fetches the latest version's description, parses it and decides whether to announce it.
 * CheckNewVersion reads the notice settings, takes a source from the installed factory or builds
 * the HTTP one from the stored address, and handles the answer in a callback. That callback drops
 * the answer once the application is ending; otherwise it stores it before calling found. The
 * factory, the latest answer and the ending flag are shared without a lock, so the calls belong on
 * one thread.
 */
#include "NewVersion.h"

#include "AppRegistry.h"
#include "MyRegistryIniFile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {

const QString kSection = QStringLiteral("MainForm");

TVersionInfoSourceFactory& sourceFactory()
{
    static TVersionInfoSourceFactory f;
    return f;
}

TVersionInfo& latest()
{
    static TVersionInfo v;
    return v;
}

// Set when the program begins to end; late answers are dropped then.
bool s_ending = false;

// Connects once. Without an application object it leaves the flag unset, so a later call can still
// connect.
void watchEnding()
{
    static bool connected = false;
    if (connected || !QCoreApplication::instance()) return;
    connected = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { s_ending = true; });
}

bool ending() { return s_ending || QCoreApplication::closingDown() || !QCoreApplication::instance(); }

// ---- a small scanner of the document's top level, in document order (the
// parsed object keeps its members sorted and one per exact name).
struct Scanner {
    // Only a reference: the scanned bytes must outlive the scanner.
    const QByteArray& s;
    int i = 0;
    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // The extent of a string starting at i (on the quote).
    int stringEnd(int p) const
    {
        // Returns the position after the closing quote, or -1 if there is none. A backslash skips
        // the next byte, so an escaped quote does not end the string.
        for (++p; p < s.size(); ++p) {
            if (s[p] == '\\') ++p;
            else if (s[p] == '"') return p + 1;
        }
        return -1;
    }
    // The extent of any value starting at i.
    int valueEnd(int p) const
    {
        if (p >= s.size()) return -1;
        if (s[p] == '"') return stringEnd(p);
        if (s[p] == '{' || s[p] == '[') {
            // One counter serves both bracket kinds, which is enough because ParseVersionInfo has
            // already had the document checked by the real parser. Strings are skipped whole, so a
            // bracket inside one is not counted.
            int depth = 0;
            while (p < s.size()) {
                const char c = s[p];
                if (c == '"') {
                    p = stringEnd(p);
                    if (p < 0) return -1;
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if (c == '}' || c == ']') {
                    if (--depth == 0) return p + 1;
                }
                ++p;
            }
            return -1;
        }
        while (p < s.size() && s[p] != ',' && s[p] != '}' && s[p] != ']' && s[p] != ' ' && s[p] != '\t' &&
               s[p] != '\r' && s[p] != '\n')
            ++p;
        return p;
    }
};

// The text of one JSON value: a string's contents, else the value as written.
QString valueText(const QByteArray& raw)
{
    // The value is wrapped in an array because a JSON document of this class must be an array or
    // object at the top. Escapes in strings are decoded by the parser, while a bare number keeps
    // its spelling: 1.20 stays "1.20" and does not lose its zero.
    const QJsonDocument d = QJsonDocument::fromJson("[" + raw + "]");
    const QJsonValue v = d.array().at(0);
    if (v.isString()) return v.toString();
    return QString::fromUtf8(raw.trimmed());
}

class THttpSource : public IVersionInfoSource {
public:
    explicit THttpSource(QUrl url) : m_url(std::move(url)) {}
    // The callback runs later from the event loop in both branches, never inside Fetch itself. The
    // lambdas capture no this, so the source may be destroyed while done is running.
    void Fetch(std::function<void(std::optional<TVersionInfo>)> done) override
    {
        // Owned by the application, so a request still waiting at the end goes
        // with it (its answer is dropped then).
        auto* nam = new QNetworkAccessManager(QCoreApplication::instance());
        if (m_url.isEmpty() || !m_url.isValid()) {
            // No address, no request: the same as a failed one.
            QTimer::singleShot(0, nam, [nam, done] {
                nam->deleteLater();
                done(std::nullopt);
            });
            return;
        }
        QNetworkRequest request(m_url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = nam->get(request);
        QObject::connect(reply, &QNetworkReply::finished, nam, [nam, reply, done] {
            std::optional<TVersionInfo> info;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The finished signal also comes after a failure, so both the error and the status are
            // tested; anything but a plain 200 leaves info empty.
            if (reply->error() == QNetworkReply::NoError && status == 200) info = ParseVersionInfo(reply->readAll());
            reply->deleteLater();
            nam->deleteLater();
            done(info);
        });
    }

private:
    QUrl m_url;
};

}  // namespace

// Qt's parser validates the body first, then the scanner walks the members in written order. Names
// match in any case and a later duplicate wins: {"version":"1","VERSION":"2"} gives "2". Other
// members are skipped, and an object without these names still gives a result, with its fields at
// their defaults.
std::optional<TVersionInfo> ParseVersionInfo(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    TVersionInfo info;
    Scanner sc{body};
    sc.ws();
    if (sc.i >= body.size() || body[sc.i] != '{') return std::nullopt;
    ++sc.i;
    for (;;) {
        sc.ws();
        if (sc.i >= body.size() || body[sc.i] == '}') break;
        const int keyEnd = sc.stringEnd(sc.i);
        if (keyEnd < 0) return std::nullopt;
        const QString name = valueText(body.mid(sc.i, keyEnd - sc.i));
        sc.i = keyEnd;
        sc.ws();
        // Skipped without a test, since a validated document has a colon here.
        ++sc.i;  // ':'
        sc.ws();
        const int end = sc.valueEnd(sc.i);
        if (end < 0) return std::nullopt;
        const QString text = valueText(body.mid(sc.i, end - sc.i));
        sc.i = end;
        if (name.toUpper() == QStringLiteral("VERSION")) info.Version = text;
        else if (name.toUpper() == QStringLiteral("URL")) info.Url = text;
        sc.ws();
        if (sc.i < body.size() && body[sc.i] == ',') ++sc.i;
    }
    return info;
}

// Compares as text, not as numbers; equal versions are not newer. Current "9.1" against latest
// "9.2" gives true.
bool IsNewerVersion(const QString& latestVersion, const QString& current)
{
    return QString::compare(current, latestVersion, Qt::CaseSensitive) < 0;
}

TVersionNoticeSettings ReadVersionNoticeSettings(TMyRegistryIniFile& settings)
{
    TVersionNoticeSettings v;
    v.NoCheckNewVersion = settings.ReadBool(kSection, QStringLiteral("NoCheckNewVersion"), false);
    v.CheckedVersion = settings.ReadString(kSection, QStringLiteral("CheckedVersion"), QString());
    return v;
}

void WriteVersionNoticeSettings(TMyRegistryIniFile& settings, const TVersionNoticeSettings& values)
{
    settings.WriteBool(kSection, QStringLiteral("NoCheckNewVersion"), values.NoCheckNewVersion);
    settings.WriteString(kSection, QStringLiteral("CheckedVersion"), values.CheckedVersion);
}

bool IsCheckedVersion(TMyRegistryIniFile& settings, const QString& version)
{
    return ReadVersionNoticeSettings(settings).CheckedVersion == version;
}

// Silence needs both the switch and the same version: with "9.2" marked as checked and the switch
// set, 9.2 is not announced, but a newer 9.3 is.
bool ShouldNotify(const TVersionInfo& info, const TVersionNoticeSettings& settings)
{
    return IsNewerVersion(info.Version) && !(settings.CheckedVersion == info.Version && settings.NoCheckNewVersion);
}

QUrl UpdateInfoUrl(TMyRegistryIniFile& settings)
{
    return QUrl(settings.ReadString(kSection, QStringLiteral("UpdateInfoUrl"), QString()));
}

// Accepts a folder or the document itself. The path "/a" or "/a/" becomes "/a/zumiinfo.json",
// while a path already ending in that name is returned unchanged. An empty or invalid address
// gives an empty URL, which the HTTP source answers as a failure.
QUrl UpdateInfoDocumentUrl(const QUrl& address)
{
    if (address.isEmpty() || !address.isValid()) return {};
    const QString document = QStringLiteral("zumiinfo.json");
    QUrl url = address;
    QString path = url.path();
    if (path.section(u'/', -1) == document) return url;
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + document);
    return url;
}

// An installed factory is enough by itself, as CheckNewVersion then never reads the address.
bool UpdateCheckConfigured()
{
    return bool(sourceFactory()) || !UpdateInfoUrl(AppSettings()).isEmpty();
}

QString NoUpdateAddressMessage()
{
    return QStringLiteral("最新版を確認する先のアドレスが設定されていません。\n"
                          "設定ファイル（%1）の [MainForm] に UpdateInfoUrl=https://… の形で設定してください。")
        .arg(AppSettings().FileName());
}

std::unique_ptr<IVersionInfoSource> MakeHttpVersionInfoSource(const QUrl& url)
{
    return std::make_unique<THttpSource>(url);
}

// An empty factory brings back the HTTP source.
void SetVersionInfoSourceFactory(TVersionInfoSourceFactory factory)
{
    sourceFactory() = std::move(factory);
}

const TVersionInfo& LatestVersionInfo() { return latest(); }
void SetLatestVersionInfo(const TVersionInfo& info) { latest() = info; }

// A missing answer runs checkEnd. With inSameExit false, found runs for any answer received, newer
// or not; with it true, found runs only when ShouldNotify agrees, and otherwise neither callback
// runs. Either callback may be empty.
void CheckNewVersion(bool inSameExit, std::function<void()> found, std::function<void()> checkEnd)
{
    watchEnding();
    // Read here, on the main thread: the settings store is not for other threads.
    const TVersionNoticeSettings settings = ReadVersionNoticeSettings(AppSettings());
    // Shared rather than unique because the lambda goes into a std::function, which must be
    // copyable.
    std::shared_ptr<IVersionInfoSource> source =
        sourceFactory() ? sourceFactory()() : MakeHttpVersionInfoSource(UpdateInfoDocumentUrl(UpdateInfoUrl(AppSettings())));
    // The source lives until its answer.
    source->Fetch([source, inSameExit, settings, found = std::move(found),
                   checkEnd = std::move(checkEnd)](std::optional<TVersionInfo> info) mutable {
        // Moves the source out of the capture, so it is released when this call returns and not
        // when the stored callback is destroyed.
        auto keep = std::move(source);
        if (ending()) return;
        if (!info) {
            if (checkEnd) checkEnd();
            return;
        }
        // Stored before found runs, so that found can read it through LatestVersionInfo.
        SetLatestVersionInfo(*info);
        if (!inSameExit || ShouldNotify(*info, settings)) {
            if (found) found();
        }
    });
}
