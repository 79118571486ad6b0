/*
 * Runs the environment update with ambient derived from colours, with a skybox projection that
 * fails and with one that succeeds. The update takes no argument and works on whichever
 * RenderSettings is registered as the global manager, so each test registers its settings before
 * the call whose result it checks. Results are read from the stored probe, which a projection
 * replaces, and from the probe in use, which is derived from it or from the ambient colours.
 */
#include <gtest/gtest.h>

#include "Runtime/Rendering/RenderSettings/Tests/RenderSettingsTestSupport.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/RenderSettings/DynamicGI.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
// The coefficients run from 0.25 to 0.51 in steps of 0.01, none zero and no two equal, so a probe
// that was cleared, shifted or partly written cannot pass for this one.
SphericalHarmonicsL2 DynamicGITestProbe()
{
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.m_Coefficients[i] = 0.25f + 0.01f * float(i);
    return probe;
}
} // namespace

TEST_F(RenderSettingsTest, TheEnvironmentUpdateWithoutSkyboxAmbientDerivesTheProbeInUse)
{
    DynamicGI::UpdateEnvironment();  // no render settings: nothing

    // Loaded settings are not applied: the probe in use is derived only by the update.
    RenderSettings* original = Make<RenderSettings>();
    // Setters on the original derive its probe in use at once, which makes it the reference for
    // the loaded copy.
    original->SetAmbientMode(RenderSettings::kAmbientFlat);
    original->SetAmbientSkyColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    SerializedFileFixture fixture;
    fixture.AddObject(*original, 1);
    RenderSettings* loaded = LoadLevel("flat", fixture);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, loaded));
    EXPECT_EQ(loaded->GetAmbientProbeInUse().m_Coefficients[0], 0.0f);
    DynamicGI::UpdateEnvironment();
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(loaded->GetAmbientProbeInUse().m_Coefficients[i], original->GetAmbientProbeInUse().m_Coefficients[i]) << i;
    // Two zero probes would also compare equal above; the red sky must give a positive constant
    // term in red.
    EXPECT_GT(loaded->GetAmbientProbeInUse().m_Coefficients[0], 0.0f);
}

TEST_F(RenderSettingsTest, AFailedSkyboxProjectionKeepsTheStoredProbe)
{
    // The failure comes from the absent pool, so it has to be absent before anything else is set
    // up.
    ASSERT_EQ(GetTempRenderTexturePool(), nullptr) << "no render texture to project into";
    RenderSettings* settings = Make<RenderSettings>();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    settings->SetSkybox(Make<Material>());
    const SphericalHarmonicsL2 stored = DynamicGITestProbe();
    settings->SetAmbientProbe(stored);
    settings->SetAmbientIntensity(0.5f);
    DynamicGI::UpdateEnvironment();
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        EXPECT_EQ(settings->GetAmbientProbe().m_Coefficients[i], stored.m_Coefficients[i]) << i;
        // GammaToLinear(0.5) of it in use.
        EXPECT_NEAR(settings->GetAmbientProbeInUse().m_Coefficients[i], stored.m_Coefficients[i] * 0.21404114f, 1e-6f) << i;
    }
}

TEST_F(RenderSettingsTest, TheEnvironmentUpdateStoresTheProbeProjectedFromTheSkybox)
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    // Eight-bit faces: the tracing device's read-back pattern is a plain colour in them.
    caps.supportsRenderTextureFormat[kRTFormatColorHalf4] = false;
    m_Device.SetCaps(caps);
    CreateTempRenderTexturePool();
    RenderSettings* settings = Make<RenderSettings>();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));
    Material* skybox = Make<Material>();
    settings->SetSkybox(skybox);
    // Seeded with other values, so an update that leaves the stored probe alone fails the
    // comparison below.
    settings->SetAmbientProbe(DynamicGITestProbe());
    SphericalHarmonicsL2 projected;
    // The result is kept and asserted only after the pool is gone: a failing ASSERT returns at
    // once and would skip the clean-up.
    const bool projectedOK = RenderSkyboxToAmbientProbe(skybox, projected);
    DynamicGI::UpdateEnvironment();
    // The pool's textures go with it: left alive, later suites' texture walks would reach them.
    GetTempRenderTexturePool()->DestroyAll();
    DestroyTempRenderTexturePool();
    ASSERT_TRUE(projectedOK);
    EXPECT_GT(projected.m_Coefficients[0], 0.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
    {
        EXPECT_EQ(settings->GetAmbientProbe().m_Coefficients[i], projected.m_Coefficients[i]) << i;
        // Exact equality holds because the ambient intensity is still 1, which stays 1 when made
        // linear.
        EXPECT_EQ(settings->GetAmbientProbeInUse().m_Coefficients[i], projected.m_Coefficients[i]) << i;
    }
}
