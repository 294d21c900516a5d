// The book's settings store: its encodings as a table of cases in memory,
// and saving through a provider to a real book.
#include "DBIniFile.h"

#include "Connection.h"
#include "CrashHarness.h"
#include "Provider.h"
#include "Query.h"
#include "TestDatabases.h"
#include "TestSupport.h"
#include "Transaction.h"

#include <gtest/gtest.h>

using namespace zk::ds;

namespace {

// Shared by the table in memory, the book and the crash writer. The sizes agree with the columns
// of the SETTING table created below; the 250 of SETVALUE is the limit one test exceeds on
// purpose.
void defineSetting(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("SECTION"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("IDENT"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("SETVALUE"), TFieldType::ftString, 250);
}

// A store over a table in memory, filled with stored texts.
class MemoryIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defineSetting(ds);
        ds.CreateDataSet();
    }
    // Adds the row directly, past the store, so reading is tested on texts the store did not write
    // itself.
    void put(const QString& section, const QString& ident, const QVariant& text)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("SECTION")).SetAsString(section);
        ds.FieldByName(QStringLiteral("IDENT")).SetAsString(ident);
        ds.FieldByName(QStringLiteral("SETVALUE")).SetValue(text);
        ds.Post();
    }
    // Looks at the raw text past the store, so a test sees what was written rather than how the
    // store interprets it.
    QVariant stored(const QString& section, const QString& ident)
    {
        return ds.Lookup(QStringLiteral("SECTION;IDENT"), QVariantList{section, ident}, QStringLiteral("SETVALUE"));
    }
    // Declared before `ini`, which holds its address, so it is destroyed after it.
    TClientDataSet ds;
    // The three null arguments stand where BookIniTest passes its start, commit and rollback
    // procedures.
    TDBIniFile ini{&ds, nullptr, nullptr, nullptr};
};

