// The old books' vocabulary: the packed month, the old category kinds, the
// settings file and the defaults of new rows.
#include "ClientDataSet.h"
#include "Cp932.h"
#include "Currency.h"
#include "MyMemIniFile.h"
#include "NewBookDefaults.h"
#include "OldFormatTypes.h"
#include "TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// EXPECT is used because gtest's ASSERT macros need a function that returns void. When the file
// cannot be opened, the failure is recorded and empty bytes come back.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A failed ASSERT leaves only this helper, not the test that called it. The file is closed when
// the function ends, so the bytes are on disk before a settings object reads them.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct MonthCase {
    qint32 value;
    int year, month;
};

TEST(oldbook_packed_month, DecodesTheYearAndMonthOfALookupNumber)
{
    // 800100000 and 790100000 sit on both sides of the century limit: 80 becomes 1980 and 79
    // becomes 2079. 50399999 has a one-digit year part, 5, and a rest of 99999 that must not spill
    // into month 3.
    const MonthCase cases[] = {
        {150312345, 2015, 3}, {991200000, 1999, 12}, {800100000, 1980, 1}, {790100000, 2079, 1},
        {50399999, 2005, 3},  {0, 0, 0},             {-150300000, 0, 0},
    };
    for (const MonthCase& c : cases) {
        // Starting from -1 shows that the zeros expected for 0 and the negative value are really
        // stored by the decoder.
        int year = -1, month = -1;
        DecodeLookupMonth(c.value, year, month);
        EXPECT_EQ(year, c.year) << c.value;
        EXPECT_EQ(month, c.month) << c.value;
    }
}

TEST(oldbook_category_kinds, EachOldKindHasItsSideClassAndGroup)
{
    // ASSERT stops the test here when the size is wrong, because the loop below indexes 24 rows.
    ASSERT_EQ(BunruiTableBDE.size(), 24u);
    // Index and code must agree for each row, since FindBunruiBDE returns the row at the index of
    // the code.
    for (int code = 0; code < 24; ++code) EXPECT_EQ(BunruiTableBDE[size_t(code)].Code, code);
    const TBunruiRec& credit = *FindBunruiBDE(9);
    EXPECT_EQ(credit.Name, QStringLiteral("クレジット"));
    EXPECT_EQ(credit.KariKasi, kkKasi);
    EXPECT_EQ(credit.Bu1, bu1Fusai);
    EXPECT_EQ(int(credit.Bu2), 6);
    EXPECT_EQ(FindBunruiBDE(1)->KariKasi, kkKasi);
    EXPECT_EQ(FindBunruiBDE(2)->Bu1, bu1Deru);
    EXPECT_EQ(int(FindBunruiBDE(23)->Bu2), 16);
    EXPECT_EQ(FindBunruiBDE(24), nullptr);
    EXPECT_EQ(FindBunruiBDE(-1), nullptr);
}

// Checks that reading a missing value also stores it: in an existing section, through a second
// object that reads the file again, and in a file that did not exist before.
TEST(oldbook_settings_file, AMissingKeyIsWrittenWithItsDefaultAtOnce)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("ZumiVantorData.ini"));
    WriteBytes(path, "[Sime]\r\nLockDate=0\r\n");
    TMyMemIniFile ini(path);
    EXPECT_EQ(ini.GetData(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), 12), 12);
    // The new line goes to the end of its section, and LockDate before it stays as it was.
    EXPECT_EQ(ReadBytes(path), QByteArray("[Sime]\r\nLockDate=0\r\nSimeTuki=12\r\n"));
    // A second object reads the file from disk. Its default is 5, so the 12 can only come from the
    // stored line.
    EXPECT_EQ(TMyMemIniFile(path).GetData(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), 5), 12);

    // A missing section is added; the file is new when it did not exist.
    const QString fresh = dir.file(QStringLiteral("new.ini"));
    TMyMemIniFile empty(fresh);
    EXPECT_TRUE(empty.GetData(QStringLiteral("DataLevel"), QStringLiteral("DataLevel"), true));
    EXPECT_EQ(ReadBytes(fresh), QByteArray("[DataLevel]\r\nDataLevel=1\r\n"));
}

