// Paradox tables: values round-trip through our writer and reader and
// through pxlib itself; keyed tables keep a matching primary index; damaged
// files raise naming the file.
#include "Cp932.h"
#include "Currency.h"
#include "ParadoxFolder.h"
#include "ParadoxMemo.h"
#include "ParadoxPassword.h"
#include "ParadoxTable.h"
#include "PxInternal.h"
#include "PxlibReader.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>

using namespace zk::px;
using zk::px::test::ExpectIndexMatches;
using zk::px::test::ReadWithPxlib;
using zk::Currency;

namespace {

// Mixes two-byte and one-byte CP932 characters: ①髙～漢字 take 10 bytes and the half-width ｶﾞｲｼｬ take
// 5, so 10 characters make 15 bytes. Code that counted characters where the file counts bytes
// would show up.
const QString kJapanese = QStringLiteral("①髙～ｶﾞｲｼｬ漢字");

TParadoxFields AllKinds()
{
    return {
        {QStringLiteral("DATANO"), TParadoxFieldType::Long, 0},
        {QStringLiteral("NAME"), TParadoxFieldType::Alpha, 40},
        {QStringLiteral("RECDATE"), TParadoxFieldType::Date, 0},
        {QStringLiteral("GYONO"), TParadoxFieldType::Short, 0},
        {QStringLiteral("KINGAKU"), TParadoxFieldType::Money, 0},
        {QStringLiteral("QUANTITY"), TParadoxFieldType::Number, 0},
        {QStringLiteral("VISIBLE"), TParadoxFieldType::Logical, 0},
        {QStringLiteral("MEMO"), TParadoxFieldType::Memo, 240},
        {QStringLiteral("SEQ"), TParadoxFieldType::AutoInc, 0},
    };
}

// Adds whole copies while they still fit in `bytes`, so no two-byte character is cut and the
// result may be shorter than asked: kJapanese (15 bytes) into 40 gives two copies, 30 bytes.
// `piece` must take at least one byte, or the loop never ends.
QString Repeat(const QString& piece, int bytes)
{
    QString out;
    while (zk::Cp932::byteLength(out) + zk::Cp932::byteLength(piece) <= bytes) out += piece;
    return out;
}

// One row per case: every kind at its edges, NULL and empty values, memos
// that stay in the row, share a memo block and take blocks of their own.
QList<QList<QVariant>> CaseRows()
{
    // The keys are out of order on purpose of the sort check: -2147483647 is added last and has to
    // come back first. The memos of rows 2 and 3 take 600 and 9996 bytes, and the one of 241 bytes
    // is a single byte longer than the 240 kept in the row.
    const QVariant null;
    return {
        {1, kJapanese, QDate(2015, 3, 1), 0, QVariant::fromValue(Currency::parse(u"1234.5678")), 1.0, true,
         QStringLiteral("短いメモ"), 1},
        {2, Repeat(kJapanese, 40), QDate(1, 1, 1), 32767, QVariant::fromValue(Currency::parse(u"-0.0001")), -2.5e-7,
         false, Repeat(QStringLiteral("①髙～"), 600), 2},
        {3, QString(), QDate(9999, 12, 31), -32767, QVariant::fromValue(Currency()), 0.0, null,
         Repeat(QStringLiteral("ﾒﾓ漢字"), 10000), 3},
        {4, null, null, null, null, null, null, null, null},
        {2147483647, QStringLiteral("x"), QDate(1999, 12, 31), 1,
         QVariant::fromValue(Currency::parse(u"900000000.1234")), 1e300, true, QString(), 2147483647},
        {-2147483647, QStringLiteral("ｱ"), QDate(2079, 1, 1), -1, QVariant::fromValue(Currency::parse(u"-98765.4321")),
         -3.0, false, Repeat(QStringLiteral("x"), 241), -2147483647},
    };
}

// What a value reads back as: empty texts are NULL on disk.
QVariant Expected(const QVariant& v)
{
    // Both QString() and an empty literal count as empty here and become an invalid QVariant,
    // which is what the null cells of CaseRows() are too.
    if (v.metaType().id() == QMetaType::QString && v.toString().isEmpty()) return {};
    return v;
}

// Compares whole files cheaply before and after an operation. The open is checked with EXPECT
// because gtest's ASSERT macros return without a value and so cannot stand in a function that
// returns one; a failed open marks the test failed and hashes no bytes.
QByteArray Hash(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Replaces the whole file. A failed ASSERT leaves only this helper: the calling test is marked
// failed but runs on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Rows go in as CaseRows() lists them. With a key, Write() reorders them; with `keyFields` 0 they
// keep that order, which lets a caller compare row by row without sorting.
TParadoxTable CaseTable(int keyFields = 1)
{
    TParadoxTable t(AllKinds(), keyFields);
    for (const auto& row : CaseRows()) t.AppendRow(row);
    return t;
}

// The parameter says whether the table is written under a password; both runs must give the same
// values.
class ParadoxRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ParadoxRoundTrip, EveryKindReadsBackThroughOurReaderAndThroughPxlib)
{
    const bool encrypted = GetParam();
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Master.DB"));
    // Not const, since Write() and WriteProtected() change the table they write.
    TParadoxTable written = CaseTable();
    if (encrypted) written.WriteProtected(path, QStringLiteral("秘密pass"));
    else written.Write(path);
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Master.MB"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Master.PX"))));

    // Keyed: the rows come back in key order.
    QList<QList<QVariant>> expected = CaseRows();
    // Sorted by the key, the first field: -2147483647, 1, 2, 3, 4, 2147483647.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a[0].toInt() < b[0].toInt(); });

    const TParadoxTable read = TParadoxTable::Read(path);
    EXPECT_EQ(read.Fields(), AllKinds());
    EXPECT_EQ(read.KeyFieldCount(), 1);
    // Read() is given no password even for the encrypted run; the table only reports the checksum,
    // which is 0 for a plain one.
    EXPECT_EQ(read.Encryption(), encrypted ? PasswordChecksum(QStringLiteral("秘密pass")) : 0u);
    ASSERT_EQ(read.RowCount(), expected.size());
    for (int r = 0; r < read.RowCount(); ++r)
        for (int f = 0; f < read.FieldCount(); ++f)
            EXPECT_EQ(read.Value(r, f), Expected(expected[r][f]))
                << "row " << r << " field " << read.Fields()[f].Name.toStdString();

    // The second reading goes through pxlib, so an error that our writer and our reader share, and
    // that would cancel out between them, still shows.
    const auto bare = ReadWithPxlib(path);
    ASSERT_EQ(bare.size(), expected.size());
    const int memo = read.FieldIndex(QStringLiteral("MEMO"));
    for (int r = 0; r < bare.size(); ++r) {
        for (int f = 0; f < read.FieldCount(); ++f) {
            QVariant want = Expected(expected[r][f]);
            // For a memo this reading is compared by its length in CP932 bytes, not by its text:
            // "短いメモ" is expected as 8 and the memo of 241 letters as 241. A NULL memo stays NULL.
            if (f == memo && !want.isNull()) want = int(zk::Cp932::byteLength(want.toString()));
            EXPECT_EQ(bare[r][f], want) << "pxlib, row " << r << " field " << f;
        }
    }
}

