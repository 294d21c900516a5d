/*
 * Edits one rich-text page with toolbars, ruler, pictures, search and printing. Toolbar actions
 * and ruler drags change the editor's formats; caret moves flow back through
 * EditorSelectionChange, which updates buttons, font boxes and markers under FUpdating so that
 * their handlers don't write the values back. Pages enter as RTF bytes through LoadFromStream and
 * leave through SaveToStream, and the document's modified flag tells whether anything changed.
 * Zoom lives only in the view: painting is scaled while Qt's layout and hit testing stay unzoomed,
 * so mouse points, scroll ranges and the caret's place are converted between the two.
 */
#include "FrameRichEditor.h"

#include "AppRegistry.h"
#include "Prompt.h"
#include "RichEditRules.h"
#include "RichFindDialog.h"
#include "RichPrint.h"
#include "RichTextFormat.h"
#include "RtfPicture.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QAction>
#include <QActionGroup>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QBuffer>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zk::dayinfo {

namespace {

const QString kRichDiarySection = QStringLiteral("FrameDiary");
// Doubles as the mark for "no file yet": ActSave compares FFileName with it to decide whether to
// ask for a name.
const QString kRichUntitled = QStringLiteral("無題");
// This caption and the next are shown in the paste dialog and compared with the user's choice in
// ActPasteSpecial, so the list and the comparison must share these constants.
const QString kPasteFormatted = QStringLiteral("書式付きテキスト");
const QString kPasteText = QStringLiteral("テキスト");

// An empty result covers null data, data without URLs and URLs that are all remote; callers then
// fall back to QTextEdit's own handling. In a mix of local and remote URLs only the local paths
// come back.
QStringList richLocalFiles(const QMimeData* m)
{
    QStringList files;
    if (!m || !m->hasUrls()) return files;
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
    return files;
}

// "ＭＳ ゴシック" shows in the installed Japanese Gothic face.
QString richInstalledFamily(const QString& family)
{
    if (family != QStringLiteral("ＭＳ ゴシック")) return family;
    const QStringList fams = QFontDatabase::families(QFontDatabase::Japanese);
    // The first family in the list with either spelling in its name is taken. With none installed
    // the name goes back unchanged and Qt substitutes a font itself.
    for (const QString& f : fams)
        if (f.contains(QStringLiteral("Gothic"), Qt::CaseInsensitive) || f.contains(QStringLiteral("ゴシック")))
            return f;
    return family;
}

}  // namespace

// ---- the editor view

TRichEditView::TRichEditView(QWidget* parent) : QTextEdit(parent)
{
    // Qt repaints only the pieces it knows in unzoomed places; a zoomed view
    // repaints whole.
    auto repaintZoomed = [this] {
        if (m_zoom != 100) viewport()->update();
    };
    // These connections hang on the current document's layout. Giving the view another document
    // with setDocument would leave them on the old one, and a zoomed view would stop following
    // edits.
    connect(this, &QTextEdit::cursorPositionChanged, this, repaintZoomed);
    connect(this, &QTextEdit::selectionChanged, this, repaintZoomed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, repaintZoomed);
    // A document that grows or shrinks needs new scroll ranges, because Qt works its own out from
    // the unzoomed size.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { zoomScrollBars(); });
}

void TRichEditView::SetZoom(int percent)
{
    // Zero and negative percentages are refused because the zoom is used as a divisor when points
    // are converted back.
    if (percent <= 0 || percent == m_zoom) return;
    // The document's sizes are left alone: only the painting scales.
    m_zoom = percent;
    layoutForZoom();
    viewport()->update();
}

void TRichEditView::layoutForZoom()
{
    if (m_zoom == 100) {
        // Back at 100 the wrap follows the widget again, and QTextEdit manages the scroll bars by
        // itself.
        setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        // Lines wrap at the width the zoomed text has room for.
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        // A viewport 600 pixels wide at a factor of 1.5 wraps at 400, which fills the 600 again
        // once painted. The minimum of 1 keeps a collapsed view from passing a width of zero.
        setLineWrapColumnOrWidth(qMax(1, int(viewport()->width() / factor())));
    }
    zoomScrollBars();
}

