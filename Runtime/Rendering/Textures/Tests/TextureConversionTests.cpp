// Texture conversion on a recording null device over the built-in resources: the refusals in
// their order (device support, a render-texture destination, nulls, types, formats, sources that
// cannot be drawn), the format table, and what a conversion draws and copies: a 2D source in one
// blit with the copy shader, a cubemap face by face with "Hidden/ConvertTexture" and "_faceIndex",
// the destination's mips from the temporary, and the temporary back in the pool. The pictures
// the conversions give on the real devices are the scene harness's "copy-texture" scene.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureConversion.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// One draw: the cube face bound, the "_faceIndex" the global state held and the source's
// "_MainTex_ST" in the draw's sheet.
struct ConvertRecordedDraw
{
    // Cube face of the last SetRenderTargets before the draw. A plain 2D target shows up as -1,
    // which is how the tests tell it from face 0.
    int32_t face;
    float faceIndex;
    const RenderSurface* color;
    Vector4f mainTexScaleOffset;
};

// A draw call carries neither its target nor its properties, so the device remembers both as they
// are set and writes them into a record when the draw arrives. The order of calls therefore
// matters: whatever is bound or applied after a draw appears only in the next record.
class ConvertRecordingDevice : public NullGfxDevice
{
public:
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        NullGfxDevice::SetRenderTargets(setup);
        m_Face = setup.cubeFace;
        m_Color = setup.color[0];
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, uint32_t) override
    {
        // The global is read at the moment of the draw. If "_faceIndex" were set once for all the
        // faces, or after the draw, the recorded number would no longer match the face beside it.
        draws.push_back({m_Face, Shader::GetGlobalFloat(PropertyNameToId("_faceIndex")), m_Color, m_MainTexScaleOffset});
    }
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        NullGfxDevice::ApplyPropertiesToCurrentProgram(properties);
        const int32_t index = properties.Find(kShaderParamVector, PropertyNameToId("_MainTex_ST"));
        // A negative index means the sheet has no "_MainTex_ST". The four -1 values then stand in
        // for it, so a missing property can't be taken for the identity (1, 1, 0, 0).
        m_MainTexScaleOffset = index < 0 ? Vector4f(-1, -1, -1, -1) : Vector4f(reinterpret_cast<const float*>(properties.GetValueData(index)));
    }
    // Only counts the requests. No levels are filled, so the tests can check that mips were asked
    // for but not what they contain.
    void GenerateMips(RenderSurface*) override { ++mipGenerations; }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        // The text is "whole", the source id and the destination id. The tests build the same text
        // by hand, so a change of spacing or order here breaks their comparisons.
        copies.push_back("whole " + std::to_string(source) + " " + std::to_string(destination));
    }
    void CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination,
        int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount) override
    {
        // After "element" come source id, element, mip and mip count, then the same four for the
        // destination. Face 3 of a temporary with one mip copied to layer-face 9 reads "element T
        // 3 0 1 D 9 0 1", with T and D the two ids.
        copies.push_back("element " + std::to_string(source) + " " + std::to_string(sourceElement) + " " + std::to_string(sourceMip) +
                         " " + std::to_string(sourceMipCount) + " " + std::to_string(destination) + " " +
                         std::to_string(destinationElement) + " " + std::to_string(destinationMip) + " " +
                         std::to_string(destinationMipCount));
    }

    std::vector<ConvertRecordedDraw> draws;
    std::vector<std::string> copies;
    int32_t mipGenerations = 0;

private:
    int32_t m_Face = -1;
    const RenderSurface* m_Color = nullptr;
    Vector4f m_MainTexScaleOffset {-1, -1, -1, -1};
};
} // namespace

// Each test works on real texture objects and real materials, while the device only records. What
// a conversion did is read back from three places: the device's lists, the temporary pool's counts
// and the active render texture.
class TextureConversion : public BlitTestFixture<ConvertRecordingDevice>
{
protected:
    void SetUp() override
    {
        SetUpBlitTest(64, 64);
        // 31 sets the five lowest bits, among them 0x10, the one the conversions need. The refusal
        // test clears that bit alone to get the device message.
        GetGpuCapabilities().copyTextureSupport = 31;
    }
    void TearDown() override { TearDownBlitTest({kBlitMaterialCopy, kBlitMaterialConvertTexture}); }

