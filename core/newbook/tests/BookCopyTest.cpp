// Copies of a registered book: what each method keeps, the copy's own
// identity, the source's password, the refusal of a server book, and no
// dump left behind.
#include "BookCopy.h"
#include "DatMod.h"
#include "NewBookFixture.h"
#include "TestBook.h"

#include <QDir>
#include <QFile>

using zk::test::BookExec;
using zk::test::BookValue;
using zk::test::NewBookSettings;

namespace {

// The tables that only cmAll copies with their rows. RESERVELIST is left out because
// cmSettingsAndReserve keeps it as well.
const QStringList Emptied = {"SIWAKE", "SIWAKE_HEADER", "GETUDO_UNIQUE", "YOSAN", "DIARY", "SCHEDULE", "MEMORANDUM"};

// Gives each test a source book registered as "元" and a path for the copy, with the data module
// not yet connected. The source is read and changed through short connections of its own, apart
// from the module's.
class BookCopy : public NewBookSettings {
protected:
    void SetUp() override
    {
        NewBookSettings::SetUp();
        // Dumps go to a temporary folder of this test alone, so the check
        // that none is left sees no other test's.
        savedTmp = qgetenv("TMPDIR");
        // The folder is made first, because Qt takes its temporary path from TMPDIR and the dumps
        // need a folder that exists.
        QDir().mkpath(folder.file(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(folder.file(QStringLiteral("tmp"))));
        source = folder.file(QStringLiteral("元の家計簿.fdb"));
        ASSERT_TRUE(zk::test::CopyNewBook(source));
        AppBookList().Write(QStringLiteral("元"), localBook(source));
        // Only the copy's folder is made here. The file itself must not exist yet, since a test
        // checks that a cancelled copy creates none.
        copy = dataPlace + QStringLiteral("/写し.fdb");
        QDir().mkpath(dataPlace);
    }
    void TearDown() override
    {
        // qgetenv gives an empty value for an unset variable, so an empty value is put back by
        // unsetting it.
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        NewBookSettings::TearDown();
    }
    // Puts one row in each table of Emptied and one in RESERVELIST, so a count of 1 or 0 tells
    // whether the rows came along. The numbers 30, 40 and 55 differ so that a generator's value
    // shows which row it came from.
    void addRows()
    {
        // The common end of most inserts: the values of DELETED, UPDATEUSER and UPDATETIME with
        // the closing bracket, so those three columns must come last in their lists.
        const QString stamp = QStringLiteral("FALSE, 'T', CURRENT_TIMESTAMP)");
        BookExec(source, "INSERT INTO SIWAKE_HEADER (DATANO, RECDATE, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) "
                         "VALUES (40, '2024-01-05', 2, FALSE, 1, 'T', CURRENT_TIMESTAMP)");
        BookExec(source, "INSERT INTO SIWAKE (DATANO, RECDATE, KARICODE, KASICODE, KINGAKU, RECEIPTNO, DELETED, IDENTKEY, "
                         "UPDATEUSER, UPDATETIME) VALUES (30, '2024-01-05', 101, 100, 300, 40, FALSE, 1, 'T', CURRENT_TIMESTAMP)");
        BookExec(source, "INSERT INTO GETUDO_UNIQUE (RECDATE, UNIQUETYPE, KARICODE, KASICODE, HINMEICODE, UNIQUENO, DELETED, "
                         "UPDATEUSER, UPDATETIME) VALUES ('2024-01-01', 1, 101, 100, 0, 1, " + stamp);
        BookExec(source, "INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME) "
                         "VALUES ('2024-01-01', 101, 0, 30000, " + stamp);
        BookExec(source, "INSERT INTO DIARY (RECDATE, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2024-01-05', "
                         "'晴れ', " + stamp);
        BookExec(source, "INSERT INTO SCHEDULE (RECDATE, TITLE, DELETED, UPDATEUSER, UPDATETIME) VALUES ('2024-01-06', "
                         "'歯医者', " + stamp);
        BookExec(source, "INSERT INTO MEMORANDUM (DATANO, TITLE, DELETED, UPDATEUSER, UPDATETIME) VALUES (7, 'メモ', " + stamp);
        // DATANO 55 is above the voucher header's 40, so the generator both share has to follow
        // this row even when the header is copied too.
        BookExec(source, "INSERT INTO RESERVELIST (DATANO, NAME, RECDATE, KARICODE, KASICODE, KINGAKU, DELETED, UPDATEUSER, "
                         "UPDATETIME) VALUES (55, '家賃', '2024-01-25', 110, 124, 80000, " + stamp);
    }
    int count(const QString& file, const QString& table)
    {
        return BookValue(file, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    // Collects every matching row instead of the first, so a copy that gained a second DataBaseID
    // beside the old one is noticed.
    QStringList identities(const QString& file)
    {
        zk::db::Connection c(zk::test::BookAt(file));
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'"));
        q.open();
        QStringList ids;
        while (q.next()) ids << q.field(0).asString();
        return ids;
    }
    QStringList dumps() const
    {
        // Makes sure Qt really uses the test's folder; otherwise the listing would look somewhere
        // else and prove nothing about dumps.
        EXPECT_EQ(QDir::tempPath(), folder.file(QStringLiteral("tmp")));
        return QDir(QDir::tempPath()).entryList({QStringLiteral("*")}, QDir::Files);
    }

    QString source, copy;
    QByteArray savedTmp;
    TDatMod dm;
};

class CopyMethods : public BookCopy, public ::testing::WithParamInterface<TCopyMethod> {};

}  // namespace

// Runs once for each copy method: fills the source, copies it through the data module, then opens
// both files directly to compare rows, identity and generators.
TEST_P(CopyMethods, KeepWhatTheMethodSaysUnderANewIdentity)
{
    addRows();
    const QStringList dumpsBefore = dumps();
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("元")));
    ASSERT_TRUE(CopyBookFile(dm, GetParam(), copy, QStringLiteral("SYSDBA"), QString(), ovFireBied3))
        << prompt.asked.join(u'\n').toStdString();
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_EQ(dumps(), dumpsBefore);

