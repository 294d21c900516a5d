#pragma once
// TFormPrintPreView: the base of every print preview. It shows one page of
// paper scaled into the window with its printable area and margins, zooms by
// clicks on the page, moves between pages, keeps paper, orientation,
// margins and band heights per preview kind (SaveSection) in the per-user
// settings, draws the common header (title and date) and footer (creation
// date and page number) and prints a page range. Never shown by itself:
// descendants override DrawPage to draw their contents.
//
// All lengths are printer dots; the Image* values of Sizes() are the same
// on the paper image being drawn (the printer canvas itself while printing).
#include "FormBase.h"
#include "PrinterKit.h"
#include "PrintGeometry.h"

#include <QDate>
#include <QFont>
#include <QImage>
#include <QPointer>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QScrollArea;
class TPageSetDlg;
class TPreviewBox;

// Sets the painter's font to `height` pixels (at least one).
void SetFontPixelHeight(QPainter& c, int height);

class TFormPrintPreView : public TSimpleCommonForm {
    Q_OBJECT
public:
    // settings: the per-user store (AppSettings() when null); not owned.
    explicit TFormPrintPreView(QWidget* parent = nullptr, TMyRegistryIniFile* settings = nullptr);
    ~TFormPrintPreView() override;

    // ---- properties
    const QString& SaveSection() const { return FSaveSection; }
    void SetSaveSection(const QString& v) { FSaveSection = v; }
    int PageCount() const { return FPageCount; }
    // Shows the page commands only with more than one page.
    void SetPageCount(int v);
    int StartPage() const { return FStartPage; }
    void SetStartPage(int v) { FStartPage = v; }
    int EndPage() const { return FEndPage; }
    void SetEndPage(int v) { FEndPage = v; }
    int CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int v) { FCurrentPage = v; }
    int DrawingPageNo() const { return FDrawingPageNo; }
    const TPrinterExtents& Extents() const { return FExtents; }
    const TViewArea& View() const { return FView; }
    bool HeaderOn() const { return FView.HeaderOn; }
    void SetHeaderOn(bool v) { FView.HeaderOn = v; }
    bool FooterOn() const { return FView.FooterOn; }
    void SetFooterOn(bool v) { FView.FooterOn = v; }
    bool Landscape() const { return FLandscape; }
    // On a change the printer turns too, then PaperChanged.
    void SetLandscape(bool landscape);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& v) { FTitle = v; }
    const QFont& PrintFont() const { return FPrintFont; }
    void SetPrintFont(const QFont& f) { FPrintFont = f; }
    // Kept for the reports that print them: the date on the page, the size
    // of the printer's own text (9 points) and the number of copies.
    const QDate& PrintDate() const { return FPrintDate; }
    void SetPrintDate(const QDate& d) { FPrintDate = d; }
    int PrintFontSize() const { return FPrintFontSize; }
    void SetPrintFontSize(int v) { FPrintFontSize = v; }
    int Copies() const { return FCopies; }
    void SetCopies(int v) { FCopies = v; }
    int PaperSize() const { return FPaperSize; }
    // Stores the number; a paper the printer has is set and PaperChanged
    // runs, any other is refused with "この紙はサポートしていません。".
    void SetPaperSize(int paperNo);
    bool NeedPageCount() const { return FNeedPageCount; }
    void SetNeedPageCount(bool v) { FNeedPageCount = v; }
    bool PrinterKitError() const { return FPrinterKitError; }
    bool PageCounting() const { return FPageCounting; }
    bool Printing() const { return FPrinting; }
    int MagCount() const { return FMagCount; }
    bool TouBai() const { return FTouBai; }
    bool BWMode() const { return FBWMode; }
    int KageWidth() const { return FKageWidth; }
    const TImageSizes& Sizes() const { return FImage; }
    double PaperScale() const { return FImage.PaperScale; }
    TPrinterKit& PrinterKit() { return FPrinter; }
    TMyRegistryIniFile& Settings() { return *FSettings; }
    // The page image last drawn.
    const QImage& PageImage() const { return FPageImage; }

    // ---- operations
    void SetViewSize(const TMarginsMM& m, bool headOn, bool footOn, bool tate);
    TMarginsMM GetMMSize();
    int AskDrawFontHeight(const QFont& font) const;
    double AskDrawScale(const QFont& font) const;
    void DrawNewPaper();
    void SetPreViewPaperSize();
    void PaperImegeSizeSet();
    void AfterPrinterChanged();

    virtual void PaintPageArea();
    virtual void PaintPaperArea();
    // Draws the current page on a canvas (the printable area at its origin).
    virtual void DrawPage(QPainter& canvas);
    virtual void DrawHeader(QPainter& canvas);
    virtual void DrawFooter(QPainter& canvas);
    virtual void CalcImageSize(double imageHeight);
    // Prints StartPage..EndPage; false when the printer refused the job.
    virtual bool PrintExecute();
    virtual void PaperChanged();
    virtual void OrientationChanged(bool toLandscape);
    virtual void SaveSettei(int paperSize, const TMarginsMM& m, bool headOn, bool footOn, bool tate);
    virtual void LoadSettei();

    // The print font was chosen: it is taken and the page repainted.
    virtual void FontChosen(const QFont& font);

    // ---- the commands of the menu
    void PrintCommand();              // "印刷実行"
    virtual void PageSetupCommand();  // "印刷調整"
    // The page setup dialog of this preview, its unused groups hidden.
    std::unique_ptr<TPageSetDlg> MakePageSetDlg();
    void PrinterSetupCommand();       // "プリンタ設定"
    void ToubaiCommand();             // "等倍"
    void StandardCommand();           // "標準"
    void PrevPageCommand();
    void NextPageCommand();
    void FontSelectCommand();  // "印刷フォントの選択"
    void SetBWMode(bool bw);
    void ZoomIn(QPoint panelPoint);
    void ZoomOut(QPoint panelPoint);
    // Runs what showing the window runs (once); for drawing without a display.
    void Prepare();

    QAction* ActPrint() const { return FActPrint; }
    QAction* ActPageSetup() const { return FActPageSetup; }
    QAction* ActPrevPage() const { return FActPrev; }
    QAction* ActNextPage() const { return FActNext; }
    QAction* ActShowArea() const { return FActShowArea; }
    QAction* ActFontSelect() const { return FActFont; }
    QWidget* PanelBox() const;
    QWidget* PaperBox() const;
    QWidget* PageBox() const;

