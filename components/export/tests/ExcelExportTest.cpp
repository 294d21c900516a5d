/*
 * Exports tables to xlsx files through the Excel export classes and reads the results back with
 * XlsxProbe. The sources are a client data set, an item model, a synthetic wide table and a
 * callback that fills a sheet by hand. ExportExecute builds the sheet, saves the book and then
 * calls the opener, which the main fixture replaces with a recorder. The tests also follow the
 * life of the book: it is released after an export, even a failed one, unless the connection is
 * kept, and it goes to a place the user picks when no file name is given.
 */
#include "ExcelExport.h"

#include "DataFormat.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "XlsxProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;
using zk::test::ProbeCell;
using zk::test::XlsxProbe;

// A table of n text columns and one row, for the column limit.
class WideTable : public TExportTable {
public:
    // The text and the value of a cell are both its zero-based column number, so a cell read back
    // tells which column it came from.
    explicit WideTable(int n) : m_n(n) {}
    int ColumnCount() const override { return m_n; }
    QString Caption(int col) const override { return QStringLiteral("列%1").arg(col + 1); }
    TExportColumnKind Kind(int) const override { return TExportColumnKind::Text; }
    int RowCount() const override { return 1; }
    QString DisplayText(int, int col) const override { return QString::number(col); }
    QVariant Value(int, int col) const override { return col; }

private:
    int m_n;
};

class ExcelExportTest : public ::testing::Test {
protected:
    // CODE holds digits in a text field, the second record has no day, and MEMO is hidden; the
    // tests use these to check the text format, framed blanks and skipped columns.
    void SetUp() override
    {
        ds.AddField(QStringLiteral("SHOP"), TFieldType::ftString, 20).SetDisplayLabel(QStringLiteral("店名"));
        ds.AddField(QStringLiteral("CODE"), TFieldType::ftString, 8).SetDisplayLabel(QStringLiteral("番号"));
        ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
        ds.AddField(QStringLiteral("DAY"), TFieldType::ftDate).SetDisplayLabel(QStringLiteral("日付"));
        ds.AddField(QStringLiteral("MEMO"), TFieldType::ftString, 20).SetVisible(false);
        ds.CreateDataSet();
        add(QStringLiteral("駅前スーパー"), QStringLiteral("0012"), Currency::fromInt(1500), QDate(2024, 4, 1));
        add(QStringLiteral("本屋"), QStringLiteral("7"), Currency::parse(u"-20.5"), QDate());
        ds.First();
        e.SetDBGrid(&ds);
        e.SetSheetName(QStringLiteral("収入の明細"));
        e.SetFileName(file);
        e.SetOpener([this](const QString& f) {
            opened.append(f);
            return true;
        });
    }
    void add(const QString& shop, const QString& code, Currency amount, const QDate& day)
    {
        ds.Append();
        ds.FieldByName(QStringLiteral("SHOP")).SetAsString(shop);
        ds.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(amount);
        ds.FieldByName(QStringLiteral("DAY")).SetAsDate(day);
        ds.Post();
    }

    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    QString file = dir.file(QStringLiteral("明細.xlsx"));
    QStringList opened;
    TClientDataSet ds;
    // Declared after ds, whose address it is given, so it is destroyed first.
    TDBGridExcelExport e;
};

