#include "CreateDB.h"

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
