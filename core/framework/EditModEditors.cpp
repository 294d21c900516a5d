/*
 * Supplies cell editors, input widgets and small drawn icons for Qt item views. The checking
 * delegate stands between an editor and the base event filter: a key or focus change that would
 * leave the cell passes on only if CheckEditor accepts the content, and otherwise the error goes
 * to report(). TEditModDelegate fills in that check from a set of optional functions, falling back
 * to the Qt behaviour for each one left empty. TEditModImage keeps a picture both as JPEG bytes
 * and as the image decoded from them, and its setters change the two together. TNumberEdit filters
 * typed characters first and converts the whole text later, when Enter is pressed or the focus
 * leaves.
 */
#include "EditModEditors.h"

#include "Exceptions.h"
#include "Prompt.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <memory>

// ---------------------------------------------------------------------------
// Icons

namespace {

constexpr int IconSize = 16;

// The fill is required: a new QPixmap has undefined content, and the shapes drawn later leave
// parts of the square uncovered.
QPixmap blankPixmap()
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A round sign with a white "i" (information) or "!" (important).
QPixmap roundSign(const QColor& fill, bool exclamation)
{
    QPixmap pixmap = blankPixmap();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    // The half-pixel offset puts the one-pixel outline on pixel centres, so it is not smeared over
    // two rows; the other icons use .5 coordinates for the same effect.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (exclamation) {
        p.drawRoundedRect(QRectF(6.75, 3, 2.5, 7), 1, 1);
        p.drawEllipse(QRectF(6.75, 11, 2.5, 2.5));
    } else {
        p.drawEllipse(QRectF(6.75, 3, 2.5, 2.5));
        p.drawRoundedRect(QRectF(6.75, 6.5, 2.5, 6.5), 1, 1);
    }
    return pixmap;
}

QPixmap stickyNote()
{
    QPixmap pixmap = blankPixmap();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath note;
    note.moveTo(2.5, 1.5);
    note.lineTo(13.5, 1.5);
    note.lineTo(13.5, 10.5);
    note.lineTo(9.5, 14.5);
    note.lineTo(2.5, 14.5);
    note.closeSubpath();
    p.setPen(QColor(0xB0, 0x90, 0x20));
    p.setBrush(QColor(0xFF, 0xE8, 0x6E));
    p.drawPath(note);
    p.setPen(QColor(0xA0, 0x80, 0x30));
    // Draws three writing lines at y 5, 8 and 11. The last one ends at x 8.5 instead of 11.5,
    // which keeps it left of the cut corner that starts at x 9.5.
    for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(4.5, y + 0.5), QPointF(y == 11 ? 8.5 : 11.5, y + 0.5));
    return pixmap;
}

QPixmap warningTriangle()
{
    QPixmap pixmap = blankPixmap();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(8, 1);
    tri.lineTo(15.2, 14.5);
    tri.lineTo(0.8, 14.5);
    tri.closeSubpath();
    p.setPen(QColor(0xB0, 0x70, 0x00));
    p.setBrush(QColor(0xFF, 0xC0, 0x20));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(7, 5, 2, 5.5), 1, 1);
    p.drawEllipse(QRectF(7, 11.3, 2, 2));
    return pixmap;
}

// Paints the darker back with its tab first and the front over it, so the order of the two
// matters. The open front is a slanted panel sharing the bottom edge of the back; the closed one
// is a plain rectangle.
QPixmap folder(const QColor& fill, bool open)
{
    QPixmap pixmap = blankPixmap();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line = fill.darker(170);
    p.setPen(line);
    p.setBrush(fill.darker(115));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(fill);
    if (open) {
        QPainterPath front;
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.lineTo(1.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    return pixmap;
}

// A category: a small card, orange while it is the one chosen.
QPixmap card(bool chosen)
{
    QPixmap pixmap = blankPixmap();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = chosen ? QColor(0xFF, 0xA5, 0x30) : QColor(0x8C, 0xB4, 0xE0);
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(3.5, 2.5, 9, 11), 2, 2);
    p.setPen(Qt::white);
    p.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 6.5));
    p.drawLine(QPointF(5.5, 9.5), QPointF(10.5, 9.5));
    return pixmap;
}

}  // namespace