TEST_F(MemoryIniTest, StoredTextsReadByKind)
{
    struct Case {
        QVariant text;  // an invalid variant is NULL
        QVariant fallback;  // the caller's default, of the kind asked for
        QVariant expected;
    };
    const QVariant null;
    // The type of the fallback chooses the overload, so -1, 9.25 and false are not
    // interchangeable. Fallbacks differ from the converted results, which makes a failed
    // conversion visible. Among the integers, a leading space and "$" for hex are accepted ("$1F"
    // is 31), while a trailing space and 2147483648, one past the largest qint32, are not. "yes"
    // is tried with both defaults to show that the default itself comes back.
    const Case cases[] = {
        {QStringLiteral("財布"), QStringLiteral("default"), QStringLiteral("財布")},
        {null, QStringLiteral("default"), QStringLiteral("default")},
        {QStringLiteral("42"), -1, 42},
        {QStringLiteral("-7"), -1, -7},
        {QStringLiteral(" 5"), -1, 5},
        {QStringLiteral("$1F"), -1, 31},
        {QStringLiteral("5 "), -1, -1},
        {QStringLiteral("3.5"), -1, -1},
        {QStringLiteral("2147483648"), -1, -1},
        {QStringLiteral("abc"), -1, -1},
        {null, -1, -1},
        {QStringLiteral("1.5"), 9.25, 1.5},
        {QStringLiteral("-2E3"), 9.25, -2000.0},
        {QStringLiteral("1,5"), 9.25, 9.25},
        {null, 9.25, 9.25},
        {QStringLiteral("True"), false, true},
        {QStringLiteral("false"), true, false},
        {QStringLiteral("TRUE"), false, true},
        {QStringLiteral("1"), false, true},
        {QStringLiteral("0"), true, false},
        {QStringLiteral("2.5"), false, true},
        {QStringLiteral("yes"), false, false},
        {QStringLiteral("yes"), true, true},
        {null, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for each case keeps an earlier row from answering a later read.
        const QString ident = QStringLiteral("v%1").arg(++n);
        SCOPED_TRACE(ident.toStdString() + " " + c.text.toString().toStdString());
        put(QStringLiteral("S"), ident, c.text);
        QVariant got;
        // The explicit conversions pick the GetData overload at compile time; the default branch
        // serves the bool cases.
        switch (c.fallback.typeId()) {
        case QMetaType::QString: got = ini.GetData(QStringLiteral("S"), ident, c.fallback.toString()); break;
        case QMetaType::Int: got = ini.GetData(QStringLiteral("S"), ident, qint32(c.fallback.toInt())); break;
        case QMetaType::Double: got = ini.GetData(QStringLiteral("S"), ident, c.fallback.toDouble()); break;
        default: got = ini.GetData(QStringLiteral("S"), ident, c.fallback.toBool()); break;
        }
        EXPECT_EQ(got, c.expected);
        // A text that does not convert is left as it is.
        EXPECT_EQ(stored(QStringLiteral("S"), ident), c.text);
    }
}

TEST_F(MemoryIniTest, ValuesAreWrittenAsText)
{
    struct Case {
        // A function rather than a value, so that the table can hold GetData calls, which write
        // too, beside SetData calls.
        std::function<void(TDBIniFile&, const QString&)> write;
        QString text;
    };
    // Doubles are expected with at most 15 significant digits and an exponent without a plus sign.
    // Booleans are the words "True" and "False", unlike the "1" and "0" of the registry-style
    // store.
    const Case cases[] = {
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, qint32(-12)); }, QStringLiteral("-12")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, 0.1); }, QStringLiteral("0.1")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, 1.0 / 3.0); },
         QStringLiteral("0.333333333333333")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, 1e20); }, QStringLiteral("1E20")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, true); }, QStringLiteral("True")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, false); }, QStringLiteral("False")},
        {[](TDBIniFile& i, const QString& k) { i.SetData(QStringLiteral("S"), k, "テキスト"); }, QStringLiteral("テキスト")},
        // The first read of a missing value writes its default.
        {[](TDBIniFile& i, const QString& k) { i.GetData(QStringLiteral("S"), k, qint32(800)); }, QStringLiteral("800")},
        {[](TDBIniFile& i, const QString& k) { i.GetData(QStringLiteral("S"), k, false); }, QStringLiteral("False")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString ident = QStringLiteral("w%1").arg(++n);
        c.write(ini, ident);
        EXPECT_EQ(stored(QStringLiteral("S"), ident).toString(), c.text) << ident.toStdString();
    }
    // Writing again changes the row, it adds none.
    ini.SetData(QStringLiteral("S"), QStringLiteral("w1"), qint32(5));
    // `n` equals the number of cases, each of which made one row; a second row for "w1" would make
    // the count one higher.
    EXPECT_EQ(ini.SectionKeyCount(QStringLiteral("S")), n);
    // The default 0 differs from both the old -12 and the new 5, so a failed lookup would show.
    EXPECT_EQ(ini.GetData(QStringLiteral("S"), QStringLiteral("w1"), qint32(0)), 5);
}

TEST_F(MemoryIniTest, SectionsAndIdentsMatchExactly)
{
    ini.SetData(QStringLiteral("State"), QStringLiteral("KouzaUse"), true);
    // The apostrophe tests that names are not mistaken for quoting, and "O'Brie" is a beginning of
    // "O'Brien", so a match by prefix would count 3 instead of 2.
    ini.SetData(QStringLiteral("O'Brien"), QStringLiteral("a"), "1");
    ini.SetData(QStringLiteral("O'Brien"), QStringLiteral("b"), "2");
    ini.SetData(QStringLiteral("O'Brie"), QStringLiteral("c"), "3");
    // Letter case matters here, unlike in the INI store, where "state" would find "State".
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("state"), QStringLiteral("KouzaUse")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("State"), QStringLiteral("Kouza")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("State"), QStringLiteral("KouzaUse")));
    EXPECT_EQ(ini.SectionKeyCount(QStringLiteral("O'Brien")), 2);
    EXPECT_EQ(ini.SectionKeyCount(QStringLiteral("o'brien")), 0);
    // Looking up and counting must leave the dataset unfiltered, with all four rows in view.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 4);
    // Without a provider nothing is ever saved: the changes stay pending.
    ini.SaveExecute();
    EXPECT_TRUE(ini.Modified());
    ini.DeleteKey(QStringLiteral("State"), QStringLiteral("KouzaUse"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("State"), QStringLiteral("KouzaUse")));
}

