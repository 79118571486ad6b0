#pragma once
// What start-up, the scene clean-up and quitting need of the managed runtime, which sits above the
// player. The scripting layer installs its object before start-up; until then the null backend
// holds: the runtime "loads" without running anything, there is nothing to collect, and objects
// order by instance ID. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class ManagedRuntimeServices
{
public:
    constexpr ManagedRuntimeServices() = default;
    constexpr virtual ~ManagedRuntimeServices() = default;

    /// Reads the boot option "scripting-runtime-version".
    virtual void ParseScriptingRuntimeVersion() {}
    /// Binds and starts the runtime; false (after printing "mono: initialization failed\n") when it
    /// cannot.
    virtual bool LoadManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
        const core::string& libraryPath, int argc, char** argv)
    {
        (void)assemblyFolders, (void)configFolder, (void)libraryPath, (void)argc, (void)argv;
        return true;
    }
    /// True when the engine's assemblies loaded but the core one lacks the classes scripts derive
    /// from (the loading said so): the start cannot go on.
    virtual bool LacksEngineCoreClasses() const { return false; }
    /// Removes the runtime's crash handling at quit.
    virtual void RemoveCrashHandling() {}
    /// Creates the runtime service behind the execution-order comparison, and the managed-attribute
    /// manager.
    virtual void CreateRuntimeServices() {}
    /// A full collection of the given generation; the highest generation.
    virtual void CollectGarbage(int32_t generation) { (void)generation; }
    virtual int32_t GetMaxGeneration() const { return 0; }
    /// True when the first object orders before the second by script execution order.
    virtual bool CompareScriptExecutionOrder(int32_t firstInstanceID, int32_t secondInstanceID) const
    {
        return firstInstanceID < secondInstanceID;
    }
    /// Calls "RecreateDisplayList" of "Display" with the display indices 0..count-1.
    virtual void RecreateDisplayList(int32_t displayCount) { (void)displayCount; }
};

/// Installs the runtime services (kept, not copied); null restores the null backend.
void SetManagedRuntimeServices(ManagedRuntimeServices* services);
/// The installed services, or the null backend.
ManagedRuntimeServices& GetManagedRuntimeServices();
