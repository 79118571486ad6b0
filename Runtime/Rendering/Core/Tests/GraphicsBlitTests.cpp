// Blitting on a recording null device over the built-in resources and the shader fixture file:
// which target is drawn into and when nothing happens, the copy material of a colour and a depth
// source, pass selection and its error, the quad's texture rectangle, the draw sheet's tiling,
// the multi-tap texcoords with their clamp, and the stereo draws on the stand-in XR device. The
// pictures the built-in blit shaders draw on the real devices are the scene harness's "blit" scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// The transient buffer of the recording device, keeping where the last chunk's vertices went.
class BlitQuadCapturingBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    using SystemMemoryTransientGeometryBuffer::SystemMemoryTransientGeometryBuffer;
    // Points into memory the base buffer handed out; this class neither owns nor frees it. It
    // keeps its value until the next allocation that gets past the full check, so it can be older
    // than the latest request.
    const float* lastVertices = nullptr;
    /// A buffer out of room: no chunk gets vertex memory.
    bool full = false;

protected:
    void* AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk) override
    {
        // Leaving before the base call means a refused chunk reserves nothing and lastVertices
        // still names the chunk before it.
        if (full)
            return nullptr;
        void* memory = SystemMemoryTransientGeometryBuffer::AllocateVertexMemory(bytes, chunk);
        // At this moment the vertices are not written yet. Just the address is kept here, and
        // DrawBuffers reads the numbers later, once the blit has filled them in.
        lastVertices = static_cast<const float*>(memory);
        return memory;
    }
};

// A copy by value of what was in force when one draw was issued. The blit puts wireframe and
// keywords back before it returns, so reading them from the device afterwards would show the
// restored state and not the one drawn with.
struct BlitRecordedDraw
{
    /// The quad's (x, y, z, u, v) per corner as written.
    float quad[20] = {};
    ShaderKeywordBits keywords;
    // Four times -1 means that the sheet had no such vector. The tests expect tilings such as (1,
    // 1, 0, 0), so a missing vector cannot pass for a real one.
    Vector4f mainTexScaleOffset {-1, -1, -1, -1};
    Vector4f depthScaleOffset {-1, -1, -1, -1};
    bool wireframe = false;
};

// One ImmediateTexCoord call. The calls are stored in the order they come, so with two taps per
// vertex the entries 2 * i and 2 * i + 1 belong to vertex i.
struct BlitRecordedTap
{
    int32_t unit;
    float u, v;
};

