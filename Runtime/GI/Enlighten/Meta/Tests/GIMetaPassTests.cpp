// The Meta-pass render on the recording device: every device state it changes comes back as it
// was (inside a frame or not), the read-back reaches the caller as R, G, B, A, the shader globals
// it leaves, and the device check both renders make.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
// Call numbers the trace is queried with. They have to match the numbering of the recording
// device, or the counts below would be of other calls.
constexpr int32_t kSlotClear = 8;
constexpr int32_t kSlotSetWireframe = 26;
constexpr int32_t kSlotBeginFrame = 144;
constexpr int32_t kSlotEndFrame = 145;
constexpr int32_t kSlotReadbackImage = 169;

// The colour space hook is a plain function pointer without user data, so the answer a test wants
// goes through this global.
int g_MetaTestColorSpace = 0;
int MetaTestColorSpace()
{
    return g_MetaTestColorSpace;
}

/// What the render may change and must give back.
struct DeviceState
{
    // The viewport is four integers and is compared member by member below.
    RectInt viewport;
    bool sRGBWrite = false;
    bool wireframe = false;
    bool invertProjection = false;
    bool insideFrame = false;
    Matrix4x4f world, view, projection;
    RenderTexture* active = nullptr;

    // Takes every value by query, so a snapshot changes nothing on the device. The active target
    // is the one member asked of RenderTexture instead of the device.
    static DeviceState Of(GfxDevice& device)
    {
        DeviceState state;
        state.viewport = device.GetViewport();
        state.sRGBWrite = device.GetSRGBWrite();
        state.wireframe = device.GetWireframe();
        state.invertProjection = device.GetInvertProjectionMatrix();
        state.insideFrame = device.IsInsideFrame();
        state.world = device.GetWorldMatrix();
        state.view = device.GetViewMatrix();
        state.projection = device.GetProjectionMatrix();
        state.active = RenderTexture::GetActive();
        return state;
    }
};

// Compares one member per line so that a failure names the state that was not put back.
void ExpectSameState(const DeviceState& before, const DeviceState& after)
{
    EXPECT_EQ(after.viewport.x, before.viewport.x);
    EXPECT_EQ(after.viewport.y, before.viewport.y);
    EXPECT_EQ(after.viewport.width, before.viewport.width);
    EXPECT_EQ(after.viewport.height, before.viewport.height);
    EXPECT_EQ(after.sRGBWrite, before.sRGBWrite);
    EXPECT_EQ(after.wireframe, before.wireframe);
    EXPECT_EQ(after.invertProjection, before.invertProjection);
    EXPECT_EQ(after.insideFrame, before.insideFrame);
    // Matrices are compared as bytes: the restore must be bit-exact, and even 0 against -0 would
    // fail.
    EXPECT_EQ(std::memcmp(after.world.m_Data, before.world.m_Data, sizeof(before.world.m_Data)), 0);
    EXPECT_EQ(std::memcmp(after.view.m_Data, before.view.m_Data, sizeof(before.view.m_Data)), 0);
    EXPECT_EQ(std::memcmp(after.projection.m_Data, before.projection.m_Data, sizeof(before.projection.m_Data)), 0);
    EXPECT_EQ(after.active, before.active);
}

