// RenderSkyboxToAmbientProbe on the recording device: the frame it begins only when none is open,
// the six cleared and read-back faces of its 8-bit target (bytes 1 to 3 of each texel, made
// linear in the gamma space), the render state it gives back (targets, matrices, the projection
// flip, back-face mode), the pooled texture it returns, and the cases that give nothing.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Math/Vector3.h"
#include <string>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kProbeSlotClear = 8;
constexpr int32_t kProbeSlotSetUserBackfaceMode = 24;
constexpr int32_t kProbeSlotBeginFrame = 144;
constexpr int32_t kProbeSlotEndFrame = 145;
constexpr int32_t kProbeSlotReadbackImage = 169;

int s_ProbeTestColorSpace = 0;
int ProbeTestColorSpace()
{
    return s_ProbeTestColorSpace;
}

// The recording device with a state that can be lost and read-backs that can fail.
class FailingProbeDevice : public TargetKeepingGfxDevice
{
public:
    bool IsValidState() override
    {
        TargetKeepingGfxDevice::IsValidState();
        return m_Valid;
    }
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels, int32_t format) override
    {
        const bool read = TargetKeepingGfxDevice::ReadbackImage(left, bottom, width, height, outPixels, format);
        return read && m_ReadsLeft-- > 0;
    }
    bool m_Valid = true;
    int32_t m_ReadsLeft = 6;
};

class AmbientProbeFromSkyboxTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        s_ProbeTestColorSpace = 0;
        SetActiveColorSpaceHook(&ProbeTestColorSpace);
        // The 8-bit path: the recording device's read-back pattern is four bytes a texel.
        GpuCapabilities caps = GetGpuCapabilities();
        caps.supportsRenderTextureFormat[kRTFormatColorHalf4] = false;
        m_Device->SetCaps(caps);
        m_Material = Material::CreateMaterial(nullptr, 0);
        Adopt(m_Material);
    }
    void TearDown() override
    {
        SetActiveColorSpaceHook(nullptr);
        RenderTextureTest::TearDown();
    }

    static bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        return std::equal(std::begin(a.m_Data), std::end(a.m_Data), std::begin(b.m_Data));
    }
    static void FillProbe(SphericalHarmonicsL2& probe, float value)
    {
        for (float& coefficient : probe.m_Coefficients)
            coefficient = value;
    }

    Material* m_Material = nullptr;
};
} // namespace

TEST_F(AmbientProbeFromSkyboxTest, EveryFaceIsClearedAndReadBackAndTheStateGivenBack)
{
    RenderTexture* previous = MakeRenderTexture(Desc(32, 32));
    RenderTexture::SetActive(previous);
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.5f, 5.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    // A flip the caller set itself, which binding its target again would not bring back.
    m_Device->SetInvertProjectionMatrix(true);
    m_Device->GetTrace().Clear();

    SphericalHarmonicsL2 probe;
    FillProbe(probe, 7.0f);
    ASSERT_TRUE(RenderSkyboxToAmbientProbe(m_Material, probe));

    const GfxCallTrace& trace = m_Device->GetTrace();
    EXPECT_EQ(trace.CountCalls(kProbeSlotBeginFrame), 1) << "no frame was open";
    EXPECT_EQ(trace.CountCalls(kProbeSlotEndFrame), 1);
    EXPECT_EQ(trace.CountCalls(kProbeSlotClear), 6);
    EXPECT_EQ(trace.CountCalls(kProbeSlotReadbackImage), 6);
    const TracedGfxCall* read = trace.FindLastCall(kProbeSlotReadbackImage);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->arguments.substr(0, 14), "0, 0, 64, 64, ") << read->arguments;
    // The sky's triangles face its centre: the back-face mode is never inverted for them.
    for (const TracedGfxCall& call : trace.GetCalls())
    {
        if (call.slot == kProbeSlotSetUserBackfaceMode)
        {
            EXPECT_EQ(call.arguments, "false");
        }
    }

    // The previous target, matrices and pool state are back.
    EXPECT_EQ(RenderTexture::GetActive(0), previous);
    EXPECT_TRUE(SameMatrix(m_Device->GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(m_Device->GetProjectionMatrix(), projection));
    EXPECT_TRUE(m_Device->GetInvertProjectionMatrix());
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    EXPECT_EQ(GetTempRenderTexturePool()->GetFreeCount(), 1u);

    // Every texel reads bytes 0x11, 0x22, 0x33, 0xFF: colour (0x22, 0x33, 0xFF) / 255, made linear
    // in the gamma space, in the constant terms only.
    const float expected[3] = {GammaToLinearSpace(34.0f / 255.0f), GammaToLinearSpace(51.0f / 255.0f), 1.0f};
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(probe.GetChannel(channel)[0], expected[channel], 2e-5f);
        for (int32_t k = 1; k < SphericalHarmonicsL2::kCoefficientsPerChannel; ++k)
            EXPECT_NEAR(probe.GetChannel(channel)[k], 0.0f, 2e-5f);
    }
}

