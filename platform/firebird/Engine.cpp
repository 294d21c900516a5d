#include "Engine.h"

#include "FbError.h"
#include "LockFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <firebird/Interface.h>

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <mutex>

namespace zk::db {
namespace {

std::once_flag g_once;
QString g_root;
QString g_lock;
Firebird::IProvider* g_provider = nullptr;

QString baseFolder()
{
    QString dir = qEnvironmentVariable("ZUMIKA_ENGINE_DIR");
    if (dir.isEmpty()) {
        QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
        dir = cache + QStringLiteral("/zumika/engine");
    }
    return QDir::cleanPath(dir);
}

// Writes a file only when its content differs, through a temporary file and a
// rename, so that two programs starting at once never see half a file.
void writeIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return;
    existing.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        throw zk::Exception(QStringLiteral("データベースエンジンの設定ファイルを書けません: %1").arg(path));
}

// The character-set module must be a real file in the private folder: the
// engine silently ignores a symbolic link there.
void copyIntlModule(const QString& intlDir)
{
    const QString source = QStringLiteral(ZK_FB_INTL_LIB);
    const QString target = intlDir + QStringLiteral("/libfbintl.so");
    const QFileInfo src(source), dst(target);
    if (!src.exists()) return;  // only UTF8 then; the engine needs no module for it
    if (dst.exists() && dst.size() == src.size() && !dst.isSymLink()) return;
    const QString temp = target + QStringLiteral(".%1.tmp").arg(qint64(getpid()));
    QFile::remove(temp);
    if (!QFile::copy(source, temp))
        throw zk::Exception(QStringLiteral("データベースエンジンの文字コードモジュールをコピーできません: %1").arg(target));
    QFile::remove(target);
    if (!QFile::rename(temp, target)) QFile::remove(temp);
}

void prepareOnce()
{
    // Japanese book file names need a UTF-8 C library locale.
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || QByteArray(codeset).toUpper() != "UTF-8") {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
    }

    const QString base = baseFolder();
    g_root = base + QStringLiteral("/root");
    g_lock = base + QStringLiteral("/lock");
    QDir().mkpath(g_root + QStringLiteral("/intl"));
    QDir().mkpath(g_lock);
    QFile::setPermissions(g_lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A program killed while it held a mutex of the lock folder would hang
    // this one at its first attach, and one killed later would hang it at any
    // query: the mutexes of the dead are freed now and watched from then on.
    lockfolder::freeMutexesOfTheDead(g_lock);
    lockfolder::removeLeftovers(g_lock);
    lockfolder::startWatch(g_lock);

    // SuperClassic lets two processes attach the same file; the lock folder
    // must be the same for all of them, so it is derived from the same base.
    writeIfChanged(g_root + QStringLiteral("/firebird.conf"),
                   "# Written by the account book. Several of its programs share a book.\n"
                   "ServerMode = SuperClassic\n"
                   "# Books are opened that come from outside (phone books); none may\n"
                   "# reach files or libraries of this machine.\n"
                   "ExternalFileAccess = None\n"
                   "UdfAccess = None\n");
    copyIntlModule(g_root + QStringLiteral("/intl"));

    qputenv("FIREBIRD", g_root.toLocal8Bit());
    qputenv("FIREBIRD_LOCK", g_lock.toLocal8Bit());
}

}  // namespace

void Engine::prepare()
{
    std::call_once(g_once, prepareOnce);
}

Firebird::IMaster* Engine::master()
{
    prepare();
    return Firebird::fb_get_master_interface();
}

Firebird::IUtil* Engine::util()
{
    return master()->getUtilInterface();
}

Firebird::IProvider* Engine::provider()
{
    static std::once_flag once;
    std::call_once(once, [] { g_provider = master()->getDispatcher(); });
    return g_provider;
}

QString Engine::rootFolder()
{
    prepare();
    return g_root;
}

QString Engine::lockFolder()
{
    prepare();
    return g_lock;
}

}  // namespace zk::db
