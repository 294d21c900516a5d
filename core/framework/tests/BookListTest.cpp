/*
 * Checks that a registered book's connection string is split when written, the password going to a
 * secret store and the rest to the settings file, and is joined again when read. The fixture
 * connects one list to a real ini file and to a memory store whose calls can be made to throw. A
 * test can therefore look at the file, the store and the joined string separately, and see which
 * of them still holds the password after a failure.
 */
#include "AppRegistry.h"
#include "BookList.h"
#include "ConnectionString.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A memory store that can be told to fail, as a desktop without a secret
// service (or with a locked one) does.
class TTestSecretStore : public TMemorySecretStore {
public:
    // One flag for each operation, so that a write can fail while reads still work. The throw
    // comes before the base call, so a failed call leaves the stored secrets as they were.
    bool FailGet = false, FailSet = false, FailRemove = false;
    std::optional<QString> Get(const QString& key) override
    {
        if (FailGet) throw ESecretStoreError("no store");
        return TMemorySecretStore::Get(key);
    }
    void Set(const QString& key, const QString& secret) override
    {
        if (FailSet) throw ESecretStoreError("no store");
        TMemorySecretStore::Set(key, secret);
    }
    void Remove(const QString& key) override
    {
        if (FailRemove) throw ESecretStoreError("no store");
        TMemorySecretStore::Remove(key);
    }
    void FailAll() { FailGet = FailSet = FailRemove = true; }
};

// The '=' and the kana show that building and parsing a connection string bring such characters
// back unchanged.
const QString Password = QStringLiteral("s3cret=パス");
const QString ServerBook =
    MakeConnectionString(true, "db.example", "3050", "hanako", Password, "/srv/家計簿.fdb", false);
const QString ServerBookNoPassword =
    MakeConnectionString(true, "db.example", "3050", "hanako", "", "/srv/家計簿.fdb", false);
const QString LocalBook = MakeConnectionString(false, "", "", "", "", "/home/h/家計簿.fdb", false);

QString ParsedPassword(const QString& connectionString)
{
    TServerType type = stLocal;
    QString server, port, user, password, database;
    bool interBase = false;
    ParseConnectionString(connectionString, type, server, port, user, password, database, interBase);
    return password;
}

class BookListTest : public ::testing::Test {
protected:
    // The order of declaration matters: each member is built from those above it.
    zk::test::TempFolder dir;
    QString file = dir.file("settings.ini");
    TMyRegistryIniFile settings{TIniFileName{file}};
    TTestSecretStore secrets;
    TBookList books{settings, secrets};

    // Reads the file from disk, not through the settings object, so it sees what was really
    // written. A file that cannot be opened counts as not holding the text.
    bool FileHolds(const QString& text) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    }
};

TEST_F(BookListTest, AServerPasswordGoesToTheSecretStoreOnly)
{
    EXPECT_EQ(books.Write("家計簿", ServerBook), TPasswordKeeping::Kept);
    EXPECT_FALSE(FileHolds("s3cret"));
    EXPECT_EQ(settings.ReadString(RegKeys::DataBaseList, "家計簿", {}), ServerBookNoPassword);
    EXPECT_EQ(books.ConnectString("家計簿"), ServerBook);
    EXPECT_EQ(secrets.Count(), 1);

    EXPECT_EQ(books.Write("ローカル", LocalBook), TPasswordKeeping::NoPassword);
    EXPECT_EQ(books.ConnectString("ローカル"), LocalBook);
    // The order is not that of writing: ローカル was written second and comes first.
    EXPECT_EQ(books.Names(), (QStringList{"ローカル", "家計簿"}));
    EXPECT_EQ(books.Count(), 2);
    EXPECT_EQ(books.ConnectString("未登録"), QString());
    EXPECT_EQ(secrets.Count(), 1);
}

TEST_F(BookListTest, WithoutASecretStoreThePasswordIsNotKeptAndLoginMustAsk)
{
    secrets.FailAll();
    EXPECT_EQ(books.Write("家計簿", ServerBook), TPasswordKeeping::NotKept);
    EXPECT_FALSE(FileHolds("s3cret"));
    EXPECT_EQ(books.ConnectString("家計簿"), ServerBookNoPassword);
    EXPECT_EQ(ParsedPassword(books.ConnectString("家計簿")), QString());
}

TEST_F(BookListTest, AnOldPasswordIsNeverFilledInForANewOne)
{
    ASSERT_EQ(books.Write("家計簿", ServerBook), TPasswordKeeping::Kept);
    // The old secret is still in the store at this point. The login data are otherwise the same,
    // so a leftover would be filled in as if it were the new password.
    secrets.FailSet = true;
    const QString changed = MakeConnectionString(true, "db.example", "3050", "hanako", "new", "/srv/家計簿.fdb", false);
    EXPECT_EQ(books.Write("家計簿", changed), TPasswordKeeping::NotKept);
    EXPECT_EQ(books.ConnectString("家計簿"), ServerBookNoPassword);

    secrets.FailSet = false;
    ASSERT_EQ(books.Write("家計簿", ServerBook), TPasswordKeeping::Kept);
    // Writing a book without a password also removes the one kept before, as the count of 0 below
    // shows.
    EXPECT_EQ(books.Write("家計簿", ServerBookNoPassword), TPasswordKeeping::NoPassword);
    EXPECT_EQ(books.ConnectString("家計簿"), ServerBookNoPassword);
    EXPECT_EQ(secrets.Count(), 0);
}

TEST_F(BookListTest, NamesIgnoreCaseForTheBookAndItsPassword)
{
    books.Write("My Book", LocalBook);
    EXPECT_TRUE(books.Contains("MY BOOK"));
    // Another spelling replaces the same entry, and the list keeps the first spelling, My Book.
    EXPECT_EQ(books.Write("my book", ServerBook), TPasswordKeeping::Kept);
    EXPECT_EQ(books.Names(), QStringList{"My Book"});
    EXPECT_EQ(books.ConnectString("MY BOOK"), ServerBook);

    books.Remove("MY book");
    EXPECT_FALSE(books.Contains("My Book"));
    EXPECT_EQ(secrets.Count(), 0);
    books.Remove("never registered");  // no error
}

TEST_F(BookListTest, APasswordStoredInTheClearIsReadAndMovedOut)
{
    // Written past the book list, to plant an entry that still has its password in the file.
    settings.WriteString(RegKeys::DataBaseList, "古い家計簿", ServerBook);
    secrets.FailSet = true;
    EXPECT_EQ(books.ConnectString("古い家計簿"), ServerBook);
    EXPECT_TRUE(FileHolds("s3cret")) << "without a store the only copy stays";

    secrets.FailSet = false;
    // This read returns the full string and also moves the password; the last read below has to
    // get it from the store.
    EXPECT_EQ(books.ConnectString("古い家計簿"), ServerBook);
    EXPECT_FALSE(FileHolds("s3cret"));
    EXPECT_EQ(books.ConnectString("古い家計簿"), ServerBook);
}

TEST_F(BookListTest, ASettingsFileThatCannotBeWrittenKeepsNothing)
{
    const QString blocked = dir.file("blocked.ini");
    // A folder stands where the ini file should be, so the file cannot be written whatever rights
    // the user has.
    ASSERT_TRUE(QDir().mkpath(blocked));
    TMyRegistryIniFile store{TIniFileName{blocked}};
    TBookList list(store, secrets);
    EXPECT_THROW(list.Write("家計簿", ServerBook), ERegistryException);
    // No secret may stay behind for a book that was not registered.
    EXPECT_EQ(secrets.Count(), 0);
}

}  // namespace