// Runs the typed reads over one file with good and unreadable values, then compares the bytes to
// show that none of these reads wrote anything, not even those that fell back to the default.
TEST(oldbook_settings_file, ValuesReadByKindAndUnreadableNumbersStayAsText)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("ZumiVantorData.ini"));
    // The lines end in LF only, and TaxCalc has blanks on both sides of its value; both must
    // survive in the file.
    const QByteArray original = "; comment\n[State]\nTaxCalc = 1 \nHex=$1F\nHex2=0x10\nWord=abc\nNeg=-7\n"
                                "Big=99999999999\nRate=1.5\nOn=1\nOff=0\nYes=yes\n";
    WriteBytes(path, original);
    TMyMemIniFile ini(path);
    // Written in lower case while the file says State, so each read below also tests that letter
    // case is ignored.
    const QString s = QStringLiteral("state");
    EXPECT_EQ(ini.GetData(s, QStringLiteral("taxcalc"), 9), 1);
    // Hexadecimal 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Hex2"), 0), 16);
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Word"), 4), 4);
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Neg"), 0), -7);
    // 99999999999 is above 2147483647, the largest qint32, so the default 3 comes back instead of
    // a cut-off number.
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Big"), 3), 3);
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Rate"), 0.0), 1.5);
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Word"), 2.5), 2.5);
    EXPECT_TRUE(ini.GetData(s, QStringLiteral("On"), false));
    EXPECT_FALSE(ini.GetData(s, QStringLiteral("Off"), true));
    // The same unreadable text is asked for with both defaults, which shows that the answer
    // follows the default and is not a fixed true or false.
    EXPECT_TRUE(ini.GetData(s, QStringLiteral("Yes"), true));
    EXPECT_FALSE(ini.GetData(s, QStringLiteral("Yes"), false));
    EXPECT_EQ(ini.GetData(s, QStringLiteral("Word"), QStringLiteral("x")), QStringLiteral("abc"));
    // Ten lines hold a name and a value; the comment stands before the section and does not count.
    EXPECT_EQ(ini.SectionKeyCount(s), 10);
    EXPECT_EQ(ini.SectionKeyCount(QStringLiteral("Nothing")), 0);
    EXPECT_EQ(ReadBytes(path), original);  // reading existing values writes nothing
}

// Checks Japanese section and value names, and that one change leaves every other byte of the file
// alone, including text that cannot be decoded.
TEST(oldbook_settings_file, JapaneseNamesInCp932AndAWriteThatTouchesOnlyItsLine)
{
    zk::test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Zumika.ini"));
    // These bytes become the value of Note. A store that decoded and encoded the whole file again
    // could not give them back unchanged.
    const QByteArray bad("\x81\x7f\xff", 3);  // not CP932
    const QByteArray original = zk::Cp932::encode(QStringLiteral("[設定]\r\n収入締め日=月末\r\n支出締め日=25\r\n")) + "Note=" +
                                bad + "\r\n\r\n[Deru]\r\nYokoMove=1\r\n";
    WriteBytes(path, original);
    TMyMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("設定"), QStringLiteral("収入締め日"), {}), QStringLiteral("月末"));
    // Note is still listed by name although its value is not valid CP932.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("設定")),
              (QStringList{QStringLiteral("収入締め日"), QStringLiteral("支出締め日"), QStringLiteral("Note")}));
    // QList::value gives an empty pair when the list is empty, so a missing section fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("deru")).value(0).second, QStringLiteral("1"));

    ini.SetData(QStringLiteral("設定"), QStringLiteral("支出締め日"), QStringLiteral("①髙～"));
    // The expected file is the original with one byte sequence replaced, so a change anywhere else
    // in the file makes the comparison fail.
    QByteArray expected = original;
    expected.replace(zk::Cp932::encode(QStringLiteral("支出締め日=25")), zk::Cp932::encode(QStringLiteral("支出締め日=①髙～")));
    EXPECT_EQ(ReadBytes(path), expected);

    // A value CP932 cannot hold is refused and the file is left as it was.
    EXPECT_THROW(ini.SetData(QStringLiteral("Deru"), QStringLiteral("Emoji"), QStringLiteral("😀")), EIniFileError);
    // The bytes from the earlier successful write must still be there, so the refused value may
    // not have truncated or partly rewritten the file.
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(oldbook_settings_file, AFileThatCannotBeWrittenRaisesNamingIt)
{
    zk::test::TempFolder dir;
    // The folder "gone" is never made. The constructor takes the missing file as an empty one, and
    // the error comes only with the first write.
    const QString path = dir.file(QStringLiteral("gone/ZumiVantorData.ini"));
    TMyMemIniFile ini(path);
    try {
        // This read writes its default, which is what raises the error; the next line runs only if
        // nothing was thrown.
        ini.GetData(QStringLiteral("Sime"), QStringLiteral("ShiftNendo"), 0);
        ADD_FAILURE() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.message().toStdString();
    }
}

