#pragma once
// The working record of one camera stack while it renders: where its cameras draw (the back
// buffer, the target, the XR eye textures, or an intermediate texture per eye that the last
// camera's final pass copies out), its first, last and current camera, and the temporary render
// textures it takes from the pool (the intermediate texture and the built-in textures the render
// paths ask for by type), all given back when the stack ends. It lives on the stack of the
// function that renders the camera stack. Main thread.
#include <cstdint>

#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

class Camera;
class RenderTexture;

/// Where the stack's cameras draw.
enum StereoTargetType : uint32_t
{
    kStereoTargetIntermediate = 0,
    kStereoTargetDirect = 1,
    kStereoTargetBackBuffer = 2,
    kStereoTargetXRIntermediate = 3,
    kStereoTargetXREyes = 4,
    kStereoTargetXRMultisampledIntermediate = 5,
};

constexpr int32_t kBuiltinRenderTextureTypeCount = 20;
/// The built-in type that stands for the active render texture.
constexpr int32_t kBuiltinRenderTextureCurrentActive = 1;

/// The colour format a camera renders into: a half-float (or the tier's HDR) format for HDR where
/// supported, else the 10-bit format unless `forbid10Bit`, else the XR eye textures' format, else
/// the default colour format. `forbidHDROnDeviceKind8` keeps HDR off on an OpenGL ES 2.0 device.
int32_t GetCameraTargetFormat(bool hdr, bool forbidHDROnDeviceKind8, bool forbid10Bit);

class CameraStackRenderState
{
public:
    /// Every field zero or null, no intermediate texture.
    void Init();
    void Setup(const CameraStack& stack, bool isFirstStack);
    /// A stack of one camera (a camera rendered on its own).
    void SetupForCamera(Camera& camera);
    void SetCamera(Camera* camera) { m_CurrentCamera = camera; }
    /// A camera of the stack was destroyed while the stack renders: no role of the state points at it.
    void ForgetCamera(const Camera* camera);
    /// The target texture changed while the current camera renders.
    void SetTargetTexture(RenderTexture* texture);
    void SetCurrentEye(int32_t eye) { m_CurrentEye = eye; }

    /// The texture the current camera renders into; null for the back buffer.
    RenderTexture* GetCurrentTarget();
    /// The destination (false) or source (true) of the final image-effect pass.
    RenderTexture* GetImageEffectTarget(bool isSource) const;
    RenderTexture* GetFinalTarget() const;
    bool IsLastCamera() const { return m_LastCamera == m_CurrentCamera; }
    /// The first camera clears only depth or nothing and draws into a texture of the stack, so it
    /// starts from a copy of the real target.
    bool FirstCameraKeepsContent() const;

    /// The stack's texture of a built-in `type`, taken from the pool on first request. Type 1 is
    /// the active render texture; a type outside 0..19 answers null with a warning.
    RenderTexture* GetBuiltinRenderTexture(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
        int32_t colorFormat, uint32_t flags, int32_t readWrite, int32_t ignored, int32_t antiAliasing);
    /// The stack's texture of `type` without creating one (type 1: the active render texture).
    RenderTexture* GetBuiltinTexture(int32_t type) const;

    /// The XR types resolve and hand their eye textures to the device.
    void FinishStack();
    /// Gives every built-in texture and the intermediate texture back to the pool.
    void ReleaseTemporaryTextures();

    uint32_t GetStereoTargetType() const { return m_StereoTargetType; }
    const CameraStackKey& GetKey() const { return m_Key; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    Camera* GetFirstCamera() const { return m_FirstCamera; }
    Camera* GetLastCamera() const { return m_LastCamera; }
    Camera* GetLastLeftEyeCamera() const { return m_LastLeftEyeCamera; }
    Camera* GetLastRightEyeCamera() const { return m_LastRightEyeCamera; }
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    bool IsFirstStack() const { return m_IsFirstStack; }
    const StereoRenderTexture& GetIntermediateTexture() const { return m_IntermediateTexture; }

private:
    void ChooseStereoTargetType();
    /// The key's target texture while it still exists; null once a script destroyed it.
    RenderTexture* LiveTargetTexture() const;
    RenderTexture* IntermediateForCurrentEye() const;

    RenderTexture* m_BuiltinTextures[kBuiltinRenderTextureTypeCount] = {};
    StereoRenderTexture m_IntermediateTexture;
    uint32_t m_StereoTargetType = kStereoTargetIntermediate;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    Camera* m_LastLeftEyeCamera = nullptr;
    Camera* m_LastRightEyeCamera = nullptr;
    CameraStackKey m_Key;
    int32_t m_CurrentEye = 0;
    bool m_NeedsIntermediateTexture = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_IsFirstStack = false;
    bool m_HasCommandBuffers = false;
};

/// One camera rendered on its own, outside the render manager's passes: its stack state is
/// current between Begin and End, and the camera and stack state current before come back after.
class StandaloneCameraRenderState
{
public:
    void Begin(Camera& camera);
    void End();
    CameraStackRenderState& GetState() { return m_State; }

private:
    // By instance ID: the camera current before may be destroyed while this one renders.
    int32_t m_SavedCameraID = 0;
    CameraStackRenderState* m_SavedStackState = nullptr;
    CameraStackRenderState m_State;
};
