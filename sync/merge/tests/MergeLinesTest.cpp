// The vouchers and journal lines of a merge: what the phone did, and what
// the PC book holds afterwards, read on a connection of its own.
#include "MergeFixture.h"

#include <QRegularExpression>

using namespace merge_test;
using zk::MsgButton;

namespace {

// The date of most phone entries here. The PC lines the cases start from lie in May 2024, so a
// check can pick out what came from the phone with RECDATE = '2025-01-09'.
const QDate kDay(2025, 1, 9);
// A card month is stored as the first day of the month: it goes into a purchase's PAYGETUDO and
// comes back as the repayment's CREDITGETUDO, 2025-02-01.
const QDate kCardMonth(2025, 2, 1);
constexpr int kVoucher = 5;   // the PC voucher the phone book was made with: lines 50 and 51
constexpr int kPcLine = 70;   // a single PC line, 101 paid from cash 100
constexpr int kCard = 126;    // a card with automatic repayment from account 124

// What both parameterised fixtures below share: the PC book with one extra line, a merge that
// answers every question with Yes, and the counts that merge asked about. The cases are plain
// lambdas outside the class and reach it through Ctx::fx, so what they call has to be public.
class MergeLinesBase : protected MergeFixture {
public:
    // A public way to pc(), which the protected base keeps from the case lambdas.
    BookFile book() const { return pc(); }
    // Reads journal lines as text, one row each with the fields joined by '|', in DATANO order.
    // The condition is pasted into the SQL as it stands. Checks pick fields by position: section 3
    // is the amount, 7 the RECEIPTNO, 8 the STYLE. In "2024-05-02|101|100|650|0|0|0|0|1|false"
    // section 3 is 650 and section 8 is 1. A field added in the middle would shift these positions
    // in every case.
    QStringList lines(const QString& where) const
    {
        return pc().rows(QStringLiteral("SELECT RECDATE, KARICODE, KASICODE, CAST(KINGAKU AS INTEGER), HINMEICODE, "
                                        "SHOPCODE, PERSONCODE, RECEIPTNO, STYLE, DELETED FROM SIWAKE WHERE ") +
                         where + QStringLiteral(" ORDER BY DATANO"));
    }

protected:
    void setUpLines()
    {
        // Must come first: the insert below needs the book that this sets up.
        setUpMerge();
        // The stamp of 2024-05-02 10:00 is older than anything the phone does in the cases, so a
        // phone change to this line wins unless the case restamps the PC's line.
        pc().sql(QStringLiteral(
            "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
            "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES "
            "(70, '2024-05-02', 1, 101, 100, 500, 1, 0, 0, 0, FALSE, 0, 1, 1, FALSE, 13, 'tester', '2024-05-02 10:00:00')"));
    }
    // Yes to the merge and to its counts; the counts asked, or "none".
    bool mergeAll(const TPhoneSimulator& phone)
    {
        // Every merge gets a time of its own, an hour after the one before: the first runs at
        // 2025-03-01 8:00. A case that calls mergeNow() in its edit has the final merge at 9:00.
        created = created.addSecs(3600);
        const bool ok = merge(phone, created.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")),
                              {MsgButton::Yes, MsgButton::Yes});
        // Set back for each merge, so that a merge that never asks about counts reads "none" and
        // not the numbers of an earlier one.
        counts = QStringLiteral("none");
        // Looks through the questions for the one that starts with the counts of added and changed
        // lines and turns it into text such as "4+0". If more than one matched, the last would
        // stay.
        for (const QString& q : prompt.asked)
            if (const auto m = QRegularExpression(QStringLiteral("^追加 (\\d+) 件、更新 (\\d+) 件")).match(q); m.hasMatch())
                counts = m.captured(1) + QStringLiteral("+") + m.captured(2);
        return ok;
    }
    QString pcValue(const QString& sql) const { return pc().value(sql).toString(); }

