#pragma once
// Seam: what the object model asks of the scripting layer (which sits above it) about script
// components, their scripts and the managed core assembly. Adding, destroying, searching,
// cloning and shutting down reach script components only through these services; the scripting
// layer installs them once its runtime is up.
//
// Until then nothing is scripted: no behaviour has a script class, no script is found, scripts
// declare no requirement and no single-inclusion rule, no OnDestroy runs, the core assembly's
// calls answer null, and raising a managed exception only reports its text as an error.
//
// Services shape: the installer keeps the object alive while it is installed. A null member keeps
// that member's neutral answer. Main thread only, like the operations that call them.
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class Component;
class Object;
struct TypeRecord;

/// A managed class; only the scripting layer knows its layout.
struct ScriptingClass;
/// Pointer to a managed class (null for none).
using ScriptingClassPtr = ScriptingClass*;

/// The script cache status of a script's class: usable.
constexpr int32_t kScriptStatusValid = 0;
/// The script has no script cache (its compilation has not finished).
constexpr int32_t kScriptStatusNoCache = -1;
/// The class name does not match the script's file name.
constexpr int32_t kScriptStatusClassNameMismatch = -3;
constexpr int32_t kScriptStatusAbstract = -4;
constexpr int32_t kScriptStatusInterface = -5;
constexpr int32_t kScriptStatusGeneric = -6;

/// The members take script components (objects of the `MonoBehaviour` class) and scripts
/// (`MonoScript` objects) as engine objects.
struct ScriptComponentServices
{
    // Scripts (`MonoScript`).

    /// The script whose script cache holds the class, or null.
    Object* (*findScriptForClass)(ScriptingClassPtr scriptClass) = nullptr;
    /// The script whose namespace and class name, joined by a point, equal the name, or null.
    Object* (*findScriptByFullName)(const char* fullName) = nullptr;
    /// The script's "m_ClassName".
    const char* (*getScriptClassNameField)(const Object& script) = nullptr;
    /// The script's "m_IsEditorScript" flag.
    bool (*isEditorScript)(const Object& script) = nullptr;
    /// The status its script cache records for its class (kScriptStatus...; kScriptStatusNoCache
    /// without a cache).
    int32_t (*getScriptStatus)(const Object& script) = nullptr;
    /// The managed class of its script cache, or null.
    ScriptingClassPtr (*getScriptClass)(const Object& script) = nullptr;
    /// Its namespace, a point and its class name. Reads the script's own fields only: any thread.
    void (*getScriptFullClassName)(const Object& script, core::string& name) = nullptr;

    // Managed classes.

    /// Whether `scriptClass` is `base` or derives from it.
    bool (*isSubclassOf)(ScriptingClassPtr scriptClass, ScriptingClassPtr base) = nullptr;
    /// The class's name and namespace.
    const char* (*getClassName)(ScriptingClassPtr scriptClass) = nullptr;
    const char* (*getClassNamespace)(ScriptingClassPtr scriptClass) = nullptr;
    /// The managed class that stands for a native class (the scripting manager's table, by the
    /// class's runtime type index), or null.
    ScriptingClassPtr (*getClassForNativeType)(const TypeRecord& type) = nullptr;
    /// The class of a managed object.
    ScriptingClassPtr (*getObjectClass)(ScriptingObjectPtr object) = nullptr;
    /// The byte size of the class's instances.
    int32_t (*getClassInstanceSize)(ScriptingClassPtr scriptClass) = nullptr;

    // The managed core assembly ("QueltEngine.CoreModule.dll"): the answers of
    // "AttributeHelperEngine". A managed exception is reported by the invocation and answers null.

    /// "GetParentTypeDisallowingMultipleInclusion": the class among the script class and its
    /// bases of which a GameObject may hold only one component, or null.
    ScriptingClassPtr (*getParentTypeDisallowingMultipleInclusion)(ScriptingClassPtr scriptClass) = nullptr;
    /// "GetRequiredComponents": appends the required component classes to `required` in their
    /// order (null elements stay, callers skip them); false for a null array (no requirement).
    bool (*getRequiredComponents)(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required) = nullptr;
    /// "SendReapplyDrivenProperties" of the managed "RectTransform", with the object's wrapper.
    void (*sendReapplyDrivenProperties)(Object& rectTransform) = nullptr;

    // Script components (`MonoBehaviour`).