TEST_F(ExcelExportTest, GridBecomesASheetWithHeaderFormatsAndFrozenPane)
{
    // Takes the fields' typed values instead of their shown texts. With no decimals asked for, C3
    // still stores -20.5 and just its number format hides the half.
    e.SetUseText(false);
    e.SetDecimal(false);
    e.ExportExecute();

    EXPECT_EQ(opened, QStringList{file});
    EXPECT_EQ(e.WrittenFileName(), file);
    EXPECT_FALSE(e.Connected());
    XlsxProbe x(file);
    ASSERT_TRUE(x.isValid());
    EXPECT_EQ(x.sheetNames(), QStringList{QStringLiteral("収入の明細")});
    EXPECT_EQ(x.pane(0).value(QStringLiteral("topLeftCell")), QStringLiteral("A2"));
    EXPECT_EQ(x.pane(0).value(QStringLiteral("state")), QStringLiteral("frozen"));
    EXPECT_EQ(x.pane(0).value(QStringLiteral("ySplit")), QStringLiteral("1"));

    // Header: the captions of the visible columns on a grey fill, framed thin.
    const ProbeCell a1 = x.cell(0, QStringLiteral("A1"));
    EXPECT_EQ(a1.value, QStringLiteral("店名"));
    EXPECT_EQ(a1.fill, QStringLiteral("FFC0C0C0"));
    EXPECT_EQ(a1.fontSize, 9);
    EXPECT_EQ(a1.left, QStringLiteral("thin"));
    EXPECT_EQ(a1.top, QStringLiteral("thin"));
    // Inner lines are hairlines and the outer frame is thin; the header also has a thin line below
    // it, which B2 shares as its top.
    EXPECT_EQ(a1.right, QStringLiteral("hair"));
    EXPECT_EQ(a1.bottom, QStringLiteral("thin"));
    EXPECT_EQ(x.cell(0, QStringLiteral("D1")).value, QStringLiteral("日付"));
    EXPECT_FALSE(x.cell(0, QStringLiteral("E1")).exists);  // the hidden field
    EXPECT_EQ(x.cell(0, QStringLiteral("A2")).fill, QString());

    // A text column stays text even when it holds digits.
    const ProbeCell b2 = x.cell(0, QStringLiteral("B2"));
    EXPECT_EQ(b2.type, QStringLiteral("s"));
    EXPECT_EQ(b2.value, QStringLiteral("0012"));
    EXPECT_EQ(b2.numFmt, QStringLiteral("@"));
    EXPECT_EQ(b2.top, QStringLiteral("thin"));
    EXPECT_EQ(b2.bottom, QStringLiteral("hair"));
    // Money arrives as numbers, exact, in the whole-yen format.
    const ProbeCell c3 = x.cell(0, QStringLiteral("C3"));
    EXPECT_EQ(c3.type, QString());
    EXPECT_EQ(c3.value, QStringLiteral("-20.5"));
    EXPECT_EQ(c3.numFmt, QStringLiteral("#,##0;[Red]-#,##0"));
    EXPECT_EQ(c3.bottom, QStringLiteral("thin"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C2")).value, QStringLiteral("1500"));
    // Dates are date values; an empty one is a framed blank.
    const ProbeCell d2 = x.cell(0, QStringLiteral("D2"));
    // 45383 is the spreadsheet's day number for 2024-04-01: 45292 for 1 January plus 31 + 29 + 31
    // days.
    EXPECT_EQ(d2.value, QStringLiteral("45383"));
    EXPECT_EQ(d2.numFmt, QStringLiteral("yyyy/mm/dd"));
    const ProbeCell d3 = x.cell(0, QStringLiteral("D3"));
    EXPECT_TRUE(d3.exists);
    EXPECT_EQ(d3.value, QString());
    EXPECT_EQ(d3.right, QStringLiteral("thin"));
    EXPECT_EQ(d3.bottom, QStringLiteral("thin"));
    // Widths follow the texts: six full-width characters against "0012".
    EXPECT_GT(x.columnWidth(0, 1), x.columnWidth(0, 2));
    EXPECT_GT(x.columnWidth(0, 2), 0);
    EXPECT_TRUE(prompt.asked.isEmpty());
    // For a reviewer to open.
    const QString sample = QDir(zk::test::outputFolder()).filePath(QStringLiteral("grid-export.xlsx"));
    // QFile::copy does not overwrite, so an earlier sample has to go first.
    QFile::remove(sample);
    QFile::copy(file, sample);
}

TEST_F(ExcelExportTest, TextsAreReadAsTypedWithTheSystemDateFormat)
{
    e.SetUseText(true);
    e.SetDecimal(true);
    e.SetSystemShortDateFormat(QStringLiteral("yyyy-mm-dd"));
    QString seen;
    // Runs in the middle of the export and so can observe the format settings while they are
    // swapped; the check after ExportExecute shows them put back to yyyy/mm/dd.
    ds.FieldByName(QStringLiteral("DAY")).OnGetText = [&](zk::ds::TField& f, QString& text, bool) {
        if (!f.IsNull()) seen = zk::ds::DataSetFormatSettings().ShortDateFormat;
        // QDate patterns take MM for the month, whereas the ShortDateFormat above uses mm. The
        // resulting 2024-04-01 matches that format and is read back as the date value 45383.
        if (f.AsDate() == QDate(2024, 4, 1)) text = f.AsDate().toString(QStringLiteral("yyyy-MM-dd"));
    };
    e.ExportExecute();
    EXPECT_EQ(seen, QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(zk::ds::DataSetFormatSettings().ShortDateFormat, QStringLiteral("yyyy/mm/dd"));

    XlsxProbe x(file);
    const ProbeCell c2 = x.cell(0, QStringLiteral("C2"));
    EXPECT_EQ(c2.type, QString());
    EXPECT_EQ(c2.value, QStringLiteral("1500"));
    EXPECT_EQ(c2.numFmt, QStringLiteral("#,##0.00;[Red]-#,##0.00"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).value, QStringLiteral("-20.5"));
    const ProbeCell d2 = x.cell(0, QStringLiteral("D2"));
    EXPECT_EQ(d2.value, QStringLiteral("45383"));
    EXPECT_EQ(d2.numFmt, QStringLiteral("yyyy/m/d"));
    // Reading texts as typed stops at text columns: 0012 keeps its zeros.
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).value, QStringLiteral("0012"));
}

TEST_F(ExcelExportTest, ErrorMidwayIsShownAndWhatWasWrittenStays)
{
    e.SetUseText(true);
    e.SetSystemShortDateFormat(QStringLiteral("yyyy-mm-dd"));
    ds.FieldByName(QStringLiteral("SHOP")).OnGetText = [](zk::ds::TField& f, QString&, bool) {
        // Lets the first record through and throws at the second, so the sheet holds one finished
        // row at that point.
        if (f.AsString() == QStringLiteral("本屋")) throw zk::Exception(QStringLiteral("読めません"));
    };
    e.ExportExecute();
    // The exception is shown as a message instead of leaving ExportExecute, and the date format is
    // restored on this path too. The partial book is still saved and opened.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("読めません")});
    EXPECT_EQ(zk::ds::DataSetFormatSettings().ShortDateFormat, QStringLiteral("yyyy/mm/dd"));
    XlsxProbe x(file);
    EXPECT_EQ(x.cell(0, QStringLiteral("A2")).value, QStringLiteral("駅前スーパー"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A2")).bottom, QStringLiteral("thin"));  // the table ends where writing stopped
    EXPECT_EQ(opened.size(), 1);
}

TEST(ExcelExportLimits, MoreThan256ColumnsAreRefusedWithoutAFile)
{
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    // 257 is the first refused count, 256 the last accepted. The refusal leaves no file, no
    // opening and an empty WrittenFileName.
    for (int n : {257, 256}) {
        SCOPED_TRACE(n);
        prompt.asked.clear();
        WideTable table(n);
        TGridExcelExport e;
        int opens = 0;
        e.SetOpener([&](const QString&) { return ++opens > 0; });
        e.SetTable(&table);
        e.SetFileName(dir.file(QStringLiteral("wide%1.xlsx").arg(n)));
        e.ExportExecute();
        if (n == 257) {
            EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("フィールド数: 257 \r256以下にしてください。")});
            EXPECT_FALSE(QFile::exists(e.FileName()));
            EXPECT_EQ(opens, 0);
            EXPECT_TRUE(e.WrittenFileName().isEmpty());
        } else {
            EXPECT_TRUE(prompt.asked.isEmpty());
            // IV is column 9 * 26 + 22 = 256, the last one; its zero-based number is 255, and row
            // 2 is the first row below the captions.
            EXPECT_EQ(XlsxProbe(e.FileName()).cell(0, QStringLiteral("IV2")).value, QStringLiteral("255"));
            EXPECT_EQ(opens, 1);
        }
    }
}

TEST_F(ExcelExportTest, FailedWriteKeepsTheOldFileAndReleasesTheBook)
{
    const QString target = dir.file(QString(250, u'x'));  // no room for the temporary name beside it
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old book");
    }
    e.SetFileName(target);
    // Unlike an error while reading records, a failed save is thrown to the caller. The book is
    // released all the same, and the opener is not called.
    EXPECT_THROW(e.ExportExecute(), EExportFileError);
    EXPECT_EQ(zk::test::FileBytes(target), "old book");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(e.Connected());
    EXPECT_EQ(e.ExcelWorkbook(), nullptr);
}

