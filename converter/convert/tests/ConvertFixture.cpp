/*
 * Runs one whole conversion for a test and reads the result back. SetUp gives the test its own
 * TMPDIR, a scripted prompt and emptied settings stores before the old-book module is created.
 * Convert then writes the old book and records the engine's events, while ConvertBook logs the
 * book in and hands its tables to the engine. Queries open a connection of their own, so they see
 * what was committed to the file.
 */
#include "ConvertFixture.h"

#include "BDETable.h"
#include "Connection.h"
#include "OldFormatTypes.h"
#include "Query.h"
#include "Transaction.h"

#include <QDir>
#include <QFileInfo>

QList<QVariantList> QueryRows(const QString& file, const QString& sql)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Transaction tx(c);
    tx.start();
    zk::db::Query q(c, &tx);
    q.setSql(sql);
    q.open();
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        // NULL becomes an invalid QVariant, so a test can tell it from 0 or an empty text.
        for (int i = 0; i < q.fieldCount(); ++i) row.append(q.field(i).isNull() ? QVariant() : q.field(i).asVariant());
        rows.append(row);
    }
    tx.commit();
    return rows;
}

QVariant QueryValue(const QString& file, const QString& sql)
{
    const QList<QVariantList> rows = QueryRows(file, sql);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void ConvertBook(TBDEDatMod& dm, const QString& folder, const QString& file, TMyRegistryIniFile& settings,
                 TConvertFromBDE* engine)
{
    QString dir = folder;
    ASSERT_TRUE(dm.SetDataBaseDir(QStringLiteral("家計簿"), dir, false));
    ASSERT_TRUE(dm.LogIn());
    std::vector<TBDETable*> tables;
    // The pointers are borrowed: dm keeps the tables and must outlive the conversion.
    for (auto& t : dm.Tables()) tables.push_back(t.get());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    TConvertFromBDE own(settings);
    (engine ? *engine : own)
        .ExceureConvert(dm.WorkDataBaseDir(), tables, file, QStringLiteral("SYSDBA"), QString(), dm.FPassword,
                        dm.FDupList, dm.FSiwakeMaxNo);
}

void ConvertFixture::SetUp()
{
    // A variable that was not set comes back as a null array, which TearDown tells from an empty
    // one.
    m_oldTmp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(m_root.file(QStringLiteral("tmp"))));
    qputenv("TMPDIR", QFile::encodeName(m_root.file(QStringLiteral("tmp"))));
    m_scope = std::make_unique<zk::PromptScope>(m_prompt);
    for (const QString& key : {QString::fromLatin1(TBDEDatMod::RegistryKey), UserSettingsKey()}) {
        TMyRegistryIniFile store{key};
        for (const QString& section : store.ReadSections()) store.EraseSection(section);
    }
    m_settings = std::make_unique<TMyRegistryIniFile>(UserSettingsKey());
    m_dm = std::make_unique<TBDEDatMod>();
    // These two are shared by the whole process, so a test with another closing month would
    // otherwise reach the next one.
    OldFormat::SimeTuki = 12;
    OldFormat::ShiftNendo = 0;
}

void ConvertFixture::TearDown()
{
    // SetUp can stop at its assertion before the module exists.
    if (m_dm) m_dm->LogOut();
    m_dm.reset();
    m_scope.reset();
    if (m_oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_oldTmp);
}

void ConvertFixture::Convert(const TOldBookPlan& plan)
{
    WriteOldBook(Book(), plan);
    TConvertFromBDE engine(*m_settings);
    engine.OnStatusText = [this](const QString& t) { Events.append(QStringLiteral("S:") + t); };
    engine.OnProgress = [this](int p) { Events.append(QStringLiteral("P:%1").arg(p)); };
    ConvertBook(*m_dm, Book(), NewFile(), *m_settings, &engine);
}
