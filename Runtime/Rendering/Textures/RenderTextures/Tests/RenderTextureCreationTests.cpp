// RenderTexture::Create over the capability presets of the recording device, release, memory
// accounting and the surface registry entries that creation makes.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <string>
#include <tuple>

namespace
{
// One row of the creation matrix: a device preset, the descriptor asked for and the state Create
// must leave behind. `created` and `message` are independent, since a row may succeed and still
// warn.
struct CreationCase
{
    const char* name;
    GpuCapabilitiesPreset preset;
    RenderTextureDescriptor desc;
    bool created;
    /// Part of the one error or warning reported; empty for none.
    const char* message;
    // The size the texture reports after Create, not the size asked for. A refused texture keeps
    // its request, while 4096 on a device limited to 1024 is expected to come back as 1024.
    int32_t width;
    int32_t height;
    // Samples of the colour surface, compared only when the row is created. Refused rows hold 0 as
    // a filler.
    int32_t colorSamples;
};

// `change` is a plain function pointer, so a lambda passed here cannot capture anything. It runs
// after the sizes are set and may override them; null leaves the remaining fields at their
// defaults.
RenderTextureDescriptor With(int32_t width, int32_t height, void (*change)(RenderTextureDescriptor&) = nullptr)
{
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    if (change != nullptr)
        change(desc);
    return desc;
}

using P = GpuCapabilitiesPreset;
} // namespace

TEST_F(RenderTextureTest, CreateFollowsTheCapabilityMatrix)
{
    // An oversized power of two is halved until it fits (4096, 2048, 1024), whereas 3000 is
    // refused and stays 3000. A sample count falls to the highest supported one below it: 8
    // becomes 4 on {1, 4} and 1 on {1}. The last two rows warn about a conflict in the request and
    // still create the texture.
    const CreationCase cases[] = {
        {"default", P::kLlvmpipeLike, With(256, 256), true, "", 256, 256, 1},
        {"too large, halved", P::kMaxRenderTextureSize1024, With(4096, 4096), true, "", 1024, 1024, 1},
        {"too large, not a power of two", P::kMaxRenderTextureSize1024, With(3000, 3000), false,
            "RenderTexture.Create failed: requested size is too large.", 3000, 3000, 0},
        {"zero width", P::kLlvmpipeLike, With(0, 16), false,
            "RenderTexture.Create failed: width & height must be larger than 0", 0, 16, 0},
        {"cube not square", P::kLlvmpipeLike, With(256, 128, [](RenderTextureDescriptor& d) { d.dimension = 4; }), false,
            "RenderTexture.Create failed: cube maps must be power of two and width must match height", 256, 128, 0},
        {"cube", P::kLlvmpipeLike, With(64, 64, [](RenderTextureDescriptor& d) { d.dimension = 4; }), true, "", 64, 64, 1},
        {"2D array without array support", P::kNo3DOrArrayRenderTextures,
            With(64, 64, [](RenderTextureDescriptor& d) { d.dimension = 5; d.volumeDepth = 3; }), false,
            "RenderTexture.Create failed: 2DArray textures are not supported.", 64, 64, 0},
        {"cube array without support", P::kNo3DOrArrayRenderTextures,
            With(64, 64, [](RenderTextureDescriptor& d) { d.dimension = 6; d.volumeDepth = 2; }), false,
            "RenderTexture.Create failed: CubeArray textures are not supported.", 64, 64, 0},
        {"3D without 3D render textures", P::kNo3DOrArrayRenderTextures,
            With(32, 32, [](RenderTextureDescriptor& d) { d.dimension = 3; d.volumeDepth = 4; }), false,
            "RenderTexture.Create failed: volume texture not supported.", 32, 32, 0},
        {"3D with random write", P::kNo3DOrArrayRenderTextures,
            With(32, 32, [](RenderTextureDescriptor& d) { d.dimension = 3; d.volumeDepth = 4; d.flags |= kRTFlagEnableRandomWrite; }),
            true, "", 32, 32, 1},
        {"non-power-of-two without support", P::kRestrictedNonPowerOfTwo, With(100, 60), false,
            "RenderTexture.Create failed: non-power-of-two sizes not supported.", 100, 60, 0},
        {"8 samples on {1, 4}", P::kSampleMasks1And4, With(256, 256, [](RenderTextureDescriptor& d) { d.antiAliasing = 8; }),
            true, "", 256, 256, 4},
        {"8 samples without multisampling", P::kSampleMasks1,
            With(256, 256, [](RenderTextureDescriptor& d) { d.antiAliasing = 8; }), true, "", 256, 256, 1},
        {"depth format 1 without a depth buffer", P::kLlvmpipeLike,
            With(128, 128, [](RenderTextureDescriptor& d) { d.colorFormat = 1; d.depthFormat = 0; }), true,
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit "
            "depth buffer.",
            128, 128, 1},
        {"random write with memoryless colour", P::kLlvmpipeLike,
            With(64, 64, [](RenderTextureDescriptor& d) { d.flags |= kRTFlagEnableRandomWrite; d.memorylessMode = 1; }), true,
            "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible", 64, 64, 1},
    };
    for (const CreationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The preset goes in before the texture is made, because copying the descriptor already
        // consults the capabilities.
        UsePreset(c.preset);
        RenderTexture* texture = MakeRenderTexture(c.desc);
        // Loading clamps the sizes; the setters keep them as given.
        texture->SetWidth(c.desc.width);
        // Left to loading, the zero width would become 1 and the 256 x 128 cube 256 x 256, and
        // both rows would create a texture instead of reaching the error they test.
        texture->SetHeight(c.desc.height);
        // Only messages from Create count, so the capture begins after the texture has been made
        // and resized.
        LogCapture capture;
        EXPECT_EQ(texture->Create(), c.created);
        EXPECT_EQ(texture->IsCreated(), c.created);
        EXPECT_EQ(texture->GetWidth(), c.width);
        EXPECT_EQ(texture->GetHeight(), c.height);
        if (*c.message == 0)
            EXPECT_TRUE(capture.Messages().empty()) << capture.Messages().front();
        else
        {
            // This is an assertion because the lines below index the first message. More than one
            // message fails the row as well.
            ASSERT_EQ(capture.Messages().size(), 1u);
            EXPECT_NE(capture.Messages()[0].find(c.message), std::string::npos) << capture.Messages()[0];
            EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
        }
        if (c.created)
        {
            EXPECT_EQ(texture->GetColorSurface()->m_Samples, c.colorSamples);
            // Creation registers both surfaces, and either of them must lead back to the texture
            // that owns it.
            EXPECT_EQ(FindRenderTextureForSurface(texture->GetColorSurface()), texture);
            EXPECT_EQ(FindRenderTextureForSurface(texture->GetDepthSurface()), texture);
        }
        // Refused rows pass through here too, so Release has to accept a texture that was never
        // created. Releasing in each turn also means that no surfaces of an earlier row are alive
        // under the next preset.
        RenderTexture::Release(texture);
        EXPECT_FALSE(texture->IsCreated());
    }
}

