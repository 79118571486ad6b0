/*
 * Lets a test collect shadows once and then check what reached the device. The device's overrides
 * append each call's values to public vectors, which nothing here empties, so a second collection
 * in the same test adds to the first one's records. SetUp puts settings objects of its own into
 * the global manager table, so code that looks the managers up by index gets the test's values.
 * TearDown puts the former managers back before it destroys the replacements. Keyword state is
 * global too, so SetUp resets it last, and Keyword reads it afterwards.
 */
#pragma once
// The surroundings of the screen-space shadow tests: a recording device that keeps the clears,
// the immediate-mode quad (corners, texture coordinates) and the target slices it is sent, on
// llvmpipe-like capabilities with the built-in resources loaded; the built-in collector named by
// graphics settings of the test's own, a quality level with all shadows at 40 units, a camera
// (60 degrees, aspect 2, far 50) and a light, all destroyed with the test, the collector's
// material too.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"

struct CollectionTexCoord
{
    int32_t unit;
    Vector3f value;
};

// What the collection sends the device: clears, the quad's corners, texture coordinates and the
// keywords at the end of the quad, and the slices of every target binding.
class CollectionRecordingDevice : public NullGfxDevice
{
public:
    // Notes the flags and colour before forwarding; depth and stencil go to the base device but
    // are not kept.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clears.push_back({clearFlags, color});
        NullGfxDevice::Clear(clearFlags, color, depth, stencil);
    }
    void ImmediateBegin(int32_t primitiveKind, int32_t channelMask) override
    {
        primitives.push_back(primitiveKind);
        NullGfxDevice::ImmediateBegin(primitiveKind, channelMask);
    }
    // Unlike ImmediateBegin and ImmediateEnd, this and ImmediateVertex do not forward to the base
    // device, which therefore sees the start and end of a primitive but none of its corners.
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override { texCoords.push_back({unit, Vector3f(x, y, z)}); }
    void ImmediateVertex(float x, float y, float z) override { vertices.push_back(Vector3f(x, y, z)); }
    void ImmediateEnd() override
    {
        ++quadsEnded;
        NullGfxDevice::ImmediateEnd();
    }
    // Adds one entry for every binding, whatever it is for, so a binding that puts an earlier
    // target back is counted along with the one that the quad is drawn into.
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        NullGfxDevice::SetRenderTargets(setup);
        targetSlices.push_back(setup.depthSlice);
    }
    // Picks one unit's values out of the shared list and keeps the order they were sent in. If
    // four corners each send units 0 and 1, texCoords holds eight entries and TexCoords(1) returns
    // four, the i-th belonging to vertices[i].
    std::vector<Vector3f> TexCoords(int32_t unit) const
    {
        std::vector<Vector3f> values;
        for (const CollectionTexCoord& texCoord : texCoords)
            if (texCoord.unit == unit)
                values.push_back(texCoord.value);
        return values;
    }

    struct RecordedClear
    {
        uint32_t flags;
        ColorRGBAf color;
    };
    std::vector<RecordedClear> clears;
    std::vector<int32_t> primitives;
    std::vector<CollectionTexCoord> texCoords;
    std::vector<Vector3f> vertices;
    std::vector<int32_t> targetSlices;
    int32_t quadsEnded = 0;
};

constexpr float kShadowTestFieldOfView = 60.0f;
constexpr float kShadowTestAspect = 2.0f;
// Lies beyond the shadow distance of 40 set in SetUp, so of the two limits the shadow distance is
// the nearer.
constexpr float kShadowTestFar = 50.0f;

class ScreenSpaceShadowTest : public BlitTestFixture<CollectionRecordingDevice>
{
protected:
    void SetUp() override
    {
        SetUpBlitTest(640, 480);
        // The recording device keeps no viewport: its clears are the device's own.
        GetGpuCapabilities().clearsHonourViewport = true;
        StoredObjectManager& manager = *GetStoredObjectManager();
        const int32_t id =
            manager.GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinScreenSpaceShadowsLocalIdentifier);
        // The dynamic_cast yields null both for a failed load and for an object of another type,
        // so the one assertion below covers both. A failed ASSERT leaves SetUp at once, and gtest
        // then skips the test's body.
        m_Collector = dynamic_cast<Shader*>(manager.LoadObject(id));
        ASSERT_NE(m_Collector, nullptr);
        // Passes are chosen by index, so the loaded shader must have exactly as many as the
        // collecting code counts on.
        ASSERT_EQ(m_Collector->GetParsedForm()->GetActiveSubShader().GetPassCount(), kScreenSpaceShadowsPassCount);

