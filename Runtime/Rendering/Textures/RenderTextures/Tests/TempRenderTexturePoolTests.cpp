// The temporary render-texture pool on the recording device: reuse by descriptor, sRGB
// normalisation, screen-relative sizes, expiry, foreign textures, names and stereo pairs.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/RectRounding.h"

namespace
{
// The colour space hook is a plain function that captures nothing, so it reads its answer from
// this variable. 0 stands for gamma here and 1 for linear.
int s_TestColorSpace = 0;
int TestColorSpace()
{
    return s_TestColorSpace;
}

// Puts the pool under a colour space that the test chooses, so results do not depend on the
// project's own setting. Tests switch it by writing s_TestColorSpace, and the next request sees
// the change.
class TempRenderTexturePoolTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // Starts each test under gamma, even after one that left the variable at 1.
        s_TestColorSpace = 0;
        SetActiveColorSpaceHook(&TestColorSpace);
        m_Pool = GetTempRenderTexturePool();
    }
    void TearDown() override
    {
        // The hook is shared state outside the fixture, so it is taken out here. Otherwise later
        // tests of other fixtures would go on reading this file's variable.
        SetActiveColorSpaceHook(nullptr);
        RenderTextureTest::TearDown();
    }
    // Borrowed from GetTempRenderTexturePool and fetched again for each test. The fixture never
    // deletes it.
    TempRenderTexturePool* m_Pool = nullptr;
};
} // namespace

TEST_F(TempRenderTexturePoolTest, AGivenBackTextureServesTheNextEqualRequest)
{
    RenderTexture* first = m_Pool->GetTempBuffer(Desc(512, 512));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsCreated());
    // The number in the name is the count of textures made so far, so the first one is called
    // "TempBuffer 1 512x512".
    EXPECT_STREQ(first->GetName(), ("TempBuffer " + std::to_string(m_Pool->GetCreatedCount()) + " 512x512").c_str());
    m_Pool->ReleaseTempBuffer(first);
    EXPECT_EQ(m_Pool->GetFreeCount(), 1u);

    // Mips, automatic mips and shadow sampling are not compared: the waiting texture keeps its own.
    RenderTextureDescriptor other = Desc(512, 512);
    other.flags |= kRTFlagUseMipMap;
    other.flags &= ~kRTFlagAutoGenerateMips;
    other.shadowSamplingMode = 0;
    RenderTexture* again = m_Pool->GetTempBuffer(other);
    EXPECT_EQ(again, first);
    // The request asked for mips and still got a texture without them. A caller that depends on
    // mips has to check the texture, because the match does not promise them.
    EXPECT_FALSE(again->GetUseMipMap());
    EXPECT_EQ(m_Pool->GetUsedCount(), 1u);
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);
    // While it is handed out an equal request gets a new texture.
    RenderTexture* second = m_Pool->GetTempBuffer(Desc(512, 512));
    EXPECT_NE(second, first);
    // A different match bit (random write) gets a new one too.
    m_Pool->ReleaseTempBuffer(second);
    // At this point the second texture is waiting with the same size, so only the random-write bit
    // can keep it from being handed out.
    RenderTextureDescriptor randomWrite = Desc(512, 512);
    randomWrite.flags |= kRTFlagEnableRandomWrite;
    EXPECT_NE(m_Pool->GetTempBuffer(randomWrite), second);
}

