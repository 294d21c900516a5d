#pragma once
// The rich-text editor frame of the diary: an editor with the file and
// editing bar, the format bar, a ruler with three indent markers and a
// status bar. Pages go in and out as RTF through the rich-text codec.
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QWidget>

#include <functional>

#include "RichFind.h"

class QAction;
class QFontComboBox;
class QPrinter;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QLabel;

namespace zk::dayinfo {

class TRichFindDialog;

// The editor: drops of picture files and Ctrl with the wheel.
// The zoom scales what the view paints (the stored font sizes stay), with
// the mouse mapped back and the scroll range in zoomed pixels.
class TRichEditView : public QTextEdit {
    Q_OBJECT
public:
    explicit TRichEditView(QWidget* parent = nullptr);
    int Zoom() const { return m_zoom; }
    void SetZoom(int percent);
    // A point of the viewport as the unzoomed text has it there.
    QPoint ToUnzoomed(const QPoint& viewportPos) const;
    // Scrolls the caret into view as it is painted.
    void EnsureCaretVisible();
    // The caret's rectangle in the viewport as it is painted.
    QRect ZoomedCursorRect() const;
    std::function<void(const QStringList&)> OnDropFiles;
    // The ruler's guide line at this x of the viewport; -1 hides it.
    void SetGuideX(int viewportX);
    int GuideX() const { return m_guideX; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    qreal factor() const { return m_zoom / 100.0; }
    void layoutForZoom();
    void zoomScrollBars();
    void zoomEnsureCursorVisible();
    QMouseEvent unzoomed(const QMouseEvent* e) const;
    void paintGuide();

    int m_zoom = 100;
    int m_guideX = -1;
};

// Addresses in the text drawn as links (blue, underlined) without changing
// the stored formats.
class TRichLinkHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TRichLinkHighlighter(QTextDocument* doc);

protected:
    void highlightBlock(const QString& text) override;
};

// The ruler: first, left and right indent markers over the text width.
class TRuler : public QWidget {
    Q_OBJECT
public:
    explicit TRuler(QWidget* parent = nullptr);
    void SetMarkers(int firstX, int leftX, int rightX);
    int FirstX() const { return m_x[0]; }
    int LeftX() const { return m_x[1]; }
    int RightX() const { return m_x[2]; }
    // Told the marker (0 first, 1 left, 2 right) and its x when released.
    std::function<void(int marker, int x)> OnMarkerMoved;
    // Told the dragged marker's x while it moves, and -1 when it is let go.
    std::function<void(int x)> OnMarkerDragged;
    QSize sizeHint() const override { return QSize(200, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_x[3] = {0, 0, 200};
    int m_drag = -1;
};

class TFrameRichEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFrameRichEditor(QWidget* parent = nullptr);
    ~TFrameRichEditor() override;

    void ClearEdit();
    // Loads a page (RTF, or plain text); False when it could not be read as
    // rich text (it then shows as plain text with a notice).
    bool LoadFromStream(const QByteArray& data);
    QByteArray SaveToStream() const;
    QString PlainText() const;
    bool IsEmpty() const;
    void SetDiaryFont();
    bool ShowEditControl() const { return FShowEditControl; }
    void SetShowEditControl(bool value);
    QString EdtorTitle() const;
    void SetEdtorTitle(const QString& title);
    bool Modified() const;
    void SetModified(bool value);
    void SetReadOnly(bool on);
    bool ReadOnly() const;
    // Inserts a picture file at the caret; `asked` carries the shrink
    // question's answer through a batch. Files that cannot be read are skipped.
    bool InsertImageFile(const QString& fileName, bool& asked);
    void InsertDroppedFiles(const QStringList& files);
    // The tool panel (both bars and the ruler).
    QWidget* PnlEditCont() const { return m_pnlEditCont; }
    TRichEditView* Editor() const { return m_editor; }
    TRuler* Ruler() const { return m_ruler; }
    QStatusBar* StatusBar() const { return m_status; }
    QAction* Action(const QString& objectName) const;
    // The text rectangle's left and right in the ruler's coordinates.
    QPair<int, int> FormatRect() const;
    void ActIndent(bool forward);
    void EditorSelectionChange();
    void ActSaveAs(const QString& fileName);
    bool LoadRichFile(const QString& fileName);
    // The shrink question; a test replaces it.
    std::function<bool()> AskShrink;

    // ---- find and replace
    // Opens the find dialog, or the replace dialog, with the selected text.
    void EditFindClick();
    void ActtReplace();
    // F3: the next hit of the last search; a beep when there is none.
    bool ActFindNext();
    // The dialogs' buttons: the warning "…" は見つかりません。 when there is no hit.
    bool FindFromDialog();
    bool ReplaceFromDialog();
    int ReplaceAllFromDialog();
    TRichFindDialog* FindDialog() const { return m_findDialog; }
    TRichFindDialog* ReplaceDialog() const { return m_replaceDialog; }

    // ---- the clipboard
    // Paste and the paste dialog enabled as the editor can paste.
    void ClipboardChanged();
    // The forms the clipboard offers: formatted text and plain text.
    QStringList PasteFormats() const;
    // The paste dialog: the clipboard pasted in the chosen form.
    bool ActPasteSpecial();
    // The paste dialog's choice; a test replaces it.
    std::function<QString(const QStringList&)> AskPasteFormat;

    // ---- printing
    // The print dialog, then the page on the chosen printer; False when cancelled.
    bool ActPrint();
    // Prints the page with the editor's title as the document name; the pages printed.
    int PrintTo(QPrinter& printer);
    // The print dialog; a test replaces it (to print to a PDF file).
    std::function<bool(QPrinter&)> AskPrinter;

private:
    void buildBars();
    void mergeFormat(const std::function<void(QTextCharFormat&)>& f);
    void updateCursorPos();
    void applyDefaultFont(const QString& family, int size);
    void updateEditActions();
    TRichFindDialog* openFindDialog(bool replace);
    bool findWith(const QString& text, const TRichFindOptions& options, bool warn);

    TRichEditView* m_editor = nullptr;
    QWidget* m_pnlEditCont = nullptr;
    QToolBar* m_speedBar = nullptr;
    QToolBar* m_formatBar = nullptr;
    TRuler* m_ruler = nullptr;
    QStatusBar* m_status = nullptr;
    QLabel* m_posLabel = nullptr;
    QLabel* m_modLabel = nullptr;
    QFontComboBox* m_fontName = nullptr;
    QSpinBox* m_fontSize = nullptr;
    TRichFindDialog* m_findDialog = nullptr;
    TRichFindDialog* m_replaceDialog = nullptr;
    QString m_lastFind;
    TRichFindOptions m_lastOptions;
    QString FFileName;
    bool FUpdating = false;
    bool FShowEditControl = true;
};

}  // namespace zk::dayinfo