        FillGlobalManagerTableTypes();
        m_Graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        m_Quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        // Reset comes before the setters, since whatever it writes would otherwise replace the
        // values chosen here. The camera below follows the same order.
        m_Quality->Reset();
        m_Quality->SetShadows(2);
        m_Quality->SetShadowDistance(40.0f);
        // The former managers must be read before the table entries are overwritten; TearDown has
        // no other way to find them.
        m_PreviousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        m_PreviousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Graphics);
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, m_Quality);
        // The setting names the shader by instance identifier, not by pointer, so the loaded
        // object must stay alive for as long as the setting is used.
        CollectorSettings().shader.m_InstanceID = m_Collector->GetInstanceID();

        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        m_Camera->SetFieldOfView(kShadowTestFieldOfView);
        m_Camera->SetAspect(kShadowTestAspect);
        m_Camera->SetFar(kShadowTestFar);
        m_LightObject = &CreateGameObjectWithHideFlags("Sun", true, 0, {"Transform", "Light"});
        m_Light = static_cast<Light*>(FindComponentOfType(*m_LightObject, *Light::GetClassTypeRecord()));
        // Comes last so that nothing enabled by an earlier test or by the loading above shows up
        // in Keyword.
        GetGlobalShaderState().GetKeywords().Reset();
    }
    void TearDown() override
    {
        m_XR.Uninstall();
        // There may be no material, for example when the test never collected, hence the null
        // check.
        if (Material* material = GetScreenSpaceShadowMaterial())
            DestroyObjectInstance(material);
        // Follows the destruction because the getter above supplies the pointer to destroy;
        // forgetting it first would leave the material with no one to destroy it.
        ForgetScreenSpaceShadowMaterial();
        DestroyGameObject(*m_LightObject);
        DestroyObjectInstance(m_Camera);
        // The table entries go back before the test's settings are destroyed, so the table never
        // points at a destroyed manager.
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_PreviousGraphics);
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, m_PreviousQuality);
        DestroyObjectInstance(m_Graphics);
        DestroyObjectInstance(m_Quality);
        DestroyObjectInstance(m_Collector);
        TearDownBlitTest({kBlitMaterialCopy});
    }

    // Returns a reference into m_Graphics, so a write through it changes the installed settings
    // directly. Valid only between SetUp's creation of that object and its destruction in
    // TearDown.
    BuiltinShaderSettings& CollectorSettings() { return m_Graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows); }
    // The sides differ, 256 by 128, so a width and height taken the wrong way round would show in
    // the results.
    RenderTexture* TakeShadowMap()
    {
        return GetTempRenderTexturePool()->GetTempBufferWithFlags(256, 128, 1, kRTFormatShadowMap, 0, 0, 0, 1, 0);
    }
    // Reads the camera and the light as they stand at the call, so a test changes m_Camera or
    // m_Light first and then collects.
    RenderTexture* Collect(RenderTexture* shadowMap, int32_t shadowType = kLightShadowsHard, int32_t selector = 0)
    {
        return RenderScreenSpaceShadowMap(*m_Camera, m_Light->GetLightData(), shadowMap, shadowType, selector,
            GetGlobalShaderState(), 32);
    }
    // Gives the state at the moment of asking: after Collect has returned it tells what the
    // collection left enabled, not what was on while the quad was drawn.
    bool Keyword(int32_t index) const { return GetGlobalShaderState().GetKeywords().IsEnabled(index); }

    Shader* m_Collector = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    // Borrowed from the manager table: held only to be put back, and never destroyed here.
    GameManager* m_PreviousGraphics = nullptr;
    GameManager* m_PreviousQuality = nullptr;
    Camera* m_Camera = nullptr;
    GameObject* m_LightObject = nullptr;
    Light* m_Light = nullptr;
    FakeVRDevice m_XR;
};
