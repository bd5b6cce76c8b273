// The pool of background work: the reader always finds a worker free of background work, shared
// work never waits for a helper that has not started, and a job that does not stop ends the
// program with its name in the log, which is closed first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GlobalVars.h"
#include "Log.h"
#include "OsFiles.h"
#include "TTempDir.h"
#include "TTransformationPool.h"

namespace {

using namespace std::chrono_literals;

bool WaitUntil(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return flag;
}

TEST(TransformationPool, BackgroundWorkLeavesAWorkerToTheReaderAndSharedWorkNeverWaitsForAHelper) {
    TTransformationPool pool(3);
    TStopToken background;
    std::atomic<int> busy{0};
    for (int i = 0; i < 4; ++i)
        pool.Submit(
            TTransformationPool::TPriority::Background,
            [&](const TStopToken& stop) {
                ++busy;
                while (!stop.Tripped())
                    std::this_thread::sleep_for(1ms);
            },
            background);
    std::atomic<bool> readerRan{false};
    pool.Submit(TTransformationPool::TPriority::Reader, [&](const TStopToken&) { readerRan = true; });
    EXPECT_TRUE(WaitUntil(readerRan)) << "the reader's request waited for background work";
    EXPECT_LE(busy, 2);

    // Every worker the background may have is taken: shared work is done by its caller alone.
    std::atomic<bool> sharedDone{false};
    std::atomic<int> items{0};
    pool.Submit(TTransformationPool::TPriority::Reader, [&](const TStopToken& stop) {
        pool.RunShared(
            50, [&](std::size_t, const TStopToken&) { ++items; }, stop, TTransformationPool::TPriority::Background, 4,
            "общая работа");
        sharedDone = true;
    });
    EXPECT_TRUE(WaitUntil(sharedDone));
    EXPECT_EQ(items, 50);
    background.Trip();
}

TEST(TransformationPoolDeathTest, AJobThatDoesNotStopEndsTheProgramNamedInTheClosedLog) {
    TTempDir dir;
    const std::string logFile = dir.Os("logs/tomeria.log");
    EXPECT_EXIT(
        {
            InitDefaultSettings(Settings, dir.Os(""));
            Settings.WriteLogToFile = true;
            OpenLog(Settings);
            TTransformationPool pool(2);
            pool.StoppedJobLimitMs = 50;
            std::atomic<bool> started{false};
            pool.Submit(
                TTransformationPool::TPriority::Reader,
                [&](const TStopToken&) {
                    started = true;
                    for (;;)
                        std::this_thread::sleep_for(1ms);
                },
                {}, "работа, что не смотрит на свою остановку");
            WaitUntil(started);
            pool.Shutdown();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
    const std::optional<std::string> log = ReadWholeFile(logFile);
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("работа, что не смотрит на свою остановку"), std::string::npos) << *log;
}

}  // namespace
