/*
 * Builds managed parameter objects by going through a script-side record for each native
 * parameter. The record's values are then stored field by field, looked up by name, and the
 * finished object is put in the array.
 */
#include "Runtime/Animation/Scripting/AnimatorParameterArray.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
constexpr const char* kParameterClass = "AnimatorControllerParameter";

// Copies sizeof(T) bytes to the field's offset from the start of the object, so T must have the
// managed field's exact size. A field the class lacks is skipped. Only for plain values, as no
// write barrier is involved.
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
    // Limits the log line alone: the class lookup still runs on each call.
    static bool s_Reported = false;
    if (klass == nullptr && !s_Reported)
    {
        s_Reported = true;
        ReportLogEntry("Unable to find type [QueltEngine.dll]QueltEngine.AnimatorControllerParameter", 0, "", 0, kLogModeError);
    }
    return klass;
}

ScriptingArrayPtr NewAnimatorParameterArray(ScriptingClassPtr klass, const dynamic_array<AnimatorControllerParameter>& parameters)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptingArray(klass, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(parameters.size()));
    ScriptingFieldPtr nameField = GetScriptingClassFieldByName(klass, "m_Name");
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        AnimatorControllerParameterScriptRecord record;
        parameters[i].ToScript(record);
        ScriptingObjectPtr object = NewScriptingObject(klass);
        // The name is an object reference, so it goes through the reference setter, which lets the
        // collector know of it, and not through WriteField.
        if (nameField != nullptr)
            SetScriptingObjectReferenceField(object, nameField, reinterpret_cast<ScriptingObjectPtr>(record.name));
        WriteField(object, klass, "m_Type", record.type);
        WriteField(object, klass, "m_DefaultFloat", record.defaultFloat);
        WriteField(object, klass, "m_DefaultInt", record.defaultInt);
        WriteField(object, klass, "m_DefaultBool", record.defaultBool);
        SetScriptingArrayElementObject(array, static_cast<int>(i), object);
    }
    return array;
}
