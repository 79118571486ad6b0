/*
 * Sweeps a shape in a straight line, without turning it, and reports the colliders it meets,
 * earliest first. Run collects the fixture children whose bounds touch the swept area, measures
 * when the shape reaches each of them, sorts them by that time, and builds a contact at the impact
 * pose to get the point and normal. The derived collectors only supply the shape, through
 * GetCastShape. A collector may run again: its shape, bounds and motion are prepared once, while
 * candidates and results start empty each time.
 */
#include "Runtime/2D/Physics/Queries/ShapeCastCollector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/OverlapCollector2D.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Solver/Collision/Distance.h"
#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"

namespace
{
// A time of impact this early counts as starting in the collider when the shapes overlap there.
constexpr float kStartImpactTime = 1.1920929e-6f;
// Two contact points whose separations differ by no more than this are equally near.
constexpr float kEqualSeparation = 2.5e-5f;
} // namespace

// Keeps a reference to `results` and plain pointers to the ignored collider and body, so all of
// them must outlive the collector. The shape is not touched here, because the derived constructors
// fill it in only after this one has finished.
ShapeCastCollector2D::ShapeCastCollector2D(const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end, float angle,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody,
    dynamic_array<RaycastHit2D>& results)
    : m_Origin(origin)
    , m_End(end)
    , m_Angle(angle)
    , m_Filter(filter.Normalized())
    , m_Results(results)
    , m_IgnoreCollider(ignoreCollider)
    , m_IgnoreBody(ignoreBody)
{
}

ShapeCastCollector2D::~ShapeCastCollector2D() = default;

// Finds the body whose fixtures a cast should skip along with the ignored collider: the collider's
// own body, else its attached rigidbody's, else the ground body. The result is meant for
// `ignoreBody`, where null skips no body; falling back to the ground body therefore skips every
// collider attached to it.
const solver2d::b2Body* ShapeCastCollector2D::SiblingBody(const Collider2D* ignoreCollider, bool ignoreSiblings)
{
    if (!ignoreSiblings || ignoreCollider == nullptr)
        return nullptr;
    if (const solver2d::b2Body* body = ignoreCollider->GetBody())
        return body;
    if (const Rigidbody2D* rigidbody = ignoreCollider->GetAttachedRigidbody(true); rigidbody != nullptr)
        if (const solver2d::b2Body* body = rigidbody->GetBody())
            return body;
    return GetPhysics2DGroundBody();
}

// Called once per fixture child, so a collider with several fixtures or children can give several
// candidates; Run reduces them to one hit. Returns true for rejected entries as well, as Box2D
// query callbacks do to carry on.
bool ShapeCastCollector2D::ReportChild(solver2d::b2FixtureChildEntry* entry)
{
    const solver2d::b2Fixture* fixture = entry->fixture;
    if (m_Filter.AcceptedCollider(*fixture, m_IgnoreCollider, m_IgnoreBody) == nullptr)
        return true;
    ShapeCastCandidate2D candidate = {};
    candidate.entry = *entry;
    m_Candidates.push_back(candidate);
    return true;
}

// Runs from Run and not from the constructor, since it needs the finished shape of the derived
// class.
void ShapeCastCollector2D::Prepare()
{
    m_CastShape = &GetCastShape();
    // The contact code only reads the shape.
    m_CastFixture.m_Shape = const_cast<solver2d::b2Shape*>(m_CastShape);
    m_CastFixture.m_IsSensor = false;
    const solver2d::b2Rotation rotation = solver2d::b2Rotation::FromAngle(m_Angle);
    m_StartPose = {m_Origin, rotation};
    const solver2d::b2Pose endPose = {m_End, rotation};
    solver2d::b2Bounds startBounds, endBounds;
    m_CastShape->ComputeBounds(&startBounds, m_StartPose, 0, true);
    m_CastShape->ComputeBounds(&endBounds, endPose, 0, true);
    // Covers the whole path because the shape moves straight and keeps its angle: a circle of
    // radius 1 going from (0, 0) to (10, 0) gives x from -1 to 11 and y from -1 to 1. A diagonal
    // path also takes in corners the shape never reaches, which MeasureImpact sorts out.
    m_SweptBounds = solver2d::Union(startBounds, endBounds);
    m_ImpactRequest.proxyA.Set(m_CastShape, 0);
    // Both angles are equal and the local centre is zero, so the motion is a pure shift and the
    // time of impact is also the fraction of the path.
    m_ImpactRequest.motionA = {{0.0f, 0.0f}, m_Origin, m_End, m_Angle, m_Angle, 0.0f};
    m_Prepared = true;
}

