/*
 * Checks the box that UpdateParticleBounds writes into a system's state, and the world box that
 * GetParticleWorldBounds makes from it. The fixture holds the records the update takes; a test
 * changes them, calls Update and compares boundsMin and boundsMax. Two ways of bounding are
 * covered: over the placed particles, when supportsProcedural is off or scriptModified is set, and
 * from the module settings alone otherwise. Tests of the second way place a particle at 100 on
 * each axis, so that a pass reading it would miss the expected box by far.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleBounds.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// One system's records around a storage of particles at the given positions, velocities 0, size 1.
class ParticleBoundsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Modules = std::make_unique<ParticleSystemModules>();
        // A fresh block emits from its cone; these cases start from a point emitting along +z.
        m_Modules->shape.SetEnabled(false);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    void TearDown() override { m_Particles->Release(); }

    // Replaces the whole content of the storage, so a test can call it again with another list.
    // Each particle is at rest with size 1; only the x size and the z rotation are written, so
    // these tests do not vary sizes or rotations per axis.
    void Place(std::initializer_list<Vector3f> positions)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(positions.size());
        p.Resize(positions.size());
        size_t i = 0;
        for (const Vector3f& at : positions)
        {
            p.position.x[i] = at.x;
            p.position.y[i] = at.y;
            p.position.z[i] = at.z;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = 1.0f;
            p.rotation.z[i] = 0.0f;
            p.agePercent[i] = 0.0f;
            ++i;
        }
    }
    // The result goes into m_State, which also carries inputs such as maxSize and the matrices, so
    // settings made before an earlier call still count in the next one.
    void Update(const ParticleBoundsRenderer* renderer = nullptr, const Vector3f& gravity = Vector3f())
    {
        UpdateParticleBounds(*m_Particles, m_State, m_Settings, *m_Modules, renderer, gravity);
    }
    // Compares within 1e-5 because the expected sums with 0.71 are not exact in float.
    void ExpectBox(const Vector3f& min, const Vector3f& max) const
    {
        EXPECT_NEAR(m_State.boundsMin.x, min.x, 1e-5f);
        EXPECT_NEAR(m_State.boundsMin.y, min.y, 1e-5f);
        EXPECT_NEAR(m_State.boundsMin.z, min.z, 1e-5f);
        EXPECT_NEAR(m_State.boundsMax.x, max.x, 1e-5f);
        EXPECT_NEAR(m_State.boundsMax.y, max.y, 1e-5f);
        EXPECT_NEAR(m_State.boundsMax.z, max.z, 1e-5f);
    }

    std::unique_ptr<ParticleSystemModules> m_Modules;
    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemState m_State;
    ParticleSystemReadOnlyState m_Settings;
};

// Added on each side of the box: one particle at the origin spans -0.71 to 0.71. The 1e-5
// tolerance is tighter than the gap between 0.71 and half the square root of 2, so the latter
// would not pass here.
constexpr float kMargin = 0.71f; // the default start size of 1
} // namespace

// With no particles the box still has a size, 0.00001 to each side. In local space it lies around
// 0 whatever the emitter's position; in world space the same state gives a box around (3, 4, 5).
TEST_F(ParticleBoundsTest, AnEmptySystemIsATinyBoxAroundTheOriginOrTheEmitter)
{
    m_State.localToWorld.SetIdentity();
    m_State.localToWorld.SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    Update();
    EXPECT_EQ(m_State.boundsMin.x, -0.00001f);
    EXPECT_EQ(m_State.boundsMax.z, 0.00001f);
    m_Settings.moveWithTransform = kParticleSimulationWorld;
    Update();
    EXPECT_FLOAT_EQ(m_State.boundsMin.x, 3.0f - 0.00001f);
    EXPECT_FLOAT_EQ(m_State.boundsMax.y, 4.0f + 0.00001f);
    EXPECT_FLOAT_EQ(m_State.boundsMax.z, 5.0f + 0.00001f);
}

TEST_F(ParticleBoundsTest, ExplicitBoundsCoverEveryParticleAndFillTheTail)
{
    // Turning the closed form off is what sends the update over the particles themselves.
    m_State.supportsProcedural = false;
    Place({{1, 2, 3}, {-1, 0, 0}, {4, -2, 1}, {0, 0, 7}, {2, 5, -3}});
    Update();
    ExpectBox(Vector3f(-1 - kMargin, -2 - kMargin, -3 - kMargin), Vector3f(4 + kMargin, 5 + kMargin, 7 + kMargin));
    // Five particles leave slots 5 to 7 of the second group of four unused. They must repeat the
    // last particle's y of 5, so that work on whole groups meets no stray point that would widen
    // the box.
    for (size_t slot = 5; slot < 8; ++slot)
        EXPECT_EQ(m_Particles->position.y.data()[slot], 5.0f) << slot;

    // A script's particles are bounded one by one even when the settings have a closed form.
    m_State.supportsProcedural = true;
    // This flag has to win over supportsProcedural: a script may have put particles where the
    // settings would never take them.
    m_State.scriptModified = true;
    Update();
    EXPECT_NEAR(m_State.boundsMax.z, 7 + kMargin, 1e-5f);
    // The size margin has a floor in the largest size seen, and the pivot adds its largest component.
    m_State.maxSize = 2.0f;
    // The floor is taken as it is, not times 0.71: the larger of 0.71 and 2 is 2. The pivot counts
    // by magnitude, so -0.5 adds 0.5, and the top lies at 7 + 2 + 0.5 = 9.5.
    ParticleBoundsRenderer renderer;
    renderer.pivot = Vector3f(0.0f, -0.5f, 0.25f);
    Update(&renderer);
    EXPECT_NEAR(m_State.boundsMax.z, 7 + 2.0f + 0.5f, 1e-5f);
}

// The length part of the tail divides by the speed, so a particle at rest is the edge case: it
// must add no tail and leave the box finite.
TEST_F(ParticleBoundsTest, StretchedTailsLieAtTheParticleAtRestAndBehindItWhenMoving)
{
    m_State.supportsProcedural = false;
    ParticleBoundsRenderer renderer;
    renderer.renderMode = ParticleBoundsRenderer::kRenderModeStretched;
    renderer.lengthScale = 2.0f;
    renderer.velocityScale = 0.5f;
    Place({{0, 0, 0}, {1, 1, 1}});
    Update(&renderer);
    ExpectBox(Vector3f(-kMargin, -kMargin, -kMargin), Vector3f(1 + kMargin, 1 + kMargin, 1 + kMargin));

    // Moving along +x at 4: the tail is 4 × (1 × 2 / 4 + 0.5) = 4 behind.
    m_Particles->velocity.x[1] = 3.0f;
    // The tail follows the sum of both velocities, 3 + 1 = 4. It reaches from x = 1 back to -3,
    // past the resting particle at 0, so the lower end is -3.71 while the upper end stays at 1.71.
    m_Particles->moduleVelocity.x[1] = 1.0f;
    Update(&renderer);
    EXPECT_NEAR(m_State.boundsMin.x, 1.0f - 4.0f - kMargin, 1e-5f);
    EXPECT_NEAR(m_State.boundsMax.x, 1.0f + kMargin, 1e-5f);
}

TEST_F(ParticleBoundsTest, ProceduralBoundsComeFromTheSettingsAlone)
{
    // A fresh state has supportsProcedural set and scriptModified clear, which selects the closed
    // form. The box covers the whole life from birth on, so z starts at 0 and not at 1 × 2 = 2,
    // the end of the slowest particle.
    m_Modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    m_Modules->initial.startSpeed.Reset(kMinMaxCurveTwoScalars, 3.0f);
    m_Modules->initial.startSpeed.SetMinScalar(1.0f);
    m_Modules->initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    // The particles themselves are never read: put them far away.
    Place({{100, 100, 100}});
    Update(nullptr, Vector3f(0.0f, -10.0f, 0.0f));
    // Speeds 1 to 3 for 2 seconds along +z; a fall of 0.5 × 10 × 4 × 0.5 = 10.
    ExpectBox(Vector3f(-kMargin, -10 - kMargin, -kMargin), Vector3f(kMargin, kMargin, 6 + kMargin));

    // In local space the fall turns with the emitter.
    m_State.worldToLocal.SetIdentity();
    // Mirroring y turns the world fall of 10 into a rise of 10 in local space, so the two y ends
    // swap. The emission along +z is untouched.
    m_State.worldToLocal.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Update(nullptr, Vector3f(0.0f, -10.0f, 0.0f));
    EXPECT_NEAR(m_State.boundsMax.y, 10 + kMargin, 1e-5f);
    EXPECT_NEAR(m_State.boundsMin.y, -kMargin, 1e-5f);
}

// Each expected box is written without the margin, which the loop adds. The parts are summed end
// by end: the shape's extent, the travel of 6 and the range of each displacement, with the
// starting point always inside.
TEST_F(ParticleBoundsTest, ProceduralBoundsWidenForTheShapeAndTheVelocityAndForceDisplacements)
{
    struct Case
    {
        const char* name;
        void (*setUp)(ParticleSystemModules& m, ParticleSystemState& state);
        Vector3f min;
        Vector3f max;
    };
    // Speed 3 for 2 seconds: 6 units along the emission directions.
    const Case cases[] = {
        {"no module: along +z", [](ParticleSystemModules& m, ParticleSystemState&) { m.shape.SetEnabled(false); }, Vector3f(0, 0, 0),
            Vector3f(0, 0, 6)},
        {"a fresh block's cone of 25 degrees and radius 1", [](ParticleSystemModules&, ParticleSystemState&) {},
            Vector3f(-3.535710f, -3.535710f, 0), Vector3f(3.535710f, 3.535710f, 6)},
        {"a sphere of radius 1 emits every way",
            [](ParticleSystemModules& m, ParticleSystemState&) {
                m.shape.SetEnabled(true);
                // The radius of 1 plus the travel of 6 gives 7 on each side, since every direction
                // is possible.
                m.shape.type = ShapeModule::kShapeSphere;
            },
            Vector3f(-7, -7, -7), Vector3f(7, 7, 7)},
        {"a box scaled 2 along x by the emitter emits along +z",
            [](ParticleSystemModules& m, ParticleSystemState& state) {
                m.shape.SetEnabled(true);
                m.shape.type = ShapeModule::kShapeBox;
                // The unit box has half sides of 0.5; the scale makes x 1. Only the upper z end
                // gains the travel: 0.5 + 6 = 6.5.
                state.emitterScale = Vector3f(2, 1, 1);
            },
            Vector3f(-1, -0.5f, -0.5f), Vector3f(1, 0.5f, 6.5f)},
        {"a cone of 30 degrees spreads by sin 30 per unit",
            [](ParticleSystemModules& m, ParticleSystemState&) {
                m.shape.SetEnabled(true);
                // Sideways: radius 1 + 6 × 0.5 = 4. The default 25 degrees gives 1 + 6 × 0.42262 =
                // 3.53571 in the same way. The z end stays at 6, not shortened by the cosine.
                m.shape.angle = 30.0f;
            },
            Vector3f(-4, -4, 0), Vector3f(4, 4, 6)},
        {"a local velocity of 2 along x moves 4",
            [](ParticleSystemModules& m, ParticleSystemState&) {
                m.shape.SetEnabled(false);
                m.velocity.SetEnabled(true);
                m.velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
            },
            Vector3f(0, 0, 0), Vector3f(4, 0, 6)},
        {"a world velocity turns with the world-to-local matrix, not moved by it",
            [](ParticleSystemModules& m, ParticleSystemState& state) {
                m.shape.SetEnabled(false);
                m.velocity.SetEnabled(true);
                m.velocity.inWorldSpace = true;
                m.velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
                state.worldToLocal.SetScale(Vector3f(-1, 1, 1));
                // A velocity is a direction, so the 50s must not show up; only the mirrored x
                // does, turning 2 × 2 = 4 into -4.
                state.worldToLocal.SetPosition(Vector3f(50, 50, 50));
            },
            Vector3f(-4, 0, 0), Vector3f(0, 0, 6)},
        {"a force of -4 along z over 2 seconds moves 8 back",
            [](ParticleSystemModules& m, ParticleSystemState&) {
                m.shape.SetEnabled(false);
                m.force.SetEnabled(true);
                // Half of 4 × 2² is 8. The upper end stays at 6 although speed 3 against this
                // force peaks at 1.125: the ranges are added apart, which gives a wider box than
                // the true path.
                m.force.z.Reset(kMinMaxCurveScalar, -4.0f);
            },
            Vector3f(0, 0, -8), Vector3f(0, 0, 6)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh records keep one case's modules and matrices out of the next. They also bring the
        // default cone back, which is why the cases about displacements switch the shape off.
        m_Modules = std::make_unique<ParticleSystemModules>();
        m_State = ParticleSystemState();
        m_Modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        m_Modules->initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
        c.setUp(*m_Modules, m_State);
        Place({{100, 100, 100}});
        Update();
        const Vector3f margin(kMargin, kMargin, kMargin);
        ExpectBox(c.min - margin, c.max + margin);
    }
}

TEST_F(ParticleBoundsTest, TheWorldBoxFollowsTheEmitterUnlessTheSystemSimulatesInTheWorld)
{
    m_State.boundsMin = Vector3f(-1, -2, -3);
    m_State.boundsMax = Vector3f(1, 2, 3);
    m_State.localToWorld.SetIdentity();
    m_State.localToWorld.SetPosition(Vector3f(10, 0, 0));
    AABB box = GetParticleWorldBounds(m_State, m_Settings);
    EXPECT_FLOAT_EQ(box.m_Center.x, 10.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.z, 3.0f);
    // The bounds are now in world space already, so localToWorld, still at x = 10, must not be
    // applied a second time.
    m_Settings.moveWithTransform = kParticleSimulationWorld;
    box = GetParticleWorldBounds(m_State, m_Settings);
    EXPECT_FLOAT_EQ(box.m_Center.x, 0.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.y, 2.0f);
}
