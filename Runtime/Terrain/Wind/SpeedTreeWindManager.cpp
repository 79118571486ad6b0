/*
 * Hands trees the wind they sway in and moves those winds once per frame. A tree's request marks
 * its wind with needsUpdate, and the next Update moves the marked winds and clears the mark, so a
 * tree has to ask again after each update to keep its wind moving. Requests and Update share the
 * global wind, cached for m_CurrentTime. A tree's slot goes from null to a local wind and back to
 * null inside GetWindForBounds.
 */
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
SpeedTreeWindManager* s_SpeedTreeWindManager = nullptr;
// Stays null when its allocation fails; GetWindForBounds then makes no local winds and trees keep
// the asset wind.
FixedSizePool* s_LocalWindPool = nullptr;

RegisterRuntimeInitializeAndCleanup s_SpeedTreeWindRegistration(&InitializeSpeedTreeWind, &CleanupSpeedTreeWind, 1);

/// After the physics post-update, before the scripts' Update.
constexpr int32_t kSpeedTreeWindLoopEntry = 59;

/// Below this squared distance a local wind's target is the global wind: the tree can go back.
constexpr float kSettledLocalWindSqr = 1e-5f * 1e-5f;
} // namespace

void ApplyWorldWind(SpeedTreeWind& wind, const Vector3f& world)
{
    // A world wind of (3, 0, 4) has length 5 and becomes direction (0.6, 0, 0.8) at strength 5.
    // The length test below also keeps the division away from zero.
    const float length = Magnitude(world);
    if (length <= 1e-6f)
    {
        // The reference points into the wind itself, but the call takes its floats by value, so
        // the targets may be overwritten during it.
        const Vector3f& keep = wind.GetTargetDirection();
        wind.SetDirectionAndStrength(keep.x, keep.y, keep.z, 0.0f);
        return;
    }
    const Vector3f direction = world / length;
    wind.SetDirectionAndStrength(direction.x, direction.y, direction.z, length);
}

SpeedTreeWindManager::SpeedTreeWindManager() : m_AssetWinds(kMemTerrain), m_LocalWinds(kMemTerrain)
{
}

SpeedTreeWindManager::~SpeedTreeWindManager() = default;

// The result points into m_AssetWinds and holds until an entry is added or removed.
SpeedTreeWindManager::AssetWindEntry* SpeedTreeWindManager::FindAssetWind(const SpeedTreeWind& wind)
{
    for (AssetWindEntry& entry : m_AssetWinds)
    {
        if (entry.wind == &wind)
            return &entry;
    }
    return nullptr;
}

void SpeedTreeWindManager::AddAssetWind(SpeedTreeWind& wind)
{
    if (FindAssetWind(wind) != nullptr)
        return;
    wind.Advance(false, double(m_CurrentTime));
    m_AssetWinds.push_back(AssetWindEntry{&wind, false});
}

void SpeedTreeWindManager::RemoveAssetWind(SpeedTreeWind& wind)
{
    AssetWindEntry* entry = FindAssetWind(wind);
    if (entry == nullptr)
        return;
    // Closes the gap in order: removing B from A, B, C moves C into B's place, and pop_back drops
    // the leftover last entry.
    std::move(entry + 1, m_AssetWinds.end(), entry);
    m_AssetWinds.pop_back();
    if (m_AssetWinds.empty())
        m_AssetWinds.shrink_to_fit();
}

void SpeedTreeWindManager::RefreshGlobalWind()
{
    // Exact comparison works because the stored time is a copy of m_CurrentTime. The initial -1
    // differs from the initial time 0, so the first call computes.
    if (m_GlobalWindTime == m_CurrentTime)
        return;
    m_GlobalWind = GetWindManager().ComputeWindDirection(AABB::zero, WindZone::kDirectional);
    m_GlobalWindTime = m_CurrentTime;
}

