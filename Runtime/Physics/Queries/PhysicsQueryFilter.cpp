/*
 * Decides which shapes a physics query may report. The kit calls PreFilter for a shape before
 * testing it, and PostFilter for a hit if the query's flags ask for it. Both answer with the hit
 * kind chosen at construction, which makes hits block or merely touch. The candidate filter shares
 * the acceptance test but gathers shapes and rejects them all to the kit.
 */
#include "Runtime/Physics/Queries/PhysicsQueryFilter.h"

#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"

bool PhysicsQueryFilter::Accepts(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor) const
{
    if (&actor == m_IgnoredActor)
        return false;
    if ((shape.GetFlags() & kKitShapeTrigger) != 0 && !m_HitTriggers)
        return false;
    if (actor.GetType() == kKitActorRigidDynamic && actor.userData != nullptr &&
        !static_cast<const Rigidbody*>(actor.userData)->GetDetectCollisions())
        return false;
    const KitFilterData& shapeData = shape.GetQueryFilterData();
    const uint32_t layer = shapeData.word0 & 0xFF;
    // The range test comes first because shifting by 32 or more is undefined. Layer 5 tests mask
    // bit 0x20.
    if (layer >= 32 || (m_LayerMask & (1u << layer)) == 0)
        return false;
    return !PhysicsManager::GetIgnoreCollision(queryData, shapeData);
}

KitQueryHitType PhysicsQueryFilter::PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor)
{
    return Accepts(queryData, shape, actor) ? m_HitKind : kKitQueryHitNone;
}

KitQueryHitType PhysicsQueryFilter::PostFilter(const KitFilterData&, const KitQueryHit& hit)
{
    return hit.distance > 0.0f ? m_HitKind : kKitQueryHitNone;
}

KitQueryHitType PhysicsQueryCandidateFilter::PreFilter(const KitFilterData& queryData, const KitShape& shape, const KitActor& actor)
{
    if (m_HitKind == kKitQueryHitNone || !Accepts(queryData, shape, actor))
        return kKitQueryHitNone;
    dynamic_array<PhysicsQueryCandidate>& list = shape.GetGeometryType() == kKitGeometryHeightField ? m_HeightFields : m_Others;
    // Never grows the list, so a list with no reserved capacity collects nothing.
    if (list.size() < list.capacity())
    {
        PhysicsQueryCandidate candidate;
        candidate.shape = &shape;
        candidate.actor = &actor;
        list.push_back(candidate);
    }
    return kKitQueryHitNone;
}

bool QueryHitsTriggers(int32_t triggerMode)
{
    if (triggerMode == 1)
        return false;
    if (triggerMode == 2)
        return true;
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    // Without a manager, triggers count as hits.
    return manager == nullptr || manager->GetQueriesHitTriggers();
}