TEST_F(TempRenderTexturePoolTest, ANewTextureSamplesAsAReusedOneDoes)
{
    // Without a depth buffer, as a video's output: a depth buffer would turn anisotropy off anyway.
    RenderTextureDescriptor colourOnly = Desc(64, 32);
    colourOnly.depthFormat = 0;
    RenderTexture* created = m_Pool->GetTempBuffer(colourOnly);
    ASSERT_NE(created, nullptr);
    const GLTextureSettings& settings = created->GetSettings();
    EXPECT_EQ(settings.m_WrapU, kTexWrapClamp);
    EXPECT_EQ(settings.m_WrapV, kTexWrapClamp);
    EXPECT_EQ(settings.m_WrapW, kTexWrapClamp);
    EXPECT_EQ(settings.m_Aniso, 0);
    // This has to be a copy. The reference above looks into the texture itself, and after reuse it
    // would compare the settings with themselves.
    const GLTextureSettings first = settings;
    m_Pool->ReleaseTempBuffer(created);
    RenderTexture* reused = m_Pool->GetTempBuffer(colourOnly);
    // If another texture came back, the comparisons below would say nothing about reuse, so the
    // test stops here.
    ASSERT_EQ(reused, created);
    EXPECT_EQ(reused->GetSettings().m_FilterMode, first.m_FilterMode);
    EXPECT_EQ(reused->GetSettings().m_WrapU, first.m_WrapU);
    EXPECT_EQ(reused->GetSettings().m_Aniso, first.m_Aniso);
}

TEST_F(TempRenderTexturePoolTest, TheSRGBFlagCountsOnlyUnderTheLinearColorSpace)
{
    RenderTextureDescriptor sRGB = Desc(64, 64);
    sRGB.flags |= kRTFlagSRGB;
    RenderTexture* gamma = m_Pool->GetTempBuffer(sRGB);
    // The flag is dropped before the texture is made, not just ignored when matching. That is why
    // the plain request below finds an equal descriptor.
    EXPECT_EQ(gamma->GetFlags() & kRTFlagSRGB, 0u);
    m_Pool->ReleaseTempBuffer(gamma);
    EXPECT_EQ(m_Pool->GetTempBuffer(Desc(64, 64)), gamma) << "sRGB and plain requests share textures under gamma";
    m_Pool->ReleaseTempBuffer(gamma);

    // The gamma texture is waiting again with the same size, so a new texture here shows that the
    // flag has become part of the match.
    s_TestColorSpace = 1;
    RenderTexture* linear = m_Pool->GetTempBuffer(sRGB);
    EXPECT_NE(linear, gamma);
    EXPECT_NE(linear->GetFlags() & kRTFlagSRGB, 0u);
}

