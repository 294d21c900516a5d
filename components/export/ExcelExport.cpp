/*
 * Writes tables into in-memory workbooks, saves each workbook to a file and opens that file.
 * ExportExecute drives the whole run: ConnectExcel picks or makes a book and adds a sheet, the
 * subclass's DoExportExecute fills that sheet, and Publish saves and opens the book when it
 * returned true. FBooks owns the workbooks, while FBook and FSheet are plain pointers into them,
 * so they must be reset whenever their target goes away. The grid exports at the end differ only
 * in the table they build before the shared TGridExcelExport code writes it.
 */
#include "ExcelExport.h"

#include "DataFormat.h"
#include "Prompt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

using zk::xlsx::TBorder;
using zk::xlsx::TBorderStyle;
using zk::xlsx::TCell;
using zk::xlsx::TRange;
using zk::xlsx::TSheet;
using zk::xlsx::TSide;
using zk::xlsx::TWorkbook;

namespace {

namespace txt {
// Ends in an empty line because ConnectExcel appends the cause of the failure.
const QString ConnectFailed =
    QStringLiteral("エクセルの操作に失敗しました。\r\n開いているエクセルを終了してください。\r\n\r\n");
const QString NotFound = QStringLiteral("が見つかりません。");
// The 256 is written out here, so it has to change together with TGridExcelExport::MaxColumns.
const QString FieldCount = QStringLiteral("フィールド数: %1 \r256以下にしてください。");
const QString NoSheet = QStringLiteral("シートが選ばれていません。");
const QString BadAddress = QStringLiteral("セル番地「%1」が正しくありません。");
const QString Saved = QStringLiteral("保存しました。\n%1");
const QString XlsxFilter = QStringLiteral("xlsx (*.xlsx);;すべて(*.*)");
}  // namespace txt

// Letters are digits of base 26 without a zero, hence the n - 1 in both places. For 28, 27 % 26 =
// 1 gives B and 27 / 26 = 1 goes on to give A, so AB; 26 gives Z and ends. Zero or less gives an
// empty string.
QString ColumnLetters(int col)
{
    QString s;
    for (int n = col; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

}  // namespace

// ---------------------------------------------------------------- lines

TBorder ExcelBorder(int lineStyle, int weight, TColor color)
{
    const quint32 rgb = ColorToRGB(color);
    // TColor keeps red in the low byte and the border wants it in the high one: 0x0000FF becomes
    // 0xFF0000.
    auto bgr = [](quint32 c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    const bool heavy = weight == xlMedium || weight == xlThick;
    // A line style not listed below keeps this thin line.
    TBorderStyle style = TBorderStyle::Thin;
    switch (lineStyle) {
    case xlLineStyleNone: style = TBorderStyle::None; break;
    case xlContinuous:
        style = weight == xlHairline ? TBorderStyle::Hair
                : weight == xlMedium ? TBorderStyle::Medium
                : weight == xlThick  ? TBorderStyle::Thick
                                     : TBorderStyle::Thin;
        break;
    case xlDash: style = heavy ? TBorderStyle::MediumDashed : TBorderStyle::Dashed; break;
    case xlDot: style = TBorderStyle::Dotted; break;
    case xlDashDot: style = heavy ? TBorderStyle::MediumDashDot : TBorderStyle::DashDot; break;
    case xlDashDotDot: style = heavy ? TBorderStyle::MediumDashDotDot : TBorderStyle::DashDotDot; break;
    case xlDouble: style = TBorderStyle::Double; break;
    case xlSlantDashDot: style = TBorderStyle::SlantDashDot; break;
    default: break;
    }
    return TBorder{style, bgr(rgb)};
}

TBorder ExcelBorder(TBorderWeight weight)
{
    // Indexed by TBorderWeight, so the order must follow that enum.
    static constexpr int weights[] = {xlHairline, xlThin, xlMedium, xlThick};
    return ExcelBorder(xlContinuous, weights[weight]);
}

// ---------------------------------------------------------------- connection

TCustomExcelExport::TCustomExcelExport() : FOpener(zk::exportfile::DefaultFileOpener()) {}

TCustomExcelExport::~TCustomExcelExport() = default;

QString TCustomExcelExport::NewBookName() const
{
    // A given file name wins, and the sheet name is then not looked at.
    if (!FFileName.isEmpty()) return QFileInfo(FFileName).fileName();
    QString base = FSheetName.isEmpty() ? QStringLiteral("Book") : FSheetName;
    // Publish proposes this name for the file, so characters that file names cannot hold become
    // underscores: 収入/支出 gives 収入_支出.xlsx.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    base.replace(unsafe, QStringLiteral("_"));
    // The first free name among the connection's books: 明細.xlsx, then 明細 (2).xlsx, then 明細
    // (3).xlsx.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base + QStringLiteral(".xlsx") : QStringLiteral("%1 (%2).xlsx").arg(base).arg(n);
        const bool taken =
            std::any_of(FBooks.begin(), FBooks.end(), [&](const Book& b) { return b.workbook->Name() == name; });
        if (!taken) return name;
    }
}

// The result points into the FBooks vector, so it must not be kept across an insertion or removal
// there.
TCustomExcelExport::Book* TCustomExcelExport::FindBook(const QString& name)
{
    for (Book& b : FBooks)
        if (b.workbook->Name() == name) return &b;
    return nullptr;
}

TCustomExcelExport::Book* TCustomExcelExport::CurrentBook()
{
    for (Book& b : FBooks)
        if (b.workbook.get() == FBook) return &b;
    return nullptr;
}

void TCustomExcelExport::ExportExecute()
{
    if (!ConnectExcel()) return;
    // Its destructor runs on every way out, including a false result and an exception from
    // DoExportExecute or Publish, so the books are released unless KeepConnect is set.
    struct Release {
        TCustomExcelExport& self;
        ~Release()
        {
            if (!self.FKeepConnect) self.DisConnect(false);
        }
    } release{*this};
    // Cleared before the export, so it stays empty when nothing is exported or the user cancels
    // the file choice.
    FWrittenFileName.clear();
    if (DoExportExecute()) Publish();
}

bool TCustomExcelExport::ConnectExcel()
{
    try {
        // The connection is just this flag. It must be set before ConnectToBook, because
        // DisConnect in the handler below returns at once while it is false.
        if (!(FKeepConnect && FApplicationConnected)) FApplicationConnected = true;
        ConnectToBook();
        FBook->SetFontSize(FFontSize);
        FBook->SetActiveSheet(FSheet);
        FSheet->SetActiveCell(0, 0);
    } catch (const std::exception& e) {
        // A second failure while releasing is swallowed, so the first error is the one reported.
        // The release drops the books of earlier exports too, even with KeepConnect.
        try {
            DisConnect(FConnectNewInstance);
        } catch (...) {
        }
        const auto* z = dynamic_cast<const zk::Exception*>(&e);
        throw EExcelExportError(txt::ConnectFailed + (z ? z->message() : QString::fromLocal8Bit(e.what())));
    }
    return FApplicationConnected;
}

void TCustomExcelExport::ConnectToBook()
{
    Book* found = FBookName.isEmpty() ? nullptr : FindBook(FBookName);
    if (!found) {
        // NewBookName reads FSheetName before it is filled in below, so a book without a sheet
        // name becomes Book.xlsx and not Sheet1.xlsx.
        Book book{std::make_unique<TWorkbook>(NewBookName()),
                  FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absoluteFilePath()};
        FSheet = &book.workbook->AddSheet(FSheetName.isEmpty() ? QStringLiteral("Sheet1") : FSheetName);
        // The name stays set after the export. A further export into this book therefore starts
        // from Sheet1 and gets Sheet1_1, unless the caller changes SheetName.
        if (FSheetName.isEmpty()) FSheetName = FSheet->Name();
        FBook = book.workbook.get();
        // Moving the Book moves only the owning pointer. The workbook itself stays in place, so
        // FBook and FSheet remain valid now and when the vector grows later.
        FBooks.push_back(std::move(book));
    } else {
        FBook = found->workbook.get();
        // Without a name the sheet is numbered after the existing ones: a book of two sheets gets
        // Sheet3.
        QString name = FSheetName.isEmpty() ? QStringLiteral("Sheet%1").arg(FBook->SheetCount() + 1) : FSheetName;
        if (FBook->FindSheet(name)) {
            // A taken name gets the first free suffix from _1 to _199.
            for (int n = 1; n < 200; ++n) {
                const QString candidate = QStringLiteral("%1_%2").arg(name).arg(n);
                if (!FBook->FindSheet(candidate)) {
                    name = candidate;
                    break;
                }
            }
        }
        FSheet = &FBook->AddSheet(name);
    }
    // With KeepConnect the next export finds this book by the name and adds a sheet to it;
    // clearing BookName starts a new book instead. Once the books are released the name finds
    // nothing, and a new book is made.
    FBookName = FBook->Name();
}

void TCustomExcelExport::Publish()
{
    Book* book = CurrentBook();
    if (!book) return;
    if (FSheet) book->workbook->SetActiveSheet(FSheet);
    // Only a book without a file asks the user. After a cancelled choice the book still has none,
    // so a later export into it asks again.
    const bool ask = book->fileName.isEmpty();
    QString file = book->fileName;
    if (ask) {
        const QString proposed =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(book->workbook->Name());
        file = zk::exportfile::DefaultSaveFileChooser()(proposed, txt::XlsxFilter);
        if (file.isEmpty()) return;
        // A chosen name without a suffix gets one: 明細 becomes 明細.xlsx.
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xlsx");
        file = QFileInfo(file).absoluteFilePath();
    }
    // Must come before the assignments below: when saving throws, the book does not take over the
    // file name and WrittenFileName stays empty.
    book->workbook->Save(file);
    // A later export into this book (KeepConnect) writes the same file.
    book->fileName = file;
    FWrittenFileName = file;
    if (ask) zk::showMessage(txt::Saved.arg(QDir::toNativeSeparators(file)));
    zk::exportfile::OpenWith(FOpener, file);
}

// The book and sheet pointers are reset first, since clearing FBooks destroys what they point to.
// Nothing is saved here; a second call does nothing.
void TCustomExcelExport::DisConnect(bool inClose)
{
    if (!FApplicationConnected) return;
    WorkBookDisConnect(inClose);
    FBooks.clear();
    FApplicationConnected = false;
}

void TCustomExcelExport::WorkBookDisConnect(bool inClose)
{
    if (!FBook) return;
    // Reset before the hook, so an override of BeforeWorkBookDisConnect still finds ExcelWorkbook
    // but no ActiveSheet.
    FSheet = nullptr;
    BeforeWorkBookDisConnect();
    if (inClose) {
        // Erasing the entry destroys the workbook, so FBook is used for the search first and reset
        // right after. Other books of the connection stay.
        auto it = std::find_if(FBooks.begin(), FBooks.end(), [&](const Book& b) { return b.workbook.get() == FBook; });
        if (it != FBooks.end()) FBooks.erase(it);
    }
    FBook = nullptr;
}

// ---------------------------------------------------------------- sheets

void TCustomExcelExport::ConnectSheet(const QString& inSheetName, bool inCreate)
{
    if (!FBook) return;
    if (TSheet* s = FBook->FindSheet(inSheetName))
        FSheet = s;
    else
        FSheet = inCreate ? &FBook->AddSheet(inSheetName) : nullptr;
}

bool TCustomExcelExport::IsExistSheet(const QString& inSheetName) const
{
    // The comparison is exact, case included.
    if (!FBook) return false;
    for (int i = 0; i < FBook->SheetCount(); ++i)
        if (FBook->Sheet(i).Name() == inSheetName) return true;
    return false;
}

void TCustomExcelExport::DeleteSheet(const QString& inSheetName, bool inLeftMatch)
{
    if (!FBook) return;
    // Runs backwards so that a removal does not shift the sheets still to be visited. The count is
    // tested each time: with 明細, 明細_1 and 明細_2 all matching, the last two go and 明細 stays. An
    // empty name with inLeftMatch matches every sheet.
    for (int i = FBook->SheetCount() - 1; i >= 0 && FBook->SheetCount() > 1; --i) {
        TSheet* s = &FBook->Sheet(i);
        const bool match = inLeftMatch ? s->Name().startsWith(inSheetName) : s->Name() == inSheetName;
        if (!match) continue;
        // The sheet is about to go, so the connected pointer must not keep it; Sheet() raises an
        // error until another sheet is connected.
        if (s == FSheet) FSheet = nullptr;
        FBook->RemoveSheet(s);
    }
}

TSheet* TCustomExcelExport::Worksheet(const QString& Name) const
{
    return FBook ? FBook->FindSheet(Name) : nullptr;
}

TSheet& TCustomExcelExport::Sheet() const
{
    if (!FSheet) throw EExcelExportError(txt::NoSheet);
    return *FSheet;
}

// ---------------------------------------------------------------- cells

QString TCustomExcelExport::A1Reference(int X, int Y)
{
    if (X < 1 || Y < 1 || X > zk::xlsx::MaxCols || Y > zk::xlsx::MaxRows) return QString();
    return QStringLiteral("$%1$%2").arg(ColumnLetters(X)).arg(Y);
}

TCell& TCustomExcelExport::CellXY(int X, int Y)
{
    // From column and row counted from 1 to row and column counted from 0: X 3, Y 2 is Cell(1, 2).
    return Sheet().Cell(Y - 1, X - 1);
}

TCell& TCustomExcelExport::CellA1(const QString& Aaddress)
{
    // At most seven digits, so the toInt below cannot overflow.
    static const QRegularExpression a1(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})$"));
    const auto m = a1.match(Aaddress.trimmed());
    if (!m.hasMatch()) throw EExcelExportError(txt::BadAddress.arg(Aaddress));
    int col = 0;
    // Reads the letters as base 26 with A as 1: AB is 1 * 26 + 2 = 28, the reverse of
    // ColumnLetters.
    for (QChar c : m.captured(1).toUpper()) col = col * 26 + (c.unicode() - u'A' + 1);
    return CellXY(col, m.captured(2).toInt());
}

void TCustomExcelExport::DrawLine(int inX1, int inY1, int inX2, int inY2, TBorderWeight inWeight, int inBorderIndex)
{
    TSheet& s = Sheet();
    // The corners may come in any order. X 4, Y 5 and X 2, Y 3 give rows 2 to 4 and columns 1 to
    // 3, counted from 0.
    const TRange r{std::min(inY1, inY2) - 1, std::min(inX1, inX2) - 1, std::max(inY1, inY2) - 1,
                   std::max(inX1, inX2) - 1};
    const TBorder line = ExcelBorder(inWeight);
    switch (inBorderIndex) {
    case xlEdgeLeft: s.SetEdge(r, TSide::Left, line); break;
    case xlEdgeTop: s.SetEdge(r, TSide::Top, line); break;
    case xlEdgeBottom: s.SetEdge(r, TSide::Bottom, line); break;
    case xlEdgeRight: s.SetEdge(r, TSide::Right, line); break;
    case xlInsideVertical: s.SetInsideVertical(r, line); break;
    case xlInsideHorizontal: s.SetInsideHorizontal(r, line); break;
    // Any other border index draws nothing.
    default: break;
    }
}

void TCustomExcelExport::SetMerge(int inX1, int inY1, int inX2, int inY2)
{
    Sheet().Merge(TRange{std::min(inY1, inY2) - 1, std::min(inX1, inX2) - 1, std::max(inY1, inY2) - 1,
                         std::max(inX1, inX2) - 1});
}

std::optional<QPoint> TCustomExcelExport::GetTemplateCell(const QString& inName) const
{
    if (!FSheet) return std::nullopt;
    const QString key = u'$' + inName;
    // The whole text must be the key, and only string cells count. The position is (row, column)
    // from 0, the result (X, Y) from 1, hence the swap.
    for (const auto& [pos, cell] : FSheet->Cells())
        if (cell.Value.typeId() == QMetaType::QString && cell.Value.toString().compare(key, Qt::CaseInsensitive) == 0)
            return QPoint(pos.second + 1, pos.first + 1);
    return std::nullopt;
}

QVariant TCustomExcelExport::GetCellValue(const QString& Name) const
{
    const auto at = GetTemplateCell(Name);
    // Also raised when no sheet is connected, so FSheet is not null below.
    if (!at) throw EExcelExportError(u'$' + Name + txt::NotFound);
    return FSheet->FindCell(at->y() - 1, at->x() - 1)->Value;
}

void TCustomExcelExport::SetCellValue(const QString& Name, const QVariant& Value)
{
    if (!FSheet) return;
    const QString key = u'$' + Name;
    // The positions are collected first because SetValue changes the sheet whose cells the loop
    // walks through. Unlike GetTemplateCell, the match here is case-sensitive. The value replaces
    // the key, so the same name is normally not found a second time.
    std::vector<std::pair<int, int>> hits;
    for (const auto& [pos, cell] : FSheet->Cells())
        if (cell.Value.typeId() == QMetaType::QString && cell.Value.toString() == key) hits.push_back(pos);
    for (const auto& [row, col] : hits) FSheet->SetValue(row, col, Value);
}

void TCustomExcelExport::ClearEventHandler()
{
    OnBeforeRecordOut = nullptr;
    OnNewSheet = nullptr;
    OnGetValue = nullptr;
    OnGetText = nullptr;
    OnEof = nullptr;
    OnNewSheetName = nullptr;
}

// ---------------------------------------------------------------- grid

TGridExcelExport::TGridExcelExport()
    : FSystemShortDateFormat(TSystemDateFormatScope::SystemShortDateFormat())
{
    // Read once here; a later change of the format settings does not reach this object.
    FDecimal = zk::ds::DataSetFormatSettings().CurrencyDecimals == 2;
}

bool TGridExcelExport::DoExportExecute()
{
    if (!FTable) return false;
    const int n = FTable->ColumnCount();
    if (n == 0) return false;
    if (n > MaxColumns) {
        zk::showError(txt::FieldCount.arg(n));
        return false;
    }
    TSheet& s = Sheet();
    s.FreezePanes(1, 0);
    // Moves the selection from A1, set by ConnectExcel, to the first record below the frozen
    // header.
    s.SetActiveCell(1, 0);
    for (int c = 0; c < n; ++c) s.SetValue(0, c, FTable->Caption(c));

    // Asked once per column and reused for every row.
    std::vector<TExportColumnKind> kinds;
    for (int c = 0; c < n; ++c) {
        kinds.push_back(FTable->Kind(c));
        switch (kinds.back()) {
        case TExportColumnKind::Number:
            s.SetColumnNumFormat(c, FDecimal ? zk::xlsx::MoneyFormat2 : zk::xlsx::MoneyFormat0);
            break;
        case TExportColumnKind::DateTime: break;
        case TExportColumnKind::Text:
        case TExportColumnKind::Boolean: s.SetColumnNumFormat(c, zk::xlsx::TextFormat); break;
        }
    }

    // The next sheet row to write, always r + 1 in the loop because row 0 holds the captions.
    int row = 1;
    // An error is shown and ends the rows, but not the export: row stays on the failing record,
    // the rows before it get their lines, and true is returned, so the book is still saved. A
    // failure on the third record leaves row at 3, and the lines cover rows 0 to 2.
    try {
        // Held only while the rows are read, so the system date format applies to the texts of
        // these cells and not beyond.
        TSystemDateFormatScope dates(FUseText, FSystemShortDateFormat);
        for (int r = 0; r < FTable->RowCount(); ++r, ++row) {
            for (int c = 0; c < n; ++c) {
                const TExportColumnKind k = kinds[size_t(c)];
                if (FUseText)
                    s.SetTyped(row, c, FTable->Text(r, c));
                else if (k == TExportColumnKind::Number || k == TExportColumnKind::DateTime)
                    s.SetValue(row, c, FTable->Value(r, c));
                else
                    s.SetTyped(row, c, FTable->Text(r, c));
            }
        }
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromLocal8Bit(e.what()));
    }

