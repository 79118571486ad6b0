#pragma once
// The engine object behind a script's wrapper, for the audio module's internal calls.
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"

/// The wrapper's object when it is a T, else null (no wrapper, a destroyed object, another class).
template<class T>
T* NativeOf(ScriptingObjectPtr wrapper)
{
    Object* object = wrapper != nullptr ? static_cast<Object*>(GetWrapperNativePointer(wrapper)) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(*T::GetClassTypeRecord()))
        return nullptr;
    return static_cast<T*>(object);
}

/// The receiver of an instance call: a wrapper without its object raises a null reference, so the
/// call does nothing else. Raising unwinds no destructor: call it before anything is held. The
/// runtime hands an instance call only a wrapper of the class that declares it, and a wrapper is
/// made for its object's own class, so the receiver needs no class check (arguments keep theirs).
template<class T>
T& NativeOrRaise(ScriptingObjectPtr wrapper)
{
    Object* object = wrapper != nullptr ? static_cast<Object*>(GetWrapperNativePointer(wrapper)) : nullptr;
    if (object == nullptr)
        RaiseNullReferenceException();
    return *static_cast<T*>(object);
}

/// The wrapper of an object held by instance ID; null for 0 or an ID that does not resolve.
inline ScriptingObjectPtr WrapperOfInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? GetManagedWrapperForInstanceID(instanceID) : nullptr;
}

/// The whole float array of a script, as a pointer and a count; none for a null or empty array.
inline float* FloatsOf(ScriptingArrayPtr array, int& count)
{
    count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return count > 0 ? static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float))) : nullptr;
}