TEST_F(ExcelExportTest, KeptConnectionAddsSheetsToTheNamedBook)
{
    // With the connection kept the book stays available, and BookName, taken from the file name,
    // is how the next export finds it. The second sheet of the same name gets the suffix _1.
    e.SetKeepConnect(true);
    e.ExportExecute();
    EXPECT_EQ(e.BookName(), QStringLiteral("明細.xlsx"));
    e.ExportExecute();  // the same book, the same sheet name
    e.SetSheetName(QStringLiteral("支出"));
    e.ExportExecute();
    EXPECT_EQ(XlsxProbe(file).sheetNames(),
              (QStringList{QStringLiteral("収入の明細"), QStringLiteral("収入の明細_1"), QStringLiteral("支出")}));
    EXPECT_EQ(opened, QStringList(3, file));
    EXPECT_TRUE(e.Connected());

    // A book name the connection does not hold makes a new book.
    const QString other = dir.file(QStringLiteral("別.xlsx"));
    // The new book holds the sheet 支出 alone, and BookName then follows the new file name.
    e.SetBookName(QStringLiteral("開いていない.xlsx"));
    e.SetFileName(other);
    e.ExportExecute();
    EXPECT_EQ(XlsxProbe(other).sheetNames(), QStringList{QStringLiteral("支出")});
    EXPECT_EQ(e.BookName(), QStringLiteral("別.xlsx"));
    e.DisConnect(false);
    EXPECT_FALSE(e.Connected());
}

