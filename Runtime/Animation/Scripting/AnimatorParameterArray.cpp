#include "Runtime/Animation/Scripting/AnimatorParameterArray.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
constexpr const char* kParameterClass = "AnimatorControllerParameter";

template<class T>
void WriteField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, const T& value)
{
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        std::memcpy(reinterpret_cast<char*>(object) + GetScriptingFieldOffset(field), &value, sizeof(T));
}
} // namespace

ScriptingClassPtr FindAnimatorParameterClass()
{
    ScriptingClassPtr klass = FindQueltEngineClass(kParameterClass);
    static bool s_Reported = false;
    if (klass == nullptr && !s_Reported)
    {
        s_Reported = true;
        ReportLogEntry("Unable to find type [QueltEngine.dll]QueltEngine.AnimatorControllerParameter", 0, "", 0, kLogModeError);
    }
    return klass;
}

ScriptingArrayPtr NewAnimatorParameterArray(ScriptingClassPtr klass, const dynamic_array<AnimatorParameterRecord>& parameters)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(klass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(parameters.size()));
    ScriptingFieldPtr nameField = GetScriptingClassFieldByName(klass, "m_Name");
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const AnimatorParameterRecord& parameter = parameters[i];
        ScriptingObjectPtr object = NewScriptingObject(klass);
        if (nameField != nullptr)
            SetScriptingObjectReferenceField(object, nameField,
                reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8Length(parameter.name.c_str(), static_cast<uint32_t>(parameter.name.size()))));
        WriteField(object, klass, "m_Type", parameter.type);
        WriteField(object, klass, "m_DefaultFloat", parameter.defaultFloat);
        WriteField(object, klass, "m_DefaultInt", parameter.defaultInt);
        WriteField(object, klass, "m_DefaultBool", static_cast<uint8_t>(parameter.defaultBool ? 1 : 0));
        SetScriptingArrayElementObject(array, static_cast<int>(i), object);
    }
    return array;
}
