#include "SecretStore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(MemorySecretStore, KeepsReplacesAndForgets)
{
    TMemorySecretStore store;
    EXPECT_EQ(store.Get("k"), std::nullopt);
    store.Set("k", "one");
    store.Set("k", "two");
    EXPECT_EQ(store.Get("k"), QString("two"));
    store.Remove("k");
    store.Remove("k");  // twice is no error
    EXPECT_EQ(store.Get("k"), std::nullopt);
}

// Whether or not a secret service runs on this machine, the store answers
// within its timeout, works or fails with ESecretStoreError, and never
// falls back to writing the secret into a file.
TEST(KeychainSecretStore, WorksOrFailsCleanlyAndWritesNoFile)
{
    const QString secret = QStringLiteral("zk-test-secret-0b6f2c");
    TKeychainSecretStore store(QStringLiteral("ZumiVantor4-test"), 3000);
    QElapsedTimer clock;
    clock.start();
    try {
        store.Set("DataBaseList/test", secret);
        EXPECT_EQ(store.Get("DataBaseList/test"), secret);
        store.Remove("DataBaseList/test");
        EXPECT_EQ(store.Get("DataBaseList/test"), std::nullopt);
    } catch (const ESecretStoreError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains(secret));
    }
    EXPECT_LT(clock.elapsed(), 4 * 3000 + 2000);

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDirIterator files(config, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (!f.open(QIODevice::ReadOnly)) continue;  // another test's file, gone meanwhile
        EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << f.fileName().toStdString();
    }
}

}  // namespace
