#pragma once
// A new book opened through the data module, with a few journal lines in
// May 2025 for the day totals, and a diary list over it.
#include "OpenBookFixture.h"

#include "CommonState.h"
#include "DiaryList.h"
#include "Transaction.h"

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <memory>

namespace zk::diarytest {

constexpr int kFood = 101;   // an expense category
constexpr int kHobby = 104;  // an expense category made special
constexpr int kWages = 118;  // an income category
constexpr int kCash = 100;   // an account
constexpr int kBank = 124;   // an account

inline void DiaryBookSql(const QString& file, const QString& text, const QVariantMap& params = {})
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(text);
    for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
    q.execute();
}

inline void DiaryLine(const QString& file, int dataNo, const QDate& date, int kari, int kasi, double amount,
                      bool reserved = false)
{
    DiaryBookSql(file,
                 QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED,"
                                " RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES"
                                " (:NO, :D, 1, :KARI, :KASI, :K, :R, 0, 2, 1, False, 1, 'tester', '2024-01-01 09:00:00')"),
                 {{"NO", dataNo}, {"D", date}, {"KARI", kari}, {"KASI", kasi}, {"K", amount}, {"R", reserved}});
}

inline bool MakeDiaryBook(const QString& file)
{
    if (!zk::test::CopyNewBook(file)) return false;
    DiaryBookSql(file, QStringLiteral("UPDATE HIMOKU SET TOKUBETU = True WHERE CODE = 104"));
    DiaryLine(file, 9001, QDate(2025, 5, 10), kFood, kCash, 3000);
    DiaryLine(file, 9002, QDate(2025, 5, 10), kHobby, kCash, 700);          // special
    DiaryLine(file, 9003, QDate(2025, 5, 10), kFood, kCash, 900, true);     // scheduled
    DiaryLine(file, 9004, QDate(2025, 5, 12), kFood, kCash, 500, true);     // scheduled alone on its day
    DiaryLine(file, 9005, QDate(2025, 5, 25), kBank, kWages, 250000);
    DiaryLine(file, 9006, QDate(2025, 5, 26), kCash, kBank, 10000);         // a transfer: no total
    return true;
}

// A page with bold text, a coloured word and a bullet line.
inline void FillStyledPage(QTextDocument& doc)
{
    doc.clear();
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("太字"), bold);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    c.insertText(QStringLiteral("赤い字"), red);
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    c.insertBlock();
    c.createList(bullets);
    c.insertText(QStringLiteral("箇条"), QTextCharFormat());
}

class DiaryBookFixture : public OpenBookFixture {
protected:
    void SetUp() override
    {
        OpenBookFixture::SetUp();
        if (HasFatalFailure()) return;
        CommonState().SetTokubetuShow(false);
        CommonState().SetIncludeReseved(false);
        list = std::make_unique<TDiaryList>(dm);
    }
    void TearDown() override
    {
        list.reset();
        OpenBookFixture::TearDown();
    }
    bool MakeBook(const QString& bookFile) override { return MakeDiaryBook(bookFile); }

    void LoadMonth(int year, int month, const QDate& current = {})
    {
        ASSERT_TRUE(list->Load(DiaryDays(drMonth, year, month, current), current.isValid() ? current : QDate(year, month, 1)));
    }
    // A column of a day's row in another connection; invalid when no row.
    QVariant DayValue(const char* table, const char* column, const QDate& day)
    {
        const QVariantList v = this->column(QStringLiteral("SELECT %1 FROM %2 WHERE RECDATE = :D").arg(QLatin1String(column), QLatin1String(table)),
                                            {{"D", day}});
        return v.isEmpty() ? QVariant() : (v.first().isNull() ? QVariant(QStringLiteral("<NULL>")) : v.first());
    }
    int DayRows(const char* table, const QDate& day)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RECDATE = :D").arg(QLatin1String(table)), {{"D", day}}).toInt();
    }

    std::unique_ptr<TDiaryList> list;
};

}  // namespace zk::diarytest
