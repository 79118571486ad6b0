#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Tests/ParticlesGame/Oracle/ParticlesGameCollision2D.h"
#include "Tests/ParticlesGame/Oracle/ParticlesGameNoise.h"

namespace
{
constexpr double kPositionTolerance = 1e-4;
constexpr double kSizeTolerance = 1e-5;

struct Differences
{
    std::string text;

    void Near(const char* what, double actual, double expected, double tolerance)
    {
        if (!(std::fabs(actual - expected) <= tolerance))
            Add(what, actual, expected);
    }
    void Within(const char* what, double actual, double low, double high, double tolerance)
    {
        if (!(actual >= low - tolerance && actual <= high + tolerance))
        {
            char line[160];
            std::snprintf(line, sizeof(line), "%s %.9g outside [%.9g, %.9g]; ", what, actual, low, high);
            text += line;
        }
    }
    void AddWord(const char* what, uint32_t actual, uint32_t expected)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "%s %u, expected %u; ", what, unsigned(actual), unsigned(expected));
        text += line;
    }
    void Add(const char* what, double actual, double expected)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "%s %.9g, expected %.9g; ", what, actual, expected);
        text += line;
    }
};

// The gradient of the colour by speed runs from black to white: the byte of a time t is t x 255
// (the time is the speed's place in the range, clamped to [0, 1]).
int ColorBySpeedByte(const ParticlesGameSystem& system, double speed)
{
    const double t = std::clamp((speed - system.speedRange[0]) / (double(system.speedRange[1]) - system.speedRange[0]), 0.0, 1.0);
    return int(std::lround(t * 255.0));
}
} // namespace

namespace
{
struct Rand
{
    uint32_t x, y, z, w;

    explicit Rand(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t GetUInt()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float GetFloat()
    {
        // The float nearest 1/8388607, so that the largest raw value gives exactly 1.
        return float(GetUInt() & 0x7FFFFFu) * 1.1920930e-7f;
    }
};

struct ShapeStream
{
    Rand lanes[4];

    explicit ShapeStream(uint32_t seed) : lanes{Rand(seed), Rand(seed + 367u), Rand(seed + 734u), Rand(seed + 1101u)} {}
    void Draw(float out[4])
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = lanes[lane].GetFloat();
    }
    void DrawWords(uint32_t out[4])
    {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = lanes[lane].GetUInt();
    }
};

// The skinned mesh's triangles (each its three corners) from the largest area down; the areas
// are of the mesh's own vertices, half the length of the cross product of the two edges from the
// first corner.
std::vector<int32_t> TrianglesByArea(const ParticlesGameSystem& system)
{
    std::vector<std::pair<float, size_t>> areas;
    for (size_t t = 0; t + 2 < system.skinTriangles.size(); t += 3)
    {
        const float* p0 = system.skinVertices[size_t(system.skinTriangles[t])].position;
        const float* p1 = system.skinVertices[size_t(system.skinTriangles[t + 1])].position;
        const float* p2 = system.skinVertices[size_t(system.skinTriangles[t + 2])].position;
        const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        areas.emplace_back(0.5f * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), t);
    }
    std::stable_sort(areas.begin(), areas.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
    std::vector<int32_t> sorted;
    for (const auto& area : areas)
    {
        for (size_t corner = 0; corner < 3; ++corner)
            sorted.push_back(system.skinTriangles[area.second + corner]);
    }
    return sorted;
}

// A vertex of the skinned mesh for one lane: a triangle and a corner of it, each the lane's word
// modulo their count, the point its baked place and the direction its baked normal.
void PlaceOnSkin(const ParticlesGameSystem& system, const std::vector<int32_t>& triangles, const uint32_t words[2][4], int lane,
    ParticlesGameOracleParticle& particle)
{
    const uint32_t triangle = words[0][lane] % uint32_t(triangles.size() / 3);
    const uint32_t corner = words[1][lane] % 3u;
    const ParticlesGameSkinVertex& vertex = system.skinBaked[size_t(triangles[size_t(triangle * 3 + corner)])];
    double length = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        particle.start[k] = vertex.position[k];
        length += double(vertex.normal[k]) * vertex.normal[k];
    }
    length = std::sqrt(length);
    for (int k = 0; k < 3; ++k)
        particle.direction[k] = length > 1e-15 ? vertex.normal[k] / length : (k == 0 ? 1.0 : 0.0);
}

