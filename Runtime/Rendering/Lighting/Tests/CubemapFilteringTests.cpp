/*
 * Runs the cube map convolution and blend on a device that records each face draw, then checks
 * which mip and face was drawn, from which cube and at which level. A record is filled in stages:
 * the render target call stores the surface, the property call starts a record from it and the
 * sheet, the immediate calls add the corners and the end call files it. Several tests turn the
 * records into short strings and compare them with the expected order of steps. Records pile up
 * during a test until they are cleared.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

namespace
{
// One face draw as the device saw it: the target surface, mip and face, the sheet's values and
// the quad.
struct CubeFilterRecordedDraw
{
    RenderSurface* target = nullptr;
    int32_t mip = -1;
    int32_t face = -1;
    // The default shows that the sheet had no such property. It has to lie well below -1, which
    // GetCubemapResampleLevel really gives for mip 1 of an 8-wide cube.
    float level = -100.0f;
    float texel = -1.0f;
    TextureID source = 0;
    std::vector<std::array<float, 3>> texCoords;
    std::vector<std::array<float, 3>> vertices;
};

class CubeFilterRecordingDevice : public NullGfxDevice
{
public:
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        NullGfxDevice::SetRenderTargets(setup);
        m_Target = setup.color[0];
        m_Mip = setup.mipLevel;
        m_Face = setup.cubeFace;
    }
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override
    {
        // Starting from an empty record drops the corners of the draw before. ImmediateEnd files a
        // copy and leaves m_Pending as it was, so two quads without a property call between them
        // would give a second record with eight corners.
        m_Pending = CubeFilterRecordedDraw {};
        m_Pending.target = m_Target;
        m_Pending.mip = m_Mip;
        m_Pending.face = m_Face;
        const int32_t level = properties.Find(kShaderParamFloat, PropertyNameToId("_Level"));
        if (level >= 0)
            m_Pending.level = properties.GetFloatAt(level);
        const int32_t texel = properties.Find(kShaderParamFloat, PropertyNameToId("_Texel"));
        if (texel >= 0)
            m_Pending.texel = properties.GetFloatAt(texel);
        if (const ShaderTextureValue* source = properties.FindTexture(PropertyNameToId("_MainTex")))
            m_Pending.source = source->textureID;
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        NullGfxDevice::Clear(flags, color, depth, stencil);
        ++clears;
    }
    void ImmediateBegin(int32_t primitive, int32_t) override { primitives.push_back(primitive); }
    void ImmediateTexCoordAll(float x, float y, float z) override { m_Pending.texCoords.push_back({x, y, z}); }
    void ImmediateVertex(float x, float y, float z) override { m_Pending.vertices.push_back({x, y, z}); }
    void ImmediateEnd() override { draws.push_back(m_Pending); }
    void BeginFrame() override
    {
        NullGfxDevice::BeginFrame();
        ++framesBegun;
    }
    void EndFrame() override
    {
        NullGfxDevice::EndFrame();
        ++framesEnded;
    }

    std::vector<CubeFilterRecordedDraw> draws;
    std::vector<int32_t> primitives;
    int32_t clears = 0;
    int32_t framesBegun = 0;
    int32_t framesEnded = 0;

private:
    RenderSurface* m_Target = nullptr;
    int32_t m_Mip = -1;
    int32_t m_Face = -1;
    CubeFilterRecordedDraw m_Pending;
};

// Passed as the last mip of a convolution: larger than any mip index, so the range runs to the end
// of the chain.
constexpr uint32_t kCubeFilterAllMips = 0xFFFFFFFFu;

class CubemapFiltering : public BlitTestFixture<CubeFilterRecordingDevice>
{
protected:
    void SetUp() override { SetUpBlitTest(64, 64); }
    void TearDown() override
    {
        // The filter materials are shared by the calls rather than owned by a test, so they go
        // here, before the fixture they were made under is torn down.
        DestroyCubemapFilterMaterials();
        TearDownBlitTest({});
    }

    RenderTexture& MakeCube(int32_t width, uint32_t flags)
    {
        auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        RenderTextureDescriptor desc;
        desc.width = width;
        desc.height = width;
        desc.dimension = kRTDimensionCube;
        desc.flags = flags;
        texture->SetRenderTextureDesc(desc);
        texture->ApplyLoadedState(0);
        EXPECT_TRUE(texture->Create());
        return *texture;
    }
    RenderTexture& MakeMippedCube(int32_t width) { return MakeCube(width, kRTFlagUseMipMap); }

    // (target, mip, source) of each draw, in order, as one line each: "B1<A0" = B's mip 1 read
    // from A at level 0.
    std::vector<std::string> DrawSequence(const RenderTexture& a, const RenderTexture& b) const
    {
        std::vector<std::string> sequence;
        for (const CubeFilterRecordedDraw& draw : m_Device->draws)
        {
            const char target = draw.target == a.GetColorSurface() ? 'A' : draw.target == b.GetColorSurface() ? 'B' : '?';
            const char source = draw.source == a.GetTextureID() ? 'A' : draw.source == b.GetTextureID() ? 'B' : '?';
            // Face 3 of B's mip 1 read from A becomes B1<Af3. The source level is not in the
            // string, so the tests check it on the records.
            sequence.push_back(std::string(1, target) + std::to_string(draw.mip) + "<" + source + "f" + std::to_string(draw.face));
        }
        return sequence;
    }
};

// The sequence a whole-chain convolution of a `width`-wide cube draws for the faces of `mask`:
// the blur chain, the copy of A's even mips into B, the resampling of A's mips from B.
std::vector<std::string> CubeFilterExpectedOneGo(int32_t width, int32_t mask)
{
    std::vector<std::string> expected;
    const auto faces = [&](char target, int32_t mip, char source) {
        for (int32_t face = 0; face < 6; ++face)
            if ((mask & (1 << face)) != 0)
                expected.push_back(std::string(1, target) + std::to_string(mip) + "<" + source + "f" + std::to_string(face));
    };
    // The two cubes take turns, so no step reads the cube it writes: an odd mip goes into B from
    // A, an even one into A from B. For width 8 this gives mip 1 in B, mip 2 in A and mip 3 in B.
    for (int32_t m = 1; (width >> m) >= 1; ++m)
        faces((m & 1) != 0 ? 'B' : 'A', m, (m & 1) != 0 ? 'A' : 'B');
    // B now lacks the even mips, mip 0 included. It needs the whole chain because a resampling
    // level need not match the mip written: mip 1 of a 128-wide cube reads level 2.06.
    for (int32_t m = 0; (width >> m) >= 1; m += 2)
        faces('B', m, 'A');
    for (int32_t m = 1; (width >> m) >= 1; ++m)
        faces('A', m, 'B');
    return expected;
}

TEST(CubemapResampleLevel, FollowsTheBlurAmountOfEachMip)
{
    struct Case
    {
        int32_t width;
        std::vector<float> levels;
    };
    // Entry i belongs to mip i + 1, and each row ends at the 1 x 1 mip, whose level is 7 for all
    // three widths. Before that, doubling the width adds 1 to the level of a mip: mip 1 goes from
    // 2.06 at 128 to 3.06 at 256.
    const Case cases[] = {
        {128, {2.06f, 3.98f, 5.07f, 5.85f, 6.41f, 7.00f, 7.0f}},
        {256, {3.06f, 4.98f, 6.07f, 6.85f, 7.41f, 8.00f, 8.68f, 7.0f}},
        {8, {-1.0f, -0.016f, 7.0f}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_NEAR(GetCubemapResampleLevel(c.width, int32_t(i + 1)), c.levels[i], 0.01f) << c.width << " mip " << i + 1;
    // From 128 to 8 the width halves four times, which takes mip 2 from 3.98 to about -0.02 and
    // would take mip 1 from 2.06 to -1.94. The exact comparison shows that the level stops at -1.
    EXPECT_EQ(GetCubemapResampleLevel(8, 1), -1.0f);
}

TEST_F(CubemapFiltering, WholeChainBlursCopiesAndResamplesEveryMipOfEveryFace)
{
    for (const int32_t width : {128, 256, 8})
    {
        SCOPED_TRACE(width);
        RenderTexture& a = MakeMippedCube(width);
        RenderTexture& b = MakeMippedCube(width);
        m_Device->draws.clear();
        EXPECT_EQ(ConvolveCubemapMips(&a, &b, false, 63, 0, kCubeFilterAllMips, true), 1);
        EXPECT_EQ(DrawSequence(a, b), CubeFilterExpectedOneGo(width, 63));
        // The blur steps read the mip above; the resampling reads the blurred chain's levels.
        ASSERT_FALSE(m_Device->draws.empty());
        EXPECT_EQ(m_Device->draws.front().level, 0.0f);
        // The directions across a face run from -1 to 1, a span of 2, so one texel of a 128-wide
        // mip 0 is 2 / 128 = 0.015625.
        EXPECT_FLOAT_EQ(m_Device->draws.front().texel, 2.0f / float(width));
        EXPECT_FLOAT_EQ(m_Device->draws.back().level, 7.0f);
        EXPECT_EQ(a.GetSettings().m_FilterMode, 2);
        EXPECT_EQ(b.GetSettings().m_FilterMode, 2);
    }
}

TEST_F(CubemapFiltering, ResamplingLevelsOfA128WideCube)
{
    RenderTexture& a = MakeMippedCube(128);
    RenderTexture& b = MakeMippedCube(128);
    ASSERT_EQ(ConvolveCubemapMips(&a, &b, false, 1, 0, kCubeFilterAllMips, true), 0);
    // Mask 1: one draw per step; the last seven resample A's mips 1 to 7.
    ASSERT_EQ(m_Device->draws.size(), 7u + 4u + 7u);
    // The first 11 records, 0 to 10, are the 7 blur steps and the 4 copies, so mip 1 is record 11
    // and mip 7 is record 17.
    for (int32_t mip = 1; mip <= 7; ++mip)
        EXPECT_FLOAT_EQ(m_Device->draws[10 + mip].level, GetCubemapResampleLevel(128, mip)) << mip;
}

// The finish flag is not enough for the answer 1: a whole-chain call with mask 63 gives it, while
// mask 1 gives 0 although each step was drawn.
TEST_F(CubemapFiltering, FaceMaskChoosesTheFacesOfEveryStep)
{
    RenderTexture& a = MakeMippedCube(16);
    RenderTexture& b = MakeMippedCube(16);
    EXPECT_EQ(ConvolveCubemapMips(&a, &b, false, 1, 0, kCubeFilterAllMips, true), 0);
    EXPECT_EQ(DrawSequence(a, b), CubeFilterExpectedOneGo(16, 1));
    // Not 1 without face 5: A keeps point filtering, B was left trilinear by the finish.
    EXPECT_EQ(a.GetSettings().m_FilterMode, 0);
    EXPECT_EQ(b.GetSettings().m_FilterMode, 2);
}

TEST_F(CubemapFiltering, SpreadOverCallsEachCallDoesItsMips)
{
    RenderTexture& a = MakeMippedCube(128);
    RenderTexture& b = MakeMippedCube(128);
    // Mip 1 alone: blurred from A into B, then brought back into A.
    EXPECT_EQ(ConvolveCubemapMips(&a, &b, true, 63, 1, 1, false), 0);
    std::vector<std::string> expected;
    for (int32_t face = 0; face < 6; ++face)
        expected.push_back("B1<Af" + std::to_string(face));
    for (int32_t face = 0; face < 6; ++face)
        expected.push_back("A1<Bf" + std::to_string(face));
    EXPECT_EQ(DrawSequence(a, b), expected);

    // Mips 2 to the end finishing: the blur chain from 2 (no preparing copy: skipped), then the
    // copy of the mips B lacks: 0, 1 (odd but below the first mip of this call) and the even
    // ones; the odd ones from 3 up are B's already. Then the resampling of mips 1 to 7.
    m_Device->draws.clear();
    EXPECT_EQ(ConvolveCubemapMips(&a, &b, true, 63, 2, kCubeFilterAllMips, true), 1);
    const std::vector<std::string> sequence = DrawSequence(a, b);
    // Six faces of 18 steps: 6 blur steps for mips 2 to 7, 5 copies for mips 0, 1, 2, 4 and 6, and
    // 7 resampling steps, 108 draws in all. Step n starts at record 6 x n, so the copies start at
    // step 6 and the resampling at step 11.
    ASSERT_EQ(sequence.size(), size_t(6 * (6 + 5 + 7)));
    EXPECT_EQ(sequence.front(), "A2<Bf0");
    EXPECT_EQ(sequence[6 * 6], "B0<Af0");
    EXPECT_EQ(sequence[6 * 7], "B1<Af0");
    EXPECT_EQ(sequence[6 * 8], "B2<Af0");
    EXPECT_EQ(sequence[6 * 11], "A1<Bf0");

    // Without skipPrepCopy a chain starting at mip 2 first copies A's mip 1 into B.
    m_Device->draws.clear();
    // First and last mip are both 2. Its source is B's mip 1, which the copy fills beforehand. An
    // even mip lands in A itself, so nothing is copied back, unlike the call for mip 1 alone.
    EXPECT_EQ(ConvolveCubemapMips(&a, &b, false, 1, 2, 2, false), 0);
    EXPECT_EQ(DrawSequence(a, b), (std::vector<std::string> {"B1<Af0", "A2<Bf0"}));
}

// A cube of width 1 has no mip below the first, so the call is valid but has nothing to draw and
// answers 0; a null cube is an error and answers -1.
TEST_F(CubemapFiltering, DegenerateInputsDrawNothing)
{
    RenderTexture& tiny = MakeCube(1, 0);
    RenderTexture& other = MakeCube(1, 0);
    EXPECT_EQ(ConvolveCubemapMips(&tiny, &other, false, 63, 0, kCubeFilterAllMips, true), 0);
    EXPECT_TRUE(m_Device->draws.empty());

    RenderTexture& a = MakeMippedCube(32);
    EXPECT_EQ(ConvolveCubemapMips(nullptr, &a, false, 63, 0, kCubeFilterAllMips, true), -1);
    EXPECT_EQ(ConvolveCubemapMips(&a, nullptr, false, 63, 0, kCubeFilterAllMips, true), -1);
    EXPECT_TRUE(m_Device->draws.empty());
    EXPECT_EQ(m_Device->framesBegun, 1);

    // The same texture as A and B: the blur chain in place, and no copy back without a finish.
    m_Device->draws.clear();
    EXPECT_EQ(ConvolveCubemapMips(&a, &a, false, 1, 1, 1, false), 0);
    EXPECT_EQ(m_Device->draws.size(), 1u);
}

TEST_F(CubemapFiltering, ConvolutionBeginsAndEndsAFrameOnlyOutsideOne)
{
    RenderTexture& a = MakeMippedCube(4);
    RenderTexture& b = MakeMippedCube(4);
    const int32_t begunBefore = m_Device->framesBegun;
    // Inside a frame the convolution must use the caller's and leave it open; outside one it has
    // to begin and end its own.
    m_Device->SetInsideFrame(true);
    ConvolveCubemapMips(&a, &b, false, 63, 0, kCubeFilterAllMips, true);
    EXPECT_EQ(m_Device->framesBegun, begunBefore);
    m_Device->SetInsideFrame(false);
    ConvolveCubemapMips(&a, &b, false, 63, 0, kCubeFilterAllMips, true);
    EXPECT_EQ(m_Device->framesBegun, begunBefore + 1);
    EXPECT_EQ(m_Device->framesEnded, m_Device->framesBegun);
}

TEST_F(CubemapFiltering, FaceQuadCarriesTheFaceCornerDirections)
{
    RenderTexture& cube = MakeMippedCube(8);
    CubemapDrawContext context;
    ShaderParameterSheet sheet(kMemTempAlloc);
    context.sheet = &sheet;
    context.device = m_Device.get();
    for (const bool clearFirst : {false, true})
    {
        m_Device->draws.clear();
        m_Device->clears = 0;
        GetGpuCapabilities().clearsCubeMipBeforeDraw = clearFirst;
        DrawCubeFace(*m_Device, context, cube, 2, 4, 0.5f);
        ASSERT_EQ(m_Device->draws.size(), 1u);
        const CubeFilterRecordedDraw& draw = m_Device->draws[0];
        EXPECT_EQ(draw.mip, 2);
        EXPECT_EQ(draw.face, 4);
        // Corners (0, 0), (0, 1), (1, 1), (1, 0) of face +Z.
        const std::vector<std::array<float, 3>> expectedCoords = {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}};
        // Corner (u, v) of face +Z looks along (2u - 1, 1 - 2v, 1), so (0, 1) gives (-1, -1, 1).
        // The position is the corner itself with the depth argument 0.5 as its z, and both lists
        // keep the same corner order.
        const std::vector<std::array<float, 3>> expectedVertices = {{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}, {1, 0, 0.5f}};
        EXPECT_EQ(draw.texCoords, expectedCoords);
        EXPECT_EQ(draw.vertices, expectedVertices);
        EXPECT_EQ(m_Device->clears, clearFirst ? 1 : 0);
    }
    // The capabilities are shared by the whole process, so the flag is put back for the tests that
    // follow.
    GetGpuCapabilities().clearsCubeMipBeforeDraw = false;
    EXPECT_EQ(m_Device->primitives.back(), 2);
}

TEST_F(CubemapFiltering, BlendStoresItsValuesAndDrawsTheMipsTheDestinationHas)
{
    RenderTexture& a = MakeMippedCube(16);
    RenderTexture& b = MakeMippedCube(16);
    struct Case
    {
        uint32_t flags;
        float weight;
        // The weight after clamping to 0..1: 1.7 is stored as 1, -0.5 as 0, and 0.25 stays.
        float storedValue;
        size_t draws;
    };
    const Case cases[] = {
        {0, 1.7f, 1.0f, 6},                                  // no mips: mip 0 only
        {kRTFlagUseMipMap, -0.5f, 0.0f, 6 * 5},              // mips of its own: 16, 8, 4, 2, 1
        {kRTFlagUseMipMap | kRTFlagAutoGenerateMips, 0.25f, 0.25f, 6}, // generated by the device
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weight);
        RenderTexture& destination = MakeCube(16, c.flags);
        m_Device->draws.clear();
        ASSERT_TRUE(BlendReflectionCubemaps(&a, &b, &destination, c.weight));
        ASSERT_EQ(m_Device->draws.size(), c.draws);
        for (size_t i = 0; i < c.draws; ++i)
        {
            // Draws go mip by mip with six faces each: record 13 is face 13 % 6 = 1 of level 13 /
            // 6 = 2.
            EXPECT_EQ(m_Device->draws[i].face, int32_t(i % 6));
            EXPECT_EQ(m_Device->draws[i].level, float(i / 6));
            EXPECT_FLOAT_EQ(m_Device->draws[i].vertices[0][2], 0.99998474f);
        }
        Material* blend = GetCubemapBlendMaterial();
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->GetFloat(PropertyNameToId("_value")), c.storedValue);
        EXPECT_EQ(blend->GetTexture(PropertyNameToId("_TexA")), &a);
        EXPECT_EQ(blend->GetTexture(PropertyNameToId("_TexB")), &b);
    }
}

TEST_F(CubemapFiltering, BlendWithoutDestinationAnswersFalseAndDrawsNothing)
{
    RenderTexture& a = MakeMippedCube(16);
    EXPECT_FALSE(BlendReflectionCubemaps(&a, &a, nullptr, 0.5f));
    EXPECT_TRUE(m_Device->draws.empty());
    // Null sources are allowed: the destination still gets its faces.
    RenderTexture& destination = MakeCube(4, 0);
    EXPECT_TRUE(BlendReflectionCubemaps(nullptr, nullptr, &destination, 0.5f));
    EXPECT_EQ(m_Device->draws.size(), 6u);
}
} // namespace

namespace
{
// Without the built-in shaders (no resources file, no script mapper) the filters make nothing.
TEST(CubemapFilteringWithoutShaders, BlendAnswersFalseAndConvolutionMinusOneTouchingNothing)
{
    EnsureAllClassesRegistered();
    auto* cube = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    ASSERT_NE(cube, nullptr);
    // Filter mode 1 is neither the 0 nor the 2 that a convolution leaves behind, so a change would
    // show at the end.
    cube->SetFilterMode(1);
    EXPECT_EQ(GetCubemapBlendMaterial(), nullptr);
    EXPECT_FALSE(BlendReflectionCubemaps(nullptr, nullptr, cube, 0.5f));
    EXPECT_EQ(ConvolveCubemapMips(cube, cube, false, 63, 0, kCubeFilterAllMips, true), -1);
    EXPECT_EQ(cube->GetSettings().m_FilterMode, 1);
    DestroyObjectInstance(cube);
}
} // namespace