TEST_F(TempRenderTexturePoolTest, ScreenRelativeSidesComeFromThePixelSize)
{
    // The requested sides, then the sides expected back. A negative side divides the pixel size,
    // so -2 means half, and zero asks for the full side.
    struct SizeCase
    {
        int32_t width, height, expectedWidth, expectedHeight;
    };
    // Each texture goes back before the next case runs. A failed ASSERT_NE leaves only this
    // lambda, and the test then carries on with its next list of sizes.
    const auto expectSizes = [&](const std::vector<SizeCase>& cases) {
        for (const SizeCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
            RenderTexture* texture = m_Pool->GetTempBuffer(Desc(c.width, c.height));
            ASSERT_NE(texture, nullptr);
            EXPECT_EQ(texture->GetWidth(), c.expectedWidth);
            EXPECT_EQ(texture->GetHeight(), c.expectedHeight);
            m_Pool->ReleaseTempBuffer(texture);
        }
    };
    m_Pool->SetPixelSizeOverride(1920, 1080);
    // 1920 / 2 = 960, 1080 / 2 = 540 and 1920 / 3 = 640. One side at zero or below makes the whole
    // request screen-relative, so the positive 256 and 100 are ignored and the full side is used
    // in their place.
    expectSizes({{-2, -2, 960, 540}, {0, 0, 1920, 1080}, {256, 0, 1920, 1080}, {-3, 100, 640, 1080}});
    // Script-given sides: the most negative divides down to one pixel, it does not overflow.
    expectSizes({{INT32_MIN, INT32_MIN, 1, 1}, {INT32_MIN, -1, 1, 1080}});
    // Without a pixel size of its own the pool takes the screen's...
    m_Pool->ClearPixelSizeOverride();
    SetRenderTargetScreenSizeOverride(800, 600);
    // 800 / 4 = 200 and 600 / 4 = 150, which shows that the earlier 1920 x 1080 override is gone.
    expectSizes({{-4, -4, 200, 150}});

    // ... and while a camera is current, the camera's: one drawing into part of the screen gets
    // textures of its part.
    RenderManagerTestScope managerScope;
    const Camera* camera = MakeCurrentCamera(managerScope, Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    // The expected sizes are read from the camera, so the test does not repeat how a fractional
    // rectangle is rounded to pixels.
    const RectInt pixels = camera->GetPixelRectInt();
    // A width below 800 lets the camera's size be told from the screen's, and one above 1 keeps
    // the halved width below from reaching zero.
    ASSERT_LT(pixels.width, 800);
    ASSERT_GT(pixels.width, 1);
    expectSizes({{-1, -1, pixels.width, pixels.height}, {-2, 0, pixels.width / 2, pixels.height},
        {64, 0, pixels.width, pixels.height}});
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    managerScope.End();
}

TEST_F(TempRenderTexturePoolTest, RefusedRequestsReturnNull)
{
    // Three cubes are refused in turn: one with screen-relative sides, one that is not square (64
    // x 32), and one that is square but whose side, 48, is not a power of two.
    RenderTextureDescriptor cube = Desc(0, 0);
    cube.dimension = kRTDimensionCube;
    EXPECT_EQ(m_Pool->GetTempBuffer(cube), nullptr);
    cube.width = 64;
    cube.height = 32;
    EXPECT_EQ(m_Pool->GetTempBuffer(cube), nullptr);
    cube.width = cube.height = 48;
    EXPECT_EQ(m_Pool->GetTempBuffer(cube), nullptr);
    RenderTextureDescriptor noSamples = Desc(16, 16);
    noSamples.antiAliasing = 0;
    EXPECT_EQ(m_Pool->GetTempBuffer(noSamples), nullptr);
    // Refusals must come before anything is counted, since the count also supplies the number in
    // texture names.
    EXPECT_EQ(m_Pool->GetCreatedCount(), 0);
}

TEST_F(TempRenderTexturePoolTest, AnUnusedTextureIsDestroyedByTheSixteenthUpkeep)
{
    RenderTexture* texture = m_Pool->GetTempBuffer(Desc(32, 32));
    // The pointer is no longer valid once the pool destroys the texture, so its life is followed
    // through the instance ID.
    const int32_t id = texture->GetInstanceID();
    m_Pool->ReleaseTempBuffer(texture);
    // With a maximum age of 15 the texture must survive fifteen upkeep calls. The call after the
    // loop is the sixteenth, and the one that destroys it.
    for (int call = 1; call <= 15; ++call)
    {
        m_Pool->ReleaseUnused(15);
        ASSERT_NE(FindRegisteredObject(id), nullptr) << call;
    }
    m_Pool->ReleaseUnused(15);
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);

    // Age 0 keeps nothing waiting; a texture handed out is never expired.
    RenderTexture* kept = m_Pool->GetTempBuffer(Desc(32, 32));
    // The first texture is still handed out, so this equal request makes a second one, and the two
    // differ only in being in use or waiting.
    RenderTexture* freed = m_Pool->GetTempBuffer(Desc(32, 32));
    const int32_t freedID = freed->GetInstanceID();
    m_Pool->ReleaseTempBuffer(freed);
    m_Pool->ReleaseUnused(0);
    EXPECT_EQ(FindRegisteredObject(freedID), nullptr);
    EXPECT_NE(FindRegisteredObject(kept->GetInstanceID()), nullptr);
}