    // An hour before the first merge, because mergeAll() adds the hour before it uses the time.
    QDateTime created{QDate(2025, 3, 1), QTime(7, 0)};
    QString counts;
};

// What a case may use: the phone, the PC book, a merge before the one looked at.
struct Ctx {
    TPhoneSimulator& phone;
    MergeLinesBase* fx;
    // Runs the same mergeAll() as the final merge, on the same phone. A case calls it inside its
    // edit when it needs a merge already done; the counts of that merge are overwritten by the
    // final one.
    std::function<bool()> mergeNow;
    QVariantMap kept;  // values a case carries from its edit to its check
};

// One row of the table: edit prepares the phone and, where needed, the PC book; then the test
// merges once more, compares counts and calls check on the PC book. The counts are those of this
// last merge only.
struct LineCase {
    const char* what;
    std::function<void(Ctx&)> edit;
    // Only journal lines are counted. Headers, categories, names and computed repayments do not
    // show: a voucher deleted together with its two lines gives "0+2".
    const char* counts;  // "inserts+updates" asked, or "none" when nothing was taken
    std::function<void(Ctx&, const BookFile&)> check;
};

QString one(const BookFile& b, const QString& sql)
{
    return b.value(sql).toString();
}

// The position in this table becomes the test's name (case0, case1 and so on), so a row put in the
// middle renames all that follow. Append new cases to keep the names.
const LineCase kLineCases[] = {
    {"a new single line keeps its categories, item, shop and person through the maps",
     [](Ctx& c) {
         // The codes returned here are the phone's own. The PC may number the same entries
         // differently, so the check finds them by name and not by these values.
         const int cat = c.phone.AddCategory({QStringLiteral("おやつ")});
         const int item = c.phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("どら焼き")});
         const int shop = c.phone.AddName({QStringLiteral("SHOP"), QStringLiteral("和菓子屋")});
         const int person = c.phone.AddName({QStringLiteral("PERSON"), QStringLiteral("花子")});
         const int line = c.phone.AddLine(kDay, 1, cat, 100, 300);
         // AddLine takes categories and an amount but no item, shop or person, so these are
         // written into the row afterwards.
         c.phone.Sql(QStringLiteral("UPDATE SIWAKE SET HINMEICODE = :I, SHOPCODE = :S, PERSONCODE = :P WHERE DATANO = :N"),
                     {{QStringLiteral("I"), item}, {QStringLiteral("S"), shop}, {QStringLiteral("P"), person},
                      {QStringLiteral("N"), line}});
     },
     "1+0",
     [](Ctx& c, const BookFile& b) {
         const QString cat = one(b, QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'おやつ'"));
         const QString item = one(b, QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = 'どら焼き'"));
         const QString shop = one(b, QStringLiteral("SELECT CODE FROM SHOP WHERE NAME = '和菓子屋'"));
         const QString person = one(b, QStringLiteral("SELECT CODE FROM PERSON WHERE NAME = '花子'"));
         // Expects the PC's codes in every field: a phone code carried over unmapped would show
         // here unless both sides happened to give the same number.
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 300")),
                   QStringList{QStringLiteral("2025-01-09|%1|100|300|%2|%3|%4|0|1|false").arg(cat, item, shop, person)});
         // The item's use with both categories is recorded once.
         EXPECT_EQ(b.rows(QStringLiteral("SELECT HIMOKUCODE, KARI, UPDATEUSER FROM HIMOKU_HINMEILIST WHERE HINMEICODE = ") +
                          item + QStringLiteral(" ORDER BY 1")),
                   (QStringList{QStringLiteral("100|false|SYSTEM"), cat + QStringLiteral("|true|SYSTEM")}));
     }},
    {"a single line changed on the phone, later than the PC's",
     [](Ctx& c) { c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), kPcLine, QStringLiteral("KINGAKU"), 650); },
     "0+1",
     [](Ctx& c, const BookFile& b) {
         // Only the amount differs from the row setUpLines() inserted; date, categories and style
         // are as before.
         EXPECT_EQ(c.fx->lines(QStringLiteral("DATANO = 70")), QStringList{QStringLiteral("2024-05-02|101|100|650|0|0|0|0|1|false")});
         // A single line taken from the phone keeps the phone's user. Lines taken as part of a
         // voucher carry the merge's user instead, as the voucher case below checks.
         EXPECT_EQ(one(b, QStringLiteral("SELECT UPDATEUSER FROM SIWAKE WHERE DATANO = 70")), QStringLiteral("phone"));
     }},
    {"a phone line older than its PC counterpart",
     [](Ctx& c) {
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), kPcLine, QStringLiteral("KINGAKU"), 650);
         // The stamp in 2026 makes the PC's edit the later one, so its 700 must stand against the
         // phone's 650.
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE SET KINGAKU = 700, UPDATETIME = '2026-01-01 00:00:00' WHERE DATANO = 70"));
     },
     "none", [](Ctx& c, const BookFile&) { EXPECT_EQ(c.fx->lines(QStringLiteral("DATANO = 70")).value(0).section(u'|', 3, 3), QStringLiteral("700")); }},
    {"a phone line as old as its PC counterpart",
     [](Ctx& c) {
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), kPcLine, QStringLiteral("KINGAKU"), 650);
         // Reads back the stamp the phone gave its change, so the PC's line can get exactly the
         // same one. With equal stamps the PC wins: a phone line has to be strictly later to be
         // taken.
         const QDateTime t = c.phone.Value(QStringLiteral("SELECT UPDATETIME FROM SIWAKE WHERE DATANO = 70")).toDateTime();
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE SET KINGAKU = 700, UPDATETIME = :T WHERE DATANO = 70"), {{QStringLiteral("T"), t}});
     },
     "none", [](Ctx& c, const BookFile&) { EXPECT_EQ(c.fx->lines(QStringLiteral("DATANO = 70")).value(0).section(u'|', 3, 3), QStringLiteral("700")); }},
    {"a voucher changed on both sides, the phone later: its lines replace the PC's",
     [](Ctx& c) {
         // Stamped after the voucher was made but before the phone's change: both sides have
         // edited it, and the phone's edit is the later.
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE_HEADER SET BIKOU = 'PC', UPDATETIME = '2024-06-01 00:00:00' WHERE DATANO = 5"));
         c.phone.Change(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"), kVoucher, QStringLiteral("BIKOU"), QStringLiteral("スマホ"));
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), 50, QStringLiteral("KINGAKU"), 900);
         c.phone.Sql(QStringLiteral("DELETE FROM SIWAKE WHERE DATANO = 51"));
         c.phone.AddLine(kDay, 2, 101, 1, 40, kVoucher);
     },
     "1+2",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(one(b, QStringLiteral("SELECT BIKOU FROM SIWAKE_HEADER WHERE DATANO = 5")), QStringLiteral("スマホ"));
         EXPECT_EQ(c.fx->lines(QStringLiteral("RECEIPTNO = 5")),
                   (QStringList{QStringLiteral("2024-05-01|101|1|900|0|101|0|5|2|false"),
                                QStringLiteral("2024-05-01|101|1|1235|0|101|0|5|2|true"),
                                QStringLiteral("2025-01-09|101|1|40|0|0|0|5|2|false")}));
         // Changed and new lines carry the merge's user.
         EXPECT_EQ(b.rows(QStringLiteral("SELECT DISTINCT UPDATEUSER FROM SIWAKE WHERE RECEIPTNO = 5")), QStringList{QStringLiteral("tester")});
     }},
    {"a voucher changed on both sides at the same time: the PC's stays",
     [](Ctx& c) {
         c.phone.Change(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"), kVoucher, QStringLiteral("BIKOU"), QStringLiteral("スマホ"));
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), 50, QStringLiteral("KINGAKU"), 900);
         const QDateTime t = c.phone.Value(QStringLiteral("SELECT UPDATETIME FROM SIWAKE_HEADER WHERE DATANO = 5")).toDateTime();
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE_HEADER SET BIKOU = 'PC', UPDATETIME = :T WHERE DATANO = 5"), {{QStringLiteral("T"), t}});
     },
     "none",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(one(b, QStringLiteral("SELECT BIKOU FROM SIWAKE_HEADER WHERE DATANO = 5")), QStringLiteral("PC"));
         // 1235 is the amount from before the phone's change to 900.
         EXPECT_EQ(c.fx->lines(QStringLiteral("DATANO = 50")).value(0).section(u'|', 3, 3), QStringLiteral("1235"));
     }},
    {"a line of a voucher the PC changed later is taken by neither pass",
     [](Ctx& c) {
         c.phone.Change(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"), kVoucher, QStringLiteral("BIKOU"), QStringLiteral("スマホ"));
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), 50, QStringLiteral("KINGAKU"), 900);
         c.phone.AddLine(kDay, 1, 101, 100, 41, kVoucher);  // a new single line filed under the voucher
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE_HEADER SET BIKOU = 'PC', UPDATETIME = '2026-01-01 00:00:00' WHERE DATANO = 5"));
     },
     "none",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(one(b, QStringLiteral("SELECT BIKOU FROM SIWAKE_HEADER WHERE DATANO = 5")), QStringLiteral("PC"));
         EXPECT_EQ(c.fx->lines(QStringLiteral("RECEIPTNO = 5 OR KINGAKU = 41")).size(), 2);
     }},
    {"a voucher changed on the phone before the last merge is not looked at again",
     [](Ctx& c) {
         c.phone.Change(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"), kVoucher, QStringLiteral("BIKOU"), QStringLiteral("スマホ"));
         // This merge takes the phone's header. Its place in the edit matters: what follows
         // happens between two merges.
         ASSERT_TRUE(c.mergeNow());
         // The PC edits it afterwards, stamped with an earlier time than the phone's.
         c.fx->book().sql(QStringLiteral("UPDATE SIWAKE_HEADER SET BIKOU = 'PC', UPDATETIME = '2024-01-01 00:00:00' WHERE DATANO = 5"));
         // Gives the final merge one line to count. "1+0" then shows that it ran and took this
         // line and nothing of the voucher.
         c.phone.AddLine(kDay, 1, 101, 100, 42);
     },
     "1+0",
     [](Ctx& c, const BookFile& b) {
         // By stamps alone the phone's header would win over one of 2024-01-01. That the PC's text
         // stands shows the voucher was not compared a second time.
         EXPECT_EQ(one(b, QStringLiteral("SELECT BIKOU FROM SIWAKE_HEADER WHERE DATANO = 5")), QStringLiteral("PC"));
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 42")).size(), 1);
     }},
    {"a new phone voucher merged twice from the same revision",
     [](Ctx& c) {
         const int v = c.phone.AddVoucher(kDay, 101, 0);
         c.phone.AddLine(kDay, 2, 101, 100, 43, v);
         c.phone.AddLine(kDay, 2, 101, 100, 44, v);
         // Takes the voucher and both lines in. The phone is left unchanged, so the final merge
         // has to find nothing new.
         ASSERT_TRUE(c.mergeNow());
     },
     "none",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(one(b, QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE RECDATE = '2025-01-09'")), QStringLiteral("1"));
         // The PC gives the voucher a number of its own, and its lines must point to that number.
         // It is therefore read back and not taken from the phone.
         const QString no = one(b, QStringLiteral("SELECT DATANO FROM SIWAKE_HEADER WHERE RECDATE = '2025-01-09'"));
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU IN (43, 44)")),
                   (QStringList{QStringLiteral("2025-01-09|101|100|43|0|0|0|%1|2|false").arg(no),
                                QStringLiteral("2025-01-09|101|100|44|0|0|0|%1|2|false").arg(no)}));
     }},
    {"a voucher deleted on the phone",
     [](Ctx& c) {
         // Header and lines are flagged one after the other, the lines by their RECEIPTNO. Only
         // the two lines show in the counts.
         c.phone.SoftDelete(QStringLiteral("SIWAKE_HEADER"), QStringLiteral("DATANO"), kVoucher);
         c.phone.SoftDelete(QStringLiteral("SIWAKE"), QStringLiteral("RECEIPTNO"), kVoucher);
     },
     "0+2",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(one(b, QStringLiteral("SELECT DELETED FROM SIWAKE_HEADER WHERE DATANO = 5")), QStringLiteral("true"));
         EXPECT_EQ(b.rows(QStringLiteral("SELECT DISTINCT DELETED FROM SIWAKE WHERE RECEIPTNO = 5")), QStringList{QStringLiteral("true")});
     }},
    {"a style-2 line outside a taken-over voucher",
     [](Ctx& c) { c.phone.AddLine(kDay, 2, 101, 100, 45); },
     "none", [](Ctx& c, const BookFile&) { EXPECT_TRUE(c.fx->lines(QStringLiteral("KINGAKU = 45")).isEmpty()); }},
    {"the same book merged twice without a send-back: inserted lines are recognised",
     [](Ctx& c) {
         const int line = c.phone.AddLine(kDay, 1, 101, 100, 46);
         ASSERT_TRUE(c.mergeNow());
         // The first merge inserted this line with a key chosen by the PC. The change must find
         // that row again and turn 46 into 47; a second row would show as "1+0" and leave 46
         // behind.
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), line, QStringLiteral("KINGAKU"), 47);
     },
     "0+1",
     [](Ctx& c, const BookFile&) {
         EXPECT_TRUE(c.fx->lines(QStringLiteral("KINGAKU = 46")).isEmpty());
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 47")).size(), 1);
     }},
    {"entries made with the phone's clock set back after a merge: a line, a voucher, a scheduled line",
     [](Ctx& c) {
         c.phone.AddLine(kDay, 1, 101, 100, 81);
         ASSERT_TRUE(c.mergeNow());
         // Everything entered from here on is stamped earlier than the line already merged. A
         // merge that picked new entries by time alone would leave them out.
         c.phone.SetClock(c.phone.Clock().addDays(-2));
         c.phone.AddLine(kDay, 1, 101, 100, 82);
         const int v = c.phone.AddVoucher(kDay, 101, 0);
         c.phone.AddLine(kDay, 2, 101, 100, 83, v);
         c.phone.AddLine(kDay, 2, 101, 100, 84, v);
         // Scheduled lines (style 4) carry a group number in RECEIPTNO, one that no header has. It
         // is read after AddVoucher, so it lies above the new voucher's number and cannot be
         // mistaken for it.
         const int group = c.phone.Value(QStringLiteral("SELECT MAX(DATANO) + 1 FROM SIWAKE_HEADER")).toInt();
         c.phone.AddLine(QDate(2025, 2, 1), 4, 101, 100, 85, group);
     },
     "4+0",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU BETWEEN 81 AND 85")).size(), 5);
         EXPECT_EQ(one(b, QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE RECDATE = '2025-01-09'")), QStringLiteral("1"));
     }},
    {"an entry dated in the future does not keep later ordinary ones out",
     [](Ctx& c) {
         // The line of 86 is stamped in 2030 and merged. If the newest stamp seen became the limit
         // for later merges, the line of 87, stamped in January 2025, would never come in.
         c.phone.SetClock(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
         c.phone.AddLine(kDay, 1, 101, 100, 86);
         ASSERT_TRUE(c.mergeNow());
         c.phone.SetClock(QDateTime(QDate(2025, 1, 11), QTime(9, 0)));
         c.phone.AddLine(kDay, 1, 101, 100, 87);
     },
     "1+0",
     [](Ctx& c, const BookFile&) {
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 86")).size(), 1);
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 87")).size(), 1);
     }},
    {"a phone book without lines",
     [](Ctx& c) {
         // Taken before the merge and compared whole afterwards, every column included.
         c.kept.insert(QStringLiteral("before"), c.fx->book().rows(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO")));
         // The rows vanish without a DELETED flag. An empty phone table must not be read as a wish
         // to delete the PC's lines. The new category below leaves the phone something for the
         // merge to take.
         c.phone.Sql(QStringLiteral("DELETE FROM SIWAKE"));
         c.phone.AddCategory({QStringLiteral("おやつ")});
     },
     "none",
     [](Ctx& c, const BookFile& b) {
         EXPECT_EQ(b.rows(QStringLiteral("SELECT * FROM SIWAKE ORDER BY DATANO")), c.kept.value(QStringLiteral("before")).toStringList());
     }},
    {"scheduled lines of one phone group, new: one new group number",
     [](Ctx& c) {
         const int group = c.phone.Value(QStringLiteral("SELECT MAX(DATANO) + 1 FROM SIWAKE_HEADER")).toInt();
         c.phone.AddLine(QDate(2025, 2, 1), 4, 101, 100, 48, group);
         c.phone.AddLine(QDate(2025, 3, 1), 4, 101, 100, 48, group);
     },
     "2+0",
     [](Ctx& c, const BookFile& b) {
         const QStringList l = c.fx->lines(QStringLiteral("KINGAKU = 48"));
         // Fatal, because the next lines index l[0] and l[1].
         ASSERT_EQ(l.size(), 2);
         // Sections 7 to 8 are RECEIPTNO and STYLE together, so equal text means that both lines
         // ended in one group.
         EXPECT_EQ(l[0].section(u'|', 7, 8), l[1].section(u'|', 7, 8));
         // The PC's group number has to be a new one, above voucher 5, or the lines would hang on
         // an existing voucher.
         EXPECT_GT(l[0].section(u'|', 7, 7).toInt(), kVoucher);
         EXPECT_EQ(l[0].section(u'|', 8, 8), QStringLiteral("4"));
         // A group number is no voucher of the phone's.
         EXPECT_EQ(one(b, QStringLiteral("SELECT COUNT(*) FROM RELATION WHERE TABLE_NO = 1 AND PARENT_NO <> -1")), QStringLiteral("0"));
     }},
    {"a scheduled line changed after its group was merged",
     [](Ctx& c) {
         const int group = c.phone.Value(QStringLiteral("SELECT MAX(DATANO) + 1 FROM SIWAKE_HEADER")).toInt();
         const int line = c.phone.AddLine(QDate(2025, 2, 1), 4, 101, 100, 49, group);
         c.phone.AddLine(QDate(2025, 3, 1), 4, 101, 100, 49, group);
         ASSERT_TRUE(c.mergeNow());
         // Changes one of the group's two lines once the group is known to the PC. The final merge
         // has to update that row alone and keep the group at two lines.
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), line, QStringLiteral("KINGAKU"), 59);
     },
     "0+1",
     [](Ctx& c, const BookFile&) {
         // One row of 49 and one of 59. Three rows would mean that the changed line had been
         // inserted again.
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU IN (49, 59)")).size(), 2);
         EXPECT_EQ(c.fx->lines(QStringLiteral("KINGAKU = 59")).size(), 1);
     }},
    {"a card purchase recomputes that card month's automatic repayment",
     [](Ctx& c) {
         const int line = c.phone.AddLine(kDay, 1, 101, kCard, 3000);
         // AddLine does not set the card month. PAYGETUDO ties the purchase to the month whose
         // repayment has to be worked out.
         c.phone.Sql(QStringLiteral("UPDATE SIWAKE SET PAYGETUDO = :M, PAYKIND = 2 WHERE DATANO = :N"),
                     {{QStringLiteral("M"), kCardMonth}, {QStringLiteral("N"), line}});
     },
     "1+0",
     [](Ctx&, const BookFile& b) {
         // Style 9 marks the repayment the book computes itself: 3000 from account 124 to card 126
         // in that month. It is not part of the counts, which stay at "1+0" for the purchase.
         EXPECT_EQ(b.rows(QStringLiteral("SELECT KARICODE, KASICODE, CAST(KINGAKU AS INTEGER), CREDITGETUDO FROM SIWAKE "
                                         "WHERE STYLE = 9 AND DELETED = FALSE")),
                   QStringList{QStringLiteral("126|124|3000|2025-02-01")});
     }},
    {"a card account made on the phone in the same merge gets its repayment too",
     [](Ctx& c) {
         TPhoneSimulator::Category card{QStringLiteral("スマホカード"), 59, 52, 60, 124};
         // The phone's code for the card. The purchase below uses it, and the merge has to map it
         // before it can work out a repayment for the card on the PC.
         const int code = c.phone.AddCategory(card);
         // Switches automatic repayment on and gives the card its terms, which AddCategory leaves
         // out. The terms have to reach the PC in the same merge as the purchase, as the repayment
         // depends on them.
         c.phone.Sql(QStringLiteral("UPDATE HIMOKU SET AUTOPAY = TRUE, SIMEBI = 31, FURIKOMIBI = 10, CYCLE = 1, "
                                    "HOLIDAYSHIFT = 3, STARTDATE = '1980-01-01' WHERE CODE = :C"),
                     {{QStringLiteral("C"), code}});
         const int line = c.phone.AddLine(kDay, 1, 101, code, 2500);
         c.phone.Sql(QStringLiteral("UPDATE SIWAKE SET PAYGETUDO = :M, PAYKIND = 2 WHERE DATANO = :N"),
                     {{QStringLiteral("M"), kCardMonth}, {QStringLiteral("N"), line}});
     },
     "1+0",
     [](Ctx&, const BookFile& b) {
         // The repayment must carry the PC's code for the new card, so the code is looked up by
         // name.
         const QString code = one(b, QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'スマホカード'"));
         EXPECT_EQ(b.rows(QStringLiteral("SELECT KARICODE, KASICODE, CAST(KINGAKU AS INTEGER), CREDITGETUDO FROM SIWAKE "
                                         "WHERE STYLE = 9 AND DELETED = FALSE")),
                   QStringList{code + QStringLiteral("|124|2500|2025-02-01")});
     }},
    {"every pass takes the item, shop and person by name: a changed line, a voucher's line, a single line; a name "
     "the PC holds twice gives its lowest code, also when the phone writes it with a trailing blank",
     [](Ctx& c) {
         // The higher code goes in first, so "the lowest code" and "the first row stored" give
         // different answers and the check at 9000 can tell them apart.
         for (int code : {9001, 9000})
             c.fx->book().sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                                             "VALUES (:C, 'たい焼き', FALSE, FALSE, 'pc', '2025-01-05')"),
                              {{QStringLiteral("C"), code}});
         const int item = c.phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("たい焼き")});
         // The same name to the book: trailing blanks do not count.
         const int itemBlank = c.phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("たい焼き ")});
         const int shop = c.phone.AddName({QStringLiteral("SHOP"), QStringLiteral("鯛焼き屋")});
         const int person = c.phone.AddName({QStringLiteral("PERSON"), QStringLiteral("太郎")});
         // Writes all three codes in one go; 0 stands for none. It does not write UPDATETIME
         // itself.
         const auto names = [&](int line, int i, int s, int p) {
             c.phone.Sql(QStringLiteral("UPDATE SIWAKE SET HINMEICODE = :I, SHOPCODE = :S, PERSONCODE = :P WHERE DATANO = :N"),
                         {{QStringLiteral("I"), i}, {QStringLiteral("S"), s}, {QStringLiteral("P"), p},
                          {QStringLiteral("N"), line}});
         };
         names(kPcLine, item, shop, person);
         c.phone.Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), kPcLine, QStringLiteral("KINGAKU"), 651);
         const int v = c.phone.AddVoucher(kDay, 101, 0);
         names(c.phone.AddLine(kDay, 2, 101, 100, 652, v), itemBlank, 0, person);
         names(c.phone.AddLine(kDay, 1, 101, 100, 653), 0, shop, person);
     },
     "2+1",
     [](Ctx& c, const BookFile& b) {
         const QString item = one(b, QStringLiteral("SELECT MIN(CODE) FROM HINMEI WHERE NAME = 'たい焼き'"));
         EXPECT_EQ(item, QStringLiteral("9000"));
         const QString shop = one(b, QStringLiteral("SELECT CODE FROM SHOP WHERE NAME = '鯛焼き屋'"));
         const QString person = one(b, QStringLiteral("SELECT CODE FROM PERSON WHERE NAME = '太郎'"));
         // One row for each way a line gets in: 651 by update, 652 with its voucher, 653 as a
         // single line. 652 was given the name with the trailing blank and must still show item
         // 9000.
         EXPECT_EQ(b.rows(QStringLiteral("SELECT CAST(KINGAKU AS INTEGER), HINMEICODE, SHOPCODE, PERSONCODE FROM SIWAKE "
                                         "WHERE KINGAKU IN (651, 652, 653) ORDER BY KINGAKU")),
                   (QStringList{QStringLiteral("651|%1|%2|%3").arg(item, shop, person),
                                QStringLiteral("652|%1|0|%2").arg(item, person),
                                QStringLiteral("653|0|%1|%2").arg(shop, person)}));
     }},
    {"new receipts on the phone: each one's lines take the next free numbers, receipt after receipt",
     [](Ctx& c) { c.phone.AddReceipts(kDay, 3, 2, 101, 100); },
     "6+0",
     [](Ctx&, const BookFile& b) {
         // Line numbers in receipt order, none taken twice or skipped.
         const QStringList got = b.rows(QStringLiteral(
             "SELECT L.DATANO, L.RECEIPTNO FROM SIWAKE L JOIN SIWAKE_HEADER H ON H.DATANO = L.RECEIPTNO "
             "WHERE L.RECDATE = '2025-01-09' ORDER BY L.RECEIPTNO, L.DATANO"));
         // Fatal, because front() below needs a row. Three receipts of two lines each make six.
         ASSERT_EQ(got.size(), 6);
         const int first = got.front().section(u'|', 0, 0).toInt();
         EXPECT_GT(first, kPcLine);
         QStringList receipts;
         for (int i = 0; i < got.size(); ++i) {
             // The rows are sorted by receipt, then by line number. If the first is 80, they must
             // read 80 to 85: a gap, or numbers mixed between receipts, breaks the run.
             EXPECT_EQ(got[i].section(u'|', 0, 0).toInt(), first + i) << got.join(u' ').toStdString();
             receipts << got[i].section(u'|', 1, 1);
         }
         // Six rows must come down to three different receipt numbers, so no two receipts were
         // joined into one.
         receipts.removeDuplicates();
         EXPECT_EQ(receipts.size(), 3) << got.join(u' ').toStdString();
     }},
    {"many new lines at once, single and in receipts: each arrives with every value it had on the phone, under a "
     "mapping row of its own phone key",
     [](Ctx& c) {
         c.phone.AddReceipts(kDay, 2, 20, 101, 100);
         // 45 single lines in one block (a connection per line costs more
         // than the merge); values and NULLs that differ from line to line,
         // so that a value taken from the wrong line or column shows.
         const int first = c.phone.Value(QStringLiteral("SELECT COALESCE(MAX(DATANO), 0) + 1 FROM SIWAKE")).toInt();
         // K runs from 1000 to 1044. K = 1000 has quantity 1, rate 0.08, no note and a
         // RESERVEGETUDO of 2025-01-01; K = 1002 is dated two days later with quantity 3, no rate,
         // the note メモ1002 and no RESERVEGETUDO. Stamps are a second apart. The random IDENTKEY
         // starts at 1 and its upper bound still fits an INTEGER.
         c.phone.Block(QStringLiteral(
                           "EXECUTE BLOCK (D DATE = ?, T TIMESTAMP = ?, L INTEGER = ?) AS DECLARE N INTEGER = 0; "
                           "DECLARE K INTEGER; BEGIN WHILE (N < 45) DO BEGIN K = 1000 + N; "
                           "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                           "ZEIRITU, HINMEICODE, SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, STYLE, ORIGIN, "
                           "RESERVEGETUDO, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:L + :N, "
                           "DATEADD(MOD(:N, 5) DAY TO :D), 1, 101, 100, :K, :K - 999, MOD(:K, 2), "
                           "CASE WHEN MOD(:K, 4) = 0 THEN 0.08 END, 0, 0, 0, CASE WHEN MOD(:K, 3) = 0 THEN 'メモ' || :K END, "
                           "FALSE, 0, 1, 1, CASE WHEN MOD(:K, 5) = 0 THEN DATEADD(:K - 1000 DAY TO DATE '2025-01-01') END, "
                           "FALSE, CAST(RAND() * 2000000000 AS INTEGER) + 1, 'phone', DATEADD(:N SECOND TO :T)); "
                           "N = N + 1; END END"),
                       {kDay, QDateTime(QDate(2025, 1, 10), QTime(13, 0)), first});
     },
     "85+0",
     [](Ctx& c, const BookFile& b) {
         // The columns that must arrive unchanged. DATANO and RECEIPTNO are left out because the
         // PC gives its own numbers; user and time are left out because they differ between single
         // lines and receipts.
         const QString values = QStringLiteral(
             "L.RECDATE, L.GYONO, L.KARICODE, L.KASICODE, L.KINGAKU, L.QUANTITY, L.ZEIATUKAI, L.ZEIRITU, L.BIKOU, "
             "L.RESERVED, L.STYLE, L.ORIGIN, L.CREDITGETUDO, L.PAYGETUDO, L.PAYDATANO, L.PAYKIND, L.RESERVEGETUDO, "
             "L.FIXED, L.DELETED, L.IDENTKEY");
         // The single lines keep the phone's stamp; a receipt's lines get the
         // merge's and are told apart by their receipt's identity.
         const QString singles = QStringLiteral("SELECT %1, L.UPDATEUSER, L.UPDATETIME FROM SIWAKE L "
                                                "WHERE L.STYLE = 1 AND L.KINGAKU >= 1000")
                                     .arg(values);
         const QString receipts = QStringLiteral("SELECT %1, H.IDENTKEY FROM SIWAKE L JOIN SIWAKE_HEADER H "
                                                 "ON H.DATANO = L.RECEIPTNO WHERE L.STYLE = 2 AND L.RECDATE = '2025-01-09' "
                                                 "AND H.UPDATEUSER = 'phone'")
                                      .arg(values);
         // The phone's file is read directly and with the same SQL as the PC's, so the expected
         // values come from the data and not from a second copy in this test.
         const BookFile phoneBook(c.phone.File());
         for (const QString& sql : {singles, receipts}) {
             // Neither query orders its rows, so both lists are sorted before they are compared.
             QStringList want = phoneBook.rows(sql), got = b.rows(sql);
             want.sort();
             got.sort();
             // Pins the number of expected rows, 45 single lines or 2 times 20 receipt lines.
             // Without it, a condition that matched nothing on either side would pass as equal.
             EXPECT_EQ(want.size(), sql == singles ? 45 : 40);
             EXPECT_EQ(got, want);
         }
         // RECEIPTNO > 5 keeps the lines of the voucher both books had from the start out of the
         // list.
         QStringList phoneKeys = phoneBook.rows(QStringLiteral(
             "SELECT DATANO, IDENTKEY FROM SIWAKE WHERE (STYLE = 1 AND KINGAKU >= 1000) OR "
             "(STYLE = 2 AND RECDATE = '2025-01-09' AND RECEIPTNO > 5)"));
         // In the mapping rows with TABLE_NO = 2, CHILD_NO is the phone's line number and
         // PARENT_NO the PC's. The result must equal the phone's own pairs of number and identity,
         // so a swapped, missing or doubled mapping shows as a difference.
         QStringList mapped = b.rows(QStringLiteral(
             "SELECT R.CHILD_NO, L.IDENTKEY FROM SIWAKE L JOIN RELATION R ON R.PARENT_NO = L.DATANO AND R.TABLE_NO = 2 "
             "AND R.IDENTKEY = L.IDENTKEY "
             "WHERE (L.STYLE = 1 AND L.KINGAKU >= 1000) OR (L.STYLE = 2 AND L.RECDATE = '2025-01-09' AND L.RECEIPTNO > 5)"));
         phoneKeys.sort();
         mapped.sort();
         EXPECT_EQ(phoneKeys.size(), 85);
         EXPECT_EQ(mapped, phoneKeys);
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Failures then show the case's description where they would otherwise show raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.what;
}

class MergeLines : public ::testing::TestWithParam<LineCase>, protected MergeLinesBase {
protected:
    void SetUp() override { setUpLines(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(MergeLines, ThePcBookHoldsWhatThePhoneDid)
{
    const LineCase& k = GetParam();
    TPhoneSimulator phone = makePhone();
    // Read before the edit, so it lists the lines the PC had at the start. Each is looked for
    // again after the merge.
    const QStringList pcLinesBefore = pc().rows(QStringLiteral("SELECT DATANO FROM SIWAKE"));
    // The lambda holds the phone by reference and this fixture by pointer. Both outlive the
    // context, which does not leave this function.
    Ctx c{phone, this, [this, &phone] { return mergeAll(phone); }, {}};
    k.edit(c);
    // An ASSERT that fails inside an edit leaves only the lambda. Without this check the test
    // would go on and merge a half-prepared phone.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(mergeAll(phone));
    EXPECT_EQ(counts, QString::fromLatin1(k.counts));
    // Every phone line is in the book once at most (the fixture's two
    // voucher lines are alike and stay out); no PC line went missing.
    EXPECT_EQ(pcValue(QStringLiteral("SELECT COUNT(*) FROM (SELECT IDENTKEY, RECDATE, KINGAKU FROM SIWAKE WHERE STYLE <> 9 "
                                     "AND DATANO NOT IN (50, 51) GROUP BY 1, 2, 3 HAVING COUNT(*) > 1)")),
              QStringLiteral("0"));
    // A line that the merge deletes keeps its row with the DELETED flag, so each number must still
    // be found exactly once.
    for (const QString& key : pcLinesBefore)
        EXPECT_EQ(pcValue(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DATANO = ") + key), QStringLiteral("1")) << key.toStdString();
    k.check(c, pc());
}

// GoogleTest allows only letters, digits and underscores in a parameter name, so the index is used
// and not the description.
INSTANTIATE_TEST_SUITE_P(merge_lines, MergeLines, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& i) { return "case" + std::to_string(i.index); });

// ---------------------------------------------------------------------------
// What rolls a merge of lines back: the error is shown, the PC book stays.

namespace {

// An entry the merge cannot take. The edit also gets the PC book, as the locked month has to be
// prepared there.
struct LineError {
    const char* what;
    std::function<void(TPhoneSimulator&, const BookFile&)> edit;
    // Compared as the beginning of the last text shown, in UTF-8, so a message may go on with
    // details that are not listed here.
    const char* message;  // the start of the error shown
};

const LineError kLineErrors[] = {
    {"a voucher number above the mark that no voucher maps",
     [](TPhoneSimulator& p, const BookFile&) { p.AddLine(kDay, 1, 101, 100, 61, 99999); },
     "伝票の対応が見つかりません。（スマホ側の伝票番号: 99999）"},
    {"a category above the mark that no category maps",
     [](TPhoneSimulator& p, const BookFile&) {
         // The category is a real one on the phone, and the line is posted to it. The PC finds no
         // counterpart for it, and that must stop the merge and not lead to a line with a wrong or
         // empty category.
         const int group = p.AddCategory({QStringLiteral("グループ"), 2, 2, 50});
         p.AddLine(kDay, 1, group, 100, 62);
     },
     "費目の対応が見つかりません。"},
    {"a card month locked on the PC",
     [](TPhoneSimulator& p, const BookFile& pcBook) {
         // A repayment of the card month that is already there with FIXED set. The purchase below
         // is valid in itself; it fails because the merge has to recompute this month and meets
         // the locked row.
         pcBook.sql(QStringLiteral(
             "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, HINMEICODE, SHOPCODE, "
             "PERSONCODE, RESERVED, RECEIPTNO, STYLE, ORIGIN, CREDITGETUDO, PAYKIND, FIXED, DELETED, IDENTKEY, UPDATEUSER, "
             "UPDATETIME) VALUES (71, '2025-02-10', 1, 126, 124, 100, 1, 6, 0, 0, FALSE, 0, 9, 1, :M, 2, TRUE, FALSE, 14, "
             "'tester', '2024-05-02 10:00:00')"),
             {{QStringLiteral("M"), kCardMonth}});
         const int line = p.AddLine(kDay, 1, 101, kCard, 3000);
         p.Sql(QStringLiteral("UPDATE SIWAKE SET PAYGETUDO = :M, PAYKIND = 2 WHERE DATANO = :N"),
               {{QStringLiteral("M"), kCardMonth}, {QStringLiteral("N"), line}});
     },
     "ロックされたデータを変更しようとしました。"},
};

void PrintTo(const LineError& c, std::ostream* os)
{
    *os << c.what;
}

class MergeLinesError : public ::testing::TestWithParam<LineError>, protected MergeLinesBase {
protected:
    void SetUp() override { setUpLines(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

// Runs each entry of kLineErrors together with good data and expects the merge to fail, to show
// the error, and to leave nothing of the good data in the PC book.
TEST_P(MergeLinesError, RollsTheWholeMergeBackWithTheErrorShown)
{
    TPhoneSimulator phone = makePhone();
    // A category and a line that would merge without trouble. With them there is something to roll
    // back, and a merge that kept the part before the error would be noticed.
    phone.AddCategory({QStringLiteral("おやつ")});
    phone.AddLine(kDay, 1, 101, 100, 63);
    GetParam().edit(phone, pc());
    // Taken after the edit, because the edit may itself write to the PC book.
    const QStringList before = bookState(pc());
    EXPECT_FALSE(mergeAll(phone));
    // The error comes before the counts question, so the user is never asked to confirm a merge
    // that cannot go through.
    EXPECT_EQ(counts, QStringLiteral("none"));
    // The error has to be the last thing shown, with no further question after it.
    EXPECT_TRUE(prompt.asked.last().startsWith(QString::fromUtf8(GetParam().message))) << prompt.asked.last().toStdString();
    EXPECT_EQ(bookState(pc()), before);
}

INSTANTIATE_TEST_SUITE_P(merge_lines, MergeLinesError, ::testing::ValuesIn(kLineErrors),
                         [](const ::testing::TestParamInfo<LineError>& i) { return "case" + std::to_string(i.index); });
