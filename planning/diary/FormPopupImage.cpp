/*
 * Shows encoded picture bytes in a label inside a scroll area, at fit size with zoom or at
 * original size. SetImageField binds the window to the diary list's current row, while SetImage
 * drops the binding and shows a copy. Display changes end in relayout, which decodes m_data and
 * sizes the label. Changes to the row go through writeRow, after onShownDay has found the list
 * still on the day shown.
 */
#include "FormPopupImage.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DiaryList.h"
#include "FormDiaryEdit.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {
const QString kPopupShrunkText = QStringLiteral("画像を縮小しました。　（長辺:%1ピクセル）");
}

QRect DiaryZoomRect(const QRect& original, int scale)
{
    if (scale == 0) return original;
    // The top left corner stays and the inclusive right and bottom edges are scaled. A 100x80
    // picture at the origin has edges 99 and 79; one step up gives 123.75 and 98.75, rounded to
    // 124 and 99, so 125x100.
    const double f = scale > 0 ? std::pow(1.25, scale) : std::pow(0.8, -scale);
    // Halves go to the even neighbour.
    return QRect(QPoint(original.left(), original.top()),
                 QPoint(int(std::nearbyint(original.right() * f)), int(std::nearbyint(original.bottom() * f))));
}

TFormPopupImage::TFormPopupImage(TDatMod& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("画像表示"));
    setObjectName(QStringLiteral("FormPopupImage"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(640, 480);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    auto* group = new QActionGroup(this);
    // The name becomes the object name that Act looks up, so both must match. The callback is
    // captured by value because it outlives this constructor.
    const auto action = [&](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run] { run(); });
        bar->addAction(a);
        return a;
    };
    QAction* fit = action("ActFit", QStringLiteral("フィット"), [this] { SetFit(true); });
    QAction* orig = action("ActOriginal", QStringLiteral("原寸"), [this] { SetFit(false); });
    for (QAction* a : {fit, orig}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Setting the check does not emit triggered, so SetFit is not run here, where the label does
    // not exist yet.
    fit->setChecked(true);
    bar->addSeparator();
    action("ActLoad", QStringLiteral("読込"), [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("読込"), {},
            QStringLiteral("画像ファイル (*.bmp *.jpg *.jpeg *.gif *.png);;ビットマップ (*.bmp);;JPEG (*.jpg *.jpeg);;GIF (*.gif);;PNG (*.png)"));
        if (!f.isEmpty()) LoadFile(f);
    });
    action("ActDelete", QStringLiteral("削除"), [this] { DeletePicture(); });
    v->addWidget(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    // The scroll area must leave the label's size alone, since relayout sets it; scaled contents
    // then stretch the pixmap to that size.
    m_scroll->setWidgetResizable(false);
    m_label = new QLabel;
    m_label->setScaledContents(true);
    m_scroll->setWidget(m_label);
    m_scroll->viewport()->installEventFilter(this);
    v->addWidget(m_scroll, 1);
}

QAction* TFormPopupImage::Act(const QString& name) const { return findChild<QAction*>(name); }

// Both pointers are borrowed and must stay valid until the window closes or SetImage is called.
// The fit or original mode is kept from before.
void TFormPopupImage::SetImageField(TDiaryList* list, bool* stopGridRefresh)
{
    FDataSet = list;
    FStopGridRefresh = stopGridRefresh;
    FScale = 0;
    Act(QStringLiteral("ActLoad"))->setVisible(true);
    Act(QStringLiteral("ActDelete"))->setVisible(true);
    RefreshFromRow();
}

void TFormPopupImage::SetImage(const QByteArray& data)
{
    FDataSet = nullptr;
    FStopGridRefresh = nullptr;
    FScale = 0;
    FLocked = false;
    m_day = QDate();
    Act(QStringLiteral("ActLoad"))->setVisible(false);
    Act(QStringLiteral("ActDelete"))->setVisible(false);
    // The bytes must be in place before SetFit, which lays them out.
    m_data = data;
    SetFit(true);
}

void TFormPopupImage::RefreshFromRow()
{
    // Without an open list the window is empty and locked.
    if (!FDataSet || !FDataSet->DiaryListClt.Active()) {
        m_data.clear();
        m_day = QDate();
        FLocked = true;
    } else {
        m_day = FDataSet->CurrentDay();
        m_data = FDataSet->DiaryListClt.FieldByName(QStringLiteral("IMAGE")).AsBytes();
        // A locked date or a placeholder day can be viewed but not changed.
        FLocked = IsLockedDate(m_day) || FDataSet->IsPlaceholder(m_day);
    }
    Act(QStringLiteral("ActLoad"))->setEnabled(!FLocked);
    Act(QStringLiteral("ActDelete"))->setEnabled(!FLocked);
    FScale = 0;
    relayout();
}

void TFormPopupImage::SetFit(bool fit)
{
    m_fit = fit;
    FScale = 0;
    // Keeps the toolbar in step when code makes the call. It does not emit triggered, so SetFit is
    // not entered again.
    Act(fit ? QStringLiteral("ActFit") : QStringLiteral("ActOriginal"))->setChecked(true);
    relayout();
}

QSize TFormPopupImage::ShownSize() const { return m_label->size(); }

