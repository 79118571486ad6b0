#pragma once
// How the runtime-initialise-on-load methods reach managed code: find a class by assembly,
// namespace and name, find a static method of it, and call that method without arguments. The
// scripting layer installs its services once its runtime is up; until then nothing is found and
// no method runs.
//
//     static const RuntimeInitializeScriptingServices s_Services = {&Find, &FindMethod, &Call};
//     SetRuntimeInitializeScriptingServices(&s_Services);
//
// Installing: main thread, start-up or shut-down. Reading: any thread.
#include <cstdint>

/// A managed class or method, opaque to the player.
using ScriptingClassHandle = void*;
using ScriptingMethodHandle = void*;

/// The scripting layer's answers; an incomplete set counts as none.
struct RuntimeInitializeScriptingServices
{
    /// The class of the loaded assemblies, null when not found.
    ScriptingClassHandle (*findClass)(const char* assemblyName, const char* namespaceName, const char* className);
    /// The class's method of that name and parameter count (-1 any), null when none.
    ScriptingMethodHandle (*findMethod)(ScriptingClassHandle scriptingClass, const char* methodName,
        int32_t parameterCount);
    /// Calls the static method with no arguments; an exception it throws is reported by the call.
    void (*invokeStatic)(ScriptingMethodHandle method);
};

/// Installs the services; null withdraws them. Main thread.
void SetRuntimeInitializeScriptingServices(const RuntimeInitializeScriptingServices* services);
/// The installed services, or null when none (or an incomplete set) is installed. Any thread.
const RuntimeInitializeScriptingServices* GetRuntimeInitializeScriptingServices();