// What the XR device releases when it shuts down: every waiting texture but those of this frame.
TEST_F(TempRenderTexturePoolTest, ReleasingWhatThisFrameDidNotUseKeepsThisFramesAndTheHandedOut)
{
    RenderTexture* older = m_Pool->GetTempBuffer(Desc(16, 16));
    const int32_t olderID = older->GetInstanceID();
    m_Pool->ReleaseTempBuffer(older);
    // One upkeep call moves the pool on a frame, so the texture returned above belongs to an
    // earlier frame than the two requested next.
    m_Pool->ReleaseUnused(15);
    RenderTexture* current = m_Pool->GetTempBuffer(Desc(32, 32));
    RenderTexture* held = m_Pool->GetTempBuffer(Desc(64, 64));
    const int32_t currentID = current->GetInstanceID();
    m_Pool->ReleaseTempBuffer(current);
    // Releasing by frame must not count as an upkeep call. If it moved the counter, the remaining
    // textures would age faster than the frames pass.
    const int32_t frame = m_Pool->frameCounter;
    m_Pool->ReleaseNotUsedThisFrame();
    EXPECT_EQ(FindRegisteredObject(olderID), nullptr);
    EXPECT_NE(FindRegisteredObject(currentID), nullptr);
    EXPECT_NE(FindRegisteredObject(held->GetInstanceID()), nullptr);
    // Only the texture returned this frame is waiting. The held one survives too but counts as
    // used.
    EXPECT_EQ(m_Pool->GetFreeCount(), 1u);
    EXPECT_EQ(m_Pool->frameCounter, frame);
}

TEST_F(TempRenderTexturePoolTest, AForeignTextureOrASecondReturnIsReported)
{
    RenderTexture* foreign = MakeRenderTexture(Desc(16, 16));
    {
        LogCapture capture;
        m_Pool->ReleaseTempBuffer(foreign);
        EXPECT_TRUE(capture.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
        // The log entry carries the ID of the rejected texture, so the message can be traced to
        // the object that caused it.
        EXPECT_EQ(capture.Entries()[0].instanceID, foreign->GetInstanceID());
    }
    RenderTexture* pooled = m_Pool->GetTempBuffer(Desc(16, 16));
    m_Pool->ReleaseTempBuffer(pooled);
    LogCapture capture;
    // The second return must not list the texture twice. With two entries, two later requests
    // could be given the same texture at once. The free count of 1 below checks this.
    m_Pool->ReleaseTempBuffer(pooled);
    EXPECT_EQ(capture.CountContaining("not gotten as a temp buffer"), 1u);
    EXPECT_EQ(m_Pool->GetFreeCount(), 1u);
    // Returning null is allowed and needs no check by the caller.
    m_Pool->ReleaseTempBuffer(nullptr);
}

TEST_F(TempRenderTexturePoolTest, ATextureDestroyedElsewhereIsSkipped)
{
    RenderTexture* texture = m_Pool->GetTempBuffer(Desc(16, 16));
    m_Pool->ReleaseTempBuffer(texture);
    // Destroys the texture behind the pool's back while it waits, so the next equal request must
    // not be answered with it.
    DestroyObjectInstance(texture);
    RenderTexture* fresh = m_Pool->GetTempBuffer(Desc(16, 16));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsCreated());
    // The count proves that a new texture was made. Comparing pointers would not, because the new
    // object may be placed at the old address.
    EXPECT_EQ(m_Pool->GetCreatedCount(), 2);
}

TEST_F(TempRenderTexturePoolTest, ATextureDestroyedInUseOrWaitingLeavesThePool)
{
    // A hundred frames of a texture destroyed while handed out, as a script or effect that drops
    // its temporary without giving it back does.
    for (int32_t frame = 0; frame < 100; ++frame)
    {
        DestroyObjectInstance(m_Pool->GetTempBuffer(Desc(16, 16)));
        m_Pool->ReleaseUnused(15);
    }
    // Without removal on destruction, a hundred dead entries would be listed as used here, since
    // expiry does not touch textures that are handed out.
    EXPECT_EQ(m_Pool->GetUsedCount(), 0u);
    RenderTexture* waiting = m_Pool->GetTempBuffer(Desc(32, 32));
    m_Pool->ReleaseTempBuffer(waiting);
    ASSERT_EQ(m_Pool->GetFreeCount(), 1u);
    DestroyObjectInstance(waiting);
    // The waiting entry disappears with the destruction itself, as no upkeep call or request runs
    // in between.
    EXPECT_EQ(m_Pool->GetFreeCount(), 0u);
}

