#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GI/Kit/SystemSolutionSpace.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/KitSolverScene.h"
#include "Runtime/Math/Color.h"

namespace
{
constexpr uint32_t kSpaceSentinel = 0xDEADBEEFu;

// Six clusters laid out as a 3 x 2 output, glowing with emission of their own and gathering from
// the next one, so every texel gets its own value.
struct SpaceScene
{
    SpaceScene() : m_Scene(6)
    {
        m_Scene.m_Workspace.m_OutputWidth = m_Scene.m_Core.m_OutputWidth = 3;
        m_Scene.m_Workspace.m_OutputHeight = m_Scene.m_Core.m_OutputHeight = 2;
        std::vector<std::vector<float>> matrix(6, std::vector<float>(6, 0.0f));
        for (uint32_t k = 0; k < 6; ++k)
        {
            matrix[k][(k + 1) % 6] = 0.5f;
            m_Scene.SetMaterial(k, 0.5f, 0.1f * float(k + 1));
        }
        m_Scene.SetFormFactors(matrix);
    }

    /// An output of 3 x 2 texels with `rowTexels` texels a row, filled with the sentinel.
    Enlighten::SolutionOutputTexture Texture(std::vector<uint32_t>& memory, uint32_t rowTexels)
    {
        memory.assign(size_t(rowTexels) * 2, kSpaceSentinel);
        return {memory.data(), rowTexels * 4, 3, 2};
    }

    CountingGeoAllocator m_Allocator;
    KitSolverScene m_Scene;
};
} // namespace

TEST(SystemSolutionSpace, AllocationRefusesOutputsThatDoNotFitTheSystemAndLeavesNothing)
{
    SpaceScene scene;
    std::vector<uint32_t> memory(64, 0);
    const Enlighten::SolutionOutputTexture good = {memory.data(), 12, 3, 2};
    const struct
    {
        const char* name;
        int32_t slot;
        Enlighten::SolutionOutputTexture texture;
        int32_t format;
        int32_t range;
    } cases[] = {
        {"another width", 0, {memory.data(), 16, 4, 2}, 5, 5},
        {"another height", 1, {memory.data(), 12, 3, 3}, 5, 5},
        {"rows shorter than the width", 0, {memory.data(), 8, 3, 2}, 5, 5},
        {"rows of a partial texel", 0, {memory.data(), 14, 3, 2}, 5, 5},
        {"unaligned pixels", 1, {reinterpret_cast<uint8_t*>(memory.data()) + 1, 12, 3, 2}, 5, 5},
        {"a reserved slot", 2, good, 5, 5},
        {"an unknown format", 0, good, 4, 5},
        {"RGBM without a range", 0, good, 6, 0},
    };
    for (const auto& c : cases)
    {
        Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
        outputs[c.slot] = c.texture;
        EXPECT_EQ(Enlighten::AllocateSystemSolutionSpace(&scene.m_Scene.m_Core, outputs, c.format, c.range), nullptr)
            << c.name;
    }
    EXPECT_EQ(Enlighten::AllocateSystemSolutionSpace(nullptr, nullptr, 5, 5), nullptr);
    // Either of the space's two blocks failing leaves neither behind.
    const uint64_t live = scene.m_Allocator.GetLiveBlockCount();
    for (int64_t succeeding : {0, 1})
    {
        scene.m_Allocator.FailAllocationsAfter(succeeding);
        EXPECT_EQ(Enlighten::AllocateSystemSolutionSpace(&scene.m_Scene.m_Core, nullptr, 5, 5), nullptr) << succeeding;
        scene.m_Allocator.FailAllocationsAfter(-1);
        EXPECT_EQ(scene.m_Allocator.GetLiveBlockCount(), live) << succeeding;
    }
    Enlighten::SystemSolutionSpace* space = Enlighten::AllocateSystemSolutionSpace(&scene.m_Scene.m_Core, nullptr, 6, 5);
    ASSERT_NE(space, nullptr);
    EXPECT_FALSE(Enlighten::IsAnyOutputRequested(*space));
    EXPECT_FALSE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputIrradiance, true));
    EXPECT_FALSE(Enlighten::SetOutputRequested(*space, 9, true));
    Enlighten::ReleaseSystemSolutionSpace(space);
    EXPECT_EQ(scene.m_Allocator.GetLiveBlockCount(), live);
}

