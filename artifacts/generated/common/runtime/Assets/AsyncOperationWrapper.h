#pragma once
// The managed handle a binding hands out for a new asynchronous operation: a managed object of
// the request class made without a constructor, its native pointer set to the operation, holding
// the operation's creation reference until its finalizer releases it. Main thread.
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

/// The wrapper of row `classRow` of the core class table for the operation, which it takes over
/// with the caller's reference; with storeInOperation the operation also keeps the wrapper, so its
/// completion raises the managed completion event. Null for a null operation.
ScriptingObjectPtr WrapNewAsyncOperation(AsyncOperation* operation, int classRow, bool storeInOperation);

/// The operation behind a request wrapper, as the operation class its binding made;
/// NullReferenceException "GetRef" when the wrapper or its pointer is null.
template<class Operation>
Operation& AsyncOperationOrRaise(ScriptingObjectPtr wrapper)
{
    auto* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(wrapper));
    if (operation == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return static_cast<Operation&>(*operation);
}