// The generator turns the flag into the test's name, so a failure shows Plain or Encrypted instead
// of an index.
INSTANTIATE_TEST_SUITE_P(paradox, ParadoxRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

// The opposite direction to the round trip: pxlib writes and our reader reads, with lower-case
// extensions and a memo longer than the row can keep.
TEST(paradox_table, ReadsATableAndMemoFileWrittenByPxlib)
{
    using namespace zk::px::detail;
    zk::test::TempFolder dir;
    const QByteArray db = QFile::encodeName(dir.file(QStringLiteral("Memo.db")));
    const QByteArray mb = QFile::encodeName(dir.file(QStringLiteral("Memo.mb")));
    // 46 whole copies of 15 bytes, 690 in all, which is more than the row keeps, so the text has
    // to come from the memo file.
    const QByteArray text = zk::Cp932::encode(Repeat(kJapanese, 700));
    {
        FILE* fp = std::fopen(db.constData(), "wb+");
        FILE* mfp = std::fopen(mb.constData(), "wb+");
        TPxDoc doc;
        pxfield_t* f = NewPxFields(2);
        // The names are heap copies because pxlib frees them together with the field array; a
        // literal here would be handed to free().
        f[0] = {strdup("DATANO"), pxfLong, 4, 0};
        // pxlib counts the field's whole width in the record: 240 bytes of text and 10 for the
        // reference into the memo file. Our own definitions give only the 240 as Size.
        f[1] = {strdup("MEMO"), pxfMemoBLOb, 250, 0};
        ASSERT_EQ(PX_create_fp(doc.get(), f, 2, fp, pxfFileTypNonIndexDB), 0);
        PX_set_value(doc.get(), "codepage", 932);
        // The memo stream has to be attached before the first memo is put, since PX_put_data_blob
        // writes the long texts to it.
        ASSERT_EQ(PX_set_blob_fp(doc.get(), mfp), 0);
        // 4 bytes of the long and 250 of the memo field.
        char rec[254];
        for (int i = 0; i < 3; ++i) {
            // The buffer serves all three records; without clearing, the short memo of the second
            // would be followed by text left from the first.
            std::memset(rec, 0, sizeof rec);
            PX_put_data_long(doc.get(), rec, 4, i + 1);
            // The middle row's 6 bytes fit in the row while its neighbours go to the memo file, so
            // the reader must switch between both forms within one table.
            const QByteArray memo = i == 1 ? QByteArray("in row") : text;
            PX_put_data_blob(doc.get(), rec + 4, 250, const_cast<char*>(memo.constData()), int(memo.size()));
            ASSERT_GE(PX_put_recordn(doc.get(), rec, i), 0);
        }
        // PX_close comes first because it still uses the streams; fclose then pushes out what
        // stdio holds, so the files are complete before Read() opens them.
        PX_close(doc.get());
        std::fclose(fp);
        std::fclose(mfp);
    }
    const TParadoxTable t = TParadoxTable::Read(dir.file(QStringLiteral("Memo.db")));
    ASSERT_EQ(t.RowCount(), 3);
    EXPECT_EQ(t.Value(0, 1).toString(), zk::Cp932::decode(text));
    EXPECT_EQ(t.Value(1, 1).toString(), QStringLiteral("in row"));
    EXPECT_EQ(t.Value(2, 1).toString(), zk::Cp932::decode(text));
}

TEST(paradox_table, AReadOnlyTableOpensAndIsLeftAsItWas)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Master.DB"));
    CaseTable().Write(path);
    QStringList files = TableFamilyFiles(path);
    // The table, its memo file and its primary index.
    ASSERT_EQ(files.size(), 3);
    QList<QByteArray> before;
    for (const QString& f : files) {
        before.append(Hash(f));
        // The hashes below remain the real proof: a process running as root may write to a file
        // whatever its permissions say.
        ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    EXPECT_EQ(TParadoxTable::Read(path).RowCount(), CaseRows().size());
    EXPECT_EQ(TParadoxTable::ReadHeader(path).RowCount, CaseRows().size());
    for (int i = 0; i < files.size(); ++i) EXPECT_EQ(Hash(files[i]), before[i]) << files[i].toStdString();
}

TEST(paradox_table, APrimaryIndexMatchesItsRowsAfterEveryChange)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("HinmeiMast.db"));
    TParadoxTable t({{QStringLiteral("CODE"), TParadoxFieldType::Long, 0},
                     {QStringLiteral("NAME"), TParadoxFieldType::Alpha, 40}},
                    1);
    // 7919 shares no factor with 2000, so the codes are 1 to 2000, each once, in scrambled order:
    // 1, 1920, 1839 and so on. Write() has to sort them and finds no duplicate.
    for (int i = 0; i < 2000; ++i) t.AppendRow({(i * 7919) % 2000 + 1, QStringLiteral("品名%1").arg(i)});
    t.Write(path);
    ExpectIndexMatches(path);

    TParadoxTable changed = TParadoxTable::Read(path);
    // Removes the 666 multiples of 3 between 1 and 2000 and leaves 1334 rows.
    changed.DeleteRows([](const TParadoxTable& tb, int r) { return tb.Value(r, 0).toInt() % 3 == 0; });
    changed.AppendRow({5000, QStringLiteral("追加")});
    // 4000 at the front is out of key order, so the index matches only if the rows are sorted
    // again.
    changed.InsertRow(0, {4000, QStringLiteral("先頭")});
    changed.Write(path);
    ExpectIndexMatches(path);
    EXPECT_EQ(TParadoxTable::Read(path).RowCount(), 2000 - 666 + 2);

    // A duplicate key is refused and the files stay as they were.
    const QByteArray before = Hash(path), beforeIndex = Hash(FindFamilyFile(path, QStringLiteral("PX")));
    // Adding a duplicate key is allowed in memory; the refusal comes from Write(), before any file
    // is replaced.
    changed.AppendRow({5000, QStringLiteral("重複")});
    EXPECT_THROW(changed.Write(path), EParadoxError);
    EXPECT_EQ(Hash(path), before);
    EXPECT_EQ(Hash(FindFamilyFile(path, QStringLiteral("PX"))), beforeIndex);

    // Unkeyed again: the index goes.
    changed.RemoveRow(changed.RowCount() - 1);
    changed.SetKeyFieldCount(0);
    changed.Write(path);
    EXPECT_TRUE(FindFamilyFile(path, QStringLiteral("PX")).isEmpty());
}