void TRichEditView::zoomScrollBars()
{
    if (m_zoom == 100) return;
    // The ranges count zoomed pixels. A document 400 high at a factor of 2 in a view 300 high
    // scrolls from 0 to 500, so the last line can just be reached.
    const QSizeF size = document()->size() * factor();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, int(std::ceil(size.width())) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, qMax(0, int(std::ceil(size.height())) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(qMax(1, int(fontMetrics().height() * factor())));
}

// Turns a point on the zoomed picture into the one QTextEdit must be given to hit the same text.
// With a factor of 2, a scroll value of 100 and a mouse at 60, (60 + 100) / 2 - 100 gives -20;
// QTextEdit adds 100 and lands on 80 in the document. Negative results are therefore normal.
QPoint TRichEditView::ToUnzoomed(const QPoint& viewportPos) const
{
    if (m_zoom == 100) return viewportPos;
    // QTextEdit adds its scroll offset to what it is given.
    const QPointF off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return ((QPointF(viewportPos) + off) / factor() - off).toPoint();
}

// The opposite way to ToUnzoomed: the caret's unzoomed rectangle becomes the place where it is
// painted. Document position 80 at a factor of 2 and a scroll value of 100 gives 160 - 100 = 60.
// The result is rounded outwards to whole pixels.
QRect TRichEditView::ZoomedCursorRect() const
{
    const QRect r = cursorRect();
    if (m_zoom == 100) return r;
    const QPointF off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRectF doc = QRectF(r).translated(off);
    const qreal z = factor();
    return QRectF(doc.x() * z, doc.y() * z, doc.width() * z, doc.height() * z).translated(-off).toAlignedRect();
}

// Same conversion as ToUnzoomed but without rounding to whole pixels. Only the local position
// changes; the global position, buttons and modifiers are passed on as they came.
QMouseEvent TRichEditView::unzoomed(const QMouseEvent* e) const
{
    const QPointF off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPointF pos = m_zoom == 100 ? e->position() : (e->position() + off) / factor() - off;
    return QMouseEvent(e->type(), pos, e->globalPosition(), e->button(), e->buttons(), e->modifiers(),
                       e->pointingDevice());
}

void TRichEditView::paintEvent(QPaintEvent* e)
{
    if (m_zoom == 100) {
        QTextEdit::paintEvent(e);
        paintGuide();
        return;
    }
    // Asking for a whole repaint only when this event covers a part ends the chain: the event that
    // follows covers the full viewport and asks for nothing more.
    if (e->rect() != viewport()->rect()) viewport()->update();  // e.g. the caret's blink in its unzoomed place
    const qreal z = factor();
    const QPointF off(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPainter p(viewport());
    // The order matters: the scroll offset is in zoomed pixels, so it is applied before the scale
    // and is not itself scaled.
    p.translate(-off);
    p.scale(z, z);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    const QRectF r = QRectF(e->rect()).translated(off);
    // The clip is in document units, so the damaged rectangle is moved by the scroll offset and
    // then divided by the zoom.
    ctx.clip = QRectF(r.x() / z, r.y() / z, r.width() / z, r.height() / z);
    const QTextCursor c = textCursor();
    // Without focus, or on a page that allows neither editing nor keyboard selection, the position
    // stays unset and no caret is drawn.
    if (hasFocus() && (textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard)))
        ctx.cursorPosition = c.position();
    // The layout's draw call knows nothing of the widget's selection, so it is handed over here in
    // the palette's colours for a focused or unfocused view.
    if (c.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = c;
        const QPalette::ColorGroup g = hasFocus() ? QPalette::Active : QPalette::Inactive;
        sel.format.setBackground(palette().brush(g, QPalette::Highlight));
        sel.format.setForeground(palette().brush(g, QPalette::HighlightedText));
        ctx.selections.append(sel);
    }
    document()->documentLayout()->draw(&p, ctx);
    // Ended by hand because paintGuide opens its own painter on the same viewport, and a paint
    // device takes one painter at a time.
    p.end();
    paintGuide();
}

void TRichEditView::resizeEvent(QResizeEvent* e)
{
    // The base class goes first so that layoutForZoom reads the viewport's new width.
    QTextEdit::resizeEvent(e);
    if (m_zoom != 100) layoutForZoom();
}

// Scrolls by just as much as the caret sticks out of the view. With a view 300 high and a caret
// bottom at 310, the bar moves by 310 - 300 + 1 = 11 and the bottom lands on 299, the last visible
// row.
void TRichEditView::zoomEnsureCursorVisible()
{
    if (m_zoom == 100) return;
    const QRect r = ZoomedCursorRect();
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    if (r.bottom() >= view.height()) v->setValue(v->value() + r.bottom() - view.height() + 1);
    else if (r.top() < 0) v->setValue(v->value() + r.top());
    QScrollBar* h = horizontalScrollBar();
    if (r.right() >= view.width()) h->setValue(h->value() + r.right() - view.width() + 1);
    else if (r.left() < 0) h->setValue(h->value() + r.left());
}

void TRichEditView::EnsureCaretVisible()
{
    // QTextEdit scrolls for the caret's unzoomed place; the second call then corrects that for the
    // zoomed one and does nothing at 100.
    ensureCursorVisible();
    zoomEnsureCursorVisible();
}

void TRichEditView::keyPressEvent(QKeyEvent* e)
{
    // The key is handled first, since the caret's new place is known only afterwards.
    QTextEdit::keyPressEvent(e);
    zoomEnsureCursorVisible();
}

void TRichEditView::mousePressEvent(QMouseEvent* e)
{
    // QTextEdit gets a converted copy, so whether it accepted the event has to be copied back to
    // the original or Qt would not learn of it.
    QMouseEvent m = unzoomed(e);
    QTextEdit::mousePressEvent(&m);
    e->setAccepted(m.isAccepted());
}

void TRichEditView::mouseMoveEvent(QMouseEvent* e)
{
    QMouseEvent m = unzoomed(e);
    QTextEdit::mouseMoveEvent(&m);
    e->setAccepted(m.isAccepted());
}

void TRichEditView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QMouseEvent m = unzoomed(e);
    QTextEdit::mouseDoubleClickEvent(&m);
    e->setAccepted(m.isAccepted());
}

bool TRichEditView::canInsertFromMimeData(const QMimeData* source) const
{
    return QTextEdit::canInsertFromMimeData(source);
}

void TRichEditView::insertFromMimeData(const QMimeData* source)
{
    // Local files, pasted or dropped, never reach QTextEdit, which could insert their paths as
    // text. They go to OnDropFiles if DragOverImageFiles agrees, and are otherwise swallowed.
    const QStringList files = richLocalFiles(source);
    if (!files.isEmpty()) {
        if (OnDropFiles && DragOverImageFiles(files, !isReadOnly())) OnDropFiles(files);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void TRichEditView::dragEnterEvent(QDragEnterEvent* e)
{
    const QStringList files = richLocalFiles(e->mimeData());
    if (!files.isEmpty()) {
        if (DragOverImageFiles(files, !isReadOnly())) e->acceptProposedAction();
        else e->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(e);
}

void TRichEditView::dragMoveEvent(QDragMoveEvent* e)
{
    const QStringList files = richLocalFiles(e->mimeData());
    if (!files.isEmpty()) {
        if (DragOverImageFiles(files, !isReadOnly())) {
            // The caret follows the mouse during the drag, because InsertImageFile puts the
            // picture at the caret and the drop itself carries no position along.
            setTextCursor(cursorForPosition(ToUnzoomed(e->position().toPoint())));
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->setDropAction(Qt::IgnoreAction);
            e->ignore();
        }
        return;
    }
    QTextEdit::dragMoveEvent(e);
}

void TRichEditView::dropEvent(QDropEvent* e)
{
    const QStringList files = richLocalFiles(e->mimeData());
    if (!files.isEmpty()) {
        if (DragOverImageFiles(files, !isReadOnly()) && OnDropFiles) {
            e->acceptProposedAction();
            // The handler runs from the event loop after the drop has ended, since inserting may
            // open a question box. The list is captured by value because the local one is gone by
            // then, and with this view as context the call is dropped if the view is destroyed
            // first.
            const QStringList copy = files;
            QMetaObject::invokeMethod(this, [this, copy] { OnDropFiles(copy); }, Qt::QueuedConnection);
        }
        return;
    }
    QTextEdit::dropEvent(e);
}

void TRichEditView::wheelEvent(QWheelEvent* e)
{
    // Ctrl with the wheel is used up here, so the page does not scroll while it zooms.
    if (e->modifiers() & Qt::ControlModifier) {
        SetZoom(ZoomAfterWheel(m_zoom, e->angleDelta().y()));
        e->accept();
        return;
    }
    QTextEdit::wheelEvent(e);
}

void TRichEditView::mouseReleaseEvent(QMouseEvent* e)
{
    QMouseEvent m = unzoomed(e);
    QTextEdit::mouseReleaseEvent(&m);
    e->setAccepted(m.isAccepted());
    // The base class has finished the selection by now; a drag that selected part of an address
    // must not open it.
    if (e->button() != Qt::LeftButton || textCursor().hasSelection()) return;
    // An address under the mouse opens with the desktop's handler.
    QTextCursor c = cursorForPosition(m.position().toPoint());
    const QString text = c.block().text();
    const int at = c.positionInBlock();
    // Links are found afresh from the paragraph's text, by the same RichLinkRanges the highlighter
    // uses, so what looks like a link is what can be clicked.
    for (const auto& [start, length] : RichLinkRanges(text)) {
        // Both ends are excluded because cursorForPosition returns the nearest gap between
        // characters: a click right of a line that ends in a link gives start + length. For a link
        // at 10 with length 5, positions 11 to 14 open it.
        if (at > start && at < start + length) {
            QDesktopServices::openUrl(QUrl(RichLinkTarget(text.mid(start, length))));
            return;
        }
    }
}

// ---- links: drawn in the layout only, so the page's formats stay as stored

TRichLinkHighlighter::TRichLinkHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {}

void TRichLinkHighlighter::highlightBlock(const QString& text)
{
    for (const auto& [start, length] : RichLinkRanges(text)) {
        // Only colour and underline are added, so the link keeps the font, size and background
        // stored in the page.
        QTextCharFormat f = format(start);
        f.setForeground(QColor(0, 0, 255));
        f.setFontUnderline(true);
        setFormat(start, length, f);
    }
}

// Takes viewport pixels, and a negative value hides the guide. The whole viewport is repainted, as
// the old line runs from top to bottom and has to be wiped too.
void TRichEditView::SetGuideX(int viewportX)
{
    if (m_guideX == viewportX) return;
    m_guideX = viewportX;
    viewport()->update();
}

// Drawn last, over the text, in plain viewport pixels: the guide marks a place on the ruler, which
// is not zoomed.
void TRichEditView::paintGuide()
{
    if (m_guideX < 0) return;
    QPainter p(viewport());
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    p.setPen(pen);
    p.drawLine(m_guideX, 0, m_guideX, viewport()->height());
}

// ---- the ruler

TRuler::TRuler(QWidget* parent) : QWidget(parent) { setFixedHeight(22); }

// The array index is also the marker number handed to OnMarkerMoved: 0 first line, 1 left, 2
// right. Setting the markers from outside calls no callback, so the frame can refresh them freely.
void TRuler::SetMarkers(int firstX, int leftX, int rightX)
{
    m_x[0] = firstX;
    m_x[1] = leftX;
    m_x[2] = rightX;
    update();
}

void TRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Mid));
    // A tick each 8 pixels, with every fifth one, at 0, 40, 80 and so on, twice as tall.
    for (int x = 0; x < width(); x += 8) p.drawLine(x, height() - (x % 40 == 0 ? 8 : 4), x, height() - 1);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(palette().color(QPalette::Button));
    // A triangle 8 wide whose tip lies 6 pixels below or above its base; the first-line marker
    // hangs from the top while the other two stand on the bottom edge.
    auto marker = [&p](int x, int top, bool down) {
        const QPoint pts[3] = {{x - 4, top}, {x + 4, top}, {x, top + (down ? 6 : -6)}};
        p.drawPolygon(pts, 3);
    };
    marker(m_x[0], 2, true);
    marker(m_x[1], height() - 3, false);
    marker(m_x[2], height() - 3, false);
}

