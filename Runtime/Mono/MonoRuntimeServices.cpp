#include "Runtime/Mono/MonoRuntimeServices.h"

#include "Runtime/Mono/ClassLoadOrderTable.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/LoadManagedRuntime.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

void MonoRuntimeServices::ParseScriptingRuntimeVersion()
{
    ::ParseScriptingRuntimeVersion();
}

bool MonoRuntimeServices::LoadManagedRuntime(const dynamic_array<core::string>& assemblyFolders,
    const core::string& configFolder, const core::string& libraryPath, int argc, char** argv)
{
    return ::LoadManagedRuntime(assemblyFolders, configFolder, libraryPath, argc, argv);
}

bool MonoRuntimeServices::LacksEngineCoreClasses() const
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr && manager->LacksEngineCoreClasses();
}

void MonoRuntimeServices::RemoveCrashHandling()
{
    if (IsManagedRuntimeInitialized())
        ShutdownManagedRuntime();
}

void MonoRuntimeServices::CollectGarbage(int32_t generation)
{
    if (IsManagedRuntimeInitialized())
        GetManagedRuntimeApi().mono_gc_collect(generation);
}

int32_t MonoRuntimeServices::GetMaxGeneration() const
{
    return IsManagedRuntimeInitialized() ? GetManagedRuntimeApi().mono_gc_max_generation() : 0;
}

void MonoRuntimeServices::CreateRuntimeServices()
{
    CreateClassLoadOrderTable();
    CreateManagedAttributeManager();
}

bool MonoRuntimeServices::CompareScriptExecutionOrder(int32_t firstInstanceID, int32_t secondInstanceID) const
{
    return CompareByLoadOrder(firstInstanceID, secondInstanceID);
}
