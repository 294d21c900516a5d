// The old-book module on books written by the test-folder writer: opening,
// checks and corrections, passwords, numbering, duplicates, the work folder,
// and the user's folder left exactly as it was.
#include "OldBookFixture.h"

#include "BDEDatMod.h"
#include "Currency.h"
#include "FolderUtils.h"
#include "OldFormatTypes.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

using zk::px::TParadoxTable;

namespace {

// The first wording is used once per login. Each later prompt uses the retry wording, even when
// the password typed before was right for another table.
const QString kFirst = QStringLiteral("パスワードの入力 :");
const QString kRetry = QStringLiteral("パスワードが違います。もう一度 :");

// Protects every table of the book with the same password, for the plans in which one answer
// should open them all.
QMap<QString, QString> AllTables(const QString& password)
{
    QMap<QString, QString> out;
    for (const TBDETableDef& def : BDETableDefs()) out.insert(def.FileName, password);
    return out;
}

// Creates the file or replaces its content. A failed ASSERT leaves only this helper, not the test
// that called it.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class oldbook_login : public OldBookFixture {};

// Follows one book through a whole life: login, reading, logout and a second login ended by
// destroying the module. The user's folder is compared with its hashes after each stage.
TEST_F(oldbook_login, ABookOpensEveryTableReadsAndTheUsersFolderStaysAsItWas)
{
    TOldBookPlan plan;
    // SimeTuki 3 and ShiftNendo 1 must come back below as the OldFormat values. LockDate gets a
    // null string and stands for the missing key, which login fills in the copy with "0".
    plan.Settings = {{"Sime", "SimeTuki", "3"}, {"Sime", "ShiftNendo", "1"}, {"Sime", "LockDate", QString()}};
    WriteBook(plan);
    // What the old engine leaves in a folder: lock files and a secondary index.
    Touch(QDir(Book()).filePath(QStringLiteral("PDOXUSRS.LCK")));
    // Spelled in another letter case than the name IsParadoxLockFile lists, so the copy is clear
    // of it only if case is ignored.
    Touch(QDir(Book()).filePath(QStringLiteral("Paradox.lck")));
    Touch(QDir(Book()).filePath(QStringLiteral("Master.X02")));
    // Files were added after the book was written, so the reference for ExpectBookUntouched is
    // taken again here.
    m_hashes = HashFolder(Book());

    ASSERT_TRUE(Point());
    EXPECT_TRUE(m_dm->FBDEOpened);
    ASSERT_TRUE(m_dm->LogIn());
    EXPECT_TRUE(m_dm->FDataBaseOpened);
    EXPECT_TRUE(m_prompt.passwordMessages.isEmpty());
    EXPECT_TRUE(m_dm->FPassword.isEmpty());
    EXPECT_TRUE(m_prompt.asked.isEmpty()) << m_prompt.asked.join(QLatin1Char('|')).toStdString();

    for (auto& table : m_dm->Tables()) {
        ASSERT_TRUE(table->Active()) << table->TableName().toStdString();
        // AutoInc.db is left out: its row count is not compared with the standard rows.
        if (table->TableName() != QLatin1String("AutoInc.db"))
            EXPECT_EQ(table->RecordCount(), StandardRows(table->TableName()).size()) << table->TableName().toStdString();
    }
    const TBDETable& memo = m_dm->Table(QStringLiteral("Memo.db"));
    EXPECT_EQ(memo.Value(1, QStringLiteral("MEMO")).toString(), StandardRows(QStringLiteral("Memo.db"))[1]["MEMO"].toString());
    // ① and 髙 exist in the Windows variant of Shift_JIS but not in the plain JIS X 0208 set, so
    // this name shows that text is decoded with the Windows code page.
    EXPECT_EQ(m_dm->HimokuTbl().Value(7, QStringLiteral("NAME")).toString(), QStringLiteral("①銀行髙"));
    // Compared as Currency, not as a floating-point number, so the fraction has to match exactly.
    EXPECT_EQ(m_dm->MasterTbl().Value(1, QStringLiteral("KINGAKU")).value<zk::Currency>(), zk::Currency::parse(u"1234.5"));

    // After login: the closing month, the last book, a missing key written
    // into the copy's settings file only.
    EXPECT_EQ(OldFormat::SimeTuki, 3);
    EXPECT_EQ(OldFormat::ShiftNendo, 1);
    EXPECT_EQ(m_dm->Registry().ReadString(QStringLiteral("CurrentFolders"), QStringLiteral("Current"), {}), QStringLiteral("家計簿"));
    // Kept in a variable because the path is needed after logout, to see that the copy is gone.
    const QString copy = m_dm->WorkDataBaseDir();
    // The fallback "missing" tells a key that was never written from one holding "0".
    EXPECT_EQ(TMyMemIniFile(QDir(copy).filePath(QStringLiteral("ZumiVantorData.ini"))).ReadString(
                  QStringLiteral("Sime"), QStringLiteral("LockDate"), QStringLiteral("missing")),
              QStringLiteral("0"));
    // The copy: no lock files, no stale secondary index, primary indexes written.
    EXPECT_TRUE(QDir(copy).entryList({QStringLiteral("*.lck"), QStringLiteral("*.LCK"), QStringLiteral("*.X02")}, QDir::Files).isEmpty());
    EXPECT_FALSE(zk::px::FindFamilyFile(QDir(copy).filePath(QStringLiteral("Master.DB")), QStringLiteral("PX")).isEmpty());
    ExpectBookUntouched();

    m_dm->LogOut();
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    EXPECT_FALSE(QFileInfo::exists(copy));
    ExpectBookUntouched();

    // A second login reads the book afresh.
    ASSERT_TRUE(m_dm->LogIn());
    EXPECT_EQ(m_dm->MasterTbl().RecordCount(), 4);
    // There is no LogOut before this: destroying a module that is still logged in must leave the
    // user's folder alone too.
    m_dm.reset();
    ExpectBookUntouched();
}

// Runs the correction dialogue with scripted answers. Each case lists the buttons pressed, the
// folders picked and the exact messages expected in order.
TEST_F(oldbook_login, AWrongFolderOrAMissingTableIsReportedAndCanBeCorrected)
{
    TOldBookPlan broken;
    broken.Omit = {QStringLiteral("Yosan.db")};
    WriteOldBook(Root() + QStringLiteral("/broken"), broken);
    WriteBook();
    const QString missing = Root() + QStringLiteral("/nowhere");

    struct Case {
        const char* name;
        QString folder;
        bool noFileCheck;
        // Used up in order: OK for the report, then Yes or No to correcting the setting, then Yes
        // or No to keeping the correction.
        QList<zk::MsgButton> answers;
        // What the folder browser returns, one entry per call; nullopt is a cancelled browser.
        QList<std::optional<QString>> folders;
        bool result;
        QStringList asked;
        // Whether the corrected folder ends up in the stored settings and in the caller's
        // variable.
        bool stored;
    };
    const QString notFound = QStringLiteral("家計簿のデータフォルダが見つかりません。\r\n\r\n") + missing;
    const QString noTable = QStringLiteral("テーブルが見つかりません。\rYosan.db");
    const QString fix = QStringLiteral("データフォルダの設定を修正しますか？");
    const QString keep = QStringLiteral("修正したデータフォルダの設定を保存しますか");
    using B = zk::MsgButton;
    // In APickThatIsStillWrong the missing folder is reported (OK), correction is accepted (Yes)
    // and /broken is picked. That folder lacks Yosan.db, so a second report follows (OK) and
    // correction is declined (No): four messages and a False result.
    const QList<Case> cases{
        {"MissingFolderNotCorrected", missing, false, {B::OK, B::No}, {}, false, {notFound, fix}, false},
        {"MissingTableCorrectedAndKept", Root() + "/broken", false, {B::OK, B::Yes, B::Yes}, {Book()}, true, {noTable, fix, keep}, true},
        {"CorrectedButNotKept", missing, false, {B::OK, B::Yes, B::No}, {Book()}, true, {notFound, fix, keep}, false},
        {"PickCancelled", missing, false, {B::OK, B::Yes}, {std::nullopt}, false, {notFound, fix}, false},
        {"APickThatIsStillWrong", missing, false, {B::OK, B::Yes, B::OK, B::No}, {Root() + "/broken"}, false,
         {notFound, fix, noTable, fix}, false},
        {"TablesNotChecked", Root() + "/broken", true, {}, {}, true, {}, false},
    };
    for (const Case& c : cases) {
        m_prompt.asked.clear();
        m_prompt.answers = c.answers;
        m_folders = c.folders;
        m_browsed.clear();
        // A folder stored by an earlier case would otherwise be read as the result of this one.
        m_dm->Registry().EraseSection(QStringLiteral("DataFolders"));
        // SetDataBaseDir may change its argument, so each case passes a copy of its own.
        QString dir = c.folder;
        EXPECT_EQ(m_dm->SetDataBaseDir(QStringLiteral("家計簿"), dir, c.noFileCheck), c.result) << c.name;
        EXPECT_EQ(m_prompt.asked, c.asked) << c.name;
        const QString stored = m_dm->Registry().ReadString(QStringLiteral("DataFolders"), QStringLiteral("家計簿"), {});
        EXPECT_EQ(stored, c.stored ? Book() : QString()) << c.name;
        // The caller's variable changes only when the correction is kept. In CorrectedButNotKept
        // it still names the missing folder, while the module already works on the picked one.
        EXPECT_EQ(dir, c.stored ? Book() : c.folder) << c.name;
        if (!c.folders.isEmpty())
            EXPECT_EQ(m_browsed.value(0), QStringLiteral("家計簿　のデータフォルダを指定してください。")) << c.name;
        // With noFileCheck the folder is taken as given, although /broken has no Yosan.db; in the
        // other successful cases the module points to the picked book.
        if (c.result) EXPECT_EQ(m_dm->FCurrentDataBaseDir, c.noFileCheck ? c.folder : Book()) << c.name;
    }
    ExpectBookUntouched();
}

// Pointing at the book still succeeds, because the table file exists; the damage shows only when
// login reads it. The login must then fail with one message and leave no work copy behind.
TEST_F(oldbook_login, ADamagedTableEndsTheLoginWithAMessageNamingIt)
{
    WriteBook();
    const QString yosan = QDir(Book()).filePath(QStringLiteral("Yosan.db"));
    QFile f(yosan);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cutting 100 bytes off the end leaves a table whose content stops short.
    f.resize(f.size() - 100);
    f.close();
    m_hashes = HashFolder(Book());
    ASSERT_TRUE(Point());
    EXPECT_FALSE(m_dm->LogIn());
    ASSERT_EQ(m_prompt.asked.size(), 1);
    EXPECT_TRUE(m_prompt.asked[0].contains(QStringLiteral("Yosan.db"))) << m_prompt.asked[0].toStdString();
    EXPECT_FALSE(m_dm->FDataBaseOpened);
    EXPECT_TRUE(m_dm->WorkDataBaseDir().isEmpty());
    ExpectBookUntouched();
}

// Covers a level stored as 5 and a level not stored at all, which is reported as 0. Both books are
// refused with a single message.
TEST_F(oldbook_login, ABookBelowTheLastDataLevelIsRefusedUntouched)
{
    for (const bool stored : {true, false}) {
        TOldBookPlan plan;
        plan.DataLevel = 5;
        plan.StoreDataLevel = stored;
        // The first round's book is removed so that nothing of it, such as its stored level,
        // remains in the second.
        QDir(Book()).removeRecursively();
        WriteBook(plan);
        m_prompt.asked.clear();
        ASSERT_TRUE(Point());
        EXPECT_FALSE(m_dm->LogIn());
        ASSERT_EQ(m_prompt.asked.size(), 1);
        EXPECT_TRUE(m_prompt.asked[0].contains(stored ? QStringLiteral("データレベル 5") : QStringLiteral("データレベル 0")))
            << m_prompt.asked[0].toStdString();
        EXPECT_FALSE(m_dm->FDataBaseOpened);
        ExpectBookUntouched();
    }
}

// ---- passwords

struct PasswordCase {
    const char* name;
    QMap<QString, QString> passwords;
    // Answers to the password prompt in order; nullopt stands for Cancel.
    QList<std::optional<QString>> typed;
    bool opens;
    QStringList prompts;
    QString kept;  // FPassword afterwards
};

// GoogleTest finds this by its name and signature and prints the case name in its output instead
// of the raw bytes of the struct.
void PrintTo(const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

class oldbook_password : public OldBookFixture, public ::testing::WithParamInterface<PasswordCase> {};

// Each case checks the login result together with the exact sequence of prompts and the password
// left in FPassword.
TEST_P(oldbook_password, ThePromptComesBackUntilEveryProtectedTableIsOpened)
{
    const PasswordCase& c = GetParam();
    TOldBookPlan plan;
    plan.Passwords = c.passwords;
    WriteBook(plan);
    m_prompt.passwords = c.typed;
    ASSERT_TRUE(Point());
    EXPECT_EQ(m_dm->LogIn(), c.opens);
    EXPECT_EQ(m_prompt.passwordMessages, c.prompts);
    EXPECT_TRUE(m_prompt.asked.isEmpty()) << m_prompt.asked.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_dm->FPassword, c.kept);
    EXPECT_EQ(m_dm->FDataBaseOpened, c.opens);
    if (c.opens) EXPECT_EQ(m_dm->MasterTbl().RecordCount(), 4);
    // Also called after a failed login, where it must do no harm to the user's folder.
    m_dm->LogOut();
    ExpectBookUntouched();
}

// AutoInc.db stands before Master.DB in the definitions, so its password is the first one asked
// for.
const QMap<QString, QString> kTwoPasswords{{QStringLiteral("AutoInc.db"), QStringLiteral("最初pw")},
                                          {QStringLiteral("Master.DB"), QStringLiteral("second")}};

INSTANTIATE_TEST_SUITE_P(
    oldbook, oldbook_password,
    ::testing::Values(
        PasswordCase{"NoPassword", {}, {}, true, {}, {}},
        PasswordCase{"RightAtOnce", AllTables(QStringLiteral("髙橋①")), {QStringLiteral("髙橋①")}, true, {kFirst},
                     QStringLiteral("髙橋①")},
        PasswordCase{"WrongThenRight", AllTables(QStringLiteral("pw")), {QStringLiteral("PW"), QStringLiteral("pw")}, true,
                     {kFirst, kRetry}, QStringLiteral("pw")},
        PasswordCase{"ThreeWrongAndACancel", AllTables(QStringLiteral("pw")),
                     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), std::nullopt}, false,
                     {kFirst, kRetry, kRetry, kRetry}, QStringLiteral("c")},
        PasswordCase{"ASecondTableWithAnotherPassword", kTwoPasswords,
                     {QStringLiteral("最初pw"), QStringLiteral("wrong"), QStringLiteral("second")}, true,
                     {kFirst, kRetry, kRetry}, QStringLiteral("second")},
        PasswordCase{"ASecondTableCancelled", kTwoPasswords, {QStringLiteral("最初pw"), std::nullopt}, false,
                     {kFirst, kRetry}, QStringLiteral("最初pw")},
        PasswordCase{"OnlyALaterTableProtected", {{QStringLiteral("Memo.db"), QStringLiteral("memo")}},
                     {QStringLiteral("memo")}, true, {kFirst}, QStringLiteral("memo")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- numbering, duplicates, defaults

class oldbook_numbering : public OldBookFixture {};

// Takes the numbering table through finding, adding and setting a number, then through the new-row
// handlers, and last through a file that cannot be written.
TEST_F(oldbook_numbering, NumbersComeFromTheNumberingTableAndABusyTableGivesUp)
{
    WriteBook();
    ASSERT_TRUE(Open());
    TBDETable& autoInc = m_dm->AutoIncTbl();
    const int masterRow = autoInc.Locate(QStringLiteral("NAME"), QStringLiteral("master.db"));
    ASSERT_GE(masterRow, 0);
    EXPECT_EQ(autoInc.Value(masterRow, QStringLiteral("MAXNO")).toInt(), 3);

    // MAXNO holds the last number used, so a stored 3 gives 4. The row is named "master.db" and is
    // still found under "Master.DB".
    EXPECT_EQ(m_dm->GetAutoIncNo(QStringLiteral("Master.DB")), 4);      // found
    EXPECT_EQ(m_dm->GetAutoIncNo(QStringLiteral("Brandnew.db")), 1);    // a new row
    // Must find the row made by the call before in spite of the different case; a second row would
    // answer 1 again.
    EXPECT_EQ(m_dm->GetAutoIncNo(QStringLiteral("BRANDNEW.db")), 2);
    m_dm->SetAutoIncNo(QStringLiteral("Master.DB"), 40);
    // Read afresh from the file, because the rows in memory would not show whether SetAutoIncNo
    // had written them.
    const TParadoxTable onDisk = TParadoxTable::Read(autoInc.FilePath());
    bool seen = false;
    // Columns are taken by position: 0 is NAME and 1 is MAXNO, as AutoIncTbl is defined.
    for (int r = 0; r < onDisk.RowCount(); ++r)
        if (onDisk.Value(r, 0) == QStringLiteral("master.db")) {
            EXPECT_EQ(onDisk.Value(r, 1).toInt(), 40);
            seen = true;
        }
    EXPECT_TRUE(seen);

    // The new-record handlers number new rows unless numbering is stopped.
    TBDETable& master = m_dm->MasterTbl();
    // Append draws the number at once, so 41 is used up in AutoInc.db before the row itself is
    // posted.
    const int row = master.Append();
    EXPECT_EQ(master.Value(row, QStringLiteral("DATANO")).toInt(), 41);
    m_dm->SetMasterTblDefault(master, row);
    master.Post();
    m_dm->FAutoIncStop = true;
    const int code = m_dm->HimokuTbl().Append();
    EXPECT_TRUE(m_dm->HimokuTbl().Value(code, QStringLiteral("CODE")).isNull());
    // Drops the row without a CODE so that it never reaches the file.
    m_dm->HimokuTbl().Cancel();
    m_dm->FAutoIncStop = false;

    // A numbering table that cannot be written: 20 tries, then the message,
    // and the rows in memory stay as written.
    const QString path = autoInc.FilePath();
    // A folder in place of the file makes each write fail, while the rows already in memory stay
    // readable.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        m_dm->GetAutoIncNo(QStringLiteral("Master.DB"));
        ADD_FAILURE() << "numbered a busy table";
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("データ番号を取得できません"));
    }
    try {
        m_dm->SetAutoIncNo(QStringLiteral("Master.DB"), 99);
        ADD_FAILURE() << "numbered a busy table";
    } catch (const zk::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("データ番号を設定できません"));
    }
    // 41 is the last number written. Neither the 42 tried by GetAutoIncNo nor the 99 of
    // SetAutoIncNo may remain in memory, or later numbers would run ahead of the file.
    EXPECT_EQ(autoInc.Value(autoInc.Locate(QStringLiteral("NAME"), QStringLiteral("master.db")), QStringLiteral("MAXNO")).toInt(), 41);
    QDir(path).removeRecursively();
    m_dm->LogOut();
    ExpectBookUntouched();
}

