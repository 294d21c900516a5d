#include "CreateDB.h"

#include "ConnectionString.h"
#include "DatabaseLogin.h"
#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// Switches the setting kept in the database file with one attachment.
void setForcedWrites(const QString& file, bool on)
{
    zk::db::ConnectionParams p;
    p.database = file;
    p.user = DefaultUserId();
    p.password = DefaultPassword();
    p.forcedWrites = on ? 1 : 0;
    zk::db::Connection c(p);
    c.open();
    c.close();
}

// The empty phone book the build writes (tools/MakePhoneTemplate.cpp): beside
// the program or installed in its data folder, else in the build tree.
QString emptyPhoneBookTemplate()
{
    const QString name = QStringLiteral("EmptyPhoneBook.fdb");
    const QString found = ProgramDataFile(name);
    if (QFileInfo(found).isFile()) return found;
#ifdef ZK_PHONE_TEMPLATE_DIR
    const QString built = QStringLiteral(ZK_PHONE_TEMPLATE_DIR "/") + name;
    if (QFileInfo(built).isFile()) return built;
#endif
    return {};
}

// A scratch copy: the phone book is built under a name of its own, packed
// and deleted, so the copy is never synced to the disk (QFile::copy syncs,
// which under load costs more than the copy itself). False when it could not
// be made; nothing is left then.
bool copyScratch(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n == 0) break;
        if (n < 0 || out.write(block.constData(), n) != n) {
            out.close();
            QFile::remove(to);
            return false;
        }
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        QFile::remove(to);
        return false;
    }
    return true;
}

}  // namespace

TCreateDB::TCreateDB(TOdsVersion inOdsVersion) : FOdsVersion(inOdsVersion) {}

TCreateDB::~TCreateDB()
{
    try {
        FCreateDatMod.Close();
    } catch (...) {
    }
}

void TCreateDB::CreateEmptyDataIB(const QString& inDBFileName)
{
    // A phone book is always a new file; an existing one is never moved aside here.
    if (QFileInfo::exists(inDBFileName))
        throw zk::Exception(QStringLiteral("データファイルが既に存在します: %1").arg(inDBFileName));
    // A copy of the empty phone book made with the build, which was written
    // without forced writes as below; the schema run statement by statement
    // costs far more than the copy. Its generators were set when it was made
    // (zk_make_phone_template) and the copy adds no keyed row, so they stand
    // as they are.
    const QString made = emptyPhoneBookTemplate();
    if (!made.isEmpty() && copyScratch(made, inDBFileName)) {
        // An installed template is read-only; its copy is the caller's to write.
        QFile::setPermissions(inDBFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        FFileName = inDBFileName;
        FCreateDatMod.AdoptCopy(inDBFileName, DefaultUserId(), FOdsVersion, DefaultPassword());
        FCreateDatMod.Commit();
        return;
    }
    QFile::remove(inDBFileName);
    // Built without forced writes (set by the creation, no extra attachment);
    // CloseAndSync turns them on once the book is complete.
    if (!FCreateDatMod.CreateDB(inDBFileName, DefaultUserId(), FOdsVersion, DefaultPassword(), 0))
        throw zk::Exception(QStringLiteral("データベースを作成できません: %1").arg(inDBFileName));
    FFileName = inDBFileName;
    FCreateDatMod.CreateTable(inDBFileName, DefaultUserId(), FOdsVersion, DefaultPassword());
    SetSequence(IsInterbaseOds(FOdsVersion));
    FCreateDatMod.Commit();
}

void TCreateDB::CreateDataIB(const QString& inDBFileName)
{
    CreateEmptyDataIB(inDBFileName);
    FCreateDatMod.InsertSampleData(inDBFileName, DefaultUserId(), FOdsVersion, DefaultPassword());
    SetSequence(IsInterbaseOds(FOdsVersion));
    FCreateDatMod.Commit();
    CloseAndSync();
}

void TCreateDB::CloseAndSync()
{
    CloseForPacking();
    if (FFileName.isEmpty()) return;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadWrite) || ::fsync(file.handle()) != 0)
        throw zk::Exception(QStringLiteral("データベースを保存できません: %1").arg(FFileName));
}

void TCreateDB::CloseForPacking()
{
    FCreateDatMod.Close();
    if (!FFileName.isEmpty()) setForcedWrites(FFileName, true);
}

void TCreateDB::SetSequence(bool inInterbase)
{
    FCreateDatMod.SetSequence(inInterbase);
}
