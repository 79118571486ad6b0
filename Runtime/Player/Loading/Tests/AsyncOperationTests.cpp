/*
 * Checks the callback, clean-up and wrapper-handle rules of AsyncOperation through a probe that is
 * always done. The recording callbacks and the fake scripting functions append to one shared event
 * list, so a test compares a whole sequence, order included. The fixture installs the fakes and
 * creates a target and an operation, then releases the operation before it takes the fakes out
 * again. A test that gives up the last reference itself must null m_Operation.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/LoadingScriptingServices.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The smallest finished operation: the base's own answers are what is under test.
class AsyncOperationProbe : public AsyncOperation
{
public:
    explicit AsyncOperationProbe(MemLabelIdentifier label) : AsyncOperation(label) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

// What the callbacks and the fake scripting runtime saw, in order.
std::vector<std::string> g_AsyncOperationEvents;
// Stays null until the completion callback runs; SetUp clears it so that a target from an earlier
// test cannot pass for one seen in this test.
Object* g_AsyncOperationCallbackTarget = nullptr;

// The user data must be a null-terminated string, as it tags the event: "load" is recorded as
// "completion load".
void AsyncOperationRecordCompletion(Object* target, void* userData)
{
    g_AsyncOperationCallbackTarget = target;
    g_AsyncOperationEvents.push_back(std::string("completion ") + static_cast<const char*>(userData));
}

void AsyncOperationRecordCleanup(void* userData)
{
    g_AsyncOperationEvents.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

ScriptingGCHandle AsyncOperationFakeAcquire(ScriptingObjectPtr)
{
    g_AsyncOperationEvents.push_back("acquire");
    // A fixed handle, so that a matching let-go shows up in the expected sequences as "release 7".
    return 7;
}

void AsyncOperationFakeRelease(ScriptingGCHandle handle)
{
    g_AsyncOperationEvents.push_back("release " + std::to_string(handle));
}

// Answers null for any handle, so a wrapper that reaches the completion event cannot have been
// resolved through this function.
ScriptingObjectPtr AsyncOperationFakeTarget(ScriptingGCHandle)
{
    return nullptr;
}

void AsyncOperationFakeConnect(ScriptingObjectPtr, Object*)
{
}

ScriptingObjectPtr g_AsyncOperationWrapperSeen = nullptr;

void AsyncOperationFakeInvokeCompletionEvent(ScriptingObjectPtr wrapper)
{
    g_AsyncOperationWrapperSeen = wrapper;
    g_AsyncOperationEvents.push_back("InvokeCompletionEvent");
}

// The initialisers are positional and must follow the member order of ObjectScriptingServices.
const ObjectScriptingServices kAsyncOperationObjectScripting{
    &AsyncOperationFakeAcquire, &AsyncOperationFakeRelease, &AsyncOperationFakeTarget, &AsyncOperationFakeConnect};

// A live target object and a fake scripting runtime for the time of a test.
class AsyncOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        g_AsyncOperationEvents.clear();
        g_AsyncOperationCallbackTarget = nullptr;
        g_AsyncOperationWrapperSeen = nullptr;
        // m_Loading belongs to the fixture, so TearDown has to uninstall it before the fixture is
        // destroyed.
        m_Loading.m_InvokeCompletionEvent = &AsyncOperationFakeInvokeCompletionEvent;
        SetObjectScriptingServices(&kAsyncOperationObjectScripting);
        SetLoadingScriptingServices(&m_Loading);
        m_Target = CreateObjectOfType(TimeManager::GetClassTypeRecord());
        m_Operation = CreateAsyncOperation<AsyncOperationProbe>(kMemResource);
    }

    void TearDown() override
    {
        // Null when the test dropped the last reference itself. The release comes before the fakes
        // are removed, because destroying the operation may still let a wrapper handle go through
        // them.
        if (m_Operation != nullptr)
            m_Operation->Release();
        DestroyObjectInstance(m_Target);
        SetLoadingScriptingServices(nullptr);
        SetObjectScriptingServices(nullptr);
    }

    // The address of a member serves as a distinct non-null wrapper; the fakes pass it on or store
    // it and never read through it.
    ScriptingObjectPtr FakeWrapper() { return reinterpret_cast<ScriptingObjectPtr>(&m_WrapperStandIn); }

    LoadingScriptingServices m_Loading;
    Object* m_Target = nullptr;
    AsyncOperationProbe* m_Operation = nullptr;
    int m_WrapperStandIn = 0;
};

TEST_F(AsyncOperationTest, TheBaseAnswersPriorityZeroAndAllowsActivationWhateverIsSet)
{
    // Both values differ from the base's answers, so the checks below show that neither setter has
    // an effect here.
    m_Operation->SetPriority(4);
    m_Operation->SetAllowSceneActivation(false);
    EXPECT_EQ(m_Operation->GetPriority(), 0);
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
    EXPECT_EQ(m_Operation->GetMemoryLabel(), kMemResource);
    // The single reference is the creator's, which TearDown gives back.
    EXPECT_EQ(m_Operation->GetReferenceCount(), 1);
}

TEST_F(AsyncOperationTest, TheCompletionCallbackRunsOnItsTargetThenTheCleanup)
{
    // A writable array, because the callbacks take their user data as void*, to which a string
    // literal does not convert.
    char name[] = "load";
    m_Operation->SetCompletionCallback(&AsyncOperationRecordCompletion, m_Target, name, &AsyncOperationRecordCleanup);
    m_Operation->InvokeCompletionCallbacks();
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"completion load", "cleanup load"}));
    EXPECT_EQ(g_AsyncOperationCallbackTarget, m_Target);
    // Invoking the pair also forgets it, which is what keeps a later call from running it again.
    EXPECT_FALSE(m_Operation->HasCompletionCallback());
}

TEST_F(AsyncOperationTest, AMissingTargetSkipsOnlyTheCompletionCallback)
{
    struct Row
    {
        const char* name;
        bool withTarget;
        bool destroyTargetFirst;
    };
    const Row rows[] = {
        {"no target object (instance ID 0)", false, false},
        {"a target destroyed before the operation finished", true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        g_AsyncOperationEvents.clear();
        Object* target = row.withTarget ? CreateObjectOfType(TimeManager::GetClassTypeRecord()) : nullptr;
        AsyncOperationProbe* operation = CreateAsyncOperation<AsyncOperationProbe>(kMemResource);
        char name[] = "scene";
        operation->SetCompletionCallback(&AsyncOperationRecordCompletion, target, name, &AsyncOperationRecordCleanup);
        // The target dies after it was handed over, so the operation has to find out when it
        // finishes whether the target still exists, and cannot rely on the pointer it was given.
        if (row.destroyTargetFirst)
            DestroyObjectInstance(target);
        operation->InvokeCompletionCallbacks();
        // The clean-up runs even without a target, since it is the place where user data can be
        // freed.
        EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"cleanup scene"}));
        operation->Release();
    }
}

TEST_F(AsyncOperationTest, ASecondInvokeRunsNoCallbackAndRaisesNoEventAgain)
{
    char name[] = "bundle";
    m_Operation->SetManagedObject(FakeWrapper());
    m_Operation->SetCompletionCallback(&AsyncOperationRecordCompletion, m_Target, name, &AsyncOperationRecordCleanup);
    m_Operation->InvokeCompletionCallbacks();
    m_Operation->InvokeCompletionCallbacks();
    // Two calls give five events, all from the first. The callbacks come before the managed event,
    // and the handle goes last, so the wrapper is still held while its event is raised.
    EXPECT_EQ(g_AsyncOperationEvents,
        (std::vector<std::string>{"acquire", "completion bundle", "cleanup bundle", "InvokeCompletionEvent", "release 7"}));
    EXPECT_EQ(g_AsyncOperationWrapperSeen, FakeWrapper());
    EXPECT_FALSE(m_Operation->HasManagedObject());
}

TEST_F(AsyncOperationTest, WithoutTheManagedCallTheWrapperIsStillLetGo)
{
    // Takes out the loading services alone; the object services stay installed, so the acquire and
    // the release are still recorded.
    SetLoadingScriptingServices(nullptr);
    m_Operation->SetManagedObject(FakeWrapper());
    m_Operation->InvokeCompletionCallbacks();
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire", "release 7"}));
    EXPECT_FALSE(m_Operation->HasManagedObject());
}

TEST_F(AsyncOperationTest, WithoutAScriptingRuntimeNoWrapperIsHeld)
{
    // Without these services there is nothing to acquire a handle with, so the operation must not
    // claim to hold a wrapper, and the later invoke has none to release.
    SetObjectScriptingServices(nullptr);
    m_Operation->SetManagedObject(FakeWrapper());
    EXPECT_FALSE(m_Operation->HasManagedObject());
    m_Operation->InvokeCompletionCallbacks();
    EXPECT_TRUE(g_AsyncOperationEvents.empty());
}

TEST_F(AsyncOperationTest, CancellingRunsTheCleanupOnlyWhenACompletionCallbackIsSet)
{
    char name[] = "cancelled";
    // A clean-up without a completion callback is not a pair to cancel.
    m_Operation->SetCompletionCallback(nullptr, m_Target, name, &AsyncOperationRecordCleanup);
    m_Operation->CancelCallbacks();
    EXPECT_TRUE(g_AsyncOperationEvents.empty());

    // Now a full pair: the first cancel runs the clean-up and forgets both callbacks, so the
    // second cancel and the invoke add no event.
    m_Operation->SetCompletionCallback(&AsyncOperationRecordCompletion, m_Target, name, &AsyncOperationRecordCleanup);
    m_Operation->CancelCallbacks();
    m_Operation->CancelCallbacks();
    m_Operation->InvokeCompletionCallbacks();
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"cleanup cancelled"}));
}

TEST_F(AsyncOperationTest, TheLastReferenceDestroysTheOperationAndItsWrapperHandle)
{
    m_Operation->SetManagedObject(FakeWrapper());
    // The count goes from 1 to 2, so the first release leaves the operation alive with its handle
    // still held.
    m_Operation->AddReference();
    m_Operation->Release();
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire"}));
    m_Operation->Release();
    // The release above destroyed the operation; null keeps TearDown from releasing it again.
    m_Operation = nullptr;
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire", "release 7"}));
}

TEST_F(AsyncOperationTest, ASecondWrapperLetsTheFirstHandleGo)
{
    m_Operation->SetManagedObject(FakeWrapper());
    // Setting the same wrapper again is treated like a new one: the old handle is released first,
    // then another is acquired.
    m_Operation->SetManagedObject(FakeWrapper());
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire", "release 7", "acquire"}));
    m_Operation->Release();
    m_Operation = nullptr;
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire", "release 7", "acquire", "release 7"}));
}

TEST_F(AsyncOperationTest, TheManagedDestroyDropsTheHandleAndTheWrappersReference)
{
    m_Operation->SetManagedObject(FakeWrapper());
    // Plays the reference that the wrapper owns: the count rises to 2, and the managed destroy
    // takes it back to 1, which is left for TearDown.
    m_Operation->AddReference();
    m_Operation->DestroyFromManagedWrapper();
    EXPECT_EQ(m_Operation->GetReferenceCount(), 1);
    EXPECT_FALSE(m_Operation->HasManagedObject());
    EXPECT_EQ(g_AsyncOperationEvents, (std::vector<std::string>{"acquire", "release 7"}));
}
} // namespace