// Among 7, 3, 7, 9, 12, 9, 9 the 7 occurs twice and the 9 three times. Each is listed once, in
// rising order; 12 is the highest number, and all seven rows stay in the table.
TEST_F(oldbook_numbering, RepeatedJournalNumbersAreListedWithTheHighestNumber)
{
    TOldBookPlan plan;
    TOldRows master;
    for (int n : {7, 3, 7, 9, 12, 9, 9}) master.append({{"DATANO", n}, {"RECDATE", QDate(2015, 4, n)}});
    plan.Rows.insert(QStringLiteral("Master.DB"), master);
    WriteBook(plan);
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_dm->FDupList, (QList<int>{7, 9}));
    EXPECT_EQ(m_dm->FSiwakeMaxNo, 12);
    EXPECT_EQ(m_prompt.asked, QStringList{QStringLiteral("仕訳データの下記のDATANOでデータ重複が見つかりました。\r7\r\n9\r\n")});
    EXPECT_EQ(m_dm->MasterTbl().RecordCount(), 7);
    m_dm->LogOut();
    ExpectBookUntouched();
}

// Repeated codes rule out a primary index, which needs unique keys. The book must still open, with
// the other keyed tables indexed as usual.
TEST_F(oldbook_numbering, RepeatedCategoryCodesAreReportedAndKeepTheirTableWithoutIndex)
{
    TOldBookPlan plan;
    TOldRows himoku = StandardRows(QStringLiteral("Himoku.db"));
    TOldRow twin = himoku.last();
    twin["CODE"] = 120;
    // 120 goes in twice and is reported; 130 below goes in once and only raises the highest code.
    himoku << twin << twin;
    twin["CODE"] = 130;
    himoku << twin;
    plan.Rows.insert(QStringLiteral("Himoku.db"), himoku);
    // The stored 110 lies below the highest code in the table, so opening the book has to raise
    // it.
    plan.Rows.insert(QStringLiteral("AutoInc.db"), TOldRows{{{"NAME", "himoku.db"}, {"MAXNO", 110}}, {{"NAME", "master.db"}, {"MAXNO", 3}}});
    WriteBook(plan);
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_prompt.asked, QStringList{QStringLiteral("下記の費目・口座の内部コードが重複しています。\r120\r修正が必要です。")});
    const QString copy = m_dm->WorkDataBaseDir();
    // No PX file is the sign that the copy's table was left without its primary index.
    EXPECT_TRUE(zk::px::FindFamilyFile(QDir(copy).filePath(QStringLiteral("Himoku.db")), QStringLiteral("PX")).isEmpty());
    for (const char* keyed : {"HinmeiMast.db", "Person.DB", "Master.DB", "Memo.db"})
        EXPECT_FALSE(zk::px::FindFamilyFile(QDir(copy).filePath(QString::fromLatin1(keyed)), QStringLiteral("PX")).isEmpty()) << keyed;
    TBDETable& autoInc = m_dm->AutoIncTbl();
    // Raised from 110 to 130, so that the next new category does not get a code already in use.
    EXPECT_EQ(autoInc.Value(autoInc.Locate(QStringLiteral("NAME"), QStringLiteral("himoku.db")), QStringLiteral("MAXNO")).toInt(), 130);
    EXPECT_EQ(m_dm->HimokuTbl().RecordCount(), himoku.size());
    m_dm->LogOut();
    ExpectBookUntouched();
}