// Turns what a blit does to the device into lists the tests can read. Draws, taps, grabs and
// target bindings pile up in call order until ClearRecords. Wireframe, viewport and the
// random-write switch are device state instead: they are stored so that a getter gives back what
// was set, and a blit that saves and restores them can be checked.
class BlitRecordingDevice : public NullGfxDevice
{
public:
    // Binding a target flips the projection as a real device does: the blit reads it.
    void SetInvertProjectionMatrix(bool invert) override { GfxDevice::SetInvertProjectionMatrix(invert); }
    TransientGeometryBuffer* CreateDynamicVBO() override
    {
        // The caller gets the same pointer that is kept here, and this class does not delete it.
        // m_Buffer stays null until the transient buffer is asked for, so a test that wants to
        // change the buffer first has to request it.
        m_Buffer = new BlitQuadCapturingBuffer(*this);
        return m_Buffer;
    }
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        NullGfxDevice::ApplyPropertiesToCurrentProgram(properties);
        // DrawBuffers is not given the sheet, so the two vectors are noted when the sheet is
        // applied and copied into the next draw. Both are overwritten each time: a sheet without
        // the name sets -1 again and does not leave an earlier sheet's tiling standing.
        m_MainTexScaleOffset = SheetVectorOr(properties, "_MainTex_ST");
        m_DepthScaleOffset = SheetVectorOr(properties, "_CameraDepthTexture_ST");
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*, uint32_t) override
    {
        BlitRecordedDraw draw;
        // Twenty floats are four corners of five, x, y, z, u and v. This relies on the last chunk
        // holding at least one quad in that layout. With no chunk handed out yet the recorded quad
        // stays all zero.
        if (m_Buffer != nullptr && m_Buffer->lastVertices != nullptr)
            std::copy(m_Buffer->lastVertices, m_Buffer->lastVertices + 20, draw.quad);
        // Read from the global state during the draw, because the material's keywords are there
        // just for the length of the blit.
        draw.keywords = GetGlobalShaderState().GetKeywords();
        draw.mainTexScaleOffset = m_MainTexScaleOffset;
        draw.depthScaleOffset = m_DepthScaleOffset;
        draw.wireframe = GetWireframe();
        draws.push_back(draw);
    }
    void SaveStereoConstants() override { ++stereoSaves; }
    void RestoreStereoConstants() override { ++stereoRestores; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() override { return m_Wireframe; }
    bool HasActiveRandomWriteTarget() override { return randomWriteTargets; }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() override { return m_Viewport; }
    void ImmediateBegin(int32_t, int32_t) override { ++immediateQuads; }
    // The third coordinate is dropped; the unit, u and v are what the tap tests compare.
    void ImmediateTexCoord(int32_t unit, float x, float y, float) override { taps.push_back({unit, x, y}); }
    void ImmediateVertex(float, float, float) override { ++immediateVertices; }
    // grabs and grabTargets grow together, so one index names both the rectangle and the colour
    // surface it went to. The depth surface is not recorded.
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        grabs.push_back({x, y, width, height});
        grabTargets.push_back(color);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        // The base class binds first, so the device's own idea of the active target stays right
        // while the call is recorded.
        NullGfxDevice::SetRenderTargets(setup);
        // These three lists are parallel, one entry per binding. Just the first colour slot is
        // kept, which is enough for a blit with a single destination.
        targetColors.push_back(setup.color[0]);
        targetSlices.push_back(setup.depthSlice);
        targetSetupFlags.push_back(setup.flags);
    }
    BlitQuadCapturingBuffer* GetCapturingBuffer() const { return m_Buffer; }

    // Empties the lists and counters but leaves wireframe, viewport, randomWriteTargets, the last
    // sheet vectors and the transient buffer as they are. A test may therefore set the device
    // state first and clear afterwards, and the blit still meets that state.
    void ClearRecords()
    {
        draws.clear();
        taps.clear();
        grabs.clear();
        grabTargets.clear();
        targetColors.clear();
        targetSlices.clear();
        targetSetupFlags.clear();
        immediateQuads = immediateVertices = stereoSaves = stereoRestores = 0;
    }

    std::vector<BlitRecordedDraw> draws;
    std::vector<BlitRecordedTap> taps;
    std::vector<RectInt> grabs;
    std::vector<RenderSurface*> grabTargets;
    std::vector<RenderSurface*> targetColors;
    std::vector<int32_t> targetSlices;
    std::vector<uint32_t> targetSetupFlags;
    bool randomWriteTargets = false;
    int32_t immediateQuads = 0;
    int32_t immediateVertices = 0;
    int32_t stereoSaves = 0;
    int32_t stereoRestores = 0;

private:
    static Vector4f SheetVectorOr(const ShaderParameterSheet& sheet, const char* name)
    {
        // The lookup is by type as well as by name, so an index that is not negative leads to
        // vector data and reading four floats from it is right. A negative index means the name is
        // absent.
        const int32_t index = sheet.Find(kShaderParamVector, PropertyNameToId(name));
        return index < 0 ? Vector4f(-1, -1, -1, -1) : Vector4f(reinterpret_cast<const float*>(sheet.GetValueData(index)));
    }

    BlitQuadCapturingBuffer* m_Buffer = nullptr;
    bool m_Wireframe = false;
    RectInt m_Viewport {0, 0, 1, 1};
    Vector4f m_MainTexScaleOffset {-1, -1, -1, -1};
    Vector4f m_DepthScaleOffset {-1, -1, -1, -1};
};

class GraphicsBlitTest : public BlitTestFixture<BlitRecordingDevice>
{
protected:
    void SetUp() override { SetUpBlitTest(640, 480); }
    void TearDown() override { TearDownBlitTest({kBlitMaterialCopy, kBlitMaterialTexArraySlice, kBlitMaterialCopyDepth}); }

    // Makes a texture with its storage and hands it to the fixture through m_Objects. The check
    // inside is EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in
    // a function that returns a reference.
    Texture2D& MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, 4, 0, 1, 1, 0));
        texture->Apply(false, false);
        return *texture;
    }
    static GlobalShaderState& Keywords() { return GetGlobalShaderState(); }
    static int32_t CachedPassCount(Material* material)
    {
        // A material that is null or has no shared state counts as zero passes, the same as one
        // that never drew. The depth test uses this count to tell which of two materials was used.
        return material != nullptr && material->GetSharedState() != nullptr ? material->GetSharedState()->GetPassCacheCount() : 0;
    }
};

