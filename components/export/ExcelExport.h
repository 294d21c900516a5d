#pragma once
// Tables handed to the user's spreadsheet program. A screen makes an export,
// names the sheet ("収入の明細") and calls ExportExecute: the table goes into
// a workbook, the workbook is written as an .xlsx file, and the desktop opens
// that file with its program for spreadsheets.
//
// TCustomExcelExport keeps the "application" side: the books of one
// connection, the connected book and sheet, and the sheet-level operations
// (lines, merged cells, template cells). Books live in memory while
// connected; each export writes its book to the book's file when it ends.
// With KeepConnect the books stay connected between exports, so a later
// export can add a sheet to an earlier book by its BookName (and the file is
// written again with both sheets). A workbook the user opened in the
// spreadsheet program is out of reach: BookName finds only books this
// export made.
//
// TGridExcelExport writes a table (ExportTable.h): a header row of captions
// with a grey fill and a frozen pane under it, text columns in the text
// format, number columns in "#,##0;[Red]-#,##0" (or with two decimals), thin
// and hairline lines, fitted columns. TDBGridExcelExport takes a dataset,
// TcxGridExcelExport a view's item model.
//
// Cells are addressed by column X and row Y from 1, as the spreadsheet shows
// them.
#include "ColorUtils.h"
#include "ExportFile.h"
#include "ExportTable.h"
#include "XlsxBook.h"

#include <QPoint>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A spreadsheet operation that failed (a missing template cell, a book that
// could not be made).
class EExcelExportError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

enum TBorderWeight { bwHairline, bwThin, bwMedium, bwThick };

// The spreadsheet's numbers for line styles, weights and border positions,
// which the money-grid export's border event hands over.
inline constexpr int xlLineStyleNone = -4142;
inline constexpr int xlContinuous = 1;
inline constexpr int xlDash = -4115;
inline constexpr int xlDot = -4118;
inline constexpr int xlDashDot = 4;
inline constexpr int xlDashDotDot = 5;
inline constexpr int xlDouble = -4119;
inline constexpr int xlSlantDashDot = 13;
inline constexpr int xlHairline = 1;
inline constexpr int xlThin = 2;
inline constexpr int xlMedium = -4138;
inline constexpr int xlThick = 4;
inline constexpr int xlEdgeLeft = 7;
inline constexpr int xlEdgeTop = 8;
inline constexpr int xlEdgeBottom = 9;
inline constexpr int xlEdgeRight = 10;
inline constexpr int xlInsideVertical = 11;
inline constexpr int xlInsideHorizontal = 12;

// The line of a style and weight in those numbers, in a colour (TColor,
// system colours resolved).
zk::xlsx::TBorder ExcelBorder(int lineStyle, int weight, TColor color = clBlack);
zk::xlsx::TBorder ExcelBorder(TBorderWeight weight);

// Number formats of money and percentages.
namespace zk::xlsx {
inline const QString MoneyFormat0 = QStringLiteral("#,##0;[Red]-#,##0");
inline const QString MoneyFormat2 = QStringLiteral("#,##0.00;[Red]-#,##0.00");
inline const QString PercentFormat = QStringLiteral("0.0%;[Red]-0.0%");
// The header row's fill: the spreadsheet's light grey.
inline constexpr quint32 HeaderFillRgb = 0xC0C0C0;
}  // namespace zk::xlsx

class TCustomExcelExport;
using TExcelExportEvent = std::function<void(TCustomExcelExport& Sender)>;
using TExcelExportRecordEvent = std::function<void(TCustomExcelExport& Sender, int Row)>;
using TExcelExportValueEvent = std::function<void(TCustomExcelExport& Sender, int X, int Y, QVariant& Value)>;
using TExcelExportTextEvent = std::function<void(TCustomExcelExport& Sender, int X, int Y, QString& Text)>;
using TExcelExportNameEvent = std::function<void(TCustomExcelExport& Sender, QString& Name)>;

class TCustomExcelExport {
public:
    TCustomExcelExport();
    virtual ~TCustomExcelExport();
    TCustomExcelExport(const TCustomExcelExport&) = delete;
    TCustomExcelExport& operator=(const TCustomExcelExport&) = delete;

