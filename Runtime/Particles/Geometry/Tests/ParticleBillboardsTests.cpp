/*
 * Checks billboard vertices against corners worked out by hand and against double-precision
 * references. The fixture owns one particle storage: Make resizes it and resets the fields that
 * most quads depend on, a test then changes what it needs, and Generate runs the job into a buffer
 * with guard vertices behind it. The cases go from plain quads through size limits, sheets, draw
 * order, facing, velocity, horizontal, vertical and stretched frames to three-angle rotation and
 * sprites. The extended path is compared with the plain one wherever its pivot is zero, so a
 * change to either shows up as a difference.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Particles/Geometry/ParticleBillboards.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Particles of size 2 at the origin, unrotated, young, white unless a test says otherwise.
class ParticleBillboardsTest : public testing::Test
{
protected:
    // The fixture is built anew for each test, so three-angle storage switched on in one does not
    // reach another.
    void SetUp() override { m_Particles = ParticleSystemParticles::Create(kMemParticles); }
    void TearDown() override { m_Particles->Release(); }

    // Resets only the fields written below. Velocities and the x and y angles are left alone, so a
    // test whose quads read them has to write them itself. Calling it again within a test reuses
    // the same storage, and the returned reference is to that storage.
    ParticleSystemParticles& Make(size_t count)
    {
        m_Particles->Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            m_Particles->position.x[i] = 0.0f;
            m_Particles->position.y[i] = 0.0f;
            m_Particles->position.z[i] = 0.0f;
            m_Particles->size.x[i] = 2.0f;
            m_Particles->rotation.z[i] = 0.0f;
            m_Particles->agePercent[i] = 0.0f;
            // The seeds differ from particle to particle, which the half-chance flip test needs to
            // see both outcomes.
            m_Particles->randomSeed[i] = uint32_t(i * 7919u + 1u);
            m_Particles->color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        return *m_Particles;
    }
    std::vector<ParticleBillboardVertex> Generate(const ParticleBillboardJob& job)
    {
        // Four vertices more than the job should write, so that a write past the end lands in
        // memory the test owns and can be looked at.
        std::vector<ParticleBillboardVertex> vertices(GetParticleBillboardVertexCount(uint32_t(m_Particles->GetParticleCount())) + 4);
        // The fill is a pattern that no finished vertex is expected to hold, so an untouched
        // vertex can be told from a written one.
        std::memset(static_cast<void*>(vertices.data()), 0xCD, vertices.size() * sizeof(ParticleBillboardVertex));
        GenerateParticleBillboards(vertices.data(), job, *m_Particles);
        return vertices;
    }

    ParticleSystemParticles* m_Particles = nullptr;
};

// Corners run top left, top right, bottom right, bottom left as seen with x to the right and y up.
// `first` is a vertex index, four times the quad's slot.
void ExpectCorners(const std::vector<ParticleBillboardVertex>& vertices, size_t first, const float (&expected)[4][3],
    const char* what)
{
    for (size_t c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(vertices[first + c].position.x, expected[c][0], 1e-6f) << what << " corner " << c;
        EXPECT_NEAR(vertices[first + c].position.y, expected[c][1], 1e-6f) << what << " corner " << c;
        EXPECT_NEAR(vertices[first + c].position.z, expected[c][2], 1e-6f) << what << " corner " << c;
    }
}

// Texture coordinates are compared within a few float steps rather than a fixed distance, since
// they come from short sums and products of cell sizes.
void ExpectUVs(const std::vector<ParticleBillboardVertex>& vertices, size_t first, const float (&expected)[4][2],
    const char* what)
{
    for (size_t c = 0; c < 4; ++c)
    {
        EXPECT_FLOAT_EQ(vertices[first + c].uv[0], expected[c][0]) << what << " corner " << c;
        EXPECT_FLOAT_EQ(vertices[first + c].uv[1], expected[c][1]) << what << " corner " << c;
    }
}
} // namespace

// Size is the full edge, so 2 gives half extents of 1. The texture's v runs upward: the top
// corners carry v = 1.
TEST_F(ParticleBillboardsTest, ASizeTwoParticleAtTheOriginSpansTheUnitSquareInCornerOrder)
{
    Make(1);
    const std::vector<ParticleBillboardVertex> v = Generate(ParticleBillboardJob());
    ExpectCorners(v, 0, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, "plain");
    ExpectUVs(v, 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, "plain");
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 255, 255, 255).ToPacked());

    // A positive angle turns clockwise, because it is negated before use: a quarter turn takes
    // corner 0 from (-1, 1) to (1, 1). The texture corners stay with their vertices, so the
    // picture turns too.
    m_Particles->rotation.z[0] = float(M_PI / 2);
    const std::vector<ParticleBillboardVertex> turned = Generate(ParticleBillboardJob());
    ExpectCorners(turned, 0, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}, "rotated a quarter");

    // The emitter's scale applies to world x, y, z by its x, z, y: up becomes (0, 3, 0).
    m_Particles->rotation.z[0] = 0.0f;
    ParticleBillboardJob scaled;
    scaled.emitterScale = Vector3f(1, 2, 3);
    ExpectCorners(Generate(scaled), 0, {{-1, 3, 0}, {1, 3, 0}, {1, -3, 0}, {-1, -3, 0}}, "scaled emitter");
}

// Five particles are written as two groups of four, 8 quads or 32 vertices. Quads 5 to 7 have no
// particle of their own and must still hold valid positions, as the whole group is stored.
TEST_F(ParticleBillboardsTest, WholeGroupsOfFourAreWrittenAndNothingPastThem)
{
    Make(5);
    for (size_t i = 0; i < 5; ++i)
        m_Particles->position.x[i] = float(i * 10);
    const std::vector<ParticleBillboardVertex> v = Generate(ParticleBillboardJob());
    ASSERT_EQ(GetParticleBillboardVertexCount(5), 32u);
    // Lanes past the count repeat the last particle; the vertex after the reservation is untouched.
    EXPECT_FLOAT_EQ(v[31].position.x, 39.0f);
    // Vertex 32 is the first guard vertex and must still hold the fill pattern in every byte.
    uint8_t untouched[sizeof(ParticleBillboardVertex)];
    std::memset(untouched, 0xCD, sizeof(untouched));
    EXPECT_EQ(std::memcmp(&v[32], untouched, sizeof(untouched)), 0);
    // Quad 4 is the last real particle, at x = 40 with its left edge at 39. Vertex 31 is the left
    // edge of the last padding quad, so the same number there shows the repeat.
    EXPECT_FLOAT_EQ(v[16].position.x, 39.0f);
}

// The limits act on the full size, so the expected half extent is half of the limited size: a
// lower limit of 3 gives 1.5. An upper limit of -1 stands for none, while a negative lower limit
// collapses the quad.
TEST_F(ParticleBillboardsTest, SizeLimitsDeathAndACameraBehindShrinkTheQuad)
{
    struct Case
    {
        const char* what;
        float minFixed, maxFixed, age;
        float half;
    };
    const Case cases[] = {
        {"no limit reached", 0.0f, -1.0f, 0.0f, 1.0f},
        {"upper limit below the size halves it", 0.0f, 1.0f, 0.0f, 0.5f},
        {"lower limit above the size", 3.0f, -1.0f, 0.0f, 1.5f},
        {"negative lower limit hides it", -0.5f, -1.0f, 0.0f, 0.0f},
        {"dead at age 100", 0.0f, -1.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Make(1);
        m_Particles->agePercent[0] = c.age;
        // The particle is moved off the origin so that a hidden or dead quad can be seen to
        // collapse onto the particle and not onto the origin.
        m_Particles->position.x[0] = 5.0f;
        ParticleBillboardJob job;
        job.minSizeFixed = c.minFixed;
        job.maxSizeFixed = c.maxFixed;
        const float h = c.half;
        ExpectCorners(Generate(job), 0, {{5 - h, h, 0}, {5 + h, h, 0}, {5 + h, -h, 0}, {5 - h, -h, 0}}, c.what);
    }

}

// The frame is a fraction of the sheet: 0.3 × 16 = 4.8 shows cell 4, the first of the second row.
// Rows count from the top, so its v runs from 0.75 down to 0.5.
TEST_F(ParticleBillboardsTest, SheetCellsFlipsAndTheLastFrameStayOnTheSheet)
{
    Make(1);
    float frame = 0.3f;
    ParticleBillboardJob job;
    job.sheet.tilesX = 4;
    job.sheet.tilesY = 4;
    job.sheet.frameCount = 16.0f;
    // The sheet points at the local variable, so assigning `frame` below changes what the next
    // Generate reads without touching the job.
    job.sheet.frames = &frame;
    ExpectUVs(Generate(job), 0, {{0, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.5f}, {0, 0.5f}}, "4 x 4 at 0.3");

    // Frame 1.0 is frame 16 of 16 by the product: it stays on the last cell.
    frame = 1.0f;
    // The product 16 would be one past the end. Held at cell 15, it is column 3 of row 3, the
    // bottom right corner of the texture.
    ExpectUVs(Generate(job), 0, {{0.75f, 0.25f}, {1, 0.25f}, {1, 0}, {0.75f, 0}}, "last frame");
    // A position that is no number, or below the sheet, shows the first cell.
    for (const float outside : {std::numeric_limits<float>::quiet_NaN(), -0.5f})
    {
        frame = outside;
        ExpectUVs(Generate(job), 0, {{0, 1}, {0.25f, 1}, {0.25f, 0.75f}, {0, 0.75f}}, "first frame");
    }

    // A sheet without cells is no sheet.
    job.sheet.tilesX = 0;
    ExpectUVs(Generate(job), 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, "no cells");

    // A sure U flip and no V flip: entries 1, 0, 3, 2.
    ParticleBillboardJob flipped;
    // A flip happens when the particle's draw is below the chance, so 2 flips whatever the seed
    // gives and 0 leaves the axis alone.
    flipped.sheet.flipU = 2.0f;
    ExpectUVs(Generate(flipped), 0, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, "U flip");
    flipped.sheet.flipU = 0.0f;
    flipped.sheet.flipV = 2.0f;
    ExpectUVs(Generate(flipped), 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "V flip");
    flipped.sheet.flipU = 2.0f;
    ExpectUVs(Generate(flipped), 0, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, "both");

    // A half chance flips exactly the particles whose draw says so.
    Make(64);
    ParticleBillboardJob half;
    half.sheet.flipU = 0.5f;
    const std::vector<ParticleBillboardVertex> v = Generate(half);
    // The draw is repeated here with the same seed and offset as the writer's, so the offset is
    // part of what the test pins down. Corner 0 has u = 0 unflipped and 1 flipped, and every
    // fourth vertex is a corner 0.
    for (uint32_t i = 0; i < 64; ++i)
    {
        const bool flips = GetParticleRandomValue(m_Particles->randomSeed[i], 693089735u) < 0.5f;
        EXPECT_EQ(v[i * 4].uv[0], flips ? 1.0f : 0.0f) << i;
    }
}

// Slot 0 names particle 1 at x = 2, so its left edge is at 1; slot 1 names particle 0 at x = 1,
// with its left edge at 0. Without the order the two values would be swapped.
TEST_F(ParticleBillboardsTest, TheOrderArrayChoosesWhichParticleEachSlotDraws)
{
    Make(2);
    m_Particles->position.x[0] = 1.0f;
    m_Particles->position.x[1] = 2.0f;
    // Four entries for two particles, because the order is read for whole groups of four.
    const ParticleSortEntry order[4] = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
    ParticleBillboardJob job;
    job.order = order;
    const std::vector<ParticleBillboardVertex> v = Generate(job);
    EXPECT_FLOAT_EQ(v[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(v[4].position.x, 0.0f);
}

// Against a double-precision reading of the same formulas, over seeded particles and a turned
// camera, without a pivot and shifted by one in the particles' sizes (the extended path): positions
// and normals within 1e-6 relative.
TEST_F(ParticleBillboardsTest, SeededParticlesMatchADoublePrecisionReference)
{
    // The zero pivot keeps the plain path and the other takes the extended one, as
    // UsesExtendedBillboardPath decides below, so one reference checks both.
    for (const Vector3f pivot : {Vector3f(0, 0, 0), Vector3f(0.25f, -0.5f, 0.1f)})
    {
        SCOPED_TRACE(testing::Message() << "pivot " << pivot.x << " " << pivot.y << " " << pivot.z);
        const size_t count = 1000;
        Make(count);
        uint32_t state = 12345u;
        // A small generator with a fixed start, so that a failure repeats. The top 24 bits are
        // kept, which a float holds exactly, and the result lies from 0 up to but not including 1.
        auto next = [&state]() {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        for (size_t i = 0; i < count; ++i)
        {
            m_Particles->position.x[i] = next() * 20.0f - 10.0f;
            m_Particles->position.y[i] = next() * 20.0f - 10.0f;
            m_Particles->position.z[i] = next() * 20.0f - 10.0f;
            m_Particles->size.x[i] = 0.1f + next() * 3.0f;
            m_Particles->rotation.z[i] = next() * 12.0f - 6.0f;
        }
        ParticleBillboardJob job;
        job.alignment.SetTR(Vector3f(0, 0, 0), AxisAngleToQuaternion(NormalizeSafe(Vector3f(1, 2, 3)), 0.8f));
        job.simulationToWorld.SetTR(Vector3f(1, -2, 3), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3f));
        job.emitterScale = Vector3f(1.5f, 0.5f, 2.0f);
        job.fixedNormal = Vector3f(0.1f, 0.2f, 0.3f);
        job.radialWeight = 0.70710677f;
        job.extended = UsesExtendedBillboardPath(pivot, false, false);
        job.pivot = pivot;
        const std::vector<ParticleBillboardVertex> v = Generate(job);

        const double sign[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (size_t i = 0; i < count; ++i)
        {
            // The reference uses the job's own float matrices but multiplies and adds in double,
            // so the difference it sees is the writer's rounding and not that of the setup.
            double centre[3];
            for (int r = 0; r < 3; ++r)
                centre[r] = double(job.simulationToWorld.Get(r, 0)) * m_Particles->position.x[i] +
                    double(job.simulationToWorld.Get(r, 1)) * m_Particles->position.y[i] +
                    double(job.simulationToWorld.Get(r, 2)) * m_Particles->position.z[i] + double(job.simulationToWorld.Get(r, 3));
            // World y takes the scale's z and world z its y, the same exchange as in the scaled
            // emitter case above.
            const double scale[3] = {job.emitterScale.x, job.emitterScale.z, job.emitterScale.y};
            const double size = m_Particles->size.x[i];
            const double h = size * 0.5;
            const double a = -double(m_Particles->rotation.z[i]);
            // Corners 2 and 3 bend their normals as the mirror images of corners 0 and 1.
            double units[2][3];
            for (int c = 0; c < 4; ++c)
            {
                // The corner's square offset shifted by the pivot, turned by -angle in the (right, up)
                // plane; the pivot's z goes along the alignment's forward axis.
                const double x = sign[c][0] * h + double(pivot.x) * size;
                const double y = sign[c][1] * h + double(pivot.y) * size;
                const double rx = x * std::cos(a) - y * std::sin(a);
                const double ry = x * std::sin(a) + y * std::cos(a);
                const double rz = double(pivot.z) * size;
                double offset[3];
                for (int r = 0; r < 3; ++r)
                    offset[r] = scale[r] *
                        (double(job.alignment.Get(r, 0)) * rx + double(job.alignment.Get(r, 1)) * ry + double(job.alignment.Get(r, 2)) * rz);
                const double length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
                if (c < 2)
                {
                    for (int r = 0; r < 3; ++r)
                        units[c][r] = offset[r] / length;
                }
                // Corner 2 uses the direction of corner 0 negated and corner 3 that of corner 1,
                // hence the index c % 2 below.
                const double bendSign = c < 2 ? 1.0 : -1.0;
                const ParticleBillboardVertex& vertex = v[i * 4 + size_t(c)];
                const float got[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
                const float normal[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
                const double fixed[3] = {job.fixedNormal.x, job.fixedNormal.y, job.fixedNormal.z};
                for (int r = 0; r < 3; ++r)
                {
                    const double want = centre[r] + offset[r];
                    // The bound grows with the wanted value but stays at 1.6e-5 for values under
                    // 1, where a purely relative bound would become too tight near zero. Normals
                    // get a quarter of it.
                    EXPECT_NEAR(got[r], want, 1e-6 * std::max(1.0, std::abs(want)) * 16) << i << " " << c << " " << r;
                    const double wantNormal = fixed[r] + 0.70710677 * bendSign * units[c % 2][r];
                    EXPECT_NEAR(normal[r], wantNormal, 1e-6 * std::max(1.0, std::abs(wantNormal)) * 4) << i << " " << c;
                }
            }
        }
    }
}

namespace
{
void ExpectVector(const Vector3f& actual, const Vector3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}
} // namespace

// The expected frames have the normal pointing from the camera to the particle, right as camera up
// × normal, and up as normal × right. For a centre at (5, 0, 0) that is normal +x, right -z, up
// +y. Where the normal has no length it becomes +z, and where camera up is zero or parallel to it,
// right becomes +x; the rest still follows from these.
TEST(ParticleBillboardAxes, FacingFramesTurnTowardsTheCameraAndFallBackWhenDegenerate)
{
    struct Case
    {
        const char* what;
        Vector3f centre, cameraPosition, cameraUp;
        Vector3f right, up, normal;
    };
    const Case cases[] = {
        {"in front", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"at the camera", {2, 3, 4}, {2, 3, 4}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"at the camera, up along z", {2, 3, 4}, {2, 3, 4}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"zero camera up", {0, 0, 5}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"straight above along the up line", {0, 7, 0}, {0, 0, 0}, {0, 3, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"a long camera up only gives its direction", {5, 0, 0}, {0, 0, 0}, {0, 9, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const ParticleBillboardAxes axes = BuildFacingAxes(c.centre, c.cameraPosition, c.cameraUp);
        ExpectVector(axes.right, c.right, std::string(c.what) + " right");
        ExpectVector(axes.up, c.up, std::string(c.what) + " up");
        ExpectVector(axes.normal, c.normal, std::string(c.what) + " normal");
    }
}

// Here the normal is the direction of motion and right is +z × normal: motion along +y gives right
// -x and up +z. Motion along either z direction makes that product zero, so right falls back to +x
// and only up changes sign.
TEST(ParticleBillboardAxes, VelocityFramesLieAcrossTheMotionAndFallBackAtRest)
{
    struct Case
    {
        const char* what;
        Vector3f velocity;
        Vector3f right, up, normal;
    };
    // A velocity that is no number must end in the same frame as rest, or its quad would carry
    // that value into every corner.
    const Case cases[] = {
        {"at rest", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"along +z", {0, 0, 4}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"along -z", {0, 0, -4}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {"along +y", {0, 2, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"not a number", {NAN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        const ParticleBillboardAxes axes = BuildVelocityAxes(c.velocity);
        ExpectVector(axes.right, c.right, std::string(c.what) + " right");
        ExpectVector(axes.up, c.up, std::string(c.what) + " up");
        ExpectVector(axes.normal, c.normal, std::string(c.what) + " normal");
    }
}

// Up is +y here and takes the scale's y, 3, unlike the matrix-aligned quads earlier, whose world y
// takes the scale's z.
TEST_F(ParticleBillboardsTest, FacingAndVelocityQuadsUseEachParticlesFrameScaledPerAxis)
{
    Make(1);
    m_Particles->position.z[0] = 5.0f;
    ParticleBillboardJob facing;
    facing.alignmentMode = kParticleBillboardAlignFacing;
    facing.cameraPosition = Vector3f(0, 0, 0);
    facing.cameraUp = Vector3f(0, 1, 0);
    facing.emitterScale = Vector3f(2, 3, 4);
    // Right (1, 0, 0) scaled by 2, up (0, 1, 0) by 3: corner 0 at centre - X + Y.
    ExpectCorners(Generate(facing), 0, {{-2, 3, 5}, {2, 3, 5}, {2, -3, 5}, {-2, -3, 5}}, "facing");

    // Moving the camera changes nothing for velocity quads; +y motion gives right (-1, 0, 0), up +z.
    Make(1);
    // Make does not touch the velocities, and the frame depends on the sum of both kinds, so each
    // other component is cleared by hand.
    for (float* v : {&m_Particles->velocity.x[0], &m_Particles->velocity.z[0], &m_Particles->moduleVelocity.x[0],
             &m_Particles->moduleVelocity.z[0], &m_Particles->moduleVelocity.y[0]})
        *v = 0.0f;
    m_Particles->velocity.y[0] = 1.0f;
    ParticleBillboardJob velocity;
    velocity.alignmentMode = kParticleBillboardAlignVelocity;
    velocity.cameraPosition = Vector3f(50, 50, 50);
    // Corner 0 is centre - right + up: with right (-1, 0, 0) and up (0, 0, 1) that is (1, 0, 1).
    ExpectCorners(Generate(velocity), 0, {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}}, "velocity +y");

    // In local space the system's rotation turns the motion: a quarter turn about z makes +y move
    // along -x, whose frame is right (0, -1, 0), up (0, 0, 1).
    velocity.simulationToWorld.SetTR(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)));
    ExpectCorners(Generate(velocity), 0, {{0, 1, 1}, {0, -1, 1}, {0, -1, -1}, {0, 1, -1}}, "velocity turned");
}

namespace
{
// A horizontal (2) or vertical (3) job for a camera at `position` turned by `turn`.
ParticleBillboardJob PreparedAxesJob(uint16_t renderMode, const Vector3f& position, const Quaternionf& turn)
{
    // The view is inverted from the camera's own matrix so the two agree: the quad axes are
    // computed for the view, and the same camera matrix then serves as the alignment.
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(position, turn);
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    const ParticleBillboardFrame frame = ComputeParticleBillboardFrame(renderMode, 1.0f, view, cameraToWorld);
    ParticleBillboardJob job;
    job.onPreparedAxes = true;
    job.alignment = cameraToWorld;
    job.quadAxisA = frame.axisA;
    job.quadAxisB = frame.axisB;
    return job;
}
} // namespace

// On these axes a size of 2 puts the corners at a distance of 1 from the centre, so the half
// extent along each axis is 1/√2, not 1.
TEST_F(ParticleBillboardsTest, HorizontalQuadsLieFlatWhateverTheCameraAndVerticalOnesStandUp)
{
    const Quaternionf turns[] = {Quaternionf(0, 0, 0, 1), AxisAngleToQuaternion(NormalizeSafe(Vector3f(1, 2, 3)), 0.8f),
        AxisAngleToQuaternion(Vector3f(1, 0, 0), -1.2f)};
    const float k = float(1.0 / std::sqrt(2.0));
    for (const Quaternionf& turn : turns)
    {
        Make(1);
        m_Particles->position.x[0] = 3.0f;
        // The three turns and the camera's place away from the particle must not show in the
        // result: the same world corners are expected each time, flat in y.
        const std::vector<ParticleBillboardVertex> v = Generate(PreparedAxesJob(2, Vector3f(1, 5, 9), turn));
        ExpectCorners(v, 0, {{3 - k, 0, k}, {3 + k, 0, k}, {3 + k, 0, -k}, {3 - k, 0, -k}}, "horizontal");
        ExpectUVs(v, 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, "horizontal");
    }

    // A vertical billboard seen along its up axis has no horizontal axis: a segment on the vertical.
    Make(1);
    // The camera is pitched a quarter turn and so looks along the vertical. Its corners keep x and
    // z at 0 and lie k above or below the centre, and the normals are checked because a
    // zero-length axis could otherwise leave them without a number.
    const std::vector<ParticleBillboardVertex> v =
        Generate(PreparedAxesJob(3, Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(1, 0, 0), float(M_PI / 2))));
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(v[size_t(c)].position.x, 0.0f, 1e-6f) << c;
        EXPECT_NEAR(v[size_t(c)].position.z, 0.0f, 1e-6f) << c;
        EXPECT_NEAR(std::abs(v[size_t(c)].position.y), k, 1e-6f) << c;
        EXPECT_FALSE(std::isnan(v[size_t(c)].normal.x)) << c;
    }
}

// The extended path on prepared axes adds one camera-space shift to every corner: horizontal quads
// keep the pivot's x and turn its (y, z) with the particle, vertical ones turn its (x, y) the other
// way and keep z. The shift measures the whole stored sizes, so a dead particle sits on it.
TEST_F(ParticleBillboardsTest, HorizontalAndVerticalPivotsShiftTheQuadInTheirOwnLayouts)
{
    // Each case lists the shift alone, since the quad around it is taken from a plain run. A pivot
    // of 0.5 on a size of 2 is a shift of 1; a quarter turn moves the horizontal y shift from +z
    // to -y, and the vertical x shift from +x to -y.
    const float quarter = float(M_PI / 2);
    struct Case
    {
        const char* what;
        uint16_t mode;
        Vector3f pivot;
        float angle;
        float age;
        Vector3f emitterScale;
        Vector3f shift;
    };
    // A size-2 particle: one size unit of pivot is 2.
    const Case cases[] = {
        {"horizontal x unturned", 2, {0.5f, 0, 0}, quarter, 0.0f, {1, 1, 1}, {1, 0, 0}},
        {"horizontal y along z", 2, {0, 0.5f, 0}, 0.0f, 0.0f, {1, 1, 1}, {0, 0, 1}},
        {"horizontal y turned", 2, {0, 0.5f, 0}, quarter, 0.0f, {1, 1, 1}, {0, -1, 0}},
        {"horizontal z in widths", 2, {0, 0, 0.5f}, 0.0f, 0.0f, {1, 1, 1}, {0, 1, 0}},
        {"horizontal z turned", 2, {0, 0, 0.5f}, quarter, 0.0f, {1, 1, 1}, {0, 0, 1}},
        {"vertical x turned the other way", 2 + 1, {0.5f, 0, 0}, quarter, 0.0f, {1, 1, 1}, {0, -1, 0}},
        {"vertical y turned", 2 + 1, {0, 0.5f, 0}, quarter, 0.0f, {1, 1, 1}, {1, 0, 0}},
        {"vertical z unturned", 2 + 1, {0, 0, 0.5f}, quarter, 0.0f, {1, 1, 1}, {0, 0, 1}},
        {"a dead particle on its pivot", 2, {0.5f, 0, 0}, 0.0f, 100.0f, {1, 1, 1}, {1, 0, 0}},
        {"the emitter's scale scales the shift", 2, {0.5f, 0, 0}, 0.0f, 0.0f, {2, 1, 1}, {2, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Make(1);
        m_Particles->position.x[0] = 3.0f;
        m_Particles->rotation.z[0] = c.angle;
        m_Particles->agePercent[0] = c.age;
        // The camera sits unturned at the origin, so camera space equals world space and the shift
        // can be compared directly.
        ParticleBillboardJob job = PreparedAxesJob(c.mode, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        // The helper does not set this flag, and the extended path needs it to choose the vertical
        // layout of the pivot.
        job.verticalAxes = c.mode == 3;
        job.emitterScale = c.emitterScale;
        // A weight above 0 makes the normals bend with the corners. With 0 the comparison of
        // normals below would hold even if the pivot did leak into them.
        job.radialWeight = 0.5f;
        job.pivot = c.pivot;
        // The pivot is already set for this run, but the plain path does not apply it, so the
        // `extended` flag is the one difference between the two results.
        const std::vector<ParticleBillboardVertex> plain = Generate(job);
        job.extended = true;
        const std::vector<ParticleBillboardVertex> shifted = Generate(job);
        for (size_t v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(shifted[v].position.x, plain[v].position.x + c.shift.x, 1e-5f) << c.what << " corner " << v;
            EXPECT_NEAR(shifted[v].position.y, plain[v].position.y + c.shift.y, 1e-5f) << c.what << " corner " << v;
            EXPECT_NEAR(shifted[v].position.z, plain[v].position.z + c.shift.z, 1e-5f) << c.what << " corner " << v;
            // Compared byte for byte: the shift is meant to be added after the normal is made, so
            // not even rounding may differ.
            EXPECT_EQ(std::memcmp(&shifted[v].normal, &plain[v].normal, sizeof(Vector3f)), 0) << c.what << ": the pivot bends no normal";
        }
    }

    // A sprite half as high whose pivot is half its height below its centre: the quad is 2 by 1,
    // shifted by the sprite's pivot in the sprite's height (along the horizontal quad's B, +z).
    Make(1);
    // Four floats of texture rectangle, then the sprite's pivot, then its width and height as
    // factors of the particle's size. Height 0.5 of size 2 is 1, and pivot 0.5 of that height is
    // the shift of 0.5 expected along z.
    const float sprite[kParticleSpriteFloats] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f};
    float frame = 0.0f;
    ParticleBillboardJob job = PreparedAxesJob(2, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    job.extended = true;
    job.sheet.sprites = sprite;
    job.sheet.spriteCount = 1;
    job.sheet.frames = &frame;
    const float k = float(1.0 / std::sqrt(2.0));
    ExpectCorners(Generate(job), 0,
        {{-k, 0, 0.5f + 0.5f * k}, {k, 0, 0.5f + 0.5f * k}, {k, 0, 0.5f - 0.5f * k}, {-k, 0, 0.5f - 0.5f * k}}, "sprite");
}

namespace
{
// One particle of size 1 ten units in front of a camera at the origin looking down -z, moving
// along +x at speed 1.
class ParticleStretchedBillboardsTest : public ParticleBillboardsTest
{
protected:
    // The velocities are all written here because Make leaves them alone. The job keeps its
    // default alignment, so the camera is at the origin and the particle's depth of -10 must come
    // out unchanged.
    std::vector<ParticleBillboardVertex> Stretch(const ParticleStretch& stretch, const Vector3f& velocity = Vector3f(1, 0, 0))
    {
        Make(1);
        m_Particles->position.z[0] = -10.0f;
        m_Particles->size.x[0] = 1.0f;
        m_Particles->velocity.x[0] = velocity.x;
        m_Particles->velocity.y[0] = velocity.y;
        m_Particles->velocity.z[0] = velocity.z;
        m_Particles->moduleVelocity.x[0] = 0.0f;
        m_Particles->moduleVelocity.y[0] = 0.0f;
        m_Particles->moduleVelocity.z[0] = 0.0f;
        ParticleBillboardJob job;
        job.stretch = stretch;
        std::vector<ParticleBillboardVertex> vertices(GetParticleBillboardVertexCount(1));
        GenerateParticleStretchedBillboards(vertices.data(), job, *m_Particles);
        return vertices;
    }
};
} // namespace

// The tail's distance is size × length scale + speed × speed scale: 1 × 2 + 1 × 3 = 5 in the
// second case. It is laid off against the motion, hence the negative x.
TEST_F(ParticleStretchedBillboardsTest, TheTailTrailsTheMotionByTheLengthAndSpeedScales)
{
    struct Case
    {
        const char* what;
        ParticleStretch stretch;
        float tailX;
    };
    const Case cases[] = {
        {"length scale 2 of size 1", {{0, 0, 0}, 0.0f, 2.0f, 0.0f}, -2.0f},
        {"plus speed scale 3 at speed 1", {{0, 0, 0}, 0.0f, 2.0f, 3.0f}, -5.0f},
        {"a negative scale puts the tail ahead", {{0, 0, 0}, 0.0f, -2.0f, 0.0f}, 2.0f},
    };
    for (const Case& c : cases)
    {
        const std::vector<ParticleBillboardVertex> v = Stretch(c.stretch);
        // Head corners at the particle, tail corners behind it, half a width to either side.
        const float w = c.tailX < 0 ? 0.5f : -0.5f;
        // A negative scale turns the tail's direction around, and the width direction turns with
        // it. This is why w changes sign: corner 0 is at y = -0.5 for a trailing tail and at +0.5
        // for a leading one.
        ExpectCorners(v, 0, {{0, -w, -10}, {c.tailX, -w, -10}, {c.tailX, w, -10}, {0, w, -10}}, c.what);
        ExpectUVs(v, 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, c.what);
    }
}

// The quad's direction comes from the particle's motion relative to the camera's. In the second
// case 1 - 1 × 1 leaves nothing, so the length scale of 2 has no direction to act along. The width
// collapses too, and all four corners meet at the particle.
TEST_F(ParticleStretchedBillboardsTest, NoScalesOrACameraMovingAlongCollapseTheQuad)
{
    struct Case
    {
        const char* what;
        ParticleStretch stretch;
        Vector3f velocity;
    };
    const Case cases[] = {
        {"both scales 0", {{0, 0, 0}, 0.0f, 0.0f, 0.0f}, {1, 0, 0}},
        {"the camera moving with the particle", {{1, 0, 0}, 1.0f, 2.0f, 3.0f}, {1, 0, 0}},
        {"at rest", {{0, 0, 0}, 0.0f, 2.0f, 3.0f}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const std::vector<ParticleBillboardVertex> v = Stretch(c.stretch, c.velocity);
        ExpectCorners(v, 0, {{0, 0, -10}, {0, 0, -10}, {0, 0, -10}, {0, 0, -10}}, c.what);
        // A quad without extent has no direction to normalise, so this guards against a division
        // by its zero length reaching the normals.
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_FALSE(std::isnan(v[size_t(corner)].normal.x)) << c.what;
    }
}

// The extended stretched quad: the pivot's x moves it sideways by widths (towards corners 0 and 1),
// its y along the motion by lengths of the particle, its z not at all; a sprite scales the sizes
// but its pivot is not applied. Length scale 2 of a size-1 particle: the tail 2 behind the head.
TEST_F(ParticleStretchedBillboardsTest, TheExtendedPathShiftsByThePivotAndScalesBySprites)
{
    // The last four floats are pivot (0.5, 0.5), width 2 and height 0.5. The width becomes 2 and
    // the length 1, and a pivot applied by mistake would show as a shift of the corners.
    const float sprite[kParticleSpriteFloats] = {0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 2.0f, 0.5f};
    float frame = 0.0f;
    struct Case
    {
        const char* what;
        Vector3f pivot;
        bool sprite;
        float age;
        float corners[4][3];
    };
    // The y pivot measures in the stretched length, so 0.5 of 2 moves the quad forward by 1. Death
    // takes away the width but neither the length nor that shift, which leaves a segment from 1 to
    // -1.
    const Case cases[] = {
        {"no pivot", {0, 0, 0}, false, 0.0f, {{0, -0.5f, -10}, {-2, -0.5f, -10}, {-2, 0.5f, -10}, {0, 0.5f, -10}}},
        {"half a width sideways", {0.5f, 0, 0}, false, 0.0f, {{0, -1, -10}, {-2, -1, -10}, {-2, 0, -10}, {0, 0, -10}}},
        {"a size forward", {0, 0.5f, 0}, false, 0.0f, {{1, -0.5f, -10}, {-1, -0.5f, -10}, {-1, 0.5f, -10}, {1, 0.5f, -10}}},
        {"z does nothing", {0, 0, 5}, false, 0.0f, {{0, -0.5f, -10}, {-2, -0.5f, -10}, {-2, 0.5f, -10}, {0, 0.5f, -10}}},
        {"twice as wide, half as long, the sprite's pivot ignored", {0, 0, 0}, true, 0.0f,
            {{0, -1, -10}, {-1, -1, -10}, {-1, 1, -10}, {0, 1, -10}}},
        {"a dead particle is a line, shifted forward", {0, 0.5f, 0}, false, 100.0f,
            {{1, 0, -10}, {-1, 0, -10}, {-1, 0, -10}, {1, 0, -10}}},
    };
    for (const Case& c : cases)
    {
        Make(1);
        m_Particles->position.z[0] = -10.0f;
        m_Particles->size.x[0] = 1.0f;
        m_Particles->agePercent[0] = c.age;
        m_Particles->velocity.x[0] = 1.0f;
        m_Particles->velocity.y[0] = m_Particles->velocity.z[0] = 0.0f;
        m_Particles->moduleVelocity.x[0] = m_Particles->moduleVelocity.y[0] = m_Particles->moduleVelocity.z[0] = 0.0f;
        // The stretch is left at its default, which is where the length scale of 2 comes from.
        ParticleBillboardJob job;
        job.extended = true;
        job.pivot = c.pivot;
        if (c.sprite)
        {
            job.sheet.sprites = sprite;
            job.sheet.spriteCount = 1;
            job.sheet.frames = &frame;
        }
        std::vector<ParticleBillboardVertex> v(GetParticleBillboardVertexCount(1));
        GenerateParticleStretchedBillboards(v.data(), job, *m_Particles);
        ExpectCorners(v, 0, c.corners, c.what);
        ExpectUVs(v, 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, c.what);
    }
}

// With no pivot the extended stretched path places the plain path's corners, on a turned, moving
// camera and a scaled emitter over seeded particles.
TEST_F(ParticleStretchedBillboardsTest, TheExtendedPathWithoutPivotDrawsThePlainQuads)
{
    ParticleSystemParticles& p = Make(1000);
    const uint32_t seed = 777u;
    for (size_t i = 0; i < 1000; ++i)
    {
        const uint32_t n = uint32_t(i);
        // The second argument steps by 1000 from field to field, so for 1000 particles no two
        // fields share a draw.
        p.position.x[i] = GetParticleRandomValue(seed, n) * 10.0f - 5.0f;
        p.position.y[i] = GetParticleRandomValue(seed, n + 1000u) * 10.0f - 5.0f;
        p.position.z[i] = GetParticleRandomValue(seed, n + 2000u) * 10.0f + 2.0f;
        p.velocity.x[i] = GetParticleRandomValue(seed, n + 3000u) * 4.0f - 2.0f;
        p.velocity.y[i] = GetParticleRandomValue(seed, n + 4000u) * 4.0f - 2.0f;
        p.velocity.z[i] = GetParticleRandomValue(seed, n + 5000u) * 4.0f - 2.0f;
        p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
        p.size.x[i] = 0.1f + GetParticleRandomValue(seed, n + 6000u);
    }
    ParticleBillboardJob job;
    job.alignment.SetTR(Vector3f(1, 2, -3), AxisAngleToQuaternion(Vector3f(0.6f, 0.0f, 0.8f), 0.7f));
    job.emitterScale = Vector3f(1.5f, 2.0f, 0.5f);
    job.stretch = {{0.3f, -0.2f, 0.1f}, 0.5f, 2.0f, 0.4f};
    job.fixedNormal = Vector3f(0.0f, 0.0f, 0.5f);
    job.radialWeight = 1.0f;
    const size_t vertices = GetParticleBillboardVertexCount(1000);
    std::vector<ParticleBillboardVertex> plain(vertices);
    std::vector<ParticleBillboardVertex> extended(vertices);
    GenerateParticleStretchedBillboards(plain.data(), job, p);
    // Nothing but this flag changes between the runs, and the pivot keeps its default.
    job.extended = true;
    GenerateParticleStretchedBillboards(extended.data(), job, p);
    for (size_t v = 0; v < vertices; ++v)
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(extended[v].position[k], plain[v].position[k], 1e-4f) << "vertex " << v;
            EXPECT_NEAR(extended[v].normal[k], plain[v].normal[k], 1e-5f) << "vertex " << v;
        }
}

// The switch lies between 0.003 and 0.004, so a pivot too small to matter stays on the cheaper
// path. A comparison with something that is no number is false, which also leaves it there. Either
// of the two flags chooses the extended path even with a zero pivot.
TEST(ParticleBillboardPath, ThePivotTakesTheExtendedPathOnlyPastItsThreshold)
{
    EXPECT_FALSE(UsesExtendedBillboardPath(Vector3f(0.003f, 0.0f, 0.0f), false, false));
    EXPECT_TRUE(UsesExtendedBillboardPath(Vector3f(0.004f, 0.0f, 0.0f), false, false));
    EXPECT_FALSE(UsesExtendedBillboardPath(Vector3f(std::nanf(""), 0.0f, 0.0f), false, false)) << "no number fails the test";
    EXPECT_TRUE(UsesExtendedBillboardPath(Vector3f(0.0f, 0.0f, 0.0f), true, false));
    EXPECT_TRUE(UsesExtendedBillboardPath(Vector3f(0.0f, 0.0f, 0.0f), false, true));
}

// A pivot of 0.5 on size 2 is a shift of 1. In the turned case the shift (1, 0) becomes (0, -1)
// and corner 0 becomes (1, 1), which add up to (1, 0). A dead particle loses its extent but keeps
// the shift.
TEST_F(ParticleBillboardsTest, TheExtendedPathShiftsTheQuadByThePivotInSizeUnits)
{
    Make(1);
    ParticleBillboardJob job;
    job.extended = true;
    struct Case
    {
        const char* what;
        Vector3f pivot;
        float angle;
        float age;
        float corners[4][3];
    };
    const Case cases[] = {
        {"no pivot", {0, 0, 0}, 0.0f, 0.0f, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
        {"corner 3 on the particle", {0.5f, 0.5f, 0}, 0.0f, 0.0f, {{0, 2, 0}, {2, 2, 0}, {2, 0, 0}, {0, 0, 0}}},
        {"right edge through the particle", {-0.5f, 0, 0}, 0.0f, 0.0f, {{-2, 1, 0}, {0, 1, 0}, {0, -1, 0}, {-2, -1, 0}}},
        {"the shift turns with the quad", {0.5f, 0, 0}, float(M_PI / 2), 0.0f,
            {{1, 0, 0}, {1, -2, 0}, {-1, -2, 0}, {-1, 0, 0}}},
        {"z in widths", {0, 0, 1}, 0.0f, 0.0f, {{-1, 1, 2}, {1, 1, 2}, {1, -1, 2}, {-1, -1, 2}}},
        {"a dead particle collapses to the pivot point", {0.5f, 0.5f, 0}, 0.0f, 100.0f, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        // Each case overwrites the pivot, angle and age, so one storage made before the loop is
        // enough and no case inherits from the one before.
        job.pivot = c.pivot;
        m_Particles->rotation.z[0] = c.angle;
        m_Particles->agePercent[0] = c.age;
        ExpectCorners(Generate(job), 0, c.corners, c.what);
    }
}

// Covers the three ways a quad gets its frame, each of which the extended path has to reproduce
// when nothing shifts the quad.
TEST_F(ParticleBillboardsTest, TheExtendedPathWithoutPivotDrawsThePlainQuads)
{
    ParticleSystemParticles& p = Make(1000);
    uint32_t seed = 12345u;
    for (size_t i = 0; i < 1000; ++i)
    {
        p.position.x[i] = GetParticleRandomValue(seed, uint32_t(i)) * 10.0f - 5.0f;
        p.position.y[i] = GetParticleRandomValue(seed, uint32_t(i) + 1000u) * 10.0f - 5.0f;
        p.position.z[i] = GetParticleRandomValue(seed, uint32_t(i) + 2000u) * 10.0f;
        p.rotation.z[i] = GetParticleRandomValue(seed, uint32_t(i) + 3000u) * 6.2831855f;
        p.size.x[i] = 0.1f + GetParticleRandomValue(seed, uint32_t(i) + 4000u);
        p.velocity.x[i] = GetParticleRandomValue(seed, uint32_t(i) + 5000u) * 2.0f - 1.0f;
        p.velocity.y[i] = GetParticleRandomValue(seed, uint32_t(i) + 6000u) * 2.0f - 1.0f;
        p.velocity.z[i] = GetParticleRandomValue(seed, uint32_t(i) + 7000u) * 2.0f - 1.0f;
        p.moduleVelocity.x[i] = 0.25f;
        p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
    }
    // Particle 3 at rest and on the camera, so that both frames fall back.
    p.velocity.x[3] = -0.25f;
    // Its own velocity of -0.25 cancels the module velocity of 0.25, so the particle is at rest
    // only if the frame is built from the sum of both.
    p.velocity.y[3] = p.velocity.z[3] = 0.0f;
    const ParticleBillboardAlignment alignments[] = {
        kParticleBillboardAlignMatrix, kParticleBillboardAlignFacing, kParticleBillboardAlignVelocity};
    for (const ParticleBillboardAlignment alignment : alignments)
    {
        ParticleBillboardJob job;
        job.alignmentMode = alignment;
        job.alignment.SetTR(Vector3f(1, 2, 3), AxisAngleToQuaternion(Vector3f(0.6f, 0.0f, 0.8f), 0.7f));
        job.simulationToWorld.SetTR(Vector3f(0.5f, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.4f));
        // The camera is put at particle 3's world position, after the simulation matrix, because
        // the facing frame is built in world space.
        job.cameraPosition = job.simulationToWorld.MultiplyPoint3(Vector3f(p.position.x[3], p.position.y[3], p.position.z[3]));
        job.cameraUp = Vector3f(0.1f, 1.0f, 0.2f);
        job.emitterScale = Vector3f(1.0f, 2.0f, 0.5f);
        job.radialWeight = 0.70710677f;
        const std::vector<ParticleBillboardVertex> plain = Generate(job);
        job.extended = true;
        const std::vector<ParticleBillboardVertex> extended = Generate(job);
        for (size_t v = 0; v < 4000; ++v)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(extended[v].position[k], plain[v].position[k], 1e-5f) << "alignment " << int(alignment) << " vertex " << v;
                EXPECT_NEAR(extended[v].normal[k], plain[v].normal[k], 1e-5f) << "alignment " << int(alignment) << " vertex " << v;
            }
            // Texture corners do not depend on the position arithmetic, so they must be equal and
            // not merely close.
            EXPECT_EQ(extended[v].uv[0], plain[v].uv[0]);
        }
    }
}

// All three angles are negated, as the single one is. The z turn comes first, then x, then y, and
// the cases with one angle show each turn's direction on its own.
TEST_F(ParticleBillboardsTest, ThreeAnglesTurnTheCornerYThenXThenZNegated)
{
    Make(1);
    // Make resizes a storage that keeps only the z angle; the x and y arrays must be switched on
    // before the loop writes to them.
    m_Particles->EnableRotation3D();
    ParticleBillboardJob job;
    job.rotation3D = true;
    struct Case
    {
        const char* what;
        float x, y, z;
        float corners[4][3];
    };
    const float h = float(M_PI / 2);
    const Case cases[] = {
        {"no angle", 0, 0, 0, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
        {"z alone as one angle", 0, 0, h, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}},
        // Rx(-pi/2) takes y to -z: the top edge goes behind, the bottom edge in front.
        {"x a quarter", h, 0, 0, {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}},
        // Ry(-pi/2) takes x to z.
        {"y a quarter", 0, h, 0, {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}}},
        // z first: corner 0 (-1, 1, 0) goes to (1, 1, 0), then x takes its y to -z.
        {"z then x", h, 0, h, {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}},
    };
    for (const Case& c : cases)
    {
        m_Particles->rotation.x[0] = c.x;
        m_Particles->rotation.y[0] = c.y;
        m_Particles->rotation.z[0] = c.z;
        ExpectCorners(Generate(job), 0, c.corners, c.what);
        // Each case runs on both paths. The flag is put back afterwards so that the next case
        // starts plain again.
        job.extended = true;
        ExpectCorners(Generate(job), 0, c.corners, (std::string(c.what) + ", extended").c_str());
        job.extended = false;
    }

    // The pivot's z shift turns with the particle: about x a quarter, +z becomes +y.
    m_Particles->rotation.x[0] = h;
    m_Particles->rotation.z[0] = 0.0f;
    job.extended = true;
    job.pivot = Vector3f(0, 0, 1);
    // The shift of 1 × 2 along z becomes +2 in y, added to the corners of the "x a quarter" case,
    // whose own y is 0.
    ExpectCorners(Generate(job), 0, {{-1, 2, -1}, {1, 2, -1}, {1, 2, 1}, {-1, 2, 1}}, "pivot z turned");

    // A storage without the x and y angles turns by z alone whatever the job asks.
    m_Particles->DisableRotation3D();
    // The job still asks for three angles here; the storage, not the job, has the last word. The
    // pivot is cleared so the corners compare with the plain quarter turn.
    job.extended = false;
    job.pivot = Vector3f(0, 0, 0);
    m_Particles->rotation.z[0] = h;
    ExpectCorners(Generate(job), 0, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}, "no 3D angles kept");
}

// Three angles against a double-precision product of the three turns, and three angles of which
// x and y are 0 against the one-angle quads, over seeded particles, a turned camera and a scaled
// emitter, on both paths and the facing frames.
TEST_F(ParticleBillboardsTest, SeededThreeAngleQuadsMatchADoublePrecisionReferenceAndTheOneAngleQuads)
{
    // Runs in two stages: first with x and y angles of 0, where both kinds of rotation must agree,
    // then with all three angles against a reference.
    const size_t count = 1000;
    ParticleSystemParticles& p = Make(count);
    // The x and y angles are not written before the first comparison, which therefore counts on
    // them starting at 0.
    p.EnableRotation3D();
    uint32_t seed = 777u;
    for (size_t i = 0; i < count; ++i)
    {
        p.position.x[i] = GetParticleRandomValue(seed, uint32_t(i)) * 20.0f - 10.0f;
        p.position.y[i] = GetParticleRandomValue(seed, uint32_t(i) + 1000u) * 20.0f - 10.0f;
        p.position.z[i] = GetParticleRandomValue(seed, uint32_t(i) + 2000u) * 20.0f - 10.0f;
        p.size.x[i] = 0.1f + GetParticleRandomValue(seed, uint32_t(i) + 3000u) * 3.0f;
        p.rotation.z[i] = GetParticleRandomValue(seed, uint32_t(i) + 4000u) * 12.0f - 6.0f;
    }
    ParticleBillboardJob job;
    job.alignment.SetTR(Vector3f(0, 0, 0), AxisAngleToQuaternion(NormalizeSafe(Vector3f(1, 2, 3)), 0.8f));
    job.simulationToWorld.SetTR(Vector3f(1, -2, 3), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3f));
    job.emitterScale = Vector3f(1.5f, 0.5f, 2.0f);
    job.radialWeight = 0.70710677f;

    for (const bool extended : {false, true})
        for (const ParticleBillboardAlignment mode : {kParticleBillboardAlignMatrix, kParticleBillboardAlignFacing})
        {
            job.extended = extended;
            job.alignmentMode = mode;
            job.rotation3D = false;
            const std::vector<ParticleBillboardVertex> one = Generate(job);
            job.rotation3D = true;
            const std::vector<ParticleBillboardVertex> three = Generate(job);
            for (size_t v = 0; v < count * 4; ++v)
                for (int k = 0; k < 3; ++k)
                {
                    // Stops at the first difference, since a wrong turn would otherwise report
                    // thousands of vertices.
                    ASSERT_NEAR(three[v].position[k], one[v].position[k], 1e-5f) << "vertex " << v << " extended " << extended;
                    ASSERT_NEAR(three[v].normal[k], one[v].normal[k], 1e-5f) << "vertex " << v << " extended " << extended;
                }
        }

    for (size_t i = 0; i < count; ++i)
    {
        // From here the angles are real, up to 6 radians either way, so the one-angle comparison
        // above has to be finished before this loop.
        p.rotation.x[i] = GetParticleRandomValue(seed, uint32_t(i) + 5000u) * 12.0f - 6.0f;
        p.rotation.y[i] = GetParticleRandomValue(seed, uint32_t(i) + 6000u) * 12.0f - 6.0f;
    }
    // The loops above leave the job extended and facing, so it is set back to the plain,
    // matrix-aligned form that the reference describes.
    job.extended = false;
    job.alignmentMode = kParticleBillboardAlignMatrix;
    job.rotation3D = true;
    const std::vector<ParticleBillboardVertex> v = Generate(job);
    const double sign[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const double scale[3] = {job.emitterScale.x, job.emitterScale.z, job.emitterScale.y};
    for (size_t i = 0; i < count; ++i)
    {
        double centre[3];
        for (int r = 0; r < 3; ++r)
            centre[r] = double(job.simulationToWorld.Get(r, 0)) * p.position.x[i] + double(job.simulationToWorld.Get(r, 1)) * p.position.y[i] +
                double(job.simulationToWorld.Get(r, 2)) * p.position.z[i] + double(job.simulationToWorld.Get(r, 3));
        const double h = double(p.size.x[i]) * 0.5;
        const double ax = -double(p.rotation.x[i]);
        const double ay = -double(p.rotation.y[i]);
        const double az = -double(p.rotation.z[i]);
        // Ry(ay) Rx(ax) Rz(az) as matrices.
        const double rz[3][3] = {{std::cos(az), -std::sin(az), 0}, {std::sin(az), std::cos(az), 0}, {0, 0, 1}};
        const double rx[3][3] = {{1, 0, 0}, {0, std::cos(ax), -std::sin(ax)}, {0, std::sin(ax), std::cos(ax)}};
        const double ry[3][3] = {{std::cos(ay), 0, std::sin(ay)}, {0, 1, 0}, {-std::sin(ay), 0, std::cos(ay)}};
        double q[3][3];
        double t[3][3];
        // The product is built from the right: z is applied first, so rx × rz comes before ry is
        // multiplied on.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t[r][c] = rx[r][0] * rz[0][c] + rx[r][1] * rz[1][c] + rx[r][2] * rz[2][c];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                q[r][c] = ry[r][0] * t[0][c] + ry[r][1] * t[1][c] + ry[r][2] * t[2][c];
        for (int c = 0; c < 4; ++c)
        {
            const double local[3] = {sign[c][0] * h, sign[c][1] * h, 0.0};
            double turned[3];
            for (int r = 0; r < 3; ++r)
                turned[r] = q[r][0] * local[0] + q[r][1] * local[1] + q[r][2] * local[2];
            const ParticleBillboardVertex& vertex = v[i * 4 + size_t(c)];
            for (int r = 0; r < 3; ++r)
            {
                // The turn happens in the quad's own axes, then the alignment, then the emitter's
                // scale per world axis. Scaling before the alignment would give other corners as
                // soon as the scale is uneven. Only positions are checked here.
                const double offset = scale[r] * (double(job.alignment.Get(r, 0)) * turned[0] +
                    double(job.alignment.Get(r, 1)) * turned[1] + double(job.alignment.Get(r, 2)) * turned[2]);
                const double want = centre[r] + offset;
                ASSERT_NEAR(vertex.position[r], want, 1e-6 * std::max(1.0, std::abs(want)) * 16) << i << " " << c << " " << r;
            }
        }
    }
}

// Two sprites: the first of 64 x 32 texels pivoted at its bottom centre, the second of 32 x 32
// pivoted at its centre, as the texture sheet module's table holds them.
TEST_F(ParticleBillboardsTest, SpritesSizeShiftAndTextureTheirQuadsByTheFrameTheParticleShows)
{
    // A frame of 0.2 × 2 = 0.4 shows sprite 0 and 0.7 × 2 = 1.4 shows sprite 1.
    Make(1);
    // Each row holds the texture rectangle as low u, low v, high u, high v, then the pivot, then
    // width and height as factors. The first sprite is 2 by 1 on a size-2 particle and moves up by
    // 0.5 × 1, so it spans y from 0 to 1.
    const float sprites[2][kParticleSpriteFloats] = {
        {0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0.5f, 1.0f, 0.5f},
        {0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f},
    };
    // Corner order again: corner 0 takes the low u and the high v of the rectangle.
    const float spriteUVs[2][4][2] = {{{0, 0.25f}, {0.5f, 0.25f}, {0.5f, 0}, {0, 0}}, {{0.5f, 1}, {1, 1}, {1, 0.5f}, {0.5f, 0.5f}}};
    float frame = 0.0f;
    ParticleBillboardJob job;
    job.extended = true;
    job.sheet.sprites = &sprites[0][0];
    job.sheet.spriteCount = 2;
    job.sheet.frameCount = 2.0f;
    job.sheet.frames = &frame;
    struct Case
    {
        const char* what;
        float frame;
        Vector3f pivot;
        int sprite;
        float corners[4][3];
    };
    const Case cases[] = {
        {"first sprite: half as high, its bottom edge through the particle", 0.2f, {0, 0, 0}, 0,
            {{-1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {-1, 0, 0}}},
        {"second sprite: half the size, centred", 0.7f, {0, 0, 0}, 1,
            {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}}},
        {"frame 1 stays on the last sprite", 1.0f, {0, 0, 0}, 1,
            {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}}},
        {"a frame of no number shows the first", std::nanf(""), {0, 0, 0}, 0,
            {{-1, 1, 0}, {1, 1, 0}, {1, 0, 0}, {-1, 0, 0}}},
        // The renderer's pivot measures in the particle's own width (2), not the sprite's.
        {"the renderer's pivot in the particle's sizes", 0.2f, {0.5f, 0, 0}, 0,
            {{0, 1, 0}, {2, 1, 0}, {2, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        frame = c.frame;
        job.pivot = c.pivot;
        const std::vector<ParticleBillboardVertex> v = Generate(job);
        ExpectCorners(v, 0, c.corners, c.what);
        ExpectUVs(v, 0, spriteUVs[c.sprite], c.what);
    }

    // Without a frame array there is no lookup: the whole texture at the particle's own size.
    job.sheet.frames = nullptr;
    job.pivot = Vector3f(0, 0, 0);
    const std::vector<ParticleBillboardVertex> plain = Generate(job);
    ExpectCorners(plain, 0, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}, "no frames");
    ExpectUVs(plain, 0, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, "no frames");
}

// The frame a custom layout blends towards: the next grid cell, which does not wrap past the last
// (it lies below the sheet), or the next sprite, which goes back to the first; flips as the
// current frame's.
TEST_F(ParticleBillboardsTest, TheNextFrameIsTheFollowingCellOrSpriteWithTheSameFlips)
{
    // Calls the corner lookup directly, without making quads. Its fourth argument chooses between
    // the frame shown and the one after it.
    Make(1);
    float frame = 0.3f;
    ParticleBillboardSheet grid;
    grid.tilesX = 4;
    grid.tilesY = 4;
    grid.frameCount = 16.0f;
    grid.frames = &frame;
    struct Case
    {
        const char* what;
        float frame;
        float flipU;
        float uv[4][2];
    };
    // 0.3 × 16 = 4.8 is cell 4, so the next is 5: column 1 of row 1. 0.2 × 16 = 3.2 is cell 3, and
    // cell 4 starts the next row. The last cell, 15, leads to 16, which would be row 4 and so has
    // v from 0 down to -0.25.
    const Case gridCases[] = {
        {"frame 4 to frame 5", 0.3f, 0.0f, {{0.25f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.5f}}},
        {"the end of a row to the next row", 0.2f, 0.0f, {{0.0f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.5f}, {0.0f, 0.5f}}},
        {"past the last cell, below the sheet", 1.0f, 0.0f, {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.25f, -0.25f}, {0.0f, -0.25f}}},
        {"flipped as the current one", 0.3f, 2.0f, {{0.5f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.5f}, {0.5f, 0.5f}}},
    };
    for (const Case& c : gridCases)
    {
        frame = c.frame;
        grid.flipU = c.flipU;
        float uv[4][2];
        GetParticleSheetCorners(grid, *m_Particles, 0, true, uv);
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_FLOAT_EQ(uv[corner][0], c.uv[corner][0]) << c.what << " corner " << corner;
            EXPECT_FLOAT_EQ(uv[corner][1], c.uv[corner][1]) << c.what << " corner " << corner;
        }
    }

    const float sprites[2][kParticleSpriteFloats] = {{0.0f, 0.0f, 0.5f, 0.5f, 0, 0, 1, 1}, {0.5f, 0.5f, 1.0f, 1.0f, 0, 0, 1, 1}};
    ParticleBillboardSheet sheet;
    sheet.sprites = &sprites[0][0];
    sheet.spriteCount = 2;
    sheet.frameCount = 2.0f;
    sheet.frames = &frame;
    float uv[4][2];
    // Sprite 0 is showing, so corner 0 must be the low u and high v of the second rectangle, (0.5,
    // 1).
    frame = 0.2f;
    GetParticleSheetCorners(sheet, *m_Particles, 0, true, uv);
    EXPECT_FLOAT_EQ(uv[0][0], 0.5f) << "the second sprite after the first";
    EXPECT_FLOAT_EQ(uv[0][1], 1.0f);
    // Sprite 1 is the last, and the lookup goes round to sprite 0, whose corner 0 is (0, 0.5). The
    // grid above continues past its end instead.
    frame = 0.7f;
    GetParticleSheetCorners(sheet, *m_Particles, 0, true, uv);
    EXPECT_FLOAT_EQ(uv[0][0], 0.0f) << "the first sprite after the last";
    EXPECT_FLOAT_EQ(uv[0][1], 0.5f);

    // The channel mask: a texture set the sheet does not animate shows the whole texture.
    struct MaskCase
    {
        int32_t mask;
        bool next;
        float corner0[2];
    };
    // The frame is still 0.7, so the current sprite has corner 0 at (0.5, 1) and the next at (0,
    // 0.5). Bit 0 of the mask lets the current frame through and bit 1 the next; where the bit is
    // missing, corner 0 is (0, 1), that of the whole texture.
    const MaskCase masks[] = {{1, false, {0.5f, 1.0f}}, {1, true, {0.0f, 1.0f}}, {2, false, {0.0f, 1.0f}}, {2, true, {0.0f, 0.5f}},
        {0, false, {0.0f, 1.0f}}};
    for (const MaskCase& m : masks)
    {
        sheet.uvChannelMask = m.mask;
        GetParticleSheetCorners(sheet, *m_Particles, 0, m.next, uv);
        EXPECT_FLOAT_EQ(uv[0][0], m.corner0[0]) << "mask " << m.mask << " next " << m.next;
        EXPECT_FLOAT_EQ(uv[0][1], m.corner0[1]) << "mask " << m.mask << " next " << m.next;
    }
}
