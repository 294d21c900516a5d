// The backup dialog's backup and restore: a round trip that compares every
// table, the questions that choose the book a restore replaces or
// registers, and containers that must change nothing.
#include "BackUp.h"
#include "BackUpFixture.h"
#include "BackupMod.h"
#include "FormBackUp.h"

#include "Cp932.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

using namespace zk::test;

namespace {

const QString Cancelled = QStringLiteral("キャンセルしました。");
const QString Done = QStringLiteral("終了しました。");

// A container of `source` named `dataName` (written with no questions).
void MakeContainer(const QString& source, const QString& dataName, const QString& file,
                   const QString& kind = BookBackUpDataKind)
{
    // GbakBackUpToTemp puts the path of its dump file into this variable. The dump is packed into
    // the container through FileList and deleted at the end, so the container is the one thing
    // left behind.
    QString dump;
    GbakBackUpToTemp(LocalBook(source), dump);
    TBackUp b;
    b.SetDataKind(kind);
    b.SetDataName(dataName);
    b.SetCompressMode(cmZlib);
    b.SetCompressLevel(2);
    b.SetBackUpFileName(file);
    b.FileList() << dump;
    // The container carries its source's connection string as an option, next to the options of
    // the backup settings.
    b.OptionList() << QStringLiteral("ConnectionString=") + LocalBook(source);
    b.OptionList() << TBackUpInputSettings().Options();
    ASSERT_TRUE(b.SaveExecue());
    QFile::remove(dump);
}

TEST_F(BackUpBook, ABackUpRestoredUnderANewNameEqualsTheBookTableByTable)
{
    ScriptedDialogs sd;
    // The path has no extension and its folder does not exist yet. The dialog therefore has to ask
    // whether to create the folder, and it has to add .zfk, which the checks below expect in the
    // file and in both stored names.
    const QString shown = folder.file(QStringLiteral("out/バックアップ"));
    {
        TFormBackUp form(dm, true, sd.dialogs());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("バックアップ"));
        EXPECT_EQ(form.FileName(), QDir::homePath() + QStringLiteral("/わが家.zfk"));
        form.SetFileName(shown);
        form.Execute();
        ASSERT_TRUE(form.Succeeded()) << prompt.asked.join(u'\n').toStdString();
    }
    const QString file = shown + QStringLiteral(".zfk");
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("バックアップ先のフォルダを作成しますか？"), Done}));
    EXPECT_TRUE(dm.DataBaseConnected());
    // The chosen name is stored twice, once in the book and once in the application's settings,
    // and both have to hold the full name with its extension.
    EXPECT_EQ(dm.ReadBookString(BackUpKeys::Section, BackUpKeys::BackUpFileName, {}), file);
    EXPECT_EQ(AppSettings().ReadString(BackUpKeys::Section, BackUpKeys::BackUpFileName, {}), file);
    // Taken before the restore, while the source is still the current book. The last line of the
    // test compares the restored file with this copy.
    const QStringList original = BookContents(book);

    prompt.asked.clear();
    // No leads away from the registered book to the wizard, whose scripted reply gives OK, the new
    // book name and the file to restore into.
    prompt.answers = {zk::MsgButton::No};  // not over the registered book
    const QString restored = dataPlace + QStringLiteral("/復元.fdb");
    sd.wizards = {{true, QStringLiteral("復元"), restored}};
    {
        TFormBackUp form(dm, false, sd.dialogs());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("バックアップファイルの復元"));
        form.SetFileName(file);
        form.Execute();
        EXPECT_TRUE(form.Succeeded()) << prompt.asked.join(u'\n').toStdString();
    }
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("現在の わが家と置き換えていいですか？"), Done}));
    // The wizard opens with the data name found in the container as its proposal, not with the
    // file's name.
    EXPECT_EQ(sd.wizardProposals, QStringList{QStringLiteral("わが家")});
    EXPECT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("復元"));
    EXPECT_EQ(AppBookList().Names(), (QStringList{QStringLiteral("わが家"), QStringLiteral("復元")}));
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("復元")), LocalBook(restored));
    EXPECT_EQ(AppBookList().ConnectString(QStringLiteral("わが家")), LocalBook(book));
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("復元"));
    // The restored book is the one now open, so it is logged out before its file is read directly.
    // After that its tables have to match those read from the source.
    dm.LogOut(false, true);
    EXPECT_EQ(BookContents(restored), original);
}