TEST(paradox_table, AddingAndDroppingAFieldKeepsEveryRow)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("ReserveList.DB"));
    // Without a key the rows keep the order of CaseRows() and need no sorting below.
    CaseTable(0).Write(path);

    TParadoxTable t = TParadoxTable::Read(path);
    t.AddField({QStringLiteral("M1GAKU"), TParadoxFieldType::Money, 0}, QVariant::fromValue(Currency::fromInt(5)));
    t.AddField({QStringLiteral("MONTHLY"), TParadoxFieldType::Logical, 0});
    // The dropped field lies in the middle, so the fields behind it, the memo among them, move
    // within the record. A record copied without moving them would show in their values.
    t.DropField(QStringLiteral("QUANTITY"));
    t.Write(path);

    const TParadoxTable read = TParadoxTable::Read(path);
    const auto rows = CaseRows();
    ASSERT_EQ(read.RowCount(), rows.size());
    EXPECT_FALSE(read.HasField(QStringLiteral("QUANTITY")));
    for (int r = 0; r < rows.size(); ++r) {
        for (int f = 0; f < AllKinds().size(); ++f) {
            // Looked up by name, as positions after the dropped field no longer agree with
            // AllKinds().
            const QString name = AllKinds()[f].Name;
            if (name == QStringLiteral("QUANTITY")) continue;
            EXPECT_EQ(read.Value(r, name), Expected(rows[r][f])) << r << " " << name.toStdString();
        }
        EXPECT_EQ(read.Value(r, QStringLiteral("M1GAKU")).value<Currency>(), Currency::fromInt(5));
        EXPECT_TRUE(read.Value(r, QStringLiteral("MONTHLY")).isNull());
    }
    // Field names are compared without regard to letter case, so "m1gaku" collides with the M1GAKU
    // added above, although its type differs.
    EXPECT_THROW(t.AddField({QStringLiteral("m1gaku"), TParadoxFieldType::Short, 0}), EParadoxError);
}