// The shape's point and direction for one lane of the draws, in the shape's frame scaled by the
// shape's scale (the box's size).
void PlaceOnShape(const ParticlesGameSystem& system, const float u[3][4], int lane, ParticlesGameOracleParticle& particle)
{
    const double pi = 3.14159265358979323846;
    switch (system.shape)
    {
    case ParticlesGameShape::kSkinnedMesh:
        break;
    case ParticlesGameShape::kCircle:
    {
        // The whole arc at random, then the radius: with no thickness every point is on the rim,
        // leaving outwards.
        const double theta = (1.0 - u[0][lane]) * 2.0 * pi;
        const double r = u[1][lane] * std::max(double(system.radius), 0.01) + (1.0 - u[1][lane]) * system.radius;
        particle.start[0] = r * std::cos(theta);
        particle.start[1] = r * std::sin(theta);
        particle.direction[0] = std::cos(theta);
        particle.direction[1] = std::sin(theta);
        break;
    }
    case ParticlesGameShape::kBox:
        particle.start[0] = (0.5 - u[2][lane]) * system.boxScale[0];
        particle.start[1] = (0.5 - u[1][lane]) * system.boxScale[1];
        particle.start[2] = (0.5 - u[0][lane]) * system.boxScale[2];
        particle.direction[2] = 1.0;
        break;
    case ParticlesGameShape::kCone:
    {
        // The whole arc at random, then the disc's radius: with no thickness every point is on
        // the rim.
        const double theta = (1.0 - u[0][lane]) * 2.0 * pi;
        const double rho = std::sqrt(u[1][lane] * 1.0 + (1.0 - u[1][lane]));
        const double angle = system.coneAngle / 360.0 * 2.0 * pi;
        const double c[2] = {rho * std::cos(theta), rho * std::sin(theta)};
        particle.start[0] = system.radius * c[0];
        particle.start[1] = system.radius * c[1];
        const double d[3] = {c[0] * std::sin(angle), c[1] * std::sin(angle), std::cos(angle)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k)
            particle.direction[k] = d[k] / length;
        break;
    }
    case ParticlesGameShape::kLine:
        particle.start[0] = 2.0 * (1.0 - u[0][lane]) * system.radius - system.radius;
        particle.direction[1] = 1.0;
        break;
    case ParticlesGameShape::kSphere:
    {
        // No thickness: the cube of the radius is drawn between 1 and 1, so every point is on
        // the surface; the third draw is taken all the same.
        const double z = 1.0 - 2.0 * u[0][lane];
        const double phi = (1.0 - u[1][lane]) * 2.0 * pi;
        const double ring = std::sqrt(std::max(0.0, 1.0 - z * z));
        const double point[3] = {std::cos(phi) * ring, std::sin(phi) * ring, z};
        for (int k = 0; k < 3; ++k)
        {
            particle.start[k] = system.radius * point[k];
            particle.direction[k] = point[k];
        }
        break;
    }
    }
}

int ShapeDraws(ParticlesGameShape shape)
{
    switch (shape)
    {
    case ParticlesGameShape::kLine:
        return 1;
    case ParticlesGameShape::kCone:
    case ParticlesGameShape::kCircle:
        return 2;
    default:
        return 3;
    }
}
} // namespace

namespace
{
bool Dead(const ParticlesGameOracleParticle& particle)
{
    return !(particle.agePercent <= 100.0f);
}

// The step's dead leave the storage: with a death sub-emitter from the last particle back, each
// replaced by the last one left; otherwise a group of four at a time, each group's dead from its
// end, the group looked at again while it loses any.
void RemoveDead(const ParticlesGameSystem& system, ParticlesGameOracleRun& run, int stepNumber)
{
    std::vector<ParticlesGameOracleParticle>& p = run.particles;
    const bool fired = system.deathChildren;
    size_t count = p.size();
    const auto remove = [&](size_t i) {
        run.deaths.push_back(ParticlesGameOracleDeath{p[i], stepNumber});
        --count;
        p[i] = p[count];
    };
    if (fired)
    {
        for (size_t i = count; i-- > 0;)
        {
            if (Dead(p[i]))
                remove(i);
        }
    }
    else
    {
        size_t group = 0;
        while (group < count)
        {
            bool any = false;
            const size_t end = std::min(group + 4, count);
            for (size_t i = end; i-- > group;)
            {
                if (i >= count || !Dead(p[i]))
                    continue;
                remove(i);
                any = true;
            }
            if (!any)
                group += 4;
        }
    }
    p.resize(count);
}
} // namespace