// The Password key goes out together with its value, while the other keys stay in their order. A
// string without a password comes back unchanged.
TEST(ContainerConnectionStringTest, ThePasswordStaysOut)
{
    EXPECT_EQ(ContainerConnectionString(QStringLiteral(
                  "ServerType=Server;ServerName=srv;Port=3050;UserId=U;Password=秘密;Database=/d/b.fdb")),
              QStringLiteral("ServerType=Server;ServerName=srv;Port=3050;UserId=U;Database=/d/b.fdb"));
    EXPECT_EQ(ContainerConnectionString(QStringLiteral("ServerType=Local;Database=/d/b.fdb")),
              QStringLiteral("ServerType=Local;Database=/d/b.fdb"));
}

// ---- which book a restore writes

struct TargetCase {
    const char* name;
    const char* dataName;                    // in the container
    QList<zk::MsgButton> answers;            // to the prompt's questions, in order
    std::optional<QString> wizardName;       // the wizard's OK with this name; nullopt: cancelled
    std::vector<std::optional<QString>> names;  // the name input's answers
    const char* opened;                      // the book open afterwards; "わが家" on failure
    // The expected return value of RestoreFromBackUpFile. It also selects which half of the checks
    // runs: nothing changed on false, the restored rows in the right file on true.
    bool ok;
    QString firstQuestion = {};              // checked when given
};

// GoogleTest prints a parameter through this operator. Without it, a failing case would be shown
// as the raw bytes of the struct instead of its name.
std::ostream& operator<<(std::ostream& os, const TargetCase& c)
{
    return os << c.name;
}

