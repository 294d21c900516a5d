// Bad input to a merge: the error reaches the caller, or the merge ends,
// and the PC book is as it was.
#include "MergeFixture.h"

#include <QFile>

using namespace merge_test;

namespace {

enum class Bad { DamagedPhoneBook, SyncRevNoNumber, RecDateNoDate, NoSyncTables, LoginRefused };

// Each row is one run of the test: `bad` picks what is spoiled before the merge, `raises` picks
// which group of checks follows it.
struct BadInput {
    const char* name;
    Bad bad;
    bool raises;  // else: ends with False
    const char* message;  // the start of the error raised or shown
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput; without it a failure would print the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

const BadInput kBad[] = {
    {"ADamagedPhoneBook", Bad::DamagedPhoneBook, true, ""},
    {"ASyncRevThatIsNoNumber", Bad::SyncRevNoNumber, true, ""},
    {"ARecordTimeThatIsNoDate", Bad::RecDateNoDate, true, "'2025/13/45' は有効な日時ではありません"},
    {"APcBookWithoutTheSyncTables", Bad::NoSyncTables, true, ""},
    {"ARefusedLogin", Bad::LoginRefused, false, ""},
};

class MergeErrors : public ::testing::TestWithParam<BadInput>, protected MergeFixture {
protected:
    // MergeFixture is not a GoogleTest class, so its set-up and tear-down run only because they
    // are called here.
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(MergeErrors, ReachTheCallerAndWriteNothing)
{
    const BadInput& c = GetParam();
    TPhoneSimulator phone = makePhone();
    // Gives the merge something new to carry over; with nothing to write, an unchanged PC book
    // would prove little.
    phone.AddCategory({QStringLiteral("おやつ")});
    phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("どら焼き")});
    QString recDate = QStringLiteral("2025/01/12 8:00:00");
    switch (c.bad) {
    case Bad::DamagedPhoneBook: {
        QFile f(phone.File());
        // ReadWrite does not truncate: the first 8192 bytes are overwritten in place. The braces
        // end the life of `f`, which flushes and closes it before the merge opens the book.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write(QByteArray(8192, 'x'));
        break;
    }
    case Bad::SyncRevNoNumber:
        phone.Sql(QStringLiteral("UPDATE SETTING SET SETVALUE = 'abc' WHERE SECTION = 'Data' AND IDENT = 'SYNC_REV'"));
        break;
    case Bad::RecDateNoDate: recDate = QStringLiteral("2025/13/45"); break;
    case Bad::NoSyncTables:
        pc().sql(QStringLiteral("DROP TABLE RELATION"));
        pc().sql(QStringLiteral("DROP TABLE MERGED_DB"));
        break;
    case Bad::LoginRefused:
        pc().sql(QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('User', 'Password', 'himitsu')"));
        prompt.passwords = {std::nullopt};
        break;
    }
    // Taken after the spoiling, so that the changes made above do not count as the merge's. With
    // the sync tables dropped, selecting from them would fail, hence the flag.
    const QStringList before = bookState(pc(), c.bad != Bad::NoSyncTables);

    QString raised;
    // Starts as true so that the False expected below can only come from the merge itself.
    bool merged = true;
    try {
        merged = merge(phone, recDate, {zk::MsgButton::Yes, zk::MsgButton::Yes, zk::MsgButton::Yes});
    } catch (const zk::Exception& e) {
        raised = e.message();
    }
    if (c.raises) {
        EXPECT_FALSE(raised.isEmpty());
        EXPECT_TRUE(raised.startsWith(QString::fromUtf8(c.message))) << raised.toStdString();
    } else {
        EXPECT_TRUE(raised.isEmpty()) << raised.toStdString();
        EXPECT_FALSE(merged);
    }
    EXPECT_EQ(bookState(pc(), c.bad != Bad::NoSyncTables), before);
    EXPECT_TRUE(zk::test::ValidateBook(pcFile));
}

INSTANTIATE_TEST_SUITE_P(merge, MergeErrors, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });
