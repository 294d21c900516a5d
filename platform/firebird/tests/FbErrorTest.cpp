// The sentence a user reads for each usual way a connection fails, picked
// from the engine's codes and the operating system's error number.
#include "FbError.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace zk::db;

// Builds each error by hand from engine codes and an errno value, so no server or network is
// needed, and checks just the start of the hint, leaving the rest of its wording free.
TEST(ConnectionFailureHint, EachUsualFailureSaysWhatToCheck)
{
    struct Case {
        const char* label;
        std::vector<intptr_t> codes;
        int osError;
        bool serverBook;
        const char* startsWith;  // empty: no sentence, the engine's text stands alone
    };
    // Some rows differ in one input only: net_connect_err gives another sentence for ECONNREFUSED
    // than for ENETUNREACH, and io_error with ENOENT depends on serverBook.
    const Case cases[] = {
        {"wrong password", {gds::login}, 0, true, "サーバーがユーザー名またはパスワードを受け付けませんでした。"},
        {"no server on the port", {gds::network_error, gds::net_connect_err}, ECONNREFUSED, true,
         "サーバーがそのポートで応答しません。"},
        {"network unreachable", {gds::network_error, gds::net_connect_err}, ENETUNREACH, true,
         "サーバーまでネットワークが届きません。"},
        {"host unreachable", {gds::network_error, gds::net_connect_err}, EHOSTUNREACH, true,
         "サーバーまでネットワークが届きません。"},
        {"unknown host", {gds::network_error, gds::net_lookup_err}, 0, true, "サーバーが見つかりません。"},
        {"connection lost", {gds::net_write_err}, 0, true, "サーバーとの通信ができません。"},
        {"no file on the server", {gds::io_error}, ENOENT, true, "サーバーにデータファイルが見つかりません。"},
        {"no local file", {gds::io_error}, ENOENT, false, "データベースファイルを開けません。"},
        {"another engine's file", {gds::bad_db_format}, 0, false, "このファイルはこのプログラムで開けるデータベースではありません。"},
        {"something else", {gds::arith_except}, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first code is also passed on its own, so a row needs at least one; front() of an
        // empty vector is undefined.
        DatabaseError e(QStringLiteral("engine text"), 0, int(c.codes.front()), c.codes);
        e.setOsError(c.osError);
        const QString hint = e.userHint(c.serverBook);
        // Any string starts with an empty prefix, so the row that expects no sentence needs its
        // own check.
        if (*c.startsWith == '\0')
            EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
        else
            EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.startsWith))) << hint.toStdString();
        EXPECT_FALSE(hint.contains(QStringLiteral("engine text")));
    }
}
