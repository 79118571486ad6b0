#pragma once
// How the script API ties a native handler to its managed wrapper: the wrapper's first field
// holds the handler, and the handler keeps a strong handle to the wrapper (so the wrapper lives
// as long as the script has not destroyed it). Main thread.
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

/// Stores the handler in the wrapper (as `Handler`, the family's base, which every reader of the
/// wrapper casts back from); an earlier binding of the handler is undone first, then the
/// handler keeps a strong handle to the wrapper and hears OnBindScriptingObject.
template<class Handler>
void BindHandlerToWrapper(Handler& handler, ScriptingObjectPtr wrapper)
{
    ConnectWrapperToNative(wrapper, static_cast<void*>(&handler));
    ScriptingGCHandleRecord& record = handler.GetScriptingHandle();
    if (record.HasHandle())
    {
        handler.OnUnbindScriptingObject();
        ReleaseScriptingGCHandle(record);
    }
    AcquireStrongScriptingGCHandle(record, wrapper);
    handler.OnBindScriptingObject(wrapper);
}

/// The handler of a wrapper, or null (a null wrapper, or one destroyed).
template<class Handler>
Handler* HandlerOfWrapper(ScriptingObjectPtr wrapper)
{
    return static_cast<Handler*>(GetWrapperNativePointer(wrapper));
}

/// Unbinds the wrapper's handler, empties the wrapper and drops the wrapper's reference; nothing
/// for an empty wrapper, so destroying twice is harmless.
template<class Handler>
void DestroyHandlerOfWrapper(ScriptingObjectPtr wrapper)
{
    Handler* handler = HandlerOfWrapper<Handler>(wrapper);
    if (handler == nullptr)
        return;
    ScriptingGCHandleRecord& record = handler->GetScriptingHandle();
    if (record.HasHandle())
    {
        handler->OnUnbindScriptingObject();
        ReleaseScriptingGCHandle(record);
    }
    ConnectWrapperToNative(wrapper, static_cast<void*>(nullptr));
    handler->Release();
}

/// The managed wrapper a handler is bound to, or null when it has none.
template<class Handler>
ScriptingObjectPtr WrapperOfHandler(Handler& handler)
{
    return GetScriptingGCHandleRecordTarget(handler.GetScriptingHandle());
}

/// A fresh managed byte array holding a copy of the bytes (an empty one for none).
ScriptingArrayPtr NewManagedByteArray(const uint8_t* bytes, uint64_t length);
