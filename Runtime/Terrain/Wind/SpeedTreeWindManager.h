#pragma once
// Animates the wind of every tree species and of single trees standing in spherical wind zones.
// Each wind asset registers its wind (the asset wind); a tree inside a spherical zone gets its
// own copy (a local wind, from a pool) until that copy has settled back on the world's wind.
// Once per frame Update moves every wind that trees asked for since the last frame towards the
// world's wind. Main thread only: no locks.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class SpeedTreeWindAsset;

/// The wind of one tree inside a spherical zone, held in a slot its owner keeps.
struct LocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool needsUpdate = false;
};

class SpeedTreeWindManager
{
public:
    struct AssetWindEntry
    {
        SpeedTreeWind* wind = nullptr;
        bool needsUpdate = false;
    };

    SpeedTreeWindManager();
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

    /// Lists `wind` once, advanced without wind to the current time.
    void AddAssetWind(SpeedTreeWind& wind);
    void RemoveAssetWind(SpeedTreeWind& wind);
    /// Moves the winds trees asked for since the last update to `time`; the others only take the
    /// time, without motion.
    void Update(float time);
    /// The wind a tree with `bounds` and `asset` uses now, or null when no wind reaches it; the
    /// tree's clocks in `state` follow that wind once per manager time. `slot` holds the tree's
    /// local wind, if any.
    SpeedTreeWind* GetWindForTree(TreeWindState& state, LocalWind*& slot, const AABB& bounds,
        const SpeedTreeWindAsset* asset);
    /// Returns a local wind to the pool; null does nothing.
    void ReleaseLocalWind(LocalWind* entry);

    float GetCurrentTime() const { return m_CurrentTime; }
    const dynamic_array<AssetWindEntry>& GetAssetWinds() const { return m_AssetWinds; }
    const dynamic_array<LocalWind*>& GetLocalWinds() const { return m_LocalWinds; }

private:
    SpeedTreeWind* GetWindForBounds(const AABB& bounds, LocalWind*& slot, const SpeedTreeWindAsset* asset);
    void RefreshGlobalWind();
    AssetWindEntry* FindAssetWind(const SpeedTreeWind& wind);
    void InsertLocalWind(LocalWind* entry);

    dynamic_array<AssetWindEntry> m_AssetWinds;
    /// Ascending by address, no duplicates.
    dynamic_array<LocalWind*> m_LocalWinds;
    Vector3f m_GlobalWind = Vector3f::zero;
    /// The time the global wind was computed for; none before the first refresh.
    float m_GlobalWindTime = -1.0f;
    float m_CurrentTime = 0.0f;
};

/// The process's manager: null before start-up and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();

/// Turns a world wind vector into a wind's targets: its length is the strength; a vector too
/// short to have a direction keeps the current target direction at strength 0.
void ApplyWorldWind(SpeedTreeWind& wind, const Vector3f& world);

/// The player-loop step: the manager's update at the time manager's game time.
void UpdateSpeedTreeWind();

/// Start-up and shutdown of the manager and the "SpeedTreeLocalWind" pool.
void InitializeSpeedTreeWind(void* userData);
void CleanupSpeedTreeWind(void* userData);
