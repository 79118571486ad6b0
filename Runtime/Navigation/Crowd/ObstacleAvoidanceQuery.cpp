/*
 * Turns an agent's surroundings into circles, capsule segments and walls in a 2D frame centred on
 * it, then searches for the velocity with the lowest penalty. Reset comes first, because the Add
 * calls convert through the position and rotation it stores, and the shape calls also use its
 * radius and height. ComputeAvoidanceVelocity completes the capsule segments, copies its
 * parameters into members and scores candidates in shrinking passes; ScoreCandidate reads those
 * members. Local x and z serve as the 2D x and y, and a sampled result is rotated back to world
 * space.
 */
#include "Runtime/Navigation/Crowd/ObstacleAvoidanceQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"

namespace
{
// An agent this close to a wall's line touches it.
constexpr float kAvoidanceTouchDistanceSqr = 0.05f * 0.05f;
constexpr float kAvoidanceWallClearance = 0.025f;
constexpr float kAvoidancePi = 3.14159265358979323846f;

Vector2f AvoidanceFlat(const Vector3f& v)
{
    return Vector2f(v.x, v.z);
}

float PointSegmentDistanceSqr2D(const Vector2f& point, const Vector2f& start, const Vector2f& end, float& outT)
{
    const Vector2f d = end - start;
    const float lengthSqr = SqrMagnitude(d);
    // A segment of no length keeps outT at 0, so the distance is the one to its start.
    outT = 0.0f;
    if (lengthSqr > 0.0f)
        outT = std::clamp(Dot(point - start, d) / lengthSqr, 0.0f, 1.0f);
    return SqrMagnitude(start + d * outT - point);
}

// When the origin moving along a meets the disc of radius r at p: the entry and exit times of
// |t * a - p| = r; false when it never does (or barely moves relative to it).
bool SweepOriginAgainstDisc(const Vector2f& a, const Vector2f& p, float r, float& outEnter, float& outLeave)
{
    const float aa = SqrMagnitude(a);
    // The limit applies to the square, so a relative speed under 0.01 counts as no hit even when
    // the origin is already inside the disc.
    if (aa < 0.0001f)
        return false;
    // Squaring the equation gives a quadratic in t. With a = (1, 0), p = (3, 0) and r = 1, b is 3
    // and disc is 9 - 8 = 1, so the origin enters at 2 and leaves at 4.
    const float b = Dot(a, p);
    const float disc = b * b - (SqrMagnitude(p) - r * r) * aa;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    // A negative entry with a positive exit means the origin is inside now; two negative times
    // mean the disc lies behind the motion.
    outEnter = (b - root) / aa;
    outLeave = (b + root) / aa;
    return true;
}

// Overlapping already: the earlier the far side is left, the sooner the hit counts.
float AvoidanceOverlapTime(float t0, float t1)
{
    // Times of -0.2 and 0.8 give 0.5, while -0.8 and 0.2 give 8, so a velocity that gets out of
    // the overlap quickly is penalised less. Other entry times pass through unchanged, including
    // negative ones, which the caller rejects.
    return (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
}
} // namespace

void ObstacleAvoidanceQuery::Reset(const Vector3f& position, const Quaternionf& surfaceRotation, float radius,
    float height)
{
    // Clearing the counts is enough to empty the query; old array entries stay until they are
    // overwritten.
    m_CircleCount = 0;
    m_WallCount = 0;
    m_CapsuleCount = 0;
    m_SampleCount = 0;
    m_Position = position;
    m_Rotation = surfaceRotation;
    // The conjugate equals the inverse only for a unit quaternion, so surfaceRotation has to be
    // normalised.
    m_InverseRotation = Conjugate(surfaceRotation);
    m_Radius = radius;
    m_Height = height;
}

Vector3f ObstacleAvoidanceQuery::LocalPoint(const Vector3f& world) const
{
    return RotateVectorByQuat(m_InverseRotation, world - m_Position);
}

Vector3f ObstacleAvoidanceQuery::LocalDirection(const Vector3f& world) const
{
    return RotateVectorByQuat(m_InverseRotation, world);
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight)
{
    if (m_CircleCount >= kAvoidanceMaxCircles)
        return;
    AvoidanceCircle& circle = m_Circles[m_CircleCount++];
    circle.position = AvoidanceFlat(LocalPoint(position));
    circle.velocity = AvoidanceFlat(LocalDirection(velocity));
    circle.radius = radius;
    circle.weight = weight;
}

void ObstacleAvoidanceQuery::AddLocalCapsuleSegment(const Vector2f& start, const Vector2f& end,
    const Vector2f& velocity, float radius)
{
    if (m_CapsuleCount >= kAvoidanceMaxCapsuleSegments)
        return;
    AvoidanceCapsuleSegment& segment = m_Capsules[m_CapsuleCount++];
    // The slot may hold another agent's segment. Midpoint, direction and half length are filled in
    // later by ComputeAvoidanceVelocity.
    segment = AvoidanceCapsuleSegment{};
    segment.start = start;
    segment.end = end;
    segment.velocity = velocity;
    segment.radius = radius;
    segment.weight = 1.0f;
}

void ObstacleAvoidanceQuery::AddCapsuleObstacle(const Vector3f& centre, const Vector3f& size, const Vector3f& yAxis,
    const Vector3f& velocity)
{
    const Vector3f localCentre = LocalPoint(centre);
    const Vector3f localAxis = LocalDirection(yAxis);
    const Vector2f localVelocity = AvoidanceFlat(LocalDirection(velocity));
    Vector3f ends[2];
    float discRadius = 0.0f;
    const int count = SliceCapsule(ends, discRadius, localCentre, size, localAxis, 0.0f, m_Height);
    // The agent's radius is added to the disc's, so the agent itself can be swept as a point.
    for (int i = 0; i < count && m_CircleCount < kAvoidanceMaxCircles; ++i)
        m_Circles[m_CircleCount++] =
            AvoidanceCircle{AvoidanceFlat(ends[i]), localVelocity, m_Radius + discRadius, 1.0f};
    // Two discs cover only the ends of the slice; the segment covers the body between them.
    if (count == 2)
        AddLocalCapsuleSegment(AvoidanceFlat(ends[0]), AvoidanceFlat(ends[1]), localVelocity, m_Radius + discRadius);
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const Vector3f& centre, const Vector3f& size, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis, const Vector3f& velocity)
{
    Vector3f corners[8];
    BoxCorners(corners, LocalPoint(centre), size, LocalDirection(xAxis), LocalDirection(yAxis), LocalDirection(zAxis));
    const Vector2f localVelocity = AvoidanceFlat(LocalDirection(velocity));
    FootprintSegment moved[kMaxBoxFootprintPoints];
    Vector3f points[kMaxBoxFootprintPoints];
    const int count = BoxFootprintSegments(moved, points, corners, 0.0f, m_Height, m_Radius);
    // Fewer than three points enclose no area, so the box adds nothing for this agent.
    if (count < 3)
        return;
    // Edge i runs from point i - 1 to point i (cyclic); moved[j] is the edge from point j to j + 1.
    bool relevant[kMaxBoxFootprintPoints];
    for (int i = 0; i < count; ++i)
    {
        const int previous = (i + count - 1) % count;
        const Vector2f p0 = AvoidanceFlat(points[previous]);
        const Vector2f p1 = AvoidanceFlat(points[i]);
        float t = 0.0f;
        const float distanceSqr = PointSegmentDistanceSqr2D(Vector2f(0.0f, 0.0f), AvoidanceFlat(moved[previous].start),
            AvoidanceFlat(moved[previous].end), t);
        // Zero or negative when the agent is on the edge's line or to the left of its direction.
        // An edge from (1, 2) to (-1, 2) gives -4 and is kept; the reverse direction gives 4 and
        // is dropped unless it touches.
        const float facing = (p1.y - p0.y) * (-p0.x) - (p1.x - p0.x) * (-p0.y);
        relevant[i] = distanceSqr < kAvoidanceTouchDistanceSqr || facing <= 0.0f;
    }
    for (int i = 0; i < count; ++i)
    {
        const int previous = (i + count - 1) % count;
        const int next = (i + 1) % count;
        if (relevant[i])
            AddLocalCapsuleSegment(AvoidanceFlat(points[previous]), AvoidanceFlat(points[i]), localVelocity, m_Radius);
        // Corner i ends edge i and starts edge i + 1, so it needs a disc if either is kept.
        // Testing both here adds the corner once, not once per edge.
        if ((relevant[i] || relevant[next]) && m_CircleCount < kAvoidanceMaxCircles)
            m_Circles[m_CircleCount++] = AvoidanceCircle{AvoidanceFlat(points[i]), localVelocity, m_Radius, 1.0f};
    }
}

void ObstacleAvoidanceQuery::AddWall(const Vector3f& start, const Vector3f& end)
{
    Vector2f p = AvoidanceFlat(LocalPoint(start));
    Vector2f q = AvoidanceFlat(LocalPoint(end));
    float t = 0.0f;
    const float distanceSqr = PointSegmentDistanceSqr2D(Vector2f(0.0f, 0.0f), p, q, t);
    const Vector2f edge = q - p;
    // The sign is the reverse of the box edge test: a wall is kept when the agent is on its line
    // or to the right of start to end. From (-1, 2) to (1, 2) the value is 4, so that wall stays.
    if (distanceSqr >= kAvoidanceTouchDistanceSqr && (-p.x) * edge.y - (-p.y) * edge.x < 0.0f)
        return;
    if (distanceSqr < kAvoidanceTouchDistanceSqr)
    {
        const float length = Magnitude(edge);
        const Vector2f d = length > 0.00001f ? edge / length : Vector2f(0.0f, 0.0f);
        const Vector2f normal(-d.y, d.x);
        // The normal points from the agent's side towards the wall, and its dot product with q is
        // the signed distance to the wall's line. At 0.01 the push is 0.015, giving 0.025. A wall
        // of almost no length has a zero normal and stays where it is.
        const float push = std::max(0.0f, kAvoidanceWallClearance - Dot(normal, q));
        p += normal * push;
        q += normal * push;
    }
    if (m_WallCount < kAvoidanceMaxWalls)
        m_Walls[m_WallCount++] = AvoidanceWall{p, q, 0.5f};
}

float ObstacleAvoidanceQuery::ScoreCandidate(const Vector2f& candidate, const Vector2f& currentVelocity,
    const Vector2f& desiredVelocity) const
{
    // Starting at the horizon means later hits do not affect the score.
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const AvoidanceCircle& circle = m_Circles[i];
        // Weight 1 takes the other's velocity as it is. Weight 0.5 subtracts the average of both
        // velocities, so the agent takes on only part of the avoidance.
        const Vector2f a = candidate - (currentVelocity * (1.0f - circle.weight) + circle.velocity * circle.weight);
        float enter = 0.0f;
        float leave = 0.0f;
        if (!SweepOriginAgainstDisc(a, circle.position, circle.radius, enter, leave))
            continue;
        const float t0 = AvoidanceOverlapTime(enter, leave);
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        const AvoidanceCapsuleSegment& segment = m_Capsules[i];
        const Vector2f a = candidate - (currentVelocity * (1.0f - segment.weight) + segment.velocity * segment.weight);
        float t0 = 0.0f;
        float t1 = 0.0f;
        if (segment.halfLength >= 0.000001f)
        {
            // The segment is swept as a rectangle, half length along its direction and radius
            // across it, by intersecting the time spans in which the origin is between each pair
            // of sides.
            const Vector2f axes[2] = {segment.direction, Vector2f(-segment.direction.y, segment.direction.x)};
            const float halfSizes[2] = {segment.halfLength, segment.radius};
            float low = -FLT_MAX;
            float high = FLT_MAX;
            bool anyAxis = false;
            for (int k = 0; k < 2; ++k)
            {
                const float rate = Dot(a, axes[k]);
                if (std::fabs(rate) <= 0.000001f)
                    continue;
                anyAxis = true;
                const float offset = Dot(segment.midpoint, axes[k]);
                float enter = (offset - halfSizes[k]) / rate;
                float leave = (offset + halfSizes[k]) / rate;
                // A negative rate reaches the far side first, so the times are swapped to keep
                // enter the smaller.
                if (enter > leave)
                    std::swap(enter, leave);
                low = std::max(low, enter);
                high = std::min(high, leave);
            }
            // The latest entry falling after the earliest exit means the two spans never overlap,
            // so the rectangle is missed.
            if (!anyAxis || low > high)
                continue;
            t0 = low;
            t1 = high;
        }
        else if (!SweepOriginAgainstDisc(a, segment.midpoint, segment.radius, t0, t1))
            continue;
        t0 = AvoidanceOverlapTime(t0, t1);
        float s = 0.0f;
        PointSegmentDistanceSqr2D(a * t0, segment.start, segment.end, s);
        // Hits near the middle of a long side count sooner than those at its ends.
        const float middle = 1.0f - 2.0f * s;
        // The factor is 0.5 at the middle (s = 0.5) and 1 at either end, so a middle hit at time 2
        // counts as 1.
        t0 *= middle * middle * 0.5f + 0.5f;
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const AvoidanceWall& wall = m_Walls[i];
        const Vector2f e = wall.end - wall.start;
        const float den = candidate.y * e.x - candidate.x * e.y;
        float time = FLT_MAX;
        if (std::fabs(den) >= 0.000001f)
        {
            // Here t is the time along the candidate and s the position along the wall. For a wall
            // from (-1, 2) to (1, 2) and candidate (0, 1), den is 2, t is 2 and s is 0.5.
            const float t = (e.y * (-wall.start.x) - e.x * (-wall.start.y)) / den;
            const float s = ((-wall.start.x) * candidate.y - (-wall.start.y) * candidate.x) / den;
            if (t >= 0.0f && s >= 0.0f && s <= 1.0f)
                time = t;
        }
        // AddWall sets the divisor to 0.5, so a wall hit at 2 counts as 4 and weighs less than a
        // disc hit at the same time. A miss stays huge and leaves tmin alone.
        tmin = std::min(tmin, time / wall.timeDivisor);
    }
    // The 0.1 keeps the first term finite at an immediate hit. With a timeToImpactWeight of 2, a
    // hit at time 0 costs 20, one at half the horizon about 3.3, and a clear path about 1.8.
    // Dividing by the maximum speed makes the other two terms independent of the agent's speed
    // scale.
    return m_Params.timeToImpactWeight / (tmin * m_InverseHorizon + 0.1f) +
           m_Params.currentVelocityWeight * Magnitude(candidate - currentVelocity) * m_InverseMaxSpeed +
           m_Params.desiredVelocityWeight * Magnitude(candidate - desiredVelocity) * m_InverseMaxSpeed;
}

