// Texture objects assigned to property sheets: the values read from the texture, the derived
// vectors each setter writes, the dimension check with a real cube map and memoryless textures.
// A texture destroyed without global properties makes none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/SheetVectorTestSupport.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// The hook is a plain function without arguments, so a test changes its answer by writing this
// global before an assignment.
int g_TexObjectColorSpace = 0;
int TexObjectColorSpace() { return g_TexObjectColorSpace; }
} // namespace

// Both makers put the texture in m_Objects, so TextureTestBase::TearDown destroys it; a test that
// destroys one itself has to take it out of the list.
class TextureSheetProperties : public TextureTestBase
{
protected:
    void TearDown() override
    {
        // Removed here and not at the end of the test that sets it, so that a test leaving early
        // through a failed ASSERT does not hand its colour space to the next one.
        SetActiveColorSpaceHook(nullptr);
        TextureTestBase::TearDown();
    }
    Texture2D* Make2D(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture2D();
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, 4, 0, 1, 1, 0));
        // Comes after the storage is made; the tests then expect a non-zero texture ID.
        texture->Apply(false, false);
        return texture;
    }
    RenderTexture* MakeRender(int32_t dimension, uint32_t memoryless)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
        m_Objects.push_back(texture);
        RenderTextureDescriptor desc;
        desc.width = desc.height = 32;
        desc.dimension = dimension;
        desc.memorylessMode = memoryless;
        // A non-zero value shows what the setters do with it: the cube test finds 2 in the sheet
        // entry, the memoryless test finds 0.
        desc.vrUsage = 2;
        texture->SetRenderTextureDesc(desc);
        return texture;
    }
};

TEST_F(TextureSheetProperties, A256By128TextureCreatesItsPropertyAndThreeDerivedVectors)
{
    Texture2D* texture = Make2D(256, 128);
    ASSERT_NE(texture->GetTextureID(), 0u);
    ShaderParameterSheet sheet;
    SetTexture(sheet, TexturePropertyNames(SheetTestNameID("_TexObjMain")), texture);

    // One texture entry plus the three vectors.
    ASSERT_EQ(sheet.GetCount(), 4);
    const char* derived[3] = {"_TexObjMain_ST", "_TexObjMain_TexelSize", "_TexObjMain_HDR"};
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(derived[i]);
        EXPECT_EQ(sheet.GetNameID(sheet.GetSectionBegin(kShaderParamVector) + i), SheetTestNameID(derived[i]));
        EXPECT_NE(sheet.GetPackedWord(i) & kShaderParamDerivedFlag, 0u);
    }
    ExpectSheetTestVector(sheet, derived[0], Vector4f(1, 1, 0, 0));
    // Reciprocals come first, then the sizes: 256 by 128 gives (0.00390625, 0.0078125, 256, 128).
    ExpectSheetTestVector(sheet, derived[1], Vector4f(1.0f / 256, 1.0f / 128, 256, 128));
    ExpectSheetTestVector(sheet, derived[2], Vector4f(1, 1, 0, 0));
    const SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID("_TexObjMain")));
    EXPECT_EQ(entry.textureID, texture->GetTextureID());
    EXPECT_EQ(entry.dimension, 2);

    // None unbinds and puts the vectors back, the tiling staying.
    sheet.SetTextureScaleOffset(TexturePropertyNames(SheetTestNameID("_TexObjMain")), Vector2f(2, 2), Vector2f(0, 0));
    // The tiling of (2, 2) set just before differs from the initial (1, 1), so the check below can
    // tell a kept _ST vector from a rewritten one. The texel size does fall back, to four ones.
    SetTexture(sheet, TexturePropertyNames(SheetTestNameID("_TexObjMain")), nullptr);
    EXPECT_EQ(sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID("_TexObjMain"))).textureID, 0u);
    ExpectSheetTestVector(sheet, derived[0], Vector4f(2, 2, 0, 0));
    ExpectSheetTestVector(sheet, derived[1], Vector4f(1, 1, 1, 1));
}

TEST_F(TextureSheetProperties, APropertyBlockGetsOnlyTheTexelSizeAndHDRVectors)
{
    Texture2D* texture = Make2D(64, 16);
    ShaderParameterSheet block;
    SetPropertyBlockTexture(block, SheetTestNameID("_TexObjBlock"), texture);
    // The texture and two vectors: no _ST entry is made, and Find answers -1 for a name the block
    // does not hold.
    EXPECT_EQ(block.GetCount(), 3);
    EXPECT_EQ(block.Find(kShaderParamVector, SheetTestNameID("_TexObjBlock_ST")), -1);
    ExpectSheetTestVector(block, "_TexObjBlock_TexelSize", Vector4f(1.0f / 64, 1.0f / 16, 64, 16));
    ExpectSheetTestVector(block, "_TexObjBlock_HDR", Vector4f(1, 1, 0, 0));
}

