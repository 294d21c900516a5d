// The import's refusals and failures: nothing written before the source is
// known complete, a replaced book kept safe first, quiet ends on cancel.
#include "Ver1Fixture.h"

#include "OldBackUpRestore.h"
#include "ParadoxFolder.h"
#include "Ver1Tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

// The bytes of every file of a folder by name.
QMap<QString, QByteArray> FolderBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) out[f.fileName()] = zk::test::FileBytes(f.filePath());
    return out;
}

class ver1_errors : public Ver1Fixture {
protected:
    QString Staging() const { return m_root.file(QStringLiteral("books/.家計簿1.importing")); }
};

TEST_F(ver1_errors, AMissingFolderOrTableIsNamedBeforeAnythingIsWritten)
{
    struct Case {
        QString omit;  // empty: the folder itself is missing
        QString message;
    };
    for (const Case& c : {Case{"店名.db", "店名.db がありません。"}, Case{"支出分類名.db", "支出分類名.db がありません。"},
                          Case{"", "指定されたフォルダは存在しません。"}}) {
        m_prompt.asked.clear();
        QDir(Source()).removeRecursively();
        if (!c.omit.isEmpty()) {
            TFirstVersionPlan plan;
            plan.Omit = {c.omit};
            WriteFirstVersionFolder(Source(), plan);
        }
        auto engine = Engine();
        EXPECT_FALSE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"));
        EXPECT_EQ(m_prompt.asked, QStringList{c.message});
        EXPECT_FALSE(QFileInfo::exists(Target())) << c.omit.toStdString();
    }
}

