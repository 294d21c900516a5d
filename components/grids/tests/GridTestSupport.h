#pragma once
// Helpers the grid tests share: showing a grid on the offscreen platform
// with the focus, pointer gestures on its viewport, and saving a picture.
#include "Currency.h"
#include "TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace gridtest {

inline zk::Currency yen(int64_t units) { return zk::Currency::fromInt(units); }

// Shows the widget at `size` and gives it the focus.
inline void Show(QWidget& w, QSize size = {480, 300})
{
    w.resize(size);
    w.show();
    QApplication::setActiveWindow(&w);
    w.setFocus();
    QApplication::processEvents();
}

inline QWidget* Surface(QWidget& w)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&w)) return area->viewport();
    return &w;
}

inline void Press(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(Surface(w), button, Qt::NoModifier, at);
}

inline void Release(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseRelease(Surface(w), button, Qt::NoModifier, at);
}

// A held left button moved to `to` (QTest::mouseMove cannot hold a button).
inline void DragTo(QWidget& w, QPoint to)
{
    QWidget* s = Surface(w);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), s->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s, &move);
}

inline void Drag(QWidget& w, QPoint from, QPoint to)
{
    Press(w, from);
    DragTo(w, to);
    Release(w, to);
}

inline void Click(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    Press(w, at, button);
    Release(w, at, button);
}

// Saves what the widget shows under the test output folder.
inline void SavePng(QWidget& w, const QString& name)
{
    QApplication::processEvents();
    const QString file = zk::test::outputFolder() + u'/' + name;
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

}  // namespace gridtest