ParticlesGameOracleRun ParticlesGameSimulate(const ParticlesGameSystem& system, int steps, float step, const ParticlesGameSystem* parent)
{
    ParticlesGameOracleRun run;
    if (parent != nullptr)
    {
        // The parent's dead, each leaving a burst where it died.
        const ParticlesGameOracleRun parentRun = ParticlesGameSimulate(*parent, steps, step);
        run.time = parentRun.time;
        for (const ParticlesGameOracleDeath& death : parentRun.deaths)
        {
            const ParticlesGameParticle dead = ParticlesGameExpectedParticle(*parent, death.particle);
            for (int b = 0; b < system.burst; ++b)
            {
                ParticlesGameOracleParticle particle;
                particle.inverseLifetime = 1.0f / system.lifetime;
                for (int s = death.step; s < steps; ++s)
                {
                    particle.age += step;
                    particle.agePercent += particle.inverseLifetime * step * 100.0f;
                }
                for (int k = 0; k < 3; ++k)
                    particle.start[k] = dead.position[k] + double(parent->position[k]) - double(system.position[k]);
                run.particles.push_back(particle);
            }
        }
        return run;
    }
    ShapeStream shape(system.seed);
    // The start values' own stream, seeded as the shape's.
    ShapeStream start(system.seed);
    const bool skinned = system.shape == ParticlesGameShape::kSkinnedMesh;
    const std::vector<int32_t> triangles = skinned ? TrianglesByArea(system) : std::vector<int32_t>();
    float carry = 0.0f;
    for (int i = 0; i < steps; ++i)
    {
        const float t0 = run.time;
        const float t1 = t0 + step;
        run.time = t1;
        for (ParticlesGameOracleParticle& particle : run.particles)
        {
            particle.age += step;
            ++particle.steps;
            const float percent = particle.agePercent + particle.inverseLifetime * step * 100.0f;
            particle.agePercent = std::min(percent, 100.00001f);
        }
        RemoveDead(system, run, i + 1);
        const float amount = system.rate * (t1 - t0);
        carry += amount;
        const uint64_t emitted = uint64_t(carry);
        carry -= float(emitted);
        const float spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
        float u[3][4] = {};
        uint32_t words[2][4] = {};
        uint32_t seeds[4] = {};
        for (uint64_t k = 0; k < emitted; ++k)
        {
            if (k % 4 == 0)
            {
                float unused[4];
                start.Draw(unused);
                start.DrawWords(seeds);
                for (int draw = 0; draw < 3; ++draw)
                    start.Draw(unused);
            }
            if (k % 4 == 0 && skinned)
            {
                shape.DrawWords(words[0]);
                shape.DrawWords(words[1]);
            }
            else if (k % 4 == 0)
            {
                for (int draw = 0; draw < ShapeDraws(system.shape); ++draw)
                    shape.Draw(u[draw]);
            }
            ParticlesGameOracleParticle particle;
            particle.age = std::clamp((float(k) + carry) * spacing, 0.0f, 1.0f) * step;
            particle.birthAge = particle.age;
            particle.bornStep = i + 1;
            particle.step = step;
            particle.inverseLifetime = 1.0f / system.lifetime;
            particle.agePercent = 100.0f * particle.age * particle.inverseLifetime;
            particle.seed = seeds[k % 4];
            particle.seedKnown = true;
            if (skinned)
                PlaceOnSkin(system, triangles, words, int(k % 4), particle);
            else
                PlaceOnShape(system, u, int(k % 4), particle);
            run.particles.push_back(particle);
        }
    }
    return run;
}

namespace
{
double PointBoxDistanceSquared(const double point[3], const double low[3], const double high[3])
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double outside = std::max({low[k] - point[k], 0.0, point[k] - high[k]});
        sum += outside * outside;
    }
    return sum;
}

