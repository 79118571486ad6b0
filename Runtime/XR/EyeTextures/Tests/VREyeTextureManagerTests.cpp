/*
 * Drives the eye texture manager against a tracing device and checks what it decides and what it
 * sends to the device. The fixture swaps that device in as both main and executing device, and its
 * helper runs the manager's calls in the order they depend on: parameters, request, creation,
 * frame selection. A test edits the callback block first, and the manager sees the edit when the
 * block is handed to it again. Results are read from texture names, sizes and descriptors, or from
 * the arguments traced for one numbered device call. The rectangle fitting is a static function
 * and is tested without a device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"

namespace
{
constexpr int32_t kEyeTestCopyRegionSlot = 139;

// The manager on the tracing device with llvmpipe's capabilities; the textures are released and
// the manager destroyed at the end of each test.
class VREyeTextureManagerTest : public ::testing::Test
{
protected:
    // Classes are registered before anything creates a texture, and both device pointers are saved
    // so that TearDown can put them back. The block starts as a per-eye device with one set of
    // 1512 x 1680, and a test changes just the fields it is about.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        Texture::InitializeClass();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device.SetCaps(caps);
        m_Block.supportedLayouts = 1;
        m_Block.eyeTextureWidth = 1512;
        m_Block.eyeTextureHeight = 1680;
        m_Block.eyeTextureSetCount = 1;
    }
    // The textures are released while the tracing device is still installed; restoring the
    // previous device first would send their destruction to a device that did not make them. A
    // test that has already released its textures loses nothing, since a second release finds no
    // pointers.
    void TearDown() override
    {
        m_Manager.ReleaseTextures();
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }
    // SetRequest must come before CreateTextures, which reads the stored request, and
    // GetEyeTexture returns null until SelectFrameSet has chosen a set. The frame set is selected
    // even when creation failed, so the returned flag is the one sign of success.
    bool Create(int32_t requestedLayout, float scale = 1.0f, int32_t samples = 1)
    {
        m_Manager.SetParameters(requestedLayout, false, samples);
        m_Manager.SetRequest(m_Block);
        const bool created = m_Manager.CreateTextures(scale);
        m_Manager.SelectFrameSet(0);
        return created;
    }
    // A null texture becomes a readable string, so a comparison fails with a message instead of
    // crashing the test run.
    static std::string NameOf(const RenderTexture* texture)
    {
        return texture != nullptr ? std::string(texture->GetName()) : std::string("(none)");
    }

    // Members are destroyed in reverse order, so the manager declared last goes before the device
    // it worked with.
    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    VRDeviceCallbacks m_Block = {};
    VREyeTextureManager m_Manager;
};
} // namespace

// Layouts are bit masks. 3 & 2 leaves 2. 3 & 4 leaves nothing, and as 3 contains bit 1 the answer
// is 1. 6 & 1 leaves nothing either, but 6 lacks bit 1, so the whole mask 6 comes back.
TEST_F(VREyeTextureManagerTest, TheEffectiveLayoutIsWhatBothSidesShareElsePerEye)
{
    struct Row
    {
        int32_t supported;
        int32_t requested;
        int32_t effective;
    };
    const Row rows[] = {
        {3, 2, 2}, // shared
        {3, 4, 1}, // nothing shared: per-eye, which the device supports
        {6, 1, 6}, // nothing shared and no per-eye: the supported set itself
        {0, 1, 0}, // a device that supports nothing
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.supported << " & " << row.requested);
        m_Block.supportedLayouts = row.supported;
        m_Manager.SetParameters(row.requested, false, 1);
        m_Manager.SetRequest(m_Block);
        EXPECT_EQ(m_Manager.GetEffectiveLayout(), row.effective);
    }
}

// With rounding, (1512 + 127) / 128 is 12 in integer division, so one eye is 12 * 128 = 1536 wide
// and the texture 3072. With the flag the width stays 1512 and the texture is 3024. Both eyes
// share the one texture, so asking for eye 1 gives the same pointer.
TEST_F(VREyeTextureManagerTest, DoubleWideEyeWidthsRoundUpToMultiplesOf128UnlessTheDeviceSaysNot)
{
    m_Block.supportedLayouts = 2;
    ASSERT_TRUE(Create(2));
    ASSERT_EQ(m_Manager.GetCurrentLayout(), 2);
    RenderTexture* texture = m_Manager.GetEyeTexture(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(NameOf(texture), "RTDeviceEyeTextureDoubleWide0");
    EXPECT_EQ(texture->GetWidth(), 3072); // 1536 a side
    EXPECT_EQ(texture->GetHeight(), 1680);
    EXPECT_EQ(m_Manager.GetEyeTexture(1), texture);
    // A release is needed before creating again: creation empties the list of device sets without
    // destroying the textures it points to.
    m_Manager.ReleaseTextures();

    m_Block.eyeTextureRequestFlags = kVREyeTextureNoDoubleWideRounding;
    ASSERT_TRUE(Create(2));
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetWidth(), 3024);
}

// Supported and requested layout are both 1, the scale is 1 and no flag asks for separate
// textures, so the manager makes device textures alone. The current device set is then null, which
// is what makes the copy return at once.
TEST_F(VREyeTextureManagerTest, PerEyeDeviceTexturesAreRenderedIntoDirectlyWhenTheLayoutsAgree)
{
    ASSERT_TRUE(Create(1));
    EXPECT_FALSE(m_Manager.UsesSeparateDeviceTextures());
    EXPECT_EQ(NameOf(m_Manager.GetEyeTexture(0)), "RTDeviceEyeTextureLeft0");
    EXPECT_EQ(NameOf(m_Manager.GetEyeTexture(1)), "RTDeviceEyeTextureRight0");
    EXPECT_EQ(m_Manager.GetEyeTexture(1)->GetWidth(), 1512);
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetVRUsage(), 1);
    // Rendering straight into the device textures: nothing to copy at the end of the frame.
    m_Manager.CopyToDeviceTextures();
    EXPECT_EQ(m_Device.GetTrace().CountCalls(kEyeTestCopyRegionSlot), 0);
}

// 3 & 4 is 0, so the device side falls back to per-eye while the engine side keeps the requested
// array. The differing layouts force two kinds of texture: one two-slice engine array and a left
// and right device texture.
TEST_F(VREyeTextureManagerTest, AnArrayRequestOnAPerEyeDeviceRendersIntoAnEngineArrayCopiedSliceBySlice)
{
    m_Block.supportedLayouts = 3;
    ASSERT_TRUE(Create(4));
    EXPECT_TRUE(m_Manager.UsesSeparateDeviceTextures());
    RenderTexture* engine = m_Manager.GetEyeTexture(0);
    EXPECT_EQ(NameOf(engine), "RTQueltEyeTextureArray0");
    EXPECT_EQ(engine->GetDimension(), kRTDimension2DArray);
    EXPECT_EQ(engine->GetDescriptor().volumeDepth, 2);
    ASSERT_NE(m_Manager.GetCurrentDeviceSet(), nullptr);
    const VREyeTextureSet& device = *m_Manager.GetCurrentDeviceSet();
    EXPECT_EQ(device.layout, 1);
    EXPECT_EQ(NameOf(device.textures[0]), "RTDeviceEyeTextureLeft0");
    EXPECT_EQ(NameOf(device.textures[1]), "RTDeviceEyeTextureRight0");
    // Device textures that only receive copies need no depth buffer.
    EXPECT_EQ(device.textures[0]->GetDescriptor().depthFormat, 0);
    EXPECT_EQ(engine->GetDescriptor().depthFormat, 2);

    // Drops what creation and clearing recorded, so the trace holds the calls of the copy alone.
    m_Device.GetTrace().Clear();
    m_Manager.CopyToDeviceTextures();
    const std::vector<std::string> copies = m_Device.GetTrace().ArgumentsOf(kEyeTestCopyRegionSlot);
    ASSERT_EQ(copies.size(), 2u);
    // Slice 0 into the left texture, slice 1 into the right one, whole.
    EXPECT_NE(copies[0].find(", 0, 0, 1, 0, 0, 1512, 1680, "), std::string::npos) << copies[0];
    // The two searched texts differ in their first number, the source slice. Neither side is
    // double-wide and the sizes match, so the copy goes eye by eye without scaling.
    EXPECT_NE(copies[1].find(", 1, 0, 1, 0, 0, 1512, 1680, "), std::string::npos) << copies[1];
}

// The layouts agree here, yet the scale of 1.5 together with the unscaled flag still forces
// separate textures. The engine array becomes 1512 * 1.5 = 2268 by 1680 * 1.5 = 2520, while the
// device array is sized with a scale of 1.
TEST_F(VREyeTextureManagerTest, UnscaledDeviceTexturesKeepTheirSizeWhileTheEngineSetScales)
{
    m_Block.supportedLayouts = 4;
    m_Block.eyeTextureRequestFlags = kVREyeTextureDeviceUnscaled;
    ASSERT_TRUE(Create(4, 1.5f));
    ASSERT_TRUE(m_Manager.UsesSeparateDeviceTextures());
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetWidth(), 2268);
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetHeight(), 2520);
    ASSERT_NE(m_Manager.GetCurrentDeviceSet(), nullptr);
    EXPECT_EQ(m_Manager.GetCurrentDeviceSet()->textures[0]->GetWidth(), 1512);
    EXPECT_EQ(m_Manager.GetCurrentDeviceSet()->textures[0]->GetHeight(), 1680);
}

// A scale of 20 is held to 10, so 16 pixels become 160. A scale of 0.001 is raised to 0.01, so
// 1000 pixels become 10.
TEST_F(VREyeTextureManagerTest, TheScaleIsClampedToTheRangeTexturesAreMadeIn)
{
    m_Block.eyeTextureWidth = 16;
    m_Block.eyeTextureHeight = 16;
    ASSERT_TRUE(Create(1, 20.0f));
    EXPECT_FLOAT_EQ(m_Manager.GetScale(), 10.0f);
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetWidth(), 160);
    m_Manager.ReleaseTextures();
    // The lower limit needs a larger base size: 16 * 0.01 is 0.16, which rounds to 0 pixels, and
    // creation would then fail.
    m_Block.eyeTextureWidth = 1000;
    m_Block.eyeTextureHeight = 1000;
    ASSERT_TRUE(Create(1, 0.001f));
    EXPECT_FLOAT_EQ(m_Manager.GetScale(), 0.01f);
    EXPECT_EQ(m_Manager.GetEyeTexture(0)->GetWidth(), 10);
}

// Codes 0 and 1 share one format. The unknown codes 7 and -1 lie beyond either end of the table,
// so the binary search runs out on both sides and must still give format 2 along with the report.
TEST_F(VREyeTextureManagerTest, DepthCodesMapThroughTheTableAndAnUnknownCodeIsReported)
{
    struct Row
    {
        int32_t code;
        int32_t format;
        bool reported;
    };
    const Row rows[] = {{0, 2, false}, {1, 2, false}, {2, 1, false}, {3, 0, false}, {7, 2, true}, {-1, 2, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.code);
        m_Block.eyeTextureDepthCode = row.code;
        m_Manager.SetRequest(m_Block);
        // A new capture for each row keeps a message from an earlier row out of this row's result.
        // It starts after SetRequest because the code is looked up, and reported, in
        // GetDepthFormat.
        LogCapture log;
        EXPECT_EQ(m_Manager.GetDepthFormat(), row.format);
        EXPECT_EQ(log.Contains("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer."),
            row.reported);
    }
}

// The set is the frame counter modulo the number of sets. With three sets, frames 0 to 3 use sets
// 0, 1, 2 and 0 again, visible in the number that ends each name.
TEST_F(VREyeTextureManagerTest, DeviceSetsTakeTurnsFrameByFrame)
{
    m_Block.eyeTextureWidth = 32;
    m_Block.eyeTextureHeight = 32;
    m_Block.eyeTextureSetCount = 3;
    ASSERT_TRUE(Create(1));
    std::vector<std::string> names;
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        m_Manager.SelectFrameSet(frame);
        names.push_back(NameOf(m_Manager.GetEyeTexture(1)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"RTDeviceEyeTextureRight0", "RTDeviceEyeTextureRight1",
                         "RTDeviceEyeTextureRight2", "RTDeviceEyeTextureRight0"}));
}

// Requests outside the valid range are either held to a limit or make creation return false. A set
// count of 100000 is held to the manager's maximum, and the colour format 9999 is replaced with 0.
TEST_F(VREyeTextureManagerTest, AHostileRequestIsHeldToWhatCanBeMade)
{
    // Device code answers what it likes: a huge set count, a colour format outside the table,
    // sizes that are negative or too large.
    m_Block.eyeTextureWidth = 32;
    m_Block.eyeTextureHeight = 32;
    m_Block.eyeTextureSetCount = 100000;
    m_Block.eyeTextureColorFormat = 9999;
    ASSERT_TRUE(Create(1));
    EXPECT_EQ(static_cast<int32_t>(m_Manager.GetDeviceSets().size()), VREyeTextureManager::kMaxDeviceSets);
    EXPECT_EQ(m_Manager.GetRequest().colorFormat, 0);
    m_Manager.ReleaseTextures();

    m_Block.eyeTextureSetCount = 1;
    // A negative width is stored as 0. The manager still puts a small placeholder texture in the
    // set and then reports failure, so a release is due after a failed creation as well.
    m_Block.eyeTextureWidth = -5;
    EXPECT_FALSE(Create(1));
    m_Manager.ReleaseTextures();
    // The scaled width saturates at 2147483647, and rounding it up to a multiple of 128 is held
    // there too. Doubling that for two eyes no longer fits 32 bits, so the width is passed on as 0
    // and creation is refused.
    m_Block.eyeTextureWidth = 2147483647;
    m_Block.eyeTextureHeight = 2147483647;
    m_Block.supportedLayouts = 2;
    EXPECT_FALSE(Create(2, 10.0f));
}

// The description comes from the parameters and the request alone; no texture is created. It
// follows the requested layout, and its antiAliasing stays 1 although 4 samples were asked for.
TEST_F(VREyeTextureManagerTest, TheEyeTextureDescriptionFollowsTheRequestedLayout)
{
    m_Block.supportedLayouts = 7;
    m_Manager.SetParameters(4, true, 4);
    m_Manager.SetRequest(m_Block);
    const RenderTextureDescriptor array = m_Manager.GetEyeTextureDesc();
    EXPECT_EQ(array.width, 1512);
    EXPECT_EQ(array.volumeDepth, 2);
    EXPECT_EQ(array.dimension, kRTDimension2DArray);
    EXPECT_EQ(array.vrUsage, 2);
    EXPECT_EQ(array.antiAliasing, 1);
    EXPECT_EQ(array.flags, kRTFlagEyeTexture | kRTFlagFlipProjectionInTexture | kRTFlagSRGB);

    // The flipped flag takes the projection flip bit away, and turning linear colour off takes the
    // sRGB bit away, which leaves the eye texture bit alone. The width is 1536 * 2 = 3072.
    m_Block.eyeTextureRequestFlags = kVREyeTextureFlipped;
    m_Manager.SetParameters(2, false, 1);
    m_Manager.SetRequest(m_Block);
    const RenderTextureDescriptor doubleWide = m_Manager.GetEyeTextureDesc();
    EXPECT_EQ(doubleWide.width, 3072);
    EXPECT_EQ(doubleWide.vrUsage, 2);
    EXPECT_EQ(doubleWide.flags, uint32_t(kRTFlagEyeTexture));
}

// Layouts 3 and 4 share nothing, so engine and device textures both exist and one call releases
// the two kinds. The second call returns false because the first one nulled the pointers, which
// shows that no texture is destroyed twice.
TEST_F(VREyeTextureManagerTest, ReleaseDestroysEveryTextureOnce)
{
    m_Block.supportedLayouts = 3;
    ASSERT_TRUE(Create(4));
    EXPECT_TRUE(m_Manager.ReleaseTextures());
    EXPECT_EQ(m_Manager.GetEyeTexture(0), nullptr);
    EXPECT_FALSE(m_Manager.ReleaseTextures());
}

// The ratio is the source aspect divided by the destination aspect. For 200 x 100 into 100 x 100
// it is 2: mode 1 halves the destination height to 50 and centres it at y = 25, while mode 0
// halves the source width to 100 and centres it at x = 50. The other rectangle must stay
// untouched, so both are compared.
TEST(VREyeTextureFit, AspectsAreFittedByShrinkingOneSideAboutItsCentre)
{
    struct Row
    {
        int32_t mode;
        Rectf source;
        Rectf destination;
        Rectf fittedSource;
        Rectf fittedDestination;
    };
    const Row rows[] = {
        // A 2:1 source into a 1:1 window half: mode 1 letterboxes the destination...
        {1, {0, 0, 200, 100}, {0, 0, 100, 100}, {0, 0, 200, 100}, {0, 25, 100, 50}},
        // ...any other mode crops the source.
        {0, {0, 0, 200, 100}, {0, 0, 100, 100}, {50, 0, 100, 100}, {0, 0, 100, 100}},
        // A 1:2 source: mode 1 narrows the destination, the other mode shortens the source.
        {1, {0, 0, 100, 200}, {0, 0, 100, 100}, {0, 0, 100, 200}, {25, 0, 50, 100}},
        {0, {0, 0, 100, 200}, {0, 0, 100, 100}, {0, 50, 100, 100}, {0, 0, 100, 100}},
        // Equal aspects and degenerate rects are left alone.
        {1, {0, 0, 50, 50}, {10, 10, 100, 100}, {0, 0, 50, 50}, {10, 10, 100, 100}},
        {0, {0, 0, 50, 0}, {0, 0, 100, 100}, {0, 0, 50, 0}, {0, 0, 100, 100}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << " source " << row.source.width << "x" << row.source.height);
        // FitRects changes its arguments in place, so it gets copies and the row keeps its input.
        Rectf source = row.source;
        Rectf destination = row.destination;
        VREyeTextureManager::FitRects(row.mode, source, destination);
        const Rectf* got[2] = {&source, &destination};
        const Rectf* want[2] = {&row.fittedSource, &row.fittedDestination};
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_FLOAT_EQ(got[i]->x, want[i]->x);
            EXPECT_FLOAT_EQ(got[i]->y, want[i]->y);
            EXPECT_FLOAT_EQ(got[i]->width, want[i]->width);
            EXPECT_FLOAT_EQ(got[i]->height, want[i]->height);
        }
    }
}

namespace
{
constexpr int32_t kEyeTestClearSlot = 8;
constexpr int32_t kEyeTestSetViewportSlot = 49;

// A window of 800 x 400: each half is square like the 400 x 400 eye textures, while the whole
// window is twice as wide as it is high. Fitting therefore changes nothing in the split view but
// does in the views of one eye.
class VREyeTestWindow : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 400; }
};
} // namespace

// Checks the view modes by the viewports they set, since no picture is drawn without the shaders.
// The window services point to a local object, so they are withdrawn before the test returns.
TEST_F(VREyeTextureManagerTest, TheDeviceViewDrawsEachEyeIntoItsHalfOfTheWindow)
{
    VREyeTestWindow window;
    SetFrameScreenServices(&window);
    m_Block.eyeTextureWidth = 400;
    m_Block.eyeTextureHeight = 400;
    ASSERT_TRUE(Create(1));
    struct Row
    {
        int32_t viewMode;
        std::vector<std::string> viewports;
    };
    // Making the window the target sets the whole window first; each draw then narrows it.
    const Row rows[] = {
        {3, {"{0 0 800 400}", "{0 0 400 400}", "{0 0 800 400}", "{400 0 400 400}"}}, // each eye in its half
        {1, {"{0 0 800 400}", "{200 0 400 400}"}}, // the left eye, fitted into the whole window
        {5, {"{0 0 800 400}", "{200 0 400 400}"}}, // any other mode: the right eye
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.viewMode);
        // The view mode and fit are read from the block passed to DrawEyesToWindow, not from the
        // stored request, so no SetRequest is needed between rows.
        m_Block.deviceViewMode = row.viewMode;
        m_Block.deviceViewFit = 1;
        m_Device.GetTrace().Clear();
        LogCapture log; // the blit shader is not loaded here: each draw stops at its material
        m_Manager.DrawEyesToWindow(m_Block, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1));
        EXPECT_EQ(m_Device.GetTrace().ArgumentsOf(kEyeTestSetViewportSlot), row.viewports);
        EXPECT_EQ(m_Device.GetTrace().CountCalls(kEyeTestClearSlot), 0) << "the eyes are drawn over the window";
    }
    // The lens-distortion view: the window is cleared black, the meshes are built from the
    // device's grid (none here: 40 x 40 points of zeros), and without the built-in shader no eye is
    // drawn.
    m_Block.deviceViewMode = 4;
    m_Device.GetTrace().Clear();
    m_Manager.DrawEyesToWindow(m_Block, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1));
    const std::vector<std::string> clears = m_Device.GetTrace().ArgumentsOf(kEyeTestClearSlot);
    // (No ASSERT: the window services must be withdrawn below whatever happens.)
    EXPECT_EQ(clears.size(), 1u);
    // EXPECT_EQ carries on after a failure, so an empty list has to be caught here before its
    // first element is read.
    if (!clears.empty())
    {
        // The first argument holds the colour, depth and stencil flags together.
        EXPECT_EQ(clears[0].substr(0, 2), "7,") << clears[0];
    }
    // The one viewport comes from making the window the target. The distortion draw has no
    // material and returns before it sets a viewport of its own.
    EXPECT_EQ(m_Device.GetTrace().ArgumentsOf(kEyeTestSetViewportSlot), (std::vector<std::string>{"{0 0 800 400}"}));
    // The meshes are built even though no shader was found: building them does not depend on the
    // material.
    EXPECT_NE(m_Manager.GetDistortionRenderer().GetMesh(0), nullptr);
    // The meshes' device buffers go with the textures, while the device is there to free them.
    m_Manager.ReleaseTextures();
    EXPECT_EQ(m_Manager.GetDistortionRenderer().GetMesh(0), nullptr);
    EXPECT_EQ(m_Manager.GetDistortionRenderer().GetMesh(1), nullptr);
    // The window object lives on this test's stack, so the global pointer to it must not outlast
    // the test.
    SetFrameScreenServices(nullptr);
}
