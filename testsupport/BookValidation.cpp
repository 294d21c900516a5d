// ValidateBook: the engine's read-only validation through a verify
// attachment, whose counts come back as database info items; on errors the
// online validation of the service manager tells which tables and pages.
#include "CrashHarness.h"

#include "Connection.h"
#include "Engine.h"
#include "FbError.h"
#include "Query.h"

#include <QMap>
#include <QRegularExpression>
#include <QtEndian>
#include <firebird/Interface.h>
#include <ibase.h>

#include <iostream>
#include <vector>

namespace zk::test {
namespace {

using zk::db::Engine;

struct Count {
    unsigned char item;
    const char* name;
};

// isc_info_*_errors and fb_info_*_warns, the same page kinds in the same order.
const Count kErrors[] = {
    {isc_info_page_errors, "page"},   {isc_info_record_errors, "record"}, {isc_info_bpage_errors, "blob page"},
    {isc_info_dpage_errors, "data page"}, {isc_info_ipage_errors, "index page"},
    {isc_info_ppage_errors, "pointer page"}, {isc_info_tpage_errors, "transaction page"},
    {fb_info_pip_errors, "page inventory page"},
};
const Count kWarnings[] = {
    {fb_info_page_warns, "page"},   {fb_info_record_warns, "record"}, {fb_info_bpage_warns, "blob page"},
    {fb_info_dpage_warns, "data page"}, {fb_info_ipage_warns, "index page"},
    {fb_info_ppage_warns, "pointer page"}, {fb_info_tpage_warns, "transaction page"},
    {fb_info_pip_warns, "page inventory page"},
};

class StatusHolder {
public:
    StatusHolder() : m_status(Engine::master()->getStatus()), m_wrapper(m_status) {}
    ~StatusHolder() { m_status->dispose(); }
    Firebird::ThrowStatusWrapper* operator&() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

struct Builder {
    Firebird::IXpbBuilder* b;
    ~Builder() { b->dispose(); }
    Firebird::IXpbBuilder* operator->() { return b; }
};

QString engineMessage(const Firebird::FbException& e)
{
    return zk::db::makeDatabaseError(e.getStatus()).message();
}

// Item, two-byte length, little-endian value; missing items read as 0.
QMap<unsigned char, qint64> parseInfo(const unsigned char* p, const unsigned char* end)
{
    QMap<unsigned char, qint64> values;
    while (p + 3 <= end && *p != isc_info_end && *p != isc_info_truncated) {
        const unsigned char item = *p;
        const int len = qFromLittleEndian<quint16>(p + 1);
        p += 3;
        if (p + len > end) break;
        qint64 v = 0;
        for (int i = len - 1; i >= 0; --i) v = (v << 8) | p[i];
        values.insert(item, v);
        p += len;
    }
    return values;
}

// Runs one service action on the file and gives its output lines.
QStringList runService(const QString& file, unsigned char action)
{
    QStringList lines;
    StatusHolder st;
    Firebird::IService* svc = nullptr;
    try {
        Builder spb{Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0)};
        spb->insertString(&st, isc_spb_user_name, "SYSDBA");
        svc = Engine::provider()->attachServiceManager(&st, "service_mgr", spb->getBufferLength(&st),
                                                        spb->getBuffer(&st));
        Builder start{Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_START, nullptr, 0)};
        start->insertTag(&st, action);
        start->insertString(&st, isc_spb_dbname, file.toLocal8Bit().constData());
        svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buf(32000);
        for (;;) {
            svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
            if (buf[0] != isc_info_svc_line) break;
            const int len = qFromLittleEndian<quint16>(buf.data() + 1);
            if (len == 0) break;
            lines << QString::fromUtf8(reinterpret_cast<const char*>(buf.data() + 3), len).trimmed();
        }
        svc->detach(&st);
    } catch (const Firebird::FbException& e) {
        lines << QStringLiteral("(the service failed: %1)").arg(engineMessage(e));
        if (svc) svc->release();
    }
    return lines;
}

struct Verdict {
    QMap<unsigned char, qint64> values;
    QString failure;  // the verify attachment could not be made
};

// The counts of a verify attachment that repairs nothing.
Verdict verify(const QString& file)
{
    Verdict v;
    StatusHolder st;
    try {
        Builder dpb{Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0)};
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertInt(&st, isc_dpb_verify, isc_dpb_pages | isc_dpb_records | isc_dpb_no_update);
        const QByteArray path = file.toLocal8Bit();
        Firebird::IAttachment* att = Engine::provider()->attachDatabase(&st, path.constData(), dpb->getBufferLength(&st),
                                                                        dpb->getBuffer(&st));
        std::vector<unsigned char> items;
        for (const Count& c : kErrors) items.push_back(c.item);
        for (const Count& c : kWarnings) items.push_back(c.item);
        items.push_back(isc_info_end);
        unsigned char out[512] = {};
        try {
            att->getInfo(&st, unsigned(items.size()), items.data(), sizeof out, out);
            v.values = parseInfo(out, out + sizeof out);
            att->detach(&st);
        } catch (const Firebird::FbException&) {
            att->release();
            throw;
        }
    } catch (const Firebird::FbException& e) {
        v.failure = engineMessage(e);
    }
    return v;
}