// The distance from a segment to a box is convex along the segment: a ternary search finds its
// least value far below any particle's size.
bool SweptSphereTouchesBox(const double from[3], const double to[3], double radius, const double low[3], const double high[3])
{
    const auto at = [&](double t) {
        const double point[3] = {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t};
        return PointBoxDistanceSquared(point, low, high);
    };
    double a = 0.0, b = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        if (at(m1) < at(m2))
            b = m2;
        else
            a = m1;
    }
    const double least = std::min({at(0.0), at(1.0), at(0.5 * (a + b))});
    return least <= radius * radius;
}

// How far along the unit `direction` from `start` a sphere of `radius` first touches the box,
// within `reach`, and the box's normal there (from the box's nearest point to the sphere's
// centre); false when it never does, or when it touches it already at the start.
bool FirstTouchOfSweptSphere(const double start[3], const double direction[3], double reach, double radius, const double low[3],
    const double high[3], double& distance, double normal[3])
{
    const auto place = [&](double s, double point[3]) {
        for (int k = 0; k < 3; ++k)
            point[k] = start[k] + direction[k] * s;
    };
    const auto gap = [&](double s) {
        double point[3];
        place(s, point);
        return std::sqrt(PointBoxDistanceSquared(point, low, high));
    };
    if (gap(0.0) <= radius)
        return false;
    // The gap is convex along the line: its least value within reach, then the first place
    // before it where the gap closes to the radius.
    double a = 0.0, b = reach;
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
        if (gap(m1) < gap(m2))
            b = m2;
        else
            a = m1;
    }
    double least = 0.5 * (a + b);
    if (gap(reach) < gap(least))
        least = reach;
    if (gap(least) > radius)
        return false;
    double open = 0.0, closed = least;
    for (int i = 0; i < 200; ++i)
    {
        const double m = 0.5 * (open + closed);
        (gap(m) > radius ? open : closed) = m;
    }
    distance = closed;
    double centre[3];
    place(distance, centre);
    double length = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        normal[k] = centre[k] - std::clamp(centre[k], low[k], high[k]);
        length += normal[k] * normal[k];
    }
    length = std::sqrt(length);
    for (int k = 0; k < 3; ++k)
        normal[k] /= length;
    return true;
}

// Where a sphere of `radius` swept from `start` along the unit `direction` first touches the
// sphere at `centre` of `other`, within `reach`, and the normal there (from that sphere's centre
// to the swept one's); false when it never does, or when it touches it already at the start.
bool FirstTouchOfSweptSphereOnSphere(const double start[3], const double direction[3], double reach, double radius, const double centre[3],
    double other, double& distance, double normal[3])
{
    double from[3];
    for (int k = 0; k < 3; ++k)
        from[k] = start[k] - centre[k];
    const double sum = radius + other;
    const double b = from[0] * direction[0] + from[1] * direction[1] + from[2] * direction[2];
    const double c = from[0] * from[0] + from[1] * from[1] + from[2] * from[2] - sum * sum;
    const double discriminant = b * b - c;
    if (c <= 0.0 || discriminant < 0.0)
        return false;
    distance = -b - std::sqrt(discriminant);
    if (distance < 0.0 || distance > reach)
        return false;
    for (int k = 0; k < 3; ++k)
        normal[k] = (from[k] + direction[k] * distance) / sum;
    return true;
}

// How deep a sphere of `radius` at `start` already lies in the box or the sphere, and the way out
// (from the shape towards the sphere's centre); false when it does not. A centre inside the box
// is not handled: the game's particles never get there.
bool OverlapOfSphere(const double start[3], double radius, const double low[3], const double high[3], double& depth, double out[3])
{
    const double gap = std::sqrt(PointBoxDistanceSquared(start, low, high));
    if (!(gap < radius) || !(gap > 0.0))
        return false;
    depth = gap - radius;
    for (int k = 0; k < 3; ++k)
        out[k] = (start[k] - std::clamp(start[k], low[k], high[k])) / gap;
    return true;
}

bool OverlapOfSphereOnSphere(const double start[3], double radius, const double centre[3], double other, double& depth, double out[3])
{
    double from[3];
    for (int k = 0; k < 3; ++k)
        from[k] = start[k] - centre[k];
    const double gap = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    if (!(gap < radius + other) || !(gap > 0.0))
        return false;
    depth = gap - radius - other;
    for (int k = 0; k < 3; ++k)
        out[k] = from[k] / gap;
    return true;
}

