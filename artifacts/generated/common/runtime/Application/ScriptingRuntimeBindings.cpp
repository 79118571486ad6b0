// The internal call of ScriptingRuntime and the list of user assembly names behind it.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "artifacts/generated/common/runtime/Application/UserAssemblyNames.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"

dynamic_array<core::string> GetUserAssemblyNames()
{
    dynamic_array<core::string> names(kMemDynamicArray);
    if (const MonoManager* manager = GetMonoManager())
        manager->GetLoadedUserAssemblyNames(names);
    return names;
}

namespace
{
ScriptingArrayPtr ScriptingRuntime_GetAllUserAssemblies()
{
    // Checked before the list exists: raising leaves no frame's destructor to free it.
    if (GetCommonScriptingClasses().string == nullptr)
        RaiseArgumentException("Cannot unmarshal dynamic_array. No scripting class type for element!");
    return NewScriptingStringArray(GetUserAssemblyNames());
}
} // namespace

#include "ScriptingRuntimeBindings.gen.h"
