// Story 12: the 一覧 screen's print preview printed to a PDF file through the
// print dialog; the PDF's text holds the typed lines.
#include "AccountBook.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

bool hasMenuBarEntry(const Screen& s, const QString& text)
{
    for (const Widget& w : s.widgets)
        if (w.cls == QStringLiteral("QMenuBar") && w.item(text)) return true;
    return false;
}

}  // namespace

TEST(Story12, TheListPrintedToAPdfHoldsTheLines)
{
    Story story(QStringLiteral("Story12-Print"));
    const QString pdf = story.file(QStringLiteral("一覧.pdf"));
    const QString printWindow = QStringLiteral("印刷");

    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
    OpenScreen(app, Screens::Itiran);
    app.waitFor([](const Screen& s) { return s.find(QStringLiteral("TFrameItiranA/GRMeisai")) &&
                                             s.find(QStringLiteral("TFrameItiranA/GRMeisai"))->item(QStringLiteral("食パン")); },
                QStringLiteral("the lines in the 一覧"));

    // The ribbon's 印刷 offers 印刷 and 明細出力; the preview has its own menu.
    app.clickAction(QStringLiteral("ActPrint"));
    app.clickMenu(QStringLiteral("印刷"));
    app.waitFor([](const Screen& s) { return hasMenuBarEntry(s, QStringLiteral("印刷実行")) ||
                                             hasMenuBarEntry(s, QStringLiteral("表示倍率")); },
                QStringLiteral("the print preview"));
    story.shoot(QStringLiteral("preview"));
    app.clickMenu(QStringLiteral("印刷"));
    app.clickMenu(QStringLiteral("印刷実行"));

    // With no printer installed the dialog offers the PDF file.
    app.waitWindow(printWindow);
    app.waitText(QStringLiteral("printers"), QStringLiteral("PDF ファイルに出力"), printWindow);
    app.fill(QStringLiteral("filename"), pdf, printWindow);
    story.shoot(QStringLiteral("print-dialog"));
    app.clickButton(QStringLiteral("印刷(P)"), printWindow);
    app.waitWindowGone(printWindow);
    // A finished print closes the preview.
    app.waitFor([&](const Screen& s) { return QFileInfo(pdf).size() > 0 && !hasMenuBarEntry(s, QStringLiteral("表示倍率")); },
                QStringLiteral("the PDF file and the preview closed"));
    app.waitWidget(QStringLiteral("TFrameItiranA/GRMeisai"));
    CloseAccountBook(app);
    QFile::copy(pdf, story.outputFolder() + QStringLiteral("/一覧.pdf"));  // for a reviewer, beside the pictures

    const QString text = QString::fromUtf8(story.run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf,
                                                                                   QStringLiteral("-")}));
    for (const QString& shown : {QStringLiteral("一覧"), QStringLiteral("牛乳"), QStringLiteral("198"),
                                 QStringLiteral("食パン"), QStringLiteral("250"), QStringLiteral("食費"),
                                 QStringLiteral("現金"), QDate::currentDate().toString(QStringLiteral("yy.MM.dd"))})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " not in:\n" << text.toStdString();
}
