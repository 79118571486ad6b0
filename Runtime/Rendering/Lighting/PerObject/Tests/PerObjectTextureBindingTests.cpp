// An object's lightmap keywords and slots: each call sets what the object uses and clears what it
// does not (the previous object's keywords are set on entry), touches no slot it does not own, binds
// the default entry (texture 0) for an index past its table, and the built-in white texture for a
// missing or unused shadow mask. Per light, the occlusion-mask selector and the shadow-mask keywords.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// What a slot holds before the call: a binding no case makes.
constexpr TextureID kUntouchedTexture = 999;

// Runs the lightmap, shadow-mask and decode bindings on a small hand-built lightmap table and one
// light, without a batcher. Results are read from two places: texture slots and the occlusion
// selector from the device's built-in values, keywords and decode vectors from m_Context. Both
// outlive a single table row, so the row loops first put known values into the slots and keywords
// they check. That is what tells a value the call wrote from one it left alone.
class PerObjectTextureBindingTest : public MaterialTestBase
{
protected:
    // The base class goes first, and the white texture's ID can be read only after
    // CreateBuiltinTextures. That ID is not a fixed number, so the tests compare against m_White.
    // The fatal assertions stop the set-up before a null pointer would be dereferenced.
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        CreateBuiltinTextures();
        ASSERT_NE(GetBuiltinWhiteTexture(), nullptr);
        m_White = GetBuiltinWhiteTexture()->GetTextureID();
        m_Data = SharedLightmapData::Create(kMemDefault);
        ASSERT_NE(m_Data, nullptr);
        // Each ID is distinct, so a wrong slot, entry or table shows in the number itself. Entry 0
        // has a lightmap (11), a direction texture (12) and a shadow mask (13). Entry 1 has mask
        // 0, which counts as having none. The real-time table has a single entry, so index 1 is
        // already past its end.
        m_Data->m_BakedTable.push_back(LightmapTextureIDs {11, 12, 13});
        m_Data->m_BakedTable.push_back(LightmapTextureIDs {21, 22, 0});
        m_Data->m_RealtimeTable.push_back(LightmapTextureIDs {31, 32, 33});
        m_Light = SharedLightData::Create(kMemDefault);
        ASSERT_NE(m_Light, nullptr);
        m_Light->m_Type = kLightPoint;
    }
    // Undoes SetUp in reverse. The light and the lightmap data are held by raw pointers, so they
    // are released by hand before the textures and the base class go.
    void TearDown() override
    {
        m_Light->Release();
        m_Data->Release();
        DestroyBuiltinTextures();
        MaterialTestBase::TearDown();
    }
    BuiltinShaderParamValues& Builtins() { return m_Device->GetBuiltinParamValues(); }
    TextureID Slot(int32_t slot) { return Builtins().GetTexParam(slot).m_TextureID; }
    // Writes the slots' IDs directly, both ends of the range included, and leaves their other
    // fields as they are. The range has to cover the slots that rows expect to find untouched.
    void FillSlots()
    {
        for (int32_t slot = kFirstLightmapTextureSlot; slot <= kLastLightmapTextureSlot; ++slot)
            Builtins().m_Textures[slot].m_TextureID = kUntouchedTexture;
    }
    // Reads the context handed to the bindings, not the device.
    bool Keyword(int32_t index) const { return m_Context.GetKeywords().IsEnabled(index); }

    TextureID m_White = 0;
    SharedLightmapData* m_Data = nullptr;
    SharedLightData* m_Light = nullptr;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
};

