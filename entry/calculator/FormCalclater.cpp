/*
 * Hosts the keypad in a small frameless window and adds a stored colour, keyboard focus on
 * activation, a first position and dragging. A drag passes through two objects: eventFilter notes
 * where the strip was pressed, the keypad then calls OnDrag, which arms the drag, and the mouse
 * moves that follow come back to eventFilter, which moves the window or hands the move to the
 * window manager. The settings are only referenced and must outlive the window.
 */
#include "FormCalclater.h"

#include "FrameCalclater.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "ShapeButtons.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TFormCalclater* FormCalclater = nullptr;

namespace {

const QString kSection = QStringLiteral("Calclater");
const QString kFormColor = QStringLiteral("FormColor");

}  // namespace

TFormCalclater::TFormCalclater(TMyRegistryIniFile& settings, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), FSettings(settings)
{
    setObjectName(QStringLiteral("FormCalclater"));
    setWindowTitle(QStringLiteral("電卓"));
    setFixedSize(ClientSize);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FFrCalclater = new TFrameCalclater(this);
    layout->addWidget(FFrCalclater);
    FFrCalclater->SetColor(0x008000FF);
    for (TMySpeedButton* b : FFrCalclater->findChildren<TMySpeedButton*>()) {
        // These two sit in the narrow strip and keep the smaller font the keypad gave them.
        if (b == FFrCalclater->ColorButton() || b == FFrCalclater->OffButton()) continue;
        QFont f = b->font();
        f.setPixelSize(12);
        b->setFont(f);
    }

    TColor color = DesignColor;
    try {
        const QString text = FSettings.GetData(kSection, kFormColor, ColorToString(DesignColor));
        color = StringToColor(text).value_or(DesignColor);
    } catch (const ERegistryException&) {
        // An unreadable setting: the design colour.
    }
    SetFormColor(color);
    FFrCalclater->SetSelectoerMode(false);
    connect(FFrCalclater->OffButton(), &TMySpeedButton::clicked, this, &QWidget::close);
    connect(FFrCalclater->ColorButton(), &TMySpeedButton::clicked, this, &TFormCalclater::FrCalclaterSpBtnColorClick);
    FFrCalclater->OnDrag = [this](TFrameCalclater&, Qt::MouseButton button) {
        if (button != Qt::LeftButton) return;
        FDragging = true;
        FMoving = false;
        FDragStart = FPressPos;
        FWindowStart = pos();
    };
    // Qt runs the filter installed last first, so this one, added after the keypad's own, has
    // FPressPos ready when OnDrag copies it.
    FFrCalclater->DragStrip()->installEventFilter(this);
    FormCalclater = this;
}

TFormCalclater::~TFormCalclater()
{
    // The strip lives until the base class deletes the children, when this class's part of the
    // window is already gone.
    FFrCalclater->DragStrip()->removeEventFilter(this);
    // A window made later may have taken over the pointer; then it stays.
    if (FormCalclater == this) FormCalclater = nullptr;
}

void TFormCalclater::SetFormColor(TColor color)
{
    FFormColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
    FFrCalclater->SetColor(color);
}

void TFormCalclater::FrCalclaterSpBtnColorClick()
{
    const QColor chosen =
        QColorDialog::getColor(ToQColor(FDialogColor), this, QStringLiteral("色の設定"));
    if (!chosen.isValid()) return;
    FDialogColor = FromQColor(chosen);
    // Applied before it is stored, so after a failed write the window still shows the new colour.
    SetFormColor(FDialogColor);
    try {
        FSettings.SetData(kSection, kFormColor, ColorToString(FDialogColor));
    } catch (const ERegistryException& e) {
        zk::showError(e.message());
    }
}

void TFormCalclater::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        FFrCalclater->FormActivate();
        FFrCalclater->SetIsActive(true);
    } else {
        FFrCalclater->FormDeactivate();
    }
}

void TFormCalclater::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the place the user dragged the window to.
    if (FPlaced) return;
    FPlaced = true;
    // Centred on the main window the first time it is shown.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect around = owner ? owner->frameGeometry() : QRect();
    if (around.isEmpty())
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) around = s->availableGeometry();
    // An owner of 1000 x 700 at 0,0 has its centre at 499,349 and this 133 x 209 window at 66,104,
    // so it goes to 433,245.
    if (!around.isEmpty()) move(around.center() - rect().center());
}

bool TFormCalclater::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FFrCalclater->DragStrip()) return QWidget::eventFilter(watched, event);
    // Seen before the keypad, which then asks for the drag.
    if (event->type() == QEvent::MouseButtonPress)
        FPressPos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (!FDragging) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        // The release went unseen, so the drag ends here instead of sticking to the mouse.
        if (!(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            FDragging = FMoving = false;
            break;
        }
        const QPoint delta = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FDragStart;
        if (!FMoving) {
            // A drag starts after two pixels; the window manager moves the
            // window where it can, else the window follows the mouse.
            if (delta.manhattanLength() <= 2) break;
            if (windowHandle() && windowHandle()->startSystemMove()) {
                FDragging = false;
                break;
            }
            FMoving = true;
        }
        // Counted from the start of the drag, not from the last move, so no error adds up.
        move(FWindowStart + delta);
        break;
    }
    case QEvent::MouseButtonRelease: FDragging = FMoving = false; break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
