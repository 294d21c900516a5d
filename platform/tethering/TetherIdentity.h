#pragma once
// This installation's own key pair and self-signed certificate. Made at the
// first start and kept in one file of the user's own (mode 0600), so every
// PC and every phone has a key nobody else knows; sessions pin the other
// side's certificate at pairing.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace zk::tether {

class TTetherIdentity {
public:
    // Loads the identity from `fileName`, or makes a new one and writes it
    // there (the folder is made when missing). Raises when neither works.
    static TTetherIdentity LoadOrCreate(const QString& fileName, const QString& commonName);
    // A new identity in memory only (tests, benches).
    static TTetherIdentity Generate(const QString& commonName);

    const QSslKey& Key() const { return FKey; }
    const QSslCertificate& Certificate() const { return FCert; }
    // SHA-256 of the certificate's DER form, hex.
    QString Fingerprint() const { return FingerprintOf(FCert); }

    static QString FingerprintOf(const QSslCertificate& cert);
    // The short code both ends show at pairing: six digits in two groups,
    // from a hash over both certificates (order-independent).
    static QString PairingCode(const QSslCertificate& a, const QSslCertificate& b);

private:
    QSslKey FKey;
    QSslCertificate FCert;
};

}  // namespace zk::tether
