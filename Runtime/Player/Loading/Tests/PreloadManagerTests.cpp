#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Loading/PreloadManagerOperation.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Holds a Perform on the preload thread until the test opens it.
class PreloadTestGate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Condition.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_Open; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Open = false;
};

// What happened to the test's operations, in order; written by both threads.
class PreloadTestJournal
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    /// The events that begin with `prefix`, without it.
    std::vector<std::string> Only(const std::string& prefix)
    {
        std::vector<std::string> selected;
        for (const std::string& event : Events())
            if (event.rfind(prefix, 0) == 0)
                selected.push_back(event.substr(prefix.size()));
        return selected;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// A fake load: its answers are set before it is queued (the activation switch at any time), and it
// journals its Perform and integration under its name.
class PreloadTestOperation : public PreloadManagerOperation
{
public:
    PreloadTestOperation(MemLabelIdentifier label, std::string name, PreloadTestJournal& journal)
        : PreloadManagerOperation(label), m_Name(std::move(name)), m_Journal(journal)
    {
    }

    void Perform() override
    {
        m_PerformEntered.store(true);
        if (m_PerformGate != nullptr)
            m_PerformGate->Wait();
        if (m_PerformAfter != nullptr)
            m_SawPerformAfterIntegrated.store(m_PerformAfter->m_Integrated.load() ? 1 : 0);
        m_Journal.Add("perform " + m_Name);
        SetProgress(0.9f);
    }
    bool UpdateIntegration(int32_t timeBudgetMs) override
    {
        m_UpdateBudgets.push_back(timeBudgetMs);
        if (m_NotReadyUpdates > 0)
        {
            --m_NotReadyUpdates;
            return false;
        }
        return true;
    }
    void IntegrateMainThread() override
    {
        const auto until = std::chrono::steady_clock::now() + m_IntegrateDuration;
        while (std::chrono::steady_clock::now() < until)
        {
        }
        m_Journal.Add("integrate " + m_Name);
        SetProgress(1.0f);
        m_Integrated.store(true);
    }
    void ReportTimings(float performMs, float integrateMs, float updateMs, float totalMs) override
    {
        m_ReportedIntegrateMs = integrateMs;
        m_TimingsConsistent = performMs >= 0.0f && updateMs >= 0.0f && totalMs >= performMs && totalMs >= integrateMs;
        ++m_ReportCount;
    }
    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    bool CanPerformWhileWaitingForIntegration() override { return m_CanPerformWhileWaiting; }

    const std::string m_Name;
    PreloadTestJournal& m_Journal;
    PreloadTestGate* m_PerformGate = nullptr;
    std::atomic<bool> m_PerformEntered{false};
    std::atomic<bool> m_AllowActivation{true};
    bool m_MustCompleteNextFrame = false;
    bool m_CanPerformWhileWaiting = true;
    // Perform records whether this operation's integration had finished when it ran.
    PreloadTestOperation* m_PerformAfter = nullptr;
    std::atomic<int32_t> m_SawPerformAfterIntegrated{-1};
    std::atomic<bool> m_Integrated{false};
    std::chrono::milliseconds m_IntegrateDuration{0};
    // Main thread only.
    std::vector<int32_t> m_UpdateBudgets;
    // How many more UpdateIntegration calls answer "not ready yet".
    int32_t m_NotReadyUpdates = 0;
    float m_ReportedIntegrateMs = -1.0f;
    bool m_TimingsConsistent = false;
    int32_t m_ReportCount = 0;
};

void PreloadTestRecordCompletion(Object*, void* operation)
{
    PreloadTestOperation* self = static_cast<PreloadTestOperation*>(operation);
    self->m_Journal.Add("complete " + self->m_Name + (self->IsDone() ? " done" : " not done"));
}

void PreloadTestRecordCleanup(void* operation)
{
    PreloadTestOperation* self = static_cast<PreloadTestOperation*>(operation);
    self->m_Journal.Add("cleanup " + self->m_Name);
}

// The system IDs of the process's threads named "QueltPreload". A thread joined by an earlier
// test may still be listed for a moment while the system reaps it, so tests follow IDs, not counts.
std::set<std::string> PreloadThreadIdsOfProcess()
{
    std::set<std::string> ids;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "QueltPreload")
            ids.insert(task.path().filename().string());
    }
    return ids;
}

