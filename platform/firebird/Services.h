#pragma once
// Backup and restore of a database through the engine's service manager, in
// this process (no server and no external tool needed), to a file or as a
// stream of bytes.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace zk::db {

struct ServiceParams {
    QString server;  // empty: the embedded engine
    QString port;
    QString user = QStringLiteral("SYSDBA");
    QString password;  // never logged or shown
};

class Services {
public:
    explicit Services(ServiceParams params = {});

    // Writes a backup of `database` to `backupFile` (which must not exist);
    // with `noDatabaseTriggers` the book's own triggers do not run while
    // the service attaches it.
    void backupToFile(const QString& database, const QString& backupFile, bool noDatabaseTriggers = false);
    // Streams a backup of `database` to `sink`, chunk by chunk.
    void backupToStream(const QString& database, const std::function<void(const char*, size_t)>& sink);
    // Restores `backupFile` into the new database `database`; with `replace`
    // an existing file is overwritten, otherwise the restore fails on it.
    void restoreFromFile(const QString& backupFile, const QString& database, bool replace = false);
    // Restores from `source`, which fills the buffer and returns the bytes
    // written (0 at the end).
    void restoreFromStream(const std::function<size_t(char*, size_t)>& source, const QString& database,
                           bool replace = false);

    // A backup of a damaged database: checksums and dead record versions are
    // not looked at, so what can still be read gets into `backupFile`.
    void salvageToFile(const QString& database, const QString& backupFile);
    // The engine's repair of `database` with isc_spb_rpr_* `options` (it
    // needs the file to itself); the engine's output is in log().
    void repair(const QString& database, int options);

    // The engine's version as the service manager reports it.
    QString serverVersion();

    // The lines of the engine's verbose output of the last operation.
    const QStringList& log() const { return m_log; }

private:
    ServiceParams m_params;
    QStringList m_log;
};

}  // namespace zk::db