// The requested sample count and the one rendered with are separate values. The getter and the
// memory charge follow the request, while the surfaces follow what the device supports.
TEST_F(RenderTextureTest, MultisamplingKeepsTheRequestedCountAndChargesItsMemory)
{
    UsePreset(GpuCapabilitiesPreset::kSampleMasks1);
    RenderTexture* texture = MakeRenderTexture(With(256, 256, [](RenderTextureDescriptor& d) { d.antiAliasing = 8; }));
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetAntiAliasing(), 8);
    EXPECT_EQ(texture->GetResolvedColorSurface(), nullptr);
    // A single sample costs 256 * 256 * (4 colour + 4 depth) = 524288 bytes. The charge is eight
    // times that, although this device renders with one sample and no resolve surface is made.
    EXPECT_EQ(texture->GetChargedMemorySize(), 8u * 524288u);
    RenderTexture::Release(texture);

    // On {1, 4} the texture renders with 4 samples into a surface without a texture and is
    // sampled from its resolved surface; mips are dropped.
    UsePreset(GpuCapabilitiesPreset::kSampleMasks1And4);
    RenderTexture* mips = MakeRenderTexture(
        With(256, 256, [](RenderTextureDescriptor& d) { d.antiAliasing = 4; d.flags |= kRTFlagUseMipMap; }));
    ASSERT_TRUE(mips->Create());
    // Mips were asked for and the device can have them, but the multisampled texture gives them up
    // at creation.
    EXPECT_FALSE(mips->HasMipMap());
    ASSERT_NE(mips->GetResolvedColorSurface(), nullptr);
    EXPECT_EQ(mips->GetResolvedColorSurface()->m_Samples, 1);
    // The texture id belongs to the surface that is sampled. The multisampled colour surface has
    // id 0, so code that needs the texture must not take the id from there.
    EXPECT_EQ(mips->GetResolvedColorSurface()->m_TextureID, mips->GetTextureID());
    EXPECT_EQ(mips->GetColorSurface()->m_TextureID, 0u);
}