/// Waits for a preload thread that is not among `before`; its ID, or empty when none appears.
std::string PollForNewPreloadThread(const std::set<std::string>& before)
{
    std::string found;
    PollUntil([&] {
        for (const std::string& id : PreloadThreadIdsOfProcess())
            if (before.count(id) == 0)
                found = id;
        return !found.empty();
    });
    return found;
}

/// Waits until the thread with `id` is no longer listed.
bool PollUntilPreloadThreadGone(const std::string& id)
{
    return PollUntil([&] { return PreloadThreadIdsOfProcess().count(id) == 0; });
}

// A manager of the test's own, fake operations with callbacks on a live target, and gates that
// are all opened before the manager stops.
class PreloadManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_Target = CreateObjectOfType(TimeManager::GetClassTypeRecord());
    }

    void TearDown() override
    {
        for (PreloadTestGate& gate : m_Gates)
            gate.Open();
        m_Manager.Stop();
        for (PreloadTestOperation* operation : m_Operations)
            operation->Release();
        DestroyObjectInstance(m_Target);
    }

    PreloadTestOperation* Make(const char* name, int32_t priority = 0)
    {
        PreloadTestOperation* operation = CreateAsyncOperation<PreloadTestOperation>(kMemResource, name, m_Journal);
        operation->SetPriority(priority);
        operation->SetCompletionCallback(&PreloadTestRecordCompletion, m_Target, operation, &PreloadTestRecordCleanup);
        m_Operations.push_back(operation);
        return operation;
    }

    PreloadTestGate& NewGate() { return m_Gates.emplace_back(); }

    /// An operation whose perform step waits at `gate` until the test opens it.
    PreloadTestOperation* MakeHeld(const char* name, PreloadTestGate& gate, int32_t priority = 0)
    {
        PreloadTestOperation* operation = Make(name, priority);
        operation->m_PerformGate = &gate;
        return operation;
    }

    /// Waits until the preload thread has entered the operation's perform step.
    static bool WaitUntilPerforming(PreloadTestOperation* operation)
    {
        return PollUntil([&] { return operation->m_PerformEntered.load(); });
    }

    /// Steps the frame until the operation is done (false when it never is).
    bool StepUntilDone(PreloadTestOperation* operation)
    {
        return PollUntil([&] {
            m_Manager.UpdatePreloading();
            return operation->IsDone();
        });
    }

    /// Steps the frame until the thread has performed the operation (false when it never does).
    bool StepUntilPerformed(PreloadTestOperation* operation)
    {
        return PollUntil([&] {
            m_Manager.UpdatePreloading();
            return operation->GetState() == kPreloadOperationPerformed;
        });
    }

    /// An operation the thread may perform nothing past until it is integrated, and one queued
    /// after it that records whether it was.
    struct ExclusiveAndNext
    {
        PreloadTestOperation* exclusive;
        PreloadTestOperation* next;
    };

    /// Makes and queues the exclusive operation `exclusiveName`, then "next".
    ExclusiveAndNext QueueExclusiveAndNext(const char* exclusiveName)
    {
        PreloadTestOperation* exclusive = Make(exclusiveName);
        exclusive->m_CanPerformWhileWaiting = false;
        PreloadTestOperation* next = Make("next");
        next->m_PerformAfter = exclusive;
        m_Manager.AddToQueue(exclusive);
        m_Manager.AddToQueue(next);
        return {exclusive, next};
    }

    PreloadTestJournal m_Journal;
    std::deque<PreloadTestGate> m_Gates;
    PreloadManager m_Manager;
    std::vector<PreloadTestOperation*> m_Operations;
    Object* m_Target = nullptr;
};

// Tests that never start the preload thread.
using PreloadManagerTest = PreloadManagerFixture;
// Tests in which the preload thread runs.
using PreloadManagerConcurrency = PreloadManagerFixture;

int32_t g_PreloadTestUploadSlices = 0;
std::vector<bool> g_PreloadTestProceduralUpdates;
bool g_PreloadTestProceduralBusy = false;

