// The wizard's proposal of a name and file, and the checks of the name page.
#include "NewBook.h"
#include "NewBookFixture.h"

#include <QDir>
#include <QFile>

using zk::test::NewBookSettings;

namespace {

// Sets up the files and proposals the tests need. Neither helper creates or opens a real book: an
// empty file is enough to occupy a name.
class NewDataName : public NewBookSettings {
protected:
    void touch(const QString& path)
    {
        // The data folder or a subfolder may not exist yet, and opening a file for writing does
        // not create its folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed assertion leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TNewDataName proposal(bool interBase = false, const QString& given = {})
    {
        // The context is read anew on each call, so books registered and files created since the
        // last proposal count.
        return MakeDefaultNewDataName(ReadNewDataContext(AppSettings(), interBase), given);
    }
};

}  // namespace

TEST_F(NewDataName, ProposalSkipsRegisteredNamesUsedFileNamesAndExistingFiles)
{
    // Only a path for the entries below; no file is created there. Names 1 and 2 are taken by
    // being registered, which makes 3 the first free number.
    const QString elsewhere = folder.file(QStringLiteral("elsewhere"));
    AppBookList().Write(QStringLiteral("新規家計簿1"), localBook(elsewhere + QStringLiteral("/a.fdb")));
    AppBookList().Write(QStringLiteral("新規家計簿2"), localBook(elsewhere + QStringLiteral("/b.fdb")));
    TNewDataName p = proposal();
    EXPECT_EQ(p.Name, QStringLiteral("新規家計簿3"));
    EXPECT_EQ(p.File, dataPlace + QStringLiteral("/新規家計簿_3.fdb"));

    // A book in another folder already uses that file name (case ignored).
    AppBookList().Write(QStringLiteral("よその家計簿"), localBook(elsewhere + QStringLiteral("/新規家計簿_3.FDB")));
    // The name with 3 is still free, but its file name is in use, so the number moves on for name
    // and file together.
    p = proposal();
    EXPECT_EQ(p.Name, QStringLiteral("新規家計簿4"));
    EXPECT_EQ(p.File, dataPlace + QStringLiteral("/新規家計簿_4.fdb"));

    // A file of that name lying in the data folder.
    touch(dataPlace + QStringLiteral("/新規家計簿_4.fdb"));
    // Number 4 is not registered anywhere; the file alone rules it out.
    EXPECT_EQ(proposal().Name, QStringLiteral("新規家計簿5"));

    // The file-name rule looks at the book's own extension.
    p = proposal(true);
    // With the extension .ib the .fdb files no longer count. Only the registered names 1 and 2 are
    // in the way, so 3 is free again.
    EXPECT_EQ(p.Name, QStringLiteral("新規家計簿3"));
    EXPECT_EQ(p.File, dataPlace + QStringLiteral("/新規家計簿_3.ib"));
}

TEST_F(NewDataName, AGivenNameKeepsItselfAndItsFileTakesUnderscores)
{
    // The outer blanks are dropped for good. The inner blank and the slash stay in the name and
    // are replaced only in the file, where a slash would otherwise start a subfolder.
    const TNewDataName p = proposal(false, QStringLiteral("  わが家 2024/春  "));
    EXPECT_EQ(p.Name, QStringLiteral("わが家 2024/春"));
    EXPECT_EQ(p.File, dataPlace + QStringLiteral("/わが家_2024_春.fdb"));
    EXPECT_EQ(NewDataFileFor(ReadNewDataContext(AppSettings(), true), QStringLiteral("a b/c")),
              dataPlace + QStringLiteral("/a_b_c.ib"));
}

TEST_F(NewDataName, ChecksComeInOrderAndCompleteTheFile)
{
    AppBookList().Write(QStringLiteral("Home"), localBook(folder.file(QStringLiteral("home.fdb"))));
    touch(dataPlace + QStringLiteral("/exists.fdb"));
    const QString blocker = folder.file(QStringLiteral("blocker"));
    touch(blocker);  // a file where a folder would have to be

    const QString badFile = QStringLiteral("ファイル名が不正です。");
    const QString noName = QStringLiteral("家計簿の名称を入力してください。");
    const QString noPlace = QStringLiteral("家計簿の場所を入力してください。");
    const QString inUse = QStringLiteral("この名称はすでに使われています。");
    const QString noFolder = QStringLiteral("データフォルダが作れません。");
    const QString exists = QStringLiteral("ファイルが存在します。");
    // Each row gives the input, three switches and the result; an empty message means the check
    // passed. The rows also fix the order of the checks: with file and name both missing, the
    // complaint is about the file.
    const struct {
        const char* what;
        QString name, file;
        bool onExecute, emptyPlace, interBase;
        QString message, completedFile;
    } cases[] = {
        {"no file at all, no name either", "", "", false, false, false, badFile, ""},
        {"a folder without file name", "", dataPlace + "/", false, false, false, badFile, dataPlace + "/"},
        {"blank name", "  ", "a", false, false, false, noName, dataPlace + "/a.fdb"},
        {"no data folder for a bare file", "新しい", "x", false, true, false, noPlace, "x.fdb"},
        {"registered name, case ignored", "home", "h.fdb", false, false, false, inUse, dataPlace + "/h.fdb"},
        {"folder that cannot be made", "新しい", blocker + "/sub/b.fdb", true, false, false, noFolder,
         blocker + "/sub/b.fdb"},
        {"that folder is only made on 実行", "新しい", blocker + "/sub/b.fdb", false, false, false, "",
         blocker + "/sub/b.fdb"},
        {"existing file, extension added first", "新しい", dataPlace + "/exists", false, false, false, exists,
         dataPlace + "/exists.fdb"},
        {"a new folder is made on 実行", "新しい", dataPlace + "/new/sub/c", true, false, false, "",
         dataPlace + "/new/sub/c.fdb"},
        {"InterBase-form book", "新しい", "d", false, false, true, "", dataPlace + "/d.ib"},
    };
    for (const auto& c : cases) {
        TNewDataContext context = ReadNewDataContext(AppSettings(), c.interBase);
        // Clears the folder in this round's copy only; the settings keep theirs for the rows that
        // follow.
        if (c.emptyPlace) context.DataPlace.clear();
        // A copy, because the check completes the file in place. It does so even when it then
        // refuses: a blank name with file "a" still yields a.fdb in the data folder.
        QString file = c.file;
        EXPECT_EQ(CheckNewDataName(context, c.name, file, c.onExecute), c.message) << c.what;
        EXPECT_EQ(file, c.completedFile) << c.what;
    }
    // The row that ran with onExecute set has really made the nested folder.
    EXPECT_TRUE(QFileInfo(dataPlace + QStringLiteral("/new/sub")).isDir());
}
