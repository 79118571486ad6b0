// The AsyncOperation bindings on a wrapper stand-in (the operation's address at byte 16): the
// finalizer's release frees the operation once however often it runs, an operation that others
// still hold survives it, and a negative priority is reported and replaced by 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

namespace
{
// Counts its destructions and records the priority it is given.
class CountedOperation : public AsyncOperation
{
public:
    CountedOperation(MemLabelIdentifier label, int* destroyed) : AsyncOperation(label), m_Destroyed(destroyed) {}
    // The count lives in the test's own variable, so it can still be read once the operation is
    // gone; that variable has to outlive the operation.
    ~CountedOperation() override { ++*m_Destroyed; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    void SetPriority(int32_t priority) override { m_Priority = priority; }
    int32_t GetPriority() const override { return m_Priority; }

    int* m_Destroyed;
    // Starts at 7, a value no test sets, so a later 0 or 3 can only have come through a setter
    // call.
    int32_t m_Priority = 7;
};

template<class Function>
Function* OperationBinding(const char* method)
{
    // A missing name fails the test through EXPECT only, so the caller still gets the null pointer
    // back and goes on.
    Function* function =
        FindRegisteredBindingAs<Function>(&RegisterAsyncOperationBindings, std::string("QueltEngine.AsyncOperation::") + method);
    EXPECT_NE(function, nullptr) << method;
    return function;
}

// A managed object as the bindings read it: two header words, then the native pointer.
struct WrapperStandIn
{
    // Copies the address itself, not the operation, and takes no reference: the wrapper stands for
    // the reference that creation left.
    explicit WrapperStandIn(AsyncOperation* operation) { std::memcpy(bytes + 16, &operation, sizeof(operation)); }
    ScriptingObjectPtr Get() { return reinterpret_cast<ScriptingObjectPtr>(bytes); }
    void* Native() const
    {
        void* native;
        std::memcpy(&native, bytes + 16, sizeof(native));
        return native;
    }

    alignas(16) unsigned char bytes[32] = {};
};
} // namespace

TEST(AsyncOperationBindings, TheFinalizersReleaseFreesTheOperationOnceAndClearsTheWrapper)
{
    auto destroy = OperationBinding<void(ScriptingObjectPtr)>("InternalDestroy");
    int destroyed = 0;
    WrapperStandIn wrapper(CreateAsyncOperation<CountedOperation>(kMemDefault, &destroyed));
    destroy(wrapper.Get());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(wrapper.Native(), nullptr);
    // The first release cleared the pointer at byte 16, so this one finds nothing to release and
    // the count stays at 1.
    destroy(wrapper.Get());
    EXPECT_EQ(destroyed, 1);
    // A null wrapper must be accepted too; returning without a crash is the whole check.
    destroy(nullptr);
}

TEST(AsyncOperationBindings, AnOperationStillHeldSurvivesTheWrappersReleaseUntilItsLastReference)
{
    auto destroy = OperationBinding<void(ScriptingObjectPtr)>("InternalDestroy");
    int destroyed = 0;
    auto* operation = CreateAsyncOperation<CountedOperation>(kMemDefault, &destroyed);
    // A second holder beside the wrapper: the count goes from 2 to 1 at the binding's release and
    // to 0 at the Release below, which destroys the operation.
    operation->AddReference();
    WrapperStandIn wrapper(operation);
    destroy(wrapper.Get());
    EXPECT_EQ(destroyed, 0);
    // Reading the operation here is valid only because the reference added above keeps it alive.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(AsyncOperationBindings, ANegativePriorityIsReportedAndPassedOnAsZero)
{
    auto setPriority = OperationBinding<void(ScriptingObjectPtr, int32_t)>("set_priority");
    auto getPriority = OperationBinding<int32_t(ScriptingObjectPtr)>("get_priority");
    auto isDone = OperationBinding<bool(ScriptingObjectPtr)>("get_isDone");
    int destroyed = 0;
    auto* operation = CreateAsyncOperation<CountedOperation>(kMemDefault, &destroyed);
    WrapperStandIn wrapper(operation);
    {
        LogCapture capture;
        setPriority(wrapper.Get(), -5);
        EXPECT_EQ(capture.CountContaining("Priority can't be set to negative value"), 1u);
    }
    // The operation started at 7, so 0 shows that the setter passed on a replaced value instead of
    // dropping the call.
    EXPECT_EQ(getPriority(wrapper.Get()), 0);
    setPriority(wrapper.Get(), 3);
    EXPECT_EQ(operation->m_Priority, 3);
    EXPECT_TRUE(isDone(wrapper.Get()));
    // No InternalDestroy ran in this test, so the creation reference is given back by hand.
    operation->Release();
    EXPECT_EQ(destroyed, 1);
}
