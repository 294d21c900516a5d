/*
 * Runs backup, restore and repair jobs through the Firebird service manager and asks it for the
 * server version. Each call attaches a ServiceSession of its own; a job then sends a parameter
 * block that describes the action and queries in a loop until the service has nothing more to say.
 * parse() turns each raw answer into an Answer, whose flags decide whether the loop goes on. Jobs
 * clear m_log when they begin, so after a failure it still holds the lines received up to that
 * point. Engine exceptions leave the public methods as database errors with a message for the
 * user.
 */
#include "Services.h"

#include "FbInternal.h"

#include <QFileInfo>
#include <QtEndian>

#include <functional>
#include <vector>

namespace zk::db {

using detail::Status;

namespace {

// Answers longer than 16 bits can express come back as nothing but "truncated".
constexpr size_t kAnswerSize = 32000;

// Frees the parameter block at the end of the scope, also when a later engine call throws.
struct XpbDisposer {
    Firebird::IXpbBuilder* b;
    ~XpbDisposer() { b->dispose(); }
};

// Owns one attachment to the service manager, from construction to the end of the scope.
class ServiceSession {
public:
    explicit ServiceSession(const ServiceParams& p)
    {
        Engine::prepare();
        Status st;
        Firebird::IXpbBuilder* spb =
            Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0);
        XpbDisposer d{spb};
        // An empty user name or password is left out of the block instead of being sent as an
        // empty string.
        if (!p.user.isEmpty()) spb->insertString(&st, isc_spb_user_name, p.user.toUtf8().constData());
        if (!p.password.isEmpty()) spb->insertString(&st, isc_spb_password, p.password.toUtf8().constData());
        QString name = QStringLiteral("service_mgr");
        // Server "db1" with port "3050" gives "db1/3050:service_mgr", and without a port
        // "db1:service_mgr". With no server the plain name is used and the port is ignored.
        if (!p.server.isEmpty())
            name = (p.port.isEmpty() ? p.server : p.server + u'/' + p.port) + QStringLiteral(":service_mgr");
        m_svc = Engine::provider()->attachServiceManager(&st, name.toUtf8().constData(), spb->getBufferLength(&st),
                                                          spb->getBuffer(&st));
    }
    ~ServiceSession()
    {
        if (!m_svc) return;
        Status st;
        try {
            // A successful detach also gives up the interface reference. When it throws, the
            // reference is still held and is released by hand, and the exception must not leave
            // the destructor.
            m_svc->detach(&st);
        } catch (const Firebird::FbException&) {
            m_svc->release();
        }
    }
    Firebird::IService* operator->() { return m_svc; }

private:
    Firebird::IService* m_svc = nullptr;
};

// One parsed answer of the service manager.
struct Answer {
    QByteArray data;      // svc_line or svc_to_eof payload
    int stdinWanted = 0;  // bytes the service asks for
    // The answer did not fit into the buffer, so another query has to follow.
    bool truncated = false;
    // The service is still working and has no output yet; this is not the end of the job.
    bool notReady = false;
    bool sawEnd = false;
};

// Walks the answer tag by tag. Payloads of several data items are joined in Answer::data in the
// order they arrive.
Answer parse(const unsigned char* p, size_t size)
{
    Answer a;
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char tag = *p++;
        switch (tag) {
        case isc_info_end: a.sawEnd = true; return a;
        case isc_info_truncated: a.truncated = true; break;
        case isc_info_data_not_ready: a.notReady = true; break;
        case isc_info_svc_timeout: break;
        case isc_info_svc_line:
        case isc_info_svc_to_eof:
        case isc_info_svc_server_version: {
            if (end - p < 2) return a;
            // Two length bytes, low byte first, precede the payload: 0x2C 0x01 means 300 bytes.
            const uint16_t len = qFromLittleEndian<uint16_t>(p);
            p += 2;
            a.data.append(reinterpret_cast<const char*>(p), len);
            p += len;
            break;
        }
        case isc_info_svc_stdin: {
            if (end - p < 4) return a;
            a.stdinWanted = int(qFromLittleEndian<uint32_t>(p));
            p += 4;
            break;
        }
        // The length of an unknown item is not known either, so it cannot be skipped; what was
        // read so far is returned.
        default: return a;
        }
    }
    return a;
}

