#pragma once
// The engine object behind a script's wrapper, for the audio module's internal calls.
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
