#include "DatMod.h"

#include "Exceptions.h"
#include "FbError.h"
#include "BookCalendar.h"
#include "ClientDataSet.h"
#include "DBIniFile.h"
#include "Provider.h"
#include "DateEngine.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "NenSyukei.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

namespace {

// Generator, table and column names come from the program's own tables, but
// they are written into the statement text, so anything else is refused.
const QString& checkedName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw zk::EAssertionFailed(QStringLiteral("名前に使えない文字があります: %1").arg(name));
    return name;
}

// One prepared call per generator and data module: a save numbers its
// voucher and then each of its lines, and preparing the call anew whenever
// the generator changed cost more than running it. Dropped with the module;
// a closed connection lets go of their handles and they prepare again on
// their next use.
using GeneratorStatements = QHash<QString, std::shared_ptr<zk::db::Query>>;

QHash<const TDatMod*, GeneratorStatements>& generatorStatementsByModule()
{
    static QHash<const TDatMod*, GeneratorStatements> byModule;
    return byModule;
}

}  // namespace

TDatMod::TDatMod(QObject* parent)
    : QObject(parent),
      m_transaction(std::make_unique<zk::db::Transaction>(m_connection)),
      m_uniDirectionSql(std::make_unique<zk::db::Query>(m_connection, m_transaction.get()))
{
    m_lastUpdateTime = m_lastDiaryUpdateTime = QDateTime::currentDateTime();
    m_model = std::make_unique<TDatModModel>(*this);
    m_copyClt = std::make_unique<zk::ds::TClientDataSet>();
    m_copyClt->SetName(QStringLiteral("CopyClt"));
    m_copyHeaderClt = std::make_unique<zk::ds::TClientDataSet>();
    m_copyHeaderClt->SetName(QStringLiteral("CopyHeaderClt"));
    setUpSettingStore();
    m_commonPrv = std::make_unique<zk::ds::TDataSetProvider>(m_connection, m_transaction.get());
    m_simplePrv = std::make_unique<zk::ds::TDataSetProvider>(m_connection, m_transaction.get());
    m_simpleCDS = std::make_unique<zk::ds::TClientDataSet>();
    m_simpleCDS->SetName(QStringLiteral("SimpleCDS"));
    m_simpleCDS->SetProvider(m_simplePrv.get());
    setUpAlerter();
    CommonState().SetHost(this);
}

TDatMod::~TDatMod()
{
    CommonState().SetHost(nullptr);
    if (m_alerter) m_alerter->stop();
    m_copyClt->Close();
    m_copyHeaderClt->Close();
    m_simpleCDS->Close();
    m_model.reset();
    m_iniFile.reset();
    m_settingTbl.reset();
    m_settingPrv.reset();
    HimokuGridRows().Clear();
    FreeHimokuModel();
    generatorStatementsByModule().remove(this);
    m_uniDirectionSql.reset();
    m_transaction.reset();
}

void TDatMod::StartTransaction(zk::db::Isolation isolation)
{
    if (m_transaction->isActive())
        throw zk::Exception(QStringLiteral("前の処理のトランザクションが終了していません。\r\n"
                                           "画面をリフレッシュしてやり直してください。"));
    m_transaction->setOptions({isolation, true});
    // A dropped server book comes back here, at the user's next save.
    if (m_dataBaseOpened && !m_connection.isConnected() && !reattach())
        throw zk::Exception(ServerUnreachableText());
    try {
        m_transaction->start();
    } catch (const zk::db::DatabaseError& e) {
        // The server went away since the last request (it was restarted,
        // the network broke): one new attachment, then the same start.
        if (!IsServerBook() || !e.isConnectionLost()) throw;
        dropLostConnection();
        if (!reattach()) throw zk::Exception(ServerUnreachableText());
        m_transaction->start();
    }
}

void TDatMod::StartTransactionSnapShot()
{
    // The same kind of transaction as StartTransaction: the readers that use it
    // rely on seeing what other programs committed.
    StartTransaction();
}

void TDatMod::Commit()
{
    m_uniDirectionSql->close();
    m_transaction->commit();
}

void TDatMod::CommitRetaining()
{
    m_transaction->commitRetaining();
}

void TDatMod::RollBack()
{
    m_uniDirectionSql->close();
    m_transaction->rollback();
}

bool TDatMod::InTransaction() const
{
    return m_transaction->isActive();
}

int TDatMod::nextNumber(QStringView generator)
{
    try {
        const QString name = generator.toString();
        checkedName(name);  // before a statement is kept for it
        std::shared_ptr<zk::db::Query>& statement = generatorStatementsByModule()[this][name];
        if (!statement) {
            statement = std::make_shared<zk::db::Query>(m_connection, m_transaction.get());
            statement->setSql(QStringLiteral("SELECT GEN_ID(%1,1) AS GEN_ID FROM RDB$DATABASE").arg(name));
        }
        zk::db::Query& q = *statement;
        const auto closeAtEnd = qScopeGuard([&q] {
            try {
                q.close();
            } catch (...) {
            }
        });
        q.open();
        return q.next() ? q.field(QStringLiteral("GEN_ID")).asInt() : 0;
    } catch (const zk::Exception&) {
        throw zk::Exception(QStringLiteral("データ番号を取得できません"));
    }
}

int TDatMod::GetAutoIncNo(TTableNo tableNo)
{
    const TTableNo no = TTableNo(tableNo & 0x7f);
    if (no < TableNoFirst || no > TableNoLast) throw zk::Exception(QStringLiteral("データ番号を取得できません"));
    return nextNumber(TableName(no));
}

int TDatMod::GetAutoIncNo(TGen_Id genId)
{
    if (size_t(genId) >= GenIdName.size()) throw zk::Exception(QStringLiteral("データ番号を取得できません"));
    return nextNumber(GenIdName[size_t(genId)]);
}

void TDatMod::SetSequence(const QString& inSequenceName, const QString& inTableName, const QString& inFieldName,
                          bool inInterbase)
{
    zk::db::Query& q = *m_uniDirectionSql;
    q.close();
    q.setSql(QStringLiteral("SELECT MAX(%1) AS MAXNO FROM %2").arg(checkedName(inFieldName), checkedName(inTableName)));
    q.open();
    const qint64 maxNo = q.next() ? q.field(QStringLiteral("MAXNO")).asInt64() : 0;  // NULL reads as 0
    q.close();
    // DDL takes no parameters; the number is our own integer.
    q.setSql(inInterbase
                 ? QStringLiteral("SET GENERATOR %1 TO %2").arg(checkedName(inSequenceName)).arg(maxNo)
                 : QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(checkedName(inSequenceName)).arg(maxNo));
    q.execute();
}

void TDatMod::SetServerTime()
{
    zk::db::Query& q = *m_uniDirectionSql;
    q.close();
    q.setSql(QStringLiteral("SELECT CURRENT_TIMESTAMP AS \"CURRENT_TIMESTAMP\" FROM RDB$DATABASE"));
    q.open();
    if (q.next()) m_updateTime = q.field(QStringLiteral("CURRENT_TIMESTAMP")).asDateTime();
    q.close();
}
