#pragma once
// The collector of the ray and line casts. It never shortens the ray, so the world reports every
// fixture along the whole segment; each collider keeps its nearest hit, and colliders that contain
// the start (with the start test) keep a hit at fraction 0.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class RaycastCollector2D final : public solver2d::b2RayCastReceiver
{
public:
    /// `filter` is normalised here. With `nearestOnly` only the first record will be read: the ray
    /// is shortened to each accepted hit, and a start inside a collider ends the query, which
    /// changes which records follow the first but never the first.
    RaycastCollector2D(const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Vec2& start,
        const solver2d::b2Vec2& end, dynamic_array<RaycastHit2D>& results, bool nearestOnly = false);

    float ReportHit(solver2d::b2Fixture* fixture, const solver2d::b2Vec2& point, const solver2d::b2Vec2& normal,
        float fraction) override;
    /// The start test (when forced or the settings ask for it), then the cast, then the records
    /// ordered by fraction. Returns the size of `results`.
    int32_t Run(const solver2d::b2PhysicsWorld& world, bool forceStartTest);

private:
    QueryFilter2D m_Filter;
    const Collider2D* m_IgnoreCollider;
    solver2d::b2Vec2 m_Start;
    solver2d::b2Vec2 m_End;
    dynamic_array<RaycastHit2D>& m_Results;
    bool m_NearestOnly;
    /// With nearestOnly: the nearest accepted fraction so far, where the ray now ends.
    float m_Clip = 1.0f;
};

/// Orders hits by ascending fraction (equal fractions in no defined order).
void SortHitsByFraction(dynamic_array<RaycastHit2D>& hits);
