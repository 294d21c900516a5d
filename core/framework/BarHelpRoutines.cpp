/*
 * Styles and measures tool bars, keeps help topic numbers on widgets as a dynamic property, and
 * opens the help file. In help-cursor mode a point on a form is resolved by climbing from the
 * control there to the form, and the number found goes through the same opening routine as the
 * contents. The mode has no flag of its own: it is read back from the application's override
 * cursor and mouse grabber, so it must be begun and ended on the same form.
 */
#include "BarHelpRoutines.h"

#include "Prompt.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QToolBar>
#include <QUrl>
#include <QWidget>

namespace {

constexpr const char* kHelpContext = "HelpContext";
// Shared by the whole process. While it is empty the desktop's viewer gets the file, and the topic
// is dropped.
std::function<bool(const QString&, int)> g_helpOpener;

void openHelp(int topic)
{
    const QString file = HelpFilePath();
    if (!QFileInfo::exists(file)) {
        zk::showMessage(NoHelpMessage, zk::MsgType::Information);
        return;
    }
    const bool opened = g_helpOpener ? g_helpOpener(file, topic)
                                     : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    if (!opened)
        zk::showMessage(QStringLiteral("ヘルプを表示できませんでした。\r\n") + file, zk::MsgType::Information);
}

}  // namespace

void SetBarManagerFont(QWidget* Manager, const QFont& Font)
{
    if (!Manager) return;
    // findChildren yields descendants only, so a Manager that is itself a tool bar is handled
    // here.
    if (auto* bar = qobject_cast<QToolBar*>(Manager)) bar->setFont(Font);
    for (QToolBar* bar : Manager->findChildren<QToolBar*>()) bar->setFont(Font);
}

int GetBarVisibleItemsWidth(QToolBar* Bar)
{
    if (!Bar) return 0;
    int width = 0;
    for (QAction* a : Bar->actions()) {
        if (!a->isVisible()) continue;
        // Adds preferred widths, not laid-out ones; the bar's own margins and spacing are not part
        // of the sum.
        if (QWidget* w = Bar->widgetForAction(a)) width += w->sizeHint().width();
    }
    return width;
}

void SetControlHelpContext(QWidget* Control, int Context)
{
    if (Control) Control->setProperty(kHelpContext, Context);
}

int ControlHelpContext(const QWidget* Control)
{
    return Control ? Control->property(kHelpContext).toInt() : 0;
}

int HelpContextAtPoint(QWidget* Form, const QPoint& ClientPoint)
{
    if (!Form) return 0;
    QWidget* w = Form->childAt(ClientPoint);
    // childAt returns null both over the form's bare surface and outside it; only the first case
    // counts as the form itself.
    if (!w) w = Form->rect().contains(ClientPoint) ? Form : nullptr;
    for (; w; w = w->parentWidget()) {
        const int topic = ControlHelpContext(w);
        if (topic > 0) return topic;
        if (w == Form) break;
    }
    return 0;
}

void BeginHelpCursorMode(QWidget* Form)
{
    // Override cursors form a stack, so entering twice would push a second cursor that a single
    // end would not remove.
    if (!Form || InHelpCursorMode(Form)) return;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    Form->grabMouse();
}

void EndHelpCursorMode(QWidget* Form)
{
    if (!Form || !InHelpCursorMode(Form)) return;
    Form->releaseMouse();
    QApplication::restoreOverrideCursor();
}

bool InHelpCursorMode(const QWidget* Form)
{
    const QCursor* c = QApplication::overrideCursor();
    return Form && c && c->shape() == Qt::WhatsThisCursor && QWidget::mouseGrabber() == Form;
}

bool ShowHelpAtPoint(QWidget* Form, const QPoint& ClientPoint)
{
    if (!InHelpCursorMode(Form)) return false;
    // Leave the mode first, so the mouse is no longer grabbed when a message or the viewer
    // appears.
    EndHelpCursorMode(Form);
    ShowHelpTopic(HelpContextAtPoint(Form, ClientPoint));
    return true;
}

QString HelpFilePath()
{
    return QCoreApplication::applicationDirPath() + u'/' + HelpFileName;
}

void ShowHelpContents()
{
    openHelp(0);
}

void ShowHelpTopic(int Topic)
{
    openHelp(Topic);
}

void SetHelpOpener(std::function<bool(const QString& file, int topic)> opener)
{
    g_helpOpener = std::move(opener);
}
