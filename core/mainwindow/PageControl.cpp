/*
 * Sends the user's tab changes through one gate: the bar's mouse and arrow keys and the control's
 * Ctrl+Tab all end in RequestIndex, which asks OnChanging before the index moves. A refusal leaves
 * the current sheet in place. Calling setCurrentIndex directly skips the question.
 */
#include "PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

class TPageControl::Bar : public QTabBar {
public:
    explicit Bar(TPageControl* owner) : QTabBar(owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            const int i = tabAt(e->position().toPoint());
            if (i >= 0 && i != currentIndex()) {
                // The base handler is not called here, since QTabBar would switch the tab itself
                // without asking.
                m_owner->RequestIndex(i);
                e->accept();
                return;
            }
        }
        QTabBar::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        int step = 0;
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Up) step = -1;
        if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Down) step = 1;
        if (step != 0 && count() > 0) {
            const int i = currentIndex() + step;
            // Arrow keys do not wrap: at either end the key is consumed and nothing moves.
            if (i >= 0 && i < count()) m_owner->RequestIndex(i);
            e->accept();
            return;
        }
        QTabBar::keyPressEvent(e);
    }
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
#endif

private:
    TPageControl* m_owner;
};

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent)
{
    // Qt wants a custom tab bar set before the first tab is added.
    setTabBar(new Bar(this));
}

bool TPageControl::RequestIndex(int index)
{
    if (index < 0 || index >= count() || index == currentIndex()) return false;
    // The range check comes first, so the handler only sees a valid index that differs from the
    // current one.
    if (OnChanging && !OnChanging(index)) return false;
    setCurrentIndex(index);
    return true;
}

int TPageControl::IndexOfKind(int kind) const
{
    for (int i = 0; i < count(); ++i)
        if (KindAt(i) == kind) return i;
    return -1;
}

int TPageControl::KindAt(int index) const
{
    const QWidget* w = widget(index);
    return w ? w->property("Tag").toInt() : 0;
}

void TPageControl::keyPressEvent(QKeyEvent* e)
{
    const bool ctrlTab = (e->modifiers() & Qt::ControlModifier) &&
                         (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab);
    if (ctrlTab && count() > 1) {
        const int step = (e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
        // Adding count() keeps the remainder from going negative: back from tab 0 of 11 gives (0 -
        // 1 + 11) % 11 = 10.
        RequestIndex((currentIndex() + step + count()) % count());
        e->accept();
        return;
    }
    QTabWidget::keyPressEvent(e);
}
