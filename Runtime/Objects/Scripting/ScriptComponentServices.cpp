/*
 * Forwards the engine's questions about scripts to a replaceable table of callbacks, so that
 * object code can run with or without a scripting runtime. The functions that use the table fetch
 * it anew on each call, and a callback that is not set leads to a neutral result: null, 0, false
 * or no action. The two functions that raise exceptions report an error instead. Matching a
 * component against a script class combines several of the functions: the component's class is
 * found first, through its script or its native type, and then tested for inheritance.
 */
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"

namespace
{
constexpr PersistentTypeID kMonoScriptClassID = 115;

// Both objects are initialised at compile time, so code that runs during the start-up of other
// static objects already finds a usable slot that points at the empty table.
constinit const ScriptComponentServices g_NoScripting{};
constinit SeamSlot<const ScriptComponentServices*> g_ScriptComponentServices(&g_NoScripting);

}

// The record is dereferenced without a check, so the class catalogue must contain this class.
const TypeRecord& GetScriptComponentTypeRecord()
{
    return *GetClassCatalogueRecord(kScriptComponentClassID);
}

// The runtime index is tested first, so the inheritance question is asked only for a type that has
// one; otherwise the answer is false.
bool IsScriptComponent(const Object& object)
{
    const TypeRecord& monoBehaviour = GetScriptComponentTypeRecord();
    return monoBehaviour.HasRuntimeIndex() && object.IsDerivedFrom(monoBehaviour);
}

// Unlike the script component test, this one also copes with a catalogue that lacks the class and
// then answers false.
bool IsMonoScript(const Object& object)
{
    const TypeRecord* monoScript = GetClassCatalogueRecord(kMonoScriptClassID);
    return monoScript != nullptr && monoScript->HasRuntimeIndex() && object.IsDerivedFrom(*monoScript);
}

// Only the pointer is passed on, so the table must stay alive for as long as it is installed.
void SetScriptComponentServices(const ScriptComponentServices* services)
{
    g_ScriptComponentServices.Set(services);
}

const ScriptComponentServices& GetScriptComponentServices()
{
    return *g_ScriptComponentServices.Get();
}

// A null class is answered here with null and never reaches the callback.
Object* FindMonoScriptForClass(ScriptingClassPtr scriptClass)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return scriptClass != nullptr && services.findScriptForClass != nullptr ? services.findScriptForClass(scriptClass)
                                                                           : nullptr;
}

Object* FindMonoScriptByFullName(const char* fullName)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return fullName != nullptr && services.findScriptByFullName != nullptr ? services.findScriptByFullName(fullName)
                                                                          : nullptr;
}

ScriptingClassPtr GetMonoScriptClass(const Object* script)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return script != nullptr && services.getScriptClass != nullptr ? services.getScriptClass(*script) : nullptr;
}

// Null on either side gives false, even when both are null. Equal classes give true without asking
// the table, so this works with no scripting installed. Only two different classes need the
// callback, and without it they count as unrelated.
bool IsScriptingSubclassOf(ScriptingClassPtr scriptClass, ScriptingClassPtr base)
{
    if (scriptClass == nullptr || base == nullptr)
        return false;
    if (scriptClass == base)
        return true;
    const ScriptComponentServices& services = GetScriptComponentServices();
    return services.isSubclassOf != nullptr && services.isSubclassOf(scriptClass, base);
}

// Does not test whether the component is a script component; GetComponentScriptingClass does so
// before it calls this.
ScriptingClassPtr GetBehaviourScriptingClass(const Component& behaviour)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return services.getBehaviourClass != nullptr ? services.getBehaviourClass(behaviour) : nullptr;
}

ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return object != nullptr && services.getObjectClass != nullptr ? services.getObjectClass(object) : nullptr;
}

// 0 means that the size is unknown: either the class is null or nobody can be asked.
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr scriptClass)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return scriptClass != nullptr && services.getClassInstanceSize != nullptr ? services.getClassInstanceSize(scriptClass)
                                                                               : 0;
}

// The class of a script component depends on the script it carries, so the instance is asked; for
// other components the native type alone decides.
ScriptingClassPtr GetComponentScriptingClass(const Component& component)
{
    if (IsScriptComponent(component))
        return GetBehaviourScriptingClass(component);
    const ScriptComponentServices& services = GetScriptComponentServices();
    const TypeRecord* type = component.GetTypeRecord();
    return type != nullptr && services.getClassForNativeType != nullptr ? services.getClassForNativeType(*type)
                                                                       : nullptr;
}

// A component whose class cannot be found yields null and therefore matches nothing, not even a
// null class.
bool ComponentMatchesScriptingClass(const Component& component, ScriptingClassPtr scriptClass)
{
    return IsScriptingSubclassOf(GetComponentScriptingClass(component), scriptClass);
}

ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return scriptClass != nullptr && services.getParentTypeDisallowingMultipleInclusion != nullptr
        ? services.getParentTypeDisallowingMultipleInclusion(scriptClass)
        : nullptr;
}

// On a null class or a missing callback the answer is false and `required` is left as the caller
// passed it; it is not cleared here.
bool GetRequiredComponentsForClass(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return scriptClass != nullptr && services.getRequiredComponents != nullptr &&
        services.getRequiredComponents(scriptClass, required);
}

// A behaviour without a known class gives null, which the function above turns into false.
bool GetBehaviourRequiredComponents(const Component& behaviour, dynamic_array<ScriptingClassPtr>& required)
{
    return GetRequiredComponentsForClass(GetBehaviourScriptingClass(behaviour), required);
}

void SendReapplyDrivenPropertiesToScripts(Object& rectTransform)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    if (services.sendReapplyDrivenProperties != nullptr)
        services.sendReapplyDrivenProperties(rectTransform);
}

bool IsBehaviourOnDestroyRunning(const Component& behaviour)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return services.isOnDestroyRunning != nullptr && services.isOnDestroyRunning(behaviour);
}

int32_t GetBehaviourScriptInstanceID(const Component& behaviour)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    return services.getScriptInstanceID != nullptr ? services.getScriptInstanceID(behaviour) : 0;
}

// The name is cleared before the callback is looked at, so text left from an earlier use does not
// pass for an answer when there is none.
void GetMonoScriptFullClassName(const Object& script, core::string& name)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    name.clear();
    if (services.getScriptFullClassName != nullptr)
        services.getScriptFullClassName(script, name);
}

void SetLoadedBehaviourScript(Component& behaviour, int32_t scriptInstanceID)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    if (services.setLoadedScriptReference != nullptr)
        services.setLoadedScriptReference(behaviour, scriptInstanceID);
}

// Class and script are passed on as they come, null included; the callback has to deal with that.
void CreateBehaviourManagedInstance(Component& behaviour, ScriptingClassPtr scriptClass, Object* script)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    if (services.createManagedInstance != nullptr)
        services.createManagedInstance(behaviour, scriptClass, script);
}

// Without a callback no script exception is raised and the message goes to the error log function,
// so a caller must not take an exception for granted.
void RaiseArgumentException(const char* message)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    if (services.raiseArgumentException != nullptr)
        services.raiseArgumentException(message);
    else
        ReportError(message);
}

// Has its own callback, separate from the one for argument exceptions: a table that sets only one
// of them leaves the other kind to ReportError.
void RaiseQueltException(const char* message)
{
    const ScriptComponentServices& services = GetScriptComponentServices();
    if (services.raiseQueltException != nullptr)
        services.raiseQueltException(message);
    else
        ReportError(message);
}
