#pragma once
// What every binding does with the managed values it receives: the native object behind a wrapper
// (its pointer at byte 16), raising NullReferenceException when there is none, and the "GetRef"
// form of the non-object natives (curves, gradients). Raising never returns: a binding checks
// before it changes anything, and holds nothing that needs releasing at that point.
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Object;

/// The native object of a wrapper; NullReferenceException (no message) when the wrapper is null or
/// has no native object.
template<class Native>
Native& NativeOrRaise(ScriptingObjectPtr wrapper)
{
    void* native = GetWrapperNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceException();
    return *static_cast<Native*>(static_cast<Object*>(native));
}

/// The native object of a wrapper, or null without raising (the bindings that tolerate null).
template<class Native>
Native* NativeOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<Native*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
}

/// The native value behind a curve or gradient wrapper; NullReferenceException "GetRef" when the
/// wrapper or its pointer is null.
template<class Native>
Native& NativeRefOrRaise(ScriptingObjectPtr wrapper)
{
    void* native = GetWrapperNativePointer(wrapper);
    if (native == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *static_cast<Native*>(native);
}