TEST_F(RenderTextureTest, MemorySizeIsChargedToTheDeviceAndTakenBackOnRelease)
{
    RenderTexture* single = MakeRenderTexture(With(256, 256));
    RenderTexture* multi = MakeRenderTexture(With(256, 256, [](RenderTextureDescriptor& d) { d.antiAliasing = 4; }));
    // A reference to the device's running total, so each later read of `bytes` sees the current
    // value without fetching the stats again.
    uint64_t& bytes = m_Device->GetFrameStats().renderTextureBytes;
    ASSERT_TRUE(single->Create());
    EXPECT_EQ(single->GetChargedMemorySize(), 524288u);
    EXPECT_EQ(bytes, 524288u);
    ASSERT_TRUE(multi->Create());
    // Four samples charge 4 * 524288 = 2097152 bytes, and the device total is the sum over both
    // textures.
    EXPECT_EQ(multi->GetChargedMemorySize(), 2097152u);
    EXPECT_EQ(bytes, 524288u + 2097152u);
    // Creating a created texture changes nothing.
    EXPECT_TRUE(single->Create());
    EXPECT_EQ(bytes, 524288u + 2097152u);
    // Everything is released through the list of textures and not by name. The total and the
    // surface registry must both reach zero, which TearDown checks again for every test.
    RenderTexture::ReleaseAll();
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(single->IsCreated());
    EXPECT_FALSE(multi->IsCreated());
    EXPECT_EQ(GetRenderSurfaceRegistrySize(), 0u);

    // Mips add a third of the colour bytes; cubes count six faces, arrays their slices; the depth
    // buffer is counted once.
    EXPECT_EQ(ComputeRenderTextureMemorySize(256, 256, 1, 0, 2, 2, true), 256u * 256 * 4 * 4 / 3 + 256u * 256 * 4);
    // Depth format 0 adds no depth bytes, so this is the colour alone: 64 * 64 * 4 * 6 = 98304.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 1, 0, 0, 4, false), 64u * 64 * 4 * 6);
    // Colour format 2 takes 8 bytes a pixel and depth format 1 takes 2. Three slices give 98304
    // colour bytes, and the depth adds 8192 once, not three times.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 3, 2, 1, 5, false), 64u * 64 * 8 * 3 + 64u * 64 * 2);
    // A native depth texture has no colour bytes.
    EXPECT_EQ(ComputeRenderTextureMemorySize(64, 64, 1, 1, 1, 2, false), 64u * 64 * 2);
}

// For colour format 1 the depth surface is the texture. It holds the texture id, while the colour
// surface is only a companion with id 0.
TEST_F(RenderTextureTest, ADepthTextureRendersIntoItsDepthSurface)
{
    RenderTexture* texture = MakeRenderTexture(With(128, 128, [](RenderTextureDescriptor& d) { d.colorFormat = 1; d.depthFormat = 0; }));
    ASSERT_TRUE(texture->Create());
    // The descriptor asked for no depth buffer, which this format cannot do without, so creation
    // raised the depth format from 0 to 1.
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    EXPECT_EQ(texture->GetColorSurface()->m_TextureID, 0u);
    EXPECT_NE(texture->GetColorSurface()->m_Flags & 0x40, 0u);
    EXPECT_EQ(texture->GetDepthSurface()->m_TextureID, texture->GetTextureID());
    // The depth is already the texture itself, so it is not reported as an additional depth
    // texture.
    EXPECT_FALSE(texture->HasDepthTexture());
}

TEST_F(RenderTextureTest, ACodeOutsideItsTableIsRefusedByCreate)
{
    // Only a descriptor changed past the setters holds one; a test reaches it through the loaded
    // fields, which ApplyLoadedState would otherwise clamp.
    RenderTexture* texture = MakeRenderTexture(With(64, 64));
    // The reference writes straight into the live texture, so each assignment below takes effect
    // at once without any setter seeing it.
    RenderTextureDescriptor& desc = const_cast<RenderTextureDescriptor&>(texture->GetDescriptor());
    // Each row breaks one code and keeps the other two valid: colour 28 and -1, depth 3, dimension
    // 7. All of them, the dimension included, are reported as an invalid format.
    for (const auto& [color, depth, dimension] : {std::tuple {28, 2, 2}, std::tuple {-1, 2, 2}, std::tuple {0, 3, 2},
             std::tuple {0, 2, 7}})
    {
        desc.colorFormat = color;
        desc.depthFormat = depth;
        desc.dimension = dimension;
        LogCapture capture;
        EXPECT_FALSE(texture->Create());
        EXPECT_TRUE(capture.Contains("RenderTexture.Create failed: invalid format")) << color << depth << dimension;
        // The trace is never reset, so 0 in every turn means that none of the attempts so far got
        // as far as making a surface.
        EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotCreateRenderColorSurface), 0);
    }
    // Valid codes are put back before the fixture destroys the texture.
    desc = With(64, 64);
}