// Appends one category of each kind and one journal row, and checks both the fields that get a
// default and those left null for the caller to fill.
TEST_F(oldbook_numbering, NewOldFormatRowsGetTheirDefaults)
{
    WriteBook();
    ASSERT_TRUE(Open());
    TBDETable& himoku = m_dm->HimokuTbl();
    struct Case {
        TSyuSiIdo kind;
        int bunrui, furikomibi, cycle, zeiatukai;
    };
    // ssNon gets the same values as ssKouza. ssIri and ssDeru differ from each other in BUNRUI and
    // ZEIATUKAI, and both have -1 for FURIKOMIBI and CYCLE.
    for (const Case& c : {Case{ssNon, 3, 31, 0, 0}, Case{ssIri, 1, -1, -1, 0}, Case{ssDeru, 2, -1, -1, 1},
                          Case{ssKouza, 3, 31, 0, 0}}) {
        const int row = himoku.Append();
        m_dm->SetHimokuDefault(himoku, row, c.kind);
        auto v = [&](const char* f) { return himoku.Value(row, QString::fromLatin1(f)); };
        EXPECT_EQ(v("BUNRUI").toInt(), c.bunrui) << int(c.kind);
        EXPECT_EQ(v("FURIKOMIBI").toInt(), c.furikomibi) << int(c.kind);
        EXPECT_EQ(v("CYCLE").toInt(), c.cycle) << int(c.kind);
        EXPECT_EQ(v("ZEIATUKAI").toInt(), c.zeiatukai) << int(c.kind);
        EXPECT_EQ(v("POS").toInt(), 50);
        EXPECT_EQ(v("AITECODE").toInt(), 100);
        EXPECT_TRUE(v("NAME").isNull());
        EXPECT_TRUE(v("YOSANWARN").toBool());
        EXPECT_FALSE(v("SIMEHISTROY").toBool());
        EXPECT_EQ(v("STARTDATE").toDate(), QDate::currentDate());
        EXPECT_GT(v("CODE").toInt(), 103);
    }
    // The four rows are still only in memory; this one Post writes them together. Eight standard
    // rows and four new ones make the 12 read back from the file.
    himoku.Post();
    EXPECT_EQ(TParadoxTable::Read(himoku.FilePath()).RowCount(), 12);

    TBDETable& master = m_dm->MasterTbl();
    const int row = master.Append();
    m_dm->SetMasterTblDefault(master, row);
    auto v = [&](const char* f) { return master.Value(row, QString::fromLatin1(f)); };
    EXPECT_EQ(v("QUANTITY").toDouble(), 1.0);
    EXPECT_EQ(v("ORIGIN").toInt(), 3);
    EXPECT_EQ(v("RECKIND").toInt(), 1);
    EXPECT_EQ(v("STYLE").toInt(), 1);
    // Date, amount and account code have no default, so whoever adds a journal row has to set
    // them.
    EXPECT_TRUE(v("RECDATE").isNull());
    EXPECT_TRUE(v("KINGAKU").isNull());
    EXPECT_TRUE(v("KARICODE").isNull());
    EXPECT_FALSE(v("RESERVED").toBool());
    master.Cancel();
    m_dm->LogOut();
    ExpectBookUntouched();
}

