/*
 * Ties a new native operation to a managed request object: a null operation gives null, a failed
 * wrapper creation releases the operation's reference, and otherwise the wrapper takes that
 * reference over, optionally stored back in the operation.
 */
#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

ScriptingObjectPtr WrapNewAsyncOperation(AsyncOperation* operation, int classRow, bool storeInOperation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = NewScriptingObject(GetCoreScriptingClasses().Class(classRow));
    if (wrapper == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    ConnectWrapperToNative(wrapper, operation);
    if (storeInOperation)
        operation->SetManagedObject(wrapper);
    return wrapper;
}
