/*
 * Saves a window's normal bounds and maximized state to a settings section and puts them back
 * within the monitors present at restore time. Restoring reads the stored values over the window's
 * current bounds, passes the result through FitOnMonitors and only then touches the window. The
 * overloads without a settings argument do the same on AppSettings().
 */
#include "FormPlacement.h"

#include "AppRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// For a maximized window this gives the bounds it returns to. A child widget has no valid
// normalGeometry(), so its geometry() is taken.
QRect NormalBounds(const QWidget& form)
{
    const QRect normal = form.normalGeometry();
    return normal.isValid() ? normal : form.geometry();
}

// An invalid rectangle, such as the intersection of two that do not meet, counts as 0. The product
// is taken in 64 bits so that it cannot overflow int.
qint64 Area(const QRect& r) { return r.isValid() ? qint64(r.width()) * r.height() : 0; }

}  // namespace

QRect FitOnMonitors(const QRect& rect, const QList<QRect>& monitors, const QRect& primary)
{
    QRect target = primary;
    qint64 best = 0;
    for (const QRect& m : monitors) {
        const qint64 shown = Area(rect.intersected(m));
        // Strictly greater: of two monitors showing equal areas the earlier wins, and without any
        // overlap the primary stays.
        if (shown > best) {
            best = shown;
            target = m;
        }
    }
    if (!target.isValid()) return rect;

    // The size is cut first, so the upper limit of each clamp is never below the lower one, which
    // std::clamp requires. With a target 1920 wide at left 0, a rectangle 400 wide at 1800 gets
    // the limit 0 + 1920 - 400 = 1520 and moves there.
    const int width = std::min(rect.width(), target.width());
    const int height = std::min(rect.height(), target.height());
    const int left = std::clamp(rect.left(), target.left(), target.left() + target.width() - width);
    const int top = std::clamp(rect.top(), target.top(), target.top() + target.height() - height);
    return QRect(left, top, width, height);
}

void SaveFormPlacement(const QWidget& Form, const QString& Section, TMyRegistryIniFile& Settings)
{
    const QRect bounds = NormalBounds(Form);
    Settings.SetData(Section, RegKeys::Top, qint32(bounds.top()));
    Settings.SetData(Section, RegKeys::Left, qint32(bounds.left()));
    Settings.SetData(Section, RegKeys::Width, qint32(bounds.width()));
    Settings.SetData(Section, RegKeys::Height, qint32(bounds.height()));
    Settings.SetData(Section, RegKeys::Maximized, Form.isMaximized());
}

void SaveFormPlacement(const QWidget& Form, const QString& Section)
{
    SaveFormPlacement(Form, Section, AppSettings());
}

void RestoreFormPlacement(QWidget& Form, const QString& Section, TMyRegistryIniFile& Settings)
{
    if (!Settings.ValueExists(Section, RegKeys::Top)) return;

    const QRect current = NormalBounds(Form);
    QRect stored(Settings.ReadInteger(Section, RegKeys::Left, current.left()),
                 Settings.ReadInteger(Section, RegKeys::Top, current.top()),
                 Settings.ReadInteger(Section, RegKeys::Width, current.width()),
                 Settings.ReadInteger(Section, RegKeys::Height, current.height()));
    const bool maximized = Settings.ReadBool(Section, RegKeys::Maximized, false);

    QList<QRect> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) monitors.append(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    stored = FitOnMonitors(stored, monitors, primary ? primary->availableGeometry() : QRect());

    // The normal bounds are set while the window is normal, so that they are
    // the ones it returns to from the maximized state.
    const Qt::WindowStates normalState = Form.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    Form.setWindowState(normalState);
    Form.setGeometry(stored);
    if (maximized) Form.setWindowState(normalState | Qt::WindowMaximized);
}

void RestoreFormPlacement(QWidget& Form, const QString& Section)
{
    RestoreFormPlacement(Form, Section, AppSettings());
}
