/*
 * Pins down how TMyRegistryIniFile keeps registry-style values in an INI file, where a stored
 * value is text that starts with a kind tag such as dword:, sz: or hex:. The fixture pairs a store
 * with a temporary file, and the tests look at that same file through QSettings or as raw bytes,
 * so both the returned value and the stored text are checked. Later tests cover write batches,
 * including a separate process killed while it writes, and the conversion between date-times and
 * day numbers. Calls within a test build on what earlier ones left in the file, so their order
 * matters.
 */
#include "MyRegistryIniFile.h"

#include "CrashHarness.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// The members depend on each other in the order they stand: dir gives the path, file keeps it, and
// reg is built from it. They are destroyed in reverse, so the store is gone before its folder.
class RegistryTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    QString file = dir.file(QStringLiteral("Rindel/ZumiVantor4.ini"));
    TMyRegistryIniFile reg{TIniFileName{file}};

    // The text a value has in the file, tag included; empty when missing.
    QString Raw(const QString& group, const QString& key) const
    {
        // Group and key are joined with a slash, so this helper suits plain names. Names that hold
        // a slash or a percent sign are checked through the store itself, in
        // AnyNameAndValueRoundTrips.
        QSettings s(file, QSettings::IniFormat);
        return s.value(group + u'/' + key).toString();
    }
    void SetRaw(const QString& group, const QString& key, const QString& text) const
    {
        // QSettings writes its pending changes when it is destroyed, so the text has reached the
        // file when this returns and the next read through reg can find it.
        QSettings s(file, QSettings::IniFormat);
        s.setValue(group + u'/' + key, text);
    }
};

// Reads a value through the typed accessor that matches the default's type.
QVariant Get(TMyRegistryIniFile& reg, const QString& section, const QString& ident, const QVariant& def)
{
    // A table row picks the method under test by the type of its default: 9 goes to the integer
    // overload, 0.0 to the double one. The conversions make the overload explicit.
    switch (def.metaType().id()) {
    case QMetaType::QString:
        return reg.GetData(section, ident, def.toString());
    case QMetaType::Int:
        return reg.GetData(section, ident, qint32(def.toInt()));
    case QMetaType::Bool:
        return reg.GetData(section, ident, def.toBool());
    case QMetaType::Double:
        return reg.GetData(section, ident, def.toDouble());
    case QMetaType::QDateTime:
        return reg.GetDate(section, ident, def.toDateTime());
    }
    // A default of another type is a mistake in a test table. The failure is recorded and an
    // invalid QVariant returned, so the remaining rows still run.
    ADD_FAILURE() << "no accessor for " << def.typeName();
    return {};
}

// Passes when the call throws ERegistryException with exactly this message. A call that returns
// normally is recorded as a failure, and an exception of another type is not caught here, so it
// leaves the helper.
void ExpectRegError(const std::function<void()>& call, const QString& message, const char* name)
{
    try {
        call();
        ADD_FAILURE() << name << ": no exception";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.message(), message) << name;
    }
}

// The leading Software part is dropped whatever its case or separator, the parts after it become
// folders under the config location, and the last one names the file. A trailing separator adds
// nothing: software/Rindel/Other/ ends as Rindel/Other.ini.
TEST(RegistryFile, DerivedFromTheKeyUnderTheConfigFolder)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(TMyRegistryIniFile::FileNameForKey(QStringLiteral("\\Software\\Rindel\\ZumiVantor4")),
              config + QStringLiteral("/Rindel/ZumiVantor4.ini"));
    EXPECT_EQ(TMyRegistryIniFile::FileNameForKey(QStringLiteral("software/Rindel/Other/")),
              config + QStringLiteral("/Rindel/Other.ini"));
    // The first two keys leave nothing to name a file with, and the third would climb out of the
    // config folder through its two dots.
    for (const char* bad : {"", "\\Software\\", "\\Software\\..\\x"})
        EXPECT_THROW(TMyRegistryIniFile::FileNameForKey(QString::fromUtf8(bad)), ERegistryException) << bad;
}

