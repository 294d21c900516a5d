/*
 * Keeps secrets either in a hash or in the desktop's keychain. Each keychain call creates a job on
 * the heap, lets RunJob turn the asynchronous request into a blocking one, and reads the result
 * from the job afterwards. Who owns the job depends on the outcome: the caller once it has
 * finished, the job itself after a timeout.
 */
#include "SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

// ---------------------------------------------------------------- memory

std::optional<QString> TMemorySecretStore::Get(const QString& key)
{
    const auto it = FSecrets.constFind(key);
    if (it == FSecrets.constEnd()) return std::nullopt;
    return *it;
}

void TMemorySecretStore::Set(const QString& key, const QString& secret) { FSecrets.insert(key, secret); }

void TMemorySecretStore::Remove(const QString& key) { FSecrets.remove(key); }

// ---------------------------------------------------------------- QtKeychain

namespace {

enum class TJobOutcome { Finished, TimedOut };

// Starts the job and waits for it. A job that is still running when the wait
// ends is left to delete itself once it finishes; deleting it earlier would
// pull it out from under the pending request.
TJobOutcome RunJob(QKeychain::Job* job, int timeoutMs)
{
    // No caller owns the job yet, so it is deleted here before the throw.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        delete job;
        throw ESecretStoreError(QStringLiteral("パスワードの保管場所はメインスレッドからしか使えません。"));
    }

    // The caller still reads the error and the data after the job has finished, so it must not
    // delete itself by then.
    job->setAutoDelete(false);
    // A plain-text fallback would put the secret into a settings file.
    job->setInsecureFallback(false);

    bool done = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    timer.start(timeoutMs);
    // quit() has no effect on a loop that is not running, so a job that finished inside start()
    // must skip exec or it would wait out the whole timeout.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        // The slot refers to this call's local variables, so it is detached before they go out of
        // scope.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return TJobOutcome::TimedOut;
    }
    return TJobOutcome::Finished;
}

// The service's own error text says what failed; it never holds the secret.
[[noreturn]] void Fail(const QString& what, const QString& detail)
{
    throw ESecretStoreError(detail.isEmpty() ? what : what + QStringLiteral("（") + detail + QStringLiteral("）"));
}

QString TimeoutText() { return QStringLiteral("応答がありません"); }

}  // namespace

TKeychainSecretStore::TKeychainSecretStore(QString service, int timeoutMs)
    : FService(std::move(service)), FTimeoutMs(timeoutMs)
{
}

std::optional<QString> TKeychainSecretStore::Get(const QString& key)
{
    const QString what = QStringLiteral("保管したパスワードを読めませんでした。");
    auto* job = new QKeychain::ReadPasswordJob(FService);
    job->setKey(key);
    // Fail throws, so after a timeout the job is not touched again; ownership is taken only below,
    // once it has finished.
    if (RunJob(job, FTimeoutMs) == TJobOutcome::TimedOut) Fail(what, TimeoutText());
    const std::unique_ptr<QKeychain::ReadPasswordJob> owned(job);
    // A missing entry is an ordinary answer and is told apart from a failure of the service.
    if (job->error() == QKeychain::EntryNotFound) return std::nullopt;
    if (job->error() != QKeychain::NoError) Fail(what, job->errorString());
    return job->textData();
}

void TKeychainSecretStore::Set(const QString& key, const QString& secret)
{
    const QString what = QStringLiteral("パスワードを安全に保管できませんでした。");
    auto* job = new QKeychain::WritePasswordJob(FService);
    job->setKey(key);
    job->setTextData(secret);
    // The timed-out request is not cancelled, so the secret may still be written after this
    // throws.
    if (RunJob(job, FTimeoutMs) == TJobOutcome::TimedOut) Fail(what, TimeoutText());
    const std::unique_ptr<QKeychain::WritePasswordJob> owned(job);
    if (job->error() != QKeychain::NoError) Fail(what, job->errorString());
}

void TKeychainSecretStore::Remove(const QString& key)
{
    const QString what = QStringLiteral("保管したパスワードを削除できませんでした。");
    auto* job = new QKeychain::DeletePasswordJob(FService);
    job->setKey(key);
    if (RunJob(job, FTimeoutMs) == TJobOutcome::TimedOut) Fail(what, TimeoutText());
    const std::unique_ptr<QKeychain::DeletePasswordJob> owned(job);
    // A key that has no entry counts as removed.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        Fail(what, job->errorString());
}
