#pragma once
// The fixture of the tests that draw for the render manager's current camera with a built-in
// shader of the graphics settings (the flares, the halos): the material fixture's device and
// shaders, the runtime initialised, a render manager of the test's own, graphics settings of the
// test's own installed as the global manager, and a reset camera (at the origin looking down +Z,
// on no GameObject) made current at a 640 x 480 screen. Objects the test adds to `m_Made` are
// destroyed at the end, before the settings and the manager.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"

class CurrentCameraDrawTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_Scope.Begin();
        m_Settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
        FillGlobalManagerTableTypes();
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Settings));
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        SetRenderTargetScreenSizeOverride(640, 480);
        GetRenderManager()->SetCurrentCameraOnly(m_Camera);
    }
    void TearDown() override
    {
        GetRenderManager()->SetCurrentCameraOnly(nullptr);
        DestroyObjectInstance(m_Camera);
        ClearRenderTargetScreenSizeOverride();
        for (Object* object : m_Made)
            DestroyObjectInstance(object);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_PreviousSettings);
        DestroyObjectInstance(m_Settings);
        m_Scope.End();
        MaterialTestBase::TearDown();
    }
    /// The settings' built-in shader of `kind` (0: none).
    void SetBuiltinShader(int32_t kind, const Shader* shader)
    {
        m_Settings->GetBuiltinShaderSettings(kind).shader.m_InstanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    }

    RenderManagerTestScope m_Scope;
    GraphicsSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<Object*> m_Made;
};