// Starts one service action and reads its output until the service is done;
// each piece of output goes to `onData`.
void runAction(const ServiceParams& params, const std::function<void(Firebird::IXpbBuilder*, Firebird::ThrowStatusWrapper*)>& build,
               unsigned char item, const std::function<void(const QByteArray&)>& onData)
{
    // Declared first and so destroyed last: the parameter block is disposed of before the service
    // is detached.
    ServiceSession svc(params);
    Status st;
    Firebird::IXpbBuilder* spb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_START, nullptr, 0);
    XpbDisposer d{spb};
    build(spb, st.get());
    svc->start(&st, spb->getBufferLength(&st), spb->getBuffer(&st));
    // The item sets the form of the output: isc_info_svc_line brings text line by line,
    // isc_info_svc_to_eof brings as many raw bytes as fit.
    const unsigned char items[] = {item};
    std::vector<unsigned char> buf(kAnswerSize);
    for (;;) {
        svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
        const Answer a = parse(buf.data(), buf.size());
        if (!a.data.isEmpty()) onData(a.data);
        // An answer without data ends the job only when neither flag is set. Stopping on empty
        // data alone would drop a job that is merely slow.
        if (a.data.isEmpty() && !a.notReady && !a.truncated) break;
    }
}

}  // namespace

// Only stores the parameters; a wrong server or password shows up at the first call that attaches.
Services::Services(ServiceParams params) : m_params(std::move(params)) {}

// Existence is checked by this process but the file is written by the service process, so the path
// must mean the same file to both.
void Services::backupToFile(const QString& database, const QString& backupFile, bool noDatabaseTriggers)
{
    m_log.clear();
    if (QFileInfo::exists(backupFile))
        throw zk::Exception(QStringLiteral("バックアップファイルが既に存在します: %1").arg(backupFile));
    try {
        runAction(
            m_params,
            [&](Firebird::IXpbBuilder* spb, Firebird::ThrowStatusWrapper* st) {
                // The action tag has to be the first one in the block; the tags after it are read
                // as arguments of that action.
                spb->insertTag(st, isc_action_svc_backup);
                spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
                spb->insertString(st, isc_spb_bkp_file, backupFile.toLocal8Bit().constData());
                if (noDatabaseTriggers) spb->insertInt(st, isc_spb_options, isc_spb_bkp_no_triggers);
                // Without this tag the service sends no progress lines for m_log.
                spb->insertTag(st, isc_spb_verbose);
            },
            isc_info_svc_line, [&](const QByteArray& line) { m_log.append(QString::fromUtf8(line)); });
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("バックアップできませんでした: %1").arg(database));
    }
}

// Works like backupToFile(), with options meant for a damaged database.
void Services::salvageToFile(const QString& database, const QString& backupFile)
{
    m_log.clear();
    if (QFileInfo::exists(backupFile))
        throw zk::Exception(QStringLiteral("バックアップファイルが既に存在します: %1").arg(backupFile));
    try {
        runAction(
            m_params,
            [&](Firebird::IXpbBuilder* spb, Firebird::ThrowStatusWrapper* st) {
                spb->insertTag(st, isc_action_svc_backup);
                spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
                spb->insertString(st, isc_spb_bkp_file, backupFile.toLocal8Bit().constData());
                // The flags are separate bits joined into one value: go on despite checksum
                // errors, ignore transactions left in limbo, and do not clean up old record
                // versions while reading.
                spb->insertInt(st, isc_spb_options,
                               isc_spb_bkp_ignore_checksums | isc_spb_bkp_ignore_limbo | isc_spb_bkp_no_garbage_collect);
                spb->insertTag(st, isc_spb_verbose);
            },
            isc_info_svc_line, [&](const QByteArray& line) { m_log.append(QString::fromUtf8(line)); });
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("バックアップできませんでした: %1").arg(database));
    }
}

// The options go to the service unchanged, as a mask of isc_spb_rpr_ bits. Lines the service
// reports are kept in m_log.
void Services::repair(const QString& database, int options)
{
    m_log.clear();
    try {
        runAction(
            m_params,
            [&](Firebird::IXpbBuilder* spb, Firebird::ThrowStatusWrapper* st) {
                spb->insertTag(st, isc_action_svc_repair);
                spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
                spb->insertInt(st, isc_spb_options, options);
            },
            isc_info_svc_line, [&](const QByteArray& line) { m_log.append(QString::fromUtf8(line)); });
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("修復できませんでした: %1").arg(database));
    }
}

// The sink gets the backup in order, in pieces smaller than kAnswerSize. The pointer is valid only
// during the call, so a sink that needs the bytes later must copy them.
void Services::backupToStream(const QString& database, const std::function<void(const char*, size_t)>& sink)
{
    m_log.clear();
    try {
        runAction(
            m_params,
            [&](Firebird::IXpbBuilder* spb, Firebird::ThrowStatusWrapper* st) {
                spb->insertTag(st, isc_action_svc_backup);
                spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
                // The name "stdout" makes the service return the backup itself as its output.
                // Verbose is not requested here, since its text would share that output; m_log
                // stays empty.
                spb->insertString(st, isc_spb_bkp_file, "stdout");
            },
            isc_info_svc_to_eof, [&](const QByteArray& data) { sink(data.constData(), size_t(data.size())); });
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("バックアップできませんでした: %1").arg(database));
    }
}