void TRuler::mousePressEvent(QMouseEvent* e)
{
    const int x = int(e->position().x());
    // The upper half of the ruler grabs only the first-line marker and the lower half only the
    // left and right ones, so the first-line and left markers can be told apart even at the same
    // x.
    const bool top = e->position().y() < height() / 2;
    m_drag = -1;
    // A marker is caught within 5 pixels. Where left and right both qualify, left wins because it
    // is tested first.
    if (top && qAbs(x - m_x[0]) <= 5) m_drag = 0;
    else if (!top && qAbs(x - m_x[1]) <= 5) m_drag = 1;
    else if (!top && qAbs(x - m_x[2]) <= 5) m_drag = 2;
    // Reported on the press already, so the guide line shows before the mouse moves.
    if (m_drag >= 0 && OnMarkerDragged) OnMarkerDragged(m_x[m_drag]);
}

void TRuler::mouseMoveEvent(QMouseEvent* e)
{
    if (m_drag < 0) return;
    int x = qBound(0, int(e->position().x()), width());
    // The first and left markers stay left of the right one, and it right of them.
    if (m_drag < 2 && x >= m_x[2]) return;
    if (m_drag == 2 && (x <= m_x[0] || x <= m_x[1])) return;
    // A move that would cross was dropped above, not clamped, so the marker rests at the last
    // place that was allowed.
    m_x[m_drag] = x;
    update();
    if (OnMarkerDragged) OnMarkerDragged(x);
}

void TRuler::mouseReleaseEvent(QMouseEvent*)
{
    // The drag is ended before the callbacks run, so whatever they trigger finds none under way.
    // The -1 hides the guide, then the final position is reported, even if the marker was pressed
    // and never moved.
    const int d = std::exchange(m_drag, -1);
    if (d >= 0 && OnMarkerDragged) OnMarkerDragged(-1);
    if (d >= 0 && OnMarkerMoved) OnMarkerMoved(d, m_x[d]);
}

// ---- the frame

