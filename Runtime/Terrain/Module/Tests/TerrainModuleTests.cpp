/*
 * Checks that registering the terrain and wind modules a second time leaves the first
 * registration's results alone. One test compares class records around a repeated registration,
 * the next takes the terrain manager through its stop and start entries, and the last swaps the
 * script binding hook. They work on process-wide state, so the manager test restarts a manager
 * that was running before it and the hook test puts the saved hook back.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Module/TerrainModule.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindModule.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Lives for the whole process, so the test that reads it sets it to zero first.
int s_TerrainBindingRegistrations = 0;

// Counts calls instead of setting a flag, so that two runs of the binding entry can be told from
// one.
void CountTerrainBindingRegistration()
{
    ++s_TerrainBindingRegistrations;
}

// The function pointers let one loop check classes that have no common type here.
struct ModuleClassCase
{
    const char* name;
    PersistentTypeID id;
    const TypeRecord* (*record)();
    ObjectFactory factory;
    /// Registers the class again as its module does.
    void (*registerAgain)();
};
} // namespace

// The classes have no registrars of their own: only their modules' registrations, which the
// engine runs from their slots, give their records a factory.
TEST(TerrainModule, TheTerrainAndWindSlotsRegisterTheirClassesOnceKeepingTheirNumbering)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotTerrain), &RegisterTerrainModule);
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotWind), &RegisterWindModule);
    // WindZone is registered again through its own class function, while the terrain rows repeat
    // the whole module registration.
    const ModuleClassCase cases[] = {
        {"SpeedTreeWindAsset", 228, &SpeedTreeWindAsset::GetClassTypeRecord, &SpeedTreeWindAsset::CreateInstance,
            &RegisterTerrainModule},
        {"Terrain", 218, &Terrain::GetClassTypeRecord, &Terrain::CreateInstance, &RegisterTerrainModule},
        {"TerrainData", 156, &TerrainData::GetClassTypeRecord, &TerrainData::CreateInstance, &RegisterTerrainModule},
        {"Tree", 193, &Tree::GetClassTypeRecord, &Tree::CreateInstance, &RegisterTerrainModule},
        {"WindZone", 182, &WindZone::GetClassTypeRecord, &WindZone::CreateInstance, &RegisterWindZoneClass},
    };
    for (const ModuleClassCase& entry : cases)
    {
        // The rows share the same assertions, so a failure needs the class name to be traced to
        // its row.
        SCOPED_TRACE(entry.name);
        const TypeRecord* record = entry.record();
        // Ends the test on null, because the lines below read through the pointer.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->persistentTypeID, entry.id);
        EXPECT_STREQ(record->className, entry.name);
        EXPECT_EQ(record->factory, entry.factory);
        ASSERT_TRUE(record->HasRuntimeIndex());
        // The record is live data, so the old values are copied out before the class is registered
        // again; read afterwards, they would be compared with themselves.
        const RuntimeTypeIndex index = record->runtimeTypeIndex;
        const uint32_t descendants = record->descendantCount;
        entry.registerAgain();
        EXPECT_EQ(record->runtimeTypeIndex, index);
        EXPECT_EQ(record->descendantCount, descendants);
        EXPECT_EQ(record->factory, entry.factory);
    }
}

// Registering again lists the binding entry, the manager's start and its stop once each; the
// start publishes the manager as the terrain module interface and the stop takes it back.
TEST(TerrainModule, StartsAndStopsTheTerrainManagerFromItsListEntries)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterTerrainModule();
    // The baseline is taken after one registration, so it holds whether or not the module was
    // registered before this test.
    const int counts[3] = {callbacks.registerScriptBindings.GetCount(), callbacks.initialize.GetCount(),
        callbacks.cleanup.GetCount()};
    RegisterTerrainModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), counts[0]);
    EXPECT_EQ(callbacks.initialize.GetCount(), counts[1]);
    EXPECT_EQ(callbacks.cleanup.GetCount(), counts[2]);
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterTerrainScriptBindings));
    EXPECT_TRUE(callbacks.initialize.Contains(&StartTerrainManager));
    EXPECT_TRUE(callbacks.cleanup.Contains(&StopTerrainManager));

    const bool wasRunning = GetTerrainManager() != nullptr;
    // Stopping first gives the same starting point whether or not a manager was running.
    StopTerrainManager();
    EXPECT_FALSE(GetTerrainModuleInterface().IsModulePresent());
    StartTerrainManager();
    ASSERT_NE(GetTerrainManager(), nullptr);
    // Compares addresses: the published interface has to be the manager object itself.
    EXPECT_EQ(&GetTerrainModuleInterface(), GetTerrainManager());
    StopTerrainManager();
    EXPECT_EQ(GetTerrainManager(), nullptr);
    if (wasRunning)
        StartTerrainManager();
}

// The binding entry runs whatever registrar the bindings layer installed, and nothing without one.
TEST(TerrainModule, TheBindingEntryRunsTheInstalledHook)
{
    const TerrainScriptBindingsHook saved = GetTerrainScriptBindingsHook();
    SetTerrainScriptBindingsHook(nullptr);
    s_TerrainBindingRegistrations = 0;
    RegisterTerrainScriptBindings();
    EXPECT_EQ(s_TerrainBindingRegistrations, 0);
    SetTerrainScriptBindingsHook(&CountTerrainBindingRegistration);
    RegisterTerrainScriptBindings();
    RegisterTerrainScriptBindings();
    // Two calls give a count of 2, so the hook runs on every call and not just the first.
    EXPECT_EQ(s_TerrainBindingRegistrations, 2);
    SetTerrainScriptBindingsHook(saved);
}
