#pragma once
// The state of the GI debug view that scripts drive (QueltEngineInternal.GIDebugVisualisation): the
// selected renderer or terrain and its GI system, which kind of the system's GI data is shown, the
// texture last built for it and the key it was built for, and the cycle mode that steps through
// the scene's GI renderers on its own every cycleInterval seconds of time since start-up. One
// instance lives from runtime initialisation to clean-up, independent of the runtime manager.
//
// The cycle list is built from the scene mapping on demand: one entry per renderer of the mapping,
// in its order, each terrain cut into chunk systems listed once. Main thread.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class Texture2D;

/// One entry of the cycle list: the renderer or terrain (0 when it is not loaded) and its system.
struct GIDebugCycleEntry
{
    int32_t instanceID = 0;
    Geo::GeoGuid system;
};
void BuildGIDebugCycleList(const EnlightenSceneMapping& mapping, dynamic_array<GIDebugCycleEntry>& entries);

class GIDebugVisualisation
{
public:
    /// The kind of texture shown first: irradiance.
    static constexpr int32_t kDefaultTextureType = 3;
    static constexpr float kCycleInterval = 2.0f;

    ~GIDebugVisualisation() { DropCachedTexture(); }

    /// Cycling on or off: a change drops the selection and the texture; turning it on selects the
    /// current entry and starts the clock from `now`.
    void SetCycleMode(bool on, double now, const EnlightenSceneMapping& mapping);
    /// Moves the selection `skip` entries along the list (negative: backwards), wrapping.
    void SkipInstances(int32_t skip, const EnlightenSceneMapping& mapping);
    /// Moves it `skip` systems along: entries of the selected system are passed over, and a list
    /// whose entries all share the selected system leaves the selection as it is.
    void SkipSystems(int32_t skip, const EnlightenSceneMapping& mapping);
    /// The cycle's step of the frame: one entry on once `now` is past the next cycle time, unless paused.
    void StepCycle(double now, const EnlightenSceneMapping& mapping);
    /// Forgets the cached texture (destroyed) and its key, so the next draw builds it again.
    void DropCachedTexture();
    /// The texture shown for `key`: the cached one when the key is unchanged, else null after
    /// dropping it (the caller builds the new one and hands it over with CacheTexture).
    Texture2D* FindCachedTexture(const Hash128& key);
    void CacheTexture(const Hash128& key, Texture2D* texture);
    /// The view's frame, after a camera's content was rendered: the cycle's step, then, for a
    /// selected object that still exists, its system's texture of the shown type (built again when
    /// its key changed), the box around the object and the texture overlay with the object's UV
    /// layout, drawn with the view's filter mode. Nothing while the world is not playing, without
    /// `manager` or without a selection.
    void Update(EnlightenRuntimeManager* manager, const EnlightenSceneMapping& mapping, double now);
    /// The texture drawn for the current selection and type (null before the first Update).
    Texture2D* GetCachedTexture() const { return m_CachedTexture; }

    int32_t selectedInstanceID = 0;
    int32_t texType = kDefaultTextureType;
    Geo::GeoGuid selectedSystem;
    int32_t filterMode = 0;
    bool cycleMode = false;
    bool cyclePaused = false;
    int32_t cycleIndex = 0;
    float cycleInterval = kCycleInterval;
    double nextCycleTime = 0.0;

private:
    Hash128 m_CachedKey;
    Texture2D* m_CachedTexture = nullptr;
    int32_t m_CachedTextureID = 0;
};

/// The key of the texture shown for a system: the type mixed into the system's GUID, then the
/// count that changes when what that type shows changes (albedo updates for albedo and emission,
/// output uploads for irradiance, directionality and input lighting).
Hash128 ComputeGIDebugTextureKey(const Geo::GeoGuid& system, int32_t textureType, int32_t albedoUpdateCount,
    int32_t outputTextureCount);

/// The state, or null before runtime initialisation and after clean-up.
GIDebugVisualisation* GetGIDebugVisualisation();
bool IsGIDebugVisualisationCreated();
/// The state's Update with the current manager, scene mapping and clock; nothing without the state.
void UpdateGIDebugVisualisation();