TEST_F(ExcelExportTest, BooksWithoutAFileNameGoWhereTheUserChooses)
{
    struct Asked {
        QString proposed, filter;
    };
    QList<Asked> asked;
    // The first answer is null, which cancels; the second has no extension and lies in a folder
    // created on the next line.
    QStringList answers{QString(), dir.file(QStringLiteral("選んだ/家計"))};
    QDir().mkpath(dir.file(QStringLiteral("選んだ")));
    zk::exportfile::SetDefaultSaveFileChooser([&](const QString& proposed, const QString& filter) {
        asked.append({proposed, filter});
        return answers.takeFirst();
    });
    // Puts the default chooser back however the test is left, including the early return of
    // ASSERT_EQ. It is declared after asked and answers, so it runs before the lists the chooser
    // refers to are gone.
    struct Restore {
        ~Restore() { zk::exportfile::SetDefaultSaveFileChooser(nullptr); }
    } restore;
    e.SetFileName(QString());
    e.SetSheetName(QStringLiteral("収入/支出"));

    // Cancelled: nothing is written, opened or said.
    e.ExportExecute();
    ASSERT_EQ(asked.size(), 1);
    // A slash cannot stand in a file name, so the sheet name is offered with an underscore in its
    // place.
    EXPECT_EQ(QFileInfo(asked[0].proposed).fileName(), QStringLiteral("収入_支出.xlsx"));
    EXPECT_EQ(QFileInfo(asked[0].proposed).absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
    EXPECT_EQ(asked[0].filter, QStringLiteral("xlsx (*.xlsx);;すべて(*.*)"));
    EXPECT_TRUE(e.WrittenFileName().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Chosen without an extension: the book goes there as .xlsx, the message
    // names the file, and then it opens.
    e.ExportExecute();
    const QString chosen = dir.file(QStringLiteral("選んだ/家計.xlsx"));
    EXPECT_EQ(e.WrittenFileName(), chosen);
    EXPECT_EQ(opened, QStringList{chosen});
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("保存しました。\n") + QDir::toNativeSeparators(chosen)});
    // The sheet name loses what a sheet name cannot hold.
    EXPECT_EQ(XlsxProbe(chosen).sheetNames(), QStringList{QStringLiteral("収入_支出")});
    EXPECT_FALSE(QDir::temp().exists(QStringLiteral("ZumikaExport/収入_支出.xlsx")));
}

// A sheet built by hand: template cells, lines and merged cells.
class HandExport : public TCustomExcelExport {
public:
    // Has to be set before ExportExecute: calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(HandExport&)> body;

protected:
    bool DoExportExecute() override
    {
        body(*this);
        return true;
    }
};