TEST(paradox_table, StatementsOnRowsAndACopyThatIsWholeOrNothing)
{
    TParadoxTable master({{QStringLiteral("DATANO"), TParadoxFieldType::Long, 0},
                          {QStringLiteral("ZEIKOMI"), TParadoxFieldType::Logical, 0},
                          {QStringLiteral("NAME"), TParadoxFieldType::Alpha, 20}});
    // All these numbers are odd, so the logical field is false in every one of the seven rows and
    // NULL only in the two rows added next.
    for (int n : {7, 7, 9, 9, 9, 3, -5}) master.AppendRow({n, n % 2 == 0, QStringLiteral("行%1").arg(n)});
    master.AppendRow({QVariant(), QVariant(), QStringLiteral("長い名前の行")});
    master.AppendRow({QVariant(), QVariant(), QVariant()});

    // DATANO is NULL in two rows, yet NULL is not reported as a repeated value.
    EXPECT_EQ(master.RepeatedValues(QStringLiteral("DATANO")), (QList<QVariant>{7, 9}));
    EXPECT_EQ(master.MaxValue(QStringLiteral("DATANO")), QVariant(9));
    // Only the two rows with a NULL logical match; false is a value and does not count as NULL.
    EXPECT_EQ(master.UpdateRows([](const TParadoxTable& t, int r) { return t.Value(r, 1).isNull(); },
                                QStringLiteral("ZEIKOMI"), true),
              2);
    // toInt() of a NULL is 0, so the two rows without a number survive. Left are 7, 7, 3, -5 and
    // the two NULL rows, in that order.
    EXPECT_EQ(master.DeleteRows([](const TParadoxTable& t, int r) { return t.Value(r, 0).toInt() == 9; }), 3);
    EXPECT_EQ(master.RowCount(), 6);

    // The copy stops at the row whose name is longer than the target holds.
    TParadoxTable target({{QStringLiteral("DATANO"), TParadoxFieldType::Long, 0},
                          {QStringLiteral("NAME"), TParadoxFieldType::Alpha, 8}});
    target.AppendRow({1, QStringLiteral("元")});
    const QList<QPair<QString, QString>> mapping{{QStringLiteral("DATANO"), QStringLiteral("DATANO")},
                                                 {QStringLiteral("NAME"), QStringLiteral("NAME")}};
    try {
        target.CopyRowsFrom(master, mapping);
        ADD_FAILURE() << "a row too long for its field was copied";
    } catch (const EParadoxError& e) {
        // The name of row index 4 takes 12 bytes where the target holds 8. The message counts rows
        // of the source from 1, hence 5.
        EXPECT_TRUE(e.message().contains(QStringLiteral("5 行目"))) << e.message().toStdString();
    }
    // The four rows before the failing one fit, but none of them stays in the target.
    EXPECT_EQ(target.RowCount(), 1);
    // With the long name gone, five rows are copied behind the one already there. The last of them
    // is NULL in both fields and stays so.
    master.RemoveRow(4);
    target.CopyRowsFrom(master, mapping);
    EXPECT_EQ(target.RowCount(), 6);
    EXPECT_EQ(target.Value(5, 1), QVariant());
}

