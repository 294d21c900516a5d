// The close a signal asks for: no question, nothing saved or committed, the
// book let go and the window place kept; also when the book's attachment is
// already gone.
#include "MainWindowFixture.h"

#include "Query.h"

#include <gtest/gtest.h>

namespace {

using zk::test::MainWindow;
using zk::test::ProbeScreen;

struct ForceCloseCase {
    const char* name;
    bool attachmentGone;  // ended by another attachment before the close
};
void PrintTo(const ForceCloseCase& c, std::ostream* os) { *os << c.name; }

class ForceClose : public MainWindow, public ::testing::WithParamInterface<ForceCloseCase> {};

int journalLines(const QString& file)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DATANO = 9001"));
    q.open();
    return q.next() ? q.field(0).asInt() : -1;
}

bool answers(zk::db::Connection& c)
{
    try {
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        q.open();
        return q.next();
    } catch (const zk::Exception&) {
        return false;
    }
}

TEST_P(ForceClose, AsksNothingSavesNothingAndKeepsTheWindowPlace)
{
    registerBook();
    probe({fkDeru});
    start();
    ProbeScreen* deru = probes.at(fkDeru);
    deru->modified = true;
    deru->leave = false;  // a close by the user would ask whether to force it
    ASSERT_TRUE(dm.DataBaseConnected());

    dm.StartTransaction();
    dm.UniDirectionSql().setSql(QStringLiteral(
        "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED, RECEIPTNO, ORIGIN, STYLE, "
        "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (9001, CURRENT_DATE, 1, 101, 100, 1000, False, 0, 2, 1, "
        "False, 1, 'TEST', CURRENT_TIMESTAMP)"));
    dm.UniDirectionSql().execute();
    if (GetParam().attachmentGone) {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection other(p);
        other.open();
        zk::db::Query q(other);
        q.setSql(QStringLiteral(
            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        q.execute();
        q.close();
        ASSERT_FALSE(answers(dm.MainConnection()));
    }
    const int savesBefore = deru->saves;

    window->ForceClose();
    zk::test::Spin(300);  // whatever the lost attachment still reports comes now

    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
    EXPECT_EQ(deru->saves, savesBefore);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dm.DataBaseConnected());
    EXPECT_TRUE(AppSettings().ValueExists(QStringLiteral("MainForm"), QStringLiteral("Top")));
    EXPECT_EQ(journalLines(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Attachment, ForceClose,
                         ::testing::Values(ForceCloseCase{"Open", false}, ForceCloseCase{"AlreadyGone", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
