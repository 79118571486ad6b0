/*
 * Replays the legacy emitter in plain arithmetic to predict the particles a frame should show.
 * LegacyParticlesGamePlay runs a simulation from the start up to the wanted frame, and
 * LegacyParticlesGameCompare describes how a logged particle differs from a predicted one. Each
 * update emits, then animates, then collides, and new particles pass through all three at once.
 * Emission rate, particle births and animation draw from separate random streams, so the number
 * and order of draws in each are part of the result: a draw added, dropped or moved changes what
 * follows it. The arithmetic is in float apart from the box test and the comparison.
 */
#include "Tests/ParticlesGame/Oracle/LegacyParticlesGameOracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// A hard ceiling on living particles, applied to the planned maximum and once more when particles
// are added.
constexpr int kMostParticles = 16250;

struct Float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Float3 Load(const float v[3]) { return Float3{v[0], v[1], v[2]}; }
void Store(const Float3& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Float3 Add(const Float3& a, const Float3& b) { return Float3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 Sub(const Float3& a, const Float3& b) { return Float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 Scale(const Float3& a, float s) { return Float3{a.x * s, a.y * s, a.z * s}; }
float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 Cross(const Float3& a, const Float3& b) { return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Multiplies rows by a column vector, so `m` takes emitter axes to world axes.
Float3 Turn(const float m[3][3], const Float3& v)
{
    return Float3{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
        m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// The unit vector of `v`, or zero when `v` is not longer than 1e-5.
Float3 UnitOrZero(const Float3& v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.00001f ? Scale(v, 1.0f / length) : Float3{};
}

// Red goes into the lowest byte whatever the machine's byte order: (255, 80, 40, 255) becomes
// 0xFF2850FF. Animate relies on this layout for its masks.
uint32_t Word(const uint8_t color[4])
{
    return uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 | uint32_t(color[3]) << 24;
}

// The first face of an axis-aligned box a ray from outside it enters within `reach`, in double
// precision: false when the ray starts inside or misses.
bool RayEntersBox(const Float3& origin, const Float3& direction, double reach, const float centre[3], const float size[3],
    double hit[3], double normal[3])
{
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    // The ray is cut by the box's three pairs of planes. `enter` becomes the latest entry and
    // `leave` the earliest exit, and the box is hit when the entry comes first.
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    int face = -1;
    double faceSign = 0.0;
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double low = double(centre[axis]) - 0.5 * double(size[axis]);
        const double high = double(centre[axis]) + 0.5 * double(size[axis]);
        if (o[axis] < low || o[axis] > high)
            inside = false;
        // A ray parallel to this pair of planes would divide by zero. It misses when it runs
        // outside them, and otherwise this axis sets no limit.
        if (d[axis] == 0.0)
        {
            if (o[axis] < low || o[axis] > high)
                return false;
            continue;
        }
        double t0 = (low - o[axis]) / d[axis];
        double t1 = (high - o[axis]) / d[axis];
        // Moving up an axis meets the low face, whose normal points down it. The swap below marks
        // the opposite case: from y = 1 straight down onto a box from 0 to 0.5 the distances are 1
        // and 0.5, so entry is at 0.5 with normal +1.
        double sign = -1.0;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            sign = 1.0;
        }
        // Strictly greater, so a ray that meets an edge exactly takes the face of the earlier
        // axis.
        if (t0 > enter)
        {
            enter = t0;
            face = axis;
            faceSign = sign;
        }
        leave = std::min(leave, t1);
    }
    // A start on the surface counts as inside and gives no hit. A negative entry means the box
    // lies behind the ray.
    if (inside || face < 0 || enter > leave || enter < 0.0 || enter > reach)
        return false;
    for (int axis = 0; axis < 3; ++axis)
    {
        hit[axis] = o[axis] + d[axis] * enter;
        normal[axis] = axis == face ? faceSign : 0.0;
    }
    return true;
}
} // namespace

// Fills four words of state from one. The products wrap at 32 bits, and the added 1 keeps the
// state from being all zero even for seed 0.
void LegacyParticlesGameRandom::Seed(uint32_t seed)
{
    m_X = seed;
    m_Y = m_X * 1812433253u + 1u;
    m_Z = m_Y * 1812433253u + 1u;
    m_W = m_Z * 1812433253u + 1u;
}

// An xorshift step over 128 bits of state: the oldest word is mixed into the newest and the others
// move down one place.
uint32_t LegacyParticlesGameRandom::Next()
{
    const uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    return m_W;
}

// The low 23 bits give a value from 0 to 1 with both ends possible, since the largest, 8388607,
// rounds to exactly 1.
float LegacyParticlesGameRandom::Float()
{
    // 1 / 8388607 as the float 0x34000001.
    return float(Next() & 0x7FFFFFu) * 1.1920930e-7f;
}

// The draw weights `a`, not `b`: 0 returns b and 1 returns a. Ranged(30, 45) with a draw of 0.2 is
// 6 + 36 = 42. Swapping the weights would keep the range but change every particle.
float LegacyParticlesGameRandom::Ranged(float a, float b)
{
    const float r = Float();
    return a * r + b * (1.0f - r);
}

LegacyParticlesGameSimulation::LegacyParticlesGameSimulation(const LegacyParticlesGameEmitter& emitter) : m_Emitter(emitter)
{
    // The emitter's rotation about y as its quaternion (0, sin h, 0, cos h) gives it.
    const float half = emitter.turnDegrees * (kPi / 180.0f) * 0.5f;
    const float qy = std::sin(half);
    const float qw = std::cos(half);
    // Double angle formulas: c and s are the cosine and sine of the full turn, 0.866 and 0.5 for
    // 30 degrees, reached through the quaternion so that the rounding follows that path.
    const float c = 1.0f - 2.0f * qy * qy;
    const float s = 2.0f * qw * qy;
    const float m[3][3] = {{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m_Rotation[i][j] = m[i][j];
    }
}

// Restarts the random streams alone; living particles, the capacity and the emission fraction
// carry on.
void LegacyParticlesGameSimulation::Reseed()
{
    m_EmissionRandom.Seed(5);
    m_EllipsoidRandom.Seed(3);
    m_AnimatorRandom.Seed(2);
}

void LegacyParticlesGameSimulation::Update(float deltaTime)
{
    m_Collisions = 0;
    const LegacyParticlesGameEmitter& e = m_Emitter;
    // The planned maximum of a stream, rounded up (a whole product gives one more), reserved.
    const float planned = std::min(e.maxEmission * e.maxEnergy, float(kMostParticles)) + 0.99999994f;
    // With a rate of 45 and an energy of 2.5 this is 112.5 + 0.99999994, cut to 113.
    const int maxParticles = std::max(0, int(planned));
    // The capacity grows and does not shrink, so the free room computed below cannot go negative.
    m_Capacity = std::max(m_Capacity, size_t(maxParticles));
    // Drawn in every update, even one that emits nothing, which keeps the stream in step with the
    // frame count.
    float emission = m_EmissionRandom.Ranged(e.minEmission, e.maxEmission);
    emission = std::min(float(maxParticles), emission);
    const float amount = emission * deltaTime + m_EmissionFraction;
    int toEmit = int(amount);
    // Carries the part of a particle still owed. At a rate of 40 and a step of 0.02 the amount is
    // 0.8, so none is emitted; the next update has 1.6, emits one and keeps 0.6.
    m_EmissionFraction = amount - float(toEmit);
    // Applied after the fraction is taken, so particles that find no room are dropped and not made
    // up later.
    toEmit = std::min(toEmit, int(m_Capacity - m_Particles.size()));
    if (toEmit > 0)
        Emit(toEmit, deltaTime);
    if (!m_Particles.empty())
        Animate(deltaTime);
    Collide(deltaTime);
}

void LegacyParticlesGameSimulation::Emit(int count, float deltaTime)
{
    const LegacyParticlesGameEmitter& e = m_Emitter;
    const size_t first = m_Particles.size();
    const size_t last = std::min(first + size_t(count), size_t(kMostParticles));
    m_Particles.resize(last);
    // A still emitter: its motion adds nothing, and its place is the same before and after.
    const Float3 place = Load(e.position);
    // Local velocity is turned into world axes before the world velocity is added, and all
    // particles of this call start from the sum.
    const Float3 velocity = Add(Turn(m_Rotation, Load(e.localVelocity)), Load(e.worldVelocity));
    for (size_t i = first; i < last; ++i)
    {
        LegacyParticlesGameParticle& p = m_Particles[i];
        LegacyParticlesGameRandom& random = m_EllipsoidRandom;
        const float energy = std::min(std::max(random.Ranged(e.minEnergy, e.maxEnergy), 0.0f), 1e20f);
        p.startEnergy = energy;
        // Animate takes deltaTime off in this same update, so the addition leaves a new particle
        // its full energy and 0.001 more. startEnergy leaves the addition out, which is why
        // Animate has to limit the ratio of the two.
        p.energy = energy + deltaTime + 0.001f;

        // Moves each birth along the velocity by a random part of the step, so that a batch does
        // not start as one shell.
        Float3 position = Add(place, Scale(velocity, random.Ranged(0.0f, deltaTime)));
        // Adds zero, as the emitter stands still, but uses up a draw that the later values depend
        // on.
        position = Add(position, Scale(Sub(place, place), random.Float()));

        // A uniform height and a uniform angle give an even spread of points over the unit sphere,
        // which the half axes then stretch.
        const float z = 1.0f - 2.0f * random.Float();
        const float angle = random.Ranged(0.0f, kTwoPi);
        const float rho = std::sqrt(1.0f - z * z);
        Float3 offset{rho * std::cos(angle) * e.ellipsoid[0], rho * std::sin(angle) * e.ellipsoid[1], z * e.ellipsoid[2]};
        // The cube root evens the density out by volume; a plain draw would crowd particles near
        // the centre.
        const float k = std::pow(random.Ranged(e.minEmitterRange, 1.0f), 0.33333334f);
        offset = Scale(offset, k);
        position = Add(position, Turn(m_Rotation, offset));

        Float3 v = velocity;
        // The random velocity is found the same way, but its radius goes down to 0, so it fills
        // the whole ellipsoid.
        const float zr = 1.0f - 2.0f * random.Float();
        const float angleR = random.Ranged(0.0f, kTwoPi);
        const float rhoR = std::sqrt(1.0f - zr * zr);
        const float m = std::pow(random.Float(), 0.33333334f);
        v = Add(v, Turn(m_Rotation, Float3{rhoR * std::cos(angleR) * m * e.rndVelocity[0], rhoR * std::sin(angleR) * m * e.rndVelocity[1],
                                        zr * m * e.rndVelocity[2]}));

        // Without random rotation no draw is made, so the flag also shifts every later value of
        // the stream.
        p.rotation = e.rndRotation ? random.Ranged(0.0f, kTwoPi) : 0.0f;
        const float r = random.Float();
        const float a = e.rndAngularVelocity;
        // Degrees to radians a second. With 45 and a spread of 30, a draw of 0 gives 75 degrees or
        // 1.309, and a draw of 1 gives 15 degrees or 0.262.
        p.angularVelocity = ((1.0f - r) * a - a * r + e.angularVelocity) / 360.0f * 2.0f * kPi;

        // The surface tangents of the unrotated offset; the second is not a cross product.
        const Float3 t1 = UnitOrZero(Float3{offset.z, 0.0f, -offset.x});
        const Float3 t2 = UnitOrZero(Float3{offset.x, 0.0f, -offset.y});
        const Float3 t3 = UnitOrZero(offset);
        v = Add(v, Turn(m_Rotation, Scale(t1, e.tangentVelocity[0])));
        v = Add(v, Turn(m_Rotation, Scale(t2, e.tangentVelocity[1])));
        v = Add(v, Turn(m_Rotation, Scale(t3, e.tangentVelocity[2])));

        // White lasts until Animate, later in the same update, writes the colour from the keys.
        for (uint8_t& channel : p.color)
            channel = 255;
        p.size = random.Ranged(e.minSize, e.maxSize);
        Store(position, p.position);
        Store(v, p.velocity);
    }
}

// Fills the gap with the last particle, so order is not kept. The caller must look at the same
// index again, and its reference to the removed particle now names another one.
void LegacyParticlesGameSimulation::Remove(size_t index)
{
    m_Particles[index] = m_Particles.back();
    m_Particles.pop_back();
}

void LegacyParticlesGameSimulation::Animate(float deltaTime)
{
    const LegacyParticlesGameEmitter& e = m_Emitter;
    const Float3 axis = Scale(Add(Load(e.worldRotationAxis), Turn(m_Rotation, Load(e.localRotationAxis))), deltaTime);
    // Powers of the step turn factors per second into factors per update: 0.7 over 0.02 seconds is
    // 0.9929.
    const float damping = std::pow(e.damping, deltaTime);
    const float grow = std::pow(1.0f + e.sizeGrow, deltaTime);
    const Float3 force = Scale(Load(e.force), deltaTime);
    const Float3 rndForce = Scale(Load(e.rndForce), deltaTime);
    // Key 4 (death) first, so that the birth key is the last.
    uint32_t keys[5];
    for (int k = 0; k < 5; ++k)
        keys[k] = Word(e.colorKeys[4 - k]);
    for (size_t i = 0; i < m_Particles.size();)
    {
        LegacyParticlesGameParticle& p = m_Particles[i];
        p.energy -= deltaTime;
        if (p.energy <= 0.0f)
        {
            Remove(i);
            continue;
        }
        // Runs from 4 at birth to 0 at death. The limit just under 4 keeps k at 3 or less, so that
        // keys[k + 1] exists. At half energy t is 2, which is the middle key exactly.
        const float t = std::min(4.0f - 0.00001f, p.energy * 4.0f / p.startEnergy);
        const int k = int(t);
        const uint32_t c0 = keys[k], c1 = keys[k + 1];
        const uint32_t f = uint32_t(int((t - float(k)) * 255.0f + 0.5f));
        // Blends red and blue in one multiplication, since each has an empty byte above it. A
        // falling channel wraps around and the masks bring it back. From 80 to 160 with f = 128
        // the result is 80 + (80 * 128 >> 8) = 120.
        const uint32_t rb = (((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8) + (c0 & 0x00FF00FFu)) & 0x00FF00FFu;
        // Green and alpha are shifted down before the multiplication and not shifted back, because
        // the factor f already raises them by eight bits.
        const uint32_t ga = ((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * f + (c0 & 0xFF00FF00u)) & 0xFF00FF00u;
        const uint32_t color = rb | ga;
        for (int c = 0; c < 4; ++c)
            p.color[c] = uint8_t(color >> (8 * c));

        // The three draws serve z, y and x in that order.
        const float r1 = m_AnimatorRandom.Float();
        const float r2 = m_AnimatorRandom.Float();
        const float r3 = m_AnimatorRandom.Float();
        Float3 v;
        v.z = p.velocity[2] * damping + force.z + rndForce.z * (1.0f - 2.0f * r1);
        v.y = p.velocity[1] * damping + force.y + rndForce.y * (1.0f - 2.0f * r2);
        v.x = p.velocity[0] * damping + force.x + rndForce.x * (1.0f - 2.0f * r3);
        // Turns the velocity by a small step about the axis, after damping and forces have been
        // applied.
        v = Add(v, Cross(axis, v));
        Store(v, p.velocity);
        // Moves by the new velocity. Collide depends on this, as it finds the previous position by
        // taking velocity times deltaTime off again.
        Store(Add(Load(p.position), Scale(v, deltaTime)), p.position);
        p.size *= grow;
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
}

void LegacyParticlesGameSimulation::Collide(float deltaTime)
{
    const LegacyParticlesGameEmitter& e = m_Emitter;
    // Squared, to compare with a squared speed without a root: 0.4 becomes 0.16.
    const float kill = e.minKillVelocity * e.minKillVelocity;
    for (size_t i = 0; i < m_Particles.size();)
    {
        LegacyParticlesGameParticle& p = m_Particles[i];
        const Float3 step = Scale(Load(p.velocity), deltaTime);
        // The place the particle held before Animate moved it, so the whole path of this step is
        // tested and not just its end.
        const Float3 origin = Sub(Load(p.position), step);
        const float length = std::sqrt(Dot(step, step));
        double hit[3], normal[3];
        // A particle that hardly moved has no direction to normalize and is passed over. The reach
        // is half a size longer than the step, so the particle's edge touches before its centre
        // does.
        if (length < 0.00001f ||
            !RayEntersBox(origin, Scale(step, 1.0f / length), double(0.5f * p.size + length), e.floorCentre, e.floorSize, hit, normal))
        {
            ++i;
            continue;
        }
        // Counted before the kill test, so a contact that ends the particle still counts.
        ++m_Collisions;
        const Float3 n{float(normal[0]), float(normal[1]), float(normal[2])};
        const Float3 v = Scale(Load(p.velocity), e.bounceFactor);
        // Mirrors the already scaled velocity about the face: falling at 5 with a bounce of 0.6
        // gives -3, then +3.
        Store(Sub(v, Scale(n, 2.0f * Dot(v, n))), p.velocity);
        // Slightly more than half a size off the face: a particle of size 0.3 on a top at 0.5 is
        // put at y = 0.653.
        Store(Add(Float3{float(hit[0]), float(hit[1]), float(hit[2])}, Scale(n, 0.51f * p.size)), p.position);
        p.energy -= e.collisionEnergyLoss;
        const Float3 bounced = Load(p.velocity);
        if (p.energy <= 0.0f || Dot(bounced, bounced) < kill)
        {
            Remove(i);
            continue;
        }
        ++i;
    }
}

std::vector<LegacyParticlesGameParticle> LegacyParticlesGamePlay(
    const LegacyParticlesGameEmitter& emitter, int frame, float deltaTime, std::vector<int>* collisions)
{
    LegacyParticlesGameSimulation simulation(emitter);
    if (collisions != nullptr)
        collisions->clear();
    // The activation's update, then the reseed that ends the activation, then the frames' own
    // updates (each after the frame's Update).
    for (int update = 0; update < frame; ++update)
    {
        // Frame N takes N updates, so frame 0 gives no particles, and entry i of `collisions`
        // belongs to update i.
        simulation.Update(deltaTime);
        if (collisions != nullptr)
            collisions->push_back(simulation.Collisions());
        // Particles born in the first update keep values from the streams as they were before the
        // reseed.
        if (update == 0)
            simulation.Reseed();
    }
    return simulation.Particles();
}

std::string LegacyParticlesGameCompare(const LegacyParticlesGameParticle& logged, const LegacyParticlesGameParticle& expected)
{
    std::string differences;
    char text[160];
    auto within = [&](const char* name, double got, double want, double tolerance) {
        // Written as a negated comparison so that a NaN on either side is reported as a
        // difference.
        if (!(std::fabs(got - want) <= tolerance))
        {
            std::snprintf(text, sizeof(text), "%s %.9g (expected %.9g); ", name, got, want);
            differences += text;
        }
    };
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        within((std::string("position ") + axes[i]).c_str(), logged.position[i], expected.position[i], 1e-4);
        within((std::string("velocity ") + axes[i]).c_str(), logged.velocity[i], expected.velocity[i], 1e-4);
    }
    within("size", logged.size, expected.size, 1e-5);
    // The script logs degrees; compared as radians.
    const double toRadians = 3.14159265358979323846 / 180.0;
    // Angles are compared as they accumulated, without wrapping, so a full turn apart is a
    // difference.
    within("rotation", logged.rotation * toRadians, expected.rotation, 1e-5);
    within("angular velocity", logged.angularVelocity * toRadians, expected.angularVelocity, 1e-5);
    within("energy", logged.energy, expected.energy, 1e-5);
    within("start energy", logged.startEnergy, expected.startEnergy, 1e-5);
    for (int c = 0; c < 4; ++c)
    {
        // Colours must match exactly, byte for byte. An empty result means that the particles
        // agree.
        if (logged.color[c] != expected.color[c])
        {
            std::snprintf(text, sizeof(text), "colour %d: %d (expected %d); ", c, int(logged.color[c]), int(expected.color[c]));
            differences += text;
        }
    }
    return differences;
}
