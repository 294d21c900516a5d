#pragma once
// The peers the user approved: per peer key (the key part of its profile
// text), the fingerprint of the certificate it presented at approval and
// its name. An INI file of the user's own.
#include <QString>
#include <optional>

namespace zk::tether {

struct TTetherPin {
    QString Fingerprint;
    QString Name;
};

class TTetherPins {
public:
    explicit TTetherPins(QString fileName) : FFileName(std::move(fileName)) {}
    std::optional<TTetherPin> Find(const QString& peerKey) const;
    void Store(const QString& peerKey, const TTetherPin& pin);
    void Remove(const QString& peerKey);

private:
    QString FFileName;
};

}  // namespace zk::tether
