// The cloth module's service on a cloth of a skinned strip: the stream handed over by the
// renderer's side (and read back at once for a set-up), the bounds, the gravity and the collider
// refresh it passes on, the player-loop entries it installs, and the smoothed time step.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/Cloth/Tests/ClothTestFixture.h"
#include "Runtime/Physics/Kit/KitCloth.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"

namespace
{
class ClothModuleTest : public ClothTest
{
protected:
    void SetUp() override
    {
        ClothTest::SetUp();
        // A service left running by another test stays aside (the fixture holds it).
        m_OwnService = m_ClothService == nullptr;
        if (m_OwnService)
            CreateClothModuleInterface();
        else
            SetClothModuleInterface(m_ClothService);
    }
    void TearDown() override
    {
        if (m_OwnService)
            DestroyClothModuleInterface();
        ClothTest::TearDown();
    }
    bool m_OwnService = false;
};

TEST(ClothSmoothedStep, TheStepFollowsTheFrameTimeSmoothed)
{
    struct Case
    {
        float previous;
        float frame;
        float step;
    };
    // 0.02 then 0.04: 0.04 × 0.7 + 0.02 × 0.3.
    for (const Case& c : {Case{0.0f, 0.02f, 0.02f}, Case{0.02f, 0.04f, 0.034f}, Case{0.034f, 0.0f, 0.0102f}})
        EXPECT_FLOAT_EQ(SmoothClothDeltaTime(c.previous, c.frame), c.step) << c.previous << " " << c.frame;
}

TEST_F(ClothModuleTest, TheServiceHandsTheStreamToTheClothAndAnswersItsBounds)
{
    Cloth& cloth = MakeCloth(&Strip(3, 3));
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ClothModuleInterface& module = GetClothModuleInterface();
    ASSERT_TRUE(module.IsModulePresent());

    // Position then normal, 24 bytes a vertex; a set-up reads the cloth back into it at once.
    std::vector<float> stream(cloth.GetMeshVertexCount() * 6, 0.0f);
    for (uint32_t i = 0; i < cloth.GetMeshVertexCount(); ++i)
    {
        const Vector3f p = cloth.GetParticlePositions()[cloth.GetVertexRemap()[i]];
        stream[i * 6] = p.x + 5.0f;
        stream[i * 6 + 1] = p.y;
        stream[i * 6 + 2] = p.z;
        stream[i * 6 + 4] = 1.0f;
    }
    module.SetSkinnedVertices(cloth, stream.data(), stream.data() + 3, nullptr, 24, int32_t(cloth.GetMeshVertexCount()), true);
    EXPECT_EQ(cloth.GetKitCloth()->GetParticles()[0].position.x, 5.0f) << "the first exchange teleports to the stream";
    float bounds[6] = {};
    ASSERT_TRUE(module.GetWorldBounds(cloth, bounds));
    EXPECT_NEAR(bounds[0], 5.1f, 1e-5f) << "centre x over 5 .. 5.2";
    EXPECT_NEAR(bounds[3], 0.1f, 1e-5f);

    // The physics gravity reaches the scene; the job's finish without renderers does nothing.
    m_Manager->SetGravity(Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(GetClothScene()->GetGravity().y, -3.0f);
    module.CompletePendingResults(cloth);
    EXPECT_EQ(module.GetClothScene(), GetClothScene());
}

TEST_F(ClothModuleTest, ThePhysicsStartPutsTheClothFrameIntoThePlayerLoop)
{
    GetClothModuleInterface().StartClothModule();
    EXPECT_EQ(GetPlayerLoopSlots().entries[114], &BeginClothFrame);
    EXPECT_EQ(GetPlayerLoopSlots().entries[115], &EndClothFrame);
    // Without a device in a valid state the frame does nothing, not even the step.
    const float before = GetClothSmoothedDeltaTime();
    BeginClothFrame();
    EndClothFrame();
    EXPECT_EQ(GetClothSmoothedDeltaTime(), before);
}
} // namespace
