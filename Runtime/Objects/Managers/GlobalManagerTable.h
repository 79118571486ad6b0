#pragma once
// The process-wide table through which every subsystem finds its singleton manager: 28 slots,
// each with the manager it holds (or null) and the class expected there. Slots 0 to 23 hold the
// global managers, loaded once at start-up from "globalgamemanagers" (the manager of slot i is the
// object with local ID i + 1); slots 24 to 27 hold the level managers of the active scene, which
// scene management installs when a scene becomes active.
//
// The table only refers to managers; the object model owns them, and a destroyed manager leaves
// its slots (GameManager::ReleaseBeforeDestroy). A slot holds only an object of its expected class
// or a class derived from it: anything else is reported and the slot stays empty.
//
// Main thread only: plain loads and stores, no lock.
#include <cstdint>

class Object;
class GameManager;
struct TypeRecord;

/// The slots, in index order.
enum GlobalManagerIndex : int32_t
{
    kGlobalManagerPlayerSettings = 0,
    kGlobalManagerInputManager = 1,
    kGlobalManagerTagManager = 2,
    kGlobalManagerAudioManager = 3,
    kGlobalManagerScriptMapper = 4,
    kGlobalManagerMonoManager = 5,
    kGlobalManagerGraphicsSettings = 6,
    kGlobalManagerTimeManager = 7,
    kGlobalManagerDelayedCallManager = 8,
    kGlobalManagerPhysicsManager = 9,
    kGlobalManagerBuildSettings = 10,
    kGlobalManagerQualitySettings = 11,
    kGlobalManagerResourceManager = 12,
    kGlobalManagerNetworkManager = 13,
    kGlobalManagerMasterServerInterface = 14,
    kGlobalManagerNavMeshProjectSettings = 15,
    kGlobalManagerPhysics2DSettings = 16,
    kGlobalManagerClusterInputManager = 17,
    kGlobalManagerRuntimeInitializeOnLoadManager = 18,
    kGlobalManagerCloudWebServicesManager = 19,
    kGlobalManagerAnalyticsManager = 20,
    kGlobalManagerConnectSettings = 21,
    kGlobalManagerCrashReportManager = 22,
    kGlobalManagerPerformanceReportingManager = 23,
    kGlobalManagerOcclusionCullingSettings = 24,
    kGlobalManagerRenderSettings = 25,
    kGlobalManagerLightmapSettings = 26,
    kGlobalManagerNavMeshSettings = 27,
};

/// Number of slots; 0 to kGlobalManagerLevelSlotsBegin - 1 are global.
constexpr int32_t kGlobalManagerSlotCount = 28;
constexpr int32_t kGlobalManagerLevelSlotsBegin = 24;

/// The table: all zero when the program starts.
struct GlobalManagerTable
{
    GameManager* instances[kGlobalManagerSlotCount];
    /// The class registered under each slot's class name; null when none is.
    const TypeRecord* types[kGlobalManagerSlotCount];
};

/// The table itself; callers read a slot's expected type beside its instance.
GlobalManagerTable& GetGlobalManagerTable();
/// The manager of the slot (0..27), null when empty.
GameManager* GetGlobalManagerByIndex(int32_t index);
/// Stores the manager in the slot (0..27); null empties it. An object that is not of the slot's
/// class or derived from it (also any object while the slot's class is not registered) is
/// reported and refused: the slot is left empty. True when the object was stored.
bool SetGlobalManagerByIndex(int32_t index, Object* manager);
/// True when the slot holds a manager.
bool IsGlobalManagerSlotSet(int32_t index);
/// The class name of the slot ("PlayerSettings" for 0 ...).
const char* GetGlobalManagerClassName(int32_t index);
/// Sets every slot's type to the class registered under its class name (exact case), null when
/// none is; the instances are left alone. Once, after every class is registered.
void FillGlobalManagerTableTypes();
