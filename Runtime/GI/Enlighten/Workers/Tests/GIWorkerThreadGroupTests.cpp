#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GI/Enlighten/Workers/GIWorkerThreadGroup.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
size_t CountOccurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// A stage whose every item records which worker ran it; worker 0's first item sleeps, so a
// RunTasks that returned before its last done post would see items not yet written.
struct RecordingStage
{
    explicit RecordingStage(int32_t items) : m_RanBy(size_t(items), -1), m_RunCount(size_t(items), 0)
    {
        m_Processor.m_Function = &RecordingStage::Run;
        m_Processor.m_Data = this;
        m_Processor.m_ItemCount = items;
    }

    static void Run(void* data, int32_t item, int32_t workerIndex)
    {
        RecordingStage& stage = *static_cast<RecordingStage*>(data);
        if (workerIndex == 0 && !stage.m_Slept)
        {
            stage.m_Slept = true;
            Thread::Sleep(0.02);
        }
        // Plain writes: the done semaphores must publish them to the thread that called RunTasks.
        stage.m_RanBy[size_t(item)] = workerIndex;
        ++stage.m_RunCount[size_t(item)];
    }

    std::vector<Enlighten::ThreadGroupTask> Tasks(int32_t workers)
    {
        std::vector<Enlighten::ThreadGroupTask> tasks(static_cast<size_t>(workers));
        for (int32_t i = 0; i < workers; ++i)
            tasks[size_t(i)] = {&m_Processor, nullptr, i};
        return tasks;
    }

    Enlighten::TaskProcessor m_Processor;
    std::vector<int32_t> m_RanBy;
    std::vector<int32_t> m_RunCount;
    bool m_Slept = false;
};
} // namespace

TEST(GIWorkerThreadCount, IsTheUsageShareOfTheProcessorsBetweenOneAndAll)
{
    struct Row
    {
        int32_t processors;
        int32_t usage;
        int32_t expected;
    };
    const Row rows[] = {
        {1, 100, 1},  // a single processor: one worker
        {8, 0, 1},    // no usage still gives one worker
        {8, 50, 4},
        {8, 25, 2},
        {8, 10, 1},   // 0.8 truncates to 0, raised to 1
        {8, 150, 8},  // the fraction is clamped to 1
        {8, -20, 1},  // and to 0 below
        {0, 50, 1},   // an unknown processor count counts as 1
        {12, 75, 9},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.processors << " processors at " << row.usage << "%");
        EXPECT_EQ(GetEnlightenWorkerThreadCount(row.processors, row.usage), row.expected);
    }
}

TEST(GIWorkerThreadGroupConcurrency, StartOnARunningGroupStopsItAndSetsUpAgain)
{
    const int64_t giBefore = GetMemoryLabelLiveBytes(kMemGI);
    ConsoleCapture console;
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(3);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNumThreads(), 3);
    group->Start();
    group->Start();
    EXPECT_TRUE(group->IsRunning());
    const std::string text = console.Text();
    EXPECT_EQ(CountOccurrences(text, "Setting up 3 worker threads for Enlighten.\n"), 2u);

    RecordingStage stage(64);
    std::vector<Enlighten::ThreadGroupTask> tasks = stage.Tasks(3);
    EXPECT_TRUE(group->RunTasks(tasks.data(), "Enlighten Input Lighting"));
    for (int32_t count : stage.m_RunCount)
        EXPECT_EQ(count, 1);
    group->Release();
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGI), giBefore);
}

TEST(GIWorkerThreadGroupConcurrency, RunTasksReturnsOnlyAfterEveryWorkerFinished)
{
    for (int32_t workers : {1, 3, 7})
    {
        SCOPED_TRACE(workers);
        GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(workers);
        ConsoleCapture console;
        group->Start();
        for (int32_t round = 0; round < 3; ++round)
        {
            RecordingStage stage(200);
            std::vector<Enlighten::ThreadGroupTask> tasks = stage.Tasks(workers);
            ASSERT_TRUE(group->RunTasks(tasks.data(), "Enlighten Solvers"));
            for (size_t item = 0; item < stage.m_RanBy.size(); ++item)
            {
                EXPECT_EQ(stage.m_RunCount[item], 1) << "item " << item;
                EXPECT_GE(stage.m_RanBy[item], 0);
                EXPECT_LT(stage.m_RanBy[item], workers);
            }
        }
        // A stage with no work still waits for every worker's done post.
        RecordingStage empty(0);
        std::vector<Enlighten::ThreadGroupTask> tasks = empty.Tasks(workers);
        EXPECT_TRUE(group->RunTasks(tasks.data(), "Enlighten Dynamic Object Interpolation"));
        group->Release();
    }
}

TEST(GIWorkerThreadGroupConcurrency, WorkersWokenByStopRunNothing)
{
    ConsoleCapture console;
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(4);
    group->Start();
    group->Stop();
    EXPECT_FALSE(group->IsRunning());
    // A stopped group runs no stage: nothing of the records is touched.
    RecordingStage stage(16);
    std::vector<Enlighten::ThreadGroupTask> tasks = stage.Tasks(4);
    EXPECT_FALSE(group->RunTasks(tasks.data(), "Enlighten Solvers"));
    for (int32_t count : stage.m_RunCount)
        EXPECT_EQ(count, 0);
    group->Release();
}

TEST(GIWorkerThreadGroupConcurrency, AnInterruptStopsAWorkerBetweenSteps)
{
    struct StopAtOnce : Enlighten::ITaskInterrupt
    {
        bool ShouldStop() override { return true; }
    } interrupt;
    ConsoleCapture console;
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(1);
    group->Start();
    RecordingStage stage(10);
    std::vector<Enlighten::ThreadGroupTask> tasks = stage.Tasks(1);
    tasks[0].m_Interrupt = &interrupt;
    EXPECT_TRUE(group->RunTasks(tasks.data(), "Enlighten Solvers"));
    EXPECT_EQ(stage.m_RunCount[0], 1);
    EXPECT_EQ(stage.m_RunCount[1], 0);
    group->Release();
}

TEST(GIWorkerThreadGroupConcurrency, AFailedWaitEndsTheStageWithEveryWorkerJoined)
{
    ConsoleCapture console;
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(3);
    group->Start();
    // Every wait fails at once, while the workers may still run (worker 0 sleeps in its first item).
    SetGIWorkerDoneWait([](Semaphore&) { return false; });
    RecordingStage stage(30);
    std::vector<Enlighten::ThreadGroupTask> tasks = stage.Tasks(3);
    const bool completed = group->RunTasks(tasks.data(), "Enlighten Solvers");
    SetGIWorkerDoneWait(nullptr);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(group->IsRunning());
    // Every worker was joined before RunTasks returned: a worker woken by the stop may not have run
    // its record, none ran an item twice, and none touches the records now (the writes below would
    // race with it under the thread sanitizer).
    for (int32_t& count : stage.m_RunCount)
    {
        EXPECT_LE(count, 1);
        count = -1;
    }
    stage.m_Slept = true;
    // The group starts again and runs its next stage whole.
    group->Start();
    RecordingStage next(30);
    std::vector<Enlighten::ThreadGroupTask> nextTasks = next.Tasks(3);
    EXPECT_TRUE(group->RunTasks(nextTasks.data(), "Enlighten Solvers"));
    group->Release();
}