class PreloadTestRendering : public FrameRenderingServices
{
public:
    void ProcessAsyncUploads() override { ++g_PreloadTestUploadSlices; }
};

bool PreloadTestProceduralIsBusy()
{
    return g_PreloadTestProceduralBusy;
}

void PreloadTestProceduralUpdate(bool force)
{
    g_PreloadTestProceduralUpdates.push_back(force);
}

TEST_F(PreloadManagerTest, TheBudgetFollowsThePriorityValue)
{
    struct Row
    {
        int32_t priority;
        int32_t budgetMs;
    };
    const Row rows[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}, {-1, 4}, {5, 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.priority);
        EXPECT_EQ(GetPreloadTimeBudgetMs(row.priority), row.budgetMs);
    }
}

TEST_F(PreloadManagerTest, ANewManagerRunsBelowNormalPriorityAndKeepsAnyValueSet)
{
    EXPECT_EQ(m_Manager.GetThreadPriority(), 1);
    m_Manager.SetThreadPriority(3);
    EXPECT_EQ(m_Manager.GetThreadPriority(), 3);
}

TEST_F(PreloadManagerTest, AnEmptyStepRunsTheUploadsAndTheProceduralUpdateAndStartsNothing)
{
    PreloadTestRendering rendering;
    const ProceduralMaterialServices procedural{&PreloadTestProceduralIsBusy, &PreloadTestProceduralUpdate};
    SetFrameRenderingServices(&rendering);
    SetProceduralMaterialServices(&procedural);
    g_PreloadTestUploadSlices = 0;
    g_PreloadTestProceduralUpdates.clear();

    g_PreloadTestProceduralBusy = true;
    m_Manager.UpdatePreloading();
    EXPECT_EQ(g_PreloadTestUploadSlices, 1);
    EXPECT_EQ(g_PreloadTestProceduralUpdates, std::vector<bool>{false});

    g_PreloadTestProceduralBusy = false;
    m_Manager.UpdatePreloading();
    EXPECT_EQ(g_PreloadTestUploadSlices, 2);
    EXPECT_EQ(g_PreloadTestProceduralUpdates.size(), 1u);

    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
    SetProceduralMaterialServices(nullptr);
    SetFrameRenderingServices(nullptr);
}

TEST_F(PreloadManagerTest, QueuingTakesAReferenceAndCountsAsLoadingButStartsNoThread)
{
    PreloadTestOperation* load = Make("resource");
    m_Manager.AddToQueue(load);
    EXPECT_EQ(load->GetReferenceCount(), 2);
    EXPECT_TRUE(m_Manager.IsLoadingLevel());
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_EQ(load->GetState(), kPreloadOperationQueued);
}

TEST_F(PreloadManagerTest, StoppingBeforeAnyStepCleansUpButNeverCompletes)
{
    PreloadTestOperation* first = Make("first");
    PreloadTestOperation* second = Make("second");
    m_Manager.AddToQueue(first);
    m_Manager.AddToQueue(second);
    m_Manager.Stop();
    EXPECT_EQ(m_Journal.Events(), (std::vector<std::string>{"cleanup first", "cleanup second"}));
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
    EXPECT_EQ(first->GetReferenceCount(), 1);
    EXPECT_FALSE(first->IsDone());
}

TEST_F(PreloadManagerTest, AForcedStepNeverStartsTheThread)
{
    m_Manager.AddToQueue(Make("load"));
    EXPECT_FALSE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kForceIntegration, 0));
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kForceIntegration | PreloadManager::kWaitingForAll, 0));
    EXPECT_FALSE(m_Manager.IsThreadRunning());
}