void TFormPopupImage::relayout()
{
    QPixmap p;
    // Bytes that cannot be decoded are shown like an empty picture, but m_data keeps them.
    if (m_data.isEmpty() || !p.loadFromData(m_data)) {
        m_label->setPixmap(QPixmap());
        m_label->resize(0, 0);
        FOriginalRect = QRect();
        return;
    }
    m_label->setPixmap(p);
    if (!m_fit) {
        m_label->resize(p.size());
        return;
    }
    const QSize area = m_scroll->viewport()->size();
    // The area is held to at least 1x1, so a collapsed viewport still gives a usable size. An
    // 800x600 picture in a 400x400 viewport becomes 400x300; smaller pictures are enlarged to fit.
    const QSize fitted = p.size().scaled(area.boundedTo(QSize(100000, 100000)).expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    FOriginalRect = QRect(0, 0, fitted.width(), fitted.height());
    FOriginalRect.setRight(fitted.width() - 1);
    FOriginalRect.setBottom(fitted.height() - 1);
    const QRect r = DiaryZoomRect(FOriginalRect, FScale);
    m_label->resize(r.width(), r.height());
}

void TFormPopupImage::WheelStep(int step)
{
    // At the upper limit of 5 a further step up stays at 5. At original size the count moves
    // without a redraw, and SetFit returns it to 0.
    FScale = qBound(MinScale, FScale + step, MaxScale);
    if (m_fit) relayout();
}

void TFormPopupImage::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    // One event is one step whatever its angle; purely horizontal movement changes nothing.
    if (dy != 0) WheelStep(dy > 0 ? 1 : -1);
    e->accept();
}

bool TFormPopupImage::eventFilter(QObject* o, QEvent* e)
{
    // The wheel zooms; it does not scroll.
    if (e->type() == QEvent::Wheel) {
        // The filter sits on the viewport, which gets the wheel first; returning true keeps the
        // scroll area from seeing it.
        wheelEvent(static_cast<QWheelEvent*>(e));
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void TFormPopupImage::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // The fit size depends on the viewport, so it is worked out again; the zoom step is kept.
    relayout();
}

void TFormPopupImage::closeEvent(QCloseEvent* e)
{
    // A closed window keeps no pointer to the list or the flag, so SetImageField must bind it
    // again before the next edit.
    FDataSet = nullptr;
    FStopGridRefresh = nullptr;
    QDialog::closeEvent(e);
}

void TFormPopupImage::tellShrunk()
{
    // The limit is read now and carried by value into the queued call. Qt drops that call if the
    // window is destroyed first.
    const int limit = DiaryImageMaxWH(m_dm);
    // After the row was written, as a message of its own.
    QMetaObject::invokeMethod(
        this, [limit] { zk::showMessage(kPopupShrunkText.arg(limit), zk::MsgType::Information); },
        Qt::QueuedConnection);
}

bool TFormPopupImage::onShownDay()
{
    if (!FDataSet || !FDataSet->DiaryListClt.Active()) return false;
    if (FDataSet->CurrentDay() == m_day) return true;
    // If the window shows the 3rd and the list has moved to the 4th, the action is dropped and the
    // 4th is shown; a repeated action then applies to it.
    RefreshFromRow();
    return false;
}

void TFormPopupImage::writeRow(const QByteArray& image, const QByteArray& thumbnail)
{
    // Checked again because the row may have moved while the delete question was open.
    if (!onShownDay()) return;
    bool dummy = false;
    bool& stop = FStopGridRefresh ? *FStopGridRefresh : dummy;
    // The earlier value is put back afterwards, so a caller that had already raised the flag finds
    // it still raised.
    const bool was = stop;
    stop = true;
    // While this is set AssignPicture returns at once, so a call caused by the write cannot start
    // another one.
    FAssinedPicture = true;
    FDataSet->DiaryListClt.DisableControls();
    FDataSet->SetPicture(image, thumbnail);
    FDataSet->DiaryListClt.EnableControls();
    FAssinedPicture = false;
    stop = was;
    m_data = image;
    relayout();
}

void TFormPopupImage::LoadFile(const QString& fileName)
{
    if (FLocked || !onShownDay()) return;
    TWaitCursor wait;
    bool shrunk = false;
    const QByteArray image = LoadImageFileStream(fileName, DiaryImageMaxWH(m_dm), shrunk);
    // An empty result leaves the row and the shown picture as they were.
    if (image.isEmpty()) return;
    // The thumbnail is made from the loaded image, after any shrinking, so both fields hold the
    // same picture.
    writeRow(image, MakeThumbnailStream(image, ThumbnailLimit));
    if (shrunk) tellShrunk();
}

void TFormPopupImage::AssignPicture(const QByteArray& data)
{
    if (FAssinedPicture || FLocked || !onShownDay()) return;
    bool shrunk = false;
    QByteArray image, thumb;
    MakeImageAndThumbnail(data, DiaryImageMaxWH(m_dm), image, thumb, shrunk);
    if (image.isEmpty()) return;
    writeRow(image, thumb);
    if (shrunk) tellShrunk();
}

void TFormPopupImage::DeletePicture()
{
    // A copy has no row to compare, so the day is checked only for a bound window.
    if (FLocked || (FDataSet && !onShownDay())) return;
    if (!zk::confirmYesNo(QStringLiteral("表示中の画像を削除します。\r\nよろしいですか？"), zk::MsgType::Warning)) return;
    // Empty bytes for both fields clear the picture together with its thumbnail.
    if (FDataSet) writeRow({}, {});
    else {
        m_data.clear();
        relayout();
    }
}

void TFormPopupImage::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste) && FDataSet) {
        if (const QByteArray bytes = DiaryClipboardPicture(); !bytes.isEmpty()) AssignPicture(bytes);
        // In a bound window the paste key ends here even without a picture on the clipboard; the
        // lock is checked in AssignPicture.
        return;
    }
    QDialog::keyPressEvent(e);
}
