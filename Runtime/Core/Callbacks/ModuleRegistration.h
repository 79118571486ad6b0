#pragma once
// The optional modules register themselves in a fixed order. This layer may not know the modules,
// so each module puts its registration function into its named slot during static initialisation
// and RegisterAllModules calls the filled slots in slot order.
#include <cstdint>

/// The registration slots, in the order the modules must be registered.
enum ModuleRegistrationSlot : int32_t
{
    kModuleSlotClusterInput1,
    kModuleSlotClusterInput2,
    kModuleSlotUICanvas,
    kModuleSlotAudioAssets,
    kModuleSlotMultiplayerTransport,
    kModuleSlotPlayableDirector1,
    kModuleSlotVR1,
    kModuleSlotGrid1,
    kModuleSlotTilemap,
    kModuleSlotWebRequest1,
    kModuleSlotWebRequest2,
    kModuleSlotWebRequest3,
    kModuleSlotWebRequest4,
    kModuleSlotAnimation,
    kModuleSlotParticleSystem,
    kModuleSlotLegacyParticles,
    kModuleSlotTerrain,
    kModuleSlotWind,
    kModuleSlotNavigation,
    kModuleSlotTerrainPhysics,
    kModuleSlotPhysics,
    kModuleSlotPhysics2D,
    kModuleSlotSpriteMask,
    kModuleSlotCloudConnect,
    kModuleSlotVR2,
    kModuleSlotAnalytics1,
    kModuleSlotAnalytics2,
    kModuleSlotAnalytics3,
    kModuleSlotAudio,
    kModuleSlotPlayableDirector2,
    kModuleSlotTextRendering,
    kModuleSlotOcclusionCulling,
    kModuleSlotVR3,
    kModuleSlotIMGUI,
    kModuleSlotJSONSerialization,
    kModuleSlotVideo,
    kModuleSlotClusterInput3,
    kModuleSlotVehicles,
    kModuleSlotCloth,
    kModuleSlotImageConversion,
    kModuleSlotScreenCapture,
    kModuleSlotGrid2,
    kModuleSlotCount
};

/// A module's registration function: registers its classes and lifecycle callbacks.
using ModuleRegistrationHook = void (*)();

/// Fills (or with null empties) a slot; a slot outside the table is reported and ignored.
/// Static initialisation or main thread.
void SetModuleRegistrationHook(ModuleRegistrationSlot slot, ModuleRegistrationHook hook);
/// The function in a slot; null for an empty slot or one outside the table. Main thread.
ModuleRegistrationHook GetModuleRegistrationHook(ModuleRegistrationSlot slot);
/// Calls every filled slot once, in slot order; empty slots are skipped. The engine reaches it only
/// through ModuleCallbacks::RegisterModules, whose flag keeps a module from registering twice.
/// Main thread.
void RegisterAllModules();
