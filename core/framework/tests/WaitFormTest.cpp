#include "WaitForm.h"

#include "Exceptions.h"
#include "Prompt.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(WaitForm, RunsTheWorkOnAWorkerAndReportsItsOutcome)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    const Qt::HANDLE main = QThread::currentThreadId();

    const struct {
        const char* name;
        bool withWork;
        bool throws;
        int expected;
    } cases[] = {
        {"work ends normally", true, false, TFormWait::WaitOk},
        {"work throws", true, true, TFormWait::WaitAbort},
        {"no work", false, false, TFormWait::WaitOk},
    };
    for (const auto& c : cases) {
        std::atomic<Qt::HANDLE> ranOn{nullptr};
        TFormWait w;
        if (c.withWork)
            w.SetPrc([&, throws = c.throws] {
                ranOn = QThread::currentThreadId();
                QThread::msleep(50);
                if (throws) throw zk::Exception(QStringLiteral("失敗"));
            });
        EXPECT_EQ(w.exec(), c.expected) << c.name;
        EXPECT_FALSE(w.Running()) << c.name;
        if (c.withWork) {
            EXPECT_NE(ranOn.load(), nullptr) << c.name;
            EXPECT_NE(ranOn.load(), main) << c.name;
        }
    }
    EXPECT_TRUE(prompt.asked.isEmpty());  // a failure is never shown
}

}  // namespace