TEST_F(ver1_errors, AnExistingBookIsKeptAsATimeStampedCopy)
{
    ASSERT_TRUE(Import());
    m_dm->LogOut();
    m_dm->SetWorkInPlace(false);
    const QString copy = QDir::cleanPath(Target()) + "20240102030405";
    // No: nothing happens.
    m_prompt.asked.clear();
    m_prompt.answers = {zk::MsgButton::No};
    auto engine = Engine();
    EXPECT_FALSE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"));
    EXPECT_EQ(m_prompt.asked, QStringList{"すでにデータが存在します。\r上書きしてよろしいですか？。"});
    EXPECT_FALSE(QFileInfo::exists(copy));
    // Yes: the old book is copied whole, then replaced; nothing of it (its
    // memo pad, a file of its own) reaches the new book.
    WriteMemoRandum(Target(), QStringLiteral("古い家計簿のメモ"), false);
    {
        QFile own(QDir(Target()).filePath("own.txt"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("kept in the copy");
    }
    const TFirstVersionPlan plan = Ver1StandardPlan();
    TFirstVersionPlan smaller = plan;
    smaller.Rows["支出データ.db"] = {};
    WriteFirstVersionFolder(Source(), smaller);
    m_prompt.answers = {zk::MsgButton::Yes};
    engine = Engine();
    ASSERT_TRUE(engine->ChangeToVantorData(Source(), Target(), "家計簿1")) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(engine->FBackUpDir, copy);
    EXPECT_EQ(zk::px::TParadoxTable::Read(QDir(copy).filePath("Master.DB")).RowCount(), 8);
    EXPECT_EQ(Table("Master.DB").RowCount(), 3);
    for (const char* file : {"MemoRandum.txt", "own.txt"}) {
        EXPECT_TRUE(QFileInfo::exists(QDir(copy).filePath(file))) << file;
        EXPECT_FALSE(QFileInfo::exists(QDir(Target()).filePath(file))) << file;
    }
}

TEST_F(ver1_errors, ACopyThatFailsStopsBeforeTheBookIsTouched)
{
    ASSERT_TRUE(Import());
    m_dm->LogOut();
    m_dm->SetWorkInPlace(false);
    const QString copy = QDir::cleanPath(Target()) + "20240102030405";
    {
        QFile blocker(copy);  // a file where the copy's folder must go
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray before = [&] {
        QFile f(QDir(Target()).filePath("Master.DB"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    m_prompt.asked.clear();
    m_prompt.answers = {zk::MsgButton::Yes};
    auto engine = Engine();
    EXPECT_FALSE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"));
    ASSERT_EQ(m_prompt.asked.size(), 2);
    EXPECT_EQ(m_prompt.asked[1], "自動バックアップフォルダが作れません。\r" + copy);
    QFile after(QDir(Target()).filePath("Master.DB"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(ver1_errors, AFolderThatCannotBeMadeIsReported)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    const QString blocker = m_root.file("blocker");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto engine = Engine();
    EXPECT_FALSE(engine->ChangeToVantorData(Source(), blocker + "/家計簿1", "家計簿1"));
    EXPECT_EQ(m_prompt.asked, QStringList{"フォルダの作成に失敗しました。"});
}

// Without the template old book shipped beside the converter the import
// stops with its message: nothing read, nothing registered, and a book it
// was about to replace as it was.
TEST_F(ver1_errors, AMissingTemplateStopsTheImport)
{
    const auto withoutTemplate = [this] {
        auto engine = Engine();
        engine->RestoreTemplate = [this](const QString& folder) {
            return zk::conv::RestoreTemplateBook(folder, m_root.file("noprogram"));
        };
        engine->OnChooseKouza = [](const QString&, TKouzaHenkanList&) {
            ADD_FAILURE() << "the import went on without its template";
            return false;
        };
        return engine;
    };
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    EXPECT_FALSE(withoutTemplate()->ChangeToVantorData(Source(), Target(), "家計簿1"));
    EXPECT_EQ(m_prompt.asked, QStringList{"変換に失敗しました。"});
    EXPECT_FALSE(zk::px::TableFileExists(Target(), "Master.DB"));
    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    EXPECT_FALSE(store.ValueExists("DataFolders", "家計簿1"));
    EXPECT_FALSE(m_dm->FDataBaseOpened);

    // Over a book imported before: its tables stay as they were.
    ASSERT_TRUE(Import());
    m_dm->LogOut();
    m_dm->SetWorkInPlace(false);
    const QMap<QString, QByteArray> before = FolderBytes(Target());
    m_prompt.asked.clear();
    m_prompt.answers = {zk::MsgButton::Yes};
    EXPECT_FALSE(withoutTemplate()->ChangeToVantorData(Source(), Target(), "家計簿1"));
    EXPECT_EQ(m_prompt.asked.value(1), "変換に失敗しました。") << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(FolderBytes(Target()), before);
}

TEST_F(ver1_errors, ACancelledAccountChoiceEndsQuietly)
{
    CancelChoice = true;
    EXPECT_FALSE(Import());
    EXPECT_TRUE(m_prompt.asked.isEmpty()) << m_prompt.asked.join('|').toStdString();
    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    EXPECT_FALSE(store.ValueExists("DataFolders", "家計簿1"));
}

TEST_F(ver1_errors, ATableThatCannotBeReadFailsTheImportWithItsMessage)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    // The item table cut short: its header promises rows it does not hold.
    const QString items = QDir(Source()).filePath("品名.db");
    QFile f(items);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
    f.close();
    auto engine = Engine();
    EXPECT_FALSE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"));
    ASSERT_GE(m_prompt.asked.size(), 2) << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(m_prompt.asked[m_prompt.asked.size() - 2].contains("品名.db"))
        << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_prompt.asked.last(), "変換に失敗しました。");
    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    EXPECT_FALSE(store.ValueExists("DataFolders", "家計簿1"));
}

// A table of the book that cannot be written half-way through (its file
// replaced by a folder while the persons are converted) ends the import with
// the layer's message and "変換に失敗しました。"; the book is not registered.
TEST_F(ver1_errors, ATableThatCannotBeWrittenFailsTheImportWithItsMessage)
{
    WriteFirstVersionFolder(Source(), Ver1StandardPlan());
    auto engine = Engine();
    bool persons = false, blocked = false;
    engine->OnLabel = [&](const QString& text) { persons = text.contains(QStringLiteral("人名.db")); };
    engine->OnProgress = [&](int percent) {
        if (!persons || blocked || percent == 0) return;  // rows read, none written yet
        // The book is made beside the target and put in its place when whole.
        const QStringList found = QDir(Staging()).entryList({QStringLiteral("person.db")}, QDir::Files);
        ASSERT_EQ(found.size(), 1);
        const QString file = QDir(Staging()).filePath(found.first());
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QDir().mkdir(file));
        blocked = true;
    };
    EXPECT_FALSE(engine->ChangeToVantorData(Source(), Target(), "家計簿1"));
    ASSERT_TRUE(blocked);
    ASSERT_GE(m_prompt.asked.size(), 2) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_prompt.asked.last(), "変換に失敗しました。");
    EXPECT_TRUE(m_prompt.asked[m_prompt.asked.size() - 2].contains("Person.DB"))
        << m_prompt.asked.join('|').toStdString();
    for (const QString& said : m_prompt.asked) EXPECT_FALSE(said.startsWith("収入合計")) << "no totals of a failed import";
    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    EXPECT_FALSE(store.ValueExists("DataFolders", "家計簿1"));
    EXPECT_FALSE(QFileInfo::exists(Target()));
    EXPECT_FALSE(QFileInfo::exists(Staging()));
}

// Every table of the source is read and checked before anything is written:
// a damaged one (cut short) is refused with its name, and the target (a new
// folder, or a book imported before) and the book opened last are as they
// were.
TEST_F(ver1_errors, ADamagedTableIsRefusedBeforeTheTargetOrTheCurrentBookChange)
{
    ASSERT_TRUE(Import());
    m_dm->LogOut();
    m_dm->SetWorkInPlace(false);
    TMyRegistryIniFile store{QString::fromLatin1(TBDEDatMod::RegistryKey)};
    store.SetData("CurrentFolders", "Current", QStringLiteral("前の家計簿"));
    const QMap<QString, QByteArray> before = FolderBytes(Target());
    const QString fresh = m_root.file("books/家計簿2");
    for (const QString& table : zk::ver1::Ver1TableNames()) {
        QDir(Source()).removeRecursively();
        WriteFirstVersionFolder(Source(), Ver1StandardPlan());
        QFile f(QDir(Source()).filePath(table));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << table.toStdString();
        ASSERT_TRUE(f.resize(f.size() / 2));
        f.close();
        for (const QString& target : {Target(), fresh}) {
            m_prompt.asked.clear();
            m_prompt.answers = {zk::MsgButton::Yes};
            EXPECT_FALSE(Engine()->ChangeToVantorData(Source(), target, "家計簿1")) << table.toStdString();
            ASSERT_EQ(m_prompt.asked.size(), 2) << table.toStdString() << ": " << m_prompt.asked.join('|').toStdString();
            EXPECT_TRUE(m_prompt.asked[0].contains(table)) << table.toStdString() << ": " << m_prompt.asked[0].toStdString();
            EXPECT_EQ(m_prompt.asked[1], "変換に失敗しました。");
        }
        EXPECT_EQ(FolderBytes(Target()), before) << table.toStdString();
        EXPECT_FALSE(QFileInfo::exists(fresh)) << table.toStdString();
        EXPECT_EQ(store.ReadString("CurrentFolders", "Current", {}), QStringLiteral("前の家計簿")) << table.toStdString();
        EXPECT_FALSE(store.ValueExists("DataFolders", "家計簿2"));
    }
}

}  // namespace
