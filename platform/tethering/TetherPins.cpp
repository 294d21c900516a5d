/*
 * Keeps approved peers in an INI file, one group per peer under a hash of the peer key, holding a
 * fingerprint and a name. Each call opens the file anew, so nothing is cached between calls; with
 * an empty file name a lookup finds nothing and a change does nothing.
 */
#include "TetherPins.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

namespace zk::tether {

namespace tetherPinsDetail {
// Keys are hashed: a peer key is any text, INI keys are not.
QString pinKey(const QString& peerKey)
{
    return QStringLiteral("Peers/") +
           QString::fromLatin1(QCryptographicHash::hash(peerKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}
}  // namespace tetherPinsDetail

std::optional<TTetherPin> TTetherPins::Find(const QString& peerKey) const
{
    if (FFileName.isEmpty())
        return std::nullopt;
    QSettings s(FFileName, QSettings::IniFormat);
    const QString k = tetherPinsDetail::pinKey(peerKey);
    // The fingerprint entry alone decides whether a pin exists; a missing name comes back empty.
    if (!s.contains(k + QStringLiteral("/Fingerprint")))
        return std::nullopt;
    return TTetherPin{s.value(k + QStringLiteral("/Fingerprint")).toString(), s.value(k + QStringLiteral("/Name")).toString()};
}

void TTetherPins::Store(const QString& peerKey, const TTetherPin& pin)
{
    if (FFileName.isEmpty())
        return;
    {
        QSettings s(FFileName, QSettings::IniFormat);
        const QString k = tetherPinsDetail::pinKey(peerKey);
        s.setValue(k + QStringLiteral("/Fingerprint"), pin.Fingerprint);
        s.setValue(k + QStringLiteral("/Name"), pin.Name);
        s.sync();
    }
    // The settings object has gone out of scope, so its writes are done before the permissions are
    // set.
    QFile::setPermissions(FFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TTetherPins::Remove(const QString& peerKey)
{
    if (FFileName.isEmpty())
        return;
    QSettings s(FFileName, QSettings::IniFormat);
    s.remove(tetherPinsDetail::pinKey(peerKey));
}

}  // namespace zk::tether
