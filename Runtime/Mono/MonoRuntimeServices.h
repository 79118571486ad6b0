#pragma once
// The managed runtime behind the player's start-up, quit and scene clean-up: the real runtime,
// bound from the data folder. The player program installs it (SetManagedRuntimeServices) before
// PlayerMain. Main thread.
#include "Runtime/Player/Startup/ManagedRuntimeServices.h"

class MonoRuntimeServices : public ManagedRuntimeServices
{
public:
    /// See: ParseScriptingRuntimeVersion (ScriptingRuntimeVersion.h).
    void ParseScriptingRuntimeVersion() override;
    /// See: LoadManagedRuntime (LoadManagedRuntime.h).
    bool LoadManagedRuntime(const dynamic_array<core::string>& assemblyFolders, const core::string& configFolder,
        const core::string& libraryPath, int argc, char** argv) override;
    /// See: MonoManager::LacksEngineCoreClasses.
    bool LacksEngineCoreClasses() const override;
    /// Shuts the runtime down when it was started (ShutdownManagedRuntime).
    void RemoveCrashHandling() override;
    /// Creates the class load-order table (ClassLoadOrderTable.h) and the attribute manager.
    void CreateRuntimeServices() override;
    void CollectGarbage(int32_t generation) override;
    int32_t GetMaxGeneration() const override;
    /// See: CompareByLoadOrder (ClassLoadOrderTable.h).
    bool CompareScriptExecutionOrder(int32_t firstInstanceID, int32_t secondInstanceID) const override;
};