    // Lines, the header fill and widths over what was written.
    const TRange table{0, 0, row - 1, n - 1};
    // The table ends at row - 1: three records leave row at 4 and give rows 0 to 3, and without
    // records it is the header alone.
    s.ForRange(TRange{0, 0, 0, n - 1}, [](zk::xlsx::TCellStyle& st) { st.FillRgb = zk::xlsx::HeaderFillRgb; });
    const TBorder hair = ExcelBorder(bwHairline);
    // Sets all four sides of every cell, so it has to come before the thin edges, which it would
    // otherwise overwrite.
    s.ForRange(table, [&](zk::xlsx::TCellStyle& st) { st.Left = st.Top = st.Right = st.Bottom = hair; });
    const TBorder thin = ExcelBorder(bwThin);
    for (TSide side : {TSide::Left, TSide::Top, TSide::Right, TSide::Bottom}) s.SetEdge(table, side, thin);
    s.SetEdge(TRange{0, 0, 0, n - 1}, TSide::Bottom, thin);
    // Measured with the size that ConnectExcel gave the workbook.
    s.AutoFitColumns(0, n - 1, FontSize());
    return true;
}

// Only stores the source; the table is built at each export. The captions are used only together
// with given columns.
void TDBGridExcelExport::SetDBGrid(zk::ds::TClientDataSet* dataSet, const std::vector<zk::ds::TField*>& columns,
                                   const QStringList& captions)
{
    FDataSet = dataSet;
    FColumns = columns;
    FCaptions = captions;
}

bool TDBGridExcelExport::DoExportExecute()
{
    if (!FDataSet || !FDataSet->Active()) return false;
    // The visible fields as they are now.
    FOwnTable = FColumns.empty() ? std::make_unique<TDataSetExportTable>(*FDataSet)
                                 : std::make_unique<TDataSetExportTable>(*FDataSet, FColumns, FCaptions);
    // Replaces any table set by the caller. It must follow the rebuild at once, since that
    // destroyed the table FTable pointed to after an earlier export.
    SetTable(FOwnTable.get());
    return TGridExcelExport::DoExportExecute();
}

void TcxGridExcelExport::SetGrid(const QAbstractItemModel* model, const QList<int>& columns)
{
    FModel = model;
    FColumns = columns;
}

// Works as in TDBGridExcelExport: a fresh table for each export, kept in FOwnTable because the
// base class holds only a pointer to it.
bool TcxGridExcelExport::DoExportExecute()
{
    if (!FModel) return false;
    // Kinds are read from the rows the model holds now.
    FOwnTable = std::make_unique<TItemModelExportTable>(*FModel, FColumns);
    SetTable(FOwnTable.get());
    return TGridExcelExport::DoExportExecute();
}