TEST_F(PreloadManagerConcurrency, AnOperationIsIntegratedOnlyOncePerformedAndReady)
{
    PreloadTestGate& gate = NewGate();
    PreloadTestOperation* load = MakeHeld("load", gate);
    m_Manager.AddToQueue(load);
    m_Manager.UpdatePreloadingSingleStep(0, 0);
    ASSERT_TRUE(WaitUntilPerforming(load));

    // Still performing: asked for its main-thread work, but not integrated, whatever the flags.
    load->m_UpdateBudgets.clear();
    EXPECT_FALSE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kForceIntegration, 3));
    EXPECT_EQ(load->m_UpdateBudgets, std::vector<int32_t>{3});
    EXPECT_TRUE(m_Journal.Only("integrate ").empty());

    gate.Open();
    ASSERT_TRUE(PollUntil([&] { return load->GetState() == kPreloadOperationPerformed; }));
    // Performed but not ready: each step passes the budget on and integrates nothing.
    load->m_NotReadyUpdates = 2;
    EXPECT_FALSE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kWaitingForAll, 7));
    EXPECT_FALSE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kWaitingForAll, 8));
    EXPECT_FALSE(load->IsDone());
    EXPECT_TRUE(m_Manager.UpdatePreloadingSingleStep(PreloadManager::kWaitingForAll, 9));
    EXPECT_EQ(load->m_UpdateBudgets, (std::vector<int32_t>{3, 7, 8, 9}));
    EXPECT_EQ(m_Journal.Only("integrate "), std::vector<std::string>{"load"});
    EXPECT_TRUE(load->IsDone());
}

TEST_F(PreloadManagerConcurrency, OperationsArePerformedByPriorityWithTiesInQueueOrder)
{
    PreloadTestGate& gate = NewGate();
    PreloadTestOperation* taken = MakeHeld("taken", gate, 0);
    m_Manager.AddToQueue(taken);
    m_Manager.UpdatePreloading();
    // The thread has taken the first operation; everything else waits in the queue.
    ASSERT_TRUE(WaitUntilPerforming(taken));

    m_Manager.AddToQueue(Make("low1", 0));
    m_Manager.AddToQueue(Make("high1", 2));
    m_Manager.AddToQueue(Make("low2", 0));
    m_Manager.AddToQueue(Make("high2", 2));
    m_Manager.AddToQueue(Make("top", 4));
    // A priority raised after the thread took the operation changes nothing for it.
    taken->SetPriority(-5);
    gate.Open();
    m_Manager.WaitForAllAsyncOperationsToComplete();

    const std::vector<std::string> order{"taken", "top", "high1", "high2", "low1", "low2"};
    EXPECT_EQ(m_Journal.Only("perform "), order);
    EXPECT_EQ(m_Journal.Only("integrate "), order);
    EXPECT_EQ(m_Journal.Only("complete "),
        (std::vector<std::string>{"taken done", "top done", "high1 done", "high2 done", "low1 done", "low2 done"}));
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
    EXPECT_EQ(taken->GetReferenceCount(), 1);
    EXPECT_EQ(taken->m_ReportCount, 1);
    EXPECT_TRUE(taken->m_TimingsConsistent);
}

TEST_F(PreloadManagerConcurrency, AnOperationHoldingActivationBackHoldsLaterIntegrationsButNotPerforming)
{
    PreloadTestOperation* scene = Make("scene");
    PreloadTestOperation* after1 = Make("after1");
    PreloadTestOperation* after2 = Make("after2");
    scene->SetAllowSceneActivation(false);
    m_Manager.AddToQueue(scene);
    m_Manager.AddToQueue(after1);
    m_Manager.AddToQueue(after2);

    ASSERT_TRUE(StepUntilPerformed(after2));
    for (int frame = 0; frame < 3; ++frame)
        m_Manager.UpdatePreloading();
    EXPECT_TRUE(m_Journal.Only("integrate ").empty());
    EXPECT_FALSE(scene->IsDone());
    EXPECT_FALSE(after1->IsDone());
    EXPECT_TRUE(m_Manager.IsLoadingLevel());
    // The held operation is still asked each frame, so it can slice its own work meanwhile.
    EXPECT_GE(scene->m_UpdateBudgets.size(), 3u);

    scene->SetAllowSceneActivation(true);
    ASSERT_TRUE(StepUntilDone(after2));
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"scene", "after1", "after2"}));
}

