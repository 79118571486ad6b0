#pragma once
// The shadow tests' surroundings: the tracing device with a capability preset and the temporary
// pool (the render-texture fixture), and a quality settings manager of the test's own in the
// global manager table, reset to its presets, that the test sets the shadow values of; the camera
// copies and lights the shadow records are made for come from ShadowTestCamera.h,
// the manager installs from ShadowTestManager.h.
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestCamera.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

using ShadowTestQuality = ShadowTestManager<QualitySettings>;

class ShadowTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_QualityInstall.Install(kGlobalManagerQualitySettings);
        m_Quality = m_QualityInstall.Get();
    }
    void TearDown() override
    {
        m_QualityInstall.Uninstall();
        RenderTextureTest::TearDown();
    }

    /// The current level's shadows and shadow distance.
    void SetQualityShadows(int32_t shadows, float distance)
    {
        m_Quality->SetShadows(shadows);
        m_Quality->SetShadowDistance(distance);
    }

    ShadowTestQuality m_QualityInstall;
    QualitySettings* m_Quality = nullptr;
};
