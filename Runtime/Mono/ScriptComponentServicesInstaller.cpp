// The object model names a managed class `ScriptingClass*`, the scripting layer `MonoClass*`: both
// are the runtime's class pointer. This file sees the two declarations at once, so it is compiled
// on its own (not in a batch), with the scripting layer's name for the class pointer renamed while
// its headers are read; every member converts at the seam.
#define ScriptingClassPtr MonoClassPtr
#include "Runtime/Mono/ClassLoadOrderTable.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#undef ScriptingClassPtr

#include "Runtime/Mono/ScriptComponentServicesInstaller.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"

namespace
{
// GetScriptStatus returns a MonoScript's type number without translating it, so the two
// enumerations have to agree value by value. Renumbering one of the listed kinds on one side only
// stops the build here instead of giving wrong statuses at run time.
static_assert(kScriptStatusValid == kScriptTypeMonoBehaviour && kScriptStatusNoCache == kScriptTypeNotInitialized &&
        kScriptStatusClassNameMismatch == kScriptTypeClassNotFound && kScriptStatusAbstract == kScriptTypeAbstract &&
        kScriptStatusInterface == kScriptTypeInterface && kScriptStatusGeneric == kScriptTypeGeneric,
    "the object model reads script kinds as script statuses");

// Only the static type changes: the address stays the same and null stays null, so callers may
// convert first and test later. The result is meant for the scripting layer's functions.
MonoClass* ToMono(ScriptingClass* klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}

// The way back for class pointers the scripting layer returns. A null answer, such as a class that
// was not found, reaches the object model as null.
ScriptingClass* ToObjects(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClass*>(klass);
}

// The object model hands over only objects of the classes it checked.
const MonoScript& AsScript(const Object& script)
{
    return static_cast<const MonoScript&>(script);
}

// The downcast is unchecked. A component that is not a MonoBehaviour must not get here, because
// the cast would still succeed and the members would be read from the wrong layout.
MonoBehaviour& AsBehaviour(Component& behaviour)
{
    return static_cast<MonoBehaviour&>(behaviour);
}

const MonoBehaviour& AsBehaviour(const Component& behaviour)
{
    return static_cast<const MonoBehaviour&>(behaviour);
}

// Scripts.

Object* FindScriptForClass(ScriptingClass* klass)
{
    return FindMonoScriptForClass(ToMono(klass));
}

Object* FindScriptByFullName(const char* fullName)
{
    // The null test comes before the string is built, since a string cannot be made from a null
    // pointer. A null name simply finds no script.
    return fullName != nullptr ? FindMonoScriptByFullName(core::string(fullName)) : nullptr;
}

const char* GetScriptClassNameField(const Object& script)
{
    return AsScript(script).GetScriptClassName().c_str();
}

bool IsEditorScript(const Object& script)
{
    return AsScript(script).IsEditorScript();
}

int32_t GetScriptStatus(const Object& script)
{
    const MonoScript& monoScript = AsScript(script);
    // The cache is looked at first: without one the script's stored type is not consulted and the
    // answer is kScriptStatusNoCache. With one, the type number goes out as the status, which the
    // assertion at the top allows.
    return monoScript.GetScriptCache() != nullptr ? monoScript.GetScriptType() : kScriptStatusNoCache;
}

ScriptingClass* GetScriptClass(const Object& script)
{
    return ToObjects(AsScript(script).GetScriptingClass());
}

// Replaces whatever `name` held before; nothing is appended.
void GetScriptFullClassName(const Object& script, core::string& name)
{
    name = AsScript(script).GetFullClassName();
}

// Managed classes.

bool IsSubclassOf(ScriptingClass* klass, ScriptingClass* base)
{
    // Null on either side answers false, so a script class that could not be resolved counts as no
    // subclass and the runtime is not asked.
    return klass != nullptr && base != nullptr && IsScriptingSubclassOf(ToMono(klass), ToMono(base));
}

const char* GetClassName(ScriptingClass* klass)
{
    // A null class gives an empty string rather than a null pointer, so the caller can compare or
    // print the answer without a test of its own.
    return klass != nullptr ? GetScriptingClassName(ToMono(klass)) : "";
}

const char* GetClassNamespace(ScriptingClass* klass)
{
    return klass != nullptr ? GetScriptingClassNamespace(ToMono(klass)) : "";
}

ScriptingClass* GetClassForNativeType(const TypeRecord& type)
{
    return ToObjects(GetScriptingClassForNativeClass(&type));
}

ScriptingClass* GetObjectClass(ScriptingObjectPtr object)
{
    return object != nullptr ? ToObjects(GetManagedObjectClass(object)) : nullptr;
}

int32_t GetClassInstanceSize(ScriptingClass* klass)
{
    // Size 0 stands for "no class".
    return klass != nullptr ? GetScriptingClassInstanceSize(ToMono(klass)) : 0;
}

// The core assembly's answers.

ScriptingClass* GetParentTypeDisallowingMultipleInclusion(ScriptingClass* klass)
{
    return klass != nullptr ? ToObjects(GetScriptingParentTypeDisallowingMultipleInclusion(ToMono(klass))) : nullptr;
}

// Appends to `required` without clearing it, so earlier entries stay. False means there was no
// class or no array at all; an array of length 0 still answers true with nothing added.
bool GetRequiredComponents(ScriptingClass* klass, dynamic_array<ScriptingClass*>& required)
{
    if (klass == nullptr)
        return false;
    ScriptingArrayPtr types = GetScriptingRequiredComponents(ToMono(klass));
    if (types == nullptr)
        return false;
    const int count = GetScriptingArrayLength(types);
    for (int index = 0; index < count; ++index)
    {
        ScriptingObjectPtr type = GetScriptingArrayElementObject(types, index);
        // A null element is kept as a null class so that positions match the managed array: types
        // A, null, B append three entries, the second null. Callers have to expect null entries.
        required.push_back(type != nullptr ? ToObjects(GetScriptingClassFromTypeObject(type)) : nullptr);
    }
    return true;
}

void SendReapplyDrivenProperties(Object& rectTransform)
{
    ManagedMethodCall call;
    call.InitForMethod(GetCoreScriptingClasses().Method(kCoreRowSendReapplyDrivenProperties));
    // Without the managed method there is nothing to notify. This returns before a wrapper is made
    // for the transform.
    if (call.GetMethod() == nullptr)
        return;
    call.AddEngineObject(GetOrCreateManagedWrapper(&rectTransform));
    // The exception is received in a local and goes no further, so a raise in the managed handler
    // does not reach the engine code that asked for the notification.
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}

// Script components.

ScriptingClass* GetBehaviourClass(const Component& behaviour)
{
    return ToObjects(AsBehaviour(behaviour).GetClass());
}

void GetBehaviourClassName(const Component& behaviour, core::string& name)
{
    name = AsBehaviour(behaviour).GetScriptClassName();
}

void GetBehaviourFullClassName(const Component& behaviour, core::string& name)
{
    name = AsBehaviour(behaviour).GetScriptFullClassName();
}

int32_t GetScriptInstanceID(const Component& behaviour)
{
    return AsBehaviour(behaviour).GetScriptInstanceID();
}

void SetScript(Component& behaviour, int32_t scriptInstanceID)
{
    AsBehaviour(behaviour).SetScript(scriptInstanceID, nullptr);
}

void SetScriptClass(Component& behaviour, ScriptingClass* klass)
{
    AsBehaviour(behaviour).SetScriptClass(ToMono(klass), nullptr);
}

void SetScriptFrom(Component& behaviour, const Component& source)
{
    // Both components are cast without a check, so the source has to be a MonoBehaviour just as
    // much as the target.
    AsBehaviour(behaviour).AdoptScriptOf(AsBehaviour(source));
}

void SetLoadedScriptReference(Component& behaviour, int32_t scriptInstanceID)
{
    AsBehaviour(behaviour).SetScriptInstanceIDUnchecked(scriptInstanceID);
}

bool IsOnDestroyRunning(const Component& behaviour)
{
    return AsBehaviour(behaviour).IsDestroying();
}

// Exceptions: the message is passed as an argument, never as a format.

void RaiseArgument(const char* message)
{
    // With the fixed "%s" format a message such as "50%d done" comes out unchanged instead of
    // reading a missing argument. Null becomes an empty message, because passing null for %s is
    // undefined.
    RaiseArgumentException("%s", message != nullptr ? message : "");
}

void RaiseQuelt(const char* message)
{
    RaiseQueltException("%s", message != nullptr ? message : "");
}

// The table is a constant at namespace scope, so the address handed out at installation stays
// valid until the program's static objects go. Members are assigned by name, so their order in the
// struct does not matter. A new service needs its line here, or it keeps the struct's default.
const ScriptComponentServices kScriptComponentServices = [] {
    ScriptComponentServices services;
    services.findScriptForClass = &FindScriptForClass;
    services.findScriptByFullName = &FindScriptByFullName;
    services.getScriptClassNameField = &GetScriptClassNameField;
    services.isEditorScript = &IsEditorScript;
    services.getScriptStatus = &GetScriptStatus;
    services.getScriptClass = &GetScriptClass;
    services.getScriptFullClassName = &GetScriptFullClassName;
    services.isSubclassOf = &IsSubclassOf;
    services.getClassName = &GetClassName;
    services.getClassNamespace = &GetClassNamespace;
    services.getClassForNativeType = &GetClassForNativeType;
    services.getObjectClass = &GetObjectClass;
    services.getClassInstanceSize = &GetClassInstanceSize;
    services.getParentTypeDisallowingMultipleInclusion = &GetParentTypeDisallowingMultipleInclusion;
    services.getRequiredComponents = &GetRequiredComponents;
    services.sendReapplyDrivenProperties = &SendReapplyDrivenProperties;
    services.getBehaviourClass = &GetBehaviourClass;
    services.getBehaviourClassName = &GetBehaviourClassName;
    services.getBehaviourFullClassName = &GetBehaviourFullClassName;
    services.getScriptInstanceID = &GetScriptInstanceID;
    services.setScript = &SetScript;
    services.setScriptClass = &SetScriptClass;
    services.setScriptFrom = &SetScriptFrom;
    services.setLoadedScriptReference = &SetLoadedScriptReference;
    // No createManagedInstance: a behaviour being loaded keeps only its script's instance ID, and
    // gets its managed instance when its loaded state is applied on the main thread, because the
    // instance's constructor is script code and the loading thread runs none.
    services.isOnDestroyRunning = &IsOnDestroyRunning;
    services.raiseArgumentException = &RaiseArgument;
    services.raiseQueltException = &RaiseQuelt;
    // The scripting layer's own function goes in directly: no class pointer crosses the seam, so
    // no adapter is needed.
    services.releaseExecutionOrderTable = &DestroyClassLoadOrderTable;
    return services;
}();
} // namespace

void InstallScriptComponentServices()
{
    // Only the address is passed, not a copy of the table.
    SetScriptComponentServices(&kScriptComponentServices);
}

void WithdrawScriptComponentServices()
{
    // Null takes the table away again, so code that asks for these services after this has to cope
    // with finding none.
    SetScriptComponentServices(nullptr);
}