TEST_F(GraphicsBlitTest, ANullSourceGrabsTheActiveTargetAndEqualEndsDoNothing)
{
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& target = MakeRenderTexture(64, 32);
    // Making the textures may already have touched the device, so the records start empty from
    // here on.
    m_Device->ClearRecords();

    // The destination is 64 x 32 and no camera is current, so the expected grab is the rectangle
    // 0, 0, 64, 32 into the destination's colour surface, with no quad drawn.
    Blit(Keywords(), nullptr, &target, 0);
    ASSERT_EQ(m_Device->grabs.size(), 1u) << "a null source copies what is on the active target";
    EXPECT_EQ(m_Device->grabs[0].x, 0);
    EXPECT_EQ(m_Device->grabs[0].y, 0);
    EXPECT_EQ(m_Device->grabs[0].width, 64) << "without a current camera the whole destination";
    EXPECT_EQ(m_Device->grabs[0].height, 32);
    EXPECT_EQ(m_Device->grabTargets[0], target.GetColorSurface());
    EXPECT_TRUE(m_Device->draws.empty());

    struct NothingCase
    {
        const char* name;
        Texture* source;
        RenderTexture* destination;
    };
    // In both cases source and destination are the same pointer, once a real texture and once
    // null. The null pair shows that equality is decided before the null source rule, as otherwise
    // a grab would be recorded.
    for (const NothingCase& c : {NothingCase {"render texture onto itself", &target, &target}, NothingCase {"null onto null", nullptr, nullptr}})
    {
        SCOPED_TRACE(c.name);
        m_Device->ClearRecords();
        // Captures the log for the one blit, so the case also proves that doing nothing is silent
        // and not reported as an error.
        LogCapture log;
        Blit(Keywords(), c.source, c.destination, 0);
        EXPECT_TRUE(m_Device->draws.empty());
        EXPECT_TRUE(m_Device->grabs.empty());
        EXPECT_TRUE(m_Device->targetColors.empty()) << "no target is bound";
        EXPECT_TRUE(log.Empty());
    }

    // The same destination with a different source does draw. This shows that the empty lists
    // above come from the equal ends and not from a device that records nothing.
    m_Device->ClearRecords();
    Blit(Keywords(), &texture, &target, 0);
    ASSERT_EQ(m_Device->draws.size(), 1u) << "the copy shader has one pass";
    ASSERT_FALSE(m_Device->targetColors.empty());
    // The last binding is compared, so the check holds however many bindings came before it.
    EXPECT_EQ(m_Device->targetColors.back(), target.GetColorSurface()) << "the destination is made the target";
}

TEST_F(GraphicsBlitTest, ADepthSourceIsCopiedWithTheDepthCopyShader)
{
    Texture2D& colour = MakeTexture(16, 16);
    RenderTexture& depth = MakeRenderTexture(64, 32, kRTFormatDepth);
    RenderTexture& target = MakeRenderTexture(64, 32);
    ASSERT_TRUE(depth.IsDepthTexture());

    // The depth blit comes first on purpose. The recorded draws do not say which shader was used,
    // so the test reads the pass caches: after this call the depth copy has one cached pass and
    // the colour copy must still have none.
    Blit(Keywords(), &depth, &target, 0);
    Material* depthCopy = GetBlitMaterial(kBlitMaterialCopyDepth);
    Material* copy = GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(depthCopy, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(depthCopy->GetShader()->GetName(), "Hidden/BlitCopyDepth");
    EXPECT_EQ(CachedPassCount(depthCopy), 1) << "the depth copy drew";
    EXPECT_EQ(CachedPassCount(copy), 0);

    Blit(Keywords(), &colour, &target, 0);
    EXPECT_STREQ(copy->GetShader()->GetName(), "Hidden/BlitCopy");
    EXPECT_EQ(CachedPassCount(copy), 1) << "a colour source uses the colour copy";
    EXPECT_EQ(copy->GetHideFlags(), 61u);
}

TEST_F(GraphicsBlitTest, PassMinusOneDrawsEveryPassInOrderAndAPassOutOfRangeIsRefused)
{
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& target = MakeRenderTexture(64, 32);
    Material& material = MakeMaterial(kShaderFixtureThreePass, "BlitThreePass");
    const SubShader& subShader = material.GetShader()->GetParsedForm()->GetActiveSubShader();
    ASSERT_EQ(subShader.GetPassCount(), 3);

    m_Device->ClearRecords();
    // Pass -1 asks for all passes, and the fixture shader has three, so three draws are expected
    // from this single call.
    BlitMaterial(Keywords(), &texture, &target, 0, material, -1, kBlitFlagSetRenderTarget, -1);
    EXPECT_EQ(m_Device->draws.size(), 3u);
    MaterialSharedState* shared = material.GetSharedState();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->GetPassCacheCount(), 3);
    // Slot n of the cache must hold pass n of the sub-shader. A blit that went through the passes
    // in another order would fill the slots differently.
    for (int32_t pass = 0; pass < 3; ++pass)
        EXPECT_EQ(shared->GetCachedPass(pass), subShader.GetPass(pass)) << "passes applied in increasing order";

    m_Device->ClearRecords();
    // The cache is already full from the call before, so here the number of draws is what tells
    // one pass from three.
    BlitMaterial(Keywords(), &texture, &target, 0, material, 1, kBlitFlagSetRenderTarget, -1);
    EXPECT_EQ(m_Device->draws.size(), 1u) << "one pass alone";

    struct RefusedCase
    {
        int32_t pass;
        const char* message;
    };
    // With three passes the valid numbers are 0 to 2, and 3 is the first one past the end. The -2
    // shows that -1 alone stands for all passes and that other negative numbers are refused.
    for (const RefusedCase& c : {RefusedCase {3, "Invalid pass number (3) for Graphics.Blit (Material \"BlitThreePass\" with 3 passes)"},
             RefusedCase {-2, "Invalid pass number (-2) for Graphics.Blit (Material \"BlitThreePass\" with 3 passes)"}})
    {
        SCOPED_TRACE(c.pass);
        m_Device->ClearRecords();
        // Switched on beforehand, because a blit clears wireframe while it draws. If the pass
        // number were checked after that step and the blit left early, the flag would be found off
        // below.
        m_Device->SetWireframe(true);
        LogCapture log;
        BlitMaterial(Keywords(), &texture, &target, 0, material, c.pass, kBlitFlagSetRenderTarget, -1);
        EXPECT_EQ(log.CountContaining(c.message), 1u);
        EXPECT_TRUE(m_Device->draws.empty());
        EXPECT_TRUE(m_Device->targetColors.empty()) << "nothing is touched";
        EXPECT_TRUE(m_Device->GetWireframe());
    }
}

