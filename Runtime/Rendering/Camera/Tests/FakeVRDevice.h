#pragma once
// A stand-in XR device for the stereo tests: an active device whose answers are plain settable
// fields (field of view, eye separation, per-eye view and projection matrices, the single-pass
// mode 0 to 3, two eye textures and their descriptor, the combined culling matrices, the eye
// viewport and aspect, the partial-target answer, the sky's mono answer) and which records the cameras, the stereo and
// eye begins and ends and the stack notifications it is told about. Install() publishes it as the XR device until it is destroyed
// or Uninstall() runs. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

class FakeVRDevice final : public VRDeviceInterface
{
public:
    FakeVRDevice();
    ~FakeVRDevice() override;
    FakeVRDevice(const FakeVRDevice&) = delete;
    FakeVRDevice& operator=(const FakeVRDevice&) = delete;

    void Install();
    void Uninstall();

    bool IsModulePresent() const override { return true; }
    bool IsActive() const override { return active; }
    bool IsRendering() const override { return active && rendering; }
    bool IsFrameActive() const override { return frameActive; }
    float GetFieldOfView() const override { return fieldOfView; }
    bool HasStereoSeparation() const override { return hasSeparation; }
    float GetStereoSeparation() const override { return separation; }
    bool GetEyeViewMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const override;
    bool GetEyeProjectionMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const override;
    int32_t GetSinglePassStereoMode() const override { return singlePassStereoMode; }
    int32_t GetEyeTextureWidth() const override { return eyeTextureDescriptor.width; }
    int32_t GetEyeTextureHeight() const override { return eyeTextureDescriptor.height; }
    bool GetEyeTextureDescriptor(RenderTextureDescriptor& out) const override;
    bool GetEyeTextureFormat(int32_t& format) const override;
    RenderTexture* GetEyeTexture(int32_t eye) const override;
    bool QuerySkyboxMono() const override { return skyboxMono; }
    bool NeedsMultisampleResolve() const override { return needsMultisampleResolve; }
    bool GetViewportRect(int32_t kind, Rectf& out) const override;
    void BeginStereoRender(Object& camera, bool singleCull) override
    {
        stereoBegins.push_back(StereoBegin{&camera, singleCull});
    }
    bool GetCullingMatrices(const Object& camera, Matrix4x4f& view, Matrix4x4f& projection) const override;
    bool GetEyeViewportAndAspect(const Object& camera, const Rectf& cameraRect, bool excludeLeftEye, Rectf& viewport,
        float& aspect) const override;
    void BeginEye(Object& camera, int32_t eye) override { eyeBegins.push_back(EyeEvent{&camera, eye, false}); }
    void EndEye(Object& camera, int32_t eye, bool rendered) override
    {
        eyeEnds.push_back(EyeEvent{&camera, eye, rendered});
    }
    bool CanCullSingleEyeForPartialTarget() const override { return canCullSingleEyeForPartialTarget; }
    void AddCamera(Object& camera) override { addedCameras.push_back(&camera); }
    void RemoveCamera(Object& camera) override { removedCameras.push_back(&camera); }
    void CameraStackFinished(Object& camera) override { finishedStacks.push_back(&camera); }
    void StereoOutputDone() override { ++stereoOutputsDone; }

    bool active = true;
    bool rendering = true;
    bool frameActive = false;
    float fieldOfView = 90.0f;
    bool hasSeparation = false;
    float separation = 0.064f;
    /// Index 0 and 1 the eyes, 2 the combined eye; identity until set.
    Matrix4x4f eyeViews[3];
    Matrix4x4f eyeProjections[3];
    int32_t singlePassStereoMode = 0;
    /// 1024 x 1024 2D eye textures of format 0 by default.
    RenderTextureDescriptor eyeTextureDescriptor;
    bool hasEyeTextures = true;
    RenderTexture* eyeTextures[2] = {nullptr, nullptr};
    bool skyboxMono = false;
    bool needsMultisampleResolve = false;
    bool hasViewportRect = false;
    Rectf viewportRect;

    /// The combined culling view and projection; answered only when `hasCullingMatrices`.
    bool hasCullingMatrices = true;
    Matrix4x4f cullingView;
    Matrix4x4f cullingProjection;
    /// The eye viewport and aspect; answered only when `hasEyeViewport`.
    bool hasEyeViewport = false;
    Rectf eyeViewport;
    float eyeAspect = 1.0f;
    bool canCullSingleEyeForPartialTarget = false;

    struct StereoBegin
    {
        Object* camera;
        bool singleCull;
    };
    struct EyeEvent
    {
        Object* camera;
        int32_t eye;
        bool rendered;
    };
    std::vector<StereoBegin> stereoBegins;
    std::vector<EyeEvent> eyeBegins;
    std::vector<EyeEvent> eyeEnds;
    /// The rect and left-eye flag of the last eye viewport question.
    mutable Rectf askedCameraRect;
    mutable bool askedExcludeLeftEye = false;

    std::vector<Object*> addedCameras;
    std::vector<Object*> removedCameras;
    std::vector<Object*> finishedStacks;
    int32_t stereoOutputsDone = 0;

private:
    bool m_Installed = false;
};