// Positions 0 to 3 are note, information, warning and important. Callers choose by position, so
// reordering the array changes what they show. An index outside it gives an empty icon.
QIcon EditModMarkIcon(int Index)
{
    // Built on the first call and then kept, because a QPixmap can be made only once the GUI
    // application exists; a namespace-level array would be filled too early.
    static const auto icons = [] {
        return std::array<QIcon, 4>{QIcon(stickyNote()), QIcon(roundSign(QColor(0x2E, 0x7D, 0xD2), false)),
                                    QIcon(warningTriangle()), QIcon(roundSign(QColor(0xD8, 0x20, 0x20), true))};
    }();
    return Index >= 0 && Index < int(icons.size()) ? icons[size_t(Index)] : QIcon();
}

// Positions 0 and 1 are the closed and open group folder, 2 and 3 the plain and chosen card, 4 to
// 6 the classification folder as open, closed, open. Positions 4 and 6 look alike but are separate
// slots, so neither can be dropped without shifting the numbering.
QIcon EditModHimokuIcon(int Index)
{
    static const auto icons = [] {
        const QColor group(0x7F, 0xC0, 0x6A);
        const QColor classification(0xF2, 0xC9, 0x4C);
        return std::array<QIcon, 7>{QIcon(folder(group, false)),          QIcon(folder(group, true)),
                                    QIcon(card(false)),                  QIcon(card(true)),
                                    QIcon(folder(classification, true)), QIcon(folder(classification, false)),
                                    QIcon(folder(classification, true))};
    }();
    return Index >= 0 && Index < int(icons.size()) ? icons[size_t(Index)] : QIcon();
}

// ---------------------------------------------------------------------------
// TEditModCheckingDelegate

TEditModCheckingDelegate::TEditModCheckingDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Goes through the virtual initStyleOption, so the result is the text as the cell displays it,
// including what a subclass does in displayText, and not the raw model value.
QString TEditModCheckingDelegate::CellText(const QModelIndex& Index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, Index);
    return option.text;
}

// Runs for events of an open editor. Everything that does not leave the cell goes straight to the
// base filter; Escape is among these, so a user can still abandon a cell whose content is refused.
bool TEditModCheckingDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor) return QStyledItemDelegate::eventFilter(object, event);
    bool leaving = false;
    bool quiet = false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Where EnterIsText holds, Enter is not treated as leaving and no check is made for it.
        leaving = key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                  ((key == Qt::Key_Return || key == Qt::Key_Enter) && !EnterIsText(editor));
    } else if (event->type() == QEvent::FocusOut) {
        // Focus moving inside the editor (a combo's own line, its drop-down
        // window) is no leaving.
        leaving = true;
        // By the time FocusOut arrives, focusWidget() is already the widget gaining the focus. The
        // walk goes up its parents: for a combo's inner line the second step reaches the combo
        // itself, and leaving turns false. With no focus widget at all the loop does not run and
        // the cell counts as left.
        for (const QWidget* w = QApplication::focusWidget(); w && leaving; w = w->parentWidget())
            leaving = w != editor;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The message box itself, a pop-up or another window takes the
        // focus: the cell waits without a second message.
        quiet = FReporting || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    }
    if (!leaving) return QStyledItemDelegate::eventFilter(object, event);
    QString error;
    // Accepted content goes to the base filter, which does the usual commit and close. This is the
    // only way from a leaving event to the model here.
    if (CheckEditor(editor, error)) return QStyledItemDelegate::eventFilter(object, event);
    // A check that refuses without giving a text stays silent, but the cell is still held open.
    if (!quiet && !error.isEmpty()) {
        report(error);
        // The focus had already gone when the check ran, so it is handed back for the user to
        // correct the entry. This waits until report() has returned, and is skipped if the editor
        // was hidden meanwhile.
        if (event->type() == QEvent::FocusOut && editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
    }
    // A refused key is swallowed; a lost focus reaches the editor, but the
    // cell is neither written nor closed.
    return event->type() == QEvent::KeyPress;
}

