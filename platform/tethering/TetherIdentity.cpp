/*
 * Makes, stores and compares the key and certificate that identify one end of a session. Generate
 * builds them with OpenSSL and hands them to Qt's classes as PEM text in memory. LoadOrCreate
 * reads the same PEM form from one file and falls back to Generate when that gives no usable pair.
 * FingerprintOf and PairingCode work on certificates alone, so they serve for the peer's as well
 * as our own.
 */
#include "TetherIdentity.h"

#include "Exceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace zk::tether {

namespace tetherIdentityDetail {
// These deleters let unique_ptr free the OpenSSL objects on every way out, also when fail throws.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};

QByteArray bioText(BIO* bio)
{
    // The BIO keeps ownership of this memory, so the bytes are copied before the BIO is freed.
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

void fail(const char* what)
{
    throw Exception(QStringLiteral("通信用の鍵を作成できません。(%1)").arg(QString::fromLatin1(what)));
}
}  // namespace tetherIdentityDetail

TTetherIdentity TTetherIdentity::Generate(const QString& commonName)
{
    using namespace tetherIdentityDetail;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key");
    std::unique_ptr<X509, X509Free> cert(X509_new());
    if (!cert)
        fail("x509");
    // X.509 counts versions from zero: 2 stands for version 3.
    X509_set_version(cert.get(), 2);
    QByteArray serial = QCryptographicHash::hash(QByteArray::number(qint64(QDateTime::currentMSecsSinceEpoch())) +
                                                     commonName.toUtf8() + QByteArray::number(qint64(key.get() != nullptr)),
                                                 QCryptographicHash::Sha256)
                            .left(8);
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.constData()), serial.size(), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting a day back lets a peer whose clock is some hours slow accept the new certificate.
    // The end lies 630,720,000 seconds ahead, which still fits a 32-bit long.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8().left(60);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               cn.size(), -1, 0);
    // Issuer equal to subject makes it self-signed. It has to be set before X509_sign, because the
    // signature covers it.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        fail("sign");

    std::unique_ptr<BIO, BioFree> keyBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioFree> certBio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certBio.get(), cert.get()))
        fail("pem");
    TTetherIdentity id;
    id.FKey = QSslKey(bioText(keyBio.get()), QSsl::Ec, QSsl::Pem);
    id.FCert = QSslCertificate(bioText(certBio.get()), QSsl::Pem);
    // Qt's classes report unreadable PEM by being null, not by an exception.
    if (id.FKey.isNull() || id.FCert.isNull())
        fail("load");
    return id;
}

TTetherIdentity TTetherIdentity::LoadOrCreate(const QString& fileName, const QString& commonName)
{
    QFile f(fileName);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray pem = f.readAll();
        TTetherIdentity id;
        id.FKey = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        const auto certs = QSslCertificate::fromData(pem, QSsl::Pem);
        // A file without both parts is treated like a missing one and gets replaced. The new
        // certificate has another fingerprint, so peers that pinned the old one no longer
        // recognise this end.
        if (!id.FKey.isNull() && !certs.isEmpty()) {
            id.FCert = certs.first();
            return id;
        }
    }
    TTetherIdentity id = Generate(commonName);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was. The permissions are narrowed before any key bytes are written.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("通信用の鍵を保存できません。"));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(id.FKey.toPem());
    out.write(id.FCert.toPem());
    // commit also fails when an earlier write failed, which is why the writes are not checked one
    // by one.
    if (!out.commit())
        throw Exception(QStringLiteral("通信用の鍵を保存できません。"));
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return id;
}

QString TTetherIdentity::FingerprintOf(const QSslCertificate& cert)
{
    return QString::fromLatin1(cert.digest(QCryptographicHash::Sha256).toHex());
}

QString TTetherIdentity::PairingCode(const QSslCertificate& a, const QSslCertificate& b)
{
    QByteArray da = a.toDer();
    QByteArray db = b.toDer();
    // Each end may pass its own certificate first; sorting makes both hash the same bytes.
    if (db < da)
        std::swap(da, db);
    const QByteArray h = QCryptographicHash::hash(da + db, QCryptographicHash::Sha256);
    // Hash bytes 01 02 03 04 give 16909060, whose last six digits are shown as "909 060". The zero
    // padding turns a remainder of 42 into "000 042".
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(h[i]);
    const QString digits = QStringLiteral("%1").arg(v % 1000000u, 6, 10, QLatin1Char('0'));
    return digits.left(3) + QLatin1Char(' ') + digits.mid(3);
}

}  // namespace zk::tether
