/*
 * Checks objects on their way into a process-wide array of managers indexed by slot.
 * FillGlobalManagerTableTypes turns the class names into type records, and SetGlobalManagerByIndex
 * compares a candidate's own record with the one of its slot, so a slot whose type is still null
 * refuses every object. Reads return the stored pointer without looking at its class again,
 * relying on that check; a direct write through GetGlobalManagerTable goes past it.
 */
#include "Runtime/Objects/Managers/GlobalManagerTable.h"

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Constant-initialised, so static constructors elsewhere already find an all-null table, and no
// later initialiser can wipe what they store.
constinit GlobalManagerTable g_GlobalManagerTable = {};

// The position is the slot number, so the order must follow GlobalManagerIndex. Each string is
// also the registry key for its slot: changing one changes the class the slot accepts. A list that
// is too short still compiles and ends in null names.
constexpr const char* kGlobalManagerClassNames[kGlobalManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "QueltAnalyticsManager",
    "QueltConnectSettings",
    "CrashReportManager",
    "PerformanceReportingManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

void AssertGlobalManagerIndex(int32_t index)
{
    QUELT_ASSERT(index >= 0 && index < kGlobalManagerSlotCount, "global manager slot out of range");
}

// Falls back to an empty string because the result is passed to a %s.
const char* ObjectClassName(const Object& object)
{
    const TypeRecord* type = object.GetTypeRecord();
    return type != nullptr && type->className != nullptr ? type->className : "";
}
}

GlobalManagerTable& GetGlobalManagerTable()
{
    return g_GlobalManagerTable;
}

GameManager* GetGlobalManagerByIndex(int32_t index)
{
    AssertGlobalManagerIndex(index);
    return g_GlobalManagerTable.instances[index];
}

bool SetGlobalManagerByIndex(int32_t index, Object* manager)
{
    AssertGlobalManagerIndex(index);
    if (manager == nullptr)
    {
        g_GlobalManagerTable.instances[index] = nullptr;
        return true;
    }
    // Every caller that reads a slot takes its object for the slot's class: an object of another
    // class must never stand there, whatever a file or a scene put at that place. The class comes
    // from the object's own record, not its packed type index: a manager may store itself while it
    // is being constructed, before its creation has written the index.
    const TypeRecord* expected = g_GlobalManagerTable.types[index];
    const TypeRecord* managerBase = GameManager::GetClassTypeRecord();
    const TypeRecord* actual = manager->GetTypeRecord();
    // The null tests stand first because && stops at the first false term, before a record is
    // dereferenced. Descent from GameManager is tested separately, since the static_cast below
    // depends on it whatever type the table holds.
    const bool fits = expected != nullptr && expected->HasRuntimeIndex() && managerBase != nullptr
        && managerBase->HasRuntimeIndex() && actual != nullptr && actual->HasRuntimeIndex()
        && actual->IsDerivedFrom(*expected) && actual->IsDerivedFrom(*managerBase);
    if (!fits)
    {
        ReportError(FormatString("Global manager slot %d takes a %s; the object %d of class %s was not stored.", index,
            kGlobalManagerClassNames[index], manager->GetInstanceID(), ObjectClassName(*manager))
                        .c_str());
        g_GlobalManagerTable.instances[index] = nullptr;
        return false;
    }
    g_GlobalManagerTable.instances[index] = static_cast<GameManager*>(manager);
    return true;
}

bool IsGlobalManagerSlotSet(int32_t index)
{
    AssertGlobalManagerIndex(index);
    return g_GlobalManagerTable.instances[index] != nullptr;
}

const char* GetGlobalManagerClassName(int32_t index)
{
    AssertGlobalManagerIndex(index);
    return kGlobalManagerClassNames[index];
}

void FillGlobalManagerTableTypes()
{
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        g_GlobalManagerTable.types[slot] = nullptr;
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
        g_GlobalManagerTable.types[slot] = FindTypeByName(kGlobalManagerClassNames[slot]);
}
