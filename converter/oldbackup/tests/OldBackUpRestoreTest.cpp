// Old backup files, written by our own container, restored into old book
// folders: registered, opened, replacing a registered book or under a new
// name, refused whole, and killed part way.
#include "OldBookFixture.h"

#include "BackUp.h"
#include "CrashHarness.h"
#include "MyMemIniFile.h"
#include "OldBackUpRestore.h"
#include "OldDataUpgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using zk::conv::TOldBackUpRestorer;

// A container of the old backup kind holding the files of `folder`.
void WriteOldBackUp(const QString& folder, const QString& dataName, const QString& file,
                    const QString& kind = zk::conv::OldBackUpValues::DataKind(), bool includePath = false)
{
    TBackUp container;
    zk::conv::SetOldBackUpValues(container);
    container.SetDataKind(kind);
    container.SetDataName(dataName);
    container.SetBackUpFileName(file);
    container.SetIncludePath(includePath);
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) container.FileList().append(f.filePath());
    ASSERT_TRUE(container.SaveExecue());
}

// The files of a folder except its settings file (which the restore notes in).
QMap<QString, QByteArray> TableHashes(const QString& folder)
{
    QMap<QString, QByteArray> out = HashFolder(folder);
    out.remove(QStringLiteral("ZumiVantorData.ini"));
    return out;
}

class OldRestoreFixture : public OldBookFixture {
protected:
    void SetUp() override
    {
        OldBookFixture::SetUp();
        InstallOldDataUpgrader(*m_dm);
        m_dm->Registry().SetData("CurrentFolders", "DataPlace", Place());
        TOldBookPlan other;
        other.MemoRandum = QStringLiteral("復元されたメモ");
        other.Rows["Person.DB"] = {{{"CODE", 0}}, {{"CODE", 101}, {"NAME", QStringLiteral("復元太郎")}}};
        WriteOldBook(Source(), other);
        m_sourceHashes = TableHashes(Source());
        m_restorer = std::make_unique<TOldBackUpRestorer>(*m_dm);
        m_restorer->Now = [] { return QStringLiteral("20261216120000"); };
        m_restorer->OnInputQuery = [this](const QString& caption, const QString& prompt,
                                          const QString& text) -> std::optional<QString> {
            m_queries.append(caption + "|" + prompt + "|" + text);
            return m_names.isEmpty() ? std::nullopt : m_names.takeFirst();
        };
    }
    QString Place() const { return m_root.file(QStringLiteral("place")); }
    QString Source() const { return m_root.file(QStringLiteral("source")); }
    QString File() const { return m_root.file(QStringLiteral("家計簿.zbk")); }
    void Register()
    {
        WriteBook();
        m_dm->Registry().SetData("DataFolders", "家計簿", Book());
    }
    QString NoteIn(const QString& folder)
    {
        return TMyMemIniFile(QDir(folder).filePath("ZumiVantorData.ini")).ReadString("BackUp", "BackUpFileName", "<none>");
    }
    bool OnlyTheBooks(const QString& parent, const QStringList& expected)
    {
        QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        EXPECT_EQ(names, expected);
        return names == expected;
    }

    QMap<QString, QByteArray> m_sourceHashes;
    std::unique_ptr<TOldBackUpRestorer> m_restorer;
    QList<std::optional<QString>> m_names;
    QStringList m_queries;
};

class old_restore : public OldRestoreFixture {};

TEST_F(old_restore, ANewBookIsRestoredRegisteredAndOpened)
{
    WriteOldBackUp(Source(), "旅行", File());
    m_prompt.answers = {zk::MsgButton::Yes};
    m_names = {QStringLiteral("旅行")};
    ASSERT_TRUE(m_restorer->Restore(File())) << m_prompt.asked.join('|').toStdString();
    const QString folder = QDir(Place()).filePath("旅行");
    EXPECT_EQ(m_prompt.asked.value(0), "旅行は新規データベースです。登録しますか？");
    EXPECT_EQ(m_queries, QStringList{"データベース登録|データの名称を入力してください。|旅行"});
    EXPECT_TRUE(m_prompt.asked.contains("終了しました。"));
    EXPECT_EQ(TableHashes(folder), m_sourceHashes);
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "旅行", ""), folder);
    EXPECT_EQ(m_dm->Registry().ReadString("CurrentFolders", "Current", ""), "旅行");
    EXPECT_EQ(m_dm->Registry().ReadString("BackUp", "BackUpFileName", ""), File());
    ASSERT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_EQ(m_dm->FCurrentDataName, "旅行");
    EXPECT_EQ(m_dm->Table("Person.DB").Value(1, "NAME"), "復元太郎");
    EXPECT_EQ(NoteIn(folder), "<none>");  // a renamed book loses the note
    OnlyTheBooks(Place(), {"旅行"});
}