    /// The managed class of its script cache, or null when the script is missing.
    ScriptingClassPtr (*getBehaviourClass)(const Component& behaviour) = nullptr;
    /// The class name of its script, and the namespace and class name joined by a point.
    void (*getBehaviourClassName)(const Component& behaviour, core::string& name) = nullptr;
    void (*getBehaviourFullClassName)(const Component& behaviour, core::string& name) = nullptr;
    /// The instance ID its "m_Script" holds (0 for none). Reads the field only: any thread.
    int32_t (*getScriptInstanceID)(const Component& behaviour) = nullptr;
    /// Points the behaviour at a script (by the script's instance ID) or at a managed class, or at
    /// the script of another behaviour, rebuilding its script cache. May run script code.
    void (*setScript)(Component& behaviour, int32_t scriptInstanceID) = nullptr;
    void (*setScriptClass)(Component& behaviour, ScriptingClassPtr scriptClass) = nullptr;
    void (*setScriptFrom)(Component& behaviour, const Component& source) = nullptr;
    /// Stores a script's instance ID as the "m_Script" of a behaviour being loaded, leaving its
    /// script cache alone (the script may not be read yet). Runs no script code. Loading thread.
    void (*setLoadedScriptReference)(Component& behaviour, int32_t scriptInstanceID) = nullptr;
    /// Creates the managed object of a behaviour being loaded from the class (null when the
    /// script has none) and the script (null when it is missing). Loading thread.
    void (*createManagedInstance)(Component& behaviour, ScriptingClassPtr scriptClass, Object* script) = nullptr;
    /// Whether its OnDestroy call is running.
    bool (*isOnDestroyRunning)(const Component& behaviour) = nullptr;
    /// The end-of-life call of a behaviour that is not in an update manager at shutdown.
    void (*callEndOfLife)(Component& behaviour) = nullptr;

    // Exceptions (do not return to the caller when a runtime raises them).

    void (*raiseArgumentException)(const char* message) = nullptr;
    void (*raiseQueltException)(const char* message) = nullptr;

    // Shutdown.

    /// Frees the attribute manager ("ManagedAttributeManager") and clears its global.
    void (*releaseManagedAttributeManager)() = nullptr;
    /// Frees the table of script execution orders and clears its global.
    void (*releaseExecutionOrderTable)() = nullptr;
};

/// Installs the services (null puts the neutral answers back). Main thread, start-up.
void SetScriptComponentServices(const ScriptComponentServices* services);
/// The installed services; a set whose members are all null while the scripting layer is not up.
/// Never null. Any thread.
const ScriptComponentServices& GetScriptComponentServices();

/// The persistent class ID of script components, `MonoBehaviour`, as serialized files store it.
constexpr int32_t kScriptComponentClassID = 114;
/// The class of script components, `MonoBehaviour` (catalogue class 114).
const TypeRecord& GetScriptComponentTypeRecord();
/// Whether the object's class is `MonoBehaviour` or derives from it (false before the classes are
/// numbered).
bool IsScriptComponent(const Object& object);
/// Whether the object's class is `MonoScript` or derives from it (false before the classes are
/// numbered). Any thread.
bool IsMonoScript(const Object& object);

// The neutral-answering forms the object model calls; each asks the installed member, or gives
// the answer of a player without scripts.

Object* FindMonoScriptForClass(ScriptingClassPtr scriptClass);
Object* FindMonoScriptByFullName(const char* fullName);
/// The managed class of a script, or null.
ScriptingClassPtr GetMonoScriptClass(const Object* script);
bool IsScriptingSubclassOf(ScriptingClassPtr scriptClass, ScriptingClassPtr base);
/// The managed class of a script component, or null.
ScriptingClassPtr GetBehaviourScriptingClass(const Component& behaviour);
/// The class of a managed object, or null.
ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object);
/// The byte size of a managed class's instances; 0 without a runtime.
int32_t GetScriptingClassInstanceSize(ScriptingClassPtr scriptClass);
/// The managed class that a component matches: its script class for a script component, the
/// class kept for its native class otherwise; null when there is none.
ScriptingClassPtr GetComponentScriptingClass(const Component& component);
/// Whether the component's managed class is `scriptClass` or derives from it.
bool ComponentMatchesScriptingClass(const Component& component, ScriptingClassPtr scriptClass);
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass);
/// The script class's required components; false (and `required` untouched) without any.
bool GetRequiredComponentsForClass(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& required);
/// The same for the script class of a script component.
bool GetBehaviourRequiredComponents(const Component& behaviour, dynamic_array<ScriptingClassPtr>& required);
/// "QueltEngine.RectTransform::SendReapplyDrivenProperties"; nothing without a runtime.
void SendReapplyDrivenPropertiesToScripts(Object& rectTransform);
bool IsBehaviourOnDestroyRunning(const Component& behaviour);
/// The instance ID of a behaviour's script; 0 without a runtime. Any thread.
int32_t GetBehaviourScriptInstanceID(const Component& behaviour);
/// A script's namespace and class name joined by a point; empty without a runtime. Any thread.
void GetMonoScriptFullClassName(const Object& script, core::string& name);
/// Points a behaviour being loaded at its script's instance ID; nothing without a runtime.
void SetLoadedBehaviourScript(Component& behaviour, int32_t scriptInstanceID);
/// Creates a behaviour's managed object from the class and script (either may be null); nothing
/// without a runtime.
void CreateBehaviourManagedInstance(Component& behaviour, ScriptingClassPtr scriptClass, Object* script);
/// Raises a managed `ArgumentException` / `QueltException` with the message; without a runtime
/// the message is reported as an error and the call returns.
void RaiseArgumentException(const char* message);
void RaiseQueltException(const char* message);
