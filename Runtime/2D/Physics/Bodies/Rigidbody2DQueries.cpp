// The questions a Rigidbody2D answers over the colliders attached to its body: contacts from the
// contact records, and the point, overlap and cast queries run once per collider with the answers
// merged.
#include <algorithm>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
// Whether `test` holds for some collider attached to the body; the first that answers ends it.
template<class Test>
bool Rigidbody2DAnyAttachedCollider(const Rigidbody2D& rigidbody, Test&& test)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    rigidbody.GetAttachedColliders(colliders);
    return std::any_of(colliders.begin(), colliders.end(), [&](const Collider2D* collider) { return test(*collider); });
}

// Casts every attached collider into one list ordered by fraction and copies the nearest hits.
// `filterFor` gives each collider's filter.
template<class FilterFor>
int32_t Rigidbody2DCastAttachedColliders(const Rigidbody2D& rigidbody, const Vector2f& direction, RaycastHit2D* hits,
    int32_t capacity, float distance, FilterFor&& filterFor)
{
    if (hits == nullptr || capacity <= 0)
        return 0;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (rigidbody.GetAttachedColliders(colliders) == 0)
        return 0;
    dynamic_array<RaycastHit2D> merged(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        Physics2DQueries::ColliderCastAll(*collider, direction, filterFor(*collider), true, merged, distance);
    std::stable_sort(merged.begin(), merged.end(),
        [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    const int32_t count = std::min(int32_t(merged.size()), capacity);
    std::copy(merged.begin(), merged.begin() + count, hits);
    return count;
}
} // namespace

bool Rigidbody2D::IsTouching(const Collider2D* other) const
{
    return other != nullptr &&
        Rigidbody2DAnyAttachedCollider(*this, [&](const Collider2D& c) { return Physics2DContactQueries::IsTouchingPair(&c, other); });
}

bool Rigidbody2D::IsTouchingWithFilter(const Collider2D* other, const QueryFilter2D& filter) const
{
    return other != nullptr && Rigidbody2DAnyAttachedCollider(*this, [&](const Collider2D& c) {
        return Physics2DContactQueries::IsTouchingPairWithFilter(&c, other, filter);
    });
}

bool Rigidbody2D::IsTouchingFilter(const QueryFilter2D& filter) const
{
    return Rigidbody2DAnyAttachedCollider(
        *this, [&](const Collider2D& c) { return Physics2DContactQueries::IsTouchingWithFilter(&c, filter); });
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    return Rigidbody2DAnyAttachedCollider(
        *this, [&](const Collider2D& c) { return Physics2DContactQueries::IsTouchingLayers(&c, layerMask); });
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    return Rigidbody2DAnyAttachedCollider(*this, [&](const Collider2D& c) { return c.OverlapPoint(point); });
}

int32_t Rigidbody2D::OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (GetAttachedColliders(colliders) == 0)
        return 0;
    // Each call leaves the merged answers of the colliders so far in `results`, once each.
    for (Collider2D* collider : colliders)
        Physics2DQueries::OverlapCollider(*collider, this, filter, results);
    return int32_t(results.size());
}

int32_t Rigidbody2D::Cast(const Vector2f& direction, RaycastHit2D* hits, int32_t capacity, float distance) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    QueryFilter2D filter;
    filter.includeTriggers = GetQueriesHitTriggers();
    filter.filterByLayer = true;
    filter.normalAngleHigh = 360.0f;
    // Each collider casts for what its own layer collides with.
    return Rigidbody2DCastAttachedColliders(*this, direction, hits, capacity, distance, [&](const Collider2D& collider) {
        const GameObject* gameObject = collider.GetGameObjectPtr();
        const int32_t layer = gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
        filter.layerMask = settings != nullptr ? int32_t(settings->GetLayerCollisionMask(layer)) : -1;
        return filter;
    });
}

int32_t Rigidbody2D::CastWithFilter(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits,
    int32_t capacity, float distance) const
{
    return Rigidbody2DCastAttachedColliders(
        *this, direction, hits, capacity, distance, [&](const Collider2D&) -> const QueryFilter2D& { return filter; });
}