class GIMetaPassTest : public RenderTextureTest
{
protected:
    // The base set-up runs first and the base tear-down last, so the hook and the settings come
    // and go while the base fixture is up. The colour space is reset to 0 because the global
    // outlives each test.
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        g_MetaTestColorSpace = 0;
        SetActiveColorSpaceHook(&MetaTestColorSpace);
    }
    void TearDown() override
    {
        if (m_Settings != nullptr)
        {
            // The table entry is emptied before the object is destroyed, so the table does not
            // keep a pointer to a dead object.
            SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
            DestroyObjectInstance(m_Settings);
        }
        SetActiveColorSpaceHook(nullptr);
        RenderTextureTest::TearDown();
    }
    // Creates the settings on first use and registers them as the global manager. A test that does
    // not call this runs without settings from the fixture.
    LightmapSettings& Settings()
    {
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
            m_Settings->Reset();
            FillGlobalManagerTableTypes();
            EXPECT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Settings));
        }
        return *m_Settings;
    }
    /// A global float of the shader state, or -1 when it is not set.
    static float GlobalFloat(const char* name)
    {
        // None of the expected values is -1, so a global that was not set fails the comparison.
        const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
        const int32_t index = sheet.Find(kShaderParamFloat, PropertyNameToId(name));
        return index >= 0 ? sheet.GetFloatAt(index) : -1.0f;
    }
    // The vector counterpart: a missing vector answers -1 in all four components and cannot pass
    // for the zero vector the test expects.
    static Vector4f GlobalVector(const char* name)
    {
        const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
        const int32_t index = sheet.Find(kShaderParamVector, PropertyNameToId(name));
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
    }

    LightmapSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GIMetaPassTest, TheDeviceStateComesBackInsideAFrameAndOutsideOne)
{
    GfxDevice& device = *m_Device;
    // The state is chosen to differ from what a 16 x 16 render would leave: an offset viewport of
    // 50 x 60, an inverted projection and moved matrices. A pass that put back defaults instead of
    // the saved values would be noticed.
    device.SetViewport(RectInt(3, 4, 50, 60));
    device.SetSRGBWrite(false);
    device.SetWireframe(false);
    device.SetInvertProjectionMatrix(true);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = 5.0f;
    device.SetViewMatrix(view);
    device.SetWorldMatrix(view);

    // No renderers are needed: with an empty list the pass still changes the state, clears and
    // reads back.
    const dynamic_array<GIRendererRecord> none(kMemTempAlloc);
    for (bool insideFrame : {false, true})
    {
        SCOPED_TRACE(insideFrame ? "inside a frame" : "outside a frame");
        device.SetInsideFrame(insideFrame);
        // Cleared in each round so that the counts below cover just the two renders that follow.
        m_Device->GetTrace().Clear();
        // Taken after the frame flag is set, so the flag is part of what must come back.
        const DeviceState before = DeviceState::Of(device);
        std::vector<uint8_t> albedo(16 * 16 * 4);
        // An emission texel takes 8 bytes, four half floats, against 4 bytes for albedo: 2048
        // bytes here and 1024 above.
        std::vector<uint8_t> emission(16 * 16 * 8);
        EXPECT_TRUE(RenderGIAlbedo(16, 16, none, albedo.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
        EXPECT_TRUE(RenderGIEmission(16, 16, none, emission.data(), 0, 0, kGIMetaRealtimeEmission, false, nullptr));
        ExpectSameState(before, DeviceState::Of(device));

        const GfxCallTrace& trace = m_Device->GetTrace();
        // Outside a frame each of the two renders begins and ends its own, giving 2 and 2. Inside
        // one they must use the frame that is open, giving 0 and 0.
        EXPECT_EQ(trace.CountCalls(kSlotBeginFrame), insideFrame ? 0 : 2) << "a frame is begun only outside one";
        EXPECT_EQ(trace.CountCalls(kSlotEndFrame), insideFrame ? 0 : 2);
        // One read-back and one clear for each render, in a frame or not.
        EXPECT_EQ(trace.CountCalls(kSlotReadbackImage), 2);
        EXPECT_EQ(trace.CountCalls(kSlotClear), 2);
        const std::vector<std::string> wireframe = trace.ArgumentsOf(kSlotSetWireframe);
        // Must stop the test here when it fails: the next line indexes size() - 2, which would
        // wrap round with fewer than two entries.
        ASSERT_GE(wireframe.size(), 2u);
        EXPECT_EQ(wireframe[wireframe.size() - 2], "true") << "the wireframe pass";
        EXPECT_EQ(wireframe.back(), "false") << "then put back";
        // Leaves the device outside a frame for the next round and for the tear-down.
        device.SetInsideFrame(false);
    }
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u) << "the targets went back to the pool";
}

TEST_F(GIMetaPassTest, TheAlbedoReadBackReachesTheCallerAsRGBA)
{
    // The recording device reads back every pixel as the bytes 11 22 33 FF, which an ARGB32
    // read-back means as A 11, R 22, G 33, B FF.
    const dynamic_array<GIRendererRecord> none(kMemTempAlloc);
    // Starts at zero, a value that none of the expected bytes has, so a texel that was not written
    // fails. The 4 x 2 size gives the 8 texels of the loop.
    std::vector<uint8_t> albedo(4 * 2 * 4, 0);
    ASSERT_TRUE(RenderGIAlbedo(4, 2, none, albedo.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    for (size_t texel = 0; texel < 8; ++texel)
    {
        SCOPED_TRACE(texel);
        // Each texel moves its first byte to the end: 11 22 33 FF becomes 22 33 FF 11.
        EXPECT_EQ(albedo[texel * 4 + 0], 0x22);
        EXPECT_EQ(albedo[texel * 4 + 1], 0x33);
        EXPECT_EQ(albedo[texel * 4 + 2], 0xFF);
        EXPECT_EQ(albedo[texel * 4 + 3], 0x11);
    }
    // The conversion alone, in place on a 2 x 1 image: 1 2 3 4 becomes 2 3 4 1, and the second
    // texel is rotated by itself.
    uint8_t argb[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ConvertARGBToRGBA(argb, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 8), (std::vector<uint8_t> {2, 3, 4, 1, 6, 7, 8, 5}));
}

TEST_F(GIMetaPassTest, TheShaderGlobalsFollowTheBoostAndTheColourSpace)
{
    // The inputs of one render followed by the globals expected after it.
    struct Row
    {
        const char* name;
        float albedoBoost;
        int colorSpace;
        float oneOverBoost;
        float linear;
    };
    // The first expected value is 1 / boost, so 2 gives 0.5 and 4 gives 0.25. The second is 1 for
    // colour space 1 alone; both 0 and -1 give 0.
    const Row rows[] = {
        {"boost 2 in linear space", 2.0f, 1, 0.5f, 1.0f},
        {"boost 1 in gamma space", 1.0f, 0, 1.0f, 0.0f},
        {"before the player settings exist", 4.0f, -1, 0.25f, 0.0f},
    };
    const dynamic_array<GIRendererRecord> none(kMemTempAlloc);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Boost and colour space are set before the render, because the render is what turns them
        // into globals.
        Settings().GetGISettings().albedoBoost = row.albedoBoost;
        g_MetaTestColorSpace = row.colorSpace;
        std::vector<uint8_t> albedo(8 * 8 * 4);
        ASSERT_TRUE(RenderGIAlbedo(8, 8, none, albedo.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
        EXPECT_FLOAT_EQ(GlobalFloat("quelt_OneOverOutputBoost"), row.oneOverBoost);
        // The same in each row: this limit depends on neither the boost nor the colour space.
        EXPECT_FLOAT_EQ(GlobalFloat("quelt_MaxOutputValue"), 0.97f);
        EXPECT_FLOAT_EQ(GlobalFloat("quelt_UseLinearSpace"), row.linear);
        EXPECT_EQ(GlobalVector("quelt_MetaVertexControl"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << "left at zero";
        EXPECT_EQ(GlobalVector("quelt_MetaFragmentControl"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

// Uses no fixture, so the test itself remembers the current device and puts it back at the end.
TEST(GIMetaPassDevice, BothRendersRefuseWithoutAGraphicsDevice)
{
    GfxDevice* previous = GetGfxDevice();
    const dynamic_array<GIRendererRecord> none(kMemTempAlloc);
    struct Row
    {
        const char* name;
        // Both renders share this exact signature, which lets one table drive them. A change to
        // the parameters of one stops this from compiling.
        bool (*render)(int32_t, int32_t, const dynamic_array<GIRendererRecord>&, void*, int32_t, int32_t, uint32_t,
            bool, const GIChartMap*);
        uint32_t flags;
    };
    const Row rows[] = {{"albedo", &RenderGIAlbedo, kGIMetaAlbedo}, {"emission", &RenderGIEmission, kGIMetaRealtimeEmission}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // 4 x 4 texels at 8 bytes, enough for the larger emission texel. The pattern 0xAB shows
        // any write.
        std::vector<uint8_t> buffer(4 * 4 * 8, 0xAB);
        for (GfxDeviceRenderer renderer : {kGfxRendererNull})
        {
            // First case: a device exists, but its renderer is the null one.
            TracingGfxDevice nullDevice(renderer);
            SetGfxDevice(&nullDevice);
            LogCapture log;
            EXPECT_FALSE(row.render(4, 4, none, buffer.data(), 0, 0, row.flags, false, nullptr));
            // Both renders log the same text, so the word albedo is expected for emission too, and
            // exactly once for a call.
            EXPECT_EQ(log.CountContaining("Error: Global Illumination requires a graphics device to render albedo."), 1u);
            EXPECT_FALSE(nullDevice.GetTrace().WasCalled(kSlotClear)) << "nothing drawn";
        }
        // Second case: no device at all.
        SetGfxDevice(nullptr);
        LogCapture log;
        EXPECT_FALSE(row.render(4, 4, none, buffer.data(), 0, 0, row.flags, false, nullptr));
        EXPECT_TRUE(log.Contains("Error: Global Illumination requires a graphics device to render albedo."));
        // Checked after both refusals, so it covers the null renderer as well as the missing
        // device.
        for (uint8_t byte : buffer)
            ASSERT_EQ(byte, 0xAB) << "the destination is untouched";
    }
    SetGfxDevice(previous);
}