// Reading a missing value stores the default, and the type of that default fixes the kind:
// integers become dword, text and Booleans sz, doubles and date-times the eight bytes of a double.
TEST_F(RegistryTest, FirstReadWritesTheDefaultWithItsKind)
{
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 0));
    // The second default differs from the first, so a read that returned its own default instead
    // of the stored value would show. The hex text lists the bytes from the lowest up: 1.5 is
    // 3FF8000000000000 as an IEEE double and is stored as 000000000000f83f.
    const struct {
        const char* ident;
        QVariant first, second;
        TRegDataType type;
        QString raw;
    } cases[] = {
        {"Integer", 10, 20, TRegDataType::rdInteger, "dword:10"},
        {"Negative", -7, 1, TRegDataType::rdInteger, "dword:-7"},
        {"BoolFalse", false, true, TRegDataType::rdString, "sz:0"},
        {"BoolTrue", true, false, TRegDataType::rdString, "sz:1"},
        {"Text", QString("家計簿"), QString("other"), TRegDataType::rdString, "sz:家計簿"},
        {"EmptyText", QString(""), QString("other"), TRegDataType::rdString, "sz:"},
        {"Double", 1.5, 2.5, TRegDataType::rdBinary, "hex:000000000000f83f"},
        // 45352.5 days after 1899-12-30.
        {"Date", noon, QDateTime(QDate(2000, 1, 1), QTime()), TRegDataType::rdBinary, "hex:000000001025e640"},
    };
    for (const auto& c : cases) {
        const QString ident = QString::fromUtf8(c.ident);
        EXPECT_EQ(Get(reg, "New", ident, c.first), c.first) << c.ident;
        EXPECT_EQ(Get(reg, "New", ident, c.second), c.first) << c.ident << ": second read keeps the first";
        EXPECT_EQ(reg.GetDataType("New", ident), c.type) << c.ident;
        EXPECT_EQ(Raw("New", ident), c.raw) << c.ident;
    }
    // Eight idents must give eight keys; the second reads and the type queries may not add more.
    EXPECT_EQ(reg.SectionKeyCount("New"), int(std::size(cases)));
}

// Covers reads of a value that already exists. Two failures are told apart: a type error when the
// stored kind does not suit the accessor, and a read error when the content cannot be decoded.
// Text that is no integer is neither of them and yields the default.
TEST_F(RegistryTest, ReadsFollowTheKindRulesAndNeverRewrite)
{
    const QString typeError = QStringLiteral("'V' のデータ型が不正です");
    const QString readError = QStringLiteral("'V' の取得に失敗しました");
    const struct {
        const char* name;
        QString raw;
        QVariant def;
        QVariant expected;  // invalid: the error below
        QString error;
    } cases[] = {
        {"int from text", "sz:3", 9, 3, {}},
        {"int from text that is no integer", "sz:abc", 9, 9, {}},
        {"int from dword", "dword:-5", 9, -5, {}},
        {"int from binary", "hex:000000000000f83f", 9, {}, typeError},
        {"int from expand string", "expand_sz:3", 9, {}, typeError},
        {"int from broken dword", "dword:x", 9, {}, readError},
        {"bool from \"1\"", "sz:1", false, true, {}},
        {"bool from \"0\"", "sz:0", true, false, {}},
        {"bool from dword 0", "dword:0", true, false, {}},
        {"bool from dword 5", "dword:5", false, true, {}},
        {"bool from \"True\" gives the default", "sz:True", false, false, {}},
        {"bool from \"True\" gives the default (true)", "sz:True", true, true, {}},
        {"double from text", "sz:1.5", 0.0, {}, typeError},
        {"double from dword", "dword:1", 0.0, {}, typeError},
        {"double from 4 bytes", "hex:0000c03f", 0.0, {}, typeError},
        {"double from broken hex", "hex:zz", 0.0, {}, readError},
        {"date from text", "sz:2024-03-01", QDateTime(QDate(2000, 1, 1), QTime()), {}, typeError},
        {"date from NaN", "hex:000000000000f87f", QDateTime(QDate(2000, 1, 1), QTime()), {}, readError},
        {"string from dword", "dword:5", QString("d"), {}, typeError},
        {"string from binary", "hex:00", QString("d"), {}, typeError},
        {"string from expand string", "expand_sz:%HOME%", QString("d"), QString("%HOME%"), {}},
        {"hand-written value without tag", "abc", QString("d"), QString("abc"), {}},
        {"hand-written integer without tag", "42", 0, 42, {}},
    };
    // The rows share S/V, so SetRaw replaces the text behind the store's back before each read.
    // The two True rows differ in their default alone: getting false and then true proves that the
    // word is not parsed. The NaN row has the eight bytes of a double and so passes the kind
    // check, but no date belongs to it.
    for (const auto& c : cases) {
        SetRaw("S", "V", c.raw);
        if (c.expected.isValid())
            EXPECT_EQ(Get(reg, "S", "V", c.def), c.expected) << c.name;
        else
            ExpectRegError([&] { Get(reg, "S", "V", c.def); }, c.error, c.name);
        // This matters most where the read fell back, as with sz:abc and the default 9: a default
        // replaces a missing value, not an unsuitable one.
        EXPECT_EQ(Raw("S", "V"), c.raw) << c.name << ": the stored value is left alone";
    }
    // A list is what a hand-typed line with commas reads as: no kind at all.
    {
        // The extra scope destroys this QSettings, which writes the list out before reg looks at
        // the file.
        QSettings s(file, QSettings::IniFormat);
        s.setValue("S/V", QStringList{"a", "b"});
    }
    EXPECT_EQ(reg.GetDataType("S", "V"), TRegDataType::rdUnknown);
    ExpectRegError([&] { reg.GetData("S", "V", QString("d")); }, readError, "list");
}

