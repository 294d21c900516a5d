#include "InstanceChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(InstanceChannel, ASecondStartAsksTheRunningCopyToTheFront)
{
    const QString name = QStringLiteral("ZkTestChannel_") + QUuid::createUuid().toString(QUuid::Id128);
    // A copy that is still starting does not listen yet: the second start
    // gets no answer and ends quietly.
    EXPECT_FALSE(TInstanceChannel::ActivateRunning(name, 200));

    TInstanceChannel channel(name);
    ASSERT_TRUE(channel.Listen());
    int requests = 0;
    QObject::connect(&channel, &TInstanceChannel::ActivateRequested, [&] { ++requests; });
    EXPECT_TRUE(TInstanceChannel::ActivateRunning(name));
    QElapsedTimer t;
    t.start();
    while (requests == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(requests, 1);

    // Only the holder of the guard listens, so a socket file found there
    // belongs to a copy that is gone and is replaced.
    TInstanceChannel after(name);
    EXPECT_TRUE(after.Listen());
}

TEST(InstanceChannel, TheWindowComesBackFromMinimised)
{
    QWidget w;
    w.show();
    w.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(w.isMinimized());
    BringWindowToFront(&w);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
