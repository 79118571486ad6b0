#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Particles/Modules/InitialModule.h"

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

constexpr const char* kStrippedWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
    "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";
} // namespace

TEST(InitialModule, GravityComesFromPhysicsOrTheDefaultWithAOneTimeWarning)
{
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
        const Vector3f fromPhysics = module.GetGravity();
        SetPhysicsModuleInterface(nullptr);
        EXPECT_EQ(fromPhysics.x, 1.0f);
        EXPECT_EQ(fromPhysics.y, -3.0f);
        EXPECT_TRUE(capture.Empty());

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