TEST_F(PerObjectTextureBindingTest, TheLightmapKeywordsAndSlotsFollowTheObjectsTwoIndices)
{
    struct Row
    {
        const char* name;
        int32_t mode;
        // Element 0 indexes the baked table and element 1 the real-time table. 0xFFFF and 0xFFFE
        // both mean no lightmap, unlike an index that is merely too large.
        uint16_t indices[2];
        bool lightmapOn, directional, dynamicOn;
        TextureID lightmap, lightmapInd, dynamicLightmap, dynamicDirectionality;
    };
    const TextureID u = kUntouchedTexture;
    // Mode 0 treats the two tables differently: the baked row still binds its direction texture
    // (22) with the directional keyword off, while the real-time row leaves its direction slot at
    // 999. In the last row, 5 and 3 lie past tables of two entries and one, yet they count as
    // lightmaps: the keywords go on and the slots are written with 0 instead of keeping 999.
    const Row rows[] = {
        {"baked, directional", 1, {0, 0xFFFF}, true, true, false, 11, 12, u, u},
        {"baked, non-directional", 0, {1, 0xFFFF}, true, false, false, 21, 22, u, u},
        {"real-time only: directionality still follows the mode", 1, {0xFFFE, 0}, false, true, true, u, u, 31, 32},
        {"real-time, non-directional: the direction slot keeps its binding", 0, {0xFFFE, 0}, false, false, true, u, u, 31, u},
        {"no lightmap: no slot touched", 1, {0xFFFF, 0xFFFF}, false, false, false, u, u, u, u},
        {"0xFFFE is none too", 1, {0xFFFE, 0xFFFE}, false, false, false, u, u, u, u},
        {"past both tables: the default entry, texture 0", 1, {5, 3}, true, true, true, 0, 0, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Data->m_LightmapsMode = row.mode;
        FillSlots();
        // With the three keywords on beforehand, a row that expects false passes only if the call
        // itself clears that keyword.
        m_Context.GetKeywords().Enable(kKeywordLightmapOn);
        m_Context.GetKeywords().Enable(kKeywordDirLightmapCombined);
        m_Context.GetKeywords().Enable(kKeywordDynamicLightmapOn);
        ApplyPerObjectTextureBinding(*m_Data, row.indices, m_Context);
        EXPECT_EQ(Keyword(kKeywordLightmapOn), row.lightmapOn);
        EXPECT_EQ(Keyword(kKeywordDirLightmapCombined), row.directional);
        EXPECT_EQ(Keyword(kKeywordDynamicLightmapOn), row.dynamicOn);
        EXPECT_EQ(Slot(kBuiltinTexLightmap), row.lightmap);
        EXPECT_EQ(Slot(kBuiltinTexLightmapInd), row.lightmapInd);
        EXPECT_EQ(Slot(kBuiltinTexDynamicLightmap), row.dynamicLightmap);
        EXPECT_EQ(Slot(kBuiltinTexDynamicDirectionality), row.dynamicDirectionality);
        EXPECT_EQ(Slot(kBuiltinTexShadowMask), u) << "the shadow mask is another call's";
    }
}

TEST_F(PerObjectTextureBindingTest, AShadowMaskIsBoundWhenUsedAndTheWhiteTextureStandsInOtherwise)
{
    struct Row
    {
        const char* name;
        bool use;
        uint16_t bakedIndex;
        bool keyword;
        bool white; // else the entry's mask (13)
    };
    // The keyword follows the use flag alone, and the table entry decides only the texture. With
    // index 1 the mask is wanted but the entry holds 0, so the keyword stays on and the white
    // texture is bound. The last row points at entry 0, whose mask 13 must be ignored.
    const Row rows[] = {
        {"used, the entry has one", true, 0, true, false},
        {"used, the entry has none", true, 1, true, true},
        {"used, no lightmap", true, 0xFFFF, true, true},
        {"not used", false, 0, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FillSlots();
        m_Context.GetKeywords().Enable(kKeywordShadowsShadowmask);
        // No real-time lightmap is given, so the mask can come only from the baked index.
        const uint16_t indices[2] = {row.bakedIndex, 0xFFFF};
        ApplyShadowMaskBinding(row.use, *m_Data, indices, m_Context);
        EXPECT_EQ(Keyword(kKeywordShadowsShadowmask), row.keyword);
        EXPECT_EQ(Slot(kBuiltinTexShadowMask), row.white ? m_White : 13u);
        EXPECT_EQ(Builtins().GetTexParam(kBuiltinTexShadowMask).m_Dimension, kTexDim2D);
        EXPECT_EQ(Slot(kBuiltinTexLightmap), kUntouchedTexture);
    }
}

TEST_F(PerObjectTextureBindingTest, ALightsBakeTypeSelectsTheOcclusionChannelAndTheShadowMaskKeywords)
{
    struct Row
    {
        const char* name;
        int32_t type;
        int32_t channel;
        // A set of bits: the rows combine 8 with 4, or use 4, 2 or 0 alone. Only the rows
        // containing 8 expect the shadow-mask keyword.
        int32_t lightmappingMask;
        bool mixing;
        Vector4f selector;
        bool shadowMask, shadowMixing;
    };
    // The selector has a single 1, at the light's channel when it has a shadow mask: channel 2
    // gives (0, 0, 1, 0). Otherwise it is (1, 0, 0, 0), whatever channel is stored, as the rows
    // with 1, -1 and 7 show. The mixing flag matters only for a light with a mask. Mixed and baked
    // lights get the mixing keyword with the flag off, and a real-time light does not get it even
    // with the flag on.
    const Row rows[] = {
        {"shadow mask in channel 2, mixing", kLightPoint, 2, 8 | 4, true, Vector4f(0, 0, 1, 0), true, true},
        {"shadow mask in channel 2, no mixing", kLightPoint, 2, 8 | 4, false, Vector4f(0, 0, 1, 0), true, false},
        {"mixed without a mask: channel 0 selected", kLightPoint, 1, 4, false, Vector4f(1, 0, 0, 0), false, true},
        {"real-time (no baking result)", kLightPoint, -1, 0, true, Vector4f(1, 0, 0, 0), false, false},
        {"baked, a stored channel past the four", kLightSpot, 7, 2, false, Vector4f(1, 0, 0, 0), false, true},
        {"area lights are baked", kLightArea, -1, 0, false, Vector4f(1, 0, 0, 0), false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Light->m_Type = row.type;
        m_Light->m_BakingOutput.occlusionMaskChannel = row.channel;
        m_Light->m_BakingOutput.lightmappingMask = row.lightmappingMask;
        // No light can produce 9s, so a selector that was not written fails the comparison.
        Builtins().GetWritableVectorParam(kBuiltinVecOcclusionMaskSelector) = Vector4f(9, 9, 9, 9);
        // Each keyword starts opposite to what the light should leave.
        m_Context.GetKeywords().words[0] = 0;
        if (!row.shadowMask)
            m_Context.GetKeywords().Enable(kKeywordShadowsShadowmask);
        if (!row.shadowMixing)
            m_Context.GetKeywords().Enable(kKeywordLightmapShadowMixing);
        SetupLightShadowMaskState(row.mixing, *m_Light, m_Context);
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecOcclusionMaskSelector), row.selector);
        EXPECT_EQ(Keyword(kKeywordShadowsShadowmask), row.shadowMask);
        EXPECT_EQ(Keyword(kKeywordLightmapShadowMixing), row.shadowMixing);

        // The second call starts from the keywords the first one left and must arrive at the same
        // pair. The slots are refilled so that the mask binding has to come from this call.
        FillSlots();
        // Entry 0 does have a mask, so a white texture here is due to the light and not to an
        // empty entry.
        const uint16_t indices[2] = {0, 0xFFFF};
        SetupShadowMaskForLight(row.mixing, *m_Light, *m_Data, indices, m_Context);
        EXPECT_EQ(Keyword(kKeywordShadowsShadowmask), row.shadowMask);
        EXPECT_EQ(Slot(kBuiltinTexShadowMask), row.shadowMask ? 13u : m_White);
    }
}

TEST_F(PerObjectTextureBindingTest, TheDecodeVectorsGoIntoTheContextsSheet)
{
    int32_t baked = -1;
    int32_t realtime = -1;
    // Interning ties the test to the same property IDs as the binding, by name, so the sheet can
    // be searched without access to the binding's own IDs.
    InternPropertyName(baked, "quelt_Lightmap_HDR");
    InternPropertyName(realtime, "quelt_DynamicLightmap_HDR");
    SetLightmapDecodeProperties(Vector4f(2, 1, 0, 0), Vector4f(34.493244f, 2.2f, 0, 1), m_Context);
    const ShaderParameterSheet& sheet = m_Context.GetGlobalSheet();
    const int32_t bakedAt = sheet.Find(kShaderParamVector, baked);
    const int32_t realtimeAt = sheet.Find(kShaderParamVector, realtime);
    // Find returns a negative position for a missing property, which must not reach GetValueData
    // below.
    ASSERT_GE(bakedAt, 0);
    ASSERT_GE(realtimeAt, 0);
    Vector4f value;
    std::memcpy(&value, sheet.GetValueData(bakedAt), sizeof(value));
    ExpectPerObjectVector(value, Vector4f(2, 1, 0, 0));
    std::memcpy(&value, sheet.GetValueData(realtimeAt), sizeof(value));
    ExpectPerObjectVector(value, Vector4f(34.493244f, 2.2f, 0, 1));
}
} // namespace
