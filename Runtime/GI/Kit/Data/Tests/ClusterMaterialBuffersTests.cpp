/*
 * Checks how cluster colours are averaged from an albedo image of bytes and an emission image of
 * half floats. One fixture supplies the texel references for both, and each test builds its buffer
 * in aligned stack memory before filling it from an image. The cases cover padded rows, clusters
 * without texels, refused images and values that are not usable as light.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// Three clusters over a 3 x 2 albedo image with padded rows (16 bytes a row): cluster 0 averages
// texels 0 and 4, cluster 1 texel 5, cluster 2 none.
struct AlbedoImageFixture
{
    // A row holds 3 texels of 4 bytes and 4 bytes of padding. Texel 4 is therefore at 16 + 4 =
    // byte 20, and code that took the rows as tightly packed would look at byte 16.
    AlbedoImageFixture() : m_Texels(16 * 2, 0)
    {
        const uint8_t colours[6][4] = {
            {255, 0, 51, 9}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {51, 102, 153, 7}, {0, 255, 0, 0}};
        for (int t = 0; t < 6; ++t)
            for (int c = 0; c < 4; ++c)
                m_Texels[(t / 3) * 16 + (t % 3) * 4 + c] = colours[t][c];
        m_Material.m_ClusterCount = 3;
        m_Material.m_AlbedoWidth = 3;
        m_Material.m_AlbedoHeight = 2;
        m_Material.m_TexelReferenceCount = 3;
        // The material data points into the fixture itself, so a copy of the fixture would still
        // refer to the arrays of the first one.
        m_Material.m_ClusterTexels = m_Ranges;
        m_Material.m_TexelReferences = m_References;
        m_Workspace.m_ClusterCount = 3;
    }

    std::vector<uint8_t> m_Texels;
    // The last range is empty and starts at 3, one past the final reference, which is still a
    // valid place for an empty range.
    Enlighten::FormFactorRange m_Ranges[3] = {{0, 2}, {2, 1}, {3, 0}};
    uint32_t m_References[3] = {0, 4, 5};
    Enlighten::ClusterAlbedoWorkspaceMaterialData m_Material;
    Enlighten::InputWorkspace m_Workspace;
};
} // namespace

TEST(ClusterMaterialBuffers, AClustersAlbedoIsTheMeanOfItsTexelsOverRowsWithPadding)
{
    CountingGeoAllocator allocator;
    AlbedoImageFixture fixture;
    // Room for 16 bytes ahead of the colours and four floats for each of the three clusters.
    alignas(16) uint8_t memory[16 + 3 * 16];
    Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(&fixture.m_Workspace, memory);
    ASSERT_NE(albedo, nullptr);
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(fixture.m_Material, fixture.m_Texels.data(), 3, 2, 16, *albedo));
    // Two texels of 0 to 255 are averaged by dividing their sum by 510: red of cluster 0 is (255 +
    // 51) / 510 = 0.6. Alpha is expected to be 1 whatever the image holds, and the cluster without
    // texels is black.
    const float expected[3][4] = {{(255 + 51) / 510.0f, 102 / 510.0f, (51 + 153) / 510.0f, 1.0f}, {0, 1, 0, 1}, {0, 0, 0, 1}};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(albedo->m_Colours[k][c], expected[k][c], 1e-6f) << "cluster " << k << " channel " << c;
}

TEST(ClusterMaterialBuffers, AnImageOfAnotherSizeOrShortRowsChangesNothing)
{
    CountingGeoAllocator allocator;
    AlbedoImageFixture fixture;
    alignas(16) uint8_t memory[16 + 3 * 16];
    Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(&fixture.m_Workspace, memory);
    // A marker value that a refused call must leave alone; it is compared at the end.
    albedo->m_Colours[0][0] = 0.25f;
    const struct
    {
        uint32_t width, height, rowBytes;
    } refused[] = {{4, 2, 16}, {3, 1, 16}, {3, 2, 11}};
    for (const auto& image : refused)
        EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(
            fixture.m_Material, fixture.m_Texels.data(), image.width, image.height, image.rowBytes, *albedo));
    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(fixture.m_Material, nullptr, 3, 2, 16, *albedo));
    // Now the image is right, but the buffer has 2 clusters against the material's 3.
    albedo->m_ClusterCount = 2;
    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(fixture.m_Material, fixture.m_Texels.data(), 3, 2, 16, *albedo));
    EXPECT_EQ(albedo->m_Colours[0][0], 0.25f);
}

TEST(ClusterMaterialBuffers, AClustersEmissionIsTheMeanOfItsHalfTexelsWithBadValuesAsZero)
{
    CountingGeoAllocator allocator;
    AlbedoImageFixture fixture;
    // The same references over an image of four halves a texel, rows of 32 bytes.
    std::vector<uint8_t> texels(32 * 2, 0);
    // A bad value counts as zero and stays in the mean. Blue of cluster 0 is (0 + 0.5) / 2 = 0.25
    // and green is (2 + 0) / 2 = 1; leaving the bad texel out would give 0.5 and 2.
    const float colours[6][3] = {{1.0f, 2.0f, NAN}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {3.0f, -1.0f, 0.5f}, {0.25f, INFINITY, 4.0f}};
    for (int t = 0; t < 6; ++t)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t half = FloatToHalf(colours[t][c]);
            std::memcpy(&texels[(t / 3) * 32 + (t % 3) * 8 + c * 2], &half, sizeof(half));
        }
    alignas(16) uint8_t memory[16 + 3 * 16];
    Enlighten::EmissiveBuffer* emission = Enlighten::CreateEmissiveBuffer(&fixture.m_Workspace, memory);
    ASSERT_NE(emission, nullptr);
    // Three texels of four 2-byte halves need 24 bytes a row, so 23 is one too few.
    EXPECT_FALSE(Enlighten::InitialiseEmissiveBufferFromTexture(fixture.m_Material, texels.data(), 3, 2, 23, *emission));
    ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(fixture.m_Material, texels.data(), 3, 2, 32, *emission));
    const float expected[3][4] = {{2.0f, 1.0f, 0.25f, 1.0f}, {0.25f, 0.0f, 4.0f, 1.0f}, {0, 0, 0, 1}};
    // Exact comparison works because these inputs and their means have exact binary forms.
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(emission->m_Colours[k][c], expected[k][c]) << "cluster " << k << " channel " << c;
}
