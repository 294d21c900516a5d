// The merge driver: the sync bookkeeping over a pair's lifecycle, what ends
// a merge before it writes, the counts question, the steps it reports.
#include "MergeFixture.h"

#include <QRegularExpression>

using namespace merge_test;
using zk::MsgButton;

namespace {

class MergeDriver : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }

    QStringList pairs() const
    {
        return pc().rows(QStringLiteral("SELECT TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, LASTUPDATETIME, "
                                        "READTIMESTAMP, UPDATEUSER FROM MERGED_DB ORDER BY RELATION_NO"));
    }
    QStringList relations(int relationNo) const
    {
        return pc().rows(QStringLiteral("SELECT SYNC_REV, TABLE_NO, CHILD_NO, PARENT_NO FROM RELATION "
                                        "WHERE RELATION_NO = %1 ORDER BY SYNC_REV, TABLE_NO, CHILD_NO")
                             .arg(relationNo));
    }
    QString mark(int relationNo, int rev, int table) const
    {
        return pc().value(QStringLiteral("SELECT CHILD_NO FROM RELATION WHERE RELATION_NO = %1 AND SYNC_REV = %2 "
                                         "AND TABLE_NO = %3 AND PARENT_NO = -1")
                              .arg(relationNo)
                              .arg(rev)
                              .arg(table))
            .toString();
    }
};

}  // namespace

TEST_F(MergeDriver, AFirstMergeAndASecondAfterASendBackKeepTheBookkeepingOfThePair)
{
    TPhoneSimulator phone = makePhone();
    const QString hw = mark(1, 0, 3);
    const int food = phone.AddCategory({QStringLiteral("おやつ")});
    // Names are registered, but only categories, vouchers and lines move the pair's time on.
    const QString lastEdit = phone.Clock().toString(Qt::ISODate);
    phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("どら焼き")});

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/11 8:00:00")));
    EXPECT_EQ(mergedName, kBook);
    EXPECT_EQ(mergedId, kPhoneId);
    EXPECT_EQ(prompt.asked.last(), MergeText::NothingTaken);
    // The terminal's pair under a new relation number, with the marks of the make copied.
    const QString newCode = pc().value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'おやつ'")).toString();
    EXPECT_EQ(pairs(), (QStringList{QStringLiteral("Parent|1|0|0|1900-01-01T00:00:00.000|1900-01-01T00:00:00.000|tester"),
                                    QStringLiteral("端末A|2|0|0|") + lastEdit + QStringLiteral(".000|2025-01-11T08:00:00.000|tester")}));
    EXPECT_EQ(relations(2), (QStringList{QStringLiteral("0|1|%1|-1").arg(mark(1, 0, 1)),
                                         QStringLiteral("0|2|%1|-1").arg(mark(1, 0, 2)),
                                         QStringLiteral("0|3|%1|-1").arg(hw),
                                         QStringLiteral("0|3|%1|%2").arg(food).arg(newCode)}));
    EXPECT_EQ(count(QStringLiteral("HINMEI WHERE NAME = 'どら焼き' AND SYSTEM = FALSE")), 1);

    // Sent back: revision 1 with marks of its own; the phone adds more.
    TPhoneSimulator back = sendBack();
    EXPECT_EQ(pairs().value(1).section(u'|', 0, 3), QStringLiteral("端末A|2|1|0"));
    EXPECT_EQ(mark(2, 1, 3), newCode);
    back.SetClock(QDateTime(QDate(2025, 2, 1), QTime(9, 0)));
    const int tea = back.AddCategory({QStringLiteral("お茶")});
    ASSERT_TRUE(plainMerge(back, QStringLiteral("2025/02/02 8:00:00")));
    const QString teaCode = pc().value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'お茶'")).toString();
    EXPECT_EQ(pairs().value(1).section(u'|', 0, 5),
              QStringLiteral("端末A|2|1|1|2025-02-01T09:00:01.000|2025-02-02T08:00:00.000"));
    EXPECT_EQ(relations(2).filter(QRegularExpression(QStringLiteral("^1\\|3\\|"))),
              (QStringList{QStringLiteral("1|3|%1|-1").arg(newCode), QStringLiteral("1|3|%1|%2").arg(tea).arg(teaCode)}));
    EXPECT_EQ(count(QStringLiteral("HIMOKU WHERE NAME IN ('おやつ', 'お茶')")), 2);
}
