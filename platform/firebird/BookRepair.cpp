#include "BookRepair.h"

#include "Connection.h"
#include "FbInternal.h"
#include "Query.h"
#include "Services.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

#include <cstdio>
#include <unistd.h>

namespace zk::db {

using detail::Status;

namespace {

struct XpbDisposer {
    Firebird::IXpbBuilder* b;
    ~XpbDisposer() { b->dispose(); }
};

// isc_info_*_errors and fb_info_*_warns: the counts a verify attachment gives.
const unsigned char kErrorItems[] = {isc_info_page_errors,  isc_info_record_errors, isc_info_bpage_errors,
                                     isc_info_dpage_errors, isc_info_ipage_errors,  isc_info_ppage_errors,
                                     isc_info_tpage_errors, fb_info_pip_errors};
const unsigned char kWarningItems[] = {fb_info_page_warns,  fb_info_record_warns, fb_info_bpage_warns,
                                       fb_info_dpage_warns, fb_info_ipage_warns,  fb_info_ppage_warns,
                                       fb_info_tpage_warns, fb_info_pip_warns};

bool isIn(const unsigned char (&items)[8], unsigned char item)
{
    for (unsigned char i : items)
        if (i == item) return true;
    return false;
}

// Rows of every table of the book (not the engine's own); -1 for a table
// that cannot be read through.
QList<TableRows> countRows(const QString& file, bool damaged, QList<TableRows> rows = {})
{
    ConnectionParams p;
    p.database = file;
    Connection c(p);
    c.open();
    if (rows.isEmpty()) {
        Query tables(c);
        tables.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                     "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(RDB$RELATION_TYPE, 0) = 0 "
                                     "ORDER BY RDB$RELATION_NAME"));
        for (tables.open(); tables.next();) rows.append(TableRows{tables.field(0).asString()});
        tables.close();
    }
    for (TableRows& r : rows) {
        qint64 n = -1;
        try {
            Query q(c);
            // The name comes from the book's own list of tables, quoted as
            // an identifier.
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QString(r.table).replace(u'"', QStringLiteral("\"\""))));
            q.open();
            if (q.next()) n = q.field(0).asInt64();
            q.close();
        } catch (const zk::Exception&) {
            n = -1;
        }
        (damaged ? r.damaged : r.repaired) = n;
    }
    c.close();
    return rows;
}

// A file beside `file` that does not exist yet: "<name>.<tag>.fdb", numbered when taken.
QString besides(const QString& file, const QString& tag)
{
    const QFileInfo info(file);
    const QString base = info.dir().filePath(info.completeBaseName() + u'.' + tag);
    QString candidate = base + QStringLiteral(".fdb");
    for (int i = 2; QFileInfo::exists(candidate); ++i) candidate = base + QStringLiteral("-%1.fdb").arg(i);
    return candidate;
}

}  // namespace

BookCheck checkBook(const QString& file)
{
    Engine::prepare();
    BookCheck check;
    Status st;
    try {
        Firebird::IXpbBuilder* dpb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        XpbDisposer d{dpb};
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&st, isc_dpb_verify, isc_dpb_pages | isc_dpb_records | isc_dpb_no_update);
        const QByteArray path = file.toLocal8Bit();
        Firebird::IAttachment* att =
            Engine::provider()->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        std::vector<unsigned char> items(std::begin(kErrorItems), std::end(kErrorItems));
        items.insert(items.end(), std::begin(kWarningItems), std::end(kWarningItems));
        items.push_back(isc_info_end);
        unsigned char out[512] = {};
        try {
            att->getInfo(&st, unsigned(items.size()), items.data(), sizeof out, out);
            att->detach(&st);
        } catch (const Firebird::FbException&) {
            att->release();
            throw;
        }
        // Item, two-byte length, little-endian value.
        for (const unsigned char* p = out; p + 3 <= out + sizeof out && *p != isc_info_end && *p != isc_info_truncated;) {
            const unsigned char item = *p;
            const int len = qFromLittleEndian<quint16>(p + 1);
            p += 3;
            if (p + len > out + sizeof out) break;
            qint64 v = 0;
            for (int i = len - 1; i >= 0; --i) v = (v << 8) | p[i];
            if (isIn(kErrorItems, item)) check.errors += v;
            if (isIn(kWarningItems, item)) check.warnings += v;
            p += len;
        }
    } catch (const Firebird::FbException& e) {
        check.failure = makeDatabaseError(e.getStatus()).message();
    }
    return check;
}

BookRepairResult repairBookCopy(const QString& file)
{
    Engine::prepare();
    const QString copy = besides(file, QStringLiteral("repair-work"));
    const QString backup = copy + QStringLiteral(".fbk");
    struct Cleanup {
        QString copy, backup;
        ~Cleanup()
        {
            QFile::remove(copy);
            QFile::remove(backup);
        }
    } cleanup{copy, backup};
    const auto fail = [&](const QString& why) {
        return zk::Exception(QStringLiteral("家計簿を修復できませんでした: %1\n%2").arg(QDir::toNativeSeparators(file), why));
    };
    if (!QFile::copy(file, copy)) throw fail(QStringLiteral("作業用のコピーを作れません。空き容量を確認してください。"));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    BookRepairResult result;
    try {
        // What the damaged book still shows, table by table.
        result.rows = countRows(copy, true);
    } catch (const zk::Exception&) {
        // Not even the list of tables can be read: the counts come from the repaired book alone.
    }
    Services services;
    try {
        // The mend marks what is broken so that the backup passes over it.
        services.repair(copy, isc_spb_rpr_mend_db | isc_spb_rpr_ignore_checksum | isc_spb_rpr_full);
    } catch (const zk::Exception&) {
        // A copy the mend gives up on may still be saved by the backup.
    }
    result.repairedFile = besides(file, QStringLiteral("repaired"));
    try {
        services.salvageToFile(copy, backup);
        services.restoreFromFile(backup, result.repairedFile);
    } catch (const zk::Exception& e) {
        QFile::remove(result.repairedFile);
        throw fail(e.message());
    }
    result.check = checkBook(result.repairedFile);
    try {
        result.rows = countRows(result.repairedFile, false, result.rows);
    } catch (const zk::Exception& e) {
        QFile::remove(result.repairedFile);
        throw fail(e.message());
    }
    return result;
}

QString replaceWithRepaired(const QString& file, const QString& repairedFile)
{
    const QString kept =
        besides(file, QStringLiteral("damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const auto fail = [&] {
        return zk::Exception(QStringLiteral("家計簿を置き換えられません: %1").arg(QDir::toNativeSeparators(file)));
    };
    // The damaged book gets its second name first (a link, or a copy where
    // the disk has none), and the repaired one then takes the book's name in
    // one step: at every moment the book's name holds a whole book.
    const QByteArray from = QFile::encodeName(file), to = QFile::encodeName(kept);
    if (::link(from.constData(), to.constData()) != 0 && !QFile::copy(file, kept)) throw fail();
    if (::rename(QFile::encodeName(repairedFile).constData(), from.constData()) != 0) {
        QFile::remove(kept);
        throw fail();
    }
    return kept;
}

}  // namespace zk::db