TEST_F(PreloadManagerConcurrency, WaitingForEverythingIntegratesAnOperationHoldingActivationBack)
{
    PreloadTestOperation* scene = Make("scene");
    scene->SetAllowSceneActivation(false);
    m_Manager.AddToQueue(scene);
    m_Manager.AddToQueue(Make("other"));
    const int32_t priorityBefore = m_Manager.GetThreadPriority();
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"scene", "other"}));
    EXPECT_EQ(scene->m_UpdateBudgets.back(), 16);
    EXPECT_EQ(m_Manager.GetThreadPriority(), priorityBefore);
}

// Counts upload slices for a thread other than the main one.
class PreloadTestCountingRendering : public FrameRenderingServices
{
public:
    void ProcessAsyncUploads() override { m_Slices.fetch_add(1); }
    std::atomic<int32_t> m_Slices{0};
};

TEST_F(PreloadManagerConcurrency, WaitsForAPerformKeepTheMainThreadsStepTurningForWorkThePerformNeeds)
{
    // A perform that can only end once the main thread has run upload slices (a full upload
    // queue, say) must not leave the main thread asleep until it ends.
    struct Row
    {
        const char* name;
        bool stop;
    };
    const Row rows[] = {{"waiting for everything", false}, {"stopping", true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PreloadTestCountingRendering rendering;
        SetFrameRenderingServices(&rendering);
        PreloadTestGate& gate = NewGate();
        PreloadTestOperation* load = MakeHeld(row.name, gate);
        m_Manager.AddToQueue(load);
        m_Manager.UpdatePreloading();
        ASSERT_TRUE(WaitUntilPerforming(load));
        const int32_t slicesBefore = rendering.m_Slices.load();
        bool sawSlices = false;
        std::thread uploader([&] {
            sawSlices = PollUntil([&] { return rendering.m_Slices.load() >= slicesBefore + 3; });
            gate.Open();
        });
        if (row.stop)
            m_Manager.Stop();
        else
            m_Manager.WaitForAllAsyncOperationsToComplete();
        uploader.join();
        SetFrameRenderingServices(nullptr);
        EXPECT_TRUE(sawSlices);
        EXPECT_TRUE(load->IsDone());
        EXPECT_FALSE(m_Manager.IsLoadingLevel());
    }
}

TEST_F(PreloadManagerConcurrency, TheFirstIntegrationOfAFrameGetsThePrioritysWholeBudget)
{
    struct Row
    {
        int32_t priority;
        int32_t budgetMs;
    };
    const Row rows[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.priority);
        m_Manager.SetThreadPriority(row.priority);
        // Held back until performed, so that the steps starting the thread cannot integrate it.
        PreloadTestOperation* load = Make("load");
        load->SetAllowSceneActivation(false);
        m_Manager.AddToQueue(load);
        ASSERT_TRUE(PollUntil([&] {
            m_Manager.UpdatePreloadingSingleStep(0, 0);
            return load->GetState() == kPreloadOperationPerformed;
        }));
        load->m_UpdateBudgets.clear();
        load->SetAllowSceneActivation(true);
        m_Manager.UpdatePreloading();
        ASSERT_TRUE(load->IsDone());
        EXPECT_EQ(load->m_UpdateBudgets, std::vector<int32_t>{row.budgetMs});
    }
}

TEST_F(PreloadManagerConcurrency, TheBudgetEndsAFramesIntegrationsOnceSpent)
{
    m_Manager.SetThreadPriority(kHighPriority);
    PreloadTestOperation* slow = Make("slow");
    PreloadTestOperation* quick1 = Make("quick1");
    PreloadTestOperation* quick2 = Make("quick2");
    slow->m_IntegrateDuration = std::chrono::milliseconds(51);
    slow->SetAllowSceneActivation(false);
    m_Manager.AddToQueue(slow);
    m_Manager.AddToQueue(quick1);
    m_Manager.AddToQueue(quick2);
    m_Manager.UpdatePreloadingSingleStep(0, 0);
    ASSERT_TRUE(PollUntil([&] { return quick2->GetState() == kPreloadOperationPerformed; }));
    slow->SetAllowSceneActivation(true);

    // The high priority allows 50 ms: the slow integration is never cut short (the budget is
    // checked between integrations), and once it has spent the budget nothing else follows in
    // that frame, however little time the others would need.
    m_Manager.UpdatePreloading();
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"slow"}));
    EXPECT_GE(slow->m_ReportedIntegrateMs, 50.0f);
    EXPECT_TRUE(quick1->m_UpdateBudgets.empty());

    // The next frame starts with the whole budget again; quick ones share it.
    m_Manager.UpdatePreloading();
    EXPECT_EQ(quick1->m_UpdateBudgets, std::vector<int32_t>{50});
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"slow", "quick1", "quick2"}));
}

