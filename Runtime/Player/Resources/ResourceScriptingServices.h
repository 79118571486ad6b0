#pragma once
// What the script side of the built-in resources needs of the scripting layer, which sits above
// the player: the managed class a managed type object stands for, the engine class mapped to a
// managed class, and an object's managed wrapper. The scripting layer installs its set once its
// runtime is up; until then (and for each member it leaves null) the answers are neutral: no
// class, no engine class, no wrapper, so a script asks for nothing and gets null. Main thread.
#include "Runtime/Core/Application/ScriptingDelegateServices.h"  // ScriptingObjectPtr
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"   // ScriptingClassPtr

class Object;
struct TypeRecord;

struct ResourceScriptingServices
{
    /// The managed class a managed `System.Type` object stands for, or null.
    ScriptingClassPtr (*getClassOfType)(ScriptingObjectPtr type) = nullptr;
    /// The engine class mapped to a managed class; null for classes without an engine counterpart.
    const TypeRecord* (*getNativeTypeOfClass)(ScriptingClassPtr scriptClass) = nullptr;
    /// The object's managed wrapper, created when it has none yet; null when it cannot have one.
    ScriptingObjectPtr (*getOrCreateWrapper)(Object& object) = nullptr;
};

/// Installs the services (null puts the neutral answers back). Main thread, start-up.
void SetResourceScriptingServices(const ResourceScriptingServices* services);
/// The installed services; all members null while the scripting layer is not up. Never null.
const ResourceScriptingServices& GetResourceScriptingServices();