// The falling sphere's centre in the emitter's space after `physicsSteps` fixed steps from rest:
// each step adds the gravity's share to its speed, then moves it by that speed.
void FallingSphereCentre(const ParticlesGameSystem& system, int physicsSteps, double centre[3])
{
    const double dt = kParticlesGameFixedStep;
    const double fallen = double(system.worldGravity) * dt * dt * 0.5 * double(physicsSteps) * double(physicsSteps + 1);
    for (int k = 0; k < 3; ++k)
        centre[k] = double(system.worldSphereStart[k]) - system.position[k] + (k == 1 ? fallen : 0.0);
}

// One step of a world-colliding particle: after it moved from `before` to `place` with the
// motion `motion` (its velocity and its animated velocity), its sphere is swept from where it
// was along the step against the system's box and its falling sphere, where the physics has put
// it after `physicsSteps` steps. The sweep is of a sphere 0.849 of the radius, started 0.151 of
// the radius further back along the motion, so that a sphere already touching still meets the
// surface; the nearest touch counts. A sweep that starts inside a shape is pushed out of it along
// the way out, to where the whole sphere touches it. At a touch the rest of the step past the
// contact is turned back off the surface by the bounce, and so is the motion; the particle's own
// velocity is what is left of it without the animated velocity. Answers what the particle hit.
ParticlesGameCollider CollideWithWorld(const ParticlesGameSystem& system, int physicsSteps, double radius, const double before[3], const double motion[3],
    const double animated[3], double dt, double place[3], double velocity[3])
{
    double low[3], high[3], start[3], ball[3];
    for (int k = 0; k < 3; ++k)
    {
        // The box in the emitter's space (the emitter is not turned).
        low[k] = double(system.worldBoxCentre[k]) - 0.5 * system.worldBoxSize[k] - system.position[k];
        high[k] = double(system.worldBoxCentre[k]) + 0.5 * system.worldBoxSize[k] - system.position[k];
        start[k] = before[k];
    }
    FallingSphereCentre(system, physicsSteps, ball);
    const bool sphere = system.worldSphereRadius > 0.0f;
    const double length = std::sqrt(motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2]) * dt;
    const double unit[3] = {length > 1e-6 ? motion[0] * dt / length : 0.0, length > 1e-6 ? motion[1] * dt / length : 0.0,
        length > 1e-6 ? motion[2] * dt / length : 0.0};
    const double skin = 0.151 * radius;
    const double swept = std::max(1e-6, radius - skin);
    double contact[3], n[3], depth = 0.0;
    ParticlesGameCollider hit = ParticlesGameCollider::kNone;
    if (OverlapOfSphere(start, swept, low, high, depth, n))
        hit = ParticlesGameCollider::kBox;
    else if (sphere && OverlapOfSphereOnSphere(start, swept, ball, system.worldSphereRadius, depth, n))
        hit = ParticlesGameCollider::kSphere;
    if (hit != ParticlesGameCollider::kNone)
    {
        for (int k = 0; k < 3; ++k)
            contact[k] = start[k] + n[k] * (skin - depth);
    }
    else
    {
        double distance = 0.0, onSphere = 0.0, sphereNormal[3];
        if (FirstTouchOfSweptSphere(start, unit, length + skin, swept, low, high, distance, n))
            hit = ParticlesGameCollider::kBox;
        if (sphere && FirstTouchOfSweptSphereOnSphere(start, unit, length + skin, swept, ball, system.worldSphereRadius, onSphere, sphereNormal) &&
            (hit == ParticlesGameCollider::kNone || onSphere < distance))
        {
            hit = ParticlesGameCollider::kSphere;
            distance = onSphere;
            for (int k = 0; k < 3; ++k)
                n[k] = sphereNormal[k];
        }
        if (hit == ParticlesGameCollider::kNone)
            return hit;
        for (int k = 0; k < 3; ++k)
            contact[k] = start[k] + unit[k] * (distance - skin);
    }
    double d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = place[k] - contact[k];
    const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    const double vn = motion[0] * n[0] + motion[1] * n[1] + motion[2] * n[2];
    for (int k = 0; k < 3; ++k)
    {
        place[k] = contact[k] + (d[k] - dn * n[k]) - system.worldBounce * dn * n[k];
        velocity[k] = (motion[k] - vn * n[k]) - system.worldBounce * vn * n[k] - animated[k];
    }
    return hit;
}

} // namespace