TFrameRichEditor::TFrameRichEditor(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_pnlEditCont = new QWidget(this);
    m_pnlEditCont->setObjectName(QStringLiteral("PnlEditCont"));
    auto* pl = new QVBoxLayout(m_pnlEditCont);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    m_speedBar = new QToolBar(m_pnlEditCont);
    m_speedBar->setObjectName(QStringLiteral("SpeedBar"));
    m_formatBar = new QToolBar(m_pnlEditCont);
    m_formatBar->setObjectName(QStringLiteral("FormatBar"));
    m_ruler = new TRuler(m_pnlEditCont);
    m_ruler->setObjectName(QStringLiteral("Ruler"));
    pl->addWidget(m_speedBar);
    pl->addWidget(m_formatBar);
    pl->addWidget(m_ruler);
    m_editor = new TRichEditView(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setTabChangesFocus(false);
    m_editor->setAcceptRichText(true);
    m_status = new QStatusBar(this);
    m_status->setSizeGripEnabled(false);
    m_posLabel = new QLabel(m_status);
    m_posLabel->setMinimumWidth(120);
    m_modLabel = new QLabel(m_status);
    m_modLabel->setMinimumWidth(60);
    m_modLabel->setAlignment(Qt::AlignCenter);
    m_status->addWidget(m_posLabel);
    m_status->addWidget(m_modLabel);
    m_status->addWidget(new QLabel(m_status));
    lay->addWidget(m_pnlEditCont);
    lay->addWidget(m_editor, 1);
    lay->addWidget(m_status);
    QFont f(richInstalledFamily(QStringLiteral("ＭＳ ゴシック")), 9);
    m_editor->document()->setDefaultFont(f);
    // Needs the editor, which its actions capture, and must come before ClearEdit, which fills the
    // font boxes made here. The cursor signal connected further down also looks its buttons up by
    // name.
    buildBars();
    m_editor->OnDropFiles = [this](const QStringList& files) { InsertDroppedFiles(files); };
    new TRichLinkHighlighter(m_editor->document());
    // A dotted guide down the text follows a marker while it is dragged.
    m_ruler->OnMarkerDragged = [this](int x) {
        // Ruler and viewport are separate widgets with their own origins, so the x goes through
        // global coordinates.
        m_editor->SetGuideX(x < 0 ? -1 : m_editor->viewport()->mapFromGlobal(m_ruler->mapToGlobal(QPoint(x, 0))).x());
    };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFrameRichEditor::ClipboardChanged);
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TFrameRichEditor::EditorSelectionChange);
    // Typing, undo and setModified all arrive here, which keeps the status label in step with the
    // document.
    connect(m_editor->document(), &QTextDocument::modificationChanged, this, [this](bool m) { SetModified(m); });
    m_ruler->OnMarkerMoved = [this](int marker, int x) {
        const auto [l, r] = FormatRect();
        QTextCursor c = m_editor->textCursor();
        QTextBlockFormat bf = c.blockFormat();
        // The ruler helpers work with three quarters of the block format's values, so numbers are
        // scaled by 3/4 when read and by 4/3 when written back.
        const double first = bf.textIndent() * 3 / 4, left = bf.leftMargin() * 3 / 4;
        if (marker == 0) {
            const double fi = qMax(0.0, RulerXToIndent(x, false, l, r));
            // Qt counts the first-line indent from the left margin, while the marker shows it from
            // the text's edge. A marker value of 60 with a left margin of 40 gives 80 - 40 = 40.
            bf.setTextIndent(fi * 4 / 3 - bf.leftMargin());
            (void)first;
        } else if (marker == 1) {
            const double li = RulerXToIndent(x, false, l, r);
            // Moving the left marker must leave the first line where it is. With left 30 and first
            // 15 it starts at 45; a new left of 36 stores a margin of 48 and an indent of (45 -
            // 36) * 4 / 3 = 12, and 48 + 12 is again 45 * 4 / 3 = 60. The indent may turn
            // negative, which gives a hanging paragraph.
            const double firstAbs = left + first;
            bf.setLeftMargin(qMax(0.0, li) * 4 / 3);
            bf.setTextIndent((firstAbs - qMax(0.0, li)) * 4 / 3);
        } else {
            bf.setRightMargin(qMax(0.0, RulerXToIndent(x, true, l, r)) * 4 / 3);
        }
        // With a selection, Qt gives this format to each block the selection touches.
        c.setBlockFormat(bf);
        // A new block format does not move the caret, so no signal would bring the markers to the
        // values really stored.
        EditorSelectionChange();
    };
    ClearEdit();
}

TFrameRichEditor::~TFrameRichEditor() = default;

