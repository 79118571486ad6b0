/*
 * Makes a MonoBehaviour engine object, binds a script or class to it and resets it, in that order,
 * because the reset works on an object that already has its class. The two creating functions
 * start from the engine object and hand back the managed instance it obtained. The constructor
 * hook goes the other way: the managed object exists already and an engine object is made to fit
 * it.
 */
#include "Runtime/Mono/ScriptableObject.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
MonoBehaviour* NewScriptAssetObject()
{
    return static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
}

// `format` must hold exactly one %s, which receives the class name.
void ReportScriptableObjectError(const char* format, const char* className)
{
    ReportFixedPlace(FormatString(format, className).c_str(), kLogModeError, "", 0, 0);
}
} // namespace

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr typeObject, bool apply)
{
    ScriptingClassPtr klass = typeObject != nullptr ? GetScriptingClassFromTypeObject(typeObject) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptAssetObject();
    if (behaviour == nullptr)
        return nullptr;
    // Null means there is no managed object to adopt; the instance is asked for afterwards and may
    // be null.
    behaviour->SetScriptClass(klass, nullptr);
    if (apply)
        ResetObject(*behaviour, true);
    return behaviour->GetInstance();
}

ScriptingObjectPtr CreateScriptableObjectInstance(const core::string& className)
{
    MonoScript* script = FindMonoScriptByFullName(className);
    if (script == nullptr)
    {
        ReportScriptableObjectError("Instance of %s couldn't be created because there is no script with that name.",
            className.c_str());
        return nullptr;
    }
    // The checks run from name to kind to compiled class and each returns at once, so a failing
    // call logs one error, for the first condition that fails.
    const int32_t kind = script->GetScriptType();
    if (kind != kScriptTypeScriptableObject && kind != kScriptTypeScriptableObjectDerived)
    {
        ReportScriptableObjectError("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
            className.c_str());
        return nullptr;
    }
    if (script->GetScriptingClass() == nullptr)
    {
        ReportScriptableObjectError("Instance of %s couldn't be created. All script needs to successfully compile first!",
            className.c_str());
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptAssetObject();
    if (behaviour == nullptr)
        return nullptr;
    // Bound through the script's instance ID, where the form above binds a bare class.
    behaviour->SetScript(script->GetInstanceID(), nullptr);
    ResetObject(*behaviour, true);
    return behaviour->GetInstance();
}

void WarnScriptableObjectNew(ScriptingObjectPtr managedObject)
{
    // The engine links its wrapper before the constructor runs: only `new` arrives unlinked.
    if (managedObject == nullptr || GetWrapperNativePointer(managedObject) != nullptr)
        return;
    // The object's own class, so the warning names the derived class that was constructed.
    ScriptingClassPtr klass = GetManagedObjectClass(managedObject);
    const core::string message = FormatString("%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
        GetScriptingClassFullName(klass).c_str(), GetScriptingClassName(klass));
    ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, 0);

    MonoBehaviour* behaviour = NewScriptAssetObject();
    if (behaviour == nullptr)
        return;
    // Passing the object makes the behaviour adopt it in place of a fresh instance, so the
    // reference the script got from `new` is the one that works.
    behaviour->SetScriptClass(klass, managedObject);
    ResetObject(*behaviour, true);
}
