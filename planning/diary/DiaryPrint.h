#pragma once
// The diary screen's two printed outputs: the grid as shown (the month of
// cards seven to a row on landscape paper, or one day's card per portrait
// page in the layout views) and the picture diary (a day per portrait page:
// its date, its picture over a third of the page and its diary text below).
// Pages are drawn from the rows of the diary list by index, so the screen's
// current day never moves. A preview window shows them and prints them or
// writes them as a PDF file.
#include "DiaryCardView.h"

#include <QDate>
#include <QDialog>
#include <QFont>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class TDiaryList;
class TFormLrpPreView;

// What both outputs carry.
namespace DiaryReportLink {
inline const QString Caption = QStringLiteral("ずみか君　日記");  // preview window and report caption
inline const QString Creator = QStringLiteral("ずみか君");
inline const QString DefaultFileName = QStringLiteral("Diary");
inline const QString Title = QStringLiteral("日記");
inline constexpr int PageHeaderPoints = 15;
}  // namespace DiaryReportLink

// Card width on a page of the month grid: page width div 7, one less when
// fewer than 3 units would be left over.
int DiaryPrintCardWidth(int pageWidth);

enum class TDiaryPrintKind { GridCalendar, GridLayout, PictureDiary };

class TDiaryPrint {
public:
    // Units: 1/96 inch on every device. Sets nothing up yet.
    TDiaryPrint(TDiaryList& list, TDiaryPrintKind kind, int year, int month, const TDiaryVisibleRows& rows,
                bool speedMode, const QFont& font);

    TDiaryPrintKind Kind() const { return FKind; }
    QPageLayout::Orientation Orientation() const;
    // "2025年 5月" over the month grid; empty otherwise.
    QString HeaderText() const;
    // The rows of the list printed, one per card (the grid) or page.
    const std::vector<int>& Rows() const { return FRows; }
    int PageCount() const;
    // The printable part of an A4 page of the output's orientation (units),
    // as the PDF file has it.
    QSize PageUnits() const;

    // The month grid on a page of this size (units), below its header.
    struct TGridGeometry {
        int CardWidth = 0;
        TDiaryRowHeights Heights;
        int TextHeight = 0;  // the diary rows
        int MemoHeight = 0;  // the schedule memo row
        int HeaderBand = 0;  // the page header with the month
        friend bool operator==(const TGridGeometry&, const TGridGeometry&) = default;
    };
    TGridGeometry GridGeometry(const QSize& page) const;
    // A day page (layout grid and picture diary): its bands.
    struct TDayGeometry {
        QRect Root, Date, Picture, Text;
    };
    TDayGeometry DayGeometry(const QSize& page) const;

    // Puts the output's set-up on a printer: orientation, A4, the document
    // name and creator; false when the printer cannot take it.
    bool SetupPrinter(QPrinter& printer) const;
    // Draws page `page` (from 1) on a page of `size` units.
    void PaintPage(QPainter& p, const QSize& size, int page) const;
    // Every page onto a printer set up by SetupPrinter.
    void Print(QPrinter& printer) const;
    // Every page into a PDF file with the title and creator; false when the
    // file cannot be written.
    bool ExportPdf(const QString& file) const;

private:
    void paintGrid(QPainter& p, const QSize& size) const;
    void paintCard(QPainter& p, const QRect& r, int row, const TGridGeometry& g) const;
    void paintDay(QPainter& p, const QSize& size, int row) const;
    void paintPictureDay(QPainter& p, const QSize& size, int row) const;
    QVariant value(int row, const char* field) const;
    QDate day(int row) const;

    TDiaryList& FList;
    TDiaryPrintKind FKind;
    int FYear, FMonth;
    TDiaryVisibleRows FVisible;
    bool FSpeedMode;
    QFont FFont;
    std::vector<int> FRows;
};

// The preview of an output: the pages as they print, with "印刷" (the print
// dialog, then the printer) and "PDF" (a file, "Diary.pdf" proposed).
class TDiaryPrintPreview : public QDialog {
    Q_OBJECT
public:
    TDiaryPrintPreview(const TDiaryPrint& print, QPrinter& printer, QWidget* parent = nullptr);
    QPrintPreviewWidget* Preview() const { return FPreview; }
    void PrintCommand();
    void PdfCommand();
    // Test hook: runs in place of the modal loop.
    static std::function<int(TDiaryPrintPreview&)>& ShowHook();
    // Test hook: the file name chosen for "PDF"; the file dialog otherwise.
    static std::function<QString(const QString& proposed)>& PdfFileHook();
    int Run();

private:
    const TDiaryPrint& FPrint;
    QPrinter& FPrinter;
    QPrintPreviewWidget* FPreview;
};

// Shows the preview of an output on a printer set up for it; a printer that
// cannot be set up is reported and nothing is shown (false).
bool DiaryPrintPreview(const TDiaryPrint& print, QWidget* parent);

// Test hook: runs in place of the memo-list report's modal preview.
std::function<int(TFormLrpPreView&)>& DiaryReportShowHook();