TEST_F(AmbientProbeFromSkyboxTest, AnOpenFrameIsUsedAndLeftOpen)
{
    m_Device->SetInsideFrame(true);
    m_Device->GetTrace().Clear();
    SphericalHarmonicsL2 probe;
    EXPECT_TRUE(RenderSkyboxToAmbientProbe(m_Material, probe));
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kProbeSlotBeginFrame), 0);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kProbeSlotEndFrame), 0);
    m_Device->SetInsideFrame(false);
}

TEST_F(AmbientProbeFromSkyboxTest, WithoutAMaterialOrATemporaryTextureTheProbeIsZero)
{
    SphericalHarmonicsL2 probe;
    FillProbe(probe, 7.0f);
    m_Device->GetTrace().Clear();
    EXPECT_FALSE(RenderSkyboxToAmbientProbe(nullptr, probe));
    for (const float coefficient : probe.m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kProbeSlotBeginFrame), 0);

    // A size the device cannot make: the pool hands out nothing, and the frame begun is ended.
    GpuCapabilities caps = GetGpuCapabilities();
    caps.supportsRenderTextureFormat[kRTFormatColor8888] = false;
    m_Device->SetCaps(caps);
    FillProbe(probe, 7.0f);
    LogCapture log;
    EXPECT_FALSE(RenderSkyboxToAmbientProbe(m_Material, probe));
    for (const float coefficient : probe.m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kProbeSlotBeginFrame), m_Device->GetTrace().CountCalls(kProbeSlotEndFrame));
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kProbeSlotReadbackImage), 0);
}

TEST_F(AmbientProbeFromSkyboxTest, ALostDeviceOrAFailedReadBackGivesNothingAndEndsWhatWasBegun)
{
    struct Case
    {
        const char* name;
        bool valid;
        int32_t readsThatSucceed;
        int32_t expectedReads;
    };
    // Five faces are not a probe: without the sixth the light would lean to one side.
    const Case cases[] = {{"lost device", false, 6, 0}, {"sixth read-back fails", true, 5, 6}, {"first read-back fails", true, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FailingProbeDevice device;
        device.SetCaps(GetGpuCapabilities());
        device.m_Valid = c.valid;
        device.m_ReadsLeft = c.readsThatSucceed;
        SetGfxDevice(&device);
        SphericalHarmonicsL2 probe;
        FillProbe(probe, 7.0f);
        EXPECT_FALSE(RenderSkyboxToAmbientProbe(m_Material, probe));
        for (const float coefficient : probe.m_Coefficients)
            EXPECT_EQ(coefficient, 0.0f);
        const GfxCallTrace& trace = device.GetTrace();
        EXPECT_EQ(trace.CountCalls(kProbeSlotBeginFrame), 1);
        EXPECT_EQ(trace.CountCalls(kProbeSlotEndFrame), 1);
        EXPECT_EQ(trace.CountCalls(kProbeSlotReadbackImage), c.expectedReads);
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
        if (c.valid)
        {
            EXPECT_EQ(trace.FindLastCall(kProbeSlotSetUserBackfaceMode)->arguments, "false");
        }
        GetTempRenderTexturePool()->DestroyAll();
        SetGfxDevice(m_Device);
    }
}