TEST_F(GraphicsBlitTest, TheBlitDrawsWithoutWireframeAndPutsBackTheMatricesWireframeAndKeywords)
{
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& target = MakeRenderTexture(64, 32);
    Material& material = MakeMaterial(kShaderFixtureThreePass, "BlitKeywords");
    material.EnableKeyword("RED_ON");
    Matrix4x4f projection;
    // A perspective matrix is unlike anything the blit would set up for a flat quad, so a
    // projection that was not put back cannot go unnoticed.
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWireframe(true);
    // A copy and not a reference: the blit changes the live keyword set, and the comparison at the
    // end needs the set as it was.
    const ShaderKeywordBits before = Keywords().GetKeywords();

    BlitMaterial(Keywords(), &texture, &target, 0, material, 0, kBlitFlagSetRenderTarget, -1);
    ASSERT_EQ(m_Device->draws.size(), 1u);
    // The recorded flag must be off while the device's flag, read after the blit, is on again.
    // Together they show that the blit switched it and restored it.
    EXPECT_FALSE(m_Device->draws[0].wireframe);
    EXPECT_TRUE(m_Device->draws[0].keywords.IsEnabled(GetShaderKeywordIndex("RED_ON"))) << "the material's keywords join the draw";
    EXPECT_TRUE(m_Device->GetWireframe());
    EXPECT_EQ(Keywords().GetKeywords(), before);
    // Compared byte for byte, so the blit has to put back the very matrix it found; one that is
    // merely close would fail.
    EXPECT_EQ(std::memcmp(&m_Device->GetProjectionMatrix(), &projection, sizeof(Matrix4x4f)), 0) << "the projection is back";
}