TEST_F(TextureSheetProperties, ACubemapIn2DIsReportedAndStoredButAnyTakesItQuietly)
{
    RenderTexture* cube = MakeRender(4, 0);
    // The cube has dimension 4. Declared as 2 it is a mismatch and gives one message; declared as
    // 1 it gives none.
    for (const int32_t declared : {2, 1})
    {
        SCOPED_TRACE(declared);
        ShaderParameterSheet sheet;
        const std::string name = declared == 2 ? "_TexObjFlat" : "_TexObjAny";
        const SheetDefaultTexture defaults {"grey", declared};
        // The declared dimension has to be in the sheet before the assignment that is checked
        // against it. The log capture starts after this call, so it holds messages of SetTexture
        // alone.
        sheet.SetTextureDerivedProperties(TexturePropertyNames(SheetTestNameID(name)), &defaults);
        LogCapture capture;
        SetTexture(sheet, TexturePropertyNames(SheetTestNameID(name)), cube);
        if (declared == 2)
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {
                "Error assigning cubemap texture to 2D texture property '_TexObjFlat': Dimensions must match"});
        else
            EXPECT_TRUE(capture.Messages().empty());
        // Checked for both declarations: the mismatch is reported but does not stop the
        // assignment, and the entry carries the cube's own dimension, not the declared one.
        const SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(SheetTestNameID(name)));
        EXPECT_EQ(entry.dimension, 4);
        EXPECT_EQ(entry.textureID, cube->GetOwnTextureID());
        EXPECT_EQ(entry.vrUsage, 2);
    }
}

TEST_F(TextureSheetProperties, AMemorylessRenderTextureBindsAsNone)
{
    RenderTexture* memoryless = MakeRender(2, kRTMemorylessColor);
    // Makes sure the mode survived the descriptor; otherwise the zeros expected below would prove
    // nothing about memoryless textures.
    ASSERT_NE(memoryless->GetMemorylessMode(), 0);
    ShaderParameterSheet sheet;
    const TexturePropertyNames names(SheetTestNameID("_TexObjTile"));
    SetTextureWithScaleOffset(sheet, names, memoryless, Vector2f(1, 2), Vector2f(0.5f, 0), true);
    SheetTextureEntry entry = sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name));
    EXPECT_EQ(entry.textureID, 0u);
    EXPECT_EQ(entry.dimension, 0);
    EXPECT_EQ(entry.vrUsage, 0);
    // Scale and offset are stored as (scale.x, scale.y, offset.x, offset.y) although the texture
    // itself is dropped, while the texel size stays at ones and not at 1/32.
    ExpectSheetTestVector(sheet, "_TexObjTile_ST", Vector4f(1, 2, 0.5f, 0));
    ExpectSheetTestVector(sheet, "_TexObjTile_TexelSize", Vector4f(1, 1, 1, 1));
    // The setter without scale and offset has to treat the texture in the same way.
    SetTexture(sheet, names, memoryless);
    EXPECT_EQ(sheet.GetTextureEntryAt(sheet.FindTextureEntry(names.name)).dimension, 0);

    // A property block does not single memoryless textures out.
    ShaderParameterSheet block;
    SetPropertyBlockTexture(block, names.name, memoryless);
    entry = block.GetTextureEntryAt(block.FindTextureEntry(names.name));
    EXPECT_EQ(entry.dimension, 2);
    // Rows from the top and a flipped projection: the texture is marked as stored top row first.
    ExpectSheetTestVector(block, "_TexObjTile_TexelSize", Vector4f(1.0f / 32, -1.0f / 32, 32, 32));
}

TEST_F(TextureSheetProperties, TheHDRVectorLinearisesOnlyGammaDataInLinearColourSpace)
{
    Texture2D* texture = Make2D(4, 4);
    texture->StoreLightmapFormat(2);
    struct Row
    {
        int activeColorSpace;
        int32_t storedColorSpace;
        Vector4f expected;
    };
    // Only active 1 with stored 1 changes the vector: the multiplier 5 becomes 5 raised to 2.2,
    // about 34.4932, and the exponent becomes 2.2. The last row shows that an active value of -1
    // counts as not linear.
    const Row rows[] = {
        {1, 1, {34.493244f, 2.2f, 0, 1}},
        {1, 0, {5, 1, 0, 1}},
        {0, 1, {5, 1, 0, 1}},
        {-1, 1, {5, 1, 0, 1}},
    };
    SetActiveColorSpaceHook(TexObjectColorSpace);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "active " << row.activeColorSpace << " stored " << row.storedColorSpace);
        // Both colour spaces are set before SetTexture, which derives the vector; the new sheet in
        // each round keeps an earlier row's value from passing the check.
        g_TexObjectColorSpace = row.activeColorSpace;
        texture->StoreColorSpace(row.storedColorSpace);
        ShaderParameterSheet sheet;
        SetTexture(sheet, TexturePropertyNames(SheetTestNameID("_TexObjLightmap")), texture);
        ExpectSheetTestVector(sheet, "_TexObjLightmap_HDR", row.expected);
    }
}

TEST_F(TextureSheetProperties, ATextureDestroyedWithoutGlobalPropertiesMakesNoneToClearItselfFrom)
{
    // Destroyed before the texture is made, so creation, upload and destruction all run without
    // global properties and the final check covers the three of them.
    DestroyGlobalShaderState();
    Texture2D* texture = Make2D(4, 4);
    ASSERT_NE(texture->GetTextureID(), 0u);
    // Make2D listed the texture last. It is destroyed by hand below, and left in the list it would
    // be destroyed a second time in TearDown.
    m_Objects.pop_back();
    DestroyObjectInstance(texture);
    EXPECT_EQ(FindGlobalShaderState(), nullptr) << "the global properties (1 MiB of values) were made for nothing";
}