TEST(ExcelExportSheet, TemplateCellsLinesAndMerges)
{
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    HandExport e;
    e.SetOpener(nullptr);
    e.SetFileName(dir.file(QStringLiteral("t.xlsx")));
    e.body = [](HandExport& h) {
        h.CellA1(QStringLiteral("B2")).Value = QStringLiteral("$Title");
        // CellXY takes the column first, so this is A4; the next call fills C3.
        h.CellXY(1, 4).Value = QStringLiteral("$Title");
        h.CellRC(3, 3).Value = QStringLiteral("$title");
        // The search ignores case and goes row by row: of B2, C3 and A4 it returns B2, the
        // topmost.
        EXPECT_EQ(h.GetTemplateCell(QStringLiteral("TITLE")), QPoint(2, 2));
        EXPECT_EQ(h.GetCellValue(QStringLiteral("title")).toString(), QStringLiteral("$Title"));
        // Filling, in contrast, matches the case: B2 and A4 hold $Title and become 12, C3 holds
        // $title and keeps it. The next lookup, which ignores case, therefore finds C3.
        h.SetCellValue(QStringLiteral("Title"), QVariant::fromValue(Currency::fromInt(12)));
        EXPECT_EQ(h.GetCellValue(QStringLiteral("title")).toString(), QStringLiteral("$title"));
        try {
            h.GetCellValue(QStringLiteral("無い"));
            ADD_FAILURE();
        } catch (const EExcelExportError& err) {
            EXPECT_EQ(err.message(), QStringLiteral("$無いが見つかりません。"));
        }
        // The block is B2:C3, and xlEdgeBottom touches just its lowest row, so B3 and C3 get the
        // line and B2 does not.
        h.DrawLine(2, 2, 3, 3, bwMedium, xlEdgeBottom);
        // The corners come in reverse order and are accepted. xlInsideVertical is the line between
        // columns B and C; drawing it does not create the empty cell C2.
        h.DrawLine(3, 3, 2, 2, bwHairline, xlInsideVertical);
        // Column, row, column, row: this merges A1:C1.
        h.SetMerge(1, 1, 3, 1);
        // 28 = 26 + 2 gives AB; columns count from 1, so 0 has no reference and yields an empty
        // string.
        EXPECT_EQ(TCustomExcelExport::A1Reference(28, 3), QStringLiteral("$AB$3"));
        EXPECT_EQ(TCustomExcelExport::A1Reference(0, 3), QString());
    };
    e.ExportExecute();
    XlsxProbe x(e.FileName());
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).value, QStringLiteral("12"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A4")).value, QStringLiteral("12"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).value, QStringLiteral("$title"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).bottom, QStringLiteral("medium"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).bottom, QStringLiteral("medium"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).bottom, QString());
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).right, QStringLiteral("hair"));
    // A neighbour that exists shares the line it touches.
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).left, QStringLiteral("hair"));
    EXPECT_FALSE(x.cell(0, QStringLiteral("C2")).exists);
    EXPECT_TRUE(x.sheetXml(0).contains(QStringLiteral("<mergeCell ref=\"A1:C1\"/>")));
}

TEST(ExcelExportView, ModelColumnsAndCheckBoxes)
{
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("済"), QStringLiteral("摘要"), QStringLiteral("数量")});
    for (int r = 0; r < 3; ++r) {
        auto* check = new QStandardItem;
        check->setCheckable(true);
        // Rows 0, 1 and 2 become checked, unchecked and partially checked, exported as ○, × and an
        // empty cell.
        check->setCheckState(r == 0 ? Qt::Checked : r == 1 ? Qt::Unchecked : Qt::PartiallyChecked);
        auto* qty = new QStandardItem;
        // Stored as a double, so 1 * 1.5 arrives in A3 as the number 1.5; the header pushes model
        // row 1 to sheet row 3.
        qty->setData(r * 1.5, Qt::EditRole);
        // The model takes ownership of the appended items, so they are not deleted here.
        model.appendRow({check, new QStandardItem(QStringLiteral("行%1").arg(r)), qty});
    }
    TcxGridExcelExport e;
    e.SetOpener(nullptr);
    e.SetFileName(dir.file(QStringLiteral("v.xlsx")));
    e.SetDecimal(true);
    // Model columns in display order: 2 becomes sheet column A, 0 becomes B, and 1 is left out.
    e.SetGrid(&model, {2, 0});  // the view shows quantity, then the check box
    e.ExportExecute();
    XlsxProbe x(e.FileName());
    EXPECT_EQ(x.cell(0, QStringLiteral("A1")).value, QStringLiteral("数量"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A3")).value, QStringLiteral("1.5"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A3")).numFmt, QStringLiteral("#,##0.00;[Red]-#,##0.00"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).value, QStringLiteral("○"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).value, QStringLiteral("×"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B4")).value, QString());
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).numFmt, QStringLiteral("@"));

    // A view without a visible column exports nothing.
    e.SetFileName(dir.file(QStringLiteral("none.xlsx")));
    QStandardItemModel empty(0, 0);
    e.SetGrid(&empty);
    e.ExportExecute();
    EXPECT_FALSE(QFile::exists(e.FileName()));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

}  // namespace