// Finds an action by the object name given in buildBars, or null if there is none. Those names tie
// the bars to the code that enables and checks buttons, so a renamed action has to be renamed at
// its lookups too.
QAction* TFrameRichEditor::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void TFrameRichEditor::buildBars()
{
    auto act = [this](QToolBar* bar, const char* name, const QString& caption, const QString& hint,
                      std::function<void()> run, bool checkable = false) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        // A hint has the form short|long: the part before the bar becomes the tooltip, the rest
        // the status tip. Without a hint the caption serves as tooltip and the status tip stays
        // empty.
        a->setToolTip(hint.isEmpty() ? caption : hint.section(u'|', 0, 0));
        a->setStatusTip(hint.section(u'|', 1));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, run] {
            if (!FUpdating) run();
        });
        bar->addAction(a);
        return a;
    };
    QTextEdit* e = m_editor;
    act(m_speedBar, "ActNew", QStringLiteral("すべてクリア"), QStringLiteral("すべてクリア|白紙に戻します。"), [this] {
        if (zk::confirmYesNo(QStringLiteral("白紙に戻してよいですか？"), zk::MsgType::Warning)) ClearEdit();
    });
    act(m_speedBar, "ActOpen", QStringLiteral("開く"), {}, [this] {
        const QString f = QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("リッチテキスト (*.rtf);;すべてのファイル (*.*)"));
        if (!f.isEmpty()) LoadRichFile(f);
    });
    act(m_speedBar, "ActSave", QStringLiteral("保存"), {}, [this] {
        // A page that already has a file is written over it without a question.
        if (FFileName != kRichUntitled) ActSaveAs(FFileName);
        else {
            const QString f = QFileDialog::getSaveFileName(this, {}, EdtorTitle(), QStringLiteral("リッチテキスト (*.rtf)"));
            if (!f.isEmpty()) ActSaveAs(f.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".rtf"));
        }
    });
    act(m_speedBar, "ActPrint", QStringLiteral("印刷"), {}, [this] { ActPrint(); });
    act(m_speedBar, "EditFind", QStringLiteral("検索"), {}, [this] { EditFindClick(); });
    act(m_speedBar, "ActtReplace", QStringLiteral("置換"), {}, [this] { ActtReplace(); });
    {
        // This action has no button, so it is added to the frame itself for its key to work. The
        // shortcut context limits F3 to times when the focus is inside this frame.
        auto* next = new QAction(QStringLiteral("次を検索"), this);
        next->setObjectName(QStringLiteral("ActFindNext"));
        next->setShortcut(QKeySequence(Qt::Key_F3));
        next->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(next, &QAction::triggered, this, [this] { ActFindNext(); });
        addAction(next);
    }
    m_speedBar->addSeparator();
    act(m_speedBar, "ActCut", QStringLiteral("カット"), {}, [e] { e->cut(); });
    act(m_speedBar, "ActCopy", QStringLiteral("コピー"), {}, [e] { e->copy(); });
    act(m_speedBar, "ActPaste", QStringLiteral("貼り付け"), {}, [e] { e->paste(); });
    act(m_speedBar, "ActPasteSpecial", QStringLiteral("貼り付けダイアログ"), QStringLiteral("貼り付けダイアログ"),
        [this] { ActPasteSpecial(); });
    act(m_speedBar, "ActUndo", QStringLiteral("元に戻す"), {}, [e] { e->undo(); });
    act(m_speedBar, "ActRedo", QStringLiteral("やり直し"), {}, [e] { e->redo(); });
    m_speedBar->addSeparator();
    act(m_speedBar, "ActInsertImage", QStringLiteral("画像挿入"), {}, [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, {}, {},
            QStringLiteral("画像ファイル (*.bmp *.jpg *.jpeg *.gif *.png);;ビットマップ (*.bmp);;JPEG (*.jpg *.jpeg);;GIF "
                           "(*.gif);;PNG (*.png)"));
        bool asked = false;
        if (!f.isEmpty()) InsertImageFile(f, asked);
    });
    act(m_speedBar, "ActIndent", QStringLiteral("右インデント"), {}, [this] { ActIndent(true); });
    act(m_speedBar, "ActIndentBack", QStringLiteral("左インデント"), {}, [this] { ActIndent(false); });
    m_speedBar->addSeparator();
    // The group is exclusive: checking one alignment unchecks the others, which is why
    // EditorSelectionChange only ever sets one of them.
    auto* align = new QActionGroup(this);
    const struct {
        const char* name;
        const char16_t* caption;
        Qt::Alignment a;
    } aligns[] = {{"LeftBtn", u"左揃え", Qt::AlignLeft},
                  {"CenterBtn", u"中央揃え", Qt::AlignHCenter},
                  {"RightBtn", u"右揃え", Qt::AlignRight},
                  {"JustifyBtn", u"均等割付", Qt::AlignJustify}};
    for (const auto& al : aligns) {
        // Copied by value into the action's function, which outlives this loop and its table.
        const Qt::Alignment a = al.a;
        QAction* x = act(m_speedBar, al.name, QString::fromUtf16(al.caption),
                         a == Qt::AlignJustify ? QStringLiteral("均等割付|ページの横幅に合わせます。") : QString(),
                         [e, a] { e->setAlignment(a); }, true);
        align->addAction(x);
    }

    m_fontName = new QFontComboBox(m_formatBar);
    m_fontName->setObjectName(QStringLiteral("FontName"));
    m_formatBar->addWidget(m_fontName);
    m_fontSize = new QSpinBox(m_formatBar);
    m_fontSize->setObjectName(QStringLiteral("FontSize"));
    m_fontSize->setRange(1, 1638);
    m_formatBar->addWidget(m_fontSize);
    connect(m_fontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        // Without this test, moving the caret into text of another font would apply the displayed
        // family to that text again.
        if (FUpdating) return;
        // Capturing the font by reference is fine here because mergeFormat calls the function
        // before it returns.
        mergeFormat([&f](QTextCharFormat& c) { c.setFontFamilies({f.family()}); });
        m_editor->setFocus();
    });
    connect(m_fontSize, &QSpinBox::valueChanged, this, [this](int v) {
        // Unlike the family box, this one keeps the focus, so the second digit of a typed size
        // still reaches it.
        if (FUpdating || v <= 0) return;
        mergeFormat([v](QTextCharFormat& c) { c.setFontPointSize(v); });
    });
    act(m_formatBar, "BoldBtn", QStringLiteral("ボールド"), {}, [this] {
        // Qt flips a checkable action before it emits triggered, so isChecked already gives the
        // state the user wants.
        const bool on = Action(QStringLiteral("BoldBtn"))->isChecked();
        mergeFormat([on](QTextCharFormat& c) { c.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    }, true);
    act(m_formatBar, "ItalicBtn", QStringLiteral("イタリック"), {}, [this] {
        const bool on = Action(QStringLiteral("ItalicBtn"))->isChecked();
        mergeFormat([on](QTextCharFormat& c) { c.setFontItalic(on); });
    }, true);
    act(m_formatBar, "UnderlineBtn", QStringLiteral("アンダーライン"), {}, [this] {
        const bool on = Action(QStringLiteral("UnderlineBtn"))->isChecked();
        mergeFormat([on](QTextCharFormat& c) { c.setFontUnderline(on); });
    }, true);
    act(m_formatBar, "SuperscriptBtn", QStringLiteral("上付き文字"), {}, [this] {
        const bool on = Action(QStringLiteral("SuperscriptBtn"))->isChecked();
        // Both buttons write the same vertical alignment, so at most one may be on. setChecked
        // does not emit triggered, so the other button's function does not run and the format is
        // merged once.
        if (on) Action(QStringLiteral("SubscriptBtn"))->setChecked(false);
        mergeFormat([on](QTextCharFormat& c) {
            c.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
        });
    }, true);
    act(m_formatBar, "SubscriptBtn", QStringLiteral("下付き文字"), {}, [this] {
        const bool on = Action(QStringLiteral("SubscriptBtn"))->isChecked();
        if (on) Action(QStringLiteral("SuperscriptBtn"))->setChecked(false);
        mergeFormat([on](QTextCharFormat& c) {
            c.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
        });
    }, true);
    act(m_formatBar, "BulletsBtn", QStringLiteral("箇条書き"), {}, [this] {
        QTextCursor c = m_editor->textCursor();
        if (Action(QStringLiteral("BulletsBtn"))->isChecked()) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            // A new list format starts with one level of indent; zero keeps bulleted text from
            // being pushed in.
            lf.setIndent(0);
            c.createList(lf);
        } else if (QTextList* l = c.currentList()) {
            // Takes only the caret's paragraph out of the list; its other items stay bulleted.
            l->remove(c.block());
        }
    }, true);
    act(m_formatBar, "ActStrikeOut", QStringLiteral("取り消し線"), {}, [this] {
        const bool on = Action(QStringLiteral("ActStrikeOut"))->isChecked();
        mergeFormat([on](QTextCharFormat& c) { c.setFontStrikeOut(on); });
    }, true);
    act(m_formatBar, "ActFontColorDialog", QStringLiteral("文字色"), {}, [this] {
        const QColor c = QColorDialog::getColor(m_editor->textColor(), this);
        // Cancelling the dialog returns an invalid colour, and the text is then left alone.
        if (c.isValid()) mergeFormat([c](QTextCharFormat& f) { f.setForeground(c); });
    });
    act(m_formatBar, "ActBackColorDialog", QStringLiteral("文字背景色"), {}, [this] {
        const QColor c = QColorDialog::getColor(m_editor->textBackgroundColor(), this);
        if (c.isValid()) mergeFormat([c](QTextCharFormat& f) { f.setBackground(c); });
    });
}

// The format starts empty and the function sets just the property it cares about, so merging it
// leaves the rest of a mixed selection as it was. With nothing selected it applies to what is
// typed next.
void TFrameRichEditor::mergeFormat(const std::function<void(QTextCharFormat&)>& f)
{
    QTextCharFormat c;
    f(c);
    m_editor->mergeCurrentCharFormat(c);
}

// Gives the left and right edges of the text in ruler pixels. If ruler and viewport begin at the
// same x, a margin of 4 and a viewport 600 wide give 4 and 596. Every conversion between indents
// and marker positions must use these same edges.
QPair<int, int> TFrameRichEditor::FormatRect() const
{
    const int margin = int(m_editor->document()->documentMargin());
    const QWidget* v = m_editor->viewport();
    const int left = m_ruler->mapFromGlobal(v->mapToGlobal(QPoint(margin, 0))).x();
    const int right = m_ruler->mapFromGlobal(v->mapToGlobal(QPoint(v->width() - margin, 0))).x();
    return {left, right};
}