public slots:
    // Closes the window from the event loop.
    void PostClose();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The base showing; descendants store their first settings before it.
    virtual void FormShow();
    // Descendants hide the groups of the page setup dialog they do not use.
    virtual void ConfigurePageSetDlg(TPageSetDlg& dialog) { (void)dialog; }
    void UpdateCaption();
    void UpdatePageActions();
    void SetPagingVisible(bool visible);
    // Paints an image of the page box and reports whether it could be made.
    bool RenderPageImage();
    QRect CanvasRect() const { return FCanvasRect; }
    void SetDrawingPageNo(int v) { FDrawingPageNo = v; }

private:
    friend class TPreviewBox;
    void countPages();
    void readExtents();
    void paintBox(TPreviewBox& box, QPainter& p);
    void pageMouse(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint panelPoint);
    void fitScrollArea();

    TMyRegistryIniFile* FSettings;
    TPrinterKit FPrinter;
    TPrinterExtents FExtents;
    TViewArea FView;
    TImageSizes FImage;
    QString FSaveSection = QStringLiteral("FormPrintPreView");
    QString FTitle;
    QFont FPrintFont;
    QDate FPrintDate = QDate::currentDate();
    int FPrintFontSize = 9;
    int FCopies = 1;
    int FPaperSize = PaperSizes::A4;
    bool FLandscape = true;
    int FPageCount = 0, FCurrentPage = 0, FStartPage = 0, FEndPage = 0, FDrawingPageNo = 0;
    bool FPageCounting = false, FPrinting = false, FNeedPageCount = true, FPrinterKitError = false;
    int FMagCount = 0;
    bool FTouBai = false, FBWMode = false;
    int FKageWidth = 0;
    bool FShown = false;
    bool FFallingBack = false;
    QImage FPageImage;
    QRect FCanvasRect;

    QMenuBar* FMenuBar;
    QScrollArea* FScroll;
    QWidget* FClient;
    TPreviewBox* FPanel;
    TPreviewBox* FPaper;
    TPreviewBox* FPage;
    QAction* FActPrint;
    QAction* FActPageSetup;
    QAction* FActPrinterSetup;
    QAction* FActBW;
    QAction* FActColor;
    QAction* FActToubai;
    QAction* FActStandard;
    QAction* FActShowArea;
    QAction* FActPrev;
    QAction* FActNext;
    QAction* FActFont;
    QMenu* FMenuColor;
    QMenu* FMenuHelp;
};
