#pragma once
// The filters every scene query hands the kit: which shapes a query may see (its own body, triggers,
// bodies that detect no collisions, the layer mask, the colliders the querying collider ignores)
// and which hits count (only those beyond the query's start). Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"

class PhysicsQueryFilter : public KitQueryFilterCallback
{
public:
    PhysicsQueryFilter(KitQueryHitType hitKind, const KitActor* ignoredActor, uint32_t layerMask, bool hitTriggers)
        : m_HitKind(hitKind), m_IgnoredActor(ignoredActor), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    virtual ~PhysicsQueryFilter() = default;

    /// The hit kind for an accepted shape, else none.
    KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) override;
    /// None for a hit at the query's start (distance 0 or less), else the hit kind.
    KitQueryHitType PostFilter(const KitFilterData& queryData, const KitQueryHit& hit) override;

    /// The acceptance test on its own.
    bool Accepts(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) const;

    KitQueryHitType m_HitKind;
    const KitActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

/// A shape the candidate filter accepted.
struct PhysicsQueryCandidate
{
    const KitShape* shape = nullptr;
    const KitActor* actor = nullptr;
    int32_t index = -1;
    int32_t reserved = 0;
};

/// Collects the accepted shapes instead of letting the kit test them (height fields apart), for
/// queries that test candidates with their own code. The lists keep the capacity their owner
/// reserved: shapes beyond it are dropped.
class PhysicsQueryCandidateFilter final : public PhysicsQueryFilter
{
public:
    PhysicsQueryCandidateFilter(KitQueryHitType hitKind, const KitActor* ignoredActor, uint32_t layerMask, bool hitTriggers,
        dynamic_array<PhysicsQueryCandidate>& heightFields, dynamic_array<PhysicsQueryCandidate>& others)
        : PhysicsQueryFilter(hitKind, ignoredActor, layerMask, hitTriggers), m_HeightFields(heightFields), m_Others(others)
    {
    }

    /// Always none; an accepted shape joins its list while the list has room.
    KitQueryHitType PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) override;

private:
    dynamic_array<PhysicsQueryCandidate>& m_HeightFields;
    dynamic_array<PhysicsQueryCandidate>& m_Others;
};

/// The include-triggers value of a query's trigger mode: 0 follows the physics settings' "queries
/// hit triggers", 1 excludes triggers, 2 includes them (another value follows the settings too).
bool QueryHitsTriggers(int32_t triggerMode);
