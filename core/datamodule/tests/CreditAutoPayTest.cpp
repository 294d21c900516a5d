// Which cards and months a save must recompute the automatic repayment of,
// recomputing them, and the day rows of diary and schedule.
#include "DatMod.h"

#include "ClientDataSet.h"
#include "OpenBookFixture.h"
#include "Provider.h"

using namespace zk::ds;

namespace {

// The one date all four prepared lines carry, also the value of :D, so that the dataset loads
// exactly these lines. The expected pay dates rest on the 2030 calendar: 10 August is a Saturday
// and moves to the 9th, 12 May is a Sunday and moves to the 10th.
const QDate kUse(2030, 4, 10);
QDate month(int m) { return QDate(2030, m, 1); }

class CreditAutoPayBook : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so without this check
        // the inserts would run without an open book.
        if (HasFatalFailure()) return;
        // 126 pays on the 10th, 131 on the 12th of the next month, both from
        // account 124 and moved before a Saturday, Sunday or holiday.
        line(1, 101, 126, "PAYGETUDO", month(5), 2, 1000);
        line(2, 101, 131, "PAYGETUDO", month(5), 4, 2000);  // bonus
        line(3, 101, 100, "PAYGETUDO", QDate(), 0, 300);    // cash
        line(4, 102, 126, "PAYGETUDO", month(6), 2, 400);
        // Created after the inserts, so the four lines arrive as loaded rows and the change log
        // starts empty; a case then sees only its own changes.
        provider = std::make_unique<TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
        provider->SetSQL(QStringLiteral("SELECT * FROM SIWAKE WHERE RECDATE = :D ORDER BY DATANO"));
        lines.SetProvider(provider.get());
        lines.SetParam(QStringLiteral("D"), kUse);
        lines.Open();
    }
    void TearDown() override
    {
        // The dataset reads through a provider on dm's connection, so it is closed before the base
        // fixture takes its turn.
        lines.Close();
        OpenBookFixture::TearDown();
    }
    // Lines are numbered far above what the SIWAKE generator hands out.
    static int dataNo(int n) { return 9000 + n; }
    // Inserts directly in SQL, past the dataset. The month column is put in by text because a
    // column name cannot be a parameter; an invalid date becomes NULL, as the cash line needs.
    // STYLE is 1 here, which keeps these lines out of the later queries for STYLE = 9.
    void line(int n, int kari, int kasi, const char* monthColumn, const QDate& m, int payKind, int amount)
    {
        sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, %1, PAYKIND, "
                           "STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:N, :D, :N, :KARI, :KASI, :G, "
                           ":M, :P, 1, FALSE, 1, 'T', CURRENT_TIMESTAMP)")
                .arg(QLatin1String(monthColumn)),
            {{"N", dataNo(n)}, {"D", kUse}, {"KARI", kari}, {"KASI", kasi}, {"G", amount},
             {"M", m.isValid() ? QVariant(m) : QVariant()}, {"P", payKind}});
    }
    TField& f(const char* name) { return lines.FieldByName(QString::fromLatin1(name)); }
    // All values go in between one Edit and one Post, so a line changes in a single step however
    // many fields are given. A line that is not found fails the test but returns only from this
    // helper.
    void edit(int n, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), dataNo(n)));
        lines.Edit();
        for (const auto& [name, v] : values) f(name).SetValue(v);
        lines.Post();
    }
    void append(std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        lines.Append();
        // Negative numbers cannot meet the prepared 9001 to 9004, and since the count grows with
        // each posted line, two appended lines get different ones.
        f("DATANO").SetAsInteger(-int(lines.RecordCount()) - 1);
        f("RECDATE").SetAsDate(kUse);
        f("DELETED").SetAsBoolean(false);
        for (const auto& [name, v] : values) f(name).SetValue(v);
        lines.Post();
    }
    void remove(int n)
    {
        ASSERT_TRUE(lines.Locate(QStringLiteral("DATANO"), dataNo(n)));
        lines.Delete();
    }

    // Declared before the dataset, which was given a raw pointer to it: members are destroyed in
    // reverse order, so the provider outlives its user.
    std::unique_ptr<TDataSetProvider> provider;
    TClientDataSet lines;
};

// The card, month and pay date of one list entry. The paying account is left out because it is 124
// in every case and is checked on its own.
struct Expected {
    int card;
    QDate payGetudo;
    QDate payDate;
    friend bool operator==(const Expected&, const Expected&) = default;
};

// Lets a failed comparison print readable dates.
std::ostream& operator<<(std::ostream& os, const Expected& e)
{
    return os << e.card << " " << e.payGetudo.toString(Qt::ISODate).toStdString() << " "
              << e.payDate.toString(Qt::ISODate).toStdString();
}