    // ---- settings
    // Empty: a new book. Otherwise a book of this connection by that name
    // gets a new sheet; after an export it names the connected book.
    const QString& BookName() const { return FBookName; }
    void SetBookName(const QString& v) { FBookName = v; }
    // Empty: the new book's sheet keeps its name ("Sheet1").
    const QString& SheetName() const { return FSheetName; }
    void SetSheetName(const QString& v) { FSheetName = v; }
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& v) { FHeader = v; }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int v) { FFontSize = v; }
    // Keeps the connection (and its books) from one export to the next.
    bool KeepConnect() const { return FKeepConnect; }
    void SetKeepConnect(bool v) { FKeepConnect = v; }
    // Kept for callers; with files there is no running program to share.
    bool ConnectNewInstance() const { return FConnectNewInstance; }
    void SetConnectNewInstance(bool v) { FConnectNewInstance = v; }
    int StartSheetNo() const { return FStartSheetNo; }
    void SetStartSheetNo(int v) { FStartSheetNo = v; }
    bool AutoSheetNo() const { return FAutoSheetNo; }
    void SetAutoSheetNo(bool v) { FAutoSheetNo = v; }

    // The file a new book is written to. Empty: once the sheet is written
    // the user chooses the file (the process's save-file chooser, which
    // starts in the documents folder with the sheet's name, "収入の明細.xlsx");
    // a cancelled choice writes nothing, and a written file is named to the
    // user before it opens.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    // What opens a written file (the process default at first); an empty
    // one leaves the file closed.
    const zk::exportfile::TFileOpener& Opener() const { return FOpener; }
    void SetOpener(zk::exportfile::TFileOpener opener) { FOpener = std::move(opener); }
    // The file the last export wrote; empty when none was written.
    const QString& WrittenFileName() const { return FWrittenFileName; }

    // ---- the export
    // ConnectExcel; DoExportExecute; when it exported anything, the book is
    // written and opened (Publish). Unless KeepConnect, the connection is
    // released afterwards, also after an error. Throws EExportFileError when
    // the file cannot be written (an older file of that name stays).
    virtual void ExportExecute();
    // Connects (unless already connected with KeepConnect), connects the book
    // (ConnectToBook), selects A1. A failure releases everything and raises
    // EExcelExportError "エクセルの操作に失敗しました。..." with the cause.
    virtual bool ConnectExcel();
    // Releases the book (WorkBookDisConnect) and the connection's books.
    void DisConnect(bool inClose);
    // Releases the connected sheet and book, after BeforeWorkBookDisConnect;
    // with inClose the book is closed without writing it.
    void WorkBookDisConnect(bool inClose);
    void ConnectToBook();
    // Writes the connected book to its file (asking for one first when it has
    // none) and opens it.
    void Publish();
    bool Connected() const { return FApplicationConnected; }

    // ---- sheets of the connected book
    // The sheet of that name, or, with inCreate, a new one after the last;
    // without it the current sheet is released.
    void ConnectSheet(const QString& inSheetName, bool inCreate);
    bool IsExistSheet(const QString& inSheetName) const;
    // Every sheet named so (or beginning so, with inLeftMatch), from the last
    // to the first; a book keeps its last sheet.
    void DeleteSheet(const QString& inSheetName, bool inLeftMatch);
    zk::xlsx::TWorkbook* ExcelWorkbook() const { return FBook; }
    // The connected book's sheet of that name (none when absent).
    zk::xlsx::TSheet* Worksheet(const QString& Name) const;
    // The connected sheet; none before ConnectExcel.
    zk::xlsx::TSheet* ActiveSheet() const { return FSheet; }

    // ---- cells of the connected sheet
    // "$C$2" for X 3, Y 2; empty outside the sheet.
    static QString A1Reference(int X, int Y);
    zk::xlsx::TCell& CellXY(int X, int Y);
    zk::xlsx::TCell& CellRC(int Row, int Col) { return CellXY(Col, Row); }
    // "B3" or "$B$3"; EExcelExportError for any other text.
    zk::xlsx::TCell& CellA1(const QString& Aaddress);
    // A continuous black line of that weight on one border of the range
    // (xlEdgeLeft ... xlInsideHorizontal).
    void DrawLine(int inX1, int inY1, int inX2, int inY2, TBorderWeight inWeight, int inBorderIndex);
    void SetMerge(int inX1, int inY1, int inX2, int inY2);
    // Template cells: the first cell (by rows) whose value is "$" + name,
    // case ignored; as (X, Y).
    std::optional<QPoint> GetTemplateCell(const QString& inName) const;
    // Its value; EExcelExportError "$" + name + "が見つかりません。" when there is none.
    QVariant GetCellValue(const QString& Name) const;
    // Every cell of the used range whose text is "$" + name gets the value.
    void SetCellValue(const QString& Name, const QVariant& Value);

    // ---- handlers kept for callers; no export here calls them
    TExcelExportRecordEvent OnBeforeRecordOut;
    TExcelExportEvent OnNewSheet;
    TExcelExportValueEvent OnGetValue;
    TExcelExportTextEvent OnGetText;
    TExcelExportEvent OnEof;
    TExcelExportNameEvent OnNewSheetName;
    virtual void ClearEventHandler();