TEST_F(old_restore, YesReplacesTheRegisteredBookAfterItsTimeStampedCopy)
{
    Register();
    const auto oldHashes = m_hashes;
    WriteOldBackUp(Source(), "家計簿", File());
    m_prompt.answers = {zk::MsgButton::Yes};
    ASSERT_TRUE(m_restorer->Restore(File())) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_prompt.asked.value(0), "現在の 家計簿と置き換えていいですか？");
    EXPECT_TRUE(m_queries.isEmpty());
    EXPECT_EQ(m_restorer->FBackUpOldDir, Book() + "20261216120000");
    EXPECT_EQ(HashFolder(m_restorer->FBackUpOldDir), oldHashes);
    EXPECT_EQ(TableHashes(Book()), m_sourceHashes);
    EXPECT_EQ(NoteIn(Book()), File());
    ASSERT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_EQ(m_dm->FCurrentDataName, "家計簿");
    // The note went to the book's folder, not into the login's copy.
    EXPECT_EQ(m_dm->IniFile()->ReadString("BackUp", "BackUpFileName", ""), "家計簿のバックアップ.zbk");
    OnlyTheBooks(QFileInfo(Book()).absolutePath(), {"家計簿", "家計簿20261216120000"});
}

TEST_F(old_restore, NoAndANewNameRestoresUnderTheDataPlace)
{
    Register();
    WriteOldBackUp(Source(), "家計簿", File());
    m_prompt.answers = {zk::MsgButton::No};
    // A registered name and a name of dots alone are used already.
    m_names = {QStringLiteral("家計簿"), QStringLiteral(".."), QStringLiteral("別の家計簿")};
    ASSERT_TRUE(m_restorer->Restore(File())) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_queries, (QStringList{"データベース登録|データの名称を入力してください。|家計簿",
                                      "データベース登録|この名称はすでに使われています。|家計簿",
                                      "データベース登録|この名称はすでに使われています。|.."}));
    const QString folder = QDir(Place()).filePath("別の家計簿");
    EXPECT_EQ(TableHashes(folder), m_sourceHashes);
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "別の家計簿", ""), folder);
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "家計簿", ""), Book());
    EXPECT_EQ(NoteIn(folder), "<none>");
    EXPECT_EQ(m_dm->FCurrentDataName, "別の家計簿");
    ExpectBookUntouched();
}

TEST_F(old_restore, ANameWithSeparatorsStaysInTheDataPlace)
{
    WriteOldBackUp(Source(), "../外/x", File());
    m_prompt.answers = {zk::MsgButton::Yes};
    m_names = {QStringLiteral("../外/x")};
    ASSERT_TRUE(m_restorer->Restore(File()));
    const QString folder = QDir(Place()).filePath(".._外_x");
    EXPECT_EQ(TableHashes(folder), m_sourceHashes);
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "../外/x", ""), folder);
    OnlyTheBooks(Place(), {".._外_x"});
    EXPECT_FALSE(QFileInfo::exists(m_root.file("外")));
}

// Every refusal ends in the cancel message with the book open before open
// again and the registered folder as it was.
struct TRefusal {
    const char* label;
    enum { OtherKind, Damaged, NoToNewBook, CancelNewName, InUse, FolderParts } kind;
};

