#pragma once
// Test fixture of the render manager's passes and the camera stack state: real cameras (reset,
// enabled, handed to the render manager directly, since they have no GameObject), render
// textures and the temporary pool on the recording device with the llvmpipe-like capabilities,
// both deferred paths available, a quality level whose anti-aliasing value a test sets, a display
// table in which display 1 is present but inactive, and a camera render seam that records which
// camera rendered, with the stack state it rendered under. Everything made here is destroyed with
// the test.
#include <functional>
#include <vector>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Camera/Tests/CameraMathTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

/// What the seam saw of one rendered camera.
struct RecordedCameraRender
{
    int32_t cameraID = 0;
    uint32_t stereoTargetType = 0;
    bool firstStack = false;
};

class RecordingCameraRenderSeam final : public CameraRenderSeam
{
public:
    void RenderCamera(Camera& camera, CameraStackRenderState& state) override
    {
        renders.push_back({camera.GetInstanceID(), state.GetStereoTargetType(), state.IsFirstStack()});
        if (onRender)
            onRender(camera);
    }
    /// A stereo camera's render is recorded as any other.
    void RenderStereoCamera(Camera& camera, CameraStackRenderState& state) override { RenderCamera(camera, state); }
    bool IsRenderPipelineActive() const override { return pipelineActive; }
    void ExecuteRenderPipeline(const std::vector<Camera*>& cameras) override { pipelineCameras.push_back(cameras); }

    std::vector<RecordedCameraRender> renders;
    std::function<void(Camera&)> onRender;
    bool pipelineActive = false;
    std::vector<std::vector<Camera*>> pipelineCameras;
};

class CameraStackTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        // The deferred paths must run, or a deferred camera falls back to forward.
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.hasDeferredRenderLoop = caps.hasPrePassRenderLoop = true;
        m_Device->SetCaps(caps);
        m_ManagerScope.Begin();
        m_Quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        m_Quality->Reset();
        m_PreviousQuality = GetGlobalManagerTable().instances[kGlobalManagerQualitySettings];
        GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = m_Quality;
        SetAntiAliasing(1);
        SetCameraRenderSeam(&m_Seam);
        m_Screen.displays = {{0, 0}, {0, 0, false}};
        SetFrameScreenServices(&m_Screen);
    }
    void TearDown() override
    {
        SetFrameScreenServices(nullptr);
        SetCameraRenderSeam(nullptr);
        for (Camera* camera : m_Cameras)
            DestroyObjectInstance(camera);
        m_Cameras.clear();
        GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = m_PreviousQuality;
        DestroyObjectInstance(m_Quality);
        m_ManagerScope.End();
        RenderTextureTest::TearDown();
    }

    RenderManager& Manager() { return *GetRenderManager(); }
    void SetAntiAliasing(int32_t samples) { m_Quality->SetAntiAliasing(samples); }

    /// A reset, enabled camera without HDR or MSAA (so it may draw straight to the back buffer).
    Camera& MakeCamera(float depth)
    {
        Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        camera->Reset();
        camera->SetHDR(false);
        camera->SetAllowMSAA(false);
        camera->SetEnabled(true);
        camera->SetDepth(depth);
        m_Cameras.push_back(camera);
        return *camera;
    }
    /// MakeCamera, added to the render manager.
    Camera& AddCamera(float depth)
    {
        Camera& camera = MakeCamera(depth);
        Manager().AddCamera(&camera);
        return camera;
    }

    static std::vector<int32_t> IDs(const CameraIDList& list) { return std::vector<int32_t>(list.begin(), list.end()); }
    static std::vector<int32_t> IDs(std::initializer_list<const Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (const Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }
    std::vector<int32_t> RenderedIDs() const
    {
        std::vector<int32_t> ids;
        for (const RecordedCameraRender& render : m_Seam.renders)
            ids.push_back(render.cameraID);
        return ids;
    }

    RecordingCameraRenderSeam m_Seam;
    RenderManagerTestScope m_ManagerScope;
    CameraTestScreen m_Screen;
    QualitySettings* m_Quality = nullptr;
    GameManager* m_PreviousQuality = nullptr;
    std::vector<Camera*> m_Cameras;
};
