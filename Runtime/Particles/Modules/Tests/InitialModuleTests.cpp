/*
 * Checks where the module gets gravity from and how its per-step update applies it to particles.
 * GetGravity chooses between the physics interface and a default, and Update scales the result by
 * the gravity modifier and the time step before adding it to the velocities. The physics interface
 * and the record of messages already reported are shared by the whole process, so each test has to
 * restore what it changes.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// Physics settings with a gravity of their own.
class GravityPhysics : public PhysicsModuleInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool GetGravity(Vector3f& outGravity) override
    {
        outGravity = Vector3f(1.0f, -3.0f, 0.5f);
        return true;
    }
};

// Compared as a whole string, so the double space before "of" is part of the expected text.
constexpr const char* kStrippedWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
    "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";
} // namespace

TEST(InitialModule, GravityComesFromPhysicsOrTheDefaultWithAOneTimeWarning)
{
    // The warning is reported once per process, so an earlier test could already have used it up;
    // clearing the record makes this test independent of order.
    ClearReportedMessages();
    InitialModule module;
    EXPECT_EQ(module.maxNumParticles, InitialModule::kDefaultMaxNumParticles);
    EXPECT_TRUE(module.GetEnabled());
    {
        LogCapture capture;
        module.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        const Vector3f none = module.GetGravity();
        EXPECT_EQ(none.y, 0.0f);
        EXPECT_TRUE(capture.Empty()) << "no modifier, no physics needed";

        module.gravityModifier.Reset(kMinMaxCurveScalar, 2.0f);
        GravityPhysics physics;
        SetPhysicsModuleInterface(&physics);
        // The result is not multiplied by the modifier of 2: here the modifier only decides
        // whether gravity is needed at all.
        const Vector3f fromPhysics = module.GetGravity();
        // Has to happen before physics goes out of scope, and it also sets up the fallback case
        // that follows.
        SetPhysicsModuleInterface(nullptr);
        EXPECT_EQ(fromPhysics.x, 1.0f);
        EXPECT_EQ(fromPhysics.y, -3.0f);
        EXPECT_TRUE(capture.Empty());

        // Every call returns the default, but the three together may leave only one log entry.
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f fallback = module.GetGravity();
            EXPECT_EQ(fallback.x, 0.0f);
            EXPECT_FLOAT_EQ(fallback.y, -9.81f);
            EXPECT_EQ(fallback.z, 0.0f);
        }
        const auto entries = capture.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, kStrippedWarning);
        EXPECT_EQ(entries[0].type, kLogTypeWarning);
    }
    ClearReportedMessages();
}

TEST(InitialModule, TheStepAddsScaledGravityInTheSimulationSpaceAndClearsTheModuleVelocities)
{
    GravityPhysics physics;
    SetPhysicsModuleInterface(&physics);
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->EnableAngularVelocity();
    p->ReserveForCount(6);
    p->Resize(6);
    for (size_t i = 0; i < 6; ++i)
    {
        p->velocity.x[i] = p->velocity.y[i] = p->velocity.z[i] = 0.0f;
        // A value other than 0 makes it visible which particles the update clears and which it
        // leaves alone.
        p->moduleVelocity.x[i] = p->moduleVelocity.y[i] = p->moduleVelocity.z[i] = 7.0f;
        p->angularVelocity.z[i] = 3.0f;
        p->randomSeed[i] = 50u + uint32_t(i);
    }
    ParticleSystemReadOnlyState settings;
    settings.moveWithTransform = kParticleSimulationWorld;
    ParticleSystemState state;
    InitialModule module;

    // A constant modifier: gravity × 0.5 × the step on every particle of the range only.
    module.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
    // The range is half open: particles 0 to 3 change and particle 4 keeps its values. For x the
    // change is 1 × 0.5 × 0.1 = 0.05, for y it is -3 × 0.5 × 0.1 = -0.15.
    module.Update(settings, state, *p, 0, 4, 0.1f, false);
    EXPECT_FLOAT_EQ(p->velocity.x[0], 1.0f * 0.5f * 0.1f);
    EXPECT_FLOAT_EQ(p->velocity.y[3], -3.0f * 0.5f * 0.1f);
    EXPECT_EQ(p->velocity.y[4], 0.0f);
    EXPECT_EQ(p->moduleVelocity.x[2], 0.0f);
    EXPECT_EQ(p->moduleVelocity.x[4], 7.0f);
    EXPECT_EQ(p->angularVelocity.z[0], 3.0f) << "kept without the reset flag";

    // Local space: the change is turned by the world-to-local matrix (here a swap of x and y).
    settings.moveWithTransform = kParticleSimulationLocal;
    // The matrix is symmetric, so the expected values do not depend on whether Get takes the row
    // or the column first. Gravity (1, -3, 0.5) becomes (-3, 1, 0.5), and half of it over a step
    // of 1 gives -1.5 in x and 0.5 in y.
    Matrix4x4f swap;
    swap.SetIdentity();
    swap.Get(0, 0) = 0.0f;
    swap.Get(1, 1) = 0.0f;
    swap.Get(0, 1) = 1.0f;
    swap.Get(1, 0) = 1.0f;
    state.worldToLocal = swap;
    p->velocity.x[5] = p->velocity.y[5] = 0.0f;
    // The last argument asks for the angular velocity to be reset, so the 3 set above becomes 0.
    module.Update(settings, state, *p, 5, 6, 1.0f, true);
    EXPECT_FLOAT_EQ(p->velocity.x[5], -3.0f * 0.5f);
    EXPECT_FLOAT_EQ(p->velocity.y[5], 1.0f * 0.5f);
    EXPECT_EQ(p->angularVelocity.z[5], 0.0f);

    // A random modifier: each particle's own value from its seed.
    settings.moveWithTransform = kParticleSimulationWorld;
    module.gravityModifier.Reset(kMinMaxCurveTwoScalars, 2.0f);
    module.gravityModifier.SetMinScalar(1.0f);
    // Clears what the earlier steps added, so only the random step is measured.
    for (size_t i = 0; i < 6; ++i)
        p->velocity.y[i] = 0.0f;
    module.Update(settings, state, *p, 0, 6, 1.0f, false);
    for (size_t i = 0; i < 6; ++i)
    {
        // The seed and this constant together must give the same draw as the update makes, or the
        // values would not match. A draw of 0.5, for example, means a modifier of 1.5 and a
        // velocity of -4.5.
        const float r = GetParticleRandomValue(p->randomSeed[i], 3803694019u);
        EXPECT_FLOAT_EQ(p->velocity.y[i], -3.0f * (1.0f + (2.0f - 1.0f) * r)) << i;
    }

    // A modifier of 0 adds nothing and asks no physics.
    module.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    module.Update(settings, state, *p, 0, 6, 1.0f, false);
    // The velocity is still the one left by the random step, since nothing was added to it.
    EXPECT_FLOAT_EQ(p->velocity.y[0], -3.0f * (1.0f + GetParticleRandomValue(p->randomSeed[0], 3803694019u)));
    p->Release();
    // The interface points to a local object, so it must be taken back before the test returns.
    SetPhysicsModuleInterface(nullptr);
}