// Fills in the candidate's poses, fraction and distance, and returns false when it is no hit.
// Needs Prepare to have run, and must come before MakeHit, which reads those values.
bool ShapeCastCollector2D::MeasureImpact(ShapeCastCandidate2D& candidate, bool startInColliders)
{
    const solver2d::b2Fixture* fixture = candidate.entry.fixture;
    const solver2d::b2Body* body = fixture->GetBody();
    candidate.bodyPose = body->m_Pose;
    const solver2d::b2Vec2 centre = body->GetWorldCenter();
    const float angle = body->GetAngle();
    // The body stands still during the cast: its centre and angle are the same at both ends of the
    // motion.
    m_ImpactRequest.motionB = {body->m_Sweep.centerInBody, centre, centre, angle, angle, 0.0f};
    m_ImpactRequest.tLimit = 1.0f;
    m_ImpactRequest.proxyB.Set(fixture->GetShape(), candidate.entry.childIndex);
    solver2d::b2ImpactResult impact;
    solver2d::b2ComputeTimeOfImpact(&impact, m_ImpactRequest);
    switch (impact.state)
    {
    case solver2d::kImpactTouching:
        // A very early touch alone does not prove a start inside the collider, as the shape may
        // just rest against it. It is dropped only if the shapes also overlap at the start pose.
        if (!startInColliders && impact.t <= kStartImpactTime
            && solver2d::b2ShapesOverlap(m_CastShape, 0, fixture->GetShape(), candidate.entry.childIndex, m_StartPose,
                candidate.bodyPose))
            return false;
        break;
    case solver2d::kImpactOverlapped:
        if (!startInColliders)
            return false;
        break;
    default:
        return false;
    }
    const float t = impact.t;
    candidate.fraction = t;
    // A blend between the two ends: with t = 0.25, an origin of (0, 0) and an end of (8, 0), the
    // shape stands at (2, 0) and the distance is 2.
    candidate.impactPose = {(1.0f - t) * m_Origin + t * m_End, m_StartPose.rotation};
    candidate.distance = solver2d::Distance(candidate.impactPose.position, m_Origin);
    // A cast too long for float arithmetic can end nowhere finite: no impact (and no NaN for the
    // ordering to trip on).
    return std::isfinite(t) && std::isfinite(candidate.distance);
}

// Builds a temporary contact between the cast shape and the fixture at the moment of impact and
// reads point and normal from it. Returns false, leaving `hit` as it was, when there is no
// contact, no finite contact point or the normal filter refuses.
bool ShapeCastCollector2D::MakeHit(const ShapeCastCandidate2D& candidate, RaycastHit2D& hit)
{
    solver2d::b2Fixture* fixture = candidate.entry.fixture;
    solver2d::b2PairContact* contact =
        solver2d::b2PairContact::Make(&m_CastFixture, 0, fixture, candidate.entry.childIndex, &m_Pool);
    if (contact == nullptr)
        return false;
    // The contact may hold the two fixtures in either order, so the poses and the direction of the
    // normal have to follow the order it chose.
    const bool castIsA = contact->GetFixtureA() == &m_CastFixture;
    const solver2d::b2Pose& poseA = castIsA ? candidate.impactPose : candidate.bodyPose;
    const solver2d::b2Pose& poseB = castIsA ? candidate.bodyPose : candidate.impactPose;
    solver2d::b2ContactManifold manifold;
    contact->ComputeManifold(&manifold, poseA, poseB);
    bool made = false;
    if (manifold.pointCount > 0)
    {
        solver2d::b2WorldContactManifold world;
        solver2d::b2BuildWorldManifold(&world, manifold, poseA, contact->m_RadiusA, poseB, contact->m_RadiusB);
        // The world normal runs from A to B; the record's from the hit collider to the cast.
        const solver2d::b2Vec2 normal = castIsA ? -world.normal : world.normal;
        const int32_t points = manifold.pointCount > 1 ? 2 : 1;
        bool finite = std::isfinite(normal.x) && std::isfinite(normal.y);
        for (int32_t i = 0; i < points; ++i)
            finite = finite && std::isfinite(world.points[i].x) && std::isfinite(world.points[i].y);
        // The normal is tested per child: when one child is refused, Run can still report the same
        // collider through a later one.
        if (finite && m_Filter.AcceptsNormal(Physics2DQueries::ToEngine(normal)))
        {
            solver2d::b2Vec2 point = world.points[0];
            if (manifold.pointCount > 1)
            {
                // Two equally near points, as when a box lands flat, are reported by their
                // midpoint: contacts at x = 1 and x = 3 give x = 2. Otherwise the point with the
                // smaller separation wins.
                if (std::fabs(world.separations[0] - world.separations[1]) <= kEqualSeparation)
                    point = 0.5f * (world.points[0] + world.points[1]);
                else if (world.separations[1] < world.separations[0])
                    point = world.points[1];
            }
            hit.centre = Physics2DQueries::ToEngine(candidate.impactPose.position);
            hit.point = Physics2DQueries::ToEngine(point);
            hit.normal = Physics2DQueries::ToEngine(normal);
            hit.distance = candidate.distance;
            hit.fraction = candidate.fraction;
            hit.collider = Collider2D::FromFixture(fixture);
            made = true;
        }
    }
    // No points: discarding the contact then wakes no body (the cast fixture has none).
    contact->m_Manifold.pointCount = 0;
    // Reached on every path once a contact was made, so the contact always goes back to the pool
    // it came from.
    solver2d::b2PairContact::Discard(contact, &m_Pool);
    return made;
}