void TFrameRichEditor::EditorSelectionChange()
{
    // From here to the end the widget handlers return at once. The flag is a plain bool, not a
    // counter, so calling SetDiaryFont in between would clear it too early.
    FUpdating = true;
    const QTextCharFormat cf = m_editor->currentCharFormat();
    // On an empty page the character buttons and the bullet button show as off, whatever format
    // the caret carries.
    const bool any = !m_editor->document()->isEmpty();
    auto set = [this](const char* n, bool on) { Action(QLatin1String(n))->setChecked(on); };
    set("BoldBtn", any && cf.fontWeight() >= QFont::DemiBold);
    set("ItalicBtn", any && cf.fontItalic());
    set("UnderlineBtn", any && cf.fontUnderline());
    set("ActStrikeOut", any && cf.fontStrikeOut());
    set("SuperscriptBtn", any && cf.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    set("SubscriptBtn", any && cf.verticalAlignment() == QTextCharFormat::AlignSubScript);
    set("BulletsBtn", any && m_editor->textCursor().currentList());
    const QFont font = cf.font();
    m_fontName->setCurrentFont(font);
    // A format without its own size shows the document's default. Fractions are cut for display,
    // 10.5 showing as 10, and FUpdating keeps that 10 from being written into the text.
    m_fontSize->setValue(cf.fontPointSize() > 0 ? int(cf.fontPointSize()) : m_editor->document()->defaultFont().pointSize());
    const QTextBlockFormat bf = m_editor->textCursor().blockFormat();
    const auto [l, r] = FormatRect();
    // Qt's first-line indent is relative to the left margin, so the marker is placed at the sum of
    // both.
    const double first = bf.textIndent() * 3 / 4, left = bf.leftMargin() * 3 / 4, right = bf.rightMargin() * 3 / 4;
    m_ruler->SetMarkers(IndentToRulerX(left + first, false, l, r), IndentToRulerX(left, false, l, r),
                        IndentToRulerX(right, true, l, r));
    // Vertical alignment bits are masked off first. Anything that is not right, centred or
    // justified counts as left.
    const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
    set(a & Qt::AlignRight ? "RightBtn" : a & Qt::AlignHCenter ? "CenterBtn" : a & Qt::AlignJustify ? "JustifyBtn" : "LeftBtn", true);
    updateCursorPos();
    FUpdating = false;
}

void TFrameRichEditor::updateCursorPos()
{
    const QTextCursor c = m_editor->textCursor();
    // Both numbers start at 1 and count paragraphs and characters within them, so a paragraph
    // wrapped over several screen lines is still one line here.
    m_posLabel->setText(QString::asprintf("行: %3d  列l: %3d", c.blockNumber() + 1, c.positionInBlock() + 1));
    Action(QStringLiteral("ActCopy"))->setEnabled(c.hasSelection());
    Action(QStringLiteral("ActCut"))->setEnabled(c.hasSelection());
}

// Moves only the first-line indent and leaves the left margin alone. Going forward, the helper is
// also given the right margin and the text's edges; going back needs just the current indent.
void TFrameRichEditor::ActIndent(bool forward)
{
    QTextCursor c = m_editor->textCursor();
    QTextBlockFormat bf = c.blockFormat();
    const auto [l, r] = FormatRect();
    const double first = bf.textIndent() * 3 / 4;
    const double next = forward ? IndentForward(first, bf.rightMargin() * 3 / 4, l, r) : IndentBack(first);
    bf.setTextIndent(next * 4 / 3);
    c.setBlockFormat(bf);
    EditorSelectionChange();
}

void TFrameRichEditor::applyDefaultFont(const QString& family, int size)
{
    // A size of zero or less becomes 9. That happens when the application font is set in pixels,
    // as Qt then reports a point size of -1, which SetDiaryFont stores on first use.
    QFont f(richInstalledFamily(family), size > 0 ? size : 9);
    m_editor->document()->setDefaultFont(f);
    QTextCharFormat c;
    c.setFontFamilies({f.family()});
    c.setFontPointSize(f.pointSize());
    // The default font covers text without a font of its own; this makes text typed next carry
    // family and size explicitly.
    m_editor->setCurrentCharFormat(c);
}

// On first use writes the application's font into the settings, so that later reads find both
// values, then shows the stored ones in the font boxes. The page's text is not touched; FUpdating
// keeps the boxes from applying anything.
void TFrameRichEditor::SetDiaryFont()
{
    FUpdating = true;
    TMyRegistryIniFile& s = AppSettings();
    const QFont app = QApplication::font();
    if (!s.ValueExists(kRichDiarySection, QStringLiteral("DiaryFontName")))
        s.WriteString(kRichDiarySection, QStringLiteral("DiaryFontName"), app.family());
    if (!s.ValueExists(kRichDiarySection, QStringLiteral("DiaryFontSize")))
        s.WriteInteger(kRichDiarySection, QStringLiteral("DiaryFontSize"), app.pointSize());
    const QString name = s.ReadString(kRichDiarySection, QStringLiteral("DiaryFontName"), app.family());
    const int size = s.ReadInteger(kRichDiarySection, QStringLiteral("DiaryFontSize"), app.pointSize());
    m_fontName->setCurrentFont(QFont(name));
    m_fontSize->setValue(size);
    FUpdating = false;
}

void TFrameRichEditor::ClearEdit()
{
    FFileName = kRichUntitled;
    m_editor->clear();
    // Clearing also ends a read-only state, so the paste and replace actions have to be worked out
    // again right after.
    m_editor->setReadOnly(false);
    updateEditActions();
    // Keeps the editor's own signals quiet while fonts are set. The document is a separate object
    // whose signals still arrive, and so the modified mark is cleared at the end.
    const QSignalBlocker block(m_editor);
    // Must come before the reads below: it creates the two settings if they are not there yet.
    SetDiaryFont();
    TMyRegistryIniFile& s = AppSettings();
    applyDefaultFont(s.ReadString(kRichDiarySection, QStringLiteral("DiaryFontName"), font().family()),
                     s.ReadInteger(kRichDiarySection, QStringLiteral("DiaryFontSize"), font().pointSize()));
    m_editor->document()->setModified(false);
    // The document signals only a change of its flag, so the label is also set directly for a page
    // that was already unmodified.
    SetModified(false);
}

bool TFrameRichEditor::LoadFromStream(const QByteArray& data)
{
    QTextDocument* doc = m_editor->document();
    // Kept from before the read, which may change the document's default font. Afterwards the
    // family comes from the document as read, mapped to an installed face, while the size stays
    // this one.
    const QFont def = doc->defaultFont();
    const zk::rtf::ReadResult r = zk::rtf::ReadRtf(data, *doc);
    QFont shown = doc->defaultFont();
    shown.setFamilies({richInstalledFamily(shown.family())});
    shown.setPointSizeF(def.pointSizeF());
    doc->setDefaultFont(shown);
    if (!r.ok) {
        // Shown as plain text; the stored page stays until the user edits it.
        const QString text = doc->toPlainText();
        // Setting the text anew drops whatever formats were read before the failure; hence it is
        // fetched first.
        doc->setPlainText(text);
        m_status->showMessage(r.message);
    } else if (r.damaged) {
        // Damaged but readable: the formatted content stays and only the message tells of it.
        m_status->showMessage(r.message);
    }
    m_editor->moveCursor(QTextCursor::Start);
    // Has to follow all the steps above, since filling the document and changing it can mark it
    // modified, and a freshly loaded page would then be saved as if it had been edited.
    doc->setModified(false);
    SetModified(false);
    // The caret may already have been at the start, in which case no signal would refresh the
    // buttons and markers.
    EditorSelectionChange();
    // False still leaves a page on screen, as plain text.
    return r.ok;
}

// Does not clear the modified flag; a caller that has stored the bytes does that, as ActSaveAs
// does.
QByteArray TFrameRichEditor::SaveToStream() const { return zk::rtf::WriteRtf(*m_editor->document()); }
QString TFrameRichEditor::PlainText() const { return zk::rtf::PlainText(*m_editor->document()); }
// A picture counts as a character, so a page with only an image is not empty, and neither is one
// with just a paragraph break.
bool TFrameRichEditor::IsEmpty() const { return m_editor->document()->isEmpty(); }

void TFrameRichEditor::SetShowEditControl(bool value)
{
    // Hides the bars, ruler and status line but keeps their objects, so lookups through Action go
    // on working.
    FShowEditControl = value;
    m_pnlEditCont->setVisible(value);
    m_status->setVisible(value);
}

QString TFrameRichEditor::EdtorTitle() const { return m_editor->documentTitle(); }
void TFrameRichEditor::SetEdtorTitle(const QString& title) { m_editor->setDocumentTitle(title); }
bool TFrameRichEditor::Modified() const { return m_editor->document()->isModified(); }

void TFrameRichEditor::SetModified(bool value)
{
    // When the flag changes, the document's signal calls this method again; the second call finds
    // both values equal and only sets the label, so it ends there.
    if (m_editor->document()->isModified() != value) m_editor->document()->setModified(value);
    m_modLabel->setText(value ? QStringLiteral("変更有り") : QString());
}

void TFrameRichEditor::SetReadOnly(bool on)
{
    m_editor->setReadOnly(on);
    updateEditActions();
}

void TFrameRichEditor::updateEditActions()
{
    // Whether pasting is possible depends on the read-only state as well as on the clipboard.
    ClipboardChanged();
    // A read-only page (a locked day) is searched but never replaced.
    if (QAction* a = Action(QStringLiteral("ActtReplace"))) a->setEnabled(!m_editor->isReadOnly());
    // The dialog may be open while the page turns read-only; it exists only once it has been used.
    if (m_replaceDialog && m_editor->isReadOnly()) m_replaceDialog->hide();
}
bool TFrameRichEditor::ReadOnly() const { return m_editor->isReadOnly(); }

// Puts a picture file at the caret. Missing files, other file types, unreadable data and
// exceptions all return false without a message. The asked flag belongs to the caller, who decides
// how many files share it.
bool TFrameRichEditor::InsertImageFile(const QString& fileName, bool& asked)
{
    if (!QFile::exists(fileName) || !IsImageFileName(fileName)) return false;
    try {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = f.readAll();
        QImage img;
        if (!img.loadFromData(bytes)) return false;  // the format is told by the file's signature
        const QSize before = img.size();
        // The AskShrink hook, if set, answers in place of the message box.
        ShrinkBitmap(img, asked, [this] {
            if (AskShrink) return AskShrink();
            return zk::confirmYesNo(ShrinkQuestion(), zk::MsgType::Warning);
        });
        QByteArray stored;
        // An unchanged size means the picture was not shrunk, so a JPEG's own bytes can be kept
        // without another lossy encoding. A shrunk JPEG, like every other format, is stored as
        // PNG.
        if (img.size() == before && zk::rtf::IsJpeg(bytes)) stored = bytes;  // a JPEG stays a JPEG
        else stored = zk::rtf::EncodePng(img);
        // Shared by all frames and never reset, so names such as ins1 and ins2 do not repeat
        // within one run and no picture replaces another's resource.
        static int counter = 0;
        const QString name = QStringLiteral("%1:ins%2").arg(QLatin1String(zk::rtf::ImageScheme)).arg(++counter);
        // The bytes must be registered before the image is inserted, because the text holds only
        // the name and the layout looks the picture up by it.
        m_editor->document()->addResource(QTextDocument::ImageResource, QUrl(name), stored);
        QTextImageFormat fmt;
        fmt.setName(name);
        fmt.setWidth(img.width());
        fmt.setHeight(img.height());
        m_editor->textCursor().insertImage(fmt);
        return true;
    } catch (...) {
        return false;
    }
}

void TFrameRichEditor::InsertDroppedFiles(const QStringList& files)
{
    // One flag for the whole drop, passed from file to file. A file that cannot be inserted is
    // skipped and the rest go on.
    bool asked = false;
    for (const QString& f : files) InsertImageFile(f, asked);
}

void TFrameRichEditor::ActSaveAs(const QString& fileName)
{
    QFile f(fileName);
    // If opening or writing fails, file name and modified mark stay as they were, so the page
    // still counts as unsaved.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(SaveToStream()) < 0) {
        zk::showError(QStringLiteral("%1 に保存できませんでした。").arg(fileName));
        return;
    }
    FFileName = fileName;
    SetModified(false);
}