TEST_F(PreloadManagerConcurrency, StopIntegratesWhatWasPerformedAndOnlyCleansUpTheRest)
{
    // The first operation keeps the thread from taking anything else until it is integrated, and
    // holds its activation back: only Stop integrates it.
    PreloadTestOperation* held = Make("held");
    held->m_CanPerformWhileWaiting = false;
    held->SetAllowSceneActivation(false);
    PreloadTestOperation* pending1 = Make("pending1");
    PreloadTestOperation* pending2 = Make("pending2", 4);
    m_Manager.AddToQueue(held);
    ASSERT_TRUE(StepUntilPerformed(held));
    m_Manager.AddToQueue(pending1);
    m_Manager.AddToQueue(pending2);
    m_Manager.UpdatePreloading();

    PreloadTestRendering rendering;
    const ProceduralMaterialServices procedural{&PreloadTestProceduralIsBusy, &PreloadTestProceduralUpdate};
    SetFrameRenderingServices(&rendering);
    SetProceduralMaterialServices(&procedural);
    g_PreloadTestProceduralBusy = true;
    g_PreloadTestProceduralUpdates.clear();
    m_Manager.Stop();
    SetProceduralMaterialServices(nullptr);
    SetFrameRenderingServices(nullptr);

    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
    EXPECT_EQ(m_Journal.Events(),
        (std::vector<std::string>{"perform held", "integrate held", "complete held done", "cleanup held", "cleanup pending1",
            "cleanup pending2"}));
    EXPECT_FALSE(pending1->IsDone());
    EXPECT_EQ(pending1->GetReferenceCount(), 1);
    ASSERT_FALSE(g_PreloadTestProceduralUpdates.empty());
    EXPECT_TRUE(g_PreloadTestProceduralUpdates.front());
}

TEST_F(PreloadManagerConcurrency, TheThreadPerformsNothingElseUntilAnExclusiveOperationIsIntegrated)
{
    const auto [unload, next] = QueueExclusiveAndNext("unload");
    ASSERT_TRUE(StepUntilDone(next));
    EXPECT_EQ(next->m_SawPerformAfterIntegrated.load(), 1);
    EXPECT_EQ(m_Journal.Only("perform "), (std::vector<std::string>{"unload", "next"}));
}