std::vector<ParticlesGameTriggerCall> ParticlesGameTriggerCalls(const ParticlesGameSystem& system, int steps, float step)
{
    std::vector<ParticlesGameTriggerCall> calls;
    if (!(system.triggerSize[0] > 0.0f))
        return calls;
    double low[3], high[3];
    for (int k = 0; k < 3; ++k)
    {
        low[k] = double(system.triggerCentre[k]) - 0.5 * system.triggerSize[k];
        high[k] = double(system.triggerCentre[k]) + 0.5 * system.triggerSize[k];
    }
    std::vector<bool> inside;
    for (int s = 1; s <= steps; ++s)
    {
        const ParticlesGameOracleRun run = ParticlesGameSimulate(system, s, step);
        inside.resize(run.particles.size(), false);
        ParticlesGameTriggerCall call;
        call.call = s;
        for (size_t i = 0; i < run.particles.size(); ++i)
        {
            const ParticlesGameParticle particle = ParticlesGameExpectedParticle(system, run.particles[i]);
            double now[3], before[3];
            for (int k = 0; k < 3; ++k)
            {
                now[k] = particle.position[k] + system.position[k];
                const double animated = system.overLifetime ? system.lifetimeVelocity[k] : 0.0;
                before[k] = now[k] - (particle.velocity[k] + animated) * step;
            }
            const bool in = SweptSphereTouchesBox(before, now, 0.5 * particle.size, low, high);
            call.entered += in && !inside[i] ? 1 : 0;
            call.left += !in && inside[i] ? 1 : 0;
            inside[i] = in;
        }
        if (call.entered + call.left > 0)
            calls.push_back(call);
    }
    return calls;
}

std::vector<std::vector<ParticlesGameTrailPoint>> ParticlesGameTrails(const ParticlesGameSystem& system, int steps, float step)
{
    std::vector<std::vector<ParticlesGameTrailPoint>> trails;
    if (!system.trails)
        return trails;
    const float d2 = system.trailMinVertexDistance * system.trailMinVertexDistance;
    // The lifetime factor divided by the particle's inverse start lifetime, as the module keeps it.
    const float trailLifetime = system.trailLifetime / (1.0f / system.lifetime);
    for (int s = 1; s <= steps; ++s)
    {
        const ParticlesGameOracleRun run = ParticlesGameSimulate(system, s, step);
        const float clock = run.time;
        // The trails are recorded before the step's emission: a particle's first point is its
        // place one step after its birth.
        const size_t before = trails.size();
        trails.resize(run.particles.size());
        for (size_t i = 0; i < before; ++i)
        {
            std::vector<ParticlesGameTrailPoint>& trail = trails[i];
            while (!trail.empty() && clock > trail.front().time + trailLifetime)
                trail.erase(trail.begin());
            const ParticlesGameParticle particle = ParticlesGameExpectedParticle(system, run.particles[i]);
            ParticlesGameTrailPoint point;
            float far = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                point.position[k] = float(particle.position[k]);
                if (!trail.empty())
                {
                    const float delta = float(point.position[k]) - float(trail.back().position[k]);
                    far += delta * delta;
                }
            }
            if (!trail.empty() && !(far > d2))
                continue;
            point.time = clock;
            trail.push_back(point);
        }
    }
    return trails;
}

std::vector<ParticlesGameCollisionCount> ParticlesGameCollisionCounts(const ParticlesGameSystem& system, int steps, float step)
{
    std::vector<ParticlesGameCollisionCount> counts;
    if (!(system.worldBoxSize[0] > 0.0f) && !(system.box2DSize[0] > 0.0f))
        return counts;
    // Every particle of the run, living or dead, with the step it was born in.
    const ParticlesGameOracleRun run = ParticlesGameSimulate(system, steps, step);
    std::vector<int> events[4] = {std::vector<int>(size_t(steps) + 1, 0), std::vector<int>(size_t(steps) + 1, 0),
        std::vector<int>(size_t(steps) + 1, 0), std::vector<int>(size_t(steps) + 1, 0)};
    const auto count = [&](const ParticlesGameOracleParticle& particle) {
        std::vector<ParticlesGameCollisionCount> hits;
        ParticlesGameExpectedParticle(system, particle, &hits);
        for (const ParticlesGameCollisionCount& hit : hits)
            ++events[int(hit.collider) - 1][size_t(particle.bornStep + hit.step)];
    };
    for (const ParticlesGameOracleParticle& particle : run.particles)
        count(particle);
    for (const ParticlesGameOracleDeath& death : run.deaths)
        count(death.particle);
    for (int s = 1; s <= steps; ++s)
    {
        for (int shape = 0; shape < 4; ++shape)
        {
            if (events[shape][size_t(s)] > 0)
                counts.push_back(ParticlesGameCollisionCount{s, events[shape][size_t(s)], ParticlesGameCollider(shape + 1)});
        }
    }
    return counts;
}

