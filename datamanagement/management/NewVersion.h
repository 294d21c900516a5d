#pragma once
// Asking whether a newer version of the program is published. The answer
// comes from a small JSON document ("Version" and "Url") at an address kept
// in the per-user settings; the request never blocks the main thread and
// its answer is handled there. The notice window (FormNewVersion.h) shows
// the result.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class TMyRegistryIniFile;

// The version of this program.
inline const QString AppVersion = QStringLiteral("5.50");

struct TVersionInfo {
    QString Version;
    QString Url;
};

// Reads the two members of the document, names compared without case, the
// later of two equal names winning, a missing one empty. nullopt when the
// body is no JSON object.
std::optional<TVersionInfo> ParseVersionInfo(const QByteArray& body);

// Versions compare as text, character by character: "5.6" is newer than
// "5.50", "10.0" is not (the published versions keep that order).
bool IsNewerVersion(const QString& latest, const QString& current = AppVersion);

// The per-user switches of the notice ("MainForm").
struct TVersionNoticeSettings {
    bool NoCheckNewVersion = false;
    QString CheckedVersion;
};
TVersionNoticeSettings ReadVersionNoticeSettings(TMyRegistryIniFile& settings);
void WriteVersionNoticeSettings(TMyRegistryIniFile& settings, const TVersionNoticeSettings& values);
// "CheckedVersion" equals the version.
bool IsCheckedVersion(TMyRegistryIniFile& settings, const QString& version);
// The start-up rule: newer, and not both this version checked and the
// notice turned off.
bool ShouldNotify(const TVersionInfo& info, const TVersionNoticeSettings& settings);

// The address of the update server ("MainForm"/"UpdateInfoUrl", such as
// "https://www.example.jp"), empty unless set: there is no built-in one.
QUrl UpdateInfoUrl(TMyRegistryIniFile& settings);
// The document under that address: "/zumiinfo.json" after its path (an
// address that already names the document is kept); empty for no address.
QUrl UpdateInfoDocumentUrl(const QUrl& address);
// Whether a check has somewhere to ask: an address is set (or a test gave
// its own source).
bool UpdateCheckConfigured();
// What "最新版チェック" says when no address is set.
QString NoUpdateAddressMessage();

// Where the document comes from. Fetch answers exactly once, on the main
// thread, later (never inside the call): the document, or nullopt for any
// failure (no address, a network error, a status other than 200, a body
// that is no JSON object).
class IVersionInfoSource {
public:
    virtual ~IVersionInfoSource() = default;
    virtual void Fetch(std::function<void(std::optional<TVersionInfo>)> done) = 0;
};

// A GET of the address that follows redirects; an empty address fails
// without a request.
std::unique_ptr<IVersionInfoSource> MakeHttpVersionInfoSource(const QUrl& url);

// How checks get their source (tests give their own); empty: the HTTP
// source on the stored address.
using TVersionInfoSourceFactory = std::function<std::unique_ptr<IVersionInfoSource>()>;
void SetVersionInfoSourceFactory(TVersionInfoSourceFactory factory);

// What the last successful check learnt, for the rest of the run.
const TVersionInfo& LatestVersionInfo();
void SetLatestVersionInfo(const TVersionInfo& info);

// Starts a check and returns at once. On success the latest version is
// kept and `found` runs when inSameExit is false, or when ShouldNotify
// holds (the settings are read now, on the calling thread). On failure
// `checkEnd` runs when given. Neither runs once the program is ending.
void CheckNewVersion(bool inSameExit, std::function<void()> found, std::function<void()> checkEnd = {});