TEST_F(PreloadManagerConcurrency, AnOperationThatMustCompleteNextFrameMakesTheStepWaitForEverything)
{
    PreloadTestOperation* unrelated = Make("unrelated");
    unrelated->SetAllowSceneActivation(false);
    PreloadTestOperation* urgent = Make("urgent");
    urgent->m_MustCompleteNextFrame = true;
    PreloadTestOperation* last = Make("last");
    m_Manager.AddToQueue(unrelated);
    m_Manager.AddToQueue(urgent);
    m_Manager.AddToQueue(last);

    m_Manager.UpdatePreloading();
    EXPECT_TRUE(unrelated->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(last->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
}

TEST_F(PreloadManagerConcurrency, IsLoadingLevelHoldsUntilTheLastIntegration)
{
    PreloadTestGate& gate = NewGate();
    PreloadTestOperation* resource = MakeHeld("resource", gate);
    m_Manager.AddToQueue(resource);
    EXPECT_TRUE(m_Manager.IsLoadingLevel());
    m_Manager.UpdatePreloading();
    ASSERT_TRUE(WaitUntilPerforming(resource));
    EXPECT_TRUE(m_Manager.IsLoadingLevel());
    gate.Open();
    ASSERT_TRUE(StepUntilDone(resource));
    EXPECT_FALSE(m_Manager.IsLoadingLevel());
    EXPECT_FLOAT_EQ(resource->GetProgress(), 1.0f);
}

TEST_F(PreloadManagerConcurrency, ThePreloadThreadStartsOnTheFirstStepAfterWorkIsQueued)
{
    const std::set<std::string> before = PreloadThreadIdsOfProcess();
    m_Manager.UpdatePreloading();
    EXPECT_FALSE(m_Manager.IsThreadRunning());

    PreloadTestGate& gate = NewGate();
    PreloadTestOperation* load = MakeHeld("load", gate);
    m_Manager.AddToQueue(load);
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    for (const std::string& id : PreloadThreadIdsOfProcess())
        EXPECT_EQ(before.count(id), 1u) << id;

    m_Manager.UpdatePreloading();
    EXPECT_TRUE(m_Manager.IsThreadRunning());
    // The thread names itself once it runs; the gate keeps it alive meanwhile.
    const std::string preloadThread = PollForNewPreloadThread(before);
    EXPECT_FALSE(preloadThread.empty());
    gate.Open();
    m_Manager.Stop();
    EXPECT_TRUE(PollUntilPreloadThreadGone(preloadThread));
}

TEST_F(PreloadManagerConcurrency, ASkippedDrainStillStopsAHeldThreadAndLeavesItsOperationForLater)
{
    PreloadTestOperation* held = Make("held");
    held->m_CanPerformWhileWaiting = false;
    held->SetAllowSceneActivation(false);
    m_Manager.AddToQueue(held);
    ASSERT_TRUE(StepUntilPerformed(held));

    m_Manager.SetSkipDrainOnStop(true);
    m_Manager.Stop();
    EXPECT_FALSE(m_Manager.IsThreadRunning());
    EXPECT_TRUE(m_Manager.IsLoadingLevel());
    EXPECT_TRUE(m_Journal.Only("integrate ").empty());

    // After the stop the thread starts afresh for new work, and the held operation still goes first.
    held->SetAllowSceneActivation(true);
    PreloadTestOperation* later = Make("later");
    m_Manager.AddToQueue(later);
    ASSERT_TRUE(StepUntilDone(later));
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"held", "later"}));

    // The operation left behind held no thread any more: its late integration must not release
    // the next thread's hold early.
    const auto [exclusive, next] = QueueExclusiveAndNext("exclusive");
    ASSERT_TRUE(StepUntilDone(next));
    EXPECT_EQ(next->m_SawPerformAfterIntegrated.load(), 1);
    m_Manager.SetSkipDrainOnStop(false);
}

TEST_F(PreloadManagerConcurrency, AnOperationLeftByASkippedDrainDoesNotTakeOverTheHoldOfTheNextThread)
{
    // Without a drain the teardown's stop releases a thread still held, so a fault fails here
    // instead of hanging.
    m_Manager.SetSkipDrainOnStop(true);
    PreloadTestOperation* left = Make("left");
    left->m_CanPerformWhileWaiting = false;
    left->SetAllowSceneActivation(false);
    m_Manager.AddToQueue(left);
    ASSERT_TRUE(StepUntilPerformed(left));
    m_Manager.Stop();

    // The new thread is held by the exclusive operation while the one left behind, still at the
    // front, keeps everything behind it from integrating.
    const auto [exclusive, next] = QueueExclusiveAndNext("exclusive");
    ASSERT_TRUE(StepUntilPerformed(exclusive));
    EXPECT_FALSE(next->m_PerformEntered.load());

    // Integrating the one left behind must leave the hold alone, so that the exclusive
    // operation's own integration releases the thread for the next.
    left->SetAllowSceneActivation(true);
    ASSERT_TRUE(StepUntilDone(next));
    EXPECT_EQ(m_Journal.Only("integrate "), (std::vector<std::string>{"left", "exclusive", "next"}));
    EXPECT_EQ(next->m_SawPerformAfterIntegrated.load(), 1);
}