int32_t ShapeCastCollector2D::Run(const solver2d::b2PhysicsWorld& world)
{
    if (!m_Prepared)
        Prepare();
    m_Results.clear();
    m_Candidates.clear();
    world.QueryBoundsEntries(this, m_SweptBounds);

    const bool startInColliders = GetQueriesStartInColliders();
    size_t kept = 0;
    // Compacts in place: `kept` never passes the element being read, so nothing unread is
    // overwritten. If the second of three candidates misses, the third moves to index 1 and the
    // size becomes 2.
    for (ShapeCastCandidate2D& candidate : m_Candidates)
        if (MeasureImpact(candidate, startInColliders))
            m_Candidates[kept++] = candidate;
    m_Candidates.resize_uninitialized(kept);
    std::sort(m_Candidates.begin(), m_Candidates.end(),
        [](const ShapeCastCandidate2D& a, const ShapeCastCandidate2D& b) { return a.fraction < b.fraction; });

    // Candidates come in ascending fraction, so the first one that yields a hit is its collider's
    // earliest, and the results need no sort of their own.
    for (const ShapeCastCandidate2D& candidate : m_Candidates)
    {
        const Collider2D* collider = Collider2D::FromFixture(candidate.entry.fixture);
        // Checked before MakeHit, which spares building a contact for a collider that is already
        // listed.
        const bool listed = std::any_of(m_Results.begin(), m_Results.end(),
            [collider](const RaycastHit2D& hit) { return hit.collider == collider; });
        if (listed)
            continue;
        RaycastHit2D hit;
        if (MakeHit(candidate, hit))
            m_Results.push_back(hit);
    }
    return int32_t(m_Results.size());
}

// Passes an angle of 0, since turning a circle changes nothing.
CircleCastCollector2D::CircleCastCollector2D(float radius, const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody,
    dynamic_array<RaycastHit2D>& results)
    : ShapeCastCollector2D(origin, end, 0.0f, filter, ignoreCollider, ignoreBody, results)
{
    m_Circle.m_radius = radius;
}

BoxCastCollector2D::BoxCastCollector2D(const solver2d::b2Vec2& size, float angle, const solver2d::b2Vec2& origin,
    const solver2d::b2Vec2& end, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results)
    : ShapeCastCollector2D(origin, end, angle, filter, ignoreCollider, ignoreBody, results)
{
    // Takes half extents: a size of (4, 2) becomes 2 by 1. The angle is left to the cast pose.
    m_Box.SetRectangle(0.5f * size.x, 0.5f * size.y);
}

CapsuleCastCollector2D::CapsuleCastCollector2D(const solver2d::b2Vec2& size, int32_t capsuleDirection, float angle,
    const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results)
    : ShapeCastCollector2D(origin, end, angle, filter, ignoreCollider, ignoreBody, results)
{
    // Built around the origin with no rotation, because the base class already applies `angle`
    // through the pose; giving it here too would turn the capsule twice.
    OverlapCapsuleCollector2D::MakeCapsule(m_Capsule, size, capsuleDirection, {0.0f, 0.0f}, 0.0f);
}

// Keeps only the address of `shape`, which must live as long as the collector. `child` matters for
// chains alone.
ColliderCastCollector2D::ColliderCastCollector2D(const solver2d::b2Shape& shape, int32_t child, float angle,
    const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results)
    : ShapeCastCollector2D(origin, end, angle, filter, ignoreCollider, ignoreBody, results), m_Shape(&shape)
{
    // The base class always casts child 0, so the wanted piece of a chain is taken out as an edge
    // of its own. `m_Shape` then points into this very object, and a plain copy of the collector
    // would still point at the first one's edge.
    if (shape.m_type == solver2d::kShapeChain)
    {
        static_cast<const solver2d::b2ChainShape&>(shape).MakeChildEdge(&m_ChildEdge, child);
        m_Shape = &m_ChildEdge;
    }
}