// ---- the work folder

class oldbook_work_folder : public OldBookFixture {};

// Both the per-user temporary folder and the work folder in it must have mode 0700, since they
// hold a copy of the book. With no other copy inside, the work folder disappears with the module.
TEST_F(oldbook_work_folder, IsTheUsersOwnAndGoesWithTheModule)
{
    WriteBook();
    ASSERT_TRUE(Open());
    const QString work = m_dm->WorkFolder();
    EXPECT_EQ(work, QDir(GetTempFolder()).filePath(QStringLiteral("ZumiTempDir")));
    EXPECT_TRUE(work.startsWith(Temp()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(work).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(GetTempFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    m_dm.reset();
    EXPECT_FALSE(QFileInfo::exists(work));
    ExpectBookUntouched();
}

// The number in a copy's folder name is the process that made it. Opening a book clears copies
// whose process has ended and leaves those of live ones.
TEST_F(oldbook_work_folder, ACopyOfADeadConverterGoesAndOneOfARunningConverterStays)
{
    WriteBook();
    // A short process run to its end supplies a process number that belonged to a real process and
    // is no longer running.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Read before waiting for the end, because QProcess answers 0 once the process has finished.
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QDir work(QDir(GetTempFolder()).filePath(QStringLiteral("ZumiTempDir")));
    const QString dead = work.filePath(QStringLiteral("Book-%1").arg(deadPid));
    const QString running = work.filePath(QStringLiteral("Book-1"));  // init never ends
    for (const QString& copy : {dead, running}) {
        ASSERT_TRUE(QDir().mkpath(copy));
        // A file inside shows that the running converter's copy keeps its content, not just its
        // folder.
        Touch(QDir(copy).filePath(QStringLiteral("Master.DB")));
    }
    ASSERT_TRUE(Open());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(QDir(running).filePath(QStringLiteral("Master.DB"))));
    const QString mine = m_dm->WorkDataBaseDir();
    // Only this module's own copy may go now; the work folder has to stay because another copy is
    // still in it.
    m_dm.reset();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_TRUE(QFileInfo::exists(QDir(running).filePath(QStringLiteral("Master.DB"))));
    ExpectBookUntouched();
}

// Without a stored DataPlace the answer is ZumiVantorDir in the documents folder; a stored one is
// returned as it stands, with nothing added.
TEST_F(oldbook_work_folder, NewOldBooksGoToTheStoredPlaceOrTheDocumentsFolder)
{
    EXPECT_EQ(m_dm->GetDataPlace(), QDir(GetSpecialFolderPath(TSpecialFolder::Documents)).filePath(QStringLiteral("ZumiVantorDir")));
    m_dm->Registry().SetData(QStringLiteral("CurrentFolders"), QStringLiteral("DataPlace"), Root());
    EXPECT_EQ(m_dm->GetDataPlace(), Root());
}

// Goes through the places tried for the work folder in order: the temporary folder, the stored
// alternative, then the folder browser. Each stage starts with a new module.
TEST_F(oldbook_work_folder, ABlockedTemporaryFolderFallsBackToTheStoredOneAndThenToTheBrowser)
{
    WriteBook();
    const QString blocked = QDir(GetTempFolder()).filePath(QStringLiteral("ZumiTempDir"));
    const QString cannotMake = QStringLiteral("指定されたフォルダは作成できません。");
    const QString elsewhere = Root() + QStringLiteral("/elsewhere");
    const QString chosen = Root() + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // The fallback "(none)" keeps a key that is not there apart from one stored with an empty
    // value; the last stage depends on that difference.
    auto store = [&] { return m_dm->Registry().ReadString(QStringLiteral("BDEFolders"), QStringLiteral("ZumiTempDir"), QStringLiteral("(none)")); };
    // A new module has no browser handler, so it is installed again each time. Stored settings
    // outlast the module, which is why the stages delete or set the key themselves.
    auto fresh = [&] {
        m_dm = std::make_unique<TBDEDatMod>();
        m_dm->OnBrowseFolder = [this](const QString& caption, const QString&) -> std::optional<QString> {
            m_browsed.append(caption);
            return m_folders.isEmpty() ? std::nullopt : m_folders.takeFirst();
        };
        m_prompt.asked.clear();
        m_browsed.clear();
    };
    // A plain file under the work folder's name keeps that folder from being made.
    Touch(blocked);

    // The stored alternative.
    fresh();
    m_dm->Registry().SetData(QStringLiteral("BDEFolders"), QStringLiteral("ZumiTempDir"), elsewhere);
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_dm->WorkFolder(), QDir(elsewhere).filePath(QStringLiteral("ZumiTempDir")));
    // The failure in the temporary folder is reported once; after that the stored folder is used
    // without opening the browser.
    EXPECT_EQ(m_prompt.asked, QStringList{cannotMake});
    EXPECT_TRUE(m_browsed.isEmpty());

    // No stored alternative: the browser; Cancel leaves the book unopened.
    m_dm->Registry().DeleteKey(QStringLiteral("BDEFolders"), QStringLiteral("ZumiTempDir"));
    fresh();
    EXPECT_FALSE(Point());
    EXPECT_EQ(m_browsed, QStringList{QStringLiteral("作業用フォルダの場所を指定してください。")});
    EXPECT_EQ(store(), QStringLiteral("(none)"));

    // A chosen folder is stored.
    fresh();
    m_folders = {chosen};
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_dm->WorkFolder(), QDir(chosen).filePath(QStringLiteral("ZumiTempDir")));
    EXPECT_EQ(store(), chosen);

    // A chosen folder that cannot be used either.
    fresh();
    // The stage before stored its chosen folder; left there, it would be used and the browser
    // would not open.
    m_dm->Registry().DeleteKey(QStringLiteral("BDEFolders"), QStringLiteral("ZumiTempDir"));
    Touch(QDir(Root()).filePath(QStringLiteral("blocked")));  // a file: no folder can be made in it
    m_folders = {QDir(Root()).filePath(QStringLiteral("blocked"))};
    EXPECT_FALSE(Point());
    EXPECT_EQ(m_prompt.asked.last(), QStringLiteral("指定されたフォルダは使用できせん。\rファイル操作権限など確認してください。"));

    // The temporary folder itself, once usable again, is stored as an empty value.
    fresh();
    // The stored folder is unusable as well, so the module has to go on to the browser.
    m_dm->Registry().SetData(QStringLiteral("BDEFolders"), QStringLiteral("ZumiTempDir"), QDir(Root()).filePath(QStringLiteral("blocked")));
    m_dm->OnBrowseFolder = [&](const QString&, const QString&) -> std::optional<QString> {
        // Clears the blocking file while the browser is open, so the temporary folder is usable by
        // the time it is returned as the choice.
        QFile::remove(blocked);
        return GetTempFolder();
    };
    ASSERT_TRUE(Open());
    EXPECT_EQ(m_dm->WorkFolder(), blocked);
    // QString() equals any empty string but not "(none)", so this passes only if the key was
    // written with an empty value.
    EXPECT_EQ(store(), QString());
    m_dm.reset();
    ExpectBookUntouched();
}

}  // namespace