TEST(paradox_table, ValuesThatDoNotFitAreRefusedWhenSet)
{
    TParadoxTable t(AllKinds());
    // Only the first field gets a value; the missing ones are NULL, so a refused value must leave
    // 1 in DATANO and NULL in the others.
    const int row = t.AppendRow({1});
    struct Case {
        const char* field;
        QVariant value;
    };
    // Sizes count bytes: 21 characters fit in 40 as characters, but their 42 bytes do not. -32768
    // is refused although 16 bits could hold it, since the range of Short begins at -32767. Values
    // of another kind are not converted, not even the text "1" for a number or 2 for a logical.
    // The two amounts have 17 and 19 significant digits, beyond what a double keeps exactly,
    // unlike the 900000000.1234 that CaseRows() stores.
    const QList<Case> refused{
        {"NAME", Repeat(QStringLiteral("漢"), 42)},  // 42 bytes into 40
        {"NAME", QStringLiteral("😀")},             // no CP932 form
        {"NAME", 5},
        {"GYONO", 32768},
        {"GYONO", -32768},
        {"DATANO", qint64(1) << 31},
        {"KINGAKU", QVariant::fromValue(Currency::parse(u"9999999999999.9999"))},  // more digits than a double holds
        {"KINGAKU", QVariant::fromValue(Currency::parse(u"900000000000000.0001"))},
        {"QUANTITY", QStringLiteral("1")},
        {"VISIBLE", 2},
        {"RECDATE", QStringLiteral("2015-01-01")},
    };
    for (const Case& c : refused) {
        const QVariant before = t.Value(row, QString::fromLatin1(c.field));
        EXPECT_THROW(t.SetValue(row, QString::fromLatin1(c.field), c.value), EParadoxError) << c.field;
        // The old value must survive, so a value has to be checked before the record is touched.
        EXPECT_EQ(t.Value(row, QString::fromLatin1(c.field)), before) << c.field;
    }
    // The first value fits and the second does not; the half-filled row must not be added.
    EXPECT_THROW(t.AppendRow({2, QStringLiteral("😀")}), EParadoxError);
    EXPECT_EQ(t.RowCount(), 1);
}