// An integer written over text keeps the text kind, while over a missing or binary value it
// becomes a dword. A Boolean does not follow what is stored: it turns the dword under Missing into
// text.
TEST_F(RegistryTest, WritesChooseTheKindFromWhatIsStored)
{
    reg.SetData("S", "WasText", QString("3"));
    reg.SetData("S", "WasText", 7);
    EXPECT_EQ(Raw("S", "WasText"), "sz:7") << "an integer over text stays text";

    reg.SetData("S", "Missing", 7);
    EXPECT_EQ(Raw("S", "Missing"), "dword:7");

    // The double is stored as binary first, so the integer after it meets a kind that it must
    // replace.
    reg.SetData("S", "WasBinary", 2.0);
    reg.SetData("S", "WasBinary", 7);
    EXPECT_EQ(Raw("S", "WasBinary"), "dword:7");

    reg.SetData("S", "Missing", true);
    EXPECT_EQ(Raw("S", "Missing"), "sz:1") << "a Boolean is always text";
    reg.SetData("S", "Missing", "文字");
    EXPECT_EQ(reg.GetData("S", "Missing", QString()), "文字");

    // A moment before day 0 with milliseconds tests the sign rule and the precision together. The
    // double lies slightly below -1.25: day -1, with the time of day added to its size.
    const QDateTime when(QDate(1899, 12, 29), QTime(6, 0, 0, 250));
    reg.SetDate("S", "When", when);
    EXPECT_EQ(reg.GetDate("S", "When", QDateTime()), when);
    EXPECT_EQ(reg.GetData("S", "When", 0.0), DateTimeToRegDouble(when)) << "a date-time is a Double";
}

// Section and key names are matched without regard to case, beyond ASCII too, while listings show
// the spelling of the first write. So DATABASELIST adds no second section, and BOOK A overwrites
// the value of Book A.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    reg.SetData("DataBaseList", "Book A", QString("1"));
    reg.SetData("DATABASELIST", "BOOK A", QString("2"));
    reg.SetData("databaselist", "Ｂｏｏｋ", QString("3"));
    reg.SetData("databaselist", "ｂｏｏｋ", QString("4"));  // full-width letters fold too
    EXPECT_EQ(reg.ReadSections(), QStringList{"DataBaseList"});
    EXPECT_EQ(reg.ReadSection("DataBaseList"), (QStringList{"Book A", "Ｂｏｏｋ"}));
    EXPECT_EQ(reg.GetData("databaselist", "book a", QString()), "2");
    EXPECT_EQ(reg.GetData("DataBaseList", "ＢＯＯＫ", QString()), "4");
    EXPECT_TRUE(reg.ValueExists("DATABASELIST", "book A"));

    reg.DeleteKey("databaselist", "BOOK a");
    EXPECT_EQ(reg.ReadSection("DataBaseList"), QStringList{"Ｂｏｏｋ"});
}