void Services::restoreFromFile(const QString& backupFile, const QString& database, bool replace)
{
    m_log.clear();
    if (!QFileInfo::exists(backupFile))
        throw zk::Exception(QStringLiteral("バックアップファイルがありません: %1").arg(backupFile));
    try {
        runAction(
            m_params,
            [&](Firebird::IXpbBuilder* spb, Firebird::ThrowStatusWrapper* st) {
                spb->insertTag(st, isc_action_svc_restore);
                spb->insertString(st, isc_spb_bkp_file, backupFile.toLocal8Bit().constData());
                spb->insertString(st, isc_spb_dbname, database.toLocal8Bit().constData());
                // With the replace option an existing database is overwritten; with the create
                // option the restore fails if there is one.
                spb->insertInt(st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
                spb->insertTag(st, isc_spb_verbose);
            },
            isc_info_svc_line, [&](const QByteArray& line) { m_log.append(QString::fromUtf8(line)); });
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("リストアできませんでした: %1").arg(database));
    }
}

// The source fills the buffer with at most the given number of bytes and returns how many it
// wrote, 0 when there are no more. It is called only when the service has asked for input.
void Services::restoreFromStream(const std::function<size_t(char*, size_t)>& source, const QString& database,
                                 bool replace)
{
    m_log.clear();
    try {
        ServiceSession svc(m_params);
        Status st;
        Firebird::IXpbBuilder* spb = Engine::util()->getXpbBuilder(&st, Firebird::IXpbBuilder::SPB_START, nullptr, 0);
        XpbDisposer d{spb};
        spb->insertTag(&st, isc_action_svc_restore);
        spb->insertString(&st, isc_spb_bkp_file, "stdin");
        spb->insertString(&st, isc_spb_dbname, database.toLocal8Bit().constData());
        spb->insertInt(&st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
        svc->start(&st, spb->getBufferLength(&st), spb->getBuffer(&st));

        const unsigned char items[] = {isc_info_svc_stdin, isc_info_svc_line};
        std::vector<unsigned char> buf(kAnswerSize);
        std::vector<unsigned char> send;
        std::vector<char> chunk;
        int wanted = 0;
        for (;;) {
            send.clear();
            if (wanted > 0) {
                // At most 31992 bytes go out per round, so with the tag, two length bytes and the
                // end tag the block stays below kAnswerSize and the length fits into 16 bits. A
                // request for 65536 bytes is met in part, and the next answer says what is wanted
                // then.
                const size_t n = std::min<size_t>(size_t(wanted), kAnswerSize - 8);
                chunk.resize(n);
                const size_t got = source(chunk.data(), n);
                send.push_back(isc_info_svc_line);
                // Low byte first, as parse() reads it: 1000 bytes are sent as 0xE8 0x03. When the
                // source returns 0, a block of length 0 is still sent.
                send.push_back(uchar(got & 0xff));
                send.push_back(uchar((got >> 8) & 0xff));
                send.insert(send.end(), chunk.begin(), chunk.begin() + ptrdiff_t(got));
                send.push_back(isc_info_end);
            }
            // One query both delivers the bytes asked for last time and fetches the next request.
            // The first round sends nothing, as wanted is still 0.
            svc->query(&st, unsigned(send.size()), send.empty() ? nullptr : send.data(), sizeof items, items,
                       unsigned(buf.size()), buf.data());
            const Answer a = parse(buf.data(), buf.size());
            if (!a.data.isEmpty()) m_log.append(QString::fromUtf8(a.data));
            wanted = a.stdinWanted;
            // Unlike in runAction(), a request for input also keeps the loop going, because it can
            // come without any text.
            if (wanted == 0 && a.data.isEmpty() && !a.notReady && !a.truncated) break;
        }
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("リストアできませんでした: %1").arg(database));
    }
}

QString Services::serverVersion()
{
    try {
        ServiceSession svc(m_params);
        Status st;
        const unsigned char items[] = {isc_info_svc_server_version};
        std::vector<unsigned char> buf(1024);
        // No action is started for this: the version is answered at once, so one query without a
        // loop is enough.
        svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buf.size()), buf.data());
        return QString::fromUtf8(parse(buf.data(), buf.size()).data);
    } catch (const Firebird::FbException& e) {
        throw makeDatabaseError(e.getStatus(), QStringLiteral("データベースエンジンの情報を取得できません。"));
    }
}

}  // namespace zk::db
