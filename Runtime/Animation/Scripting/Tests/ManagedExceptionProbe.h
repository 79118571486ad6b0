#pragma once
// Test helper: the class name and the message of a managed exception a script call threw, for the
// animation bindings' tests to compare with the conventions ("" for none).
#include <string>

#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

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
