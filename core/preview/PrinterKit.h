#pragma once
// The small printer layer the print previews stand on, over Qt's printing:
// paper by the platform's paper numbers, orientation, colour, the paper and
// printable-area extents in dots, the printer canvas of a print job and the
// printer setup and print dialogs. Tests send the job to a PDF file and
// answer the dialogs through the hooks below.
#include "PrintGeometry.h"

#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

class TPrinterKit {
public:
    TPrinterKit();
    ~TPrinterKit();
    TPrinterKit(const TPrinterKit&) = delete;
    TPrinterKit& operator=(const TPrinterKit&) = delete;

    QPrinter& Printer() { return *m_printer; }

    // ---- paper
    bool HasPaper(int paperNo) const;
    int PaperSize() const;  // 0 for a size without a number
    // False (nothing changed) for a paper the layer does not know.
    bool SetPaperSize(int paperNo);
    bool CanChangeOrientation() const { return true; }
    bool Landscape() const;
    void SetLandscape(bool landscape);
    bool CanColor() const;
    void SetColor(bool color);
    // Settings take effect at once; kept so callers apply them at their places.
    void Apply() {}
    TPrinterExtents Extents() const;

    // ---- a print job
    // A PDF file instead of the printer (an empty name: the printer again).
    void SetOutputFile(const QString& pdfFile);
    QString OutputFile() const;
    // Begins the document and returns its canvas; null when the printer refused.
    QPainter* BeginDoc(const QString& title);
    void NewPage();
    void EndDoc();
    bool Printing() const { return m_painter != nullptr; }
    QPainter* Canvas() const { return m_painter.get(); }

    // ---- dialogs
    // The printer setup dialog; true on OK.
    bool SetupDialog(QWidget* parent);
    // The print dialog over pages minPage..maxPage (a range only with more
    // than one page); true on OK with the chosen range in from, to.
    bool PrintDialog(QWidget* parent, int minPage, int maxPage, int& from, int& to);

    // Test hooks: when set they answer in place of the dialogs.
    static std::function<bool(TPrinterKit&)>& SetupDialogHook();
    static std::function<bool(int minPage, int maxPage, int& from, int& to)>& PrintDialogHook();

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
};
