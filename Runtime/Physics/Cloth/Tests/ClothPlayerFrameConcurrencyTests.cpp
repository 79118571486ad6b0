// The whole cloth frame as the player runs it, on the null device with three job workers: the
// late update moves each cloth's fade, entry 114 collects the visible renderers with a cloth and schedules the job that skins them, hands each
// stream to its cloth, steps and reads back; entry 115 waits and uploads, giving each renderer its
// cloth's bounds. A renderer deactivated while the job runs waits for it before it lets its
// skinning records go. "Physics" and "VertexData" are back where they were once the scene goes.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/Cloth/Tests/ClothFrameScene.h"
#include "Runtime/Physics/Kit/KitCloth.h"

namespace
{
constexpr int32_t kFrameWorkers = 3;

class ClothPlayerFrameConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PhysicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
        m_VertexBytes = GetMemoryLabelLiveBytes(kMemVertexData);
    }
    void TearDown() override
    {
        EXPECT_EQ(GetClothScene(), nullptr) << "the scene goes with its last cloth";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), m_PhysicsBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVertexData), m_VertexBytes);
    }
    static void Frames(ClothFrameScene& scene, int count)
    {
        for (int frame = 0; frame < count; ++frame)
        {
            scene.BeginFrame();
            EndClothFrame();
        }
    }

    int64_t m_PhysicsBytes = 0;
    int64_t m_VertexBytes = 0;
};

TEST_F(ClothPlayerFrameConcurrency, TheEntriesStepEveryVisibleClothAndGiveItsRendererItsBounds)
{
    ClothFrameScene scene(kFrameWorkers, 3);
    Frames(scene, 60);
    EXPECT_EQ(scene.CheckSimulated(), nullptr);
    EXPECT_GT(GetClothSmoothedDeltaTime(), 0.0f);
    for (size_t index = 0; index < 3; ++index)
    {
        SCOPED_TRACE(index);
        const Cloth& cloth = scene.GetCloth(index);
        const SkinnedMeshRenderer& renderer = scene.GetRenderer(index);
        EXPECT_EQ(cloth.GetFadeCurrent(), 1.0f) << "faded in by the late updates";
        for (uint32_t p = 0; p < cloth.GetParticleCount(); ++p)
        {
            const Vector3f& position = cloth.GetKitCloth()->GetParticles()[p].position;
            ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
        }
        // The uploaded bounds are the cloth's, about the renderer's root (at x = index).
        EXPECT_FALSE(renderer.IsAABBDirty());
        EXPECT_NEAR(renderer.GetAABB().m_Center.y, cloth.GetBoundsCentre().y, 1e-4f);
        EXPECT_NEAR(renderer.GetAABB().m_Center.x, cloth.GetBoundsCentre().x - float(index), 1e-4f);
        EXPECT_NEAR(renderer.GetAABB().m_Extent.y, cloth.GetBoundsExtent().y, 1e-4f);
    }
}

TEST_F(ClothPlayerFrameConcurrency, ARendererDeactivatedWhileTheJobRunsWaitsForIt)
{
    ClothFrameScene scene(kFrameWorkers, 4);
    Frames(scene, 3);
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        // The job is under way when the first cylinder goes inactive and lets its records go.
        scene.BeginFrame();
        scene.GetRoot(0).SetActive(false);
        EndClothFrame();
        Frames(scene, 2);
        scene.GetRoot(0).SetActive(true);
        Frames(scene, 2);
    }
    // The others never stopped; the first one came back and steps again.
    Frames(scene, 40);
    EXPECT_EQ(scene.CheckSimulated(), nullptr);
}
} // namespace