// The same check for callers outside the event filter. No editor counts as accepted, since there
// is nothing to refuse; with Report false the answer comes back without a message.
bool TEditModCheckingDelegate::AcceptsEditor(QWidget* Editor, bool Report)
{
    QString error;
    if (!Editor || CheckEditor(Editor, error)) return true;
    if (Report && !error.isEmpty()) report(error);
    return false;
}

void TEditModCheckingDelegate::report(const QString& Error)
{
    // Showing the message can take the focus from the editor, which sends another FocusOut through
    // eventFilter while this call is still running. The flag makes that one quiet; without it the
    // same error would be reported again from inside the first report.
    FReporting = true;
    if (FErrorReport)
        FErrorReport(Error);
    else
        zk::showError(Error);
    FReporting = false;
}

// ---------------------------------------------------------------------------
// TEditModDelegate

TEditModDelegate::TEditModDelegate(TKind Kind, QObject* parent)
    : TEditModCheckingDelegate(parent), FKind(std::move(Kind))
{
}

// Frames are removed because the editor sits inside a cell, where a border would take room from
// the content. The three casts are independent, as line edits and spin boxes are not QFrames and
// have their own frame switch.
QWidget* TEditModDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (!FKind.Create) return QStyledItemDelegate::createEditor(parent, option, index);
    QWidget* editor = FKind.Create(parent);
    if (auto* frame = qobject_cast<QFrame*>(editor)) frame->setFrameShape(QFrame::NoFrame);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setFrame(false);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) spin->setFrame(false);
    return editor;
}

void TEditModDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (FKind.Load)
        FKind.Load(editor, index.data(Qt::EditRole));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

// Save converts the editor's content, and an empty result leaves the model as it was. On a normal
// commit Save runs twice, first in CheckEditor and then here, so it must give the same answer both
// times and have no side effects.
void TEditModDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!FKind.Save) return QStyledItemDelegate::setModelData(editor, model, index);
    QString error;
    // A refused text was reported when the user left the cell.
    if (const auto value = FKind.Save(editor, error)) model->setData(index, *value, Qt::EditRole);
}

QString TEditModDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    return FKind.Text ? FKind.Text(value) : QStyledItemDelegate::displayText(value, locale);
}

void TEditModDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base call, which fills in the alignment from the model and would overwrite an
    // earlier value. A zero Alignment keeps the model's.
    if (FKind.Alignment) option->displayAlignment = FKind.Alignment;
}

// A trial run of Save whose value is thrown away. Without a Save function there is nothing that
// could refuse, so the editor passes.
bool TEditModDelegate::CheckEditor(QWidget* Editor, QString& Error) const
{
    return !FKind.Save || FKind.Save(Editor, Error).has_value();
}

// ---------------------------------------------------------------------------
// TRichEditBox

TRichEditBox::TRichEditBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    // Tab is typed into the text instead of moving to the next widget.
    setTabChangesFocus(false);
    setAlignment(Qt::AlignLeft);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    QPalette pal = palette();
    // Copies the active selection colours to the inactive group, so selected text looks the same
    // while another window has the focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);
}

// ---------------------------------------------------------------------------
// TEditModImage

TEditModImage::TEditModImage(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(32, 32);
}

// Returns empty bytes for a null image or a failed encoding, so callers can take an empty result
// as no picture.
QByteArray TEditModImage::ToJpeg(const QImage& Image)
{
    if (Image.isNull()) return {};
    // JPEG has no transparency: what is see-through becomes white.
    QImage opaque(Image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, Image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!opaque.save(&buffer, "JPG", 90)) return {};
    return bytes;
}

// Empty data means no picture and succeeds by way of Clear(). Data that cannot be decoded returns
// false before any field is touched, so the old picture stays and no signal is sent.
bool TEditModImage::SetPicture(const QByteArray& Data)
{
    if (Data.isEmpty()) {
        Clear();
        return true;
    }
    QImage image;
    if (!image.loadFromData(Data)) return false;
    // Stored JPEG bytes are kept as they are: decoding and encoding again
    // would lose a little each time the row is saved.
    const bool jpeg = Data.startsWith("\xFF\xD8");
    FJpeg = jpeg ? Data : ToJpeg(image);
    // After a conversion the image is decoded again from the new bytes, so the screen shows what
    // will be stored, including white in place of transparency.
    FImage = jpeg ? image : QImage::fromData(FJpeg);
    update();
    emit PictureChanged();
    return true;
}

