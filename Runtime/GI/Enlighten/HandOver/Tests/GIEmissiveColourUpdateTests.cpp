/*
 * Runs the plain-colour emission path from a renderer id to the emissive buffer, mostly through
 * the update queues' SetEmissive. The fixture writes one small system's data files, loads them
 * into a store and builds a mapping that leads from a renderer to its system and material. One
 * test follows an accepted colour into the buffer and the albedo queue; the other goes through
 * cases that must be refused without queuing anything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/DataFiles/Tests/GIDataFolder.h"
#include "Runtime/GI/Enlighten/DataFiles/Tests/GIEngineFileBytes.h"
#include "Runtime/GI/Enlighten/HandOver/GIEmissiveColourUpdate.h"
#include "Runtime/GI/Enlighten/Materials/GIMaterialUpdateQueues.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/Tests/KitDataFixtures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// The ids only need to be distinct and nonzero: the second test uses 0 for a null renderer and 999
// for one the mapping does not list.
constexpr int32_t kPanelRenderer = 11;
constexpr int32_t kPlainRenderer = 12;
constexpr int32_t kUnloadedRenderer = 13;

// One loaded system of three clusters whose clusters 0 and 2 are the panel material's; a second
// system is in the mapping but not loaded. The panel renderer's instance hash names the material,
// the plain renderer's names none.
class GIEmissiveColourUpdateTest : public GIDataFolderTest
{
protected:
    void SetUp() override
    {
        GIDataFolderTest::SetUp();
        m_System = MakeTestGIHash(0x51);
        m_Panel = MakeTestGIHash(0x52);
        KitSystemFixture system(3, 4, 2, GuidFromHash(m_System));
        Geo::GeoGuid materials[1] = {GuidFromHash(m_Panel)};
        // An entry is an index into the material list or kNoClusterMaterial: clusters 0 and 2
        // point at entry 0, the panel's GUID, and cluster 1 has no material. Both arrays are
        // locals of SetUp, so the files are written while they still exist.
        uint32_t clusterMaterials[3] = {0, Enlighten::kNoClusterMaterial, 0};
        system.m_Albedo.m_MaterialCount = 1;
        system.m_Albedo.m_MaterialGuids = materials;
        system.m_Albedo.m_ClusterMaterials = clusterMaterials;
        WriteFile(m_System, "iws.sse", system.InputWorkspaceBytes());
        WriteFile(m_System, "vis", system.VisibilityBytes());
        WriteFile(m_System, "rsc.sse", system.CoreBytes());
        WriteFile(m_System, "caw", system.AlbedoWorkspaceBytes());
        WriteFile(m_System, "rgb", system.RGBXTextureBytes());
        WriteFile(m_System, "ecm", GIChartMapBytes(4, 2, 32));
        // The files must be written before these loads. A fatal failure in SetUp keeps the test
        // body from running, so no test goes on with a half-loaded system.
        ASSERT_TRUE(m_Store.LoadSystemInputWorkspace(m_Folder, m_System));
        ASSERT_TRUE(m_Store.LoadSystemVisibility(m_Folder, m_System));
        ASSERT_TRUE(m_Store.LoadSystemCore(m_Folder, m_System));
        ASSERT_TRUE(m_Store.LoadSystemAlbedoWorkspace(m_Folder, m_System));

        // System 0 uses the hash whose files were just loaded and owns renderers 0 and 1. System 1
        // has hashes for which no file was written and owns renderer 2.
        for (int32_t s = 0; s < 2; ++s)
        {
            EnlightenSystemInformation information;
            information.rendererIndex = s == 0 ? 0 : 2;
            information.rendererSize = s == 0 ? 2 : 1;
            information.inputSystemHash = s == 0 ? m_System : MakeTestGIHash(0x61);
            information.radiositySystemHash = s == 0 ? m_System : MakeTestGIHash(0x62);
            m_Mapping.m_Systems.push_back(information);
        }
        // The order gives the indices the ranges above rely on: panel 0, plain 1, unloaded 2.
        for (int32_t id : {kPanelRenderer, kPlainRenderer, kUnloadedRenderer})
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = id;
            renderer.systemId = id == kUnloadedRenderer ? 1 : 0;
            // The unloaded renderer names the panel material too, so its refusal comes from the
            // missing system and not from an unknown material.
            renderer.instanceHash = id == kPlainRenderer ? MakeTestGIHash(0x53) : m_Panel;
            m_Mapping.m_Renderers.push_back(renderer);
        }
        m_Mapping.RebuildRendererLookup();
    }

    void TearDown() override
    {
        // The store lets go of its systems before the base class takes its own set-up down.
        m_Store.Clear();
        m_Queues = GIMaterialUpdateQueues();
        m_Mapping = EnlightenSceneMapping();
        GIDataFolderTest::TearDown();
    }

    Hash128 m_System;
    Hash128 m_Panel;
    RadiosityDataStore m_Store;
    EnlightenSceneMapping m_Mapping;
    GIMaterialUpdateQueues m_Queues;
};
} // namespace

TEST_F(GIEmissiveColourUpdateTest, SetEmissiveColoursTheMaterialsClustersInLinearSpaceAndQueuesTheHandOver)
{
    ASSERT_TRUE(m_Queues.SetEmissive(m_Mapping, m_Store, kPanelRenderer, ColorRGBAf(0.5f, 1.0f, 2.0f, 0.5f)));
    ASSERT_EQ(m_Queues.PendingAlbedoUpdates().Guids().size(), 1u);
    EXPECT_TRUE(m_Queues.PendingAlbedoUpdates().Guids()[0] == GuidFromHash(m_System));
    EXPECT_TRUE(m_Queues.PendingMaterialUpdates().Guids().empty()) << "nothing is rendered";

    const Enlighten::EmissiveBuffer* emission = m_Store.FindSystem(m_System)->emissiveBuffer;
    ASSERT_NE(emission, nullptr);
    for (uint32_t k : {0u, 2u})
    {
        // 0.5 follows the sRGB curve, ((0.5 + 0.055) / 1.055)^2.4 = 0.21404. 2.0 is neither
        // clamped nor put through that curve: 2^2.2 = 4.5948.
        EXPECT_NEAR(emission->m_Colours[k][0], 0.21404f, 1e-4f) << "cluster " << k;
        EXPECT_FLOAT_EQ(emission->m_Colours[k][1], 1.0f) << "cluster " << k;
        EXPECT_NEAR(emission->m_Colours[k][2], 4.5948f, 1e-3f) << "cluster " << k;
    }
    // The other cluster keeps the (black) rendered emission.
    EXPECT_FLOAT_EQ(emission->m_Colours[1][0], 0.0f);
    EXPECT_FLOAT_EQ(emission->m_Colours[1][2], 0.0f);
}

TEST_F(GIEmissiveColourUpdateTest, RenderersWithoutASystemLoadedDataOrAKnownMaterialAnswerFalseAndQueueNothing)
{
    const ColorRGBAf colour(1, 1, 1, 1);
    EXPECT_FALSE(m_Queues.SetEmissive(m_Mapping, m_Store, 999, colour)) << "no GI system";
    EXPECT_FALSE(m_Queues.SetEmissive(m_Mapping, m_Store, 0, colour)) << "a null renderer";
    EXPECT_FALSE(m_Queues.SetEmissive(m_Mapping, m_Store, kUnloadedRenderer, colour)) << "its system is not loaded";
    // This renderer's system is loaded, so the material is what gets refused.
    EXPECT_FALSE(m_Queues.SetEmissive(m_Mapping, m_Store, kPlainRenderer, colour)) << "the kit knows no such material";
    // The test above has the same renderer accepted with a valid colour, so here it is the sign
    // that is refused.
    EXPECT_FALSE(m_Queues.SetEmissive(m_Mapping, m_Store, kPanelRenderer, ColorRGBAf(-1, 0, 0, 1))) << "a negative colour";
    // One check after all five calls: none of the refusals may leave a system queued.
    EXPECT_TRUE(m_Queues.PendingAlbedoUpdates().Guids().empty());
    EXPECT_FALSE(FastUpdateEmissiveColour(GuidFromHash(m_Panel), nullptr, colour));
}
