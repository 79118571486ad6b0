// The internal calls of JsonUtility: the argument checks and their exceptions around the
// conversions of JsonUtility.h. Every raise comes after the call's native buffers are released
// (a raise does not return): the conversions run in scopes that end first, and an error text is
// copied to the stack before its string goes.
#include <cstddef>
#include <cstring>

#include "Runtime/Json/Utility/Bindings/JsonUtilityBindings.h"
#include "Runtime/Json/Utility/JsonUtility.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Error texts are short fixed sentences with a parse error's name: longer ones are cut.
constexpr size_t kErrorTextCapacity = 256;

bool IsEmptyText(ScriptingStringPtr text)
{
    return text == nullptr || GetScriptingStringLength(text) == 0;
}

bool DerivesFrom(ScriptingClassPtr klass, int row)
{
    ScriptingClassPtr base = GetCoreScriptingClasses().Class(row);
    return klass != nullptr && base != nullptr && IsScriptingSubclassOf(klass, base);
}

// An engine object that is not a script (a script's native object is a behaviour).
bool IsEngineObjectOtherThanScript(ScriptingClassPtr klass)
{
    return DerivesFrom(klass, kCoreRowObject) && !DerivesFrom(klass, kCoreRowMonoBehaviour)
        && !DerivesFrom(klass, kCoreRowScriptableObject);
}

// The result of FromJsonInternal, with its error text on the stack.
ScriptingObjectPtr ReadFromJson(ScriptingStringPtr json, ScriptingObjectPtr overwrite, ScriptingClassPtr klass,
    char (&error)[kErrorTextCapacity])
{
    core::string text(kMemTempAlloc);
    ScriptingObjectPtr result = FromJsonInternal(json, overwrite, klass, text);
    const size_t length = text.size() < kErrorTextCapacity - 1 ? text.size() : kErrorTextCapacity - 1;
    std::memcpy(error, text.c_str(), length);
    error[length] = '\0';
    return result;
}

ScriptingStringPtr ToJsonText(ScriptingObjectPtr obj, bool prettyPrint)
{
    core::string text(kMemTempAlloc);
    SerializeScriptObjectToJson(obj, text, prettyPrint);
    return ScriptingStringFromUTF8Length(text.c_str(), uint32_t(text.size()));
}

ScriptingStringPtr JsonUtility_ToJson(ScriptingObjectPtr obj, bool prettyPrint)
{
    if (obj == nullptr)
        return ScriptingStringFromUTF8("");
    if (IsEngineObjectOtherThanScript(GetManagedObjectClass(obj)))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    return ToJsonText(obj, prettyPrint);
}

ScriptingObjectPtr JsonUtility_FromJson(ScriptingStringPtr json, ScriptingObjectPtr type)
{
    if (IsEmptyText(json))
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    ScriptingClassPtr klass = GetScriptingClassFromTypeObject(type);
    if (klass == nullptr || IsScriptingClassAbstract(klass) || DerivesFrom(klass, kCoreRowObject))
        RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
            klass != nullptr ? GetScriptingClassName(klass) : "");
    char error[kErrorTextCapacity];
    ScriptingObjectPtr result = ReadFromJson(json, nullptr, klass, error);
    if (error[0] != '\0')
        RaiseArgumentException("%s", error);
    return result;
}

void JsonUtility_FromJsonOverwrite(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite)
{
    if (IsEmptyText(json))
        return;
    if (objectToOverwrite == nullptr)
        RaiseArgumentNullException("objectToOverwrite");
    ScriptingClassPtr klass = GetManagedObjectClass(objectToOverwrite);
    if (IsEngineObjectOtherThanScript(klass))
        RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    char error[kErrorTextCapacity];
    ReadFromJson(json, objectToOverwrite, klass, error);
    if (error[0] != '\0')
        RaiseArgumentException("%s", error);
}
} // namespace

#include "JsonUtilityBindings.gen.h"
