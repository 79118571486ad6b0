/*
 * Checks which Meta-pass records a system's renderers give, and that a system without data is
 * neither rendered nor handed over. The fixture builds a scene mapping by hand, in which a system
 * names its run of the renderer list by first index and count, and the records are asked for by
 * the GUID made from the system's hash. The second test needs no fixture: it passes an empty
 * mapping to the global runtime manager.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/HandOver/GIAlbedoHandOver.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Materials/GIApplyAlbedo.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

namespace
{
// The second word is fixed, so n alone tells two hashes apart.
Hash128 HandOverSystemHash(uint64_t n)
{
    Hash128 hash;
    hash.hashData.u64[0] = n;
    hash.hashData.u64[1] = 3;
    return hash;
}

// System 0 holds two renderers; systems 1 to 4 are the 2 x 2 chunks of a terrain (any live object
// stands in for it: the chunk table makes it one).
class GIRendererRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        for (int i = 0; i < 3; ++i)
            m_Objects.push_back(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
        // System s takes hash s + 1. System 0 owns renderers 0 and 1; a chunk system owns one
        // renderer, at index s + 1, so system 4 owns renderer 5.
        for (uint32_t s = 0; s < 5; ++s)
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = HandOverSystemHash(s + 1);
            system.rendererIndex = s == 0 ? 0 : s + 1;
            system.rendererSize = s == 0 ? 2 : 1;
            m_Mapping.m_Systems.push_back(system);
        }
        // The order must match the index ranges above: renderers 0 and 1 go to system 0, and from
        // 2 on renderer r goes to system r - 1. Those four share object 2, as the chunks of one
        // terrain do. The offset r * 0.1 tells the records apart.
        for (int32_t r = 0; r < 6; ++r)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = m_Objects[size_t(r < 2 ? r : 2)]->GetInstanceID();
            renderer.systemId = r < 2 ? 0 : r - 1;
            renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, float(r) * 0.1f, 0.0f);
            m_Mapping.m_Renderers.push_back(renderer);
        }
        m_Mapping.m_TerrainChunks.push_back({1, 2, 2});
        // The lookup is rebuilt from the lists, so this comes after the last renderer is added.
        m_Mapping.RebuildRendererLookup();
    }

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Mapping = EnlightenSceneMapping();
    }

    EnlightenSceneMapping m_Mapping;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GIRendererRecordsTest, ASystemsRenderersGiveTheirScaleOffsetsAndATerrainChunkItsRectangle)
{
    // One array serves all three calls, so the sizes checked below also show that a call drops the
    // records of the one before.
    dynamic_array<GIRendererRecord> records(kMemTempAlloc);
    BuildGIRendererRecords(m_Mapping, GuidFromHash(HandOverSystemHash(1)), records);
    ASSERT_EQ(records.size(), 2u);
    for (int32_t r = 0; r < 2; ++r)
    {
        EXPECT_EQ(records[size_t(r)].instanceID, m_Objects[size_t(r)]->GetInstanceID());
        EXPECT_FLOAT_EQ(records[size_t(r)].lightmapScaleOffset.z, float(r) * 0.1f);
        EXPECT_FLOAT_EQ(records[size_t(r)].textureScale.x, 1.0f);
        EXPECT_FLOAT_EQ(records[size_t(r)].textureOffset.y, 0.0f);
    }

    // Chunk 3 of 2 x 2 is the upper right quarter; without a terrain module its scale-offset stays.
    BuildGIRendererRecords(m_Mapping, GuidFromHash(HandOverSystemHash(5)), records);
    // Hash 5 is system 4, which is chunk 3: column 1, row 1 of the grid, hence an offset of 0.5 on
    // both axes. Its renderer is number 5, so the z checked below is 5 * 0.1 = 0.5.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].instanceID, m_Objects[2]->GetInstanceID());
    EXPECT_FLOAT_EQ(records[0].textureScale.x, 0.5f);
    EXPECT_FLOAT_EQ(records[0].textureScale.y, 0.5f);
    EXPECT_FLOAT_EQ(records[0].textureOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(records[0].textureOffset.y, 0.5f);
    EXPECT_FLOAT_EQ(records[0].lightmapScaleOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(records[0].lightmapScaleOffset.z, 0.5f);

    BuildGIRendererRecords(m_Mapping, GuidFromHash(HandOverSystemHash(99)), records);
    EXPECT_TRUE(records.empty()) << "a system the mapping does not list has no renderers";
}

TEST(GIAlbedoHandOver, ASystemWithoutDataIsNeitherRenderedNorHandedOver)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    ASSERT_NE(manager, nullptr);
    const EnlightenSceneMapping mapping;
    const Geo::GeoGuid unknown = {0x1234, 0x5678};
    EXPECT_FALSE(RenderSystemAlbedoAndEmission(*manager, unknown, mapping, true));
    // The capture is made after the render call, so the message checked below is ApplyAlbedo's.
    LogCapture log;
    EXPECT_FALSE(ApplyAlbedo(*manager, unknown));
    EXPECT_TRUE(log.Contains("Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found."));
}
