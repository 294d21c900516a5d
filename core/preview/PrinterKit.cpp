/*
 * Drives one QPrinter for settings, dialogs and print jobs alike, so a choice made in a dialog
 * shows up in the next call of Extents. BeginDoc opens a QPainter on that printer, and the
 * painter's existence is the whole state of a job: NewPage and EndDoc do nothing without it. The
 * hooks are static, so one that is set answers for every kit until it is cleared.
 */
#include "PrinterKit.h"
#include "PrinterKitTestHook.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

struct TPaperNumber {
    int No;
    QPageSize::PageSizeId Id;
};
// The platform's paper numbers the account book offers.
const TPaperNumber Papers[] = {
    {PaperSizes::Letter, QPageSize::Letter}, {PaperSizes::Legal, QPageSize::Legal}, {PaperSizes::A3, QPageSize::A3},
    {PaperSizes::A4, QPageSize::A4},         {PaperSizes::A5, QPageSize::A5},       {PaperSizes::B4, QPageSize::JisB4},
    {PaperSizes::B5, QPageSize::JisB5},
};

}  // namespace

TPrinterKit::TPrinterKit() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // Puts the painter's origin at the corner of the printable area, the same corner a TViewArea
    // is measured from.
    m_printer->setFullPage(false);
}

TPrinterKit::~TPrinterKit()
{
    // Ends an open job while the printer still exists, since a painter must not outlive its
    // device.
    if (m_painter) m_painter->end();
}

bool TPrinterKit::HasPaper(int paperNo) const
{
    // Answers from the table alone; the printer is not asked whether it holds the paper.
    return std::any_of(std::begin(Papers), std::end(Papers), [&](const TPaperNumber& p) { return p.No == paperNo; });
}

int TPrinterKit::PaperSize() const
{
    const auto id = m_printer->pageLayout().pageSize().id();
    for (const auto& p : Papers)
        if (p.Id == id) return p.No;
    return 0;
}

bool TPrinterKit::SetPaperSize(int paperNo)
{
    // A known number can still give false when QPrinter refuses the size.
    for (const auto& p : Papers)
        if (p.No == paperNo) return m_printer->setPageSize(QPageSize(p.Id));
    return false;
}

bool TPrinterKit::Landscape() const { return m_printer->pageLayout().orientation() == QPageLayout::Landscape; }

void TPrinterKit::SetLandscape(bool landscape)
{
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Qt reports no colour capability of its own; every output takes colour or grey.
bool TPrinterKit::CanColor() const { return true; }

void TPrinterKit::SetColor(bool color) { m_printer->setColorMode(color ? QPrinter::Color : QPrinter::GrayScale); }

std::function<bool()>& PrinterMissingHook()
{
    static std::function<bool()> hook;
    return hook;
}

TPrinterExtents TPrinterKit::Extents() const
{
    TPrinterExtents e;
    // The defaults returned here have no lengths but keep 600 dpi, so the conversions still have a
    // divisor.
    if (const auto& missing = PrinterMissingHook(); missing && missing()) return e;
    e.DpiX = m_printer->logicalDpiX();
    e.DpiY = m_printer->logicalDpiY();
    e.Scale = 100;
    const QRect paper = m_printer->paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = m_printer->pageRect(QPrinter::DevicePixel).toRect();
    e.PaperWidth = paper.width();
    e.PaperHeight = paper.height();
    e.PageLeft = page.left() - paper.left();
    e.PageTop = page.top() - paper.top();
    e.PageWidth = page.width();
    e.PageHeight = page.height();
    // Taken from the layout in its current orientation, not from the dots; A4 portrait gives 2100
    // by 2970.
    const QSizeF mm = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    e.PaperWidthTenthMM = int(std::lround(mm.width() * 10));
    e.PaperHeightTenthMM = int(std::lround(mm.height() * 10));
    return e;
}

void TPrinterKit::SetOutputFile(const QString& pdfFile)
{
    // Set explicitly so that a name without the .pdf suffix also produces a PDF.
    if (!pdfFile.isEmpty()) m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(pdfFile);
}

QString TPrinterKit::OutputFile() const { return m_printer->outputFileName(); }

QPainter* TPrinterKit::BeginDoc(const QString& title)
{
    // A second call during a job returns the same canvas and ignores the new title.
    if (m_painter) return m_painter.get();
    m_printer->setDocName(title);
    auto painter = std::make_unique<QPainter>();
    // The painter becomes a member only after it has started, so Printing() stays false when the
    // printer refuses.
    if (!painter->begin(m_printer.get())) return nullptr;
    m_painter = std::move(painter);
    return m_painter.get();
}

void TPrinterKit::NewPage()
{
    if (m_painter) m_printer->newPage();
}

void TPrinterKit::EndDoc()
{
    if (m_painter) m_painter->end();
    m_painter.reset();
}

bool TPrinterKit::SetupDialog(QWidget* parent)
{
    if (auto& hook = SetupDialogHook()) return hook(*this);
    QPageSetupDialog dialog(m_printer.get(), parent);
    return dialog.exec() == QDialog::Accepted;
}

bool TPrinterKit::PrintDialog(QWidget* parent, int minPage, int maxPage, int& from, int& to)
{
    // Preset to all pages, which is what the caller gets unless a range is chosen.
    from = minPage;
    to = maxPage;
    if (auto& hook = PrintDialogHook()) return hook(minPage, maxPage, from, to);
    QPrintDialog dialog(m_printer.get(), parent);
    dialog.setMinMax(minPage, maxPage);
    dialog.setFromTo(minPage, maxPage);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintPageRange, maxPage > minPage);
    dialog.setOptions(options);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (m_printer->printRange() == QPrinter::PageRange) {
        // Needs minPage <= maxPage for std::clamp. The end is held at or after the start: of pages
        // 1 to 5, a choice of 4 to 2 becomes 4 to 4.
        from = std::clamp(m_printer->fromPage(), minPage, maxPage);
        to = std::clamp(m_printer->toPage(), from, maxPage);
    }
    return true;
}

std::function<bool(TPrinterKit&)>& TPrinterKit::SetupDialogHook()
{
    static std::function<bool(TPrinterKit&)> hook;
    return hook;
}

std::function<bool(int, int, int&, int&)>& TPrinterKit::PrintDialogHook()
{
    static std::function<bool(int, int, int&, int&)> hook;
    return hook;
}