protected:
    // Writes into the connected sheet; false when nothing was exported (no
    // source, too many columns), so no file is written or opened.
    virtual bool DoExportExecute() = 0;
    virtual void BeforeWorkBookDisConnect() {}
    // The connected sheet; EExcelExportError when there is none.
    zk::xlsx::TSheet& Sheet() const;

    bool FUseText = true;
    bool FDecimal = false;

private:
    struct Book {
        std::unique_ptr<zk::xlsx::TWorkbook> workbook;
        QString fileName;
    };
    Book* FindBook(const QString& name);
    Book* CurrentBook();
    // A new book's name: its file's, or the sheet's made safe for a file
    // name and unique among the connection's books.
    QString NewBookName() const;

    int FStartSheetNo = -1;
    bool FConnectNewInstance = false;
    bool FKeepConnect = false;
    bool FApplicationConnected = false;
    std::vector<Book> FBooks;
    zk::xlsx::TWorkbook* FBook = nullptr;
    zk::xlsx::TSheet* FSheet = nullptr;
    QString FBookName;
    QString FSheetName;
    QString FHeader;
    int FFontSize = 9;
    bool FAutoSheetNo = true;
    QString FFileName;
    QString FWrittenFileName;
    zk::exportfile::TFileOpener FOpener;
};

// A table into the sheet.
class TGridExcelExport : public TCustomExcelExport {
public:
    TGridExcelExport();

    // The table (not owned); nothing is exported without one or without columns.
    const TExportTable* Table() const { return FTable; }
    void SetTable(const TExportTable* table) { FTable = table; }
    // True: cells get the texts an editor shows, read as typed (numbers and
    // dates become values); False: number and date columns get their values.
    bool UseText() const { return FUseText; }
    void SetUseText(bool v) { FUseText = v; }
    // Number columns with two decimals; True when the currency decimals of
    // the format settings are 2 at creation.
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }
    // The system's short date format, in the dataset notation ("yyyy/mm/dd"):
    // the texts of UseText exports show dates so, as the user's other
    // programs do, instead of in the program's own format.
    const QString& SystemShortDateFormat() const { return FSystemShortDateFormat; }
    void SetSystemShortDateFormat(const QString& v) { FSystemShortDateFormat = v; }

    // More columns than this are refused with a message.
    static constexpr int MaxColumns = 256;

protected:
    bool DoExportExecute() override;

private:
    const TExportTable* FTable = nullptr;
    QString FSystemShortDateFormat;
};

// The visible fields (or the columns given) and all rows of a dataset.
class TDBGridExcelExport : public TGridExcelExport {
public:
    // Not owned; nothing is exported unless it is active.
    zk::ds::TClientDataSet* DBGrid() const { return FDataSet; }
    void SetDBGrid(zk::ds::TClientDataSet* dataSet, const std::vector<zk::ds::TField*>& columns = {},
                   const QStringList& captions = {});

protected:
    bool DoExportExecute() override;

private:
    zk::ds::TClientDataSet* FDataSet = nullptr;
    std::vector<zk::ds::TField*> FColumns;
    QStringList FCaptions;
    std::unique_ptr<TDataSetExportTable> FOwnTable;
};

// The columns (all, or those given in their shown order) and rows of a
// view's item model.
class TcxGridExcelExport : public TGridExcelExport {
public:
    const QAbstractItemModel* Grid() const { return FModel; }
    void SetGrid(const QAbstractItemModel* model, const QList<int>& columns = {});

protected:
    bool DoExportExecute() override;

private:
    const QAbstractItemModel* FModel = nullptr;
    QList<int> FColumns;
    std::unique_ptr<TItemModelExportTable> FOwnTable;
};
