#pragma once
// The media handlers' internal calls share these: the handler of a wrapper or the managed
// exception naming the destroyed class, binding a new handler, and a wrapper for a made asset.
// Main thread.
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Web/Bindings/WebHandlerBinding.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"

/// The wrapper's handler as the kind its managed class made; a null or destroyed wrapper raises a
/// NullReferenceException with `destroyedText` (no return).
template<class Handler>
Handler& MediaHandlerOrRaise(ScriptingObjectPtr wrapper, const char* destroyedText)
{
    DownloadHandler* handler = HandlerOfWrapper<DownloadHandler>(wrapper);
    if (handler == nullptr)
        RaiseNullReferenceExceptionMessage("%s", destroyedText);
    return static_cast<Handler&>(*handler);
}

/// Binds a handler the creation call just made; out of memory is the script's exception.
inline void BindMediaHandlerOrRaise(DownloadHandler* handler, ScriptingObjectPtr wrapper)
{
    if (handler == nullptr)
        RaiseInvalidOperationException("Out of memory");
    BindHandlerToWrapper<DownloadHandler>(*handler, wrapper);
}

/// A copy of the handler's body (an empty array for none).
inline ScriptingArrayPtr MediaHandlerDataCopy(const DownloadHandler& handler)
{
    return NewManagedByteArray(handler.GetData(), handler.GetData() != nullptr ? handler.GetDataLength() : 0);
}

inline ScriptingObjectPtr MediaAssetWrapper(Object* asset)
{
    return asset != nullptr ? GetOrCreateManagedWrapper(asset) : nullptr;
}