class old_restore_refused : public OldRestoreFixture, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(old_restore_refused, TheEarlierStateIsBack)
{
    const TRefusal& c = GetParam();
    Register();
    ASSERT_TRUE(Open());
    const QString name = c.kind == TRefusal::NoToNewBook || c.kind == TRefusal::CancelNewName ? "新しい" : "家計簿";
    WriteOldBackUp(Source(), name, File(), c.kind == TRefusal::OtherKind ? "BackUpData" : zk::conv::OldBackUpValues::DataKind(),
                   c.kind == TRefusal::FolderParts);
    if (c.kind == TRefusal::Damaged) {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 40);
    }
    if (c.kind == TRefusal::InUse) {
        // A network file that cannot be deleted, whoever runs the test.
        ASSERT_TRUE(QDir(Book()).mkpath("Pdoxusrs.net/x"));
        m_hashes = HashFolder(Book());
    }
    m_prompt.answers = {c.kind == TRefusal::NoToNewBook ? zk::MsgButton::No : zk::MsgButton::Yes};
    m_prompt.asked.clear();

    EXPECT_FALSE(m_restorer->Restore(File()));
    EXPECT_EQ(m_prompt.asked.last(), "キャンセルしました。") << m_prompt.asked.join('|').toStdString();
    if (c.kind == TRefusal::InUse)
        EXPECT_TRUE(m_prompt.asked.contains("復元先のフォルダは使用中です。\r" + Book())) << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_EQ(m_dm->FCurrentDataName, "家計簿");
    ExpectBookUntouched();
    EXPECT_FALSE(m_dm->Registry().ValueExists("DataFolders", "新しい"));
    EXPECT_NE(m_dm->Registry().ReadString("BackUp", "BackUpFileName", ""), File());
    // No folder is left behind: a damaged file or one with folders in its
    // entries is refused before the question, so no safety copy is made.
    OnlyTheBooks(QFileInfo(Book()).absolutePath(), {"家計簿"});
    EXPECT_FALSE(QDir(Place()).exists() && !QDir(Place()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(old_restore, old_restore_refused,
                         ::testing::Values(TRefusal{"AnotherKind", TRefusal::OtherKind},
                                           TRefusal{"ADamagedFile", TRefusal::Damaged},
                                           TRefusal{"NoToANewBook", TRefusal::NoToNewBook},
                                           TRefusal{"NoNameGiven", TRefusal::CancelNewName},
                                           TRefusal{"AFolderInUse", TRefusal::InUse},
                                           TRefusal{"EntriesWithFolders", TRefusal::FolderParts}),
                         [](const auto& info) { return std::string(info.param.label); });

// A name of dots alone names no folder of its own in the data place: it
// counts as used, whether it comes from the file's header or the keyboard.
TEST_F(old_restore, ANameOfDotsAloneIsAskedAgain)
{
    WriteOldBackUp(Source(), "...", File());
    m_prompt.answers = {zk::MsgButton::Yes};
    m_names = {QStringLiteral("..."), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("旅行")};
    ASSERT_TRUE(m_restorer->Restore(File())) << m_prompt.asked.join('|').toStdString();
    EXPECT_EQ(m_queries, (QStringList{"データベース登録|データの名称を入力してください。|...",
                                      "データベース登録|この名称はすでに使われています。|...",
                                      "データベース登録|この名称はすでに使われています。|.",
                                      "データベース登録|この名称はすでに使われています。|.."}));
    EXPECT_EQ(TableHashes(QDir(Place()).filePath("旅行")), m_sourceHashes);
    EXPECT_FALSE(m_dm->Registry().ValueExists("DataFolders", "..."));
    for (const char* dots : {".", "..", "..."}) EXPECT_FALSE(m_dm->Registry().ValueExists("DataFolders", dots));
    OnlyTheBooks(Place(), {"旅行"});
}

// A safety copy or a folder that cannot be made stops the restore with its
// message before anything is written: the registered book is as it was and
// open again, nothing is registered and no folder is left.
struct TFolderFailure {
    const char* label;
    bool replacing;  // Yes over the registered book (else No to it, and a new name)
};

class old_restore_folder_fails : public OldRestoreFixture, public ::testing::WithParamInterface<TFolderFailure> {};

TEST_P(old_restore_folder_fails, BeforeAnythingIsWritten)
{
    const TFolderFailure& c = GetParam();
    Register();
    ASSERT_TRUE(Open());
    WriteOldBackUp(Source(), "家計簿", File());
    // A file where the folder must go (file modes stop no one running as root).
    const QString blocker = c.replacing ? Book() + "20261216120000" : Place();
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    m_prompt.answers = {c.replacing ? zk::MsgButton::Yes : zk::MsgButton::No};
    m_names = {QStringLiteral("別の家計簿")};
    m_prompt.asked.clear();

    EXPECT_FALSE(m_restorer->Restore(File()));
    const QString message = c.replacing ? "自動バックアップフォルダが作れません。\r" + blocker
                                        : "データフォルダが作れません。\r" + QDir(Place()).filePath("別の家計簿");
    EXPECT_EQ(m_prompt.asked, (QStringList{m_prompt.asked.value(0), message, "キャンセルしました。"}));
    EXPECT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_EQ(m_dm->FCurrentDataName, "家計簿");
    ExpectBookUntouched();
    EXPECT_EQ(zk::test::FileBytes(blocker), "x");
    EXPECT_FALSE(m_dm->Registry().ValueExists("DataFolders", "別の家計簿"));
    EXPECT_NE(m_dm->Registry().ReadString("BackUp", "BackUpFileName", ""), File());
    OnlyTheBooks(QFileInfo(Book()).absolutePath(), {"家計簿"});
}

INSTANTIATE_TEST_SUITE_P(old_restore, old_restore_folder_fails,
                         ::testing::Values(TFolderFailure{"TheSafetyCopy", true}, TFolderFailure{"TheNewNamesFolder", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(old_restore, AMissingTemplateGivesFalse)
{
    EXPECT_FALSE(zk::conv::RestoreTemplateBook(m_root.file("new"), m_root.file("noprogram")));
    EXPECT_FALSE(QFileInfo::exists(m_root.file("new")));
}

// A restore killed at any moment: the registered folder holds the old book
// or the restored one, whole; its copies are whole; the next restore ends.
TEST_F(old_restore, AKilledRestoreLeavesEachBookWhole)
{
    Register();
    const auto oldTables = TableHashes(Book());
    WriteOldBackUp(Source(), "家計簿", File());
    zk::test::KillDuring(
        zk::test::SelfProgram(),
        zk::test::WriterArgs(QStringLiteral("OldBackUpRestore"), {File(), Book(), Place()}), zk::test::kDefaultKillTrials,
        [&](const zk::test::KillTrial&) {
            const auto now = TableHashes(Book());
            EXPECT_TRUE(now == oldTables || now == m_sourceHashes);
            const QDir parent(QFileInfo(Book()).absolutePath());
            for (const QString& copy : parent.entryList({"家計簿?*"}, QDir::Dirs)) {
                const auto hashes = TableHashes(parent.filePath(copy));
                EXPECT_TRUE(hashes == oldTables || hashes == m_sourceHashes) << copy.toStdString();
            }
            m_prompt.answers = {zk::MsgButton::Yes};
            int n = 0;
            m_restorer->Now = [&] { return QStringLiteral("check%1").arg(++n) + QString::number(QDateTime::currentMSecsSinceEpoch()); };
            ASSERT_TRUE(m_restorer->Restore(File())) << m_prompt.asked.join('|').toStdString();
            m_dm->LogOut();
            EXPECT_EQ(TableHashes(Book()), m_sourceHashes);
            EXPECT_TRUE(parent.entryList({".*restoring*"}, QDir::Dirs | QDir::Hidden).isEmpty());
        });
}

// Restores the file over the registered book again and again.
ZK_CRASH_WRITER(OldBackUpRestore)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    TBDEDatMod dm;
    InstallOldDataUpgrader(dm);
    dm.Registry().SetData("DataFolders", "家計簿", args.value(1));
    dm.Registry().SetData("CurrentFolders", "DataPlace", args.value(2));
    TOldBackUpRestorer restorer(dm);
    int n = 0;
    restorer.Now = [&] { return QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(++n); };
    zk::test::CrashWriterReady();
    for (;;) {
        prompt.answers = {zk::MsgButton::Yes};
        if (!restorer.Restore(args.value(0))) return;
        dm.LogOut();
        zk::test::CrashUnitDone();
    }
}