TEST_F(PreloadManagerConcurrency, DestroyingTheManagerCancelsOperationsLeftAwaitingIntegration)
{
    PreloadTestOperation* held = Make("held");
    held->SetAllowSceneActivation(false);
    {
        PreloadManager manager;
        manager.AddToQueue(held);
        ASSERT_TRUE(PollUntil([&] {
            manager.UpdatePreloading();
            return held->GetState() == kPreloadOperationPerformed;
        }));
        manager.SetSkipDrainOnStop(true);
    }
    EXPECT_EQ(m_Journal.Events(), (std::vector<std::string>{"perform held", "cleanup held"}));
    EXPECT_EQ(held->GetReferenceCount(), 1);
}
TEST_F(PreloadManagerConcurrency, ThePlayerLoopStepDrivesTheProcessWideManagerUntilItIsDestroyed)
{
    // Another test may have left the process-wide manager's thread running: start from none.
    DestroyPreloadManager();
    const std::set<std::string> before = PreloadThreadIdsOfProcess();
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(&GetPreloadManager(), &manager);
    PreloadingUpdateHook step = GetPreloadingUpdateHook();
    ASSERT_NE(step, nullptr);

    // Must-complete makes the one step wait, so the frame alone finishes the load.
    PreloadTestOperation* load = Make("load");
    load->m_MustCompleteNextFrame = true;
    manager.AddToQueue(load);
    step();
    EXPECT_TRUE(load->IsDone());
    EXPECT_TRUE(manager.IsThreadRunning());

    const std::string preloadThread = PollForNewPreloadThread(before);
    ASSERT_FALSE(preloadThread.empty());
    DestroyPreloadManager();
    EXPECT_TRUE(PollUntilPreloadThreadGone(preloadThread));
    EXPECT_EQ(load->GetReferenceCount(), 1);
}
// The fake runtime's domain and attachment stand-ins, and what the preload thread did with them.
int g_PreloadTestDomainStandIn = 0;
int g_PreloadTestThreadStandIn = 0;
std::atomic<ScriptingDomain*> g_PreloadTestAttachedDomain{nullptr};
std::atomic<bool> g_PreloadTestAttachedOffMainThread{false};
std::atomic<ScriptingThread*> g_PreloadTestDetachedThread{nullptr};
std::atomic<int32_t> g_PreloadTestAttachCount{0};

ScriptingDomain* PreloadTestCurrentDomain()
{
    return reinterpret_cast<ScriptingDomain*>(&g_PreloadTestDomainStandIn);
}

ScriptingThread* PreloadTestAttachThread(ScriptingDomain* domain)
{
    g_PreloadTestAttachedDomain.store(domain);
    g_PreloadTestAttachedOffMainThread.store(!CurrentThread::IsMainThread());
    ++g_PreloadTestAttachCount;
    return reinterpret_cast<ScriptingThread*>(&g_PreloadTestThreadStandIn);
}

void PreloadTestDetachThread(ScriptingThread* thread)
{
    g_PreloadTestDetachedThread.store(thread);
}

TEST_F(PreloadManagerConcurrency, ThePreloadThreadIsAttachedToTheDomainOfItsStartForItsWholeLife)
{
    LoadingScriptingServices scripting;
    scripting.m_GetCurrentDomain = &PreloadTestCurrentDomain;
    scripting.m_AttachThread = &PreloadTestAttachThread;
    scripting.m_DetachThread = &PreloadTestDetachThread;
    SetLoadingScriptingServices(&scripting);
    g_PreloadTestAttachCount.store(0);
    g_PreloadTestAttachedDomain.store(nullptr);
    g_PreloadTestAttachedOffMainThread.store(false);
    g_PreloadTestDetachedThread.store(nullptr);

    m_Manager.AddToQueue(Make("first"));
    m_Manager.WaitForAllAsyncOperationsToComplete();
    m_Manager.AddToQueue(Make("second"));
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(g_PreloadTestDetachedThread.load(), nullptr);
    m_Manager.Stop();
    SetLoadingScriptingServices(nullptr);

    EXPECT_EQ(g_PreloadTestAttachCount.load(), 1);
    EXPECT_EQ(g_PreloadTestAttachedDomain.load(), PreloadTestCurrentDomain());
    EXPECT_TRUE(g_PreloadTestAttachedOffMainThread.load());
    EXPECT_EQ(g_PreloadTestDetachedThread.load(), reinterpret_cast<ScriptingThread*>(&g_PreloadTestThreadStandIn));
}
} // namespace
