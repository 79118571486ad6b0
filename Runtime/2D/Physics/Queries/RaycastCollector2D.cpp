#include "Runtime/2D/Physics/Queries/RaycastCollector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/OverlapCollector2D.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"

namespace
{
// Below this squared length a segment has no direction: only the start test answers.
constexpr float kMinSegmentLengthSquared = 1.4210855e-14f;
} // namespace

RaycastCollector2D::RaycastCollector2D(const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    const solver2d::b2Vec2& start, const solver2d::b2Vec2& end, dynamic_array<RaycastHit2D>& results, bool nearestOnly)
    : m_Filter(filter.Normalized())
    , m_IgnoreCollider(ignoreCollider)
    , m_Start(start)
    , m_End(end)
    , m_Results(results)
    , m_NearestOnly(nearestOnly)
{
}

float RaycastCollector2D::ReportHit(solver2d::b2Fixture* fixture, const solver2d::b2Vec2& point,
    const solver2d::b2Vec2& normal, float fraction)
{
    // -1 ignores the fixture and 1 keeps the whole segment: an ignored collider never hides one
    // behind it. A segment too long for float arithmetic can meet a shape at no finite place:
    // that is no hit.
    if (!std::isfinite(fraction) || !std::isfinite(point.x) || !std::isfinite(point.y))
        return -1.0f;
    if (!m_Filter.AcceptsSensor(*fixture))
        return -1.0f;
    Collider2D* collider = Collider2D::FromFixture(fixture);
    if (collider == nullptr || collider == m_IgnoreCollider)
        return m_Clip;
    if (!m_Filter.AcceptsCollider(*collider))
        return -1.0f;
    const Vector2f hitNormal = Physics2DQueries::ToEngine(normal);
    if (!m_Filter.AcceptsNormal(hitNormal))
        return -1.0f;
    RaycastHit2D hit;
    hit.centre = hit.point = Physics2DQueries::ToEngine(point);
    hit.normal = hitNormal;
    hit.distance = fraction > 0.0f ? solver2d::Distance(point, m_Start) : 0.0f;
    hit.fraction = fraction;
    hit.collider = collider;
    // Nothing beyond an accepted hit can come first.
    if (m_NearestOnly && fraction < m_Clip)
        m_Clip = fraction;
    const float keep = m_Clip;
    for (RaycastHit2D& listed : m_Results)
    {
        if (listed.collider != collider)
            continue;
        if (fraction < listed.fraction)
            listed = hit;
        return keep;
    }
    m_Results.push_back(hit);
    return keep;
}

int32_t RaycastCollector2D::Run(const solver2d::b2PhysicsWorld& world, bool forceStartTest)
{
    const bool hasLength = solver2d::DistanceSquared(m_Start, m_End) > kMinSegmentLengthSquared;
    if (forceStartTest || GetQueriesStartInColliders())
    {
        QueryScratch2D<Collider2D*, 16> scratch;
        dynamic_array<Collider2D*>& containing = scratch.Get();
        OverlapPointCollector2D startTest(m_Start, m_Filter, m_IgnoreCollider, containing);
        startTest.Run(world);
        solver2d::b2Vec2 back = {0.0f, 0.0f};
        if (hasLength)
        {
            back = m_Start - m_End;
            back.Normalize();
        }
        for (Collider2D* collider : containing)
        {
            RaycastHit2D hit;
            hit.centre = hit.point = Physics2DQueries::ToEngine(m_Start);
            hit.normal = Physics2DQueries::ToEngine(back);
            hit.collider = collider;
            m_Results.push_back(hit);
        }
    }
    // A start inside a collider is a hit at fraction 0: no crossing can come before it.
    if (hasLength && !(m_NearestOnly && !m_Results.empty()))
    {
        world.CastRay(this, m_Start, m_End);
        SortHitsByFraction(m_Results);
    }
    return int32_t(m_Results.size());
}

void SortHitsByFraction(dynamic_array<RaycastHit2D>& hits)
{
    std::sort(hits.begin(), hits.end(),
        [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}