TEST(SystemSolutionSpace, AnUpdateWritesTheRequestedOutputsRowByRowAndFlagsThemUpdated)
{
    for (int32_t format : {Enlighten::kIrradianceOutputRGB9E5, Enlighten::kIrradianceOutputRGBM})
    {
        SCOPED_TRACE(format);
        SpaceScene scene;
        std::vector<uint32_t> irradiance, directionality;
        Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
        outputs[0] = scene.Texture(irradiance, 5); // two texels of padding a row
        outputs[1] = scene.Texture(directionality, 3);
        Enlighten::SystemSolutionSpace* space =
            Enlighten::AllocateSystemSolutionSpace(&scene.m_Scene.m_Core, outputs, format, 5);
        ASSERT_NE(space, nullptr);
        EXPECT_TRUE(space->m_Requested[0] && space->m_Requested[1] && !space->m_Requested[2]);
        KitSolverScene& solver = scene.m_Scene;
        ASSERT_TRUE(Enlighten::SolveRadiosity(
            solver.m_Core, *solver.m_Albedo, *solver.m_Emission, solver.m_EnvironmentSH, {}, *space->m_Solution));
        const uint64_t allocations = scene.m_Allocator.GetAllocationCount();
        ASSERT_TRUE(Enlighten::UpdateSolutionSpace(*space, solver.m_Workspace, solver.m_Core, {}));
        EXPECT_EQ(scene.m_Allocator.GetAllocationCount(), allocations);
        EXPECT_TRUE(space->m_Updated[0] && space->m_Updated[1] && !space->m_Updated[2] && !space->m_Updated[3]);

        // The same texels as the packed writers give, each row at its own start; padding untouched.
        std::vector<uint32_t> packed(6), packedDirections(6);
        if (format == Enlighten::kIrradianceOutputRGB9E5)
            ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(solver.m_Workspace, solver.m_Core, *space->m_Solution, {},
                packed.data(), 6));
        else
            ASSERT_TRUE(Enlighten::WriteIrradianceRGBM(solver.m_Workspace, solver.m_Core, *space->m_Solution, {}, 5,
                reinterpret_cast<ColorRGBA32*>(packed.data()), 6));
        ASSERT_TRUE(Enlighten::WriteDirectionality(solver.m_Workspace, solver.m_Core, *space->m_Solution,
            reinterpret_cast<ColorRGBA32*>(packedDirections.data()), 6));
        for (int y = 0; y < 2; ++y)
        {
            for (int x = 0; x < 3; ++x)
            {
                EXPECT_EQ(irradiance[y * 5 + x], packed[y * 3 + x]) << x << ", " << y;
                EXPECT_NE(irradiance[y * 5 + x], kSpaceSentinel) << x << ", " << y;
                EXPECT_EQ(directionality[y * 3 + x], packedDirections[y * 3 + x]) << x << ", " << y;
            }
            EXPECT_EQ(irradiance[y * 5 + 3], kSpaceSentinel);
            EXPECT_EQ(irradiance[y * 5 + 4], kSpaceSentinel);
        }

        // An output no longer requested is neither written nor flagged updated.
        ASSERT_TRUE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputDirectionality, false));
        std::fill(directionality.begin(), directionality.end(), kSpaceSentinel);
        ASSERT_TRUE(Enlighten::UpdateSolutionSpace(*space, solver.m_Workspace, solver.m_Core, {}));
        EXPECT_TRUE(space->m_Updated[0]);
        EXPECT_FALSE(space->m_Updated[1]);
        for (uint32_t texel : directionality)
            EXPECT_EQ(texel, kSpaceSentinel);
        ASSERT_TRUE(Enlighten::SetOutputRequested(*space, Enlighten::kSolutionOutputIrradiance, false));
        EXPECT_FALSE(Enlighten::IsAnyOutputRequested(*space));
        Enlighten::ReleaseSystemSolutionSpace(space);
    }
}

TEST(SystemSolutionSpace, AnUpdateForAnotherSystemWritesNothingAndClearsTheUpdatedStates)
{
    SpaceScene scene;
    KitSolverScene other(4);
    std::vector<uint32_t> irradiance;
    Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
    outputs[0] = scene.Texture(irradiance, 3);
    Enlighten::SystemSolutionSpace* space = Enlighten::AllocateSystemSolutionSpace(&scene.m_Scene.m_Core, outputs, 5, 5);
    ASSERT_NE(space, nullptr);
    ASSERT_TRUE(Enlighten::UpdateSolutionSpace(*space, scene.m_Scene.m_Workspace, scene.m_Scene.m_Core, {}));
    ASSERT_TRUE(space->m_Updated[0]);
    std::fill(irradiance.begin(), irradiance.end(), kSpaceSentinel);
    EXPECT_FALSE(Enlighten::UpdateSolutionSpace(*space, other.m_Workspace, other.m_Core, {}));
    EXPECT_FALSE(Enlighten::UpdateSolutionSpace(*space, other.m_Workspace, scene.m_Scene.m_Core, {}));
    EXPECT_FALSE(space->m_Updated[0]);
    for (uint32_t texel : irradiance)
        EXPECT_EQ(texel, kSpaceSentinel);
    Enlighten::ReleaseSystemSolutionSpace(space);
}