TEST_F(CreditAutoPayBook, ChangedLinesListEachCardMonthOnce)
{
    struct Case {
        const char* label;
        std::function<void()> change;
        // Month for a line that has none of its own; a null date means there is no such fallback.
        QDate current;
        // Compared as a vector, so the order counts too: a moved line lists its new month before
        // its old one.
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"a card line paid in cash after all still reduces the card's old month",
         [&] { edit(1, {{"KASICODE", 100}, {"PAYGETUDO", QVariant()}, {"PAYKIND", 0}}); }, {},
         {{126, month(5), QDate(2030, 5, 10)}}},
        {"a card line moved to another month lists both",
         [&] { edit(4, {{"PAYGETUDO", month(8)}}); }, {},
         {{126, month(8), QDate(2030, 8, 9)}, {126, month(6), QDate(2030, 6, 10)}}},
        {"a bonus line that stays one is the instalment screen's", [&] { edit(2, {{"KINGAKU", 2500}}); }, {}, {}},
        {"a bonus line turned into a next-month line",
         [&] { edit(2, {{"PAYKIND", 2}}); }, {}, {{131, month(5), QDate(2030, 5, 10)}}},
        {"a new bonus line",
         [&] { append({{"KARICODE", 101}, {"KASICODE", 131}, {"PAYGETUDO", month(7)}, {"PAYKIND", 4}}); }, {},
         {{131, month(7), QDate(2030, 7, 12)}}},
        {"two new lines of one card and month",
         [&] {
             // KARICODE and PAYKIND differ between these two lines, but card 126 and September are
             // the same, so one entry must come out.
             append({{"KARICODE", 101}, {"KASICODE", 126}, {"PAYGETUDO", month(9)}, {"PAYKIND", 2}});
             append({{"KARICODE", 103}, {"KASICODE", 126}, {"PAYGETUDO", month(9)}, {"PAYKIND", 1}});
         },
         {}, {{126, month(9), QDate(2030, 9, 10)}}},
        {"a deleted card line", [&] { remove(4); }, {}, {{126, month(6), QDate(2030, 6, 10)}}},
        {"a deleted bonus line", [&] { remove(2); }, {}, {}},
        {"a repayment entered by hand counts in its repayment month",
         [&] { append({{"KARICODE", 126}, {"KASICODE", 124}, {"CREDITGETUDO", month(5)}, {"PAYKIND", 1}}); }, {},
         {{126, month(5), QDate(2030, 5, 10)}}},
        {"a line without a month takes the current one",
         [&] { append({{"KARICODE", 101}, {"KASICODE", 126}, {"PAYKIND", 2}}); }, month(9),
         {{126, month(9), QDate(2030, 9, 10)}}},
        {"... and without a current one it lists nothing",
         [&] { append({{"KARICODE", 101}, {"KASICODE", 126}, {"PAYKIND", 2}}); }, {}, {}},
        {"a cash line", [&] { edit(3, {{"KINGAKU", 350}}); }, {}, {}},
        {"a changed line the caller's filter hides",
         [&] {
             edit(1, {{"KINGAKU", 1100}});
             lines.SetFilter([](const TRecordRef& r) { return r.Value(QStringLiteral("DATANO")).toInt() != dataNo(1); });
             lines.SetFiltered(true);
         },
         {}, {{126, month(5), QDate(2030, 5, 10)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change();
        const TCreditAutoPayList list = dm.MakeCreditAutoPayInfo(lines, false, c.current);
        std::vector<Expected> got;
        for (const TCreditAutoPayData& item : list) {
            got.push_back({item.CreditCode, item.PayGetudo, item.PayDate});
            EXPECT_EQ(item.AitetCode, 124);
        }
        EXPECT_EQ(got, c.expected);
        lines.SetFiltered(false);
        // The cases share one dataset and nothing is written to the book, so dropping the changes
        // gives the next case the four loaded lines again.
        lines.CancelUpdates();
    }
}

TEST_F(CreditAutoPayBook, RecomputingWritesOneRepaymentLinePerListedCardMonth)
{
    // Every line, as the card screen asks: the bonus line stays out.
    TCreditAutoPayList list = dm.MakeCreditAutoPayInfo(lines, true, {});
    ASSERT_EQ(list.size(), 2u);
    // An entry with an otherwise usable month and date; the rows expected below hold none for 125,
    // so it must be passed over.
    TCreditAutoPayData notACard;
    notACard.CreditCode = 125;
    notACard.AitetCode = 100;
    notACard.PayGetudo = month(5);
    notACard.PayDate = QDate(2030, 5, 10);
    list.push_back(notACard);

    // An empty list, handed over before a transaction is started, must simply return.
    dm.DoApplyCreditAutoPay({});
    dm.StartTransaction();
    dm.DoApplyCreditAutoPay(list);
    dm.Commit();
    // The repayment turns the purchase round: the card is now in KARICODE and account 124 in
    // KASICODE. The amounts are the month's sums for card 126, 1000 and 400, without the 2000
    // bonus or the 300 in cash.
    EXPECT_EQ(column(QStringLiteral("SELECT RECDATE || '|' || KARICODE || '|' || KASICODE || '|' || "
                                    "CAST(KINGAKU AS INTEGER) || '|' || CREDITGETUDO || '|' || UPDATEUSER "
                                    "FROM SIWAKE WHERE STYLE = 9 ORDER BY RECDATE")),
              (QVariantList{QStringLiteral("2030-05-10|126|124|1000|2030-05-01|tester"),
                            QStringLiteral("2030-06-10|126|124|400|2030-06-01|tester")}));
    // Each repayment line needs a key of its own.
    const QVariantList keys = column(QStringLiteral("SELECT IDENTKEY FROM SIWAKE WHERE STYLE = 9"));
    ASSERT_EQ(keys.size(), 2);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM GETUDO_UNIQUE WHERE KARICODE = 126 AND DELETED = FALSE"))
                  .toInt(),
              2);
}

class DayRowsBook : public OpenBookFixture {
protected:
    TDatMod::TDayRowParams diary(const QString& memo, const QString& note = QString())
    {
        // The callback runs later, inside the apply call, so it holds copies of both texts.
        return [this, memo, note](zk::db::Query& q) {
            q.param(QStringLiteral("PLAINMEMO")).setString(memo);
            // Without a note the parameter is left unset, and the test expects NULL in the column.
            if (!note.isEmpty()) q.param(QStringLiteral("IMAGENOTE")).setString(note);
            stamp(q);
        };
    }
    void stamp(zk::db::Query& q)
    {
        q.param(QStringLiteral("DELETED")).setBool(false);
        q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
        q.param(QStringLiteral("UPDATETIME")).setDateTime(dm.UpdateTime());
    }
};

TEST_F(DayRowsBook, ADeletedDayIsRevivedAndNothingOfAnEarlierDayStays)
{
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, PLAINMEMO, IMAGENOTE, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES ('2030-01-05', '古いメモ', '古い写真', TRUE, 'T', CURRENT_TIMESTAMP)"));
    dm.SetServerTime();
    dm.StartTransaction();
    // The row exists but is marked deleted: it must come back with the new memo and lose the old
    // note.
    dm.DiaryApplyUpdate(TUpdateKind::ukModify, QDate(2030, 1, 5), diary(QStringLiteral("新しいメモ")));
    dm.DiaryApplyUpdate(TUpdateKind::ukInsert, QDate(2030, 1, 6), diary(QStringLiteral("六日"), QStringLiteral("海")));
    // Follows a day that had a note, so a value left over from the call before would show up here.
    dm.DiaryApplyUpdate(TUpdateKind::ukInsert, QDate(2030, 1, 7), diary(QStringLiteral("七日")));
    // Deleting a day that has no row must neither fail nor create one.
    dm.DiaryApplyUpdate(TUpdateKind::ukDelete, QDate(2030, 1, 8), diary(QStringLiteral("八日")));
    dm.Commit();
    // COALESCE is needed because a NULL note would turn the whole joined text into NULL.
    EXPECT_EQ(column(QStringLiteral("SELECT RECDATE || '|' || CAST(PLAINMEMO AS VARCHAR(20)) || '|' || "
                                    "COALESCE(IMAGENOTE, '-') || '|' || DELETED || '|' || UPDATEUSER "
                                    "FROM DIARY ORDER BY RECDATE")),
              (QVariantList{QStringLiteral("2030-01-05|新しいメモ|-|FALSE|tester"),
                            QStringLiteral("2030-01-06|六日|海|FALSE|tester"),
                            QStringLiteral("2030-01-07|七日|-|FALSE|tester")}));

    const auto schedule = [this](const QString& title) {
        return [this, title](zk::db::Query& q) {
            q.param(QStringLiteral("TITLE")).setString(title);
            q.param(QStringLiteral("MARK")).setInt(mlHigh);
            stamp(q);
        };
    };
    dm.StartTransaction();
    dm.ScheduleApplyUpdate(TUpdateKind::ukInsert, QDate(2030, 1, 5), schedule(QStringLiteral("病院")));
    // Same day as the insert before it, so one row must remain, with the later title.
    dm.ScheduleApplyUpdate(TUpdateKind::ukModify, QDate(2030, 1, 5), schedule(QStringLiteral("歯医者")));
    dm.Commit();
    EXPECT_EQ(column(QStringLiteral("SELECT RECDATE || '|' || TITLE || '|' || MARK FROM SCHEDULE")),
              QVariantList{QStringLiteral("2030-01-05|歯医者|2")});
}

}  // namespace
