// The program's front of the dynamic linker for the engine's ICU search
// (IcuLookup.c): this test program links it as the programs do.
#include "FbTestBook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <unicode/uvernum.h>

#include <cstdlib>
#include <cstring>

using namespace zk::db;

namespace {

const char* const kInstalled = "libicuuc.so." U_ICU_VERSION_SHORT;

struct LibraryPath {
    explicit LibraryPath(const char* value)
    {
        const char* old = std::getenv("LD_LIBRARY_PATH");
        had = old != nullptr;
        if (had) saved = old;
        if (value) setenv("LD_LIBRARY_PATH", value, 1);
        else unsetenv("LD_LIBRARY_PATH");
    }
    ~LibraryPath()
    {
        if (had) setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
        else unsetenv("LD_LIBRARY_PATH");
    }
    bool had = false;
    std::string saved;
};

}  // namespace

// The libraries of the engine call dlopen through the program's symbol
// table: the program's own must be the one they get, or the search is the
// linker's again without a word.
TEST(IcuLookup, TheProgramsDlopenIsTheOneLibrariesReach)
{
    void* reached = dlsym(RTLD_DEFAULT, "dlopen");
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached, reinterpret_cast<void*>(&dlopen));
}

TEST(IcuLookup, NamesOpenAsTheLinkerWouldAndMissingOnesFailWithItsMessage)
{
    // The folder a user's LD_LIBRARY_PATH names comes first, as for the
    // linker: a link there to the system's ICU under another version's name.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString linked = own.filePath(QStringLiteral("libicuuc.so.199"));
    ASSERT_TRUE(QFile::link(QStringLiteral(ZK_ICU_UC_LIB), linked));
    const QByteArray ownFolder = QFile::encodeName(own.path());
    const LibraryPath path(("/nonexistent/folder::" + ownFolder).constData());

    void* system = dlopen(kInstalled, RTLD_LAZY);
    ASSERT_NE(system, nullptr) << dlerror();
    void* byPath = dlopen(ZK_ICU_UC_LIB, RTLD_LAZY);
    EXPECT_EQ(system, byPath);  // the same library, found where the system keeps it

    struct Case {
        const char* name;
        bool opens;
    } const cases[] = {
        {"libicuuc.so.199", true},    // through LD_LIBRARY_PATH
        {"libicuuc.so.5_2", false},   // the first names the engine tries
        {"libicui18n.so.419", false},
        {"libm.so.6", true},          // other names are the linker's
        {"libzk_no_such_library.so.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlerror();
        void* handle = dlopen(c.name, RTLD_LAZY);
        EXPECT_EQ(handle != nullptr, c.opens);
        if (c.opens) {
            if (handle) dlclose(handle);
            continue;
        }
        const char* message = dlerror();
        ASSERT_NE(message, nullptr);  // the engine may report it
        EXPECT_NE(std::strstr(message, c.name), nullptr) << message;
    }
    EXPECT_EQ(dlopen("libicuuc.so.199", RTLD_LAZY), system);  // the same file: one library
    dlclose(system);
    dlclose(byPath);
}

// With the front in place the engine still finds ICU: the UNICODE
// collations sort and compare as they must.
TEST_F(FbBookTest, UnicodeCollationsWorkThroughTheProgramsIcuLookup)
{
    exec("CREATE TABLE NAMES (NAME VARCHAR(20) CHARACTER SET UTF8)");
    for (const char* name : {"b", "A", "ä", "a", "B"})
        exec(QStringLiteral("INSERT INTO NAMES VALUES ('%1')").arg(QString::fromUtf8(name)));
    Query q(*db);
    q.setSql("SELECT LIST(NAME, ',') FROM (SELECT NAME FROM NAMES ORDER BY NAME COLLATE UNICODE)");
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("a,A,ä,b,B"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM NAMES WHERE NAME COLLATE UNICODE_CI_AI = 'A'"), 3);
}