void TEditModImage::SetImage(const QImage& Image)
{
    if (Image.isNull()) return Clear();
    FJpeg = ToJpeg(Image);
    FImage = QImage::fromData(FJpeg);
    update();
    emit PictureChanged();
}

// Emits PictureChanged only if there was a picture, so clearing an empty box does not mark
// anything as changed. The test has to come before FImage is reset.
void TEditModImage::Clear()
{
    const bool had = !FImage.isNull();
    FImage = QImage();
    FJpeg.clear();
    update();
    if (had) emit PictureChanged();
}

void TEditModImage::SetCaption(const QString& Caption)
{
    FCaption = Caption;
    update();
}

void TEditModImage::SetStretch(bool Stretch)
{
    FStretch = Stretch;
    update();
}

void TEditModImage::CutToClipboard()
{
    if (IsEmpty()) return;
    // Must come before Clear(), which drops the image being copied.
    CopyToClipboard();
    Clear();
}

void TEditModImage::CopyToClipboard()
{
    if (!IsEmpty()) QApplication::clipboard()->setImage(FImage);
}

// Goes through SetImage, so a pasted picture is encoded to JPEG anew. A clipboard without an image
// leaves the current picture alone.
void TEditModImage::PasteFromClipboard()
{
    const QImage image = QApplication::clipboard()->image();
    if (!image.isNull()) SetImage(image);
}

// Throws with the file name if the file cannot be opened or decoded; the picture already held is
// kept in both cases. Load() turns the exception into a message.
void TEditModImage::LoadFromFile(const QString& File)
{
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly))
        throw zk::Exception(QStringLiteral("ファイル %1 を開けません。").arg(File));
    if (!SetPicture(file.readAll()))
        throw zk::Exception(QStringLiteral("ファイル %1 は画像として読み込めません。").arg(File));
}

// Writes the held JPEG bytes unchanged, whatever extension the name has. A short write counts as
// failure, hence the comparison with the full size.
void TEditModImage::SaveToFile(const QString& File) const
{
    QFile file(File);
    if (!file.open(QIODevice::WriteOnly) || file.write(FJpeg) != FJpeg.size())
        throw zk::Exception(QStringLiteral("ファイル %1 に保存できません。").arg(File));
}

