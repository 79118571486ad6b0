#pragma once
// The scene's lights as the rendering code asks after them: the active lights in list order and
// the main directional light, which stands in for a scene without a sun. Created and
// destroyed by the render settings' class hooks (GetLightManager is null outside them).
//
// The list holds the lights' shared records, one counted reference each, in the order they were
// added. The records lead back to their lights through the lights subsystem's operations
// (LightScriptOperations): while none are installed the main-light query answers null.
//
// The manager also keeps the lights' records in step with their Transforms: a light's Transform
// is watched by the manager's transform-change system while the light is listed, and the moved
// lights are refreshed once per frame before culling (RefreshChangedLights) or on demand by a
// reader about to use one light (UpdateLight). And it owns the shared falloff tables: the default
// table and the cache of the tables scripts gave.
//
// Main thread only.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Lighting/Lights/LightFalloffCache.h"

class Light;
class Object;
class Transform;
struct LightFalloffTable;
struct SharedLightData;

/// The squared normalised distances (d / range)^2 the 13 falloff samples are taken at, while no
/// global-illumination runtime gives its own: evenly spaced distances 0, 1/12, ..., 1.
extern const float kDefaultLightFalloffSampleDistances[13];

class LightManager
{
public:
    LightManager() = default;
    /// Releases the reference of every light still listed.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    /// Appends an active light's record and takes one reference; a record already listed, or
    /// null, changes nothing.
    void AddLight(SharedLightData* light);
    /// Takes the record out of the list (the others keep their order) and drops its reference;
    /// nothing for a record not listed.
    void RemoveLight(SharedLightData* light);
    /// Puts `replacement` in `light`'s place (its reference taken, `light`'s dropped); nothing
    /// when `light` is not listed. A light copying its record keeps its place in the order.
    void ReplaceLight(SharedLightData* light, SharedLightData* replacement);
    /// The active lights' records in list order.
    const dynamic_array<SharedLightData*>& GetLights() const { return m_Lights; }

    /// Watches `transform` for moves (a listed light's).
    void WatchTransform(Transform& transform, bool watch) const;
    /// Whether the manager's system saw no move of `transform` since the last refresh.
    bool IsTransformCurrent(const Transform& transform) const;
    /// Refreshes the record of the first Light of every GameObject whose watched Transform moved,
    /// and forgets the moves.
    void RefreshChangedLights();
    /// Brings `light`'s record up to date with its Transform before a reader uses it: refreshes
    /// every moved light when its Transform moved, or when it is not listed at all.
    void UpdateLight(Light& light);

    /// The table of the default falloff: the global-illumination runtime's when it gives one,
    /// else the manager's own (LightAttenuation at kDefaultLightFalloffSampleDistances). No
    /// reference is added.
    LightFalloffTable* GetDefaultFalloffTable() const;
    /// The shared table of 13 samples, with one reference for the caller: the default table for
    /// all zeros or the default's samples, else the cached table of their key, made and cached
    /// when there is none. Null only when no memory can be had.
    LightFalloffTable* GetSharedFalloffTable(const float* samples);
    LightFalloffCache& GetFalloffCache() { return m_FalloffCache; }

    /// The number of active lights.
    int32_t GetLightCount() const { return static_cast<int32_t>(m_Lights.size()); }
    /// The main light among the active directional lights whose own hide flags do not hold all of
    /// 0x3D (and, with `onlyUseful`, that are real-time, bright enough and seen by some layer):
    /// light culling's main-light rule, which scores shadowed lights 16 times over and never picks
    /// a light marked not important. Null when there is none or no light operations are installed
    /// to name the light of a record. The render settings' sun falls back to it.
    Object* FindMainDirectionalLight(bool onlyUseful) const;

private:
    friend void CreateLightManager();
    friend void DestroyLightManager();

    dynamic_array<SharedLightData*> m_Lights{kMemRenderer};
    LightFalloffCache m_FalloffCache;
    /// The manager's own default table; one reference.
    LightFalloffTable* m_DefaultFalloff = nullptr;
    /// The transform-change system watching the lights' Transforms; -1 without one.
    int32_t m_TransformSystem = -1;
};

/// The manager, or null before CreateLightManager and after DestroyLightManager.
LightManager* GetLightManager();
/// Makes the manager unless it exists, with its default falloff table and its transform-change system.
void CreateLightManager();
/// Frees the manager, its tables and its transform-change system (nothing when there is none).
void DestroyLightManager();