TEST_F(GraphicsBlitTest, TheQuadSamplesTheUsedRegionAndTheDrawSheetCarriesTheTilingAndDepthVectors)
{
    RenderTexture& target = MakeRenderTexture(64, 32);
    // Without non-power-of-two textures a 100 x 50 texture is stored in 128 x 64 pixels.
    GetGpuCapabilities().npotSupport = 0;
    // The texture has to be made after the capability is changed, since its storage size is
    // settled in CreatePixelStorage. The two assertions below confirm the padding from 100 to 128
    // and from 50 to 64.
    Texture2D& padded = MakeTexture(100, 50);
    ASSERT_EQ(padded.GetPixelDataWidth(), 128);
    ASSERT_EQ(padded.GetPixelDataHeight(), 64);

    struct RectCase
    {
        const char* name;
        int32_t usageMode;
        float right, top;
    };
    // The used part is 100 / 128 = 0.78125 across and 50 / 64 = 0.78125 up. In mode 6 the quad's
    // texture rectangle ends there, so the padding is not sampled; in the other case it runs to 1.
    for (const RectCase& c : {RectCase {"usage mode 6: the used pixels", 6, 0.78125f, 0.78125f}, RectCase {"any other mode: all of it", 0, 1.0f, 1.0f}})
    {
        SCOPED_TRACE(c.name);
        // One texture serves both cases. Its storage stays 128 x 64 and just the mode changes, so
        // the mode alone accounts for the different rectangle.
        padded.StoreLightmapFormat(c.usageMode);
        m_Device->ClearRecords();
        // Scale and offset travel in the draw sheet as one vector, (2, 3, 0.25, 0.5). They are not
        // worked into the quad, whose texture coordinates are the same as they would be without
        // tiling.
        Blit(Keywords(), &padded, &target, 0, Vector2f(2.0f, 3.0f), Vector2f(0.25f, 0.5f));
        ASSERT_EQ(m_Device->draws.size(), 1u);
        const float* q = m_Device->draws[0].quad;
        // Corners (0, 0), (0, 1), (1, 1), (1, 0) with their uvs.
        EXPECT_EQ(std::vector<float>(q, q + 20), (std::vector<float>{0, 0, 0.1f, 0, 0, 0, 1, 0.1f, 0, c.top, 1, 1, 0.1f, c.right, c.top,
                                                        1, 0, 0.1f, c.right, 0}));
        EXPECT_EQ(m_Device->draws[0].mainTexScaleOffset, Vector4f(2.0f, 3.0f, 0.25f, 0.5f)) << "the caller's tiling";
        EXPECT_EQ(m_Device->draws[0].depthScaleOffset, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "outside stereo the whole depth texture";
    }
}

TEST_F(GraphicsBlitTest, MultiTapOffsetsEachUnitByItsTapInSourceTexelsAndLeavesTheFirstTapOnTheMaterial)
{
    // The width of 256 and the height of 64 differ, so mixing up the two texel sizes would show. A
    // tap of 1 across is a shift of 1 / 256.
    RenderTexture& source = MakeRenderTexture(256, 64);
    // Stored bottom row first, so the corners keep their v and the taps their sign.
    source.SetTexelSizeFlip(false);
    RenderTexture& target = MakeRenderTexture(256, 64);
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "BlitTaps");
    const Vector2f taps[2] = {Vector2f(1.0f, 0.0f), Vector2f(-1.0f, 0.0f)};

    Graphics::BlitMultiTap(Keywords(), &source, &target, 0, material, 2, taps, -1);
    // Two passes with four corners each make 8 vertices, and two taps per vertex make the 16
    // texcoords checked below.
    EXPECT_EQ(m_Device->immediateQuads, 2) << "one quad per pass";
    EXPECT_EQ(m_Device->immediateVertices, 8);
    ASSERT_EQ(m_Device->taps.size(), 16u);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Here i counts vertices over both passes, so i % 4 is the corner. Vertex 5, for example, is
    // corner 1 of the second pass and owns entries 10 and 11.
    for (size_t i = 0; i < 8; ++i)
    {
        const BlitRecordedTap& first = m_Device->taps[2 * i];
        const BlitRecordedTap& second = m_Device->taps[2 * i + 1];
        const float* corner = corners[i % 4];
        EXPECT_EQ(first.unit, 0);
        EXPECT_EQ(second.unit, 1);
        EXPECT_FLOAT_EQ(first.u, corner[0] + 1.0f / 256.0f);
        // At the left corners this gives -1 / 256, outside 0 to 1. The coordinate is passed on as
        // it is, without being limited to the texture.
        EXPECT_FLOAT_EQ(second.u, corner[0] - 1.0f / 256.0f);
        EXPECT_FLOAT_EQ(first.v, corner[1]);
        EXPECT_FLOAT_EQ(second.v, corner[1]);
    }
    // The vector holds the first tap alone in x and y. Its last component is 0 for this source,
    // whose rows start at the bottom; the upside-down test expects 1 there.
    EXPECT_EQ(material.GetVector(PropertyNameToId("_BlurOffsets")), Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(material.GetTexture(PropertyNameToId("_MainTex")), nullptr) << "the material keeps no reference to the source";
    ASSERT_FALSE(m_Device->targetColors.empty());
    EXPECT_EQ(m_Device->targetColors.back(), target.GetColorSurface()) << "the destination is always made the target";
}

TEST_F(GraphicsBlitTest, MultiTapUsesNoMoreTapsThanTheVertexHasTexcoordUnits)
{
    RenderTexture& source = MakeRenderTexture(64, 64);
    RenderTexture& target = MakeRenderTexture(64, 64);
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "BlitManyTaps");
    // Forty entries match the largest count passed below, so the array covers even a reader that
    // takes the count at its word.
    std::vector<Vector2f> taps(40, Vector2f(1.0f, 1.0f));

    struct TapCountCase
    {
        int32_t count;
        size_t perVertex;
    };
    // The count is held between 0 and kBlitMultiTapMaxTaps. Three taps give 3 * 8 = 24 texcoords
    // over the two quads, and -4 gives none, yet all 8 vertices are still sent.
    for (const TapCountCase& c : {TapCountCase {40, size_t(kBlitMultiTapMaxTaps)}, TapCountCase {3, 3u}, TapCountCase {-4, 0u}})
    {
        SCOPED_TRACE(c.count);
        m_Device->ClearRecords();
        Graphics::BlitMultiTap(Keywords(), &source, &target, 0, material, c.count, taps.data(), -1);
        EXPECT_EQ(m_Device->immediateVertices, 8) << "the quad is drawn whatever the taps";
        EXPECT_EQ(m_Device->taps.size(), c.perVertex * 8u);
        for (const BlitRecordedTap& tap : m_Device->taps)
            EXPECT_LT(tap.unit, kBlitMultiTapMaxTaps);
    }
}