TEST(paradox_password, TheChecksumOfTheRightTextMatchesTheHeaderAndAWrongOneDoesNot)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("AutoInc.db"));
    TParadoxTable t({{QStringLiteral("NAME"), TParadoxFieldType::Alpha, 20},
                     {QStringLiteral("MAXNO"), TParadoxFieldType::Long, 0}});
    t.AppendRow({QStringLiteral("master.db"), 10});
    t.WriteProtected(path, QStringLiteral("髙橋①"));
    const quint32 header = TParadoxTable::ReadHeader(path).Encryption;
    // 0 in the header means not encrypted, so a protected table must never show it.
    EXPECT_NE(header, 0u);
    EXPECT_EQ(header, PasswordChecksum(QStringLiteral("髙橋①")));
    EXPECT_TRUE(PasswordOpens(header, QStringLiteral("髙橋①")));
    // Each is wrong in its own way: one character short, a trailing space, nothing at all, and a
    // text without a CP932 form, which has to yield false rather than raise.
    for (const QString& wrong : {QStringLiteral("髙橋"), QStringLiteral("髙橋① "), QString(), QStringLiteral("😀")})
        EXPECT_FALSE(PasswordOpens(header, wrong)) << wrong.toStdString();
    // A table that is not encrypted opens with the empty password.
    EXPECT_TRUE(PasswordOpens(0, QString()));
    EXPECT_EQ(TParadoxTable::Read(path).Value(0, 1), QVariant(10));
}

TEST(paradox_folder, TablesAreFoundRenamedAndDeletedWithTheirFamily)
{
    zk::test::TempFolder dir;
    CaseTable().Write(dir.file(QStringLiteral("MEMO.DB")));
    // A secondary index left from earlier, in yet another letter case than the table.
    WriteBytes(dir.file(QStringLiteral("memo.X02")), "stale");
    // Shares the beginning of the name but is another table: it must not be counted, renamed or
    // deleted with Memo. Its content is no table at all, which is enough here because only names
    // are looked at.
    WriteBytes(dir.file(QStringLiteral("Memo2.db")), "other table");
    EXPECT_EQ(QFileInfo(FindTableFile(dir.path(), QStringLiteral("Memo.db"))).fileName(), QStringLiteral("MEMO.DB"));
    // The table, its memo file, its primary index and the secondary index, found although the case
    // of the name asked for differs.
    EXPECT_EQ(TableFamilyFiles(dir.file(QStringLiteral("Memo.db"))).size(), 4);

    RenameTable(dir.file(QStringLiteral("Memo.db")), QStringLiteral("Memo_old.db"));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Memo_old.db"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Memo_old.MB"))));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Memo_old.PX"))));
    EXPECT_FALSE(TableExists(dir.path(), QStringLiteral("Memo.db")));
    EXPECT_EQ(TParadoxTable::Read(dir.file(QStringLiteral("Memo_old.db"))).RowCount(), CaseRows().size());
    // The target exists as Memo2.db, and a name differing only in letter case counts as taken.
    EXPECT_THROW(RenameTable(dir.file(QStringLiteral("Memo_old.db")), QStringLiteral("memo2.DB")), EParadoxError);

    // Writing a table again removes its stale secondary index.
    TParadoxTable::Read(dir.file(QStringLiteral("Memo_old.db"))).Write(dir.file(QStringLiteral("Memo_old.db")));
    EXPECT_EQ(TableFamilyFiles(dir.file(QStringLiteral("Memo_old.db"))).size(), 3);

    DeleteTable(dir.file(QStringLiteral("Memo_old.db")));
    EXPECT_TRUE(TableFamilyFiles(dir.file(QStringLiteral("Memo_old.db"))).isEmpty());
    EXPECT_TRUE(TableExists(dir.path(), QStringLiteral("Memo2.db")));
}

