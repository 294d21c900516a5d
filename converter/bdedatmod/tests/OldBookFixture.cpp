/*
 * Gives a test a module with its own temporary folder, emptied settings and scripted answers, and
 * shows whether using it changed the book: WriteBook stores a hash for each file, and
 * ExpectBookUntouched hashes again and compares, so a changed, added or missing file fails.
 */
#include "OldBookFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

QMap<QString, QByteArray> HashFolder(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        out.insert(QDir(folder).relativeFilePath(path), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

void OldBookFixture::SetUp()
{
    // A null result means TMPDIR was not set, and TearDown then unsets it again instead of leaving
    // it empty.
    m_oldTmp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir().mkpath(Temp()));
    qputenv("TMPDIR", QFile::encodeName(Temp()));
    m_scope = std::make_unique<zk::PromptScope>(m_prompt);
    {
        TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
        // Old sections go before the module is constructed, so it starts without settings from an
        // earlier test.
        for (const QString& section : store.ReadSections()) store.EraseSection(section);
    }
    m_dm = std::make_unique<TBDEDatMod>();
    m_dm->OnBrowseFolder = [this](const QString& caption, const QString&) -> std::optional<QString> {
        m_browsed.append(caption);
        return m_folders.isEmpty() ? std::nullopt : m_folders.takeFirst();
    };
}

void OldBookFixture::TearDown()
{
    // The module is destroyed while its prompt scope and TMPDIR are still in place.
    m_dm.reset();
    m_scope.reset();
    if (m_oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_oldTmp);
}

void OldBookFixture::WriteBook(const TOldBookPlan& plan)
{
    WriteOldBook(Book(), plan);
    m_hashes = HashFolder(Book());
}

bool OldBookFixture::Point(bool noFileCheck)
{
    QString dir = Book();
    return m_dm->SetDataBaseDir(QStringLiteral("家計簿"), dir, noFileCheck);
}

bool OldBookFixture::Open()
{
    return Point() && m_dm->LogIn();
}

void OldBookFixture::ExpectBookUntouched() const
{
    EXPECT_EQ(HashFolder(Book()), m_hashes);
}
