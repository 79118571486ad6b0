#pragma once
// Test helpers: what a script call answered (a boxed value unboxed, a string as text) and the class
// name and message of the managed exception it threw ("" for none), for the animation bindings'
// tests to compare with the conventions.
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

template<class T>
T Unboxed(ScriptingObjectPtr boxed)
{
    return *static_cast<T*>(GetManagedRuntimeApi().mono_object_unbox(boxed));
}

inline std::string Text(ScriptingObjectPtr string)
{
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
}

inline std::string ExceptionClass(ScriptingObjectPtr exception)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    return exception != nullptr ? api.mono_class_get_name(api.mono_object_get_class(exception)) : "";
}

inline std::string ExceptionMessage(ScriptingObjectPtr exception)
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    ScriptingFieldPtr field = GetScriptingClassFieldByName(api.mono_object_get_class(exception), "_message");
    if (field == nullptr)
        return "(no message field)";
    MonoString* message = nullptr;
    api.mono_field_get_value(exception, field, &message);
    return message != nullptr ? std::string(ScriptingStringToUTF8(message).c_str()) : "";
}