// A book with the table SETTING; the three procedures run its transaction
// and record their calls.
class BookIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        params.database = folder.file(QStringLiteral("book.fdb"));
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on the book
        // being there.
        ASSERT_TRUE(zk::test::CopyEmptyDatabase(params.database));
        db = std::make_unique<zk::db::Connection>(params);
        db->open();
        exec("CREATE TABLE SETTING (SECTION VARCHAR(20) NOT NULL, IDENT VARCHAR(20) NOT NULL, "
             "SETVALUE VARCHAR(250), PRIMARY KEY (SECTION, IDENT))");
        // The one value the book holds from the start. Tests use it to tell reading from creating,
        // and as the old value that must survive a failed save.
        exec("INSERT INTO SETTING VALUES ('Sime', 'LockDate', '0')");
        tx = std::make_unique<zk::db::Transaction>(*db);
        provider = std::make_unique<TDataSetProvider>(*db, tx.get());
        provider->SetSQL(QStringLiteral("SELECT * FROM SETTING"));
        defineSetting(ds);
        ds.SetProvider(provider.get());
        // Each procedure notes its name before it acts, so a call that throws still appears in
        // `calls`. The lambdas look up `tx` when called, so it must live as long as the store is
        // used.
        ini = std::make_unique<TDBIniFile>(
            &ds, [this] { calls << QStringLiteral("start"), tx->start(); },
            [this] { calls << QStringLiteral("commit"), tx->commit(); },
            [this] { calls << QStringLiteral("rollback"), tx->rollback(); });
    }
    void TearDown() override
    {
        // Users go before what they use: the store, the dataset, the provider, the transaction,
        // then the connections. Resetting an empty pointer does nothing, so a test may have taken
        // some of these down already.
        ini.reset();
        ds.Close();
        provider.reset();
        tx.reset();
        other.reset();
        db.reset();
    }
    // Runs on the fixture's own connection unless another one is given.
    void exec(const char* sql, zk::db::Connection* c = nullptr)
    {
        zk::db::Query q(c ? *c : *db);
        q.setSql(QString::fromUtf8(sql));
        q.execute();
    }
    // Asks the table itself, not the dataset, so a change still pending there does not show. The
    // text "(no row)" keeps a missing row apart from a row whose value is NULL.
    QVariant inBook(const char* section, const char* ident)
    {
        zk::db::Query q(*db);
        q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = :S AND IDENT = :I"));
        q.param(QStringLiteral("S")).setString(QString::fromUtf8(section));
        q.param(QStringLiteral("I")).setString(QString::fromUtf8(ident));
        q.open();
        const QVariant v = q.next() ? q.field(0).asVariant() : QVariant(QStringLiteral("(no row)"));
        q.close();
        return v;
    }
    // A second connection to the same book, opened at first use, plays the part of another running
    // program.
    zk::db::Connection& otherProgram()
    {
        if (!other) {
            other = std::make_unique<zk::db::Connection>(params);
            other->open();
        }
        return *other;
    }

    zk::test::TempFolder folder;
    zk::db::ConnectionParams params;
    std::unique_ptr<zk::db::Connection> db, other;
    std::unique_ptr<zk::db::Transaction> tx;
    std::unique_ptr<TDataSetProvider> provider;
    TClientDataSet ds;
    std::unique_ptr<TDBIniFile> ini;
    QStringList calls;
};