// ---- damaged files

struct Damage {
    // Names the test, and its beginning also decides which readers are tried: a case starting with
    // "Memo" is checked with Read() only, so damage that ReadHeader() must notice needs another
    // beginning.
    const char* name;
    const char* blamed;  // the file the message must name
    std::function<void(const QString& folder)> apply;
};

// gtest finds this function by argument type and prints the name; without it a failure would list
// the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

// Overwrites as many bytes as it is given, so the file keeps its length and everything else its
// offset. A case thus damages one thing only.
void Patch(const QString& path, qint64 at, QByteArray bytes)
{
    QByteArray all = ReadBytes(path);
    all.replace(at, bytes.size(), bytes);
    WriteBytes(path, all);
}

// Low byte first, as the file stores its numbers: 0xF000 becomes 00 F0.
QByteArray Le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

// Offset in Memo.db of the memo pointer of its first row (unencrypted).
qint64 FirstMemoPointer(const QString& db)
{
    const QByteArray b = ReadBytes(db);
    // The header's length, stored in bytes 2 and 3. The first block follows it: 6 bytes of block
    // head, 4 of DATANO and 240 of memo text kept in the row come before the pointer. The four
    // bytes after the pointer hold the memo's length.
    const int header = quint8(b[2]) | quint8(b[3]) << 8;
    return header + 6 + 4 + 240;
}

class ParadoxDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ParadoxDamage, RaisesNamingTheFile)
{
    zk::test::TempFolder dir;
    const QString db = dir.file(QStringLiteral("Memo.db"));
    TParadoxTable t({{QStringLiteral("DATANO"), TParadoxFieldType::Long, 0},
                     {QStringLiteral("MEMO"), TParadoxFieldType::Memo, 240}});
    // The memos take 300 to 496 bytes, since "日記" adds 4 at a time. All exceed the 240 kept in the
    // row, so every row depends on the memo file.
    for (int i = 0; i < 200; ++i) t.AppendRow({i + 1, Repeat(QStringLiteral("日記"), 300 + i)});
    t.Write(db);
    GetParam().apply(dir.path());
    // Messages show paths in native form, so the expected name is converted as well.
    const QString blamed = QDir::toNativeSeparators(dir.file(QString::fromLatin1(GetParam().blamed)));
    // The header alone is read without the memo file.
    const bool inHeader = !QString::fromLatin1(GetParam().name).startsWith(QLatin1String("Memo"));
    // The second pass shows that damage outside the memos is already refused when only the header
    // is asked for.
    for (int pass = 0; pass < (inHeader ? 2 : 1); ++pass) {
        try {
            if (pass == 0) TParadoxTable::Read(db);
            else TParadoxTable::ReadHeader(db);
            ADD_FAILURE() << "a damaged table was read";
        } catch (const EParadoxError& e) {
            EXPECT_TRUE(e.message().contains(blamed)) << e.message().toStdString();
        }
    }
}