// The result tells whether the file could be opened. Content that is not valid RTF is shown as
// plain text by LoadFromStream and still returns true.
bool TFrameRichEditor::LoadRichFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    LoadFromStream(f.readAll());
    FFileName = fileName;
    m_editor->setFocus();
    return true;
}

// ---- the clipboard

void TFrameRichEditor::ClipboardChanged()
{
    // Runs on each clipboard change and, through updateEditActions, when the read-only state is
    // set.
    const bool can = !m_editor->isReadOnly() && m_editor->canPaste();
    if (QAction* a = Action(QStringLiteral("ActPaste"))) a->setEnabled(can);
    if (QAction* a = Action(QStringLiteral("ActPasteSpecial"))) a->setEnabled(can);
}

QStringList TFrameRichEditor::PasteFormats() const
{
    QStringList formats;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return formats;
    // The formatted entry goes in first, so the dialog preselects it whenever it is offered.
    if (m->hasHtml() || m->hasImage() || m->hasFormat(QStringLiteral("text/rtf"))) formats << kPasteFormatted;
    if (m->hasText()) formats << kPasteText;
    return formats;
}

// True only if something was handed to the editor to paste. A read-only page, a clipboard with
// neither format and a cancelled dialog all return false.
bool TFrameRichEditor::ActPasteSpecial()
{
    if (m_editor->isReadOnly()) return false;
    const QStringList formats = PasteFormats();
    if (formats.isEmpty()) return false;
    QString chosen;
    // The hook takes the dialog's place and must return one of the offered captions; anything else
    // counts as cancelled.
    if (AskPasteFormat) {
        chosen = AskPasteFormat(formats);
    } else {
        QDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("形式を選択して貼り付け"));
        auto* lay = new QVBoxLayout(&dialog);
        auto* list = new QListWidget(&dialog);
        list->addItems(formats);
        list->setCurrentRow(0);
        lay->addWidget(list);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        lay->addWidget(buttons);
        if (dialog.exec() == QDialog::Accepted && list->currentItem()) chosen = list->currentItem()->text();
    }
    m_editor->setFocus();
    // Plain text takes on the format at the caret. A cancelled choice is empty and matches neither
    // caption.
    if (chosen == kPasteText) m_editor->insertPlainText(QGuiApplication::clipboard()->text());
    else if (chosen == kPasteFormatted) m_editor->paste();
    else return false;
    return true;
}