// Reads every row of every table once, so that the engine backs out the
// versions of transactions that died; the failure's message, else empty.
QString readEveryRow(const QString& file)
{
    try {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query tables(c);
        // System tables too: a kill during DDL leaves dead versions there.
        tables.setSql(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL "
                                     "AND COALESCE(RDB$RELATION_TYPE, 0) = 0"));
        QStringList names;
        for (tables.open(); tables.next();) names << tables.field(0).asString();
        tables.close();
        for (const QString& name : names) {
            zk::db::Query q(c);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(name));
            q.open();
            q.next();  // the rows are read at the first fetch
            q.close();
        }
        c.close();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

QString describe(const QMap<unsigned char, qint64>& values, const Count (&counts)[8])
{
    QStringList parts;
    for (const Count& c : counts)
        if (values.value(c.item) != 0) parts << QStringLiteral("%1 %2").arg(values.value(c.item)).arg(QLatin1String(c.name));
    return parts.join(QStringLiteral(", "));
}

}  // namespace

::testing::AssertionResult ValidateBook(const QString& file)
{
    Engine::prepare();
    Verdict v = verify(file);
    if (!v.failure.isEmpty())
        return ::testing::AssertionFailure() << "cannot validate " << file.toStdString()
                                             << " (it needs the file to itself): " << v.failure.toStdString();
    QString errors = describe(v.values, kErrors);
    QStringList report;
    if (!errors.isEmpty()) {
        // A kill while a transaction wrote new versions can leave data pages
        // that hold them but are not yet in their pointer page, and records
        // whose index entries were not yet written. The engine counts these
        // as errors until the dead versions are backed out, which the next
        // reader of the rows does; so when these are the only errors, the
        // book is judged again after every row was read once. The online
        // validation visits only user tables: errors it does not show are in
        // system tables (a kill during DDL), judged again the same way.
        report = runService(file, isc_action_svc_validate);
        static const QRegularExpression deadVersions(QStringLiteral(
            "Error: (Data page \\d+ is not in PP \\(\\d+\\)|Index \\d+ is corrupt \\{missing entries for record \\d+\\})"));
        QStringList errorLines = report.filter(QStringLiteral("Error:"));
        const bool onlyDeadVersions = errorLines.filter(deadVersions).size() == errorLines.size();
        if (onlyDeadVersions) {
            const QString seen = errorLines.isEmpty() ? errors + QStringLiteral(" in system tables") : errorLines.join(u' ');
            std::cout << "[ validate ] " << file.toStdString() << ": " << seen.toStdString()
                      << "; judged again after reading every row" << std::endl;
            if (const QString failure = readEveryRow(file); !failure.isEmpty())
                return ::testing::AssertionFailure() << "cannot read every row of " << file.toStdString() << ": "
                                                     << failure.toStdString() << "\n--- online validation ---\n"
                                                     << report.join(u'\n').toStdString();
            v = verify(file);
            if (!v.failure.isEmpty())
                return ::testing::AssertionFailure() << "cannot validate " << file.toStdString()
                                                     << " after reading every row: " << v.failure.toStdString();
            errors = describe(v.values, kErrors);
            if (!errors.isEmpty()) report += runService(file, isc_action_svc_validate);
        }
    }
    const QString warnings = describe(v.values, kWarnings);
    if (!warnings.isEmpty())
        std::cout << "[ validate ] " << file.toStdString() << ": warnings: " << warnings.toStdString() << std::endl;
    if (errors.isEmpty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file.toStdString() << " does not validate: errors: " << errors.toStdString()
                                         << "\n--- online validation ---\n"
                                         << report.join(u'\n').toStdString();
}

}  // namespace zk::test