TEST_F(RegistryTest, AnyNameAndValueRoundTrips)
{
    // These names collide with INI syntax or with names QSettings uses itself: General is its
    // section for keys without a group, and size is the key it writes for arrays. A literal %2F is
    // included, so the percent sign has to survive whatever escaping is applied to the slash in
    // a/b.
    const QString names[] = {
        "家計簿",      "わが家の家計簿 2024", "a/b",         "a\\b", "100%",  "%2F", "%",
        "",            " lead and trail ",    "General",     "#x",   ";x",    "a=b", "size",
        "[brackets]",  "\"quoted\"",          "ｶﾅ①髙～",
    };
    // Some values look like stored forms: sz:nested and dword:1 start with a tag, and
    // @ByteArray(x) is how QSettings marks a byte array. They must come back as plain text.
    const QString values[] = {
        "ServerType=Server;ServerName=host;UserId=u;Database=/srv/家計簿.fdb;Interbase=False",
        "", " blank ", "a, b", "line\nbreak", "tab\there", "\"quoted\"", "@ByteArray(x)", "sz:nested",
        "dword:1", "ｶﾅ①髙～", "\\back\\slash", "%U5BB6",
    };
    for (const QString& section : {QString("セクション"), QString("S/1"), QString(""), QString("General")}) {
        int i = 0;
        // With 17 names and 13 values the index wraps: size, the fourteenth name, gets the first
        // value again. The reading loop restarts at 0 and must walk the names in the same order to
        // expect the same pairs.
        for (const QString& name : names) reg.SetData(section, name, values[i++ % std::size(values)]);
        // A second instance does the reading, so the checks do not depend on anything reg may
        // remember from its own writes.
        TMyRegistryIniFile other{TIniFileName{file}};
        EXPECT_EQ(other.SectionKeyCount(section), int(std::size(names))) << section.toStdString();
        QStringList listed = other.ReadSection(section);
        for (const QString& name : names) EXPECT_TRUE(listed.contains(name)) << name.toStdString();
        i = 0;
        for (const QString& name : names)
            EXPECT_EQ(other.GetData(section, name, QString("default")), values[i++ % std::size(values)])
                << section.toStdString() << " / " << name.toStdString();
    }
    // The empty section name and General must stay two separate sections for this to be 4.
    EXPECT_EQ(reg.ReadSections().size(), 4);
}

// Counting, asking for existence and ReadFloat leave the store as it was, whereas GetData stores
// its default when the value is missing.
TEST_F(RegistryTest, SectionsCountEraseAndComeBack)
{
    EXPECT_EQ(reg.SectionKeyCount("Never"), 0);
    EXPECT_FALSE(reg.SectionExists("Never"));
    EXPECT_FALSE(reg.ValueExists("Never", "x"));
    EXPECT_EQ(reg.ReadFloat("Never", "x", 2.5), 2.5);
    EXPECT_TRUE(reg.ReadSections().isEmpty()) << "looking created nothing";

    for (int i = 0; i < 300; ++i) reg.SetData("Many", QStringLiteral("値%1").arg(i), i);
    EXPECT_EQ(reg.SectionKeyCount("many"), 300);
    EXPECT_EQ(reg.GetData("Many", "値299", 0), 299);

    reg.DeleteSection("MANY");
    EXPECT_EQ(reg.SectionKeyCount("Many"), 0);
    EXPECT_FALSE(reg.SectionExists("Many"));
    // The deleted value was 5, so -1 shows that it is gone. This read also stores the -1, which
    // brings the section back with a single key.
    EXPECT_EQ(reg.GetData("Many", "値5", -1), -1);
    EXPECT_EQ(reg.ReadSection("Many"), QStringList{"値5"});
    reg.DeleteSection("NoSuchSection");  // no error
}

