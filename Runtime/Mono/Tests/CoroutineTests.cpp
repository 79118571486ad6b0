// Coroutines stepped through frames: when each kind of yielded value continues the coroutine,
// nesting and waiting on other coroutines, stopping, failures, and the release of records whose
// managed objects the runtime's finalizer thread collects.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loop/FrameHooks.h"

namespace
{
class CoroutineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        m_GameObject = &m_Scene.MakeGameObject("Runner");
        m_Probe = &m_Scene.AddScript(*m_GameObject, "CoroutineProbe");
        m_Scene.RunFrame();
        TakeBehaviourLog();
    }

    // Starts the probe's coroutine of that name, as StartCoroutine("name") does.
    Coroutine* Start(const char* name, ScriptingObjectPtr argument = nullptr)
    {
        return StartCoroutineByName(*m_Probe, name, argument);
    }

    size_t CoroutineCount()
    {
        size_t count = 0;
        CoroutineListNode& head = m_Probe->GetCoroutineList();
        for (CoroutineListNode* node = head.next; node != &head; node = node->next)
            ++count;
        return count;
    }

    BehaviourTestScene m_Scene;
    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Probe = nullptr;
};
} // namespace

TEST_F(CoroutineTest, EachYieldedValueContinuesTheCoroutineInItsPhase)
{
    struct Case
    {
        const char* coroutine;
        const char* started;   // logged by the start, in the frame before
        const char* nextFrame; // the frame after the start
        const char* later;     // the frame after that
    };
    const Case cases[] = {
        // After every Update of the next frame.
        {"YieldNull", "c0", "Update c1", "Update"},
        // Zero seconds still wait for the next frame.
        {"WaitZeroSeconds", "z0", "Update z1", "Update"},
        // 0.5 s at 0.25 s a frame: two frames on the game clock.
        {"WaitHalfSecond", "w0", "Update", "Update w1"},
        // The next fixed step, before that frame's Update.
        {"WaitFixed", "f0", "f1 Update", "Update"},
        // The nested coroutine continues the outer one in the step in which it finishes.
        {"Outer", "o0 i0", "Update i1 o1", "Update"},
        {"WaitsForCoroutine", "a0 i0", "Update i1 a1", "Update"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.coroutine);
        Start(row.coroutine);
        EXPECT_EQ(TakeBehaviourLog(), row.started);
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), row.nextFrame);
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), row.later);
        EXPECT_EQ(CoroutineCount(), 0u);
    }
}

TEST_F(CoroutineTest, AValueTypeEnumeratorIsSteppedAndAskedInItsBox)
{
    CallBehaviourScript(*m_Probe, "StartValueTypeEnumerator", nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "v0");
    // Its first Current waits half a second: two frames of 0.25 s.
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update v1");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update v2");
    EXPECT_EQ(CoroutineCount(), 0u);
}

TEST_F(CoroutineTest, WaitForEndOfFrameContinuesAtTheEndOfTheFrameThatStartedIt)
{
    Start("WaitEndOfFrame");
    EXPECT_EQ(TakeBehaviourLog(), "e0");
    m_Scene.GetDelayedCalls().Update(kDelayedCallEndOfFrame);
    EXPECT_EQ(TakeBehaviourLog(), "e1");
}

TEST_F(CoroutineTest, AFinishedCoroutineYieldedContinuesAtOnceAndASecondWaiterEnds)
{
    Start("YieldFinished");
    EXPECT_EQ(TakeBehaviourLog(), "i0 y0");
    m_Scene.RunFrame();
    // The shared coroutine is still running when the waiter yields it, so it waits for it.
    EXPECT_EQ(TakeBehaviourLog(), "Update i1 y1");

    LogCapture capture;
    CallBehaviourScript(*m_Probe, "StartWaitingPair", nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "i0 p0 q0");
    EXPECT_TRUE(capture.Contains("Another coroutine is already waiting for this coroutine!"));
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update i1 p1");
}