// Prepares the setting in which a restore has to pick its target: a container under the case's
// data name, a registered book that is open, one that cannot be written, one on a server, and a
// data folder with a file in it. The base SetUp must run first, since it provides the folder, the
// registered book and the prompt used here.
class RestoreTarget : public BackUpBook, public ::testing::WithParamInterface<TargetCase> {
protected:
    void SetUp() override
    {
        BackUpBook::SetUp();
        const QString other = folder.file(QStringLiteral("other.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(other));
        // The memo title tells the two books apart: the container's book has "バックアップ", the
        // registered one "メモ". Reading the title after a restore shows which rows a file holds.
        FillBook(other, QStringLiteral("バックアップ"));
        container = folder.file(QStringLiteral("in/backup.zfk"));
        MakeContainer(other, QString::fromUtf8(GetParam().dataName), container);
        // From here on the container is the sole source of these rows, so finding them in a book
        // proves that they were restored from it.
        QFile::remove(other);
        // A book whose folder cannot be written, and one on another computer.
        AppBookList().Write(QStringLiteral("遠くの家"), LocalBook(QStringLiteral("/proc/zumika/家計簿.fdb")));
        AppBookList().Write(QStringLiteral("サーバーの家"),
                            MakeConnectionString(true, QStringLiteral("fileserver"), {}, QStringLiteral("SYSDBA"), {},
                                                 QStringLiteral("/srv/家計簿.fdb"), false));
        // Read after both extra books are registered, so a failed restore can be checked against
        // the full list.
        books = AppBookList().Names();
        QDir().mkpath(dataPlace);
        // An empty file that belongs to no registered book. It makes "既存" a name that is free in
        // the book list but taken in the data folder, which the case NewBookNameInUseThenFree
        // needs for its second refusal.
        QFile existing(dataPlace + QStringLiteral("/既存.fdb"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        prompt.asked.clear();
    }
    QString container;
    QStringList books;
};

TEST_P(RestoreTarget, TheQuestionsChooseTheBook)
{
    const TargetCase& c = GetParam();
    ScriptedDialogs sd;
    // A given wizard name becomes an OK with the file <name>.fdb in the data folder, the same
    // place where the checks look for it later. nullopt becomes a cancelled wizard.
    if (c.wizardName) sd.wizards = {{true, *c.wizardName, dataPlace + QStringLiteral("/") + *c.wizardName + ".fdb"}};
    else sd.wizards = {{false, {}, {}}};
    for (const auto& n : c.names) sd.names.push_back(n);
    prompt.answers = c.answers;

    TBackUpRunner runner(dm, sd.dialogs());
    // A fixed clock makes the name of the replaced book's copy predictable: 2024-05-06 07:08:09
    // turns 家計簿.fdb into 家計簿20240506070809.fdb.
    runner.SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    EXPECT_EQ(runner.RestoreFromBackUpFile(container), c.ok) << prompt.asked.join(u'\n').toStdString();
    // Stops the test here if nothing was asked, because first() and last() below need a list that
    // is not empty.
    ASSERT_FALSE(prompt.asked.isEmpty());
    if (!c.firstQuestion.isEmpty()) EXPECT_EQ(prompt.asked.first(), c.firstQuestion);
    EXPECT_EQ(prompt.asked.last(), c.ok ? Done : Cancelled);
    ASSERT_TRUE(dm.DataBaseConnected());
    EXPECT_EQ(dm.CurrentDataName(), QString::fromUtf8(c.opened));
    const QString restoredName = QString::fromUtf8(c.opened);
    // After a refusal or a cancel the book list, both folders and the memo of the registered book
    // have to be as they were before, and no half-made file may remain.
    if (!c.ok) {
        EXPECT_EQ(AppBookList().Names(), books);
        EXPECT_EQ(files(QStringLiteral("books")), QStringList{QStringLiteral("家計簿.fdb")});
        EXPECT_EQ(files(QStringLiteral("ZumikaDB")), QStringList{QStringLiteral("既存.fdb")});
        EXPECT_EQ(BookScalar(book, "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("メモ"));
        return;
    }
    // Replacing "わが家" keeps the path it is registered with. A new name gets its file in the data
    // folder, for example 別の家.fdb.
    const QString file = restoredName == QStringLiteral("わが家") ? book
                                                                 : dataPlace + QStringLiteral("/") + restoredName + ".fdb";
    EXPECT_EQ(AppBookList().ConnectString(restoredName), LocalBook(file));
    dm.LogOut(false, true);
    EXPECT_EQ(BookScalar(file, "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("バックアップ"));
    // A replaced book has the restored rows under its old path, and its former rows live on in the
    // time-stamped copy beside it. When the restore went to a new file, the else branch checks
    // that the registered book was neither changed nor copied.
    if (file == book) {
        EXPECT_EQ(runner.BackUpOldDBFile(), folder.file(QStringLiteral("books/家計簿20240506070809.fdb")));
        EXPECT_EQ(BookScalar(runner.BackUpOldDBFile(), "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("メモ"));
    } else {
        EXPECT_EQ(files(QStringLiteral("books")), QStringList{QStringLiteral("家計簿.fdb")});
        EXPECT_EQ(BookScalar(book, "SELECT TITLE FROM MEMORANDUM").toString(), QStringLiteral("メモ"));
    }
}

using B = zk::MsgButton;
// Four groups by the container's data name: a registered book that can be replaced, one whose
// folder cannot be written, one on a server, and a name that is not registered. The first three
// lead to the wizard, the last to the name input. The two Cancel cases still script a wizard that
// would say OK, so a wizard opened in spite of the Cancel would complete the restore and fail the
// case. A name made of blanks ends the restore like a cancelled input.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTarget,
    ::testing::Values(
        TargetCase{"ReplaceYes", "わが家", {B::Yes}, {}, {}, "わが家", true,
                   QStringLiteral("現在の わが家と置き換えていいですか？")},
        TargetCase{"ReplaceNoWizardOk", "わが家", {B::No}, QStringLiteral("新しい家"), {}, "新しい家", true},
        TargetCase{"ReplaceNoWizardCancelled", "わが家", {B::No}, std::nullopt, {}, "わが家", false},
        TargetCase{"NotWritableCancel", "遠くの家", {B::Cancel}, QStringLiteral("新しい家"), {}, "わが家", false,
                   QStringLiteral("復元先へファイルの書き込みができません。\r\n別の家計簿名と復元先ファイル名を指定して"
                                  "ください。\r\n/proc/zumika/家計簿.fdb")},
        TargetCase{"NotWritableOkWizardOk", "遠くの家", {B::OK}, QStringLiteral("新しい家"), {}, "新しい家", true},
        TargetCase{"NotWritableOkWizardCancelled", "遠くの家", {B::OK}, std::nullopt, {}, "わが家", false},
        TargetCase{"RemoteCancel", "サーバーの家", {B::Cancel}, QStringLiteral("新しい家"), {}, "わが家", false,
                   QStringLiteral("リモートマシンへの復元はできません。\r\nローカルマシンでの家計簿名と復元先ファイル名を"
                                  "指定してください。")},
        TargetCase{"RemoteOkWizardOk", "サーバーの家", {B::OK}, QStringLiteral("新しい家"), {}, "新しい家", true},
        TargetCase{"NewBookNo", "よその家", {B::No}, {}, {}, "わが家", false,
                   QStringLiteral("よその家は新規データベースです。登録しますか？")},
        TargetCase{"NewBookNameInUseThenFree", "よその家", {B::Yes}, {},
                   {QStringLiteral("わが家"), QStringLiteral("既存"), QStringLiteral("別の家")}, "別の家", true},
        TargetCase{"NewBookNameCancelled", "よその家", {B::Yes}, {}, {std::nullopt}, "わが家", false},
        TargetCase{"NewBookEmptyName", "よその家", {B::Yes}, {}, {QStringLiteral("  ")}, "わが家", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first name is registered already, so the input comes up a second time with another message.
// The nullopt then cancels it, which ends the loop and makes the restore return false.
TEST_F(BackUpBook, ANameInUseAsksAgainWithItsMessage)
{
    const QString other = folder.file(QStringLiteral("other.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(other));
    const QString container = folder.file(QStringLiteral("b.zfk"));
    MakeContainer(other, QStringLiteral("よその家"), container);
    ScriptedDialogs sd;
    sd.names = {QStringLiteral("わが家"), std::nullopt};
    prompt.answers = {zk::MsgButton::Yes};
    TBackUpRunner runner(dm, sd.dialogs());
    EXPECT_FALSE(runner.RestoreFromBackUpFile(container));
    EXPECT_EQ(sd.nameMessages,
              (QStringList{QStringLiteral("データの名称を入力してください。"), QStringLiteral("この名称はすでに使われています。")}));
}

// ---- containers that change nothing

// A container of the registered book's name that is not what a book's
// backup is: it is refused before anybody is asked to replace the book
// with it, and the book is open again as it was.
TEST_F(BackUpBook, AContainerThatIsNotSoundChangesNothingAndReopensTheBook)
{
    const QString good = folder.file(QStringLiteral("good.zfk"));
    MakeContainer(book, QStringLiteral("わが家"), good);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    // Writes the bytes into the test's folder and returns the full path. The file is closed when
    // the local QFile goes out of scope, so the content is on disk before a restore reads it.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile out(folder.file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return out.fileName();
    };
    QByteArray corrupt = bytes;
    // Inverts 64 bytes from the middle on. Inverting changes every one of them whatever its value,
    // which overwriting with a constant would not guarantee. The container has to be longer than
    // 128 bytes for the range to fit.
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) corrupt[i] = char(~corrupt[i]);
    const QString otherKind = folder.file(QStringLiteral("kind.zfk"));
    MakeContainer(book, QStringLiteral("わが家"), otherKind, QStringLiteral("OtherBackUp_100"));
    // Builds a container with the right kind and the registered book's name, so that its list of
    // files is what makes it unfit. It must be given paths, not contents.
    auto container = [&](const QString& name, const QStringList& files) {
        TBackUp b;
        b.SetDataKind(BookBackUpDataKind);
        b.SetDataName(QStringLiteral("わが家"));
        b.SetBackUpFileName(folder.file(name));
        b.FileList() << files;
        EXPECT_TRUE(b.SaveExecue());
        return folder.file(name);
    };
    // missing.fbk is not created, yet SaveExecue succeeds. The result is a well-formed container
    // without a file in it.
    const QString noFiles = container(QStringLiteral("empty.zfk"), {folder.file(QStringLiteral("missing.fbk"))});
    const QString twoFiles = container(QStringLiteral("two.zfk"), {write(QStringLiteral("a.fbk"), "a"),
                                                                    write(QStringLiteral("b.fbk"), "b")});
    // 100,000 empty entries in a few hundred kilobytes, as no writer makes them.
    QByteArray list;
    // Each line has the form "f0=0": an entry name and the size zero, so no file data has to
    // follow the list.
    for (int i = 0; i < 100000; ++i) list += "f" + QByteArray::number(i) + "=0\r\n";
    const QByteArray header = zk::Cp932::encode(QStringLiteral(
        "DATAKIND=VantorBackUp_400\r\nDATANAME=わが家\r\nID=1\r\nDISKNO=1\r\nCONTINUE=FALSE\r\nCOMPRESS=0\r\n"));
    // Lengths in the container are eight bytes, little endian, whatever the byte order of the
    // machine that runs the test.
    auto int64 = [](qint64 v) {
        QByteArray b(8, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // Puts the container together by hand: the signature, the header's length, the header in code
    // page 932, the list's length, then the list.
    const QString manyEntries =
        write(QStringLiteral("many.zfk"), "RinBackUpData" + int64(header.size()) + header + int64(list.size()) + list);

    const struct {
        const char* name;
        QString file;
        QString message;  // the failure's message; empty: the container's own
    } cases[] = {
        {"another kind", otherKind, {}},
        {"truncated", write(QStringLiteral("cut.zfk"), bytes.left(bytes.size() / 2)), {}},
        {"corrupt", write(QStringLiteral("bad.zfk"), corrupt), {}},
        {"without files", noFiles, QStringLiteral("データが不正です。")},
        {"two files", twoFiles, QStringLiteral("データが不正です。")},
        {"many empty entries", manyEntries, QStringLiteral("データが不正です。")},
        {"not a container", write(QStringLiteral("text.zfk"), "hello"), {}},
    };
    // Taken once before the first attempt, so a file left behind by any of the cases shows up as a
    // difference.
    const QStringList bookFiles = files(QStringLiteral("books"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        // Yes to everything: if a restore got as far as asking to replace the book, it would be
        // allowed to, and the checks below would notice. The scripted new name serves the same
        // purpose for the name input.
        prompt.answers = {zk::MsgButton::Yes, zk::MsgButton::Yes, zk::MsgButton::Yes};
        ScriptedDialogs sd;
        sd.names = {QStringLiteral("新しい家")};
        TBackUpRunner runner(dm, sd.dialogs());
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(runner.RestoreFromBackUpFile(c.file));
        // A generous limit that mainly concerns the container with 100,000 entries: it has to be
        // turned down without long work on each entry.
        EXPECT_LT(clock.elapsed(), 20000);
        // Exactly two messages, the failure and the cancel notice, which leaves no room for a
        // question about replacing the book. The assert also protects the first() and last() calls
        // below.
        ASSERT_EQ(prompt.asked.size(), 2) << prompt.asked.join(u'|').toStdString();
        EXPECT_EQ(prompt.asked.last(), Cancelled);
        if (!c.message.isEmpty()) EXPECT_EQ(prompt.asked.first(), c.message);
        EXPECT_TRUE(sd.wizardProposals.isEmpty());
        EXPECT_TRUE(dm.DataBaseConnected());
        EXPECT_EQ(dm.CurrentDataName(), QStringLiteral("わが家"));
        EXPECT_EQ(AppBookList().Names(), QStringList{QStringLiteral("わが家")});
        EXPECT_EQ(files(QStringLiteral("books")), bookFiles);
        // The data folder did not exist before, and a refused container must not cause it to be
        // created.
        EXPECT_FALSE(QFileInfo::exists(dataPlace));
    }

    prompt.asked.clear();
    // A path without a file is turned down earlier than a bad container: there is one message and
    // no cancel notice after it, and the book stays open.
    TBackUpRunner runner(dm, ScriptedDialogs().dialogs());
    EXPECT_FALSE(runner.RestoreFromBackUpFile(folder.file(QStringLiteral("none.zfk"))));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("指定されたファイルは存在しません。")});
    EXPECT_TRUE(dm.DataBaseConnected());
}

}  // namespace