TEST_F(TempRenderTexturePoolTest, AScriptDescriptorCreatesOnFirstUseAndDiscardsOnReuse)
{
    RenderTextureDescriptor script = Desc(64, 64);
    script.flags |= kRTFlagDescriptorFromScript;
    RenderTexture* texture = m_Pool->GetTempBuffer(script);
    // For a script's descriptor the pool returns the object without its surfaces. Making it active
    // below is the first use that creates them.
    EXPECT_FALSE(texture->IsCreated());
    RenderTexture::SetActive(texture);
    // Unbinds the texture again, so it is not the active target when it goes back to the pool.
    RenderTexture::SetActive(nullptr);
    m_Pool->ReleaseTempBuffer(texture);
    // Taken just before the reuse, so that only calls made by the second request add to it: one
    // for colour and one for depth.
    const int discards = m_Device->GetTrace().CountCalls(98);
    EXPECT_EQ(m_Pool->GetTempBuffer(script), texture);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(98), discards + 2) << "colour and depth discarded";
}

TEST_F(TempRenderTexturePoolTest, AThousandFramesCreateOneSurfaceSetPerDistinctDescriptor)
{
    // Keyed by width and colour format, which is enough because the requests are square and differ
    // in nothing else. Five sizes in two formats make ten entries.
    std::set<std::pair<int32_t, int32_t>> distinct;
    const int32_t sides[5] = {16, 32, 64, 128, 256};
    GfxCallTrace& trace = m_Device->GetTrace();
    // Drops the calls made during set-up, which would otherwise count towards the first frame.
    trace.Clear();
    int firstFrame = 0;
    int laterFrames = 0;
    for (int frame = 0; frame < 1000; ++frame)
    {
        // Fifty requests a frame over five sizes in two formats, each given back after its use,
        // as a camera's image effects do.
        for (int request = 0; request < 50; ++request)
        {
            // The size changes with each request and the format after every five. Request 7 has
            // side sides[2] = 64 and, as 7 / 5 = 1 is odd, the half-float format.
            RenderTextureDescriptor desc = Desc(sides[request % 5], sides[request % 5]);
            desc.colorFormat = (request / 5) % 2 == 0 ? kRTFormatColor8888 : kRTFormatColorHalf4;
            distinct.insert({desc.width, desc.colorFormat});
            RenderTexture* texture = m_Pool->GetTempBuffer(desc);
            ASSERT_NE(texture, nullptr);
            // Giving the texture back before the next request lets requests 10 to 49 of the first
            // frame reuse the ten made by requests 0 to 9.
            m_Pool->ReleaseTempBuffer(texture);
        }
        // Each descriptor is requested again every frame, so no texture waits long enough to reach
        // the age of 15 and be made anew.
        m_Pool->ReleaseUnused(15);
        // The trace would grow by every call of every frame: count the creations and start again.
        (frame == 0 ? firstFrame : laterFrames) += trace.CountCalls(kSlotCreateRenderColorSurface);
        trace.Clear();
    }
    EXPECT_EQ(firstFrame, int(distinct.size()));
    EXPECT_EQ(laterFrames, 0) << "no creation after the first frame";
    EXPECT_EQ(m_Pool->GetCreatedCount(), int(distinct.size()));
}

