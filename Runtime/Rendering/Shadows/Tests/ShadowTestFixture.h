#pragma once
// The shadow tests' surroundings: the tracing device with a capability preset and the temporary
// pool (the render-texture fixture), and a quality settings manager of the test's own in the
// global manager table, reset to its presets, that the test sets the shadow values of.
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

class ShadowTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_Quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        m_Quality->Reset();
        m_PreviousQuality = GetGlobalManagerTable().instances[kGlobalManagerQualitySettings];
        GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = m_Quality;
    }
    void TearDown() override
    {
        GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = m_PreviousQuality;
        DestroyObjectInstance(m_Quality);
        RenderTextureTest::TearDown();
    }

    /// The current level's shadows and shadow distance.
    void SetQualityShadows(int32_t shadows, float distance)
    {
        m_Quality->SetShadows(shadows);
        m_Quality->SetShadowDistance(distance);
    }

    QualitySettings* m_Quality = nullptr;
    GameManager* m_PreviousQuality = nullptr;
};