TEST_F(BookIniTest, TheFirstReadOfAMissingValueSavesItsDefault)
{
    // Nothing has switched immediate saving on here, so this also shows that it is the initial
    // state.
    EXPECT_TRUE(ini->GetData(QStringLiteral("State"), QStringLiteral("KouzaUse"), true));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("commit")}));
    EXPECT_EQ(inBook("State", "KouzaUse").toString(), QStringLiteral("True"));
    EXPECT_FALSE(ini->Modified());
    // A value the book already holds is only read.
    calls.clear();
    // The default -1 differs from the stored 0, so the result proves that the row was read.
    EXPECT_EQ(ini->GetData(QStringLiteral("Sime"), QStringLiteral("LockDate"), qint32(-1)), 0);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(BookIniTest, BatchedWritesAreSavedInOneTransaction)
{
    // From here on writes only collect in the dataset, until SaveExecute.
    ini->SetImmediatelySave(false);
    ini->SetData(QStringLiteral("Sime"), QStringLiteral("LockDate"), qint32(45000));
    ini->SetData(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"), qint32(2));
    ini->SetData(QStringLiteral("BackUp"), QStringLiteral("BackUpFileName"), "/home/h/家計簿.zbk");
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(ini->Modified());
    ini->SaveExecute();
    // Switched back on so that the DeleteKey further down reaches the book without another
    // SaveExecute.
    ini->SetImmediatelySave(true);
    // One changed row and two new ones share a single start and commit.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("commit")}));
    EXPECT_EQ(inBook("Sime", "LockDate").toString(), QStringLiteral("45000"));
    EXPECT_EQ(inBook("BackUp", "BackUpFileName").toString(), QStringLiteral("/home/h/家計簿.zbk"));
    EXPECT_FALSE(ini->Modified());

    ini->DeleteKey(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"));
    EXPECT_EQ(inBook("State", "CurrencyDecimals").toString(), QStringLiteral("(no row)"));
}

TEST_F(BookIniTest, ASettingThatCannotBeSavedIsNeverReportedAsSaved)
{
    ini->SetImmediatelySave(false);
    // This change is valid by itself and shares the save with one that fails, which is what makes
    // a half-finished save detectable.
    ini->SetData(QStringLiteral("Sime"), QStringLiteral("LockDate"), qint32(45000));
    ini->SetData(QStringLiteral("Memo"), QStringLiteral("Long"), QString(251, u'x'));  // longer than SETVALUE
    EXPECT_THROW(ini->SaveExecute(), zk::Exception);
    // The failed save must end in a rollback, leaving the transaction free for the next start.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("rollback")}));
    EXPECT_EQ(inBook("Sime", "LockDate").toString(), QStringLiteral("0"));  // the lock date is not half-saved
    EXPECT_TRUE(ini->Modified());

    // Everything is still pending: mended, the next save writes both.
    ini->SetData(QStringLiteral("Memo"), QStringLiteral("Long"), "short");
    calls.clear();
    ini->SaveExecute();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("commit")}));
    EXPECT_EQ(inBook("Sime", "LockDate").toString(), QStringLiteral("45000"));
    EXPECT_EQ(inBook("Memo", "Long").toString(), QStringLiteral("short"));

    // A row another program removed meanwhile cannot be changed: raised, not swallowed.
    exec("DELETE FROM SETTING WHERE SECTION = 'Memo'", &otherProgram());
    // With immediate saving on, the failure comes out of SetData itself.
    ini->SetImmediatelySave(true);
    calls.clear();
    EXPECT_THROW(ini->SetData(QStringLiteral("Memo"), QStringLiteral("Long"), "again"), EUpdateError);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("rollback")}));
    EXPECT_TRUE(ini->Modified());
}

