// The internal call of ScriptingRuntime and the list of user assembly names behind it.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/UserAssemblyNames.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"

// Returns an own copy of the list on each call. Without a Mono manager the list is empty, so
// callers need no check for one.
dynamic_array<core::string> GetUserAssemblyNames()
{
    dynamic_array<core::string> names(kMemDynamicArray);
    if (const MonoManager* manager = GetMonoManager())
        manager->GetLoadedUserAssemblyNames(names);
    return names;
}

namespace
{
// Hands the names to scripts as a new managed string array in the manager's order; with no names
// it has length zero. The element size is that of a pointer because the array holds string
// references.
ScriptingArrayPtr ScriptingRuntime_GetAllUserAssemblies()
{
    const dynamic_array<core::string> names = GetUserAssemblyNames();
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i), ScriptingStringFromUTF8(names[i].c_str()));
    return array;
}
} // namespace

#include "ScriptingRuntimeBindings.gen.h"