TEST_F(RegistryTest, EveryInstanceAndProgramSeesTheLatestValue)
{
    TMyRegistryIniFile other{TIniFileName{file}};
    reg.SetData("S", "V", 1);
    EXPECT_EQ(other.GetData("S", "V", 0), 1);
    other.SetData("S", "V", 2);
    EXPECT_EQ(reg.GetData("S", "V", 0), 2);

    // Another program rewrites the file behind the store's back.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[S]\nV=dword:12345\nW=sz:new\n");
    // Closing flushes the buffer of QFile; until then a read could still meet the truncated file.
    f.close();
    EXPECT_EQ(reg.GetData("S", "V", 0), 12345);
    EXPECT_EQ(reg.GetData("S", "W", QString()), "new");
}

// The first read fails like a write because it has to store its default. The message names the
// section, Common, and not the value.
TEST_F(RegistryTest, AFileThatCannotBeWrittenIsAnError)
{
    const QString blocked = dir.file("blocked.ini");
    ASSERT_TRUE(QDir().mkpath(blocked));  // a folder where the file should be: no one can write it
    TMyRegistryIniFile store{TIniFileName{blocked}};
    const QString failed = QStringLiteral("キー Common の作成に失敗しました");
    ExpectRegError([&] { store.SetData("Common", "YokoMove", true); }, failed, "write");
    ExpectRegError([&] { store.GetData("Common", "AllBtnShow", false); }, failed, "first read");
    ExpectRegError([&] { store.SetData("Common", "Width", 5); }, failed, "second write fails as well");
}

// The file's bytes as the disk has them (another program's view).
QByteArray OnDisk(const QString& file)
{
    // An unreadable file gives empty bytes, which would satisfy a check for absent text. The batch
    // test therefore also looks for text that must be present.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// While a batch is open, writes and deletions are held back from the disk but visible to reads
// through the same store. The outer Commit brings them to the file together.
TEST_F(RegistryTest, ABatchWritesItsValuesTogetherAtCommit)
{
    // Stored before the batch, so the disk has a value to compare with. Inside the batch it is
    // overwritten and then deleted, and the last call must win.
    reg.SetData("Form", "Kept", 1);
    {
        TRegistryWriteBatch batch(reg);
        reg.SetData("Form", "Width", 640);
        reg.SetData("Form", "Kept", QString("text"));
        reg.SetData("Other", "Name", QString("名前"));
        reg.DeleteKey("Form", "Kept");
        {
            TRegistryWriteBatch inner(reg);
            reg.SetData("Form", "Height", 480);
            // Committing the inner batch must not reach the disk: the OnDisk checks below run
            // after it and still expect the old file.
            inner.Commit();
        }
        // The batch reads what it holds; the disk still has the old file.
        EXPECT_EQ(reg.GetData("Form", "Width", 0), 640);
        EXPECT_EQ(reg.GetData("Form", "Height", 0), 480);
        EXPECT_FALSE(reg.ValueExists("Form", "Kept"));
        EXPECT_FALSE(OnDisk(file).contains("Width")) << "written before the batch's end";
        EXPECT_TRUE(OnDisk(file).contains("Kept"));
        batch.Commit();
    }
    const QByteArray disk = OnDisk(file);
    EXPECT_TRUE(disk.contains("Width=dword:640")) << disk.constData();
    EXPECT_TRUE(disk.contains("Height=dword:480"));
    EXPECT_FALSE(disk.contains("Kept"));
    TMyRegistryIniFile other{TIniFileName{file}};
    EXPECT_EQ(other.GetData("Other", "Name", QString()), "名前");

    // A batch an exception leaves still writes what it holds.
    try {
        // The throw destroys the batch before the handler runs, and its destructor writes the 800
        // although no Commit was reached.
        TRegistryWriteBatch batch(reg);
        reg.SetData("Form", "Width", 800);
        throw std::runtime_error("a failure elsewhere");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(OnDisk(file).contains("Width=dword:800"));
}

// Inside a batch SetData does not throw even though the path cannot be written; the error comes
// from Commit. It names Sizes, the section written first.
TEST_F(RegistryTest, ABatchThatCannotBeWrittenFailsAtCommit)
{
    const QString blocked = dir.file("blocked.ini");
    ASSERT_TRUE(QDir().mkpath(blocked));
    TMyRegistryIniFile store{TIniFileName{blocked}};
    TRegistryWriteBatch batch(store);
    store.SetData("Sizes", "Width", 5);
    store.SetData("Common", "YokoMove", true);
    // The batch object lives until the test ends, so the failing Commit itself has to close the
    // batch. Otherwise the SetData after it would be held back and would not throw.
    ExpectRegError([&] { batch.Commit(); }, QStringLiteral("キー Sizes の作成に失敗しました"), "commit");
    // The store writes on its own again after the batch.
    ExpectRegError([&] { store.SetData("Common", "Width", 5); }, QStringLiteral("キー Common の作成に失敗しました"),
                   "write after the batch");
}

// Rounds of values written in one batch, each round reported once its
// commit has returned.
ZK_CRASH_WRITER(RegistryBatchRounds)
{
    TMyRegistryIniFile store{TIniFileName{args.at(0)}};
    // A restarted writer goes on from the last round on disk; on a new file this read stores 0.
    int round = store.GetData("Batch", "Round", qint32(0));
    zk::test::CrashWriterReady();
    // The loop has no exit: the process runs until the test kills it.
    for (;;) {
        ++round;
        TRegistryWriteBatch batch(store);
        for (int i = 0; i < 20; ++i) store.SetData("Sizes", QStringLiteral("Value%1").arg(i), round);
        store.SetData("Batch", "Round", round);
        batch.Commit();
        zk::test::CrashUnitDone();
    }
}

// The 20 values and Round go out in one batch, so after a kill they must agree; a mixture would
// mean that part of a batch reached the disk. A kill before the first commit passes too, since
// they all read as 0.
TEST_F(RegistryTest, AKillLeavesEveryCommittedBatchWholeOnDisk)
{
    int round = 0;  // of the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("RegistryBatchRounds"), {file}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            TMyRegistryIniFile store{TIniFileName{file}};
            const int now = store.ReadInteger("Batch", "Round", 0);
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ(store.ReadInteger("Sizes", QStringLiteral("Value%1").arg(i), 0), now) << "value " << i;
            // Every reported round is on disk; the kill may have come after a
            // commit and before its report.
            EXPECT_GE(now, round + trial.unitsDone);
            EXPECT_LE(now, round + trial.unitsDone + 1);
            // If the last check found round 7 and this trial reported 3, the file must hold 10 or
            // 11. What it does hold is the base for the next trial, because the writer resumes
            // from it.
            round = now;
        });
}