// Each round saves one batch: the round number into 40 settings of two
// sections (inserted by the first round, updated by the later ones), a new
// "Round<n>" key, and the removal of the last round's key.
ZK_CRASH_WRITER(BatchedSettingsSave)
{
    zk::db::ConnectionParams params;
    // The path the test passes in through WriterArgs.
    params.database = args.value(0);
    zk::db::Connection db(params);
    db.open();
    zk::db::Transaction tx(db);
    TDataSetProvider provider(db, &tx);
    provider.SetSQL(QStringLiteral("SELECT * FROM SETTING"));
    TClientDataSet ds;
    defineSetting(ds);
    ds.SetProvider(&provider);
    TDBIniFile ini(&ds, [&] { tx.start(); }, [&] { tx.commit(); }, [&] { tx.rollback(); });
    // Must precede the read below: with immediate saving on, a missing "Round" would be saved by
    // itself, outside any batch.
    ini.SetImmediatelySave(false);
    // Continues from the last round the book holds, so a writer started after a kill goes on
    // counting; in a new book it begins at 0.
    int round = ini.GetData(QStringLiteral("Batch"), QStringLiteral("Round"), qint32(0));
    zk::test::CrashWriterReady();
    // Has no way out of its own; the loop runs until the process is killed.
    for (;;) {
        ++round;
        for (const char* section : {"Kakeibo", "Sime"})
            for (int i = 0; i < 20; ++i)
                ini.SetData(QString::fromLatin1(section), QStringLiteral("Key%1").arg(i), qint32(round));
        // Carries the same number as the 40 settings, so the checker can tell whether they belong
        // to one save.
        ini.SetData(QStringLiteral("Batch"), QStringLiteral("Round"), qint32(round));
        ini.SetData(QStringLiteral("Batch"), QStringLiteral("Round%1").arg(round), "この回");
        // After round 5 only "Round5" should remain of these keys. In round 1 this asks for
        // "Round0", which does not exist, so removing a missing key has to be harmless.
        ini.DeleteKey(QStringLiteral("Batch"), QStringLiteral("Round%1").arg(round - 1));
        ini.SaveExecute();
        // Reported only after SaveExecute has returned, so a reported round is a committed one.
        zk::test::CrashUnitDone();
    }
}

TEST_F(BookIniTest, ABatchedSaveIsWholeOrAbsentAfterAKill)
{
    // Takes the fixture apart in the same order as TearDown, so that it holds no connection while
    // the writer runs. `db` is only closed, because each check opens it again.
    ini.reset();
    ds.Close();
    provider.reset();
    tx.reset();
    db->close();

    int round = 0;  // of the last check
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("BatchedSettingsSave"), {params.database}),
        zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial& trial) {
            // Done while this process has the book closed. A failing ASSERT leaves only this
            // lambda, not the whole test.
            ASSERT_TRUE(zk::test::ValidateBook(params.database));
            db->open();
            // If the kill came before the first commit there is no such row, and "(no row)"
            // converts to 0.
            const int now = inBook("Batch", "Round").toInt();
            zk::db::Query q(*db);
            // The three columns ask whether all settings are there, whether they share one value,
            // and which value that is. With one distinct value, MIN compares nothing as text and
            // simply returns it.
            q.setSql(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT SETVALUE), MIN(SETVALUE) FROM SETTING "
                                    "WHERE SECTION IN ('Kakeibo', 'Sime') AND IDENT STARTING WITH 'Key'"));
            q.open();
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.field(0).asInt64(), now == 0 ? 0 : 40);
            EXPECT_EQ(q.field(1).asInt64(), now == 0 ? 0 : 1) << "settings of two rounds";
            if (now > 0) EXPECT_EQ(q.field(2).asString().toInt(), now);
            q.close();
            q.setSql(QStringLiteral("SELECT LIST(IDENT) FROM SETTING WHERE SECTION = 'Batch' AND IDENT <> 'Round'"));
            q.open();
            ASSERT_TRUE(q.next());
            // A single name proves that adding the new key and removing the previous one were
            // committed together. With no rows LIST is NULL, which is expected to read as an empty
            // string.
            EXPECT_EQ(q.field(0).asString(), now == 0 ? QString() : QStringLiteral("Round%1").arg(now));
            q.close();
            // Every reported round is kept; the kill may have come after a
            // commit and before its report.
            EXPECT_GE(now, round + trial.unitsDone);
            // If the last check found round 7 and this writer reported 3 more, the book must hold
            // 10 or 11.
            EXPECT_LE(now, round + trial.unitsDone + 1);
            // The book is not reset between trials, so the next one counts from here.
            round = now;
            db->close();
        });
}

}  // namespace