namespace
{
Vector3f LocalWindAt(const AABB& bounds)
{
    return GetWindManager().ComputeWindDirection(bounds, WindZone::kSpherical);
}
} // namespace

void SpeedTreeWindManager::Update(float time)
{
    // Runs while m_CurrentTime is still the old time, so the winds are moved by the same global
    // wind the trees' requests saw. Setting the new time at the end makes the next request compute
    // a fresh one.
    RefreshGlobalWind();
    for (AssetWindEntry& entry : m_AssetWinds)
    {
        if (!entry.needsUpdate)
        {
            // Keeps an idle wind's time current: if trees ignore it from 10 s to 60 s and then ask
            // again, its next advance spans one frame and not 50 s.
            entry.wind->SetLastTime(double(time));
            continue;
        }
        ApplyWorldWind(*entry.wind, m_GlobalWind);
        entry.wind->Advance(true, double(time));
        entry.needsUpdate = false;
    }
    for (LocalWind* local : m_LocalWinds)
    {
        if (!local->needsUpdate)
        {
            local->wind.SetLastTime(double(time));
            continue;
        }
        ApplyWorldWind(local->wind, m_GlobalWind + LocalWindAt(local->bounds));
        local->wind.Advance(true, double(time));
        local->needsUpdate = false;
    }
    m_CurrentTime = time;
}

void SpeedTreeWindManager::InsertLocalWind(LocalWind* entry)
{
    LocalWind** place = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), entry);
    if (place != m_LocalWinds.end() && *place == entry)
        return;
    // An index, because push_back may move the buffer and leave `place` dangling.
    const size_t at = size_t(place - m_LocalWinds.begin());
    m_LocalWinds.push_back(entry);
    // Turns the appended entry into its sorted place: inserting 20 into 10, 30 gives 10, 30, 20
    // and then 10, 20, 30. ReleaseLocalWind's binary search relies on this order.
    std::rotate(m_LocalWinds.begin() + at, m_LocalWinds.end() - 1, m_LocalWinds.end());
}

SpeedTreeWind* SpeedTreeWindManager::GetWindForBounds(const AABB& bounds, LocalWind*& slot,
    const SpeedTreeWindAsset* asset)
{
    RefreshGlobalWind();
    AssetWindEntry* assetEntry = asset != nullptr ? FindAssetWind(asset->GetWind()) : nullptr;
    if (assetEntry != nullptr)
    {
        const SpeedTreeWind& wind = *assetEntry->wind;
        // A wind still dying down counts as active although its target strength is 0, so the tree
        // does not stop abruptly.
        if (wind.GetTargetStrength() != 0.0f || wind.IsChanging() || m_GlobalWind != Vector3f::zero)
            assetEntry->needsUpdate = true;
        else
            assetEntry = nullptr; // calm and settled: as good as no wind
    }
    SpeedTreeWind* const assetWind = assetEntry != nullptr ? assetEntry->wind : nullptr;

    const Vector3f local = LocalWindAt(bounds);
    if (slot == nullptr)
    {
        if (local == Vector3f::zero || asset == nullptr || s_LocalWindPool == nullptr)
            return assetWind;
        void* block = s_LocalWindPool->Allocate();
        if (block == nullptr)
            return assetWind;
        std::memset(block, 0, sizeof(LocalWind));
        LocalWind* created = new (block) LocalWind;
        if (assetWind != nullptr)
            created->wind = *assetWind; // the whole state: the tree goes on without a jump
        else
        {
            created->wind.CopySerializedData(asset->GetWind());
            // Must come before the targets are set: a change runs from the last advance on, and a
            // new wind's last time is still -1.
            created->wind.Advance(true, double(m_CurrentTime));
        }
        ApplyWorldWind(created->wind, m_GlobalWind + local);
        InsertLocalWind(created);
        slot = created;
    }
    // Stored on each request so that the next Update samples the spherical zones where the tree is
    // now.
    slot->bounds = bounds;
    // A wind in transition is kept even if the tree has left the zone; it eases back first.
    if (slot->wind.IsChanging())
    {
        slot->needsUpdate = true;
        return &slot->wind;
    }
    // With a global wind of (2, 0, 0) and a zone adding (0, 0, 1), the difference is (0, 0, -1)
    // and the local wind stays. After the tree leaves, Update retargets it to (2, 0, 0); once that
    // is reached the difference is zero and the tree returns to the asset wind.
    const Vector3f left = m_GlobalWind - slot->wind.GetTargetDirection() * slot->wind.GetTargetStrength();
    if (SqrMagnitude(left) <= kSettledLocalWindSqr)
    {
        ReleaseLocalWind(slot);
        slot = nullptr;
        return assetWind;
    }
    slot->needsUpdate = true;
    return &slot->wind;
}

