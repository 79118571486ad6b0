/*
 * Checks that a material made dynamic replaces the image's emission on its own clusters, and that
 * the material list survives being written and read. The first two tests share a small panel and
 * wall scene: they change the workspace through the material calls, rebuild the emission buffer
 * and compare cluster colours. A change shows in the buffer only after such a rebuild. The last
 * test works on file bytes and damages one index to see it refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/DynamicMaterialEmission.h"
#include "Runtime/GI/Kit/Data/Tests/KitDataFixtures.h"
#include "Runtime/GI/Kit/Data/Tests/MemoryGeoStream.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
constexpr Geo::GeoGuid kPanel = {0xAAAA, 1};
constexpr Geo::GeoGuid kWall = {0xBBBB, 2};
// Not in the fixture's material list, so a lookup of it must fail.
constexpr Geo::GeoGuid kAbsent = {0xCCCC, 3};

// Three clusters over a 3 x 1 emission image, one texel each: clusters 0 and 2 are the panel's,
// cluster 1 the wall's. Every texel emits 0.25.
struct PanelFixture
{
    // The constructor stores pointers to the fixture's own members, so the fixture has to stay
    // where it was built.
    PanelFixture()
    {
        m_Material.m_ClusterCount = 3;
        m_Material.m_AlbedoWidth = 3;
        m_Material.m_AlbedoHeight = 1;
        m_Material.m_TexelReferenceCount = 3;
        m_Material.m_ClusterTexels = m_Ranges;
        m_Material.m_TexelReferences = m_References;
        m_Material.m_MaterialCount = 2;
        m_Material.m_MaterialGuids = m_Guids;
        m_Material.m_ClusterMaterials = m_ClusterMaterials;
        // The material data is filled in before it is handed over here, so the workspace is
        // created with its final counts and arrays.
        m_Workspace = Enlighten::CreateDynamicMaterialWorkspace(&m_Material, m_WorkspaceMemory);
        m_Input.m_ClusterCount = 3;
        m_Emission = Enlighten::CreateEmissiveBuffer(&m_Input, m_EmissionMemory);
        for (int t = 0; t < 3; ++t)
            for (int c = 0; c < 4; ++c)
                m_Texels[t * 4 + c] = FloatToHalf(0.25f);
    }

    // Fills the emission buffer again from the image and the workspace. The row size of 24 bytes
    // is 3 texels of four 2-byte halves.
    bool Rebuild()
    {
        return Enlighten::InitialiseEmissiveBufferFromTexture(m_Workspace, m_Material,
            reinterpret_cast<const uint8_t*>(m_Texels), 3, 1, 24, *m_Emission);
    }

    Enlighten::FormFactorRange m_Ranges[3] = {{0, 1}, {1, 1}, {2, 1}};
    uint32_t m_References[3] = {0, 1, 2};
    // The wall comes first here, so the indices below read 1 for the panel and 0 for the wall.
    // Reordering one array without the other would swap the two materials.
    Geo::GeoGuid m_Guids[2] = {kWall, kPanel};
    uint32_t m_ClusterMaterials[3] = {1, 0, 1};
    Enlighten::ClusterAlbedoWorkspaceMaterialData m_Material;
    Enlighten::InputWorkspace m_Input;
    alignas(16) uint8_t m_WorkspaceMemory[16 + 3 * 16];
    alignas(16) uint8_t m_EmissionMemory[16 + 3 * 16];
    // Scratch memory lent to the material calls; the tests reuse it from call to call.
    alignas(16) uint32_t m_Lookup[4];
    // Three texels of four halves each.
    uint16_t m_Texels[12];
    Enlighten::DynamicMaterialWorkspace* m_Workspace = nullptr;
    Enlighten::EmissiveBuffer* m_Emission = nullptr;
};
} // namespace

TEST(DynamicMaterialEmission, ADynamicMaterialsClustersTakeItsColourAndTheOthersTheImage)
{
    PanelFixture fixture;
    ASSERT_GE(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(fixture.m_Material), 12u);
    // Red lies above 1, so a clamp to the 0 to 1 range would show, and no channel equals the
    // image's 0.25.
    const float colour[3] = {4.0f, 0.5f, 0.0f};
    // A colour for a material not yet dynamic is refused.
    EXPECT_FALSE(Enlighten::SetMaterialEmissiveColour(*fixture.m_Workspace, fixture.m_Material, kPanel, colour, fixture.m_Lookup));
    // The order counts: a material must be dynamic before it can be given a colour.
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*fixture.m_Workspace, fixture.m_Material, kPanel, fixture.m_Lookup));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(*fixture.m_Workspace, fixture.m_Material, kPanel, colour, fixture.m_Lookup));
    // Making it dynamic again keeps the colour.
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*fixture.m_Workspace, fixture.m_Material, kPanel, fixture.m_Lookup));
    ASSERT_TRUE(fixture.Rebuild());
    // Clusters 0 and 2 have material index 1, the panel, and take the set colour. Cluster 1 is the
    // wall's, which was not made dynamic, and keeps the image's 0.25.
    const float expected[3][3] = {{4.0f, 0.5f, 0.0f}, {0.25f, 0.25f, 0.25f}, {4.0f, 0.5f, 0.0f}};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(fixture.m_Emission->m_Colours[k][c], expected[k][c]) << "cluster " << k << " channel " << c;
}

TEST(DynamicMaterialEmission, UnknownMaterialsAndBadColoursChangeNothing)
{
    PanelFixture fixture;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The wall is made dynamic first, so the refusals below come from the colours and not from a
    // material that is not yet dynamic.
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*fixture.m_Workspace, fixture.m_Material, kWall, fixture.m_Lookup));
    EXPECT_FALSE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*fixture.m_Workspace, fixture.m_Material, kAbsent, fixture.m_Lookup));
    const struct
    {
        float colour[3];
        const char* what;
    } refused[] = {{{nan, 0, 0}, "NaN"}, {{0, -1, 0}, "negative"}, {{0, 0, INFINITY}, "infinite"}};
    for (const auto& row : refused)
        EXPECT_FALSE(Enlighten::SetMaterialEmissiveColour(*fixture.m_Workspace, fixture.m_Material, kWall, row.colour, fixture.m_Lookup))
            << row.what;
    ASSERT_TRUE(fixture.Rebuild());
    // The wall is dynamic and still black; the panel keeps the image's emission.
    EXPECT_FLOAT_EQ(fixture.m_Emission->m_Colours[1][0], 0.0f);
    EXPECT_FLOAT_EQ(fixture.m_Emission->m_Colours[0][0], 0.25f);

    // Material data without materials names none.
    fixture.m_Material.m_MaterialCount = 0;
    // The count and the array are cleared together. The wall was accepted earlier in this test, so
    // the refusal now comes from the missing materials.
    fixture.m_Material.m_ClusterMaterials = nullptr;
    EXPECT_FALSE(Enlighten::InitialiseMaterialEmissiveAsDynamic(*fixture.m_Workspace, fixture.m_Material, kWall, fixture.m_Lookup));
}

TEST(DynamicMaterialEmission, TheMaterialsRoundTripThroughTheFileAndABadIndexIsRefused)
{
    CountingGeoAllocator allocator;
    KitSystemFixture system(3, 4, 2);
    Geo::GeoGuid guids[2] = {kWall, kPanel};
    // Cluster 1 belongs to no material. Its marker must come back unchanged, although it is not an
    // index into the two GUIDs.
    uint32_t clusterMaterials[3] = {1, Enlighten::kNoClusterMaterial, 0};
    // The fixture borrows these local arrays, so they must live until its bytes have been made.
    system.m_Albedo.m_MaterialCount = 2;
    system.m_Albedo.m_MaterialGuids = guids;
    system.m_Albedo.m_ClusterMaterials = clusterMaterials;
    std::vector<uint8_t> bytes = system.AlbedoWorkspaceBytes();
    {
        MemoryGeoStream stream(bytes);
        Enlighten::ClusterAlbedoWorkspaceMaterialData* read = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->m_MaterialCount, 2u);
        EXPECT_TRUE(read->m_MaterialGuids[1] == kPanel);
        EXPECT_EQ(read->m_ClusterMaterials[1], Enlighten::kNoClusterMaterial);
        EXPECT_EQ(read->m_ClusterMaterials[2], 0u);
        // Released by hand, or its blocks would still be counted at the end of the test.
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(read);
    }
    // The last cluster's material index is the file's last word: naming material 2 of 2 is corrupt.
    const uint32_t bad = 2;
    // With two materials the valid indices are 0 and 1, so 2 is the smallest that must be refused.
    std::memcpy(bytes.data() + bytes.size() - 4, &bad, 4);
    {
        MemoryGeoStream stream(bytes);
        LogCapture log;
        EXPECT_EQ(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(&stream), nullptr);
    }
    // Covers both reads: the accepted one was released above, and the refused one must have given
    // back whatever it had allocated.
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}
