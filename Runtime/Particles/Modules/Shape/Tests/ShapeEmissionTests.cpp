/*
 * Tests where ShapeModule places new particles, which way it sends them and how it turns them. The
 * fixture builds a fresh particle storage with known starting values, lets the module place into
 * it under an identity emitter, and checks that no particle memory is left at the end. Most tests
 * compare with worked-out angles and positions; the last one replays each lane's generator through
 * scalar formulas and asks for exact equality. Those formulas depend on the order of the draws, so
 * a change to the module's draws has to be made in them too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
constexpr float kPi = 3.14159265f;

// A storage of `count` new particles at the origin moving along +Z, with 3D rotation and axes.
class ShapeEmissionTest : public testing::Test
{
protected:
    // The live bytes are noted before the test and compared after the storage is released, so a
    // leaked storage fails the test. The module is a member and still alive at that check, so
    // memory it kept under this label would count as well.
    void SetUp() override { m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore);
    }

    // Releases the storage of the call before, so a reference from an earlier Fresh or Place must
    // not be read after the next one.
    ParticleSystemParticles& Fresh(size_t count)
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->EnableRotation3D();
        m_Particles->EnableRotationAxis();
        m_Particles->ReserveForCount(count);
        m_Particles->Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            m_Particles->position.x[i] = m_Particles->position.y[i] = m_Particles->position.z[i] = 0.0f;
            m_Particles->velocity.x[i] = m_Particles->velocity.y[i] = 0.0f;
            // This velocity and the +Z axis below are the values by which later tests recognise a
            // particle the module left alone.
            m_Particles->velocity.z[i] = 1.0f;
            m_Particles->rotation.x[i] = m_Particles->rotation.y[i] = m_Particles->rotation.z[i] = 0.0f;
            m_Particles->rotationAxis.x[i] = m_Particles->rotationAxis.y[i] = 0.0f;
            m_Particles->rotationAxis.z[i] = 1.0f;
        }
        return *m_Particles;
    }

    // Places `count` particles of one emission with no timing spread under the identity emitter.
    ParticleSystemParticles& Place(size_t count, bool setAxis = true)
    {
        ParticleSystemParticles& p = Fresh(count);
        Matrix4x4f emitter;
        emitter.SetIdentity();
        m_Shape.PlaceNewParticles(p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, setAxis, int32_t(count));
        return p;
    }

    static Vector3f PositionOf(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]);
    }
    static Vector3f VelocityOf(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.velocity.x[i], p.velocity.y[i], p.velocity.z[i]);
    }
    // Unit directions come out of the refined reciprocal square root a rounding step short.
    static void ExpectDirection(const ParticleSystemParticles& p, size_t i, const Vector3f& expected)
    {
        EXPECT_NEAR(p.velocity.x[i], expected.x, 1e-6f) << i;
        EXPECT_NEAR(p.velocity.y[i], expected.y, 1e-6f) << i;
        EXPECT_NEAR(p.velocity.z[i], expected.z, 1e-6f) << i;
    }

    // Settings carry over from one Place to the next, which is why the tests that run several rows
    // call Reset first.
    ShapeModule m_Shape;
    // Null until the first Fresh; the fixture holds the one reference and gives it up in Fresh or
    // TearDown.
    ParticleSystemParticles* m_Particles = nullptr;
    int64_t m_LiveBefore = 0;
};
} // namespace

TEST(ShapeMatrix, RotationOrderFourTurnsAboutZThenXThenY)
{
    const auto about = [](const Vector3f& axis, float radians) {
        return Quaternionf(axis.x * std::sin(radians * 0.5f), axis.y * std::sin(radians * 0.5f), axis.z * std::sin(radians * 0.5f),
            std::cos(radians * 0.5f));
    };
    // Three turns about a single axis show a wrong sign or a swapped axis, the mixed ones a wrong
    // order. The last has x at a quarter turn, where the y and z turns act about the same line.
    const Vector3f rows[] = {{0.3f, 0.0f, 0.0f}, {0.0f, 1.1f, 0.0f}, {0.0f, 0.0f, -0.7f}, {0.4f, -1.2f, 2.5f}, {1.5707964f, 0.5f, 3.0f}};
    for (const Vector3f& angles : rows)
    {
        // The rightmost factor turns first, so this product is z, then x, then y.
        const Quaternionf expected = about(Vector3f(0, 1, 0), angles.y) * about(Vector3f(1, 0, 0), angles.x) * about(Vector3f(0, 0, 1), angles.z);
        const Quaternionf got = EulerToQuaternion(angles, RotationOrder(4));
        EXPECT_TRUE(CompareRotationApproximately(got, expected, 1e-5f)) << angles.x << " " << angles.y << " " << angles.z;
    }
}

TEST_F(ShapeEmissionTest, AConeBurstOfFourLeavesAtTheConeAngleAQuarterTurnApart)
{
    m_Shape.type = ShapeModule::kShapeCone;
    m_Shape.angle = 25.0f;
    m_Shape.radius.value = 1.0f;
    // No thickness puts each particle on the rim, where the direction has the full cone angle;
    // further in it would be steeper.
    m_Shape.radiusThickness = 0.0f;
    m_Shape.arc.mode = 3;
    const ParticleSystemParticles& p = Place(4);
    // 5 × sin 25° is 2.113 and 5 × cos 25° is 4.532; four particles on a full circle stand 90°
    // apart.
    const Vector3f expected[4] = {{2.113f, 0.0f, 4.532f}, {0.0f, 2.113f, 4.532f}, {-2.113f, 0.0f, 4.532f}, {0.0f, -2.113f, 4.532f}};
    for (size_t i = 0; i < 4; ++i)
    {
        // The system scales the unit direction by the start speed, 5 here.
        const Vector3f v = VelocityOf(p, i) * 5.0f;
        // The expected numbers are rounded to three decimals, hence the wide tolerance.
        EXPECT_NEAR(v.x, expected[i].x, 5e-4f) << i;
        EXPECT_NEAR(v.y, expected[i].y, 5e-4f) << i;
        EXPECT_NEAR(v.z, expected[i].z, 5e-4f) << i;
        // On the rim of the base disc.
        EXPECT_NEAR(Magnitude(PositionOf(p, i)), 1.0f, 1e-5f);
        EXPECT_EQ(p.position.z[i], 0.0f);
    }
}

TEST_F(ShapeEmissionTest, ABurstSpreadsOverTheArcAndAlongTheLine)
{
    // A full circle divides by the count, 360 / 4 = 90, as its end is its start again. A partial
    // arc divides by the gaps, 180 / 4 = 45 for five particles. A single particle has no gap to
    // divide by and sits at the start.
    const struct
    {
        int32_t type;
        float arc;
        size_t count;
        float expected[5];
    } rows[] = {
        // A full circle leaves the gap before 360, a partial arc ends on its last particle.
        {ShapeModule::kShapeCircle, 360.0f, 4, {0.0f, 90.0f, 180.0f, 270.0f}},
        {ShapeModule::kShapeCircle, 180.0f, 5, {0.0f, 45.0f, 90.0f, 135.0f, 180.0f}},
        {ShapeModule::kShapeCircle, 180.0f, 1, {0.0f}},
        // The line's positions: -R, 0, R, and -R alone.
        {ShapeModule::kShapeLine, 360.0f, 3, {-2.0f, 0.0f, 2.0f}},
        {ShapeModule::kShapeLine, 360.0f, 1, {-2.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " arc " << row.arc << " count " << row.count);
        m_Shape.Reset();
        m_Shape.type = row.type;
        m_Shape.arc.value = row.arc;
        m_Shape.arc.mode = 3;
        // The line spreads its burst by the radius mode, the circle by the arc mode; setting both
        // lets one loop serve the two shapes.
        m_Shape.radius.mode = 3;
        m_Shape.radius.value = 2.0f;
        m_Shape.radiusThickness = 0.0f;
        const ParticleSystemParticles& p = Place(row.count);
        for (size_t i = 0; i < row.count; ++i)
        {
            if (row.type == ShapeModule::kShapeLine)
            {
                EXPECT_NEAR(p.position.x[i], row.expected[i], 1e-5f) << i;
                EXPECT_EQ(p.position.y[i], 0.0f);
                ExpectDirection(p, i, Vector3f(0.0f, 1.0f, 0.0f));
                continue;
            }
            float degrees = std::atan2(p.position.y[i], p.position.x[i]) * 180.0f / kPi;
            // atan2 answers -180 to 180, so 270° arrives as -90 and is lifted by a turn. The small
            // margin leaves a first particle that rounding put just below 0 near 0 instead of near
            // 360.
            if (degrees < -1e-3f)
                degrees += 360.0f;
            EXPECT_NEAR(degrees, row.expected[i], 2e-3f) << i;
        }
    }
}

// Nine particles over three blocks of a full circle: k × 40°, and with a spread of a quarter each
// angle snapped down to a whole quarter turn.
TEST_F(ShapeEmissionTest, ABurstOverSeveralBlocksSnapsDownToWholeSpreads)
{
    const struct
    {
        float spread;
        float expected[9];
    } rows[] = {
        {0.0f, {0.0f, 40.0f, 80.0f, 120.0f, 160.0f, 200.0f, 240.0f, 280.0f, 320.0f}},
        {0.25f, {0.0f, 0.0f, 0.0f, 90.0f, 90.0f, 180.0f, 180.0f, 270.0f, 270.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "spread " << row.spread);
        m_Shape.Reset();
        m_Shape.type = ShapeModule::kShapeCircle;
        m_Shape.arc.value = 360.0f;
        m_Shape.arc.mode = 3;
        // The spread is a fraction of the arc: 0.25 of 360° makes steps of 90°, so 80° falls to 0
        // and 120° to 90.
        m_Shape.arc.spread = row.spread;
        m_Shape.radius.value = 2.0f;
        m_Shape.radiusThickness = 0.0f;
        // The ninth particle is alone in the third block, so its 320° comes out right only if the
        // index carries on from block to block.
        const ParticleSystemParticles& p = Place(9);
        for (size_t i = 0; i < 9; ++i)
        {
            float degrees = std::atan2(p.position.y[i], p.position.x[i]) * 180.0f / kPi;
            if (degrees < -1e-3f)
                degrees += 360.0f;
            EXPECT_NEAR(degrees, row.expected[i], 2e-3f) << i;
        }
    }
}

TEST_F(ShapeEmissionTest, ABoxShellPlacesOnAFaceAndTheBoxEdgeOnAnEdge)
{
    for (const int32_t type : {ShapeModule::kShapeBoxShell, ShapeModule::kShapeBoxEdge})
    {
        SCOPED_TRACE(type);
        m_Shape.Reset();
        m_Shape.type = type;
        // Seeds the generator, so the 400 points are the same on each run.
        m_Shape.OnPlay(42);
        const ParticleSystemParticles& p = Place(400);
        for (size_t i = 0; i < 400; ++i)
        {
            const Vector3f at = PositionOf(p, i);
            int onFace = 0;
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_LE(std::fabs(at[axis]), 0.5f);
                // The exact comparison works because a coordinate moved to a face is set to half
                // the box's side, not computed.
                onFace += std::fabs(at[axis]) == 0.5f ? 1 : 0;
            }
            // A shell point has one coordinate on a face and an edge point two; a corner has more,
            // so these are lower bounds.
            EXPECT_GE(onFace, type == ShapeModule::kShapeBoxShell ? 1 : 2) << at.x << " " << at.y << " " << at.z;
            ExpectDirection(p, i, Vector3f(0.0f, 0.0f, 1.0f));
        }
    }
    // A thickness of 1 on x lets the shell's points reach inwards to the centre on that axis.
    m_Shape.Reset();
    m_Shape.type = ShapeModule::kShapeBoxShell;
    m_Shape.boxThickness = Vector3f(1.0f, 0.0f, 0.0f);
    const ParticleSystemParticles& p = Place(400);
    // Starts above the largest possible 0.5. The thickness factor on x runs between 0 and 1, so
    // among 400 points some come close to the centre.
    float smallest = 1.0f;
    for (size_t i = 0; i < 400; ++i)
        smallest = std::fmin(smallest, std::fabs(p.position.x[i]));
    EXPECT_LT(smallest, 0.05f);
}

TEST_F(ShapeEmissionTest, AlignmentTurnsTheXAndYRotationsTowardsTheDirection)
{
    m_Shape.alignToDirection = true;
    // The box leaves along +Z: a half turn about y, nothing about x.
    m_Shape.type = ShapeModule::kShapeBox;
    const ParticleSystemParticles& box = Place(4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(box.rotation.y[i], kPi, 1e-5f);
        EXPECT_EQ(box.rotation.x[i], 0.0f);
    }
    // A line burst of two, steered fully outwards: the second particle leaves along +X.
    m_Shape.type = ShapeModule::kShapeLine;
    m_Shape.radius.mode = 3;
    // An amount of 1 replaces the line's +Y direction by the one from the centre to the particle:
    // the first particle, at the negative end, leaves along -X and the second along +X.
    m_Shape.sphericalDirectionAmount = 1.0f;
    const ParticleSystemParticles& line = Place(2);
    EXPECT_NEAR(line.velocity.x[1], 1.0f, 1e-6f);
    EXPECT_NEAR(line.rotation.y[1], kPi * 0.5f, 1e-5f);
    EXPECT_NEAR(line.rotation.y[0], -kPi * 0.5f, 1e-5f);
}

TEST_F(ShapeEmissionTest, TheAxisOfRotationFallsBackToTheOffsetThenToY)
{
    m_Shape.type = ShapeModule::kShapeBox;
    // Squeezed onto the z axis, the offset gives no axis either.
    m_Shape.scale = Vector3f(0.0f, 0.0f, 1.0f);
    const ParticleSystemParticles& squeezed = Place(4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Vector3f(squeezed.rotationAxis.x[i], squeezed.rotationAxis.y[i], squeezed.rotationAxis.z[i]), Vector3f(0.0f, 1.0f, 0.0f));

    m_Shape.scale = Vector3f(1.0f, 1.0f, 1.0f);
    // The unit box moved by 2 has x between 1.5 and 2.5, so the offset's xy part cannot vanish.
    m_Shape.position = Vector3f(2.0f, 0.0f, 0.0f);
    const ParticleSystemParticles& moved = Place(8);
    for (size_t i = 0; i < 8; ++i)
    {
        // Perpendicular to the offset in the xy plane.
        const Vector3f axis(moved.rotationAxis.x[i], moved.rotationAxis.y[i], moved.rotationAxis.z[i]);
        EXPECT_NEAR(Magnitude(axis), 1.0f, 1e-5f);
        EXPECT_NEAR(axis.x * moved.position.x[i] + axis.y * moved.position.y[i], 0.0f, 1e-5f);
    }

    // Without the caller's request the axes stay.
    const ParticleSystemParticles& kept = Place(4, false);
    // Still the +Z that Fresh wrote; the module would have put an axis in the xy plane here.
    EXPECT_EQ(kept.rotationAxis.z[0], 1.0f);
}

TEST_F(ShapeEmissionTest, ObsoleteUnknownAndMeshTypesLeaveTheParticlesAndTheStreamAlone)
{
    for (const int32_t type : {1, 3, 7, 9, 11, 18, int32_t(ShapeModule::kShapeMesh), int32_t(ShapeModule::kShapeSkinnedMeshRenderer)})
    {
        SCOPED_TRACE(type);
        // The module is given no mesh in this test, so the two mesh types have nothing to emit
        // from.
        m_Shape.type = type;
        // A copy of the generator's state: placing nothing must also draw nothing, or later
        // emissions would differ for the same seed.
        const Rand4 before = m_Shape.random;
        const ParticleSystemParticles& p = Place(5);
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(PositionOf(p, i), Vector3f(0.0f, 0.0f, 0.0f));
            EXPECT_EQ(VelocityOf(p, i), Vector3f(0.0f, 0.0f, 1.0f));
        }
        EXPECT_EQ(m_Shape.random.w[0], before.w[0]);
    }
}

namespace
{
// One lane's draws: the scalar generator the module's lane j is (seeded s + 367 j).
struct LaneDraws
{
    Rand random;
    // Moves the lane's generator on by one step, so the formulas below must call it as often and
    // in the same order as the module does.
    float Next() { return Rand::ToFloat(random.Get()); }
};

float OracleNormaliseScale(float squared)
{
    // The module's own approximation, since an exact 1/sqrt would differ in the last bits and the
    // comparison allows no difference.
    return ParticleReciprocalSqrt(squared);
}

void OracleNormalise(Vector3f& d)
{
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // A direction too short to normalise, such as that of a point at the centre, becomes +X.
    if (squared > 1e-30f)
        d = d * OracleNormaliseScale(squared);
    else
        d = Vector3f(1.0f, 0.0f, 0.0f);
}

Vector3f OracleUnit(LaneDraws& draws)
{
    const float z = 1.0f - 2.0f * draws.Next();
    const float phi = (1.0f - draws.Next()) * 6.2831855f;
    const float s = std::sqrt(1.0f - z * z);
    return Vector3f(ParticleFastCos(phi) * s, ParticleFastSin(phi) * s, z);
}

// The formulas of each shape for one particle, written out with the lane's scalar generator.
void OracleParticle(const ShapeModule& m, LaneDraws& draws, const Matrix4x4f& shape, const Matrix4x4f& emitter, Vector3f& offset,
    Vector3f& velocity)
{
    const float r = m.radius.value;
    // Full thickness gives 0.01 and not 0, so the inner bound never reaches the centre; no
    // thickness gives 1, the surface alone.
    const float inner = std::fmax(1.0f - m.radiusThickness, 0.01f);
    Vector3f p, d;
    float randomDirection = m.randomDirectionAmount;
    switch (m.type)
    {
        case ShapeModule::kShapeSphere:
        case ShapeModule::kShapeHemisphere:
        {
            const float z = 1.0f - 2.0f * draws.Next();
            const float phi = (1.0f - draws.Next()) * 6.2831855f;
            const float w = draws.Next();
            const float s = std::sqrt(1.0f - z * z);
            // Blends between the inner bound and 1 before the root, so the bound is a radius
            // cubed: a thickness of 0.3 lets it run from 0.7 to 1.
            const float c = ParticleFastCubeRoot(w * inner + (1.0f - w) * 1.0f);
            p = Vector3f(ParticleFastCos(phi) * s * c * r, ParticleFastSin(phi) * s * c * r, z * c * r);
            if (m.type == ShapeModule::kShapeHemisphere)
                p.z = std::fabs(p.z);
            d = p;
            break;
        }
        case ShapeModule::kShapeBox:
        {
            // Declarators in one statement are evaluated left to right. Calls written as arguments
            // of the constructor would have no fixed order, and the first draw belongs to z.
            const float u1 = draws.Next(), u2 = draws.Next(), u3 = draws.Next();
            p = Vector3f(0.5f - u3, 0.5f - u2, 0.5f - u1);
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        }
        case ShapeModule::kShapeCircle:
        {
            const float theta = (1.0f - draws.Next()) * (m.arc.value / 360.0f * 6.2831855f);
            const float u = draws.Next();
            // Here the radius itself is blended, not its square: r = 1.5 with a thickness of 0.5
            // runs from 0.75 to 1.5.
            const float rr = u * std::fmax(r - m.radiusThickness * r, 0.01f) + (1.0f - u) * r;
            p = Vector3f(rr * ParticleFastCos(theta), rr * ParticleFastSin(theta), 0.0f);
            d = p;
            break;
        }
        case ShapeModule::kShapeCone:
        case ShapeModule::kShapeConeVolume:
        {
            const float angle = m.angle / 360.0f * 6.2831855f;
            const float sinA = ParticleFastSin(angle), cosA = ParticleFastCos(angle);
            const float theta = (1.0f - draws.Next()) * (m.arc.value / 360.0f * 6.2831855f);
            const float uRho = draws.Next();
            const bool volume = m.type == ShapeModule::kShapeConeVolume;
            // Only the volume form draws a length; an extra draw for the plain cone would shift
            // the draws that follow.
            const float uLength = volume ? draws.Next() : 0.0f;
            // The root makes the points even over the disc's area, which grows with the square of
            // the radius.
            const float rho = std::sqrt(uRho * inner + (1.0f - uRho));
            const float cx = rho * ParticleFastCos(theta), cy = rho * ParticleFastSin(theta);
            float tx = cx, ty = cy;
            // The plain cone spends the random direction here, by moving the disc point that tilts
            // the direction towards a second random one. Setting the amount to 0 afterwards stops
            // the general step after the switch from applying it again and drawing twice more.
            if (!volume && randomDirection > 0.0f)
            {
                const float phi = (1.0f - draws.Next()) * 6.2831855f;
                const float uR = draws.Next();
                const float rhoBlend = std::sqrt(uR * 0.01f + (1.0f - uR));
                tx = cx + randomDirection * (rhoBlend * ParticleFastCos(phi) - cx);
                ty = cy + randomDirection * (rhoBlend * ParticleFastSin(phi) - cy);
                randomDirection = 0.0f;
            }
            p = Vector3f(r * cx, r * cy, 0.0f);
            // The tilt grows with the distance from the axis: straight along Z at the centre, the
            // full cone angle at the rim.
            d = Vector3f(tx * sinA, ty * sinA, cosA);
            if (volume)
            {
                // The direction is not of unit length inside the rim, so it is normalised before
                // the particle is moved along it by its share of the length.
                const float inverse = ParticleReciprocalSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                p.x += d.x * inverse * m.length * uLength;
                p.y += d.y * inverse * m.length * uLength;
                p.z += d.z * inverse * m.length * uLength;
            }
            break;
        }
        case ShapeModule::kShapeDonut:
        {
            const float theta = (1.0f - draws.Next()) * (m.arc.value / 360.0f * 6.2831855f);
            const float phi = (1.0f - draws.Next()) * 6.2831855f;
            const float u = draws.Next();
            const float rr = u * std::fmax(m.donutRadius - m.radiusThickness * m.donutRadius, 0.01f) + (1.0f - u) * m.donutRadius;
            // Distance from the ring's axis: the ring radius plus the tube offset's part in the
            // ring plane. The direction below points straight out of the tube.
            const float ring = r + rr * ParticleFastCos(phi);
            p = Vector3f(ring * ParticleFastCos(theta), ring * ParticleFastSin(theta), rr * ParticleFastSin(phi));
            d = Vector3f(ParticleFastCos(phi) * ParticleFastCos(theta), ParticleFastCos(phi) * ParticleFastSin(theta), ParticleFastSin(phi));
            break;
        }
        case ShapeModule::kShapeLine:
        {
            const float x = (1.0f - draws.Next()) * r;
            // Maps 0..r to -r..r: with r = 1.5 a draw of 0.25 gives x = 1.125 and the position
            // 0.75.
            p = Vector3f(2.0f * x - r, 0.0f, 0.0f);
            d = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        }
        case ShapeModule::kShapeBoxShell:
        case ShapeModule::kShapeBoxEdge:
        {
            const float u1 = draws.Next(), u2 = draws.Next(), u3 = draws.Next();
            p = Vector3f(0.5f - u3, 0.5f - u2, 0.5f - u1);
            d = Vector3f(0.0f, 0.0f, 1.0f);
            // Takes the raw generator word, not a float, and takes it for an edge as well, after
            // the three coordinates and before the thickness draws.
            const int face = int(draws.random.Get() % 3u);
            float g[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                const float u = draws.Next();
                // A factor between 1 - thickness and 1. All three axes draw one, moved to a face
                // or not, so the number of draws does not depend on the face.
                g[axis] = u * (1.0f - m.boxThickness[axis]) + (1.0f - u);
            }
            for (int axis = 0; axis < 3; ++axis)
            {
                // A shell moves the chosen axis to its face; an edge moves the other two and
                // leaves the chosen one free.
                const bool moved = m.type == ShapeModule::kShapeBoxShell ? axis == face : axis != face;
                if (moved)
                    p[axis] = std::signbit(p[axis]) ? -0.5f : 0.5f;
                p[axis] *= g[axis];
            }
            break;
        }
        default:
            // A new row with a type not handled above fails here instead of comparing unset
            // values.
            ADD_FAILURE() << "no oracle for type " << m.type;
            return;
    }
    // The order from here on matters: the random direction is mixed in before the outward one, and
    // the outward one uses the position before it is jittered.
    OracleNormalise(d);
    if (randomDirection > 0.0f)
    {
        const Vector3f v = OracleUnit(draws);
        d = d + (v - d) * randomDirection;
    }
    if (m.sphericalDirectionAmount > 0.0f)
    {
        Vector3f n = p;
        OracleNormalise(n);
        d = d + (n - d) * m.sphericalDirectionAmount;
    }
    if (m.randomPositionAmount > 0.0f)
        p = p + OracleUnit(draws) * m.randomPositionAmount;
    // The shape's matrix moves the point, while the emitter's only turns and scales it, so the
    // offset does not contain the emitter's own position.
    offset = emitter.MultiplyVector3(shape.MultiplyPoint3(p));
    Vector3f turned = shape.MultiplyVector3(d);
    // Normalised after the shape's matrix and before the emitter's: the shape's scale bends the
    // direction but leaves the speed alone, while the emitter's scale stays in the velocity.
    OracleNormalise(turned);
    velocity = emitter.MultiplyVector3(turned);
}
} // namespace

TEST_F(ShapeEmissionTest, TheFourLanePlacementEqualsTheScalarFormulasBitForBit)
{
    const struct
    {
        int32_t type;
        float thickness;
        float randomDirection;
        float spherical;
        float position;
    } rows[] = {
        {ShapeModule::kShapeSphere, 1.0f, 0.0f, 0.0f, 0.0f},
        {ShapeModule::kShapeSphere, 0.3f, 0.5f, 0.25f, 0.75f},
        {ShapeModule::kShapeHemisphere, 0.0f, 0.0f, 1.0f, 0.0f},
        {ShapeModule::kShapeBox, 1.0f, 1.0f, 0.0f, 0.2f},
        {ShapeModule::kShapeCircle, 0.5f, 0.0f, 0.0f, 0.0f},
        {ShapeModule::kShapeCone, 0.4f, 0.0f, 0.0f, 0.0f},
        // The cone tilts its own disc point for a random direction.
        {ShapeModule::kShapeCone, 1.0f, 0.6f, 0.3f, 0.1f},
        {ShapeModule::kShapeConeVolume, 0.2f, 0.5f, 0.0f, 0.0f},
        {ShapeModule::kShapeDonut, 0.7f, 0.0f, 0.5f, 0.0f},
        {ShapeModule::kShapeLine, 1.0f, 0.25f, 0.0f, 0.3f},
        {ShapeModule::kShapeBoxShell, 1.0f, 0.0f, 0.0f, 0.0f},
        {ShapeModule::kShapeBoxEdge, 1.0f, 0.0f, 0.5f, 0.0f},
    };
    Matrix4x4f emitter;
    // Translation, rotation and uneven scale together, so that a matrix applied in the wrong order
    // or with its translation shows up.
    emitter.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), EulerToQuaternion(Vector3f(0.2f, -0.4f, 1.0f)), Vector3f(1.0f, 2.0f, 0.5f));
    constexpr size_t kCount = 10000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "type " << row.type);
        m_Shape.Reset();
        m_Shape.type = row.type;
        m_Shape.radius.value = 1.5f;
        m_Shape.arc.value = 270.0f;
        m_Shape.radiusThickness = row.thickness;
        m_Shape.randomDirectionAmount = row.randomDirection;
        m_Shape.sphericalDirectionAmount = row.spherical;
        m_Shape.randomPositionAmount = row.position;
        m_Shape.position = Vector3f(0.5f, -1.0f, 0.25f);
        m_Shape.rotation = Vector3f(30.0f, 45.0f, -60.0f);
        m_Shape.scale = Vector3f(2.0f, 1.0f, 0.5f);
        m_Shape.boxThickness = Vector3f(0.25f, 0.5f, 1.0f);
        // Seeds the four lanes; the scalar generators below start from the same number.
        m_Shape.OnPlay(1234);
        ParticleSystemParticles& p = Fresh(kCount);
        const Vector3f shapeScale(1.0f, 1.5f, 1.0f);
        m_Shape.PlaceNewParticles(p, shapeScale, ShapeEmissionTiming(), emitter, 0, false, int32_t(kCount));

        Matrix4x4f shape;
        shape.SetTRS(m_Shape.position, EulerToQuaternion(m_Shape.rotation * 0.017453292f, RotationOrder(4)), Scale(m_Shape.scale, shapeScale));
        // The seeds are 1234, 1601, 1968 and 2335. Particle i belongs to lane i % 4, so particle 6
        // is the second one of lane 2.
        LaneDraws lanes[4] = {{Rand(1234)}, {Rand(1234 + 367)}, {Rand(1234 + 734)}, {Rand(1234 + 1101)}};
        size_t mismatches = 0;
        for (size_t i = 0; i < kCount; ++i)
        {
            Vector3f offset, velocity;
            // Runs for each particle in order, after a mismatch too, because it moves the lane's
            // generator on for the particles behind it.
            OracleParticle(m_Shape, lanes[i % 4], shape, emitter, offset, velocity);
            // The count goes up only when the comparison fails; each mismatch is counted, but only
            // the first three are printed.
            if (!(PositionOf(p, i) == offset && VelocityOf(p, i) == velocity) && mismatches++ < 3)
                ADD_FAILURE() << "particle " << i << ": (" << p.position.x[i] << ", " << p.position.y[i] << ", " << p.position.z[i]
                              << ") against (" << offset.x << ", " << offset.y << ", " << offset.z << ")";
        }
        EXPECT_EQ(mismatches, 0u);
    }
}
