// The test-folder writer: each data level's layout, protected tables, the
// settings and memo files, and first-version folders, read back through the
// Paradox layer.
#include "BDETableDefs.h"
#include "Cp932.h"
#include "MyMemIniFile.h"
#include "OldBookWriter.h"
#include "ParadoxFolder.h"
#include "ParadoxPassword.h"
#include "ParadoxTable.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using zk::px::TParadoxFieldType;
using zk::px::TParadoxTable;

namespace {

// Returns the raw bytes with no text conversion, so byte-order marks and line ends can be compared
// as written. A file that can't be opened is recorded as a failure and the test goes on.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// One field of one table and the span of data levels, both ends included, in which the layout has
// it. ZEIKOMI with 0 and 0 is there at level 0 alone; KOCODE with 1 and 6 is missing only at level
// 0.
struct LayoutCase {
    const char* table;
    const char* field;
    int firstLevel;  // the level from which the field is there (-1: only before `lastLevel`)
    int lastLevel;   // the last level that has it
    TParadoxFieldType type;
};

// Writes a standard book at each level from 0 to 6 and compares what is read back with the table
// of cases, then checks the three changes the table can't express: the type of MEMO, the type of
// DATANO and the renamed shop code.
TEST(oldbook_writer, EachDataLevelHasItsLayout)
{
    const LayoutCase cases[] = {
        {"Master.DB", "ZEIKOMI", 0, 0, TParadoxFieldType::Logical},
        {"Master.DB", "ZEIATUKAI", 1, 6, TParadoxFieldType::Short},
        {"ReserveList.DB", "ZEIKOMI", 0, 0, TParadoxFieldType::Logical},
        {"ReserveList.DB", "MONTHLY", 1, 6, TParadoxFieldType::Logical},
        {"ReserveList.DB", "M12GAKU", 1, 6, TParadoxFieldType::Money},
        {"Himoku.db", "YOSANWARN", 1, 6, TParadoxFieldType::Logical},
        {"Himoku.db", "SIMEHOLIDAYSHIFT", 2, 6, TParadoxFieldType::Short},
        {"Himoku.db", "SIMEADDDAY", 6, 6, TParadoxFieldType::Short},
        {"HinmeiMast.db", "ZEIATUKAI", 1, 6, TParadoxFieldType::Short},
        {"ShopList.db", "SHOPCODE", 0, 0, TParadoxFieldType::Long},
        {"ShopList.db", "KOCODE", 1, 6, TParadoxFieldType::Long},
    };
    for (int level = 0; level <= 6; ++level) {
        // A new folder for each level, so no table of the level before can be read by mistake.
        zk::test::TempFolder dir;
        TOldBookPlan plan;
        plan.DataLevel = level;
        WriteOldBook(dir.path(), plan);
        for (const LayoutCase& c : cases) {
            const TParadoxTable t = TParadoxTable::Read(QDir(dir.path()).filePath(QString::fromLatin1(c.table)));
            const int f = t.FieldIndex(QString::fromLatin1(c.field));
            // For SIMEADDDAY (6 to 6), level 5 gives false and level 6 gives true. A field that
            // turns up too early therefore fails just as a missing one does.
            const bool expected = level >= c.firstLevel && level <= c.lastLevel;
            EXPECT_EQ(f >= 0, expected) << c.table << " " << c.field << " at level " << level;
            // The type is looked at only for a field that was found, because a negative index must
            // not reach Fields().
            if (f >= 0) EXPECT_EQ(t.Fields()[f].Type, c.type) << c.table << " " << c.field;
            // StandardRows is asked for level 6 here whatever the level of the book: an older
            // layout may drop fields, but never rows.
            EXPECT_EQ(t.RowCount(), StandardRows(QString::fromLatin1(c.table)).size());
        }
        const TParadoxTable memo = TParadoxTable::Read(QDir(dir.path()).filePath(QStringLiteral("Memo.db")));
        // Field 2 is MEMO: plain text at levels 0 and 1, a memo field from level 2 on. The value
        // is compared with the standard row of the same level, since the text layout has less room
        // for it.
        EXPECT_EQ(memo.Fields()[2].Type, level < 2 ? TParadoxFieldType::Alpha : TParadoxFieldType::Memo) << level;
        EXPECT_EQ(memo.Value(1, 2), StandardRows(QStringLiteral("Memo.db"), level)[1]["MEMO"]);
        const TParadoxTable dates = TParadoxTable::Read(QDir(dir.path()).filePath(QStringLiteral("DateList.db")));
        // DATANO counts by itself up to level 3 and is a plain number from level 4 on.
        EXPECT_EQ(dates.Fields()[0].Type, level < 4 ? TParadoxFieldType::AutoInc : TParadoxFieldType::Long) << level;
        const TParadoxTable shops = TParadoxTable::Read(QDir(dir.path()).filePath(QStringLiteral("ShopList.db")));
        // The same shop number is expected under the old and the new field name.
        EXPECT_EQ(shops.Value(0, level < 1 ? QStringLiteral("SHOPCODE") : QStringLiteral("OYACODE")).toInt(), 101);
        TMyMemIniFile ini(QDir(dir.path()).filePath(QStringLiteral("ZumiVantorData.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("DataLevel"), QStringLiteral("DataLevel"), {}), QString::number(level));
    }
}

TEST(oldbook_writer, ABookWithPasswordsSettingsAndMemoFiles)
{
    zk::test::TempFolder dir;
    TOldBookPlan plan;
    // Two different passwords, so that the checks below can tell that each table got its own.
    plan.Passwords = {{QStringLiteral("Memo.db"), QStringLiteral("日記")}, {QStringLiteral("AutoInc.db"), QStringLiteral("x")}};
    plan.StoreDataLevel = false;
    plan.Settings = {{QStringLiteral("State"), QStringLiteral("TaxCalc"), QStringLiteral("2")}};
    plan.MemoRandum = QStringLiteral("①髙～ｶﾅ");
    plan.MemoRandumUtf8 = true;
    plan.Omit = {QStringLiteral("Number.db")};
    WriteOldBook(dir.path(), plan);

    const TParadoxTable memo = TParadoxTable::Read(dir.file(QStringLiteral("Memo.db")));
    EXPECT_TRUE(zk::px::PasswordOpens(memo.Encryption(), QStringLiteral("日記")));
    EXPECT_FALSE(zk::px::PasswordOpens(memo.Encryption(), QStringLiteral("x")));
    EXPECT_EQ(memo.Value(1, 2), StandardRows(QStringLiteral("Memo.db"))[1]["MEMO"]);  // its memo file, encrypted
    // A table not named in Passwords has encryption value 0.
    EXPECT_EQ(TParadoxTable::Read(dir.file(QStringLiteral("Master.DB"))).Encryption(), 0u);
    EXPECT_FALSE(zk::px::TableExists(dir.path(), QStringLiteral("Number.db")));

    // The numbering table holds the highest number of every numbered table.
    const TParadoxTable autoInc = TParadoxTable::Read(dir.file(QStringLiteral("AutoInc.db")));
    // Collected by name because the order of the rows is not part of the check. The names are the
    // table file names in lower case: "Master.DB" is found as "master.db".
    QMap<QString, int> numbers;
    for (int r = 0; r < autoInc.RowCount(); ++r) numbers.insert(autoInc.Value(r, 0).toString(), autoInc.Value(r, 1).toInt());
    EXPECT_EQ(numbers.value(QStringLiteral("master.db")), 3);
    EXPECT_EQ(numbers.value(QStringLiteral("himoku.db")), 103);
    EXPECT_EQ(numbers.value(QStringLiteral("hinmeimast.db")), 101);

    TMyMemIniFile ini(dir.file(QStringLiteral("ZumiVantorData.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("State"), QStringLiteral("TaxCalc"), {}), QStringLiteral("2"));
    // With StoreDataLevel false the value must be absent, not 0 or empty.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("DataLevel"), QStringLiteral("DataLevel")));
    // The plan gives a single setting, yet the standard sections must still have keys: Settings
    // are laid over the standard ones and don't replace them.
    for (const char* section : {"Deru", "Iri", "Kouza", "State", "Sime", "BackUp"})
        EXPECT_GT(ini.SectionKeyCount(QString::fromLatin1(section)), 0) << section;
    EXPECT_EQ(ReadBytes(dir.file(QStringLiteral("MemoRandum.txt"))), QByteArray("\xEF\xBB\xBF") + plan.MemoRandum.toUtf8());
    // Written over the UTF-8 file on purpose. That one has 18 bytes (a mark of 3 and five
    // characters of 3), the CP932 text has 8, so bytes left from the longer file would break the
    // comparison.
    WriteMemoRandum(dir.path(), plan.MemoRandum, false);
    EXPECT_EQ(ReadBytes(dir.file(QStringLiteral("MemoRandum.txt"))), zk::Cp932::encode(plan.MemoRandum));
}

TEST(oldbook_writer, AFirstVersionFolderWithJapaneseNames)
{
    // Both layouts of "品名.db" are written, with and without the "詳細品名" field.
    for (const bool detailed : {true, false}) {
        zk::test::TempFolder dir;
        TFirstVersionPlan plan;
        plan.DetailedItems = detailed;
        TOldRow item{{QStringLiteral("分類名"), QStringLiteral("食費")}, {QStringLiteral("品名"), QStringLiteral("野菜")}};
        // The value is given only when the layout has the field for it.
        if (detailed) item.insert(QStringLiteral("詳細品名"), QStringLiteral("ｷｬﾍﾞﾂ①"));
        plan.Rows.insert(QStringLiteral("品名.db"), {item});
        plan.Rows.insert(QStringLiteral("消費税率.db"), {{{QStringLiteral("適用開始日"), QDate(1997, 4, 1)}, {QStringLiteral("税率"), 5.0}}});
        WriteFirstVersionFolder(dir.path(), plan);
        // Rows were given for two tables, but the folder must hold all those FirstVersionTables
        // names.
        for (const QString& file : FirstVersionTables()) EXPECT_TRUE(zk::px::TableExists(dir.path(), file)) << file.toStdString();
        const TParadoxTable items = TParadoxTable::Read(dir.file(QStringLiteral("品名.db")));
        EXPECT_EQ(items.HasField(QStringLiteral("詳細品名")), detailed);
        EXPECT_EQ(items.Value(0, QStringLiteral("品名")), QVariant(QStringLiteral("野菜")));
        // The field names are CP932 in the file.
        EXPECT_TRUE(ReadBytes(dir.file(QStringLiteral("品名.db"))).contains(zk::Cp932::encode(QStringLiteral("分類名"))));
        EXPECT_EQ(TParadoxTable::Read(dir.file(QStringLiteral("消費税率.db"))).Value(0, 1).toDouble(), 5.0);
        TMyMemIniFile ini(dir.file(QStringLiteral("Zumika.ini")));
        // The plan has no settings, so the standard ones are expected.
        EXPECT_EQ(ini.ReadString(QStringLiteral("設定"), QStringLiteral("支出締め日"), {}), QStringLiteral("月末"));
    }
}

// Both refusals come as EParadoxError: a row that names a field the table doesn't have, and a
// table name without a layout, which is refused even when there are no rows to write.
TEST(oldbook_writer, AFieldNoLayoutHasIsRefused)
{
    zk::test::TempFolder dir;
    EXPECT_THROW(WriteOldTable(dir.path(), QStringLiteral("Person.DB"), 6, {{{"NAMAE", QStringLiteral("x")}}}), zk::px::EParadoxError);
    EXPECT_THROW(WriteOldTable(dir.path(), QStringLiteral("Nothing.db"), 6, {}), zk::px::EParadoxError);
}

}  // namespace
