/*
 * Tests SingleInstance under a fixture that points XDG_RUNTIME_DIR at a fresh temporary folder, so
 * each test finds its own runtime folder. One test checks which folder RuntimeFolder picks when no
 * runtime folder is set. Others check that the first-instance lock is held per name and is freed
 * when its holder is destroyed. The handover test first acquires the lock, then publishes. A later
 * instance, run through RunLater, must find the published one and send a foreground request and
 * then copy data, in that order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/single_instance/single_instance.h"
#include "tools/testsupport/test_support.h"

namespace {

using qvinstance::SingleInstance;

// Each test gets a temporary runtime folder and XDG_RUNTIME_DIR set to it, both put back when the
// test ends.
class SingleInstanceTest : public testing::Test {
  protected:
    qvtest::TempDir runtime;
    qvtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
};

// Runs the later instance on its own thread, as it would run in its own process, while this thread
// keeps the first instance's event loop going.
template <typename Body>
bool RunLater(Body body) {
    // -1 means the body has not finished yet; 1 and 0 carry its result.
    std::atomic<int> result{-1};
    std::thread later([&] { result = body() ? 1 : 0; });
    QElapsedTimer timer;
    timer.start();
    // Only this thread's event processing lets the first instance, which lives on this thread,
    // handle the later one's requests. The loop gives up pumping after 60000 ms.
    while (result < 0 && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The join waits for the body even after the timeout, since the thread still refers to result
    // by reference.
    later.join();
    return result == 1;
}

// Without a runtime folder the socket lives in /tmp, but only in a folder nobody else can reach.
TEST(SingleInstanceFolder, ATmpFolderOthersCanReachIsNotUsed) {
    namespace fs = std::filesystem;
    qvtest::TempDir tmp;
    qvtest::TempDir cache;
    qvtest::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", ""};
    qvtest::ScopedEnv tmpSetting{"TMPDIR", tmp.path().string()};
    qvtest::ScopedEnv cacheSetting{"XDG_CACHE_HOME", cache.path().string()};
    // The expected /tmp-style folder is TMPDIR/qv-<uid>, for example qv-1000 for uid 1000.
    const fs::path inTmp = tmp.path() / ("qv-" + std::to_string(getuid()));
    const fs::path inCache = cache.path() / "qv-run";
    const auto modeOf = [](const fs::path& folder) {
        struct stat info {};
        // lstat reports a symlink itself rather than its target. The mask keeps the permission,
        // setuid, setgid and sticky bits.
        lstat(folder.c_str(), &info);
        return info.st_mode & 07777;
    };

    EXPECT_EQ(SingleInstance::RuntimeFolder().toStdString(), inTmp.string());
    EXPECT_EQ(modeOf(inTmp), 0700u);

    // Once the folder is world-writable, RuntimeFolder must fall back to XDG_CACHE_HOME/qv-run,
    // again with mode 0700.
    chmod(inTmp.c_str(), 0777);
    EXPECT_EQ(SingleInstance::RuntimeFolder().toStdString(), inCache.string());
    EXPECT_EQ(modeOf(inCache), 0700u);

    fs::remove(inTmp);
    // A symlink in place of the tmp folder is not taken, even though it leads to the cache folder
    // that would be picked anyway.
    fs::create_directory_symlink(inCache, inTmp);
    EXPECT_EQ(SingleInstance::RuntimeFolder().toStdString(), inCache.string());
}

TEST_F(SingleInstanceTest, OnlyOneInstanceHoldsTheLock) {
    SingleInstance first("Wyndle.Application");
    ASSERT_TRUE(first.AcquireFirstInstanceLock());
    {
        SingleInstance second("Wyndle.Application");
        EXPECT_FALSE(second.AcquireFirstInstanceLock());
        EXPECT_FALSE(second.FindPrevious());  // the window is not published yet
    }
    // The lock is per name, so a different name acquires it while the first lock is still held.
    SingleInstance other("Other.Application");
    EXPECT_TRUE(other.AcquireFirstInstanceLock());
}

// Destroying the holder frees the lock, so the next instance of the same name acquires it.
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
    // Each delivery is recorded as "tag:data", so one vector comparison checks both the order and
    // the content.
    QObject::connect(&first, &SingleInstance::CopyDataReceived, [&](quint32 tag, const QByteArray& data) {
        received.push_back(std::to_string(tag) + ":" + data.toStdString());
    });

    // The path has a space and bytes above 0x7F, so the data must arrive byte for byte.
    const QByteArray path("/home/u/My Programs/ \xC3\xA9t\xC3\xA9.Wyndle");
    EXPECT_TRUE(RunLater([&] {
        SingleInstance later("Wyndle.Application");
        return !later.AcquireFirstInstanceLock() && later.FindPrevious() && later.RequestForeground() &&
               later.SendCopyData(100, path);
    }));
    // The foreground request must arrive before the copy data.
    EXPECT_EQ(received, (std::vector<std::string>{"foreground", "100:" + path.toStdString()}));

    // After Unpublish, a fresh later instance no longer finds the first one, although the first
    // still holds the lock.
    first.Unpublish();
    EXPECT_FALSE(RunLater([] { return SingleInstance("Wyndle.Application").FindPrevious(); }));
}

}  // namespace