    // The cast is sound because the object is created from the type record of the same Kind. New
    // objects go to the front of the list, so m_Objects runs from newest to oldest.
    template<class Kind>
    Kind* Make()
    {
        Kind* texture = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        return texture;
    }
    // The checks in these helpers are EXPECT and not ASSERT because a fatal gtest assertion can
    // only be used in a function that returns void. After a failed creation the helper still
    // returns the texture and the test runs on.
    Texture2D* Make2D(int32_t side, int32_t format, bool mips)
    {
        Texture2D* texture = Make<Texture2D>();
        EXPECT_TRUE(texture->CreatePixelStorage(side, side, format, mips ? kTexCreateMipMaps : 0u, 1, -1, 0));
        texture->Apply(false, false);
        return texture;
    }
    Cubemap* MakeCube(int32_t side, bool mips)
    {
        Cubemap* cube = Make<Cubemap>();
        EXPECT_TRUE(cube->CreatePixelStorage(side, side, kTexFormatRGBA32, mips ? kTexCreateMipMaps : 0u, 6, -1, 0));
        cube->Apply(false, false);
        return cube;
    }
    // Two layers and no mips. The tests use these arrays only for refusals, so their pixels are
    // never filled.
    Texture2DArray* MakeArray(int32_t side)
    {
        Texture2DArray* array = Make<Texture2DArray>();
        EXPECT_TRUE(array->CreatePixelStorage(side, side, 2, kTexFormatRGBA32, false));
        return array;
    }
    // The temporary the pool handed out last, now back among its free textures.
    static size_t PooledTemporaries() { return GetTempRenderTexturePool()->GetFreeCount(); }
};