    const bool all = GetParam() == TCopyMethod::cmAll;
    for (const QString& table : Emptied) EXPECT_EQ(count(copy, table), all ? 1 : 0) << table.toStdString();
    EXPECT_EQ(count(copy, QStringLiteral("RESERVELIST")), GetParam() == TCopyMethod::cmSettingsOnly ? 0 : 1);
    // Settings and categories always come along.
    EXPECT_EQ(count(copy, QStringLiteral("HIMOKU")), count(source, QStringLiteral("HIMOKU")));
    EXPECT_EQ(count(copy, QStringLiteral("SETTING")), count(source, QStringLiteral("SETTING")));
    // The source is untouched.
    for (const QString& table : Emptied) EXPECT_EQ(count(source, table), 1) << table.toStdString();

    const QStringList ids = identities(copy);
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids.first().size(), 38);
    EXPECT_NE(ids, identities(source));

    // Generators follow what is left: the scheduled entry shares the voucher numbers.
    const int header = BookValue(copy, QStringLiteral("SELECT GEN_ID(SIWAKE_HEADER, 0) FROM RDB$DATABASE")).toInt();
    // GEN_ID with step 0 reads a generator without advancing it. With cmAll the rows hold 40 and
    // 55 and the larger counts; with cmSettingsAndReserve only 55 is left; with cmSettingsOnly
    // neither is, which gives 0.
    EXPECT_EQ(header, GetParam() == TCopyMethod::cmSettingsOnly ? 0 : 55);
    // The only SIWAKE row has number 30 and comes along with cmAll alone, so the other methods
    // expect a generator back at 0.
    EXPECT_EQ(BookValue(copy, QStringLiteral("SELECT GEN_ID(SIWAKE, 0) FROM RDB$DATABASE")).toInt(), all ? 30 : 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, CopyMethods,
                         ::testing::Values(TCopyMethod::cmAll, TCopyMethod::cmSettingsAndReserve,
                                           TCopyMethod::cmSettingsOnly),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so they are spelled out here.
                             switch (info.param) {
                             case TCopyMethod::cmAll: return std::string("Everything");
                             case TCopyMethod::cmSettingsAndReserve: return std::string("SettingsAndReserve");
                             case TCopyMethod::cmSettingsOnly: return std::string("SettingsOnly");
                             }
                             // Reached only by a value outside the three cases; it gives the
                             // lambda a result on every path.
                             return std::string();
                         });

TEST_F(BookCopy, TheSourcesPasswordIsAskedAndCancellingCopiesNothing)
{
    BookExec(source, "INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('User', 'Password', 'himitsu1')");
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("元")));
    // std::nullopt is the scripted answer of a user who cancels the password prompt.
    prompt.passwords = {std::nullopt};
    EXPECT_FALSE(CopyBookFile(dm, TCopyMethod::cmAll, copy, QStringLiteral("SYSDBA"), QString(), ovFireBied3));
    EXPECT_EQ(prompt.passwordMessages, QStringList{QStringLiteral("パスワードを入力してください。")});
    EXPECT_FALSE(QFile::exists(copy));

    // The module is not connected again before this second try, so the cancelled call must leave
    // it able to go on.
    prompt.passwords = {QStringLiteral("himitsu1")};
    EXPECT_TRUE(CopyBookFile(dm, TCopyMethod::cmSettingsOnly, copy, QStringLiteral("SYSDBA"), QString(), ovFireBied3));
    EXPECT_TRUE(QFile::exists(copy));
}

TEST_F(BookCopy, AServerBookIsRefusedBeforeAnythingIsDone)
{
    AppBookList().Write(QStringLiteral("会社"),
                        MakeConnectionString(true, QStringLiteral("dbhost"), QString(), QStringLiteral("SYSDBA"),
                                             QString(), QStringLiteral("/srv/kakeibo.fdb"), false));
    // Starts with a value so that the check below can see the refused copy clear it.
    QString newName = QStringLiteral("x");
    // The host is never meant to be reached: the answer is 0 with one message, and the module
    // stays unconnected.
    EXPECT_EQ(CopyNewData(dm, AppSettings(), QStringLiteral("会社"), TCopyMethod::cmAll, newName), 0);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("サーバー共有モードのデータからはコピーできません。")});
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_FALSE(dm.DataBaseConnected());
}

TEST_F(BookCopy, ARestoreThatFailsAnswersFalseAndLeavesNoDump)
{
    const QStringList dumpsBefore = dumps();
    {
        QFile f(copy);  // a plain file where the copy's folder should be
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_TRUE(dm.ConnectDataBase(QStringLiteral("元")));
    // The target lies "inside" the plain file made above, so its folder cannot exist and the copy
    // has to fail.
    EXPECT_FALSE(CopyBookFile(dm, TCopyMethod::cmAll, copy + QStringLiteral("/copy.fdb"), QStringLiteral("SYSDBA"),
                              QString(), ovFireBied3));
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(dumps(), dumpsBefore);
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file standing in the way must keep its content; a failed copy may not replace it.
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}