// ---- find and replace

TRichFindDialog* TFrameRichEditor::openFindDialog(bool replace)
{
    // A reference to the member, so the dialog created below is stored there and reused on the
    // next call.
    TRichFindDialog*& dialog = replace ? m_replaceDialog : m_findDialog;
    if (!dialog) {
        dialog = new TRichFindDialog(replace, this);
        dialog->setWindowFlag(Qt::Tool);
        dialog->OnFind = [this] { FindFromDialog(); };
        dialog->OnReplace = [this] { ReplaceFromDialog(); };
        dialog->OnReplaceAll = [this] { ReplaceAllFromDialog(); };
        connect(dialog, &QDialog::finished, this, [this] { m_editor->setFocus(); });
    }
    QString selected = m_editor->textCursor().selectedText();
    // Qt separates paragraphs and lines in a selection with its own characters, not with a
    // newline. Only the part before the first break is offered: a selection of abc, break, def
    // fills in abc. If that part is empty, the last search text is used.
    selected = selected.section(QChar::ParagraphSeparator, 0, 0).section(QChar::LineSeparator, 0, 0);
    dialog->SetFindText(selected.isEmpty() ? m_lastFind : selected);
    dialog->SetOptions(m_lastOptions);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void TFrameRichEditor::EditFindClick() { openFindDialog(false); }

void TFrameRichEditor::ActtReplace()
{
    // Checked here too, besides the disabled button, as the method can be called directly.
    if (m_editor->isReadOnly()) return;
    openFindDialog(true);
}

bool TFrameRichEditor::findWith(const QString& text, const TRichFindOptions& options, bool warn)
{
    // Remembered even when nothing is found, so that ActFindNext repeats the latest search.
    m_lastFind = text;
    m_lastOptions = options;
    const QTextCursor hit = RichFindNext(*m_editor->document(), m_editor->textCursor(), text, options);
    if (hit.isNull()) {
        // Only searches that ask for it show a message; ActFindNext beeps instead.
        if (warn) zk::showMessage(RichNotFoundMessage(text), zk::MsgType::Warning);
        return false;
    }
    m_editor->setTextCursor(hit);
    m_editor->EnsureCaretVisible();
    return true;
}

bool TFrameRichEditor::ActFindNext()
{
    // With no earlier search the text is empty, so nothing is searched and it just beeps.
    const bool found = !m_lastFind.isEmpty() && findWith(m_lastFind, m_lastOptions, false);
    if (!found) QApplication::beep();
    m_editor->setFocus();
    return found;
}

bool TFrameRichEditor::FindFromDialog()
{
    TRichFindDialog* d = m_findDialog;
    if (!d) return false;
    return findWith(d->FindText(), d->Options(), true);
}

// Replaces through RichReplace and moves to the match it returns. True means that text was
// replaced or a match selected; if no further match is left, the message appears and the result
// tells whether this call still replaced something.
bool TFrameRichEditor::ReplaceFromDialog()
{
    TRichFindDialog* d = m_replaceDialog;
    if (!d || m_editor->isReadOnly()) return false;
    m_lastFind = d->FindText();
    m_lastOptions = d->Options();
    bool replaced = false;
    const QTextCursor next = RichReplace(*m_editor->document(), m_editor->textCursor(), m_lastFind, d->ReplaceText(),
                                         m_lastOptions, replaced);
    if (next.isNull()) {
        zk::showMessage(RichNotFoundMessage(m_lastFind), zk::MsgType::Warning);
        return replaced;
    }
    m_editor->setTextCursor(next);
    m_editor->EnsureCaretVisible();
    return true;
}

int TFrameRichEditor::ReplaceAllFromDialog()
{
    TRichFindDialog* d = m_replaceDialog;
    if (!d || m_editor->isReadOnly()) return 0;
    m_lastFind = d->FindText();
    m_lastOptions = d->Options();
    // Works on the whole document without regard to the caret, and the count is returned to the
    // caller.
    const int count = RichReplaceAll(*m_editor->document(), m_lastFind, d->ReplaceText(), m_lastOptions);
    if (count == 0) zk::showMessage(RichNotFoundMessage(m_lastFind), zk::MsgType::Warning);
    return count;
}

// ---- printing

bool TFrameRichEditor::ActPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    bool chosen;
    // The AskPrinter hook stands in for the print dialog and may set up the printer itself.
    if (AskPrinter) {
        chosen = AskPrinter(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (!chosen) return false;
    // Zero pages is PrintTo's sign of failure. The result is still true, since it says that a
    // printer was chosen; only cancelling gives false.
    if (PrintTo(printer) == 0) zk::showError(QStringLiteral("印刷できませんでした。"));
    m_editor->setFocus();
    return true;
}

int TFrameRichEditor::PrintTo(QPrinter& printer)
{
    // Set before the painter begins, because that starts the print job under this name.
    printer.setDocName(EdtorTitle());
    QPainter painter;
    if (!painter.begin(&printer)) return 0;
    // The printable page, in the printer's own pixels.
    const QSize page = printer.pageRect(QPrinter::DevicePixel).size().toSize();
    // The page change is passed in as a function, so the page painter can ask for a new sheet
    // while the same painter stays active.
    const int pages = PaintRichPages(*m_editor->document(), printer, painter, page, [&printer] { return printer.newPage(); });
    painter.end();
    return pages;
}

}  // namespace zk::dayinfo
