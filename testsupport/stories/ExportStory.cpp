// Story 11: the 一覧 of a month written out through its 明細出力 menu, as
// CSV and as an .xlsx workbook, each through the file dialog; the files hold
// the month's lines.
#include "AccountBook.h"
#include "Cp932.h"
#include "XlsxProbe.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

// The 一覧's print button, 明細出力, the format, then the file's name typed
// into the file dialog (titled as the format), Return, and the message
// that it is saved.
void exportList(Program& app, const QString& format, const QString& file)
{
    app.clickAction(QStringLiteral("ActPrint"));
    app.clickMenu(QStringLiteral("明細出力"));
    app.clickMenu(format);
    app.waitWindow(format);
    app.fill(QStringLiteral("fileNameEdit"), file, format);
    app.key(QStringLiteral("Return"));
    app.waitWindowGone(format);
    app.answerMessage(QStringLiteral("保存しました。"), QStringLiteral("OK"));
    app.waitFor([&](const Screen& s) { return QFileInfo(file).size() > 0 && !s.modalWindow(); },
                QStringLiteral("%1 to write %2").arg(format, QFileInfo(file).fileName()));
}

// The CSV is written in the code page of Japanese spreadsheets.
QString readCsv(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return zk::Cp932::decode(f.readAll());
}

}  // namespace

TEST(Story11, TheMonthsListIsWrittenAsCsvAndXlsx)
{
    Story story(QStringLiteral("Story11-Export"));
    const QString csv = story.file(QStringLiteral("一覧.csv"));
    const QString xlsx = story.file(QStringLiteral("一覧.xlsx"));

    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
    OpenScreen(app, Screens::Itiran);
    app.waitFor([](const Screen& s) {
        const Widget* g = s.find(QStringLiteral("TFrameItiranA/GRMeisai"));
        return g && g->item(QStringLiteral("食パン"));
    }, QStringLiteral("the lines in the 一覧"));

    exportList(app, QStringLiteral("CSV出力(標準)"), csv);
    exportList(app, QStringLiteral("エクセル出力(xlsx)"), xlsx);
    story.shoot(QStringLiteral("written"));
    CloseAccountBook(app);
    for (const QString& f : {csv, xlsx}) QFile::copy(f, story.outputFolder() + u'/' + QFileInfo(f).fileName());

    // The CSV: a line of captions, then one record per line with the day as
    // the book writes it, the names and the amount.
    const QString text = readCsv(csv);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"日付\""))) << text.toStdString();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    QStringList records;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("牛乳")) || line.contains(QStringLiteral("食パン"))) records << line;
    ASSERT_EQ(records.size(), 2) << text.toStdString();
    for (const auto& [record, item, amount] :
         {std::tuple{records.at(0), QStringLiteral("牛乳"), QStringLiteral("198")},
          std::tuple{records.at(1), QStringLiteral("食パン"), QStringLiteral("250")}}) {
        EXPECT_TRUE(record.contains(item)) << record.toStdString();
        EXPECT_TRUE(record.contains(amount)) << record.toStdString();
        EXPECT_TRUE(record.contains(QStringLiteral("食費"))) << record.toStdString();
        EXPECT_TRUE(record.contains(QStringLiteral("現金"))) << record.toStdString();
        EXPECT_TRUE(record.startsWith(u'"' + today + u'"')) << record.toStdString();
    }

    // The workbook: a sheet whose cells name both lines and their amounts.
    const zk::test::XlsxProbe book(xlsx);
    ASSERT_TRUE(book.isValid());
    const QString cells = QString::fromUtf8(book.member(QStringLiteral("xl/sharedStrings.xml"))) + book.sheetXml(0);
    for (const QString& shown : {QStringLiteral("牛乳"), QStringLiteral("食パン"), QStringLiteral("食費"),
                                 QStringLiteral(">198<"), QStringLiteral(">250<")})
        EXPECT_TRUE(cells.contains(shown)) << shown.toStdString();
}
