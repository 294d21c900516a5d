#pragma once
// Where secrets (the passwords of server books) are kept instead of the
// settings file: the desktop's secret service, or memory in tests. A secret
// never appears in a message of this module.
#include "Exceptions.h"

#include <QHash>
#include <QString>

#include <optional>

// The secret store cannot be reached or refused the request.
class ESecretStoreError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // The secret kept under `key`; nullopt when none is kept.
    virtual std::optional<QString> Get(const QString& key) = 0;
    // Keeps `secret` under `key`, replacing what was there.
    virtual void Set(const QString& key, const QString& secret) = 0;
    // Forgets the secret under `key`; a key with none is no error.
    virtual void Remove(const QString& key) = 0;
    // All three throw ESecretStoreError when the store cannot do it.
};

// Secrets in memory, for tests and for a run without a desktop.
class TMemorySecretStore : public ISecretStore {
public:
    std::optional<QString> Get(const QString& key) override;
    void Set(const QString& key, const QString& secret) override;
    void Remove(const QString& key) override;
    int Count() const { return int(FSecrets.size()); }

private:
    QHash<QString, QString> FSecrets;
};

// The desktop's secret service (Secret Service or KWallet) through QtKeychain.
// Its requests are asynchronous; each call here runs a local event loop
// (user input excluded) until the request finishes or `timeoutMs` passes.
// There is no fallback to a plain file: without a running service every call
// throws ESecretStoreError. Needs the application object; main thread only.
class TKeychainSecretStore : public ISecretStore {
public:
    explicit TKeychainSecretStore(QString service, int timeoutMs = 5000);
    std::optional<QString> Get(const QString& key) override;
    void Set(const QString& key, const QString& secret) override;
    void Remove(const QString& key) override;

private:
    QString FService;
    int FTimeoutMs;
};