// Creates the columns that SetNewHimokuDefault writes, since it sets them by name. The same
// dataset is returned so that the caller can chain Append to it. A column added to the defaults
// must be added here too.
zk::ds::TClientDataSet& HimokuDataSet(zk::ds::TClientDataSet& ds)
{
    using zk::ds::TFieldType;
    for (const char* n : {"POS", "NODETYPE", "BUNRUI", "SIMEBI", "CYCLE", "FURIKOMIBI", "HOLIDAYSHIFT", "AITECODE",
                          "SIMESHIFT", "SIMEADDDAY", "OTHERCODE", "ZEIATUKAI", "SIMEHOLIDAYSHIFT", "OYACODE"})
        ds.AddField(QString::fromLatin1(n), TFieldType::ftInteger);
    for (const char* n : {"NAME", "AIMAI", "MEMO"}) ds.AddField(QString::fromLatin1(n), TFieldType::ftString, 40);
    for (const char* n : {"AUTOPAY", "VISIBLE", "SYSTEM", "TOKUBETU", "YOSANWARN", "SYUSIHANDLE", "DELETED"})
        ds.AddField(QString::fromLatin1(n), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("SYOKIZAN"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("ZEIRITU"), TFieldType::ftFloat);
    ds.AddField(QStringLiteral("STARTDATE"), TFieldType::ftDate);
    // The field list has to be complete before the dataset is created from it.
    ds.CreateDataSet();
    return ds;
}

TEST(oldbook_new_book_defaults, ACategoryGetsTheDefaultsOfItsKind)
{
    struct Case {
        int kind, bunrui, oyacode, furikomibi, cycle, zeiatukai;
    };
    // Each row lists the kind and then the five columns that depend on it. Kind 3 must give 53 and
    // 51 rather than 3 and 3, and only kind 2 ends with ZEIATUKAI 1.
    const Case cases[] = {{0, 0, 0, 31, 0, 0}, {1, 1, 1, -1, -1, 0}, {2, 2, 2, -1, -1, 1}, {3, 53, 51, 31, 0, 0}};
    for (const Case& c : cases) {
        // A new dataset for each case keeps values of the previous kind from hiding a column that
        // was not set.
        zk::ds::TClientDataSet ds;
        HimokuDataSet(ds).Append();
        SetNewHimokuDefault(ds, c.kind);
        auto v = [&](const char* f) { return ds.FieldByName(QString::fromLatin1(f)).Value(); };
        EXPECT_EQ(v("BUNRUI").toInt(), c.bunrui) << c.kind;
        EXPECT_EQ(v("OYACODE").toInt(), c.oyacode) << c.kind;
        EXPECT_EQ(v("FURIKOMIBI").toInt(), c.furikomibi) << c.kind;
        EXPECT_EQ(v("CYCLE").toInt(), c.cycle) << c.kind;
        EXPECT_EQ(v("ZEIATUKAI").toInt(), c.zeiatukai) << c.kind;
        EXPECT_EQ(v("POS").toInt(), 50);
        EXPECT_EQ(v("AITECODE").toInt(), 100);
        EXPECT_EQ(v("SIMEBI").toInt(), 31);
        EXPECT_TRUE(v("VISIBLE").toBool());
        EXPECT_TRUE(v("YOSANWARN").toBool());
        EXPECT_FALSE(v("DELETED").toBool());
        EXPECT_TRUE(v("ZEIRITU").isNull());
        EXPECT_EQ(v("STARTDATE").toDate(), QDate::currentDate());
        EXPECT_EQ(ds.FieldByName(QStringLiteral("SYOKIZAN")).AsCurrency(), zk::Currency());
    }
}

// Builds a journal row with the columns SetNewSiwakeDefault names and checks which of them stay
// null, which get fixed values, and the range of the key. The key is random, so no exact value can
// be expected.
TEST(oldbook_new_book_defaults, AJournalLineGetsItsDefaultsAndARandomKey)
{
    using zk::ds::TFieldType;
    zk::ds::TClientDataSet ds;
    for (const char* n : {"GYONO", "HINMEICODE", "SHOPCODE", "PERSONCODE", "KARICODE", "KASICODE", "ZEIATUKAI",
                          "RECEIPTNO", "CREDITGETUDO", "RECKIND", "STYLE", "ORIGIN", "PAYGETUDO", "PAYDATANO", "PAYKIND",
                          "RESERVEGETUDO", "IDENTKEY"})
        ds.AddField(QString::fromLatin1(n), TFieldType::ftInteger);
    for (const char* n : {"RESERVED", "FIXED", "DELETED"}) ds.AddField(QString::fromLatin1(n), TFieldType::ftBoolean);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate);
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("QUANTITY"), TFieldType::ftFloat);
    ds.AddField(QStringLiteral("ZEIRITU"), TFieldType::ftFloat);
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 100);
    ds.AddField(QStringLiteral("UPDATEUSER"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("UPDATETIME"), TFieldType::ftDateTime);
    ds.CreateDataSet();
    ds.Append();
    SetNewSiwakeDefault(ds);
    auto v = [&](const char* f) { return ds.FieldByName(QString::fromLatin1(f)).Value(); };
    // Null and 0 are different results here: toInt gives 0 for a null too, so these columns are
    // tested with isNull.
    for (const char* null : {"RECDATE", "KINGAKU", "QUANTITY", "KARICODE", "KASICODE", "ZEIRITU", "CREDITGETUDO", "BIKOU",
                             "PAYGETUDO", "PAYDATANO", "RESERVEGETUDO"})
        EXPECT_TRUE(v(null).isNull()) << null;
    EXPECT_EQ(v("RECKIND").toInt(), 1);
    EXPECT_EQ(v("STYLE").toInt(), 1);
    EXPECT_EQ(v("ORIGIN").toInt(), 3);
    EXPECT_EQ(v("PAYKIND").toInt(), 0);
    EXPECT_FALSE(v("RESERVED").toBool());
    EXPECT_EQ(v("UPDATEUSER").toString(), QStringLiteral("Dummy"));
    // The upper limit lies below the largest qint32, 2147483647, so the key fits the integer
    // column.
    const int key = v("IDENTKEY").toInt();
    EXPECT_GE(key, 0);
    EXPECT_LT(key, 2000000000);
}

}  // namespace