SpeedTreeWind* SpeedTreeWindManager::GetWindForTree(TreeWindState& state, LocalWind*& slot, const AABB& bounds,
    const SpeedTreeWindAsset* asset)
{
    SpeedTreeWind* wind = GetWindForBounds(bounds, slot, asset);
    if (wind == nullptr)
    {
        ClearTreeWindState(state);
        return nullptr;
    }
    // Several requests at one manager time add the clock increments once; a second addition would
    // make the tree's animation run too fast.
    if (state.time != m_CurrentTime)
    {
        state.time = m_CurrentTime;
        wind->AccumulateClocks(state);
    }
    return wind;
}

// The caller's slot still holds the old address afterwards, so the caller has to clear it, as
// GetWindForBounds does.
void SpeedTreeWindManager::ReleaseLocalWind(LocalWind* entry)
{
    if (entry == nullptr)
        return;
    LocalWind** place = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), entry);
    if (place != m_LocalWinds.end() && *place == entry)
    {
        std::move(place + 1, m_LocalWinds.end(), place);
        m_LocalWinds.pop_back();
        if (m_LocalWinds.empty())
            m_LocalWinds.shrink_to_fit();
    }
    entry->~LocalWind();
    if (s_LocalWindPool != nullptr)
        s_LocalWindPool->Deallocate(entry);
}

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return s_SpeedTreeWindManager;
}

void UpdateSpeedTreeWind()
{
    const TimeManager* time = GetTimeManager();
    if (s_SpeedTreeWindManager != nullptr && time != nullptr)
        s_SpeedTreeWindManager->Update(float(time->GetCurTime()));
}

void InitializeSpeedTreeWind(void*)
{
    if (void* memory = AllocateMemory(sizeof(FixedSizePool), 16, kMemTerrain))
        s_LocalWindPool = new (memory) FixedSizePool(kMemTerrain, "SpeedTreeLocalWind", sizeof(LocalWind), 20, 16);
    if (void* memory = AllocateMemory(sizeof(SpeedTreeWindManager), 16, kMemTerrain))
        s_SpeedTreeWindManager = new (memory) SpeedTreeWindManager;
    // Hooked up last, when the pool and the manager have been set up; the cleanup unhooks it first
    // for the same reason.
    SetPlayerLoopEntry(kSpeedTreeWindLoopEntry, &UpdateSpeedTreeWind);
    ComputeEmptyWindSheetHashes();
}

void CleanupSpeedTreeWind(void*)
{
    SetPlayerLoopEntry(kSpeedTreeWindLoopEntry, nullptr);
    ReleaseWindSheetHashCopy();
    if (s_SpeedTreeWindManager != nullptr)
    {
        s_SpeedTreeWindManager->~SpeedTreeWindManager();
        FreeMemory(s_SpeedTreeWindManager, kMemTerrain);
        s_SpeedTreeWindManager = nullptr;
    }
    if (s_LocalWindPool != nullptr)
    {
        s_LocalWindPool->~FixedSizePool();
        FreeMemory(s_LocalWindPool, kMemTerrain);
        s_LocalWindPool = nullptr;
    }
}