TEST_F(CoroutineTest, StoppingEndsCoroutinesByNameByRecordAndAll)
{
    Start("Forever");
    Start("Forever");
    Start("YieldNull");
    TakeBehaviourLog();
    StopCoroutineByName(*m_Probe, "Forever");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update c1");
    EXPECT_EQ(CoroutineCount(), 0u);

    Coroutine* forever = Start("Forever");
    ASSERT_NE(forever, nullptr);
    StopCoroutine(*m_Probe, forever);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "tick Update");

    Start("Forever");
    Start("Outer");
    TakeBehaviourLog();
    StopAllCoroutines(*m_Probe);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update");
    EXPECT_EQ(CoroutineCount(), 0u);
}

TEST_F(CoroutineTest, ACoroutineStoppedInsideItsOwnStepEndsAfterIt)
{
    Start("StopsItself");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "s0 Update");
    EXPECT_EQ(CoroutineCount(), 0u);
}

TEST_F(CoroutineTest, DisablingKeepsCoroutinesRunningAndDeactivatingStopsThem)
{
    Start("Forever");
    TakeBehaviourLog();
    m_Probe->SetEnabled(false);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "tick");
    m_Probe->SetEnabled(true);
    m_GameObject->SetActive(false);
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "");
    EXPECT_EQ(CoroutineCount(), 0u);
}

TEST_F(CoroutineTest, FailuresAreLoggedAndEndTheCoroutine)
{
    LogCapture capture;
    Start("Throws");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "t0 Update");
    EXPECT_TRUE(capture.Contains("step failed on purpose"));
    EXPECT_EQ(CoroutineCount(), 0u);

    EXPECT_EQ(Start("NoSuchCoroutine"), nullptr);
    EXPECT_TRUE(capture.Contains("Coroutine 'NoSuchCoroutine' couldn't be started!"));

    Start("WaitNaN");
    EXPECT_TRUE(capture.Contains("float.NaN has been passed into WaitForSeconds"));
    for (int frame = 0; frame < 3; ++frame)
        m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "n0 Update Update Update");
    StopAllCoroutines(*m_Probe);
    EXPECT_EQ(CoroutineCount(), 0u);

    m_GameObject->SetActive(false);
    EXPECT_EQ(Start("YieldNull"), nullptr);
    EXPECT_TRUE(capture.Contains("Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is inactive!"));
}

TEST_F(CoroutineTest, AnArgumentGivenByNameReachesTheCoroutine)
{
    int32_t count = 7;
    Start("WithArgument", BoxScriptingValue(GetManagedRuntimeApi().mono_get_int32_class(), &count));
    EXPECT_EQ(TakeBehaviourLog(), "arg7");
}

namespace
{
// Starts finished-later coroutines with managed objects that nothing keeps, in a frame of its own
// so that no pointer to them stays on the stack the collector scans.
__attribute__((noinline)) void StartUnreferencedWrappedCoroutines(MonoBehaviour& probe, int count)
{
    for (int i = 0; i < count; ++i)
        WrapCoroutine(StartCoroutineByName(probe, "YieldNull", nullptr));
}
} // namespace

