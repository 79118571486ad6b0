/*
 * Checks trail geometry at two levels. The writer tests hand a list of points straight to the
 * vertex writers; the generation tests give particles ring-buffered histories, ask for the vertex
 * count, then let the generator fill a buffer of that size. The plain-vertex helpers at both
 * levels prefill the buffer with a marker byte and keep one spare vertex at its end, so an overrun
 * shows up. A trail is its head point followed by older points, two vertices each, with the first
 * and last vertex doubled, and the expected vertex indices rely on that layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Particles/Geometry/ParticleTrailGeometry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"

namespace
{
// Line builder arrays for up to 16 points.
struct TrailLineState
{
    Vector4f positions[16];
    float lengths[16];
    float ratios[16];
    Vector2f sides[16];
    Vector2f miters[16];
    // Holds pointers into the arrays above, so this state must outlive any writer call using it,
    // and a copied state would still point at the arrays of the one it was copied from.
    LineBuildData data;
    TrailLineState()
    {
        data.positions = positions;
        data.lengths = lengths;
        data.screenRatios = ratios;
        data.sides = sides;
        data.miters = miters;
    }
};

std::vector<LineVertex> WritePlain(const std::vector<Vector3f>& points, const TrailVertexParams& params)
{
    TrailLineState state;
    // Two vertices per point plus one extra at each end gives (points + 1) × 2; the final + 1 is
    // the spare vertex that must keep its marker bytes. The points must not outnumber the 16 slots
    // of the line arrays.
    std::vector<LineVertex> out((points.size() + 1) * 2 + 1);
    std::memset(out.data(), 0x5A, out.size() * sizeof(LineVertex));
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    WriteTrailVertices(cursor, state.data, params, Matrix4x4f::identity, Matrix4x4f::identity, points.data(),
        uint32_t(points.size()));
    // The writer takes the cursor by reference and leaves it just past its last vertex, which is
    // what lets a caller write the next trail straight after this one.
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data() + (points.size() + 1) * 2));
    EXPECT_EQ(out.back().color[0], 0x5A) << "written past the trail";
    out.pop_back();
    return out;
}

uint32_t Packed(const LineVertex& v)
{
    uint32_t c;
    std::memcpy(&c, v.color, 4);
    return c;
}
} // namespace

// One history point: the head's first vertex twice, its second, the tail's first, its second twice,
// the pairs across the trail, v 1 on the first of each pair.
TEST(ParticleTrailWriters, OneHistoryPointGivesSixVertices)
{
    TrailVertexParams params;
    params.widthFactor = 2.0f;
    const std::vector<LineVertex> v = WritePlain({Vector3f(0, 0, 5), Vector3f(4, 0, 5)}, params);
    ASSERT_EQ(v.size(), 6u);
    const float y[6] = {v[0].position[1], v[1].position[1], v[2].position[1], v[3].position[1], v[4].position[1],
        v[5].position[1]};
    EXPECT_EQ(std::memcmp(&v[0], &v[1], sizeof(LineVertex)), 0);
    EXPECT_EQ(std::memcmp(&v[4], &v[5], sizeof(LineVertex)), 0);
    // The trail runs along x, so its width shows up purely in y: a width of 2 puts the two
    // vertices of a pair 1 unit to either side of the point.
    EXPECT_NEAR(std::fabs(y[0] - y[2]), 2.0f, 1e-6f) << "the full width across";
    EXPECT_EQ(y[0], y[3]) << "first vertices on one side";
    EXPECT_EQ(v[0].position[0], 0.0f);
    EXPECT_EQ(v[3].position[0], 4.0f);
    for (size_t k : {0u, 1u, 3u})
        EXPECT_EQ(v[k].v, 1.0f) << k;
    for (size_t k : {2u, 4u, 5u})
        EXPECT_EQ(v[k].v, 0.0f) << k;
}

TEST(ParticleTrailWriters, TextureModesSetUAlongTheTrail)
{
    struct Case
    {
        int32_t mode;
        float u[3];
    };
    // The points lie at x 0, 1 and 4, so the distances travelled are 0, 1 and 4 out of 4. Stretch
    // divides by the total (1 / 4 = 0.25), tile keeps the distance, point fraction is 1 of 2 steps
    // = 0.5, and point index just counts. The unknown mode 7 behaves as stretch.
    const Case cases[] = {
        {kParticleTrailStretch, {0.0f, 0.25f, 1.0f}},
        {kParticleTrailTile, {0.0f, 1.0f, 4.0f}},
        {kParticleTrailPointFraction, {0.0f, 0.5f, 1.0f}},
        {kParticleTrailPointIndex, {0.0f, 1.0f, 2.0f}},
        {7, {0.0f, 0.25f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        TrailVertexParams params;
        params.textureMode = c.mode;
        const std::vector<LineVertex> v = WritePlain({Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(4, 0, 5)}, params);
        ASSERT_EQ(v.size(), 8u);
        // Point 0 starts at vertex 1 (after its doubled first), point 1 at 3, point 2 at 5.
        EXPECT_FLOAT_EQ(v[1].u, c.u[0]) << c.mode;
        EXPECT_FLOAT_EQ(v[3].u, c.u[1]) << c.mode;
        EXPECT_FLOAT_EQ(v[5].u, c.u[2]) << c.mode;
        // Vertices 3 and 4 are the two sides of point 1, and u must not differ across the trail.
        EXPECT_EQ(v[4].u, v[3].u);
    }
    // All points at one place: the stretch and tile u stay 0.
    TrailVertexParams params;
    // The total length is 0 here, so dividing by it unguarded would give NaN, which fails the
    // equality below.
    const std::vector<LineVertex> v = WritePlain({Vector3f(1, 1, 5), Vector3f(1, 1, 5), Vector3f(1, 1, 5)}, params);
    for (const LineVertex& vertex : v)
        EXPECT_EQ(vertex.u, 0.0f);
}

TEST(ParticleTrailWriters, BlueFirstSwapsRedAndBlueOnly)
{
    TrailVertexParams params;
    // Each byte differs, so a wrong swap is visible: only the lowest byte (0x10) and the third
    // (0x40) trade places, while 0x20 and the top byte 0x80 stay put.
    params.baseColor = 0x80402010u;
    const uint32_t plain = Packed(WritePlain({Vector3f(0, 0, 1), Vector3f(1, 0, 1)}, params)[0]);
    params.blueFirst = true;
    const uint32_t swapped = Packed(WritePlain({Vector3f(0, 0, 1), Vector3f(1, 0, 1)}, params)[0]);
    // White trail colour keeps the base: ((255 + 1) × b) >> 8 = b.
    EXPECT_EQ(plain, 0x80402010u);
    EXPECT_EQ(swapped, 0x80102040u);
}

TEST(ParticleTrailWriters, LitVerticesTakeTheCameraAxisAsNormal)
{
    TrailLineState state;
    TrailVertexParams params;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    // Flips the camera's z axis while the other matrix stays identity. Points at z 5 therefore
    // come out at -5 only if positions pass through this matrix, and the normal has to be its
    // third axis, (0, 0, -1).
    cameraToWorld.Get(2, 2) = -1.0f;
    std::vector<LitLineVertex> out(6);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
    // The trail runs along y, so its width spreads over x and every vertex keeps the same z.
    const Vector3f points[2] = {Vector3f(0, 0, 5), Vector3f(0, 3, 5)};
    WriteLitTrailVertices(cursor, state.data, params, Matrix4x4f::identity, cameraToWorld, points, 2);
    EXPECT_EQ(cursor, reinterpret_cast<uint8_t*>(out.data() + 6));
    for (const LitLineVertex& v : out)
    {
        EXPECT_EQ(v.normal[2], -1.0f);
        EXPECT_EQ(v.tangent[3], 1.0f);
        EXPECT_EQ(v.position[2], -5.0f);
    }
}

namespace
{
// Three particles 10 units apart on the x axis, each at half of a 2-second life, with empty trail
// rings. A particle yields a trail only once SetHistory gives it points, so each test picks which
// particles take part.
class ParticleTrailGenerationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        particles = ParticleSystemParticles::Create(kMemParticles);
        particles->ReserveForCount(3);
        particles->Resize(3);
        particles->EnableTrailRings();
        for (size_t i = 0; i < 3; ++i)
        {
            for (ParticleFloat3Arrays* a : {&particles->position, &particles->velocity, &particles->moduleVelocity})
                a->x[i] = a->y[i] = a->z[i] = 0.0f;
            particles->position.x[i] = 10.0f * float(i);
            particles->size.x[i] = 1.0f;
            particles->rotation.z[i] = 0.0f;
            particles->agePercent[i] = 50.0f;
            particles->randomSeed[i] = uint32_t(i + 1);
            particles->color[i] = ColorRGBA32(255, 255, 255, 255);
            particles->inverseStartLifetime[i] = 0.5f;
        }
        modules.trail.SetEnabled(true);
        // Keeps particle size out of the width unless a test turns it on.
        job.sizeAffectsWidth = false;
    }
    void TearDown() override { particles->Release(); }

    // Particle `i`'s history, oldest first, from ring position `start` on (wrapping).
    void SetHistory(size_t i, uint64_t start, const std::vector<Vector3f>& oldestFirst)
    {
        ParticleTrailRings& rings = particles->trailPositions;
        const uint64_t length = rings.GetRingLength();
        for (size_t k = 0; k < oldestFirst.size(); ++k)
        {
            ParticleTrailPosition& e = rings.GetEntry(i, size_t((start + k) % length));
            e = ParticleTrailPosition{oldestFirst[k].x, oldestFirst[k].y, oldestFirst[k].z, 0.0f};
        }
        // The newest slot comes first, then the oldest, then the count. Three points from the last
        // slot of a ring of length L occupy L - 1, 0 and 1, so the newest is (L - 1 + 3 - 1) % L =
        // 1. At least one point is needed, since with none the newest slot has no meaning.
        rings.SetRing(i, (start + oldestFirst.size() - 1) % length, start, oldestFirst.size());
    }
    std::vector<LineVertex> Generate()
    {
        // Sizing the buffer from the count function makes every generation test also check that
        // planning and writing agree; a generator that writes more would touch the spare vertex.
        const uint64_t count = GetParticleTrailVertexCount(*particles);
        std::vector<LineVertex> out(count + 1);
        std::memset(out.data(), 0x5A, out.size() * sizeof(LineVertex));
        GenerateParticleTrails(reinterpret_cast<uint8_t*>(out.data()), job, *particles, modules);
        EXPECT_EQ(out.back().color[0], 0x5A) << "written past the planned count";
        out.pop_back();
        return out;
    }

    ParticleSystemParticles* particles = nullptr;
    ParticleSystemModules modules;
    ParticleTrailJob job;
};
} // namespace

// Particle 0 has a ring that wraps (newest first after the head), particle 1 none, particle 2 one
// point: they follow each other with no gap, each of n points taking (n + 2) × 2 vertices.
TEST_F(ParticleTrailGenerationTest, RingsUnwrapNewestFirstAndTrailsFollowEachOther)
{
    const uint64_t length = particles->trailPositions.GetRingLength();
    SetHistory(0, length - 1, {Vector3f(-3, 0, 0), Vector3f(-2, 0, 0), Vector3f(-1, 0, 0)});
    SetHistory(2, 0, {Vector3f(19, 0, 0)});
    // Three history points plus the head are 4 points, so (4 + 1) × 2 = 10 vertices; one history
    // point gives 6. Particle 1's empty ring adds nothing, not even a head.
    EXPECT_EQ(GetParticleTrailVertexCount(*particles), 10u + 6u);
    const std::vector<LineVertex> v = Generate();
    ASSERT_EQ(v.size(), 16u);
    // Vertex 0 is the doubled first one, so the points of particle 0 start at 1, 3, 5 and 7. Its
    // trail ends at vertex 9, which makes 10 the first vertex of particle 2.
    const float x[5] = {v[1].position[0], v[3].position[0], v[5].position[0], v[7].position[0], v[10].position[0]};
    EXPECT_EQ(x[0], 0.0f) << "the head is the particle";
    EXPECT_EQ(x[1], -1.0f) << "then the newest point";
    EXPECT_EQ(x[2], -2.0f);
    EXPECT_EQ(x[3], -3.0f);
    EXPECT_EQ(x[4], 20.0f) << "particle 2's trail starts right after particle 0's";
}

// World-space trails of a local system: a living particle's head goes through the emitter's
// matrix; one past its life keeps its head at its newest point (100 exactly is still alive).
TEST_F(ParticleTrailGenerationTest, WorldSpaceHeadsFollowTheEmitterUnlessThePointIsDead)
{
    job.worldSpaceFromLocal = true;
    job.emitterToWorld.SetTranslate(Vector3f(0.0f, 100.0f, 0.0f));
    // These points are already in world space and must not be moved by the emitter's matrix; only
    // a living head is.
    for (size_t i : {0u, 1u})
        SetHistory(i, 0, {Vector3f(5, 5, 0)});
    particles->agePercent[0] = 100.0f;
    particles->agePercent[1] = 100.5f;
    const std::vector<LineVertex> v = Generate();
    ASSERT_EQ(v.size(), 12u);
    // The width is 1, so a vertex lies at most 0.5 from its point whichever way the trail turns;
    // 0.51 adds a little slack. Vertex 7 below is the second trail's head, 6 + 1.
    EXPECT_NEAR(v[1].position[1], 100.0f, 0.51f) << "alive: position taken to world space";
    EXPECT_NEAR(v[7].position[1], 5.0f, 0.51f) << "dead: the newest point";
}

TEST_F(ParticleTrailGenerationTest, WidthFollowsSizeAndTheEmittersScale)
{
    struct Case
    {
        bool sizeAffectsWidth;
        bool size3D;
        bool meshMode;
        Vector3f scale;
        float width;
    };
    // The emitter contributes the cube root of the absolute product of its scale axes, so both 8
    // and -8 on x give 2. A 3D size contributes the square root of x × y (√16 = 4), or in mesh
    // mode the cube root of x × y × z (∛64 = 4).
    const Case cases[] = {
        {false, false, false, Vector3f(8, 1, 1), 2.0f},
        {false, false, false, Vector3f(-8, 1, 1), 2.0f},
        {true, false, false, Vector3f(1, 1, 1), 2.0f},
        {true, true, false, Vector3f(1, 1, 1), std::sqrt(2.0f * 8.0f)},
        {true, true, true, Vector3f(1, 1, 1), std::cbrt(2.0f * 8.0f * 4.0f)},
    };
    SetHistory(0, 0, {Vector3f(-1, 0, 0)});
    particles->size.x[0] = 2.0f;
    for (const Case& c : cases)
    {
        // 3D size is switched on once and stays on for the rest of the loop, so cases with a
        // single size must come before those with three.
        if (c.size3D && !particles->UsesSize3D())
        {
            particles->EnableSize3D();
            particles->size.y[0] = 8.0f;
            particles->size.z[0] = 4.0f;
        }
        job.sizeAffectsWidth = c.sizeAffectsWidth;
        job.meshMode = c.meshMode;
        job.emitterScale = c.scale;
        const std::vector<LineVertex> v = Generate();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(std::fabs(v[1].position[1] - v[2].position[1]), c.width, 1e-4f)
            << c.sizeAffectsWidth << c.size3D << c.meshMode << " scale " << c.scale.x;
    }
}

// A trail that takes its particle's colour takes the colour the particle shows now: its stored
// colour through the system's colour over lifetime (black to white, grey at half its life).
TEST_F(ParticleTrailGenerationTest, AnInheritedColourIsTheParticlesCurrentColour)
{
    SetHistory(0, 0, {Vector3f(-1, 0, 0)});
    // White leaves the gradient's value unchanged when the two are multiplied, so the red read
    // back is the gradient's own.
    particles->color[0] = ColorRGBA32(255, 255, 255, 255);
    job.inheritParticleColor = true;
    modules.color.gradient.SetMode(kMinMaxGradientGradient);
    Gradient& g = *modules.color.gradient.GetMaxGradient();
    g.m_NumColorKeys = 2;
    g.m_Keys[0] = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    g.m_Keys[1] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    g.m_ColorTimes[0] = 0;
    // Key times are 16-bit fractions of the lifetime, with 65535 as its end. At 50 percent age the
    // blend is 0.5, and 0.5 × 255 rounds to 128.
    g.m_ColorTimes[1] = 65535;
    g.m_Mode = kGradientModeBlend;
    struct Case
    {
        bool moduleOn;
        uint8_t red;
    };
    const Case cases[] = {{false, 255}, {true, 128}};
    for (const Case& c : cases)
    {
        // The gradient stays set up in both cases, so the module's enabled flag alone decides
        // whether it applies.
        modules.color.SetEnabled(c.moduleOn);
        const std::vector<LineVertex> v = Generate();
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v[0].color[0], c.red) << "colour over lifetime " << (c.moduleOn ? "on" : "off");
        EXPECT_EQ(v[0].color[3], 255);
    }
}

// The colour over lifetime tints the particle's colour at its normalised age; a start lifetime of
// 0 reads the gradient at age 0.
TEST_F(ParticleTrailGenerationTest, ColourOverLifetimeAtTheParticlesAge)
{
    SetHistory(0, 0, {Vector3f(-1, 0, 0)});
    modules.trail.colorOverLifetime.SetMode(kMinMaxGradientGradient);
    Gradient& g = *modules.trail.colorOverLifetime.GetMaxGradient();
    g.m_NumColorKeys = 2;
    g.m_Keys[0] = ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    g.m_Keys[1] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    g.m_ColorTimes[0] = 0;
    g.m_ColorTimes[1] = 65535;
    g.m_Mode = kGradientModeBlend;
    particles->color[0] = ColorRGBA32(255, 255, 255, 255);
    // Age 50%: grey 128.
    std::vector<LineVertex> v = Generate();
    EXPECT_EQ(v[0].color[0], 128);
    // The record's start lifetime is 1 / the stored inverse.
    particles->inverseStartLifetime[0] = std::numeric_limits<float>::infinity();
    v = Generate();
    EXPECT_EQ(v[0].color[0], 0) << "start lifetime 0: age 0, black";
    job.inheritParticleColor = false;
    // A dark colour that would show if it were still used: multiplied in, it would pull the grey
    // 128 down to about 5.
    particles->color[0] = ColorRGBA32(10, 10, 10, 10);
    // Back to a 2-second life, so the gradient is read at half age again.
    particles->inverseStartLifetime[0] = 0.5f;
    v = Generate();
    EXPECT_EQ(v[0].color[1], 128) << "without the particle's colour the base is the gradient's";
}
