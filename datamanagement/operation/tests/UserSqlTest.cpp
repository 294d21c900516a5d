// The user's own SQL: each statement committed only when it ran without
// error, and edits of a result only where asked for and where a key names
// the row.
#include "OperationFixture.h"

using zk::MsgButton;

class UserSqlTest : public OperationFixture {};

TEST_F(UserSqlTest, StatementsRunWholeOrNotAtAll)
{
    op->SQLOpenDataSet(QStringLiteral("SELECT DATANO, BIKOU FROM SIWAKE WHERE KARICODE = 101 ORDER BY DATANO"));
    EXPECT_EQ(shown(op->OriginalSQL), (QList<int>{1, 2, 5, 6, 7}));
    EXPECT_FALSE(dm.InTransaction());

    op->SQLExecuete(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'x:y' WHERE DATANO <= 2"));
    EXPECT_FALSE(op->OriginalSQL.Active());
    EXPECT_EQ(lineValue(2, "BIKOU").toString(), QStringLiteral("x:y"));  // seen by another connection
    EXPECT_FALSE(dm.InTransaction());

    // A failing statement: the engine's error, nothing written.
    EXPECT_ANY_THROW(op->SQLExecuete(QStringLiteral("UPDATE SIWAKE SET KARICODE = 'abc' WHERE DATANO = 1")));
    EXPECT_EQ(lineValue(1, "KARICODE").toInt(), kFood);
    EXPECT_FALSE(dm.InTransaction());
    // Two statements in one text: refused, neither runs.
    EXPECT_ANY_THROW(op->SQLExecuete(
        QStringLiteral("UPDATE SIWAKE SET BIKOU = 'a' WHERE DATANO = 3; UPDATE SIWAKE SET BIKOU = 'b' WHERE DATANO = 4")));
    EXPECT_EQ(lineValue(3, "BIKOU").toString(), QString());
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_ANY_THROW(op->SQLOpenDataSet(QStringLiteral("SELECT NOSUCH FROM SIWAKE")));
    EXPECT_FALSE(op->OriginalSQL.Active());
    // The next operation starts clean.
    op->SQLExecuete(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'ok' WHERE DATANO = 3"));
    EXPECT_EQ(lineValue(3, "BIKOU").toString(), QStringLiteral("ok"));
}

TEST_F(UserSqlTest, EditsOnlyInEditModeAndOnlyWithAKey)
{
    op->SQLOpenDataSet(QStringLiteral("SELECT DATANO, BIKOU FROM SIWAKE ORDER BY DATANO"));
    EXPECT_FALSE(op->OriginalSQL.CanModify());
    EXPECT_ANY_THROW(op->OriginalSQL.Edit());

    op->SetSqlEditable(true);
    op->SQLOpenDataSet(QStringLiteral("SELECT DATANO, BIKOU FROM SIWAKE ORDER BY DATANO"));
    ASSERT_TRUE(op->OriginalSQL.CanModify());
    op->OriginalSQL.Edit();
    op->OriginalSQL.FieldByName("BIKOU").SetAsString(QStringLiteral("edited"));
    op->OriginalSQL.Post();
    EXPECT_EQ(lineValue(1, "BIKOU").toString(), QStringLiteral("edited"));
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_EQ(op->OriginalSQL.ChangeCount(), 0);

    // Without a key the row cannot be named: refused and shown, nothing written.
    op->SQLOpenDataSet(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = 2"));
    prompt.asked.clear();
    prompt.answers = {MsgButton::OK};
    op->OriginalSQL.Edit();
    op->OriginalSQL.FieldByName("BIKOU").SetAsString(QStringLiteral("lost"));
    op->OriginalSQL.Post();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("キー"))) << prompt.asked[0].toStdString();
    EXPECT_EQ(lineValue(2, "BIKOU").toString(), QString());
    EXPECT_EQ(op->OriginalSQL.FieldByName("BIKOU").AsString(), QString());
    EXPECT_FALSE(dm.InTransaction());
}
