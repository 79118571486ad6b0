// The internal calls of the managed AsyncOperation: the wrapper holds one reference of its native
// operation until the finalizer's InternalDestroy drops it, and the state calls go to the
// operation's own answers.
#include <cstdint>

#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

namespace
{
AsyncOperation& AsyncOperationOfWrapper(ScriptingObjectPtr self)
{
    return AsyncOperationOrRaise<AsyncOperation>(self);
}

// The finalizer runs once per wrapper, but a wrapper whose pointer is already cleared (never
// attached, or released) must not drop a reference it does not hold.
void AsyncOperation_InternalDestroy(ScriptingObjectPtr self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(self));
    if (operation == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    operation->DestroyFromManagedWrapper();
}

bool AsyncOperation_get_isDone(ScriptingObjectPtr self)
{
    return AsyncOperationOfWrapper(self).IsDone();
}

float AsyncOperation_get_progress(ScriptingObjectPtr self)
{
    return AsyncOperationOfWrapper(self).GetProgress();
}

int32_t AsyncOperation_get_priority(ScriptingObjectPtr self)
{
    return AsyncOperationOfWrapper(self).GetPriority();
}

void AsyncOperation_set_priority(ScriptingObjectPtr self, int32_t priority)
{
    if (priority < 0)
    {
        ReportError("Priority can't be set to negative value");
        priority = 0;
    }
    AsyncOperationOfWrapper(self).SetPriority(priority);
}

bool AsyncOperation_get_allowSceneActivation(ScriptingObjectPtr self)
{
    return AsyncOperationOfWrapper(self).GetAllowSceneActivation();
}

void AsyncOperation_set_allowSceneActivation(ScriptingObjectPtr self, bool allow)
{
    AsyncOperationOfWrapper(self).SetAllowSceneActivation(allow);
}
} // namespace

#include "AsyncOperationBindings.gen.h"
