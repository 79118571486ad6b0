#pragma once
// The filter every 2D query and contact look-up takes. Scripts pass it by address, so its layout
// is fixed: six flags, two bytes of padding, then five 4-byte values (28 bytes). A query works on
// its own normalised copy, so a script's odd values (limits swapped, infinite depths, angles past a
// full turn) never reach the acceptance tests.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class Collider2D;
namespace solver2d
{
class b2Body;
class b2Fixture;
}

struct QueryFilter2D
{
    /// The depth limits that stand for an infinite one.
    static constexpr float kDepthLimit = 3.4028235e38f;
    /// The largest normal angle, in degrees: a full turn wraps to 0 before it.
    static constexpr float kMaxNormalAngle = 359.9999f;

    bool includeTriggers = false;
    bool filterByLayer = false;
    bool filterByDepth = false;
    bool depthOutside = false;
    bool filterByNormal = false;
    bool normalOutside = false;
    uint8_t padding[2] = {0, 0};
    int32_t layerMask = -1;
    float depthLow = -kDepthLimit;
    float depthHigh = kDepthLimit;
    float normalAngleLow = 0.0f;
    float normalAngleHigh = kMaxNormalAngle;

    /// The filter a script passed, from its 28 bytes: a flag byte counts as set when it is not 0
    /// (a script's bytes are not trusted to be valid bools).
    static QueryFilter2D FromScriptRecord(const void* record);

    /// Infinite depths to the finite limits (NaN kept) and ordered; normal angles into
    /// [0, 359.9999] (a non-finite low to 0, a non-finite high to 359.9999) and ordered.
    void Normalize();
    /// The copy a query works on.
    QueryFilter2D Normalized() const
    {
        QueryFilter2D copy = *this;
        copy.Normalize();
        return copy;
    }

    /// Without filterByLayer every layer; else bit (layer mod 32) of the mask.
    bool AcceptsLayer(int32_t layer) const;
    /// Without filterByDepth every depth; else inside the closed range (outside it with
    /// depthOutside).
    bool AcceptsDepth(float depth) const;
    /// Without filterByNormal every normal; else the normal's angle (degrees, wrapped into
    /// [0, 359.9999)) inside the range (outside it with normalOutside).
    bool AcceptsNormal(const Vector2f& normal) const;
    /// The layer and depth tests for the collider's GameObject layer and Transform z.
    bool AcceptsCollider(const Collider2D& collider) const;
    /// A trigger's fixture only when includeTriggers and the settings' "queries hit triggers" are
    /// both on; every other fixture passes.
    bool AcceptsSensor(const solver2d::b2Fixture& fixture) const;
    /// The collider owning the fixture when the sensor and collider tests take it and it is
    /// neither `ignoreCollider` nor on `ignoreBody` (either may be null: nothing ignored); else
    /// null.
    Collider2D* AcceptedCollider(const solver2d::b2Fixture& fixture, const Collider2D* ignoreCollider,
        const solver2d::b2Body* ignoreBody) const;
};
static_assert(sizeof(QueryFilter2D) == 28, "scripts pass the filter by address with this layout");
static_assert(offsetof(QueryFilter2D, layerMask) == 8, "scripts pass the filter by address with this layout");

/// The depth a query sees for a collider: its Transform's world z (0 without a GameObject).
float GetCollider2DDepth(const Collider2D& collider);
/// The settings' "m_QueriesHitTriggers" (true without settings, its default).
bool GetQueriesHitTriggers();
/// The settings' "m_QueriesStartInColliders" (true without settings, its default).
bool GetQueriesStartInColliders();