Vector3f ObstacleAvoidanceQuery::ComputeAvoidanceVelocity(float maxSpeed, float horizon, const Vector3f& velocity,
    const Vector3f& desiredVelocity, const ObstacleAvoidanceParams& params)
{
    m_SampleCount = 0;
    // Capsule segments need no test here: both shape calls add a circle along with a segment
    // unless the circles are already full, so a segment implies at least one circle.
    if (horizon < 0.00001f || (m_CircleCount == 0 && m_WallCount == 0))
        return desiredVelocity;
    if (maxSpeed < 0.00001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // Must run before scoring, which uses the half length to choose between the rectangle sweep
    // and the disc sweep.
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        AvoidanceCapsuleSegment& segment = m_Capsules[i];
        const Vector2f d = segment.end - segment.start;
        const float length = Magnitude(d);
        segment.midpoint = (segment.start + segment.end) * 0.5f;
        if (length < 0.000001f)
        {
            segment.halfLength = 0.0f;
            segment.direction = Vector2f(0.0f, 0.0f);
        }
        else
        {
            segment.halfLength = 0.5f * length;
            segment.direction = d / length;
        }
    }
    m_Params = params;
    m_Horizon = horizon;
    m_InverseMaxSpeed = 1.0f / maxSpeed;
    m_InverseHorizon = 1.0f / horizon;

    const Vector2f cv = AvoidanceFlat(LocalDirection(velocity));
    const Vector2f dv = AvoidanceFlat(LocalDirection(desiredVelocity));

    Vector2f pattern[kAvoidanceMaxPatternPoints];
    int patternCount = 0;
    pattern[patternCount++] = Vector2f(0.0f, 0.0f);
    // These clamps bound the pattern at 1 + 3 * 7 = 22 points, the size of the array, and keep the
    // divisions below from dividing by zero.
    const int divisions = std::clamp(int(params.adaptiveDivisions), 1, 7);
    const int rings = std::clamp(int(params.adaptiveRings), 1, 3);
    const float heading = std::atan2(dv.y, dv.x);
    const float step = 2.0f * kAvoidancePi / float(divisions);
    for (int ring = 0; ring < rings; ++ring)
    {
        // Three rings get radii 1, 2/3 and 1/3, outermost first. Odd rings are turned by half a
        // step, so their points fall between those of their neighbours.
        const float ringRadius = float(rings - ring) / float(rings);
        const float offset = (ring & 1) != 0 ? 0.5f * step : 0.0f;
        for (int j = 0; j < divisions; ++j)
        {
            const float angle = heading + float(j) * step + offset;
            pattern[patternCount++] = Vector2f(std::cos(angle) * ringRadius, std::sin(angle) * ringRadius);
        }
    }

    // Biased towards the desired velocity and nudged to one side, so agents meeting head on pass
    // on the same side.
    const float bias = params.velocityBias;
    // For a desired velocity of (1, 0) and a bias of 0.7 the centre is (0.7, -0.04).
    Vector2f centre(bias * dv.x + 0.04f * dv.y, bias * dv.y - 0.04f * dv.x);
    float centreRadius = (1.0f - bias) * maxSpeed;
    const float limitSqr = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    for (int pass = 0; pass < int(params.adaptiveDepth); ++pass)
    {
        Vector2f best = centre;
        float bestPenalty = FLT_MAX;
        for (int m = 0; m < patternCount; ++m)
        {
            // The first pass tries the exact desired velocity in place of its centre. Being scored
            // first, it also wins ties, because a later candidate must be strictly better.
            const Vector2f candidate = (pass == 0 && m == 0) ? dv : centre + pattern[m] * centreRadius;
            // The 0.001 margin keeps rounding from rejecting candidates at exactly full speed. If
            // a pass rejects every candidate, best remains the centre.
            if (SqrMagnitude(candidate) > limitSqr)
                continue;
            ++m_SampleCount;
            const float penalty = ScoreCandidate(candidate, cv, dv);
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best = candidate;
            }
        }
        centre = best;
        // With a maximum speed of 2 and a bias of 0.7, the passes search radii of 0.6, 0.3 and
        // 0.15, each around the previous winner.
        centreRadius *= 0.5f;
    }
    return RotateVectorByQuat(m_Rotation, Vector3f(centre.x, 0.0f, centre.y));
}