// The sweep compares every number in a range with the list, so an entry added to the table by
// accident fails just as a missing one does.
TEST_F(TextureConversion, TheFormatTableMapsTheListedFormatsAndNothingElse)
{
    // Each pair is a texture format and the render texture format that its temporary gets. Format
    // 5, the ARGB32 of the other tests, gives 0.
    const std::pair<int32_t, int32_t> listed[] = {{2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {13, 5}, {15, 15}, {16, 13}, {17, 2},
        {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16}};
    // The range starts below zero and ends past 63, the highest number listed, so it covers
    // negative input, the gaps between entries and the numbers just beyond the table.
    for (int32_t format = -2; format < 70; ++format)
    {
        // Stays -1 unless a pair matches. Format 5 is found and expects 0, while 8 is not in the
        // list and expects -1.
        int32_t expected = -1;
        for (const auto& [from, to] : listed)
            if (from == format)
                expected = to;
        EXPECT_EQ(ConvertTextureRenderFormat(format), expected) << format;
    }
    EXPECT_EQ(ConvertTextureRenderFormat(1000), -1);
}

// Several inputs are wrong in more than one way on purpose. The message that appears then shows
// which check ran first.
TEST_F(TextureConversion, RefusalsComeInOrderWithTheirMessages)
{
    Texture2D* src = Make2D(8, kTexFormatRGBA32, false);
    Texture2D* dst = Make2D(8, kTexFormatARGB32, false);
    RenderTexture* target = Make<RenderTexture>();
    {
        // 0xF leaves the four lower bits set and clears 0x10, so support for other kinds of copy
        // is not enough for a conversion.
        GetGpuCapabilities().copyTextureSupport = 0xF;
        LogCapture log;
        EXPECT_FALSE(ConvertTexture(src, target));
        // This call has a null source and the one before it a render texture destination, yet both
        // must log the device message. That puts the device check ahead of the other two.
        EXPECT_FALSE(Graphics::ConvertTexture_Slice(nullptr, 0, dst, 0));
        ASSERT_EQ(log.Entries().size(), 2u) << "the device check comes before every other";
        EXPECT_EQ(log.Entries()[0].message, "Graphics.ConvertTexture is not supported on the target device.");
        EXPECT_EQ(log.Entries()[0].instanceID, 0);
        // Only this bit is set from here on. The cases below still get past the device check, so
        // the conversion depends on no other bit.
        GetGpuCapabilities().copyTextureSupport = 0x10;
    }
    struct RefusalCase
    {
        const char* name;
        Texture* src;
        Texture* dst;
        const char* message;
        // Instance id expected in the log entry: 0 means the message names no object, and -1 means
        // the case leaves the id unchecked.
        int32_t context;
    };
    // The second row has no source either but still gets the render texture message, so that check
    // precedes the null checks. In the last two rows the numbers in the messages, 10 and 1, are
    // formats the table maps to -1.
    const RefusalCase cases[] = {
        {"a render texture destination", src, target,
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", src->GetInstanceID()},
        {"a render texture destination, no source", nullptr, target,
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", 0},
        {"no source", nullptr, dst, "Graphics.CopyTexture called with null source texture", 0},
        {"no destination", src, nullptr, "Graphics.CopyTexture called with null destination texture", 0},
        {"a cube into a 2D texture", MakeCube(8, false), dst, "Graphics.ConvertTexture called with mismatched texture types (src=4 dst=2)",
            -1},
        {"a compressed destination", src, Make2D(8, kTexFormatDXT1, false),
            "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this "
            "format as a rendertarget format.",
            src->GetInstanceID()},
        {"a format without a render texture", src, Make2D(8, kTexFormatAlpha8, false),
            "Unsupported destination format in Graphics.ConvertTexture (1). This is likely because the device does not support this "
            "format as a rendertarget format.",
            src->GetInstanceID()},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the count at one. With a shared capture, Entries()[0]
        // would stay the first case's message.
        LogCapture log;
        EXPECT_FALSE(ConvertTexture(c.src, c.dst));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        if (c.context >= 0)
        {
            EXPECT_EQ(log.Entries()[0].instanceID, c.context);
        }
    }
    // A mapped format the device cannot render into.
    GetGpuCapabilities().supportsRenderTextureFormat[0] = false;
    // ARGB32 is in the table and maps to render format 0, whose support flag was just cleared. The
    // message is the same as for an unmapped format, with the texture format's number 5 in it.
    LogCapture log;
    EXPECT_FALSE(ConvertTexture(src, dst));
    EXPECT_TRUE(log.Contains("Unsupported destination format in Graphics.ConvertTexture (5)."));
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_TRUE(m_Device->copies.empty());
    // Counts creations over the whole test, so every refusal above came before a temporary was
    // requested from the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 0) << "no temporary was taken";
}

// These pairs pass the earlier checks and fail only because nothing can draw the source. Letting
// them through would copy a temporary that no draw has filled.
TEST_F(TextureConversion, SourcesThatCannotBeDrawnAreRefusedInsteadOfCopyingAnUndrawnTemporary)
{
    Texture2DArray* array = MakeArray(8);
    Texture2DArray* arrayDst = MakeArray(8);
    Texture3D* volume = Make<Texture3D>();
    ASSERT_TRUE(volume->CreatePixelStorage(8, 8, 2, kTexFormatRGBA32, false));
    // A render texture reports dimension 2, the same as the flat destination. The types therefore
    // match, and only the check on the kind of source can refuse it.
    RenderTexture* renderSource = Make<RenderTexture>();
    Texture2D* flat = Make2D(8, kTexFormatRGBA32, false);
    struct UnsupportedCase
    {
        const char* name;
        Texture* src;
        Texture* dst;
        // True runs the whole-texture form, false the element form with element 0 on both sides.
        // The element form accepts differing types up to this check: a cube face into a 2D texture
        // is "unsupported" here, while the whole form calls the same pair "mismatched".
        bool whole;
        const char* types;
    };
    const UnsupportedCase cases[] = {
        {"a 2D array, whole", array, arrayDst, true, "(src=5 dst=5)"},
        {"a 2D array layer into a 2D texture", array, flat, false, "(src=5 dst=2)"},
        {"a volume slice", volume, flat, false, "(src=3 dst=2)"},
        {"a render texture", renderSource, flat, true, "(src=2 dst=2)"},
        {"a cube face into a 2D texture", MakeCube(8, false), flat, false, "(src=4 dst=2)"},
    };
    for (const UnsupportedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(c.whole ? ConvertTexture(c.src, c.dst) : Graphics::ConvertTexture_Slice(c.src, 0, c.dst, 0));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message,
            std::string("Graphics.ConvertTexture called with unsupported source and destination texture types ") + c.types);
    }
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_TRUE(m_Device->copies.empty());
}

TEST_F(TextureConversion, A2DSourceIsBlittedOnceAndTheTemporaryCopiedAndReturned)
{
    // The sizes differ on purpose. A temporary 16 wide can only have taken its size from the
    // destination, since the source is 8 wide.
    Texture2D* src = Make2D(8, kTexFormatRGBA32, false);
    Texture2D* dst = Make2D(16, kTexFormatARGB32, false);
    LogCapture log;
    EXPECT_TRUE(ConvertTexture(src, dst));
    EXPECT_TRUE(log.Empty());
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_EQ(m_Device->draws[0].face, -1);
    ASSERT_EQ(m_Device->copies.size(), 1u);
    // Nothing is still on loan and one texture is free, so the temporary went back to the pool
    // after the copy.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    ASSERT_EQ(PooledTemporaries(), 1u);
    // The active render texture is the way to reach the temporary. It has been returned, but the
    // pool keeps it alive, so its properties can still be read.
    RenderTexture* temporary = RenderTexture::GetActive();
    ASSERT_NE(temporary, nullptr) << "the blit left the temporary bound";
    EXPECT_EQ(temporary->GetWidth(), 16) << "the destination's size";
    // Format 0 is the table's answer for the ARGB32 destination. The source is RGBA32, and no
    // depth buffer is wanted for a blit.
    EXPECT_EQ(temporary->GetColorFormat(), 0);
    EXPECT_EQ(temporary->GetDepthFormat(), 0);
    EXPECT_FALSE(temporary->UsesSRGB());
    EXPECT_EQ(m_Device->copies[0], "whole " + std::to_string(temporary->GetTextureID()) + " " + std::to_string(dst->GetTextureID()));
    EXPECT_EQ(m_Device->mipGenerations, 0);

    // A destination with mips: the temporary makes them, and an element conversion copies each.
    Texture2D* mipped = Make2D(8, kTexFormatRGBA32, true);
    m_Device->copies.clear();
    EXPECT_TRUE(Graphics::ConvertTexture_Slice(src, 0, mipped, 0));
    EXPECT_EQ(m_Device->mipGenerations, 1);
    RenderTexture* mipTemporary = RenderTexture::GetActive();
    ASSERT_NE(mipTemporary, nullptr);
    EXPECT_TRUE(mipTemporary->GetUseMipMap());
    // With the automatic flag off, the one generation counted above is an explicit request made
    // after the draw's target was set up this way.
    EXPECT_EQ(mipTemporary->GetFlags() & kRTFlagAutoGenerateMips, 0u);
    const int32_t levels = mipTemporary->GetMipmapCount();
    // 8, 4, 2 and 1 texels make four levels. This is an ASSERT because the loop below indexes the
    // copies by level.
    ASSERT_EQ(levels, 4);
    ASSERT_EQ(m_Device->copies.size(), size_t(levels));
    // Each level goes to the level of the same number in element 0. The 4 after each mip index is
    // the mip count of that texture, not a number of levels to copy.
    for (int32_t mip = 0; mip < levels; ++mip)
        EXPECT_EQ(m_Device->copies[size_t(mip)], "element " + std::to_string(mipTemporary->GetTextureID()) + " 0 " + std::to_string(mip) +
                                                     " 4 " + std::to_string(mipped->GetTextureID()) + " 0 " + std::to_string(mip) + " 4");
}

TEST_F(TextureConversion, ACubemapIsDrawnFaceByFaceWithTheConversionShader)
{
    Cubemap* src = MakeCube(8, false);
    Cubemap* dst = MakeCube(8, false);
    EXPECT_TRUE(ConvertTexture(src, dst));
    Material* material = GetBlitMaterial(kBlitMaterialConvertTexture);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "Hidden/ConvertTexture");
    ASSERT_EQ(m_Device->draws.size(), 6u);
    // The face bound as target and the face the shader samples are set separately. Both must be
    // the loop's number, or a face would receive another one's picture. Small whole numbers are
    // exact as floats, so plain equality is enough.
    for (int32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(m_Device->draws[size_t(face)].face, face);
        EXPECT_EQ(m_Device->draws[size_t(face)].faceIndex, float(face));
    }
    RenderTexture* temporary = RenderTexture::GetActive();
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetDimension(), kTexDimCube);
    // Six draws end in a single whole copy, since the temporary is itself a cubemap and holds all
    // the faces.
    EXPECT_EQ(m_Device->copies, std::vector<std::string> {"whole " + std::to_string(temporary->GetTextureID()) + " " +
                                                          std::to_string(dst->GetTextureID())});

    // One face into a layer-face of a cube array: only that face is drawn.
    CubemapArray* cubes = Make<CubemapArray>();
    // Two cubes make 12 layer-faces. Element 9 is 1 * 6 + 3, face 3 of the second cube.
    ASSERT_TRUE(cubes->CreatePixelStorage(8, 8, 2, kTexFormatRGBA32, false));
    m_Device->draws.clear();
    m_Device->copies.clear();
    EXPECT_TRUE(Graphics::ConvertTexture_Slice(src, 3, cubes, 9));
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_EQ(m_Device->draws[0].face, 3);
    EXPECT_EQ(m_Device->draws[0].faceIndex, 3.0f);
    RenderTexture* faceTemporary = RenderTexture::GetActive();
    ASSERT_NE(faceTemporary, nullptr);
    // The copy reads element 3 of the temporary, the face that was drawn, and writes layer-face 9.
    // The two element numbers differ because only the destination is an array.
    EXPECT_EQ(m_Device->copies, std::vector<std::string> {"element " + std::to_string(faceTemporary->GetTextureID()) + " 3 0 1 " +
                                                          std::to_string(cubes->GetTextureID()) + " 9 0 1"});
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(TextureConversion, WhereRenderTexturesHoldTheirTopRowFirstTheSourceIsDrawnUpsideDown)
{
    Texture2D* src = Make2D(8, kTexFormatRGBA32, false);
    Cubemap* cube = MakeCube(8, false);
    for (const bool uvStartsAtBottom : {true, false})
    {
        SCOPED_TRACE(uvStartsAtBottom ? "rows bottom first" : "rows top first");
        GetGpuCapabilities().uvStartsAtBottom = uvStartsAtBottom;
        // The flip maps v to 1 - v: scale -1 with offset 1 turns 0 into 1 and 0.25 into 0.75. The
        // horizontal part stays the identity in both cases.
        const Vector4f expected = uvStartsAtBottom ? Vector4f(1, 1, 0, 0) : Vector4f(1, -1, 0, 1);
        m_Device->draws.clear();
        EXPECT_TRUE(ConvertTexture(src, Make2D(8, kTexFormatRGBA32, false)));
        EXPECT_TRUE(ConvertTexture(cube, MakeCube(8, false)));
        // One draw for the 2D texture and six for the cubemap, so both the copy shader and the
        // conversion shader are checked for the flip.
        ASSERT_EQ(m_Device->draws.size(), 7u);
        for (const ConvertRecordedDraw& draw : m_Device->draws)
            EXPECT_EQ(draw.mainTexScaleOffset, expected) << "face " << draw.face;
    }
}
