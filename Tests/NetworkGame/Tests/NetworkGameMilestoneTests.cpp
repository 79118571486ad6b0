// The networking milestone: the web, legacy networking and transport runs played at once, each on
// its own processes on 127.0.0.1, every process bounded in frames and all of them by one deadline,
// so that the whole milestone passes or fails within two minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Tests/NetworkGame/Tests/NetworkGameMilestoneRuns.h"

namespace
{
TEST(NetworkGameMilestoneRunTest, TheWebLegacyAndTransportRunsAllCheckOutWithinTwoMinutes)
{
    const auto start = std::chrono::steady_clock::now();
    // The last bound ends here; reaping and reading the logs after it take a few seconds at most.
    const NetworkGameDeadline deadline(std::chrono::seconds(108));
    struct Run
    {
        const char* name;
        std::function<void(const NetworkGameDeadline&)> play;
    };
    const Run runs[] = {
        {"the web run", PlayNetworkGameWebRun},
        {"the legacy networking run", PlayNetworkGameLegacyRun},
        {"the transport run", PlayNetworkGameTransportRun},
    };
    std::vector<std::thread> threads;
    for (const Run& run : runs)
        threads.emplace_back([&deadline, &run] {
            SCOPED_TRACE(run.name);
            run.play(deadline);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}
} // namespace
