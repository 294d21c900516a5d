// Story 11: the month's lines written out from every screen that offers an
// export of what it shows, as .xlsx workbooks and as CSV, each through the
// screen's print button and the file dialog, and the book's lines through
// 管理's export as delimited text: the files hold what the book holds and
// what the screens show. Then the 一覧's CSV is read back through 管理's
// delimited import into the book.
//
// One program start serves every export and the import: each step is a few
// clicks, a start is the dear part.
#include "AccountBook.h"
#include "Cp932.h"
#include "XlsxProbe.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

using Rows = QList<QStringList>;

// The message every written file is named in; the main window's export
// menu says the same without the name.
const QString Saved = QStringLiteral("保存しました。");

// The file dialog that comes up: its name typed, Return, and the message
// that the file is saved; waits until the file is there and nothing is modal.
void saveThroughFileDialog(Program& app, const QString& file)
{
    const Widget edit = app.waitWidget(QStringLiteral("fileNameEdit"));
    app.fill(QStringLiteral("fileNameEdit"), file, edit.window);
    app.key(QStringLiteral("Return"));
    app.waitWindowGone(edit.window);
    app.answerMessage(Saved, QStringLiteral("OK"));
    app.waitFor([&](const Screen& s) { return QFileInfo(file).size() > 0 && !s.modalWindow(); },
                QStringLiteral("the export to write %1").arg(QFileInfo(file).fileName()));
    QFile::copy(file, app.story().outputFolder() + u'/' + QFileInfo(file).fileName());
}

// The screen's print button, then the entries of its menu (a sub-menu's
// entry after its parent's), then the file dialog.
void exportFromPrintMenu(Program& app, const QStringList& entries, const QString& file)
{
    app.clickAction(QStringLiteral("ActPrint"));
    for (const QString& e : entries) app.clickMenu(e);
    saveThroughFileDialog(app, file);
}

// A CSV's records, split on the commas between quoted fields. The file is
// written in the code page of Japanese spreadsheets.
Rows csvRows(const QString& file)
{
    QFile f(file);
    Rows rows;
    if (!f.open(QIODevice::ReadOnly)) return rows;
    const QString text = zk::Cp932::decode(f.readAll());
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts)) {
        QStringList fields = line.mid(1, line.size() - 2).split(QStringLiteral("\",\""));
        rows << fields;
    }
    return rows;
}

// The first sheet of a workbook as rows of cell texts (empty where a row
// has no cell), as a reader of the file sees them.
Rows sheetRows(const QString& file)
{
    const zk::test::XlsxProbe book(file);
    Rows rows;
    if (!book.isValid()) return rows;
    QXmlStreamReader x(book.sheetXml(0));
    static const QRegularExpression ref(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"c") continue;
        const QString r = x.attributes().value(QLatin1String("r")).toString();
        const auto m = ref.match(r);
        if (!m.hasMatch()) continue;
        int col = 0;
        for (QChar c : m.captured(1)) col = col * 26 + (c.unicode() - u'A' + 1);
        const int row = m.captured(2).toInt();
        while (rows.size() < row) rows.append(QStringList());
        QStringList& line = rows[row - 1];
        while (line.size() < col) line.append(QString());
        line[col - 1] = book.cell(0, r).value;
    }
    return rows;
}

QString dump(const Rows& rows)
{
    QString out;
    for (const QStringList& r : rows) out += r.join(u'|') + u'\n';
    return out;
}

// The cell `offset` columns right of the first cell showing `label` (a
// table's row title); "(no label)" when none does.
QString rightOf(const Rows& rows, const QString& label, int offset = 1)
{
    for (const QStringList& r : rows) {
        const qsizetype at = r.indexOf(label);
        if (at >= 0) return r.value(at + offset);
    }
    return QStringLiteral("(no %1)").arg(label);
}

