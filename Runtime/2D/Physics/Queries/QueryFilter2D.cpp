/*
 * Decides which colliders, fixtures and normals a 2D query may report. AcceptedCollider chains the
 * tests for one fixture: sensor flag first, then the ignored collider and body, then layer and
 * depth. The normal test stands apart, because a normal exists only once a hit has been computed.
 * The two settings look-ups at the end answer true when there are no settings.
 */
#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr float kDegreesPerRadian = 57.29578f;

float LimitNormalAngle(float angle)
{
    return angle < 0.0f ? 0.0f : (angle > QueryFilter2D::kMaxNormalAngle ? QueryFilter2D::kMaxNormalAngle : angle);
}
} // namespace

// The record must hold 28 readable bytes but needs no alignment, since it is read bytewise; bytes
// 6 and 7 are padding and are skipped. The result is not normalised yet.
QueryFilter2D QueryFilter2D::FromScriptRecord(const void* record)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    QueryFilter2D filter;
    filter.includeTriggers = bytes[0] != 0;
    filter.filterByLayer = bytes[1] != 0;
    filter.filterByDepth = bytes[2] != 0;
    filter.depthOutside = bytes[3] != 0;
    filter.filterByNormal = bytes[4] != 0;
    filter.normalOutside = bytes[5] != 0;
    std::memcpy(&filter.layerMask, bytes + offsetof(QueryFilter2D, layerMask), sizeof(QueryFilter2D) - offsetof(QueryFilter2D, layerMask));
    return filter;
}

void QueryFilter2D::Normalize()
{
    // The sign of the infinity is not looked at: an infinite low becomes the lowest limit even
    // when it is positive.
    if (std::isinf(depthLow))
        depthLow = -kDepthLimit;
    if (std::isinf(depthHigh))
        depthHigh = kDepthLimit;
    if (depthLow > depthHigh)
        std::swap(depthLow, depthHigh);

    // The finite test has to come first, because LimitNormalAngle compares and would hand a NaN
    // straight back.
    normalAngleLow = std::isfinite(normalAngleLow) ? LimitNormalAngle(normalAngleLow) : 0.0f;
    normalAngleHigh = std::isfinite(normalAngleHigh) ? LimitNormalAngle(normalAngleHigh) : kMaxNormalAngle;
    if (normalAngleLow > normalAngleHigh)
        std::swap(normalAngleLow, normalAngleHigh);
}

bool QueryFilter2D::AcceptsLayer(int32_t layer) const
{
    // Masking with 31 keeps the shift defined for any layer number: layer 33 tests bit 1.
    return !filterByLayer || (uint32_t(layerMask) & (1u << (uint32_t(layer) & 31u))) != 0;
}

bool QueryFilter2D::AcceptsDepth(float depth) const
{
    if (!filterByDepth)
        return true;
    // Ordered again here, so swapped limits work on a filter that was never normalised.
    const float low = depthLow < depthHigh ? depthLow : depthHigh;
    const float high = depthLow < depthHigh ? depthHigh : depthLow;
    const bool outside = depth < low || depth > high;
    return outside == depthOutside;
}

bool QueryFilter2D::AcceptsNormal(const Vector2f& normal) const
{
    if (!filterByNormal)
        return true;
    float angle = std::atan2(normal.y, normal.x) * kDegreesPerRadian;
    // atan2 gives -180 to 180 degrees and this lifts the negative half: for a normal of (0, -1)
    // the angle is -90, the floor is -1 and the result is 269.9999.
    angle -= std::floor(angle / kMaxNormalAngle) * kMaxNormalAngle;
    float low = LimitNormalAngle(normalAngleLow);
    float high = LimitNormalAngle(normalAngleHigh);
    if (low > high)
        std::swap(low, high);
    const bool outside = angle < low || angle > high;
    return outside == normalOutside;
}

bool QueryFilter2D::AcceptsCollider(const Collider2D& collider) const
{
    if (filterByLayer)
    {
        const GameObject* gameObject = collider.GetGameObjectPtr();
        // A collider without a GameObject counts as being on layer 0.
        if (!AcceptsLayer(gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0))
            return false;
    }
    return !filterByDepth || AcceptsDepth(GetCollider2DDepth(collider));
}

bool QueryFilter2D::AcceptsSensor(const solver2d::b2Fixture& fixture) const
{
    return !fixture.IsSensor() || (includeTriggers && GetQueriesHitTriggers());
}

Collider2D* QueryFilter2D::AcceptedCollider(const solver2d::b2Fixture& fixture, const Collider2D* ignoreCollider,
    const solver2d::b2Body* ignoreBody) const
{
    if (!AcceptsSensor(fixture))
        return nullptr;
    Collider2D* collider = Collider2D::FromFixture(&fixture);
    if (collider == nullptr || collider == ignoreCollider)
        return nullptr;
    // Compares bodies, so one ignored body drops every fixture attached to it.
    if (ignoreBody != nullptr && fixture.GetBody() == ignoreBody)
        return nullptr;
    return AcceptsCollider(*collider) ? collider : nullptr;
}

float GetCollider2DDepth(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

bool GetQueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

bool GetQueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}
