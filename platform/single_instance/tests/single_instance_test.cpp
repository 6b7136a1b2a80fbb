#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "platform/single_instance/single_instance.h"
#include "tools/testsupport/test_support.h"

namespace {

using qvinstance::SingleInstance;

class SingleInstanceTest : public testing::Test {
protected:
    qvtest::TempDir runtime;
    qvtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
};

// Runs the later instance on its own thread, as it would run in its own process, while this thread
// keeps the first instance's event loop going.
template <typename Body>
bool RunLater(Body body) {
    std::atomic<int> result{-1};
    std::thread later([&] { result = body() ? 1 : 0; });
    QElapsedTimer timer;
    timer.start();
    while (result < 0 && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    later.join();
    return result == 1;
}

TEST_F(SingleInstanceTest, OnlyOneInstanceHoldsTheLock) {
    SingleInstance first("Wyndle.Application");
    ASSERT_TRUE(first.AcquireFirstInstanceLock());
    {
        SingleInstance second("Wyndle.Application");
        EXPECT_FALSE(second.AcquireFirstInstanceLock());
        EXPECT_FALSE(second.FindPrevious());  // the window is not published yet
    }
    SingleInstance other("Other.Application");
    EXPECT_TRUE(other.AcquireFirstInstanceLock());
}

TEST_F(SingleInstanceTest, TheLockIsFreeAgainWhenTheFirstInstanceEnds) {
    {
        SingleInstance first("Wyndle.Application");
        ASSERT_TRUE(first.AcquireFirstInstanceLock());
    }
    SingleInstance next("Wyndle.Application");
    EXPECT_TRUE(next.AcquireFirstInstanceLock());
}

TEST_F(SingleInstanceTest, ALaterInstanceHandsOverItsDocumentAfterTheForegroundRequest) {
    SingleInstance first("Wyndle.Application");
    ASSERT_TRUE(first.AcquireFirstInstanceLock());
    ASSERT_TRUE(first.Publish());
    std::vector<std::string> received;
    QObject::connect(&first, &SingleInstance::ForegroundRequested, [&] { received.push_back("foreground"); });
    QObject::connect(&first, &SingleInstance::CopyDataReceived, [&](quint32 tag, const QByteArray& data) {
        received.push_back(std::to_string(tag) + ":" + data.toStdString());
    });

    const QByteArray path("/home/u/My Programs/ \xC3\xA9t\xC3\xA9.Wyndle");
    EXPECT_TRUE(RunLater([&] {
        SingleInstance later("Wyndle.Application");
        return !later.AcquireFirstInstanceLock() && later.FindPrevious() && later.RequestForeground() &&
               later.SendCopyData(100, path);
    }));
    EXPECT_EQ(received, (std::vector<std::string>{"foreground", "100:" + path.toStdString()}));

    first.Unpublish();
    EXPECT_FALSE(RunLater([] { return SingleInstance("Wyndle.Application").FindPrevious(); }));
}

}  // namespace