// The target has two slices, one per eye. In mode 2 one instanced draw serves both, and in mode 1
// the one-pass copy is drawn twice.
TEST_F(GraphicsBlitTest, ATwoEyeTargetIsDrawnOncePerPassWhenInstancedAndOncePerEyeOtherwise)
{
    FakeVRDevice vr;
    vr.Install();
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& eyes = MakeRenderTexture(64, 64, kRTFormatColor8888, 2, 2);
    const int32_t instancing = GetShaderKeywordIndex("STEREO_INSTANCING_ON");
    const int32_t singlePass = GetShaderKeywordIndex("QUELT_SINGLE_PASS_STEREO");

    struct StereoCase
    {
        int32_t mode;
        size_t draws;
    };
    for (const StereoCase& c : {StereoCase {2, 1u}, StereoCase {1, 2u}})
    {
        SCOPED_TRACE(c.mode);
        vr.singlePassStereoMode = c.mode;
        // The blit leaves the stereo keyword enabled, so without this reset the second case would
        // find it already set by the first and prove nothing.
        GetGlobalShaderState().GetKeywords().Reset();
        // Enabled before the blit so that in mode 1 the test can see it being cleared for the
        // draws.
        GetGlobalShaderState().GetKeywords().Enable(singlePass);
        m_Device->ClearRecords();
        Blit(Keywords(), &texture, &eyes, 0);
        ASSERT_EQ(m_Device->draws.size(), c.draws);
        for (const BlitRecordedDraw& draw : m_Device->draws)
        {
            EXPECT_TRUE(draw.keywords.IsEnabled(instancing)) << "two slices: the instanced keyword";
            if (c.mode == 1)
            {
                EXPECT_FALSE(draw.keywords.IsEnabled(singlePass)) << "the mode's own keyword is cleared";
            }
        }
        EXPECT_TRUE(Keywords().GetKeywords().IsEnabled(instancing)) << "the stereo keyword stays after the blit";
        // One save and one restore belong to the whole blit and not to each eye: mode 1 draws
        // twice and the count is still 1.
        EXPECT_EQ(m_Device->stereoSaves, 1);
        EXPECT_EQ(m_Device->stereoRestores, 1) << "the per-eye constants the passes change are put back";
        ASSERT_FALSE(m_Device->targetSlices.empty());
        EXPECT_EQ(m_Device->targetSlices.back(), 0);
    }
    vr.Uninstall();
}
// The cases add up to three rules. The destination is bound when flag 1 is given, when the prior
// target is multisampled or when random-write targets are active. The earlier targets are resolved
// just when the prior one is multisampled. The viewport survives when nothing is bound or when
// kBlitFlagKeepViewport is given.
TEST_F(GraphicsBlitTest, TheDestinationIsBoundWhenAskedForOrWhenTheActiveTargetOrRandomWriteTargetsNeedIt)
{
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& plainPrior = MakeRenderTexture(128, 128);
    RenderTexture& multisampledPrior = MakeRenderTexture(128, 128, kRTFormatColor8888, 0, 1, 4);
    RenderTexture& target = MakeRenderTexture(64, 32);
    ASSERT_GT(multisampledPrior.GetAntiAliasing(), 1);
    // The setup flag that asks for the previous multisampled targets to be resolved.
    constexpr uint32_t kResolveKept = 0x8;
    // Not the full rectangle of any target used here, so a viewport that was kept and one that was
    // reset cannot be confused.
    const RectInt kept {3, 4, 20, 10};

    struct BindCase
    {
        const char* name;
        RenderTexture* prior;
        uint32_t flags;
        bool randomWrite;
        bool bound;
        bool resolvesPrior;
        bool keepsViewport;
    };
    const BindCase cases[] = {
        {"flags 0 over a plain target: drawn where it is", &plainPrior, 0, false, false, false, true},
        {"flags 0 over the back buffer", nullptr, 0, false, false, false, true},
        {"flags 0 over a multisampled target", &multisampledPrior, 0, false, true, true, false},
        {"flags 0 with random-write targets", &plainPrior, 0, true, true, false, false},
        {"flag 1", &plainPrior, kBlitFlagSetRenderTarget, false, true, false, false},
        {"flags 1 and 4: the viewport stays", &plainPrior, kBlitFlagSetRenderTarget | kBlitFlagKeepViewport, false, true, false, true},
        {"flags 1 and 4 over a multisampled target", &multisampledPrior, kBlitFlagSetRenderTarget | kBlitFlagKeepViewport, false, true,
            true, true},
    };
    Material* copy = GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(copy, nullptr);
    for (const BindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The order matters: making the prior target active may itself bind a target and set a
        // viewport. The viewport is therefore set after it, and the records are cleared last, so
        // what remains comes from the blit.
        RenderTexture::SetActive(c.prior);
        ASSERT_EQ(RenderTexture::GetActive(), c.prior);
        m_Device->SetViewport(kept);
        m_Device->randomWriteTargets = c.randomWrite;
        m_Device->ClearRecords();
        BlitMaterial(Keywords(), &texture, &target, 0, *copy, -1, c.flags, -1);
        // Switched off right after the blit, so that making the next case's prior target active
        // does not run with it on.
        m_Device->randomWriteTargets = false;
        EXPECT_EQ(m_Device->draws.size(), 1u) << "drawn in every case";
        if (!c.bound)
        {
            EXPECT_TRUE(m_Device->targetColors.empty());
            EXPECT_EQ(RenderTexture::GetActive(), c.prior);
        }
        else
        {
            ASSERT_EQ(m_Device->targetColors.size(), 1u);
            EXPECT_EQ(m_Device->targetColors[0], target.GetColorSurface());
            EXPECT_EQ((m_Device->targetSetupFlags[0] & kResolveKept) != 0, c.resolvesPrior);
        }
        const RectInt viewport = m_Device->GetViewport();
        // Binding the destination without the keep flag covers all of it, 64 x 32; otherwise the
        // odd rectangle set above must still be there.
        const RectInt expected = c.keepsViewport ? kept : RectInt {0, 0, 64, 32};
        EXPECT_EQ(viewport.x, expected.x);
        EXPECT_EQ(viewport.y, expected.y);
        EXPECT_EQ(viewport.width, expected.width);
        EXPECT_EQ(viewport.height, expected.height);
    }
}