TEST_F(TempRenderTexturePoolTest, AStereoPairTakesTwoTexturesForUsageOne)
{
    RenderTextureDescriptor eyes = Desc(64, 64);
    eyes.vrUsage = 1;
    StereoRenderTexture pair;
    // An unallocated pair answers null for both eyes, so it can be asked before Allocate.
    EXPECT_TRUE(pair.IsEmpty());
    EXPECT_EQ(pair.GetTexture(0), nullptr);
    EXPECT_EQ(pair.GetTexture(1), nullptr);
    pair.Allocate(eyes);
    EXPECT_NE(pair.eyes[0], nullptr);
    EXPECT_NE(pair.eyes[1], nullptr);
    EXPECT_NE(pair.eyes[0], pair.eyes[1]);
    EXPECT_FALSE(pair.IsEmpty());
    EXPECT_EQ(pair.GetTexture(0), pair.eyes[0]);
    EXPECT_EQ(pair.GetTexture(1), pair.eyes[1]);
    {
        LogCapture capture;
        pair.Allocate(eyes);
        EXPECT_TRUE(capture.Contains("StereoRenderTexture already allocated."));
    }
    pair.Release();
    // Both eyes went back to the pool, which shows that Release returns the second texture as well
    // as the first.
    EXPECT_EQ(m_Pool->GetFreeCount(), 2u);
    EXPECT_FALSE(pair.allocated);
    LogCapture capture;
    pair.Release();
    EXPECT_TRUE(capture.Contains("Can't release a temp StereoRenderTexture that is not allocated."));
    pair.ReleaseIfAllocated();

    eyes.vrUsage = 2;
    StereoRenderTexture single;
    single.Allocate(eyes);
    // The second slot stays empty for this usage. Code that reads eyes[1] directly gets null,
    // whereas GetTexture(1) falls back to the first texture.
    EXPECT_EQ(single.eyes[1], nullptr);
    EXPECT_FALSE(single.IsEmpty());
    EXPECT_EQ(single.GetTexture(0), single.eyes[0]) << "one texture serves both eyes";
    EXPECT_EQ(single.GetTexture(1), single.eyes[0]);
    single.ReleaseIfAllocated();
}

// A texture drawn through the flipped projection holds its top row first, and its texel height
// says so whether the pool makes it now or hands it out again; one drawn with the plain projection
// (no flip flag, or a device whose rows start at the bottom) stays positive either way.
TEST_F(TempRenderTexturePoolTest, TheTexelHeightSaysHowTheRowsAreStoredForNewAndReusedTextures)
{
    // One device and flag combination with the row order it should give. The top row comes first
    // only when the flag is set and the device's rows do not start at the bottom.
    struct Case
    {
        const char* what;
        bool rowsStartAtBottom;
        bool flipFlag;
        bool topRowFirst;
    };
    const Case cases[] = {
        {"rows from the top, flip flag: top row first", false, true, true},
        {"rows from the top, no flip flag: bottom row first", false, false, false},
        {"rows from the bottom, flip flag: bottom row first", true, true, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLavapipeLike, caps);
        caps.uvStartsAtBottom = row.rowsStartAtBottom;
        m_Device->SetCaps(caps);
        RenderTextureDescriptor desc = Desc(96, 48);
        // The flag is set or cleared outright, so no case depends on what Desc puts in the flags.
        if (row.flipFlag)
            desc.flags |= kRTFlagFlipProjectionInTexture;
        else
            desc.flags &= ~kRTFlagFlipProjectionInTexture;
        RenderTexture* made = m_Pool->GetTempBuffer(desc);
        ASSERT_NE(made, nullptr);
        float texelWidth = 0.0f, madeHeight = 0.0f, reusedHeight = 0.0f;
        made->GetTexelSize(texelWidth, madeHeight);
        m_Pool->ReleaseTempBuffer(made);
        RenderTexture* reused = m_Pool->GetTempBuffer(desc);
        ASSERT_EQ(reused, made);
        reused->GetTexelSize(texelWidth, reusedHeight);
        // For a height of 48 the size is 1/48, about 0.0208, and the sign alone carries the row
        // order.
        EXPECT_FLOAT_EQ(madeHeight, row.topRowFirst ? -1.0f / 48.0f : 1.0f / 48.0f) << "a new texture";
        EXPECT_FLOAT_EQ(reusedHeight, madeHeight) << "handed out again";
        m_Pool->ReleaseTempBuffer(reused);
        // Age 0 destroys the waiting texture. The next case may ask for an equal descriptor, and
        // it must get a texture made under its own capabilities, not one left from this case.
        m_Pool->ReleaseUnused(0);
    }
}