// The cell of the row titled `label` (first column) under the column that
// a row titles `caption`.
QString under(const Rows& rows, const QString& label, const QString& caption)
{
    qsizetype col = -1;
    for (const QStringList& r : rows)
        if ((col = r.indexOf(caption)) >= 0) break;
    for (const QStringList& r : rows)
        if (r.value(0) == label) return r.value(col);
    return QStringLiteral("(no %1 / %2)").arg(label, caption);
}

// An exported list against the grid it was written from: the first record
// holds the captions of the grid's columns (trimmed; every column in view
// is there), every further record the texts that grid shows in its rows
// whose first exported column is filled, in the grid's order. Columns
// scrolled out of view are not compared; amounts are compared without their
// thousands separators (a workbook holds numbers). `titles` gives the
// grid's caption of a column that the file titles otherwise.
void expectAsShown(const Rows& exported, const Widget& grid, const QHash<QString, QString>& titles = {})
{
    ASSERT_FALSE(exported.isEmpty());
    QStringList captions;
    for (const QString& caption : exported.front()) captions << titles.value(caption.trimmed(), caption.trimmed());
    QStringList inView;
    for (const Item& i : grid.items)
        if (i.row >= 0 && !inView.contains(i.title.trimmed())) inView << i.title.trimmed();
    for (const QString& column : inView)
        EXPECT_TRUE(captions.contains(column)) << column.toStdString() << " not in " << captions.join(u'|').toStdString();
    static const QRegularExpression amount(QStringLiteral("^-?[0-9,]+$"));
    const auto plain = [](QString t) { return amount.match(t).hasMatch() ? t.remove(u',') : t; };
    std::vector<int> rows;
    for (const Item& i : grid.items)
        if (i.row >= 0 && std::find(rows.begin(), rows.end(), i.row) == rows.end()) rows.push_back(i.row);
    std::sort(rows.begin(), rows.end());
    Rows shown, written;
    for (int row : rows) {
        QStringList line;
        for (const QString& caption : captions)
            if (inView.contains(caption))
                for (const Item* c : grid.rowItems(row))
                    if (c->title.trimmed() == caption) line << plain(c->text);
        if (!line.value(0).isEmpty()) shown << line;
    }
    for (const QStringList& record : exported.mid(1)) {
        QStringList line;
        for (int c = 0; c < captions.size(); ++c)
            if (inView.contains(captions[c])) line << plain(record.value(c));
        written << line;
    }
    EXPECT_EQ(dump(written), dump(shown)) << "captions: " << captions.join(u'|').toStdString();
}

// The grid `name` once it lists a row showing `text`.
Widget gridShowing(Program& app, const QString& name, const QString& text)
{
    const Screen s = app.waitFor(
        [&](const Screen& s) {
            const Widget* g = s.find(name);
            return g && g->item(text);
        },
        QStringLiteral("%1 to show %2").arg(name, text));
    return *s.find(name);
}

// The import window's pick of a field for the column of the file in row
// `row` of its list (the list's boxes top to bottom).
void pickField(Program& app, int row, const QString& field)
{
    const QString window = QStringLiteral("インポート");
    const Screen s = app.screen();
    std::vector<const Widget*> picks;
    for (const Widget& w : s.widgets)
        if (w.window == window && w.cls == QStringLiteral("QComboBox") &&
            w.path == QStringLiteral("qt_scrollarea_viewport"))
            picks.push_back(&w);
    std::sort(picks.begin(), picks.end(), [](const Widget* a, const Widget* b) { return a->rect.y() < b->rect.y(); });
    ASSERT_GT(picks.size(), size_t(row)) << s.describe().toStdString();
    app.choose(*picks[size_t(row)], field);
}