// Textures hold their rows bottom first; a back buffer that the device shows first row at the top
// (a clip space other than GL's) has to take them the other way round, by the inverted projection
// or by the texture coordinates (not both), or a texture a camera drew reaches the window upside
// down.
TEST_F(GraphicsBlitTest, AnUprightTextureBlittedIntoABackBufferShownTopRowFirstIsTurnedOverOnce)
{
    GpuCapabilities& caps = GetGpuCapabilities();
    // The capabilities are global and caps is a reference to them, so the whole struct is copied
    // to have something to put back at the end.
    const GpuCapabilities saved = caps;
    RenderTexture& upright = MakeRenderTexture(256, 64);
    upright.SetTexelSizeFlip(false);
    RenderTexture& target = MakeRenderTexture(64, 32);
    // The usual quad with v swapped: the corner at y = 0 samples v = 1 and the corner at y = 1
    // samples v = 0.
    const std::vector<float> turned = {0, 0, 0.1f, 0, 1, 0, 1, 0.1f, 0, 0, 1, 1, 0.1f, 1, 0, 1, 0, 0.1f, 1, 1};
    const struct
    {
        const char* name;
        bool openGLClipSpace;
        RenderTexture* destination;
        bool turnedOver;
    } cases[] = {
        {"GL's back buffer", true, nullptr, false},
        {"a back buffer shown top row first", false, nullptr, true},
        {"a render texture", false, &target, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.usesOpenGLClipSpace = c.openGLClipSpace;
        caps.uvStartsAtBottom = true;
        m_Device->ClearRecords();
        Blit(Keywords(), &upright, c.destination, 0);
        ASSERT_EQ(m_Device->draws.size(), 1u);
        const float* q = m_Device->draws[0].quad;
        const bool quadTurned = std::vector<float>(q, q + 20) == turned;
        // Comparing two booleans with != is an exclusive or. The picture is turned over when
        // either the quad or the projection is flipped; when both are, they cancel out. The test
        // thus accepts either way of turning and refuses a double one.
        EXPECT_EQ(quadTurned != m_Device->GetInvertProjectionMatrix(), c.turnedOver);
    }
    caps = saved;
}

TEST_F(GraphicsBlitTest, AnUpsideDownSourceIsSampledFromTheTopDownByBothBlitKinds)
{
    // A device whose clip space is not GL's: it presents the back buffer's first row at the top.
    GpuCapabilities& caps = GetGpuCapabilities();
    const bool openGLClipSpace = caps.usesOpenGLClipSpace;
    caps.usesOpenGLClipSpace = false;
    // Puts the flag back in its destructor. A failed ASSERT returns from the test at once, and a
    // plain assignment at the end would then be skipped, leaving the changed flag to later tests.
    struct Restore
    {
        GpuCapabilities& caps;
        bool value;
        ~Restore() { caps.usesOpenGLClipSpace = value; }
    } restore {caps, openGLClipSpace};
    RenderTexture& upsideDown = MakeRenderTexture(256, 64);
    upsideDown.SetTexelSizeFlip(true);
    float texelX = 0.0f, texelY = 0.0f;
    upsideDown.GetTexelSize(texelX, texelY);
    // A negative height is how the texture reports that its rows run from the top down, so the
    // rest of the test depends on it.
    ASSERT_LT(texelY, 0.0f);
    RenderTexture& target = MakeRenderTexture(64, 32);

    // Into a target that flips the projection as the source did, v runs the other way; the back
    // buffer, shown first row at the top, is drawn through the inverted projection too.
    const struct
    {
        const char* name;
        RenderTexture* destination;
        std::vector<float> quad;
    } destinations[] = {
        {"a render texture", &target, {0, 0, 0.1f, 0, 1, 0, 1, 0.1f, 0, 0, 1, 1, 0.1f, 1, 0, 1, 0, 0.1f, 1, 1}},
        {"the back buffer", nullptr, {0, 0, 0.1f, 0, 1, 0, 1, 0.1f, 0, 0, 1, 1, 0.1f, 1, 0, 1, 0, 0.1f, 1, 1}},
    };
    for (const auto& c : destinations)
    {
        SCOPED_TRACE(c.name);
        m_Device->ClearRecords();
        Blit(Keywords(), &upsideDown, c.destination, 0);
        ASSERT_EQ(m_Device->draws.size(), 1u);
        const float* q = m_Device->draws[0].quad;
        EXPECT_EQ(std::vector<float>(q, q + 20), c.quad);
    }

    Material& material = MakeMaterial(kShaderFixtureTwoPass, "BlitTapsUpsideDown");
    const Vector2f taps[1] = {Vector2f(2.0f, 4.0f)};
    m_Device->ClearRecords();
    Graphics::BlitMultiTap(Keywords(), &upsideDown, &target, 0, material, 1, taps, -1);
    ASSERT_EQ(m_Device->taps.size(), 8u);
    // The corners go round in the same order as for an upright source, but each v is replaced by 1
    // - v.
    const float corners[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (size_t i = 0; i < m_Device->taps.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(m_Device->taps[i].u, corners[i % 4][0] + 2.0f / 256.0f);
        // The tap is subtracted because v runs downwards here. At a corner with v = 1 the tap of 4
        // gives 1 - 4 / 64 = 0.9375, while u still adds 2 / 256.
        EXPECT_FLOAT_EQ(m_Device->taps[i].v, corners[i % 4][1] - 4.0f / 64.0f) << "the tap's v runs the other way";
    }
    EXPECT_EQ(material.GetVector(PropertyNameToId("_BlurOffsets")), Vector4f(2.0f, 4.0f, 0.0f, 1.0f)) << "v at the bottom is 1";
}

TEST_F(GraphicsBlitTest, WithoutRoomForTheQuadNothingIsDrawnAndEveryStateIsPutBack)
{
    FakeVRDevice vr;
    vr.Install();
    vr.singlePassStereoMode = 1;
    Texture2D& texture = MakeTexture(16, 16);
    RenderTexture& eyes = MakeRenderTexture(64, 64, kRTFormatColor8888, 2, 2);
    Material& material = MakeMaterial(kShaderFixtureThreePass, "BlitNoRoom");
    material.EnableKeyword("RED_ON");
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWireframe(true);
    // Asking for the transient buffer before the blit makes the device create it, so there is an
    // object on which full can be set.
    ASSERT_NE(GetDeviceTransientGeometryBuffer(*m_Device), nullptr);
    ASSERT_NE(m_Device->GetCapturingBuffer(), nullptr);
    m_Device->GetCapturingBuffer()->full = true;
    m_Device->ClearRecords();

    // Two eyes in mode 1 and three passes would normally mean several draws. Here each request for
    // vertex memory is refused, so the blit runs through its set-up and clean-up with nothing
    // drawn in between.
    BlitMaterial(Keywords(), &texture, &eyes, 0, material, -1, kBlitFlagSetRenderTarget, -1);
    m_Device->GetCapturingBuffer()->full = false;
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_TRUE(m_Device->GetWireframe());
    EXPECT_FALSE(Keywords().GetKeywords().IsEnabled(GetShaderKeywordIndex("RED_ON"))) << "the material's keywords are gone again";
    EXPECT_EQ(std::memcmp(&m_Device->GetProjectionMatrix(), &projection, sizeof(Matrix4x4f)), 0);
    // The stereo constants were saved even though no quad could be written, so the matching
    // restore must happen on this path too.
    EXPECT_EQ(m_Device->stereoSaves, 1);
    EXPECT_EQ(m_Device->stereoRestores, 1);
    vr.Uninstall();
}
} // namespace