ParticlesGameParticle ParticlesGameExpectedParticle(
    const ParticlesGameSystem& system, const ParticlesGameOracleParticle& expected, std::vector<ParticlesGameCollisionCount>* collisions)
{
    ParticlesGameParticle particle;
    const double age = expected.age;
    particle.age = age;
    particle.seed = expected.seed;
    particle.size = system.size * (system.overLifetime ? system.lifetimeSize : 1.0f);
    // New particles live their extra age through the same update as the others, and with
    // dampen 1 the limit removes the whole excess in any step longer than 0: only a particle born
    // at the very end of its step (no extra age, not yet stepped) still flies at its start speed.
    const bool limited = system.dampen >= 1.0f && system.limit < system.speed && age > 0.0;
    const double speed = limited ? system.limit : system.speed;
    // The velocity over lifetime is the particle's animated velocity: it moves the particle but
    // is not part of its own velocity.
    for (int k = 0; k < 3; ++k)
    {
        const double animated = system.overLifetime ? system.lifetimeVelocity[k] : 0.0;
        particle.velocity[k] = speed * expected.direction[k];
        particle.position[k] = expected.start[k] + (speed * expected.direction[k] + animated) * age;
    }
    if (system.noiseOctaves > 0 || system.worldBoxSize[0] > 0.0f || system.box2DSize[0] > 0.0f)
    {
        // The field pushes the particle from where it is at each step, its birth share first;
        // the surfaces it meets in a whole step turn it back.
        const ParticlesGameNoiseField field =
            ParticlesGameNoiseFieldFor(system.seed, system.noiseStrength, system.noiseFrequency, system.noiseOctaves, true);
        double place[3] = {expected.start[0], expected.start[1], expected.start[2]};
        for (int s = -1; s < expected.steps; ++s)
        {
            const double dt = s < 0 ? double(expected.birthAge) : double(expected.step);
            double push[3] = {};
            if (system.noiseOctaves > 0)
                ParticlesGameNoiseVelocity(field, place, push);
            double before[3], animated[3], motion[3];
            for (int k = 0; k < 3; ++k)
            {
                before[k] = place[k];
                animated[k] = (system.overLifetime ? system.lifetimeVelocity[k] : 0.0) + push[k];
                motion[k] = particle.velocity[k] + animated[k];
                place[k] += motion[k] * dt;
            }
            if (s >= 0 && system.box2DSize[0] > 0.0f)
            {
                const ParticlesGameCollider hit = ParticlesGameCollideWith2D(system, 0.5 * particle.size, before, motion, animated, place, particle.velocity);
                particle.collidedLastStep = hit != ParticlesGameCollider::kNone;
                particle.collisions += particle.collidedLastStep ? 1 : 0;
                if (particle.collidedLastStep && collisions != nullptr)
                    collisions->push_back(ParticlesGameCollisionCount{s + 1, 1, hit});
            }
            if (s >= 0 && system.worldBoxSize[0] > 0.0f)
            {
                // The physics has stepped as often as the system when the step's sweep is made.
                const int systemStep = expected.bornStep + s + 1;
                const ParticlesGameCollider hit =
                    CollideWithWorld(system, systemStep, 0.5 * particle.size, before, motion, animated, dt, place, particle.velocity);
                particle.collidedLastStep = hit != ParticlesGameCollider::kNone;
                particle.collisions += particle.collidedLastStep ? 1 : 0;
                if (particle.collidedLastStep && collisions != nullptr)
                    collisions->push_back(ParticlesGameCollisionCount{s + 1, 1, hit});
            }
        }
        for (int k = 0; k < 3; ++k)
            particle.position[k] = place[k];
    }
    if (system.collides)
    {
        // The plane faces up in the emitter's space (the emitter is not turned). The particle's
        // sphere flies straight until it touches the plane, then on from the touching place
        // with the motion into the plane turned back and scaled by the bounce.
        const double radius = 0.5 * particle.size;
        const double height = double(system.planeHeight) - double(system.position[1]);
        const double toward = particle.velocity[1];
        const double above = expected.start[1] - height;
        if (toward < 0.0)
        {
            const double touch = (radius - above) / toward;
            if (touch >= 0.0 && age >= touch)
            {
                const double after = age - touch;
                const double bounced[3] = {particle.velocity[0], -system.bounce * particle.velocity[1], particle.velocity[2]};
                for (int k = 0; k < 3; ++k)
                {
                    const double contact = expected.start[k] + particle.velocity[k] * touch;
                    particle.position[k] = contact + bounced[k] * after;
                    particle.velocity[k] = bounced[k];
                }
            }
        }
    }
    if (system.overLifetime)
        particle.rotation = system.lifetimeTurn * age * 180.0 / 3.14159265358979323846;
    // White start colours, tinted by the speed's place on the black-to-white gradient.
    for (int& channel : particle.color)
        channel = 255;
    if (system.colorBySpeed)
        particle.color[0] = particle.color[1] = particle.color[2] = ColorBySpeedByte(system, speed);
    if (system.overLifetime)
    {
        for (int c = 0; c < 3; ++c)
            particle.color[c] = int(std::lround(system.lifetimeColor[c] * 255.0));
    }
    return particle;
}