// The book's live lines as "date category account item amount rate", sorted.
QStringList bookLines(const Story& story)
{
    QStringList out;
    for (const QVariantList& r : story.book().rows(QStringLiteral(
             "select S.RECDATE, K.NAME, A.NAME, H.NAME, S.KINGAKU, S.ZEIRITU from SIWAKE S "
             "join HIMOKU K on K.CODE = S.KARICODE join HIMOKU A on A.CODE = S.KASICODE "
             "join HINMEI H on H.CODE = S.HINMEICODE where S.DELETED = false")))
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(r.at(0).toDate().toString(Qt::ISODate), r.at(1).toString(), r.at(2).toString(),
                        r.at(3).toString(), QString::number(r.at(4).toLongLong()), QString::number(r.at(5).toInt()));
    out.sort();
    return out;
}

}  // namespace

TEST(Story11, EveryScreensExportHoldsTheMonthAndTheListsCsvImportsBack)
{
    Story story(QStringLiteral("Story11-Export"));
    auto file = [&](const QString& name) { return story.file(name); };
    const QDate today = QDate::currentDate();
    const QString month = QStringLiteral("%1月").arg(today.month());

    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);
    TypeDirectLines(app, {{QStringLiteral("牛乳"), QStringLiteral("198")}, {QStringLiteral("食パン"), QStringLiteral("250")}});
    ChooseCategory(app, QStringLiteral("日用品"));
    TypeDirectLines(app, {{QStringLiteral("洗剤"), QStringLiteral("398")}});
    const QString d = today.toString(Qt::ISODate);
    const QStringList typed = {d + QStringLiteral(" 日用品 現金 洗剤 398 10"), d + QStringLiteral(" 食費 現金 牛乳 198 10"),
                               d + QStringLiteral(" 食費 現金 食パン 250 10")};

    // 支出: the month's table by day, the lines shown (the day's 日用品),
    // the same lines through 明細出力.
    exportFromPrintMenu(app, {QStringLiteral("表をエクセルへ")}, file(QStringLiteral("支出表.xlsx")));
    exportFromPrintMenu(app, {QStringLiteral("明細をエクセルへ")}, file(QStringLiteral("支出明細.xlsx")));
    exportFromPrintMenu(app, {QStringLiteral("明細出力"), QStringLiteral("CSV出力(標準)")}, file(QStringLiteral("支出明細.csv")));
    {
        SCOPED_TRACE("支出");
        const Rows table = sheetRows(file(QStringLiteral("支出表.xlsx")));
        const QString day = QStringLiteral("%1/%2").arg(today.month()).arg(today.day());
        for (const auto& [label, sum] : {std::pair{QStringLiteral("食費"), QStringLiteral("448")},
                                         std::pair{QStringLiteral("日用品"), QStringLiteral("398")},
                                         std::pair{QStringLiteral("支出 合計"), QStringLiteral("846")}}) {
            EXPECT_EQ(under(table, label, QStringLiteral("費目合計")), sum) << label.toStdString() << '\n' << dump(table).toStdString();
            EXPECT_EQ(under(table, label, day), sum) << label.toStdString();
        }
        const Widget grid = gridShowing(app, Screens::Deru.frame + QStringLiteral("/GRMeisai"), QStringLiteral("洗剤"));
        const Rows lines = sheetRows(file(QStringLiteral("支出明細.xlsx")));
        expectAsShown(lines, grid);
        EXPECT_EQ(lines.size(), 2) << dump(lines).toStdString();
        expectAsShown(csvRows(file(QStringLiteral("支出明細.csv"))), grid);
    }
    // The exports of the lines saved the open line first.
    ASSERT_EQ(bookLines(story), typed);

    // 一覧: every line of the month, the day as the book writes it.
    OpenScreen(app, Screens::Itiran);
    gridShowing(app, Screens::Itiran.frame + QStringLiteral("/GRMeisai"), QStringLiteral("洗剤"));
    const QString listCsv = file(QStringLiteral("一覧.csv"));
    exportFromPrintMenu(app, {QStringLiteral("明細出力"), QStringLiteral("CSV出力(標準)")}, listCsv);
    exportFromPrintMenu(app, {QStringLiteral("明細出力"), QStringLiteral("エクセル出力(xlsx)")}, file(QStringLiteral("一覧.xlsx")));
    {
        SCOPED_TRACE("一覧");
        const Rows csv = csvRows(listCsv);
        ASSERT_EQ(csv.size(), 4) << dump(csv).toStdString();
        const QStringList head = csv.front();
        const qsizetype date = head.indexOf(QStringLiteral("日付")), kari = head.indexOf(QStringLiteral("入金先")),
                        kasi = head.indexOf(QStringLiteral("出金元")), item = head.indexOf(QStringLiteral("品名")),
                        amount = head.indexOf(QStringLiteral("金額"));
        ASSERT_TRUE(date >= 0 && kari >= 0 && kasi >= 0 && item >= 0 && amount >= 0) << head.join(u'|').toStdString();
        QStringList records;
        for (const QStringList& r : csv.mid(1))
            records << QStringLiteral("%1 %2 %3 %4 %5").arg(r.value(date), r.value(kari), r.value(kasi), r.value(item), r.value(amount));
        records.sort();
        const QString day = today.toString(QStringLiteral("yyyy/MM/dd"));
        EXPECT_EQ(records, (QStringList{day + QStringLiteral(" 日用品 現金 洗剤 398"), day + QStringLiteral(" 食費 現金 牛乳 198"),
                                        day + QStringLiteral(" 食費 現金 食パン 250")}));
        // The workbook: the same columns; the day a date cell, the amount a number.
        const Rows book = sheetRows(file(QStringLiteral("一覧.xlsx")));
        ASSERT_EQ(book.size(), 4) << dump(book).toStdString();
        EXPECT_EQ(book.front(), head);
        QStringList cells;
        for (const QStringList& r : book.mid(1))
            cells << QStringLiteral("%1 %2 %3 %4 %5").arg(r.value(date), r.value(kari), r.value(kasi), r.value(item), r.value(amount));
        cells.sort();
        const QString serial = QString::number(QDate(1899, 12, 30).daysTo(today));
        EXPECT_EQ(cells, (QStringList{serial + QStringLiteral(" 日用品 現金 洗剤 398"), serial + QStringLiteral(" 食費 現金 牛乳 198"),
                                      serial + QStringLiteral(" 食費 現金 食パン 250")}));
    }

    // 集計表: the year's table, this month's column and the year's sums.
    OpenScreen(app, Screens::NenSyusi);
    exportFromPrintMenu(app, {QStringLiteral("表をエクセルへ")}, file(QStringLiteral("集計表.xlsx")));
    {
        SCOPED_TRACE("集計表");
        const Rows table = sheetRows(file(QStringLiteral("集計表.xlsx")));
        for (const auto& [label, sum] : {std::pair{QStringLiteral("食費"), QStringLiteral("448")},
                                         std::pair{QStringLiteral("日用品"), QStringLiteral("398")},
                                         std::pair{QStringLiteral("支出 合計"), QStringLiteral("846")},
                                         std::pair{QStringLiteral("収　支"), QStringLiteral("-846")}}) {
            EXPECT_EQ(under(table, label, month), sum) << label.toStdString() << '\n' << dump(table).toStdString();
            EXPECT_EQ(under(table, label, QStringLiteral("費目合計")), sum) << label.toStdString();
        }
    }

    // 通帳: the assets on today, and 現金's lines with their balances.
    OpenScreen(app, Screens::Tutyo);
    const Widget passbook = gridShowing(app, QStringLiteral("GRVMeisai"), QStringLiteral("洗剤"));
    exportFromPrintMenu(app, {QStringLiteral("表をエクセルへ")}, file(QStringLiteral("通帳表.xlsx")));
    exportFromPrintMenu(app, {QStringLiteral("明細をエクセルへ")}, file(QStringLiteral("通帳明細.xlsx")));
    {
        SCOPED_TRACE("通帳");
        const Rows table = sheetRows(file(QStringLiteral("通帳表.xlsx")));
        ASSERT_FALSE(table.isEmpty());
        EXPECT_EQ(table.front().value(0), today.toString(QStringLiteral("yyyy年M月d日現在　　-846 円"))) << dump(table).toStdString();
        EXPECT_EQ(rightOf(table, QStringLiteral("現金")), QStringLiteral("-846"));
        const Rows lines = sheetRows(file(QStringLiteral("通帳明細.xlsx")));
        // The file titles the balance 残額, the screen 残高.
        expectAsShown(lines, passbook, {{QStringLiteral("残額"), QStringLiteral("残高")}});
        EXPECT_EQ(rightOf(lines, QStringLiteral("洗剤"), 4), QStringLiteral("-846")) << dump(lines).toStdString();
    }

    // 予算: no budget, the month's spending as 実績.
    OpenScreen(app, Screens::Yosan);
    exportFromPrintMenu(app, {QStringLiteral("表をエクセルへ")}, file(QStringLiteral("予算表.xlsx")));
    {
        SCOPED_TRACE("予算");
        const Rows table = sheetRows(file(QStringLiteral("予算表.xlsx")));
        EXPECT_EQ(rightOf(table, QStringLiteral("実　績"), 2), QStringLiteral("846")) << dump(table).toStdString();
        EXPECT_EQ(rightOf(table, QStringLiteral("食費"), 2), QStringLiteral("448"));
        EXPECT_EQ(rightOf(table, QStringLiteral("日用品"), 2), QStringLiteral("398"));
    }

    // 抽出 by the item name: the one line found, as the list shows it.
    OpenScreen(app, Screens::TyuSyutu);
    app.fill(QStringLiteral("CmbDeruHinmei"), QStringLiteral("牛乳"));
    app.waitText(QStringLiteral("CmbDeruHinmei"), QStringLiteral("牛乳"));
    app.click(QStringLiteral("FrBtnExecute"));
    app.waitFor([&](const Screen& s) {
        const Widget* l = s.labelled(QStringLiteral("支出合計"));
        return l && l->text == QStringLiteral("198");
    }, QStringLiteral("抽出 with one line"));
    const Widget found = gridShowing(app, QStringLiteral("GRMeisaiDeru"), QStringLiteral("牛乳"));
    exportFromPrintMenu(app, {QStringLiteral("支出をエクセルへ")}, file(QStringLiteral("抽出.xlsx")));
    exportFromPrintMenu(app, {QStringLiteral("支出明細出力"), QStringLiteral("CSV出力(標準)")}, file(QStringLiteral("抽出.csv")));
    {
        SCOPED_TRACE("抽出");
        for (const QString& f : {file(QStringLiteral("抽出.xlsx")), file(QStringLiteral("抽出.csv"))}) {
            const Rows lines = f.endsWith(QStringLiteral(".csv")) ? csvRows(f) : sheetRows(f);
            expectAsShown(lines, found);
            EXPECT_EQ(lines.size(), 2) << dump(lines).toStdString();
        }
    }

    // Each workbook an エクセルへ wrote was handed to the desktop to open.
    QStringList opened;
    for (const QString& url : story.openedFiles()) opened << QFileInfo(QUrl(url).toLocalFile()).fileName();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("支出表.xlsx"), QStringLiteral("支出明細.xlsx"), QStringLiteral("集計表.xlsx"),
                                   QStringLiteral("通帳表.xlsx"), QStringLiteral("通帳明細.xlsx"), QStringLiteral("予算表.xlsx"),
                                   QStringLiteral("抽出.xlsx")}));
    story.shoot(QStringLiteral("written"));

    // 管理 → インポート・エクスポート → エクスポート, その他の形式: the book's
    // lines as delimited text.
    OpenScreen(app, Screens::Kanri);
    const QString imExport = QStringLiteral("インポート・エクスポート");
    const QString bookCsv = file(QStringLiteral("家計簿.csv"));
    app.click(QStringLiteral("FrBtnImExport"));
    app.waitWindow(imExport);
    app.clickButton(QStringLiteral("その他の形式"), imExport);
    app.clickButton(QStringLiteral("出力実行"), imExport);
    {
        const Widget edit = app.waitWidget(QStringLiteral("fileNameEdit"));
        app.fill(QStringLiteral("fileNameEdit"), bookCsv, edit.window);
        app.key(QStringLiteral("Return"));
        app.answerMessage(QStringLiteral("3 レコード　出力しました。"), QStringLiteral("OK"));
        app.waitWindowGone(imExport);
        QFile::copy(bookCsv, story.outputFolder() + QStringLiteral("/家計簿.csv"));
        SCOPED_TRACE("管理のエクスポート");
        const Rows csv = csvRows(bookCsv);
        ASSERT_EQ(csv.size(), 4) << dump(csv).toStdString();
        QStringList head;
        for (const QString& c : csv.front()) head << c.trimmed();
        QStringList records;
        for (const QStringList& r : csv.mid(1)) {
            QStringList line;
            for (const char* c : {"日付", "入金先", "出金元", "品名", "金額", "税率"})
                line << r.value(head.indexOf(QString::fromUtf8(c)), QStringLiteral("(no %1)").arg(QString::fromUtf8(c)));
            records << line.join(u' ');
        }
        records.sort();
        const QString day = today.toString(QStringLiteral("yyyy/MM/dd"));
        EXPECT_EQ(records, (QStringList{day + QStringLiteral(" 日用品 現金 洗剤 398 10"), day + QStringLiteral(" 食費 現金 牛乳 198 10"),
                                        day + QStringLiteral(" 食費 現金 食パン 250 10")}));
    }

    // 管理 → インポート・エクスポート → インポート, その他の形式: the 一覧's CSV,
    // its first line the names, the columns given their fields.
    app.click(QStringLiteral("FrBtnImExport"));
    app.waitWindow(imExport);
    app.clickItem(QStringLiteral("qt_tabwidget_tabbar"), QStringLiteral("インポート"), imExport);
    app.clickButton(QStringLiteral("その他の形式"), imExport);
    app.clickButton(QStringLiteral("入力実行"), imExport);
    const Widget open = app.waitWidget(QStringLiteral("fileNameEdit"));
    app.fill(QStringLiteral("fileNameEdit"), listCsv, open.window);
    app.key(QStringLiteral("Return"));
    const QString import = QStringLiteral("インポート");
    app.waitWindow(import);
    app.clickButton(QStringLiteral("あり"), import);
    app.waitFor([&](const Screen& s) {
        for (const Widget& w : s.widgets)
            if (w.window == import && w.cls == QStringLiteral("QTableWidget") && w.item(QStringLiteral("品名"))) return true;
        return false;
    }, QStringLiteral("the file's names in the import's list"));
    // The 一覧's columns: 日付, 入金先, 出金元, 品名, 金額, 税扱, 税率, ...
    const char* const fields[] = {"日付", "入金先(借方)", "出金元(貸方)", "品名", "金額", nullptr, "税率"};
    for (int row = 0; row < int(std::size(fields)); ++row)
        if (fields[row]) pickField(app, row, QString::fromUtf8(fields[row]));
    story.shoot(QStringLiteral("import-fields"));
    app.clickButton(QStringLiteral("次へ"), import);
    app.waitFor([](const Screen& s) { return s.withText(QStringLiteral("このデータでよろしかった次へ")); },
                QStringLiteral("the file's rows read"));
    app.clickButton(QStringLiteral("次へ"), import);
    // The expense categories' tax handling: as the book has it.
    app.clickButton(QStringLiteral("OK"), QStringLiteral("消費税設定"));
    app.waitFor([](const Screen& s) { return s.withText(QStringLiteral("このデータでよろしかったら保存してください。")); },
                QStringLiteral("the converted lines"));
    story.shoot(QStringLiteral("import-lines"));
    app.clickButton(QStringLiteral("保存する"), import);
    app.answerMessage(QStringLiteral("3 行のデータをインポートしました。"), QStringLiteral("OK"));
    app.waitFor([](const Screen& s) { return !s.modalWindow(); }, QStringLiteral("the import to end"));
    story.shoot(QStringLiteral("imported"));

    // The book holds every line twice: as typed and as read back.
    QStringList twice = typed + typed;
    twice.sort();
    EXPECT_EQ(bookLines(story), twice);

    // クレジット調整: a purchase of 靴 5000 on 被服費 paid with ショッピングカード (出金元
    // through the input assistant's account tree, in its 変更 mode), saved.
    OpenScreen(app, Screens::Deru);
    ChooseCategory(app, QStringLiteral("被服費"));
    TypeDirectLines(app, {{QStringLiteral("靴"), QStringLiteral("5000")}});
    {
        const QString card = QStringLiteral("ショッピングカード");
        const QString lines = Screens::Deru.frame + QStringLiteral("/GRMeisai");
        const Widget grid = gridShowing(app, lines, QStringLiteral("靴"));
        const Item* shoes = grid.item(QStringLiteral("靴"));
        ASSERT_TRUE(shoes);
        app.doubleClick(*grid.cell(shoes->row, QStringLiteral("KASICODE")));
        const Screen s = app.waitFor([&](const Screen& s) {
            const Widget* tree = s.find(QStringLiteral("FormSelecter/VSTree"));
            return tree && tree->item(card);
        }, QStringLiteral("the assistant's account tree with %1").arg(card));
        app.clickAction(QStringLiteral("ActChange"));
        app.click(*s.find(QStringLiteral("FormSelecter/VSTree"))->item(card));
        app.waitFor([&](const Screen& s) {
            const Widget* g = s.find(lines);
            const Item* paid = g ? g->cell(shoes->row, QStringLiteral("KASICODE")) : nullptr;
            return paid && paid->text == card;
        }, QStringLiteral("出金元 to show %1").arg(card));
        app.key(QStringLiteral("F12"));
    }
    OpenScreen(app, Screens::Credit);
    app.waitFor([](const Screen& s) {
        for (const Widget& w : s.widgets)
            if (w.item(QStringLiteral("靴"))) return true;
        return false;
    }, QStringLiteral("クレジット調整 to show 靴"));
    story.shoot(QStringLiteral("credit"));
    // The use list's bar is wider than the screen: its last commands are in
    // the menu of the bar's » button.
    const auto fromCardBar = [&](const QStringList& entries, const QString& name) {
        app.click(Screens::Credit.frame + QStringLiteral("/qt_toolbar_ext_button"));
        for (const QString& e : entries) app.clickMenu(e);
        saveThroughFileDialog(app, file(name));
    };
    fromCardBar({QStringLiteral("使用明細をエクセルへ")}, QStringLiteral("使用明細.xlsx"));
    fromCardBar({QStringLiteral("使用明細出力"), QStringLiteral("CSV出力(標準)")}, QStringLiteral("使用明細.csv"));
    {
        SCOPED_TRACE("クレジット調整");
        const Screen s = app.screen();
        const Widget* used = nullptr;
        for (const Widget& w : s.widgets)
            if (w.cls == QStringLiteral("TMyDBGrid") && w.path.contains(Screens::Credit.frame) && w.item(QStringLiteral("靴"))) used = &w;
        ASSERT_TRUE(used) << s.describe().toStdString();
        for (const QString& f : {file(QStringLiteral("使用明細.xlsx")), file(QStringLiteral("使用明細.csv"))}) {
            const Rows lines = f.endsWith(QStringLiteral(".csv")) ? csvRows(f) : sheetRows(f);
            expectAsShown(lines, *used);
            EXPECT_EQ(lines.size(), 2) << dump(lines).toStdString();
        }
        EXPECT_EQ(story.openedFiles().size(), 8);
    }
    CloseAccountBook(app);
}