// The whole part counts days and the fraction is the time of day, so 1900-01-01 18:00 is 2.75. The
// rows are compared exactly in both directions, which works because their halves and quarters have
// exact binary forms.
TEST(RegDouble, DaysSince18991230WithTheTimeAsFraction)
{
    const struct {
        QDateTime when;
        double value;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5},
        {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},  // before day 0 the time still counts forward
        {QDateTime(QDate(1899, 12, 28), QTime(0, 0)), -2.0},
        {QDateTime(QDate(2024, 3, 1), QTime(12, 0)), 45352.5},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0)), -693593.0},
        {QDateTime(QDate(9999, 12, 31), QTime(0, 0)), 2958465.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToRegDouble(c.when), c.value) << c.when.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(RegDoubleToDateTime(c.value), c.when) << c.value;
    }
    const QDateTime ms(QDate(2031, 7, 9), QTime(23, 59, 59, 999));
    EXPECT_EQ(RegDoubleToDateTime(DateTimeToRegDouble(ms)), ms);
    // The value is about a microsecond short of midnight. Rounded to milliseconds it reaches
    // 24:00, which has to carry into the next day, 45353.
    EXPECT_EQ(RegDoubleToDateTime(45352.99999999999), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    // An invalid date-time shares the number of 1899-12-30 00:00, so the way back cannot tell them
    // apart.
    EXPECT_EQ(DateTimeToRegDouble(QDateTime()), 0.0);
    // The two finite numbers lie one day outside the range from 0001-01-01 to 9999-12-31. They
    // give an empty result and are not clamped.
    for (double bad : {std::nan(""), double(INFINITY), 2958466.0, -693594.0}) EXPECT_FALSE(RegDoubleToDateTime(bad)) << bad;
}

}  // namespace