std::string ParticlesGameCompareParticle(
    const ParticlesGameSystem& system, const ParticlesGameParticle& particle, const ParticlesGameOracleParticle& oracle)
{
    const ParticlesGameParticle expected = ParticlesGameExpectedParticle(system, oracle);
    Differences d;
    d.Near("age", particle.age, expected.age, kSizeTolerance);
    d.Near("size", particle.size, expected.size, kSizeTolerance);
    // Rotations are logged in degrees and compared in radians.
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    d.Near("rotation", particle.rotation * kRadians, expected.rotation * kRadians, kSizeTolerance);
    static const char* const kVelocity[3] = {"vx", "vy", "vz"};
    static const char* const kPosition[3] = {"px", "py", "pz"};
    for (int k = 0; k < 3; ++k)
    {
        d.Near(kVelocity[k], particle.velocity[k], expected.velocity[k], kPositionTolerance);
        d.Near(kPosition[k], particle.position[k], expected.position[k], kPositionTolerance);
    }
    for (int k = 0; k < 4; ++k)
    {
        if (particle.color[k] != expected.color[k])
            d.Add("colour channel", particle.color[k], expected.color[k]);
    }
    if (oracle.seedKnown && particle.seed != expected.seed)
        d.AddWord("seed", particle.seed, expected.seed);
    return d.text;
}

bool ParticlesGameSheetPosition(const ParticlesGameSystem& system, const ParticlesGameOracleParticle& particle, float& position)
{
    const bool randomRow = system.sheetSingleRow && system.sheetRandomRow;
    if (system.sheetTilesX <= 0 || system.sheetTilesY <= 0 || (randomRow && !particle.seedKnown))
        return false;
    const float t = particle.agePercent * 0.01f;
    const float frame = t * 0.9999f;
    const float x = system.sheetStartFrame + frame * system.sheetCycles;
    position = x - std::floor(x);
    if (system.sheetSingleRow)
    {
        const float tilesX = float(system.sheetTilesX);
        const float h = (1.0f / (float(system.sheetTilesY) * tilesX)) * tilesX;
        int row = 0;
        if (randomRow)
        {
            Rand draw(particle.seed + 2941263940u);
            row = std::min(int(std::floor(draw.GetFloat() * float(system.sheetTilesY))), system.sheetTilesY - 1);
        }
        const float start = float(row) * h;
        position = start + position * ((start + h) - start);
    }
    return true;
}

ParticlesGameSheetCell ParticlesGameSheetCellOf(const ParticlesGameSystem& system, float position)
{
    ParticlesGameSheetCell cell;
    const int frames = system.sheetTilesX * system.sheetTilesY;
    if (frames <= 0)
        return cell;
    const float scaled = std::floor(position * float(frames));
    const int frame = scaled > 0.0f ? int(std::min(scaled, float(frames - 1))) : 0;
    cell.row = frame / system.sheetTilesX;
    cell.column = frame - cell.row * system.sheetTilesX;
    return cell;
}