void TEditModImage::Load()
{
    // FFileChooser, when set, replaces the dialog; its argument is false for opening and true for
    // saving. An empty name means the user cancelled.
    const QString file = FFileChooser ? FFileChooser(false)
                                      : QFileDialog::getOpenFileName(
                                            this, QString(), QString(),
                                            QStringLiteral("画像 (*.jpg *.jpeg *.png *.bmp *.gif);;すべてのファイル (*)"));
    if (file.isEmpty()) return;
    try {
        LoadFromFile(file);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

void TEditModImage::Save()
{
    if (IsEmpty()) return;
    const QString file = FFileChooser ? FFileChooser(true)
                                      : QFileDialog::getSaveFileName(this, QString(), QString(),
                                                                     QStringLiteral("JPEG (*.jpg)"));
    if (file.isEmpty()) return;
    try {
        SaveToFile(file);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

// The entries are enabled for the picture and clipboard as they are now, so build a new menu each
// time instead of keeping one. It belongs to Parent, though a caller may delete it earlier, as
// contextMenuEvent does.
QMenu* TEditModImage::CreatePopupMenu(QWidget* Parent)
{
    auto* menu = new QMenu(Parent);
    const bool has = !IsEmpty();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool canPaste = clip && clip->hasImage();
    menu->addAction(QStringLiteral("切り取り(&T)"), this, &TEditModImage::CutToClipboard)->setEnabled(has);
    menu->addAction(QStringLiteral("コピー(&C)"), this, &TEditModImage::CopyToClipboard)->setEnabled(has);
    menu->addAction(QStringLiteral("貼り付け(&P)"), this, &TEditModImage::PasteFromClipboard)->setEnabled(canPaste);
    menu->addAction(QStringLiteral("削除(&D)"), this, &TEditModImage::Clear)->setEnabled(has);
    menu->addSeparator();
    menu->addAction(QStringLiteral("読み込み(&L)..."), this, &TEditModImage::Load);
    menu->addAction(QStringLiteral("名前を付けて保存(&S)..."), this, &TEditModImage::Save)->setEnabled(has);
    return menu;
}

void TEditModImage::paintEvent(QPaintEvent* Event)
{
    QFrame::paintEvent(Event);
    QPainter p(this);
    const QRect area = contentsRect().adjusted(2, 2, -2, -2);
    if (FImage.isNull()) {
        if (FCaption.isEmpty()) return;
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, FCaption);
        return;
    }
    QSize size = FImage.size();
    // Without FStretch a picture is only ever shrunk. In an area of 100 by 100, one of 200 by 100
    // becomes 100 by 50, while one of 50 by 50 keeps its size; with FStretch the latter grows to
    // 100 by 100.
    if (FStretch || size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, FImage);
}

void TEditModImage::contextMenuEvent(QContextMenuEvent* Event)
{
    // exec() blocks until the menu closes, and the pointer then deletes it. Left to its parent,
    // one menu would pile up per right-click until the widget is destroyed.
    std::unique_ptr<QMenu> menu(CreatePopupMenu(this));
    menu->exec(Event->globalPos());
}

void TEditModImage::keyPressEvent(QKeyEvent* Event)
{
    if (Event->matches(QKeySequence::Cut)) return CutToClipboard();
    if (Event->matches(QKeySequence::Copy)) return CopyToClipboard();
    if (Event->matches(QKeySequence::Paste)) return PasteFromClipboard();
    if (Event->key() == Qt::Key_Delete) return Clear();
    QFrame::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TEditModImageDelegate

void TEditModImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Only background, selection and focus should come from the style; the value is picture data
    // and must not be drawn as text.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // The bytes are decoded on each paint of the cell, so large pictures make scrolling costlier.
    // Empty or unreadable data leaves just the background.
    const QImage image = QImage::fromData(index.data(Qt::EditRole).toByteArray());
    if (image.isNull()) return;
    const QRect area = option.rect.adjusted(2, 2, -2, -2);
    QSize size = image.size();
    if (size.width() > area.width() || size.height() > area.height()) size.scale(area.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(area.center());
    // The view uses the same painter for other cells, so the changed render hint must not leak
    // out.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image);
    painter->restore();
}

// ---------------------------------------------------------------------------
// Check boxes

bool TCheckValues::IsChecked(const QVariant& Value) const
{
    return Value.isValid() && !Value.isNull() && Value.toString() == Checked.toString();
}

QVariant TCheckValues::ValueOf(bool IsOn) const
{
    return IsOn ? Checked : Unchecked;
}

TCheckValueBox::TCheckValueBox(TCheckValues Values, QWidget* parent) : QCheckBox(parent), FValues(std::move(Values))
{
}

TCheckValueDelegate::TCheckValueDelegate(TCheckValues Values, QObject* parent)
    : QStyledItemDelegate(parent), FValues(std::move(Values))
{
}

namespace {

// The option has no rectangle, since only the indicator's size is wanted from the style; the box
// is then centred in the cell.
QRect checkRect(const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton box;
    QRect r = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    r.moveCenter(option.rect.center());
    return r;
}

}  // namespace

void TCheckValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QStyleOptionButton box;
    box.rect = checkRect(option);
    box.state = QStyle::State_Enabled | (FValues.IsChecked(index.data(Qt::EditRole)) ? QStyle::State_On
                                                                                       : QStyle::State_Off);
    // A read-only cell is drawn greyed, in line with editorEvent, which refuses to toggle it.
    if (!(index.flags() & Qt::ItemIsEditable)) box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

// Toggles in place, without opening an editor, and returns whether the model accepted the new
// value. A value that is neither Checked nor Unchecked counts as off, so the first toggle writes
// Checked.
bool TCheckValueDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsEditable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The whole cell reacts to the click, not just the indicator. A button released outside
        // the cell does nothing.
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true;  // no editor to open
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        break;
    }
    if (!toggle) return false;
    return model->setData(index, FValues.ValueOf(!FValues.IsChecked(index.data(Qt::EditRole))), Qt::EditRole);
}

// ---------------------------------------------------------------------------
// TNumberEdit

TNumberEdit::TNumberEdit(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With input methods off, characters arrive as key presses, where keyPressEvent can filter
    // them.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(this, &QLineEdit::returnPressed, this, &TNumberEdit::PostText);
}

// Changes how the number is written, not FValue, so no ValueChanged is sent.
void TNumberEdit::SetDecimals(int Decimals)
{
    FDecimals = Decimals;
    if (FValue) setText(FormatNumber(*FValue));
}

// The text is rewritten even when the value is the same, which is what lets PostText restore a
// proper display. The signal comes last, so a receiver sees the new value and text together.
void TNumberEdit::SetValue(std::optional<double> Value)
{
    const bool changed = Value != FValue;
    FValue = Value;
    setText(Value ? FormatNumber(*Value) : QString());
    if (changed) emit ValueChanged();
}

// Empty text is a valid "no value", while text that is no finite number throws. Commas are taken
// as grouping marks, so "1,234.5" reads as 1234.5 in any system locale.
std::optional<double> TNumberEdit::TextToValue(const QString& Text) const
{
    QString text = Text.trimmed();
    text.remove(u',');
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) throw zk::EConvertError(QStringLiteral("数値を入力してください。"));
    // Keeps FPrecision significant digits: with 3, 1234.5 becomes 1230. Rounding precedes the
    // limits, so it cannot push a result back out of range; with FMax 100, 250 becomes 100 without
    // an error.
    if (FPrecision > 0) value = QString::number(value, 'g', FPrecision).toDouble();
    if (FMin && value < *FMin) value = *FMin;
    if (FMax && value > *FMax) value = *FMax;
    return value;
}

QString TNumberEdit::FormatNumber(double Value) const
{
    if (FDecimals >= 0) return QString::number(Value, 'f', FDecimals);
    // A negative FDecimals asks for the fewest digits that still read back as the same number,
    // without an exponent.
    return QString::number(Value, 'f', QLocale::FloatingPointShortest);
}

// Takes over the typed text. Text that does not convert is replaced by the last good value; as
// that equals FValue, no ValueChanged is sent, and the false return is the only sign of it.
bool TNumberEdit::PostText()
{
    try {
        SetValue(TextToValue(text()));
        return true;
    } catch (const zk::Exception&) {
        SetValue(FValue);
        return false;
    }
}

// Judges the text as it would be after the key, not the character alone. With "12", a minus at
// position 0 gives "-12" and passes, while at position 1 it gives "1-2" and is refused. Unfinished
// forms such as "-" or "." must pass, or "-5" could never be typed; TextToValue rejects them if
// left so.
bool TNumberEdit::AcceptsChar(const QString& Text, int SelStart, int SelLength, QChar Ch, bool AllowNegative)
{
    if (!(Ch.isDigit() && Ch.unicode() < 128) && Ch != u'.' && Ch != u'-') return false;
    if (Ch == u'-' && !AllowNegative) return false;
    SelStart = std::clamp(SelStart, 0, int(Text.size()));
    SelLength = std::clamp(SelLength, 0, int(Text.size()) - SelStart);
    QString next = Text;
    next.replace(SelStart, SelLength, Ch);
    // Commas go only after the replacement, because SelStart and SelLength count positions in the
    // text as shown.
    next.remove(u',');
    static const QRegularExpression shape(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
    return shape.match(next).hasMatch();
}

void TNumberEdit::keyPressEvent(QKeyEvent* Event)
{
    const QString typed = Event->text();
    // Control keys, Ctrl and Alt combinations skip the filter, so editing and shortcuts keep
    // working. Pasted text therefore gets its first check in TextToValue.
    if (typed.size() == 1 && typed[0].isPrint() && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        if (!AcceptsChar(text(), start, length, typed[0], !FMin || *FMin < 0)) {
            // Accepting the event drops the key here; left unaccepted, it would travel on to the
            // parent widget.
            Event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(Event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* Event)
{
    // Posts before the base class handles the event, so anything reacting to the end of editing
    // finds the value up to date.
    PostText();
    QLineEdit::focusOutEvent(Event);
}