const auto dbFile = [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("Memo.db")); };
const auto mbFile = [](const QString& folder) { return QDir(folder).filePath(QStringLiteral("Memo.MB")); };

// Each case patches the raw file where its name says: record size at 0x00, header size at 0x02,
// block size at 0x05, row count at 0x06, field count at 0x21, the first field's type and size at
// 0x78 and 0x79. 0x12D claims 301 rows where 200 are stored. Byte strings holding zeroes are given
// their length, as QByteArray would otherwise stop at the first zero. A wrong memo pointer sits in
// the table but is blamed on the memo file it leads into; a missing memo file is blamed on the
// table.
INSTANTIATE_TEST_SUITE_P(
    paradox, ParadoxDamage,
    ::testing::Values(
        Damage{"MoreRowsThanStored", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x06, QByteArray("\x2d\x01\0\0", 4)); }},
        Damage{"RowCountBeyondTheBlocks", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x06, QByteArray("\xff\xff\xff\x7f", 4)); }},
        Damage{"RecordSizeLies", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x00, Le16(100)); }},
        Damage{"FieldCountLies", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x21, Le16(200)); }},
        Damage{"NoFields", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x21, Le16(0)); }},
        Damage{"UnknownFieldType", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x78, QByteArray("\x30", 1)); }},
        Damage{"FieldSizeLies", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x79, QByteArray("\x02", 1)); }},
        Damage{"NoBlockSize", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x05, QByteArray("\0", 1)); }},
        Damage{"HeaderSizeBeyondTheFile", "Memo.db", [](const QString& f) { Patch(dbFile(f), 0x02, Le16(0xF000)); }},
        Damage{"BlocksLoop", "Memo.db",
               [](const QString& f) {
                   const QByteArray b = ReadBytes(dbFile(f));
                   // A block begins with the number of the next one. The first block now names
                   // itself, so a reader that follows the links without a limit would never
                   // finish.
                   Patch(dbFile(f), quint8(b[2]) | quint8(b[3]) << 8, Le16(1));
               }},
        Damage{"Truncated", "Memo.db",
               [](const QString& f) {
                   QByteArray b = ReadBytes(dbFile(f));
                   // The 200 records alone take 50,800 bytes, so this cut leaves the header whole
                   // and takes away only part of the blocks.
                   WriteBytes(dbFile(f), b.left(b.size() - 5000));
               }},
        Damage{"OnlyAFewBytes", "Memo.db", [](const QString& f) { WriteBytes(dbFile(f), "PARADOX"); }},
        Damage{"MemoFileMissing", "Memo.db", [](const QString& f) { QFile::remove(mbFile(f)); }},
        Damage{"MemoFileTruncated", "Memo.MB",
               [](const QString& f) {
                   QByteArray b = ReadBytes(mbFile(f));
                   WriteBytes(mbFile(f), b.left(b.size() - 100));
               }},
        Damage{"MemoFileCutToItsHeader", "Memo.MB",
               [](const QString& f) { WriteBytes(mbFile(f), ReadBytes(mbFile(f)).left(4096)); }},
        Damage{"MemoBlockOfUnknownType", "Memo.MB", [](const QString& f) { Patch(mbFile(f), 4096, QByteArray("\x07", 1)); }},
        Damage{"MemoPointerOutsideTheFile", "Memo.MB",
               [](const QString& f) { Patch(dbFile(f), FirstMemoPointer(dbFile(f)), QByteArray("\0\0\0\x10", 4)); }},
        Damage{"MemoPointerToAnEmptySlot", "Memo.MB",
               [](const QString& f) { Patch(dbFile(f), FirstMemoPointer(dbFile(f)), QByteArray("\x10\x10\0\0", 4)); }},
        Damage{"MemoLengthLies", "Memo.MB",
               [](const QString& f) { Patch(dbFile(f), FirstMemoPointer(dbFile(f)) + 4, QByteArray("\0\x40\0\0", 4)); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