// The managed Coroutine objects of finished coroutines are collected on the runtime's finalizer
// thread while the main thread keeps stepping other coroutines: the records are handed to the
// main thread and freed there, never released against its reference counts from the finalizer.
TEST_F(CoroutineTest, RecordsCollectedOnTheFinalizerThreadAreReleasedOnTheMainThreadConcurrency)
{
    Start("Forever");
    const size_t baseline = GetLiveCoroutineRecordCount();
    constexpr int kWrapped = 64;
    StartUnreferencedWrappedCoroutines(*m_Probe, kWrapped);
    m_Scene.RunFrame();
    TakeBehaviourLog();
    // Finished but wrapped: the records wait for their managed objects.
    EXPECT_EQ(GetLiveCoroutineRecordCount(), baseline + kWrapped);

    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    for (int attempt = 0; attempt < 400 && GetLiveCoroutineRecordCount() > baseline; ++attempt)
    {
        api.mono_gc_collect(api.mono_gc_max_generation());
        // The finalizer thread queues while this thread steps "Forever", which releases the queue.
        m_Scene.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_Scene.RunFrame();
    EXPECT_LT(GetLiveCoroutineRecordCount(), baseline + kWrapped);
    EXPECT_EQ(GetQueuedCoroutineReleaseCount(), 0u);
    StopAllCoroutines(*m_Probe);
    TakeBehaviourLog();
}

// No coroutine starts or resumes here: the player loop's delayed-call pass alone frees them.
TEST_F(CoroutineTest, RecordsCollectedWhileNoCoroutineRunsAreReleasedByTheFramesDelayedCallPassConcurrency)
{
    const size_t baseline = GetLiveCoroutineRecordCount();
    constexpr int kWrapped = 16;
    StartUnreferencedWrappedCoroutines(*m_Probe, kWrapped);
    m_Scene.RunFrame();
    TakeBehaviourLog();
    EXPECT_EQ(GetLiveCoroutineRecordCount(), baseline + kWrapped);

    const DelayedCallsUpdateHook pass = GetDelayedCallsUpdateHook();
    ASSERT_NE(pass, nullptr);
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    for (int attempt = 0; attempt < 400 && GetLiveCoroutineRecordCount() == baseline + kWrapped; ++attempt)
    {
        api.mono_gc_collect(api.mono_gc_max_generation());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pass(kDelayedCallFrameUpdate);
    }
    EXPECT_LT(GetLiveCoroutineRecordCount(), baseline + kWrapped);
    // What the finalizer queues later waits for the next pass.
    pass(kDelayedCallFrameUpdate);
}

namespace
{
class FinishableOperation : public AsyncOperation
{
public:
    explicit FinishableOperation(MemLabelIdentifier label) : AsyncOperation(label) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }

    bool done = false;
};
} // namespace

// The finished operation ran its clean-up, which dropped the coroutine's reference: stopping the
// coroutine later, from inside its own step, must not drop it once more.
TEST_F(CoroutineTest, ACoroutineStoppedInItsOwnStepAfterItsOperationFinishedEndsCleanly)
{
    const char* const coroutines[] = {"AwaitThenStopAll", "AwaitThenDeactivate", "AwaitThenDestroy"};
    for (const char* name : coroutines)
    {
        SCOPED_TRACE(name);
        GameObject& gameObject = m_Scene.MakeGameObject(name);
        MonoBehaviour& probe = m_Scene.AddScript(gameObject, "OperationAwaitingProbe");
        auto* operation = CreateAsyncOperation<FinishableOperation>(kMemMono);
        ScriptingObjectPtr wrapper = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowAsyncOperation));
        ConnectWrapperToNative(wrapper, operation);
        StartCoroutineByName(probe, name, wrapper);
        EXPECT_EQ(TakeBehaviourLog(), "wait");
        m_Scene.RunFrame();
        operation->done = true;
        operation->InvokeCompletionCallbacks();
        EXPECT_EQ(TakeBehaviourLog(), "Update done");
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), "Update stopped");
        m_Scene.RunFrame();
        EXPECT_EQ(TakeBehaviourLog(), "Update");
        // The coroutine let its reference go: only the creator's is left. The test keeps it, not
        // the wrapper, whose finalizer would otherwise drop it once more.
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        ConnectWrapperToNative(wrapper, static_cast<void*>(nullptr));
        operation->Release();
    }
}

TEST_F(CoroutineTest, AScriptStopsACoroutineByTheObjectStartingItAnswered)
{
    MonoBehaviour& probe = m_Scene.AddScript(*m_GameObject, "RecordStoppingProbe");
    CallBehaviourScript(probe, "StartThenStopByRecord", nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "tick");
    m_Scene.RunFrame();
    EXPECT_EQ(TakeBehaviourLog(), "Update");
}
