#pragma once
// One loaded XR device behind the engine's VRDeviceInterface: the device kind's definition, the
// block the device's initialise function filled, and the settings and state the engine keeps for
// it. The device manager creates it from a registered definition, publishes it, initialises it once
// graphics exist, and shuts it down and destroys it when it unloads the device.
//
// The device talks to its back end through the block's functions and main-thread events (codes in
// VRDeviceEvents.h) and to the graphics thread through the device's XR event in the command
// stream; before the graphics thread could see a change to what it reads, the main thread drains
// it with a CPU fence. Main thread, except OnGraphicsThreadEvent.
#include <cstdint>
#include <unordered_set>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

class Camera;
class VREyeTextureManager;
class VRInputTracking;
class XRSplashScreen;
struct XRSplashServices;

class VRDevice : public VRDeviceInterface
{
public:
    /// The screen orientation a device asks for while it is loaded: landscape left.
    static constexpr int32_t kVRDeviceScreenOrientation = 3;

    /// Keeps `definition` (owned by the device registry); calls no device function.
    explicit VRDevice(const QueltVRDeviceDefinition* definition);
    ~VRDevice() override;
    VRDevice(const VRDevice&) = delete;
    VRDevice& operator=(const VRDevice&) = delete;

    // Lifecycle.

    /// Lets the device fill its block (false when it refuses: nothing else happens), takes the
    /// initial scale, enables or disables, installs the player-loop hooks.
    bool Initialise(bool enable);
    /// Activates (true) or deactivates (false) when the flag changes.
    void SetEnabled(bool enable);
    /// Becomes active when enabled and present (see the .cpp for the order of its steps).
    void Activate();
    void Deactivate() override;
    void Shutdown() override;
    /// The per-frame presence check the device manager runs (reload, presence, user presence).
    void UpdatePresence();
    /// The per-frame pause step the device manager runs: follows the device's pause query.
    void HandlePause();
    /// Makes the device's audio output (and input) the audio module's, when the device names them;
    /// also run when the audio configuration changes.
    void SetUpAudioOutputDriver();
    /// The device's pause query; false without one, and while the splash shows.
    bool GetShouldPause() const override;

    // The XR splash.

    /// Whether a splash is wanted (the engine splash shows, or the game names an XR splash image).
    bool GetHasSplash() const;
    /// Makes the default splash once; `services` null gives it the player's clock and loads.
    void StartSplash(const XRSplashServices* services = nullptr);
    /// The splash's frame, from the device manager's step; a finished splash is destroyed.
    void UpdateSplash();
    XRSplashScreen* GetSplash() const { return m_Splash; }

    // Frame steps, called by the player-loop hooks Initialise installs.
    void FrameUpdateBeforeInput() override;
    void FixedUpdate() override;
    void FrameUpdateAfterLateUpdate() override;
    void EndOfFrame() override;
    void AfterFrame() override;
    void OnGraphicsThreadEvent(int32_t event, uint32_t data) override;

    // Pause negotiation with the player.
    void SetPaused(bool paused) override;
    bool CanChangePlayerState(int32_t current, int32_t requested) override;
    bool GetRequiresRunInBackground() const override;

    // Queries.
    bool IsModulePresent() const override { return true; }
    bool IsActive() const override { return m_Active; }
    bool GetActive() const { return m_Active; }
    bool GetEnabled() const override { return m_Enabled; }
    bool GetPresent() const override { return m_Present; }
    int32_t GetUserPresence() const override { return m_UserPresence; }
    bool GetShowDeviceView() const override { return m_ShowDeviceView; }
    bool GetStereoRenderingEnabled() const { return m_StereoRenderingEnabled; }
    bool GetEyeTexturesDirty() const { return m_EyeTexturesDirty; }
    bool GetFrameEnded() const { return m_FrameEnded; }
    float GetEyeTextureResolutionScale() const override { return m_EyeTextureResolutionScale; }
    float GetRenderViewportScale() const override { return m_RenderViewportScale; }
    float GetOcclusionMaskScale() const override { return m_OcclusionMaskScale; }
    float GetFovZoomFactor() const override { return m_FovZoomFactor; }
    /// The block width times the resolution scale, rounded; the window width when the block has none.
    int32_t GetEyeTextureWidth() const override;
    int32_t GetEyeTextureHeight() const override;
    float GetFieldOfView() const override { return m_Callbacks.fieldOfView; }
    float GetDeviceAspect() const override { return m_Callbacks.aspect; }
    float GetRefreshRate() const override { return m_Active ? m_Callbacks.refreshRate : 0.0f; }
    bool GetDeviceControlsVSync() const { return m_Active && m_Callbacks.controlsVSync; }
    bool GetDevicePresents() const { return m_Active && m_Callbacks.presentsFrame; }
    bool GetDeviceOverridesFieldOfView() const override { return m_Active && m_Callbacks.overridesFieldOfView; }
    bool GetDeviceOverridesStereoSeparation() const { return m_Active && m_Callbacks.overridesStereoSeparation; }
    bool IsHeadMounted() const override { return m_Active && !m_Callbacks.notHeadMounted; }
    bool HasStereoSeparation() const override { return GetDeviceOverridesStereoSeparation(); }
    /// The distance between the tracked eyes with input tracking, else 0.064.
    float GetStereoSeparation() const override;
    bool HasInputTracking() const override { return m_InputTracking != nullptr; }
    /// The device's input tracking, or null when its block asks for none.
    VRInputTracking* GetInputTracking() const { return m_InputTracking; }
    bool PacesFramesItself() const override { return GetDeviceControlsVSync(); }
    bool PresentsFrameItself() const override { return GetDevicePresents(); }
    bool GetDefinitionFlagB() const override { return m_Definition->flagB != 0; }
    bool GetDefinitionFlagD() const override { return m_Definition->flagD != 0; }
    bool RequiresStereoscopicWindow() const override { return m_Definition->stereoscopicWindow != 0; }
    /// The device asked for a stereoscopic window and the window is one: a display without a stereo
    /// visual gives a mono window, on which the eyes share the back buffer side by side.
    bool HasStereoscopicWindow() const;
    /// The definition's name (the device family), read within its 64 bytes.
    core::string GetFamily() const;
    void GetFamily(core::string& out) const override { out = GetFamily(); }
    /// The block's model name, read within its 64 bytes.
    core::string GetModel() const;
    void GetModel(core::string& out) const override { out = GetModel(); }
    /// The definition's extension query; a null answer marks the graphics requirements missing.
    void* GetGraphicsExtensions(int32_t renderer) override;
    int32_t GetEyeTextureDepthFormat() const override;
    /// A device eye texture's surface: the device's create function makes its texture when it has
    /// one and the surface is one of this device's textures.
    bool CreateNativeEyeTexture(uint32_t textureID, int32_t width, int32_t height, uint32_t flags, const void* surface,
        uint64_t& nativeTexture) override;
    bool DestroyNativeEyeTexture(uint32_t flags, const void* surface) override;
    void SendFocusEvent(bool focused) override;
    /// The device's own splash functions, while active.
    bool ShowDeviceSplash(void* nativeTexture, const float position[3], const float size[2]) override
    {
        return m_Active && m_Callbacks.showSplash != nullptr && m_Callbacks.showSplash(nativeTexture, position, size);
    }
    void HideDeviceSplash() override
    {
        if (m_Active && m_Callbacks.hideSplash != nullptr)
            m_Callbacks.hideSplash();
    }
    intptr_t InvokeDeviceHook(intptr_t argument) override;
    intptr_t InvokeDeviceHookNoArgs() override;
    void GetPlayAreaDimensions(float out[3]) const override { GetBoundaryDimensions(0, out); }
    void GetTrackedAreaDimensions(float out[3]) const override { GetBoundaryDimensions(1, out); }
    int32_t GetPlayAreaGeometry(float* points, int32_t capacity) const override
    {
        return GetBoundaryGeometry(0, points, capacity);
    }
    int32_t GetTrackedAreaGeometry(float* points, int32_t capacity) const override
    {
        return GetBoundaryGeometry(1, points, capacity);
    }
    /// The device's native pointer for scripts while active, else null.
    void* GetNativePointer() const override { return m_Active ? m_Callbacks.nativePointer : nullptr; }
    /// A copy of the device's frame statistics while active, else a record without values.
    QueltVRFrameStatistics GetFrameStatistics() const;
    bool TryGetGPUTimeLastFrame(float& milliseconds) const override;
    bool TryGetDroppedFrameCount(int32_t& count) const override;
    bool TryGetFramePresentCount(int32_t& count) const override;
    bool TryGetBoundaryDimensions(int32_t type, float out[3]) const override;
    bool HasBoundaryGeometry() const override { return m_Callbacks.boundaryGeometry != nullptr; }
    bool GetBoundaryVisible() const override;
    void SetBoundaryVisible(bool visible) override;
    bool GetBoundaryConfigured() const override;
    // The input tracking object's nodes and flag; neutral without one.
    void GetNodeLocalPosition(int32_t nodeType, float out[3]) const override;
    void GetNodeLocalRotation(int32_t nodeType, float out[4]) const override;
    int32_t CopyTrackedNodes(QueltVRTrackedObjectInfo* out, int32_t capacity) const override;
    bool GetPositionalTrackingDisabled() const override;
    void SetPositionalTrackingDisabled(bool disabled) override;
    /// The device's tracking space type (0 without its getter) and its setter's answer (false
    /// without one).
    int32_t GetTrackingSpaceType() override;
    bool SetTrackingSpaceType(int32_t type) override;
    const QueltVRDeviceDefinition& GetDefinition() const { return *m_Definition; }
    /// The block, for the device manager and the tests; device code owns what it writes there.
    VRDeviceCallbacks& GetCallbacks() { return m_Callbacks; }
    const VRDeviceCallbacks& GetCallbacks() const { return m_Callbacks; }

    CallbackArray<int32_t>* GetUserPresenceCallbacks() override { return &m_UserPresenceCallbacks; }
    CallbackArray<float>* GetAspectCallbacks() override { return &m_AspectCallbacks; }

    // Settings: a change within 1e-6 of the stored value is no change.

    /// Clamped to 0.01..10, the range the eye textures are made in.
    void SetEyeTextureResolutionScale(float scale) override;
    /// Refused while cameras render this frame; clamped to 0..1.
    void SetRenderViewportScale(float scale) override;
    /// At least 1.
    void SetOcclusionMaskScale(float scale) override;
    void SetShowDeviceView(bool show) override;
    /// At least 1.
    void SetFovZoomFactor(float factor) override { m_FovZoomFactor = factor > 1.0f ? factor : 1.0f; }
    void SetEyeTexturesDirty() override { m_EyeTexturesDirty = true; }
    void Recenter() override;

    // Stereo cameras (VRDeviceStereo.cpp). Eyes: 0 left, 1 right, 2 centre.

    bool IsRendering() const override { return m_Active && m_StereoRenderingEnabled; }
    /// With input tracking, the tracked eye's view for the camera's Transform; else the camera's
    /// view, moved half the stereo separation to the eye's side (eye 2 unmoved).
    bool GetEyeViewMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const override;
    /// The eye's projection: the device's own when it gives one, else the camera's frustum shifted
    /// for convergence; then the field-of-view zoom.
    bool GetEyeProjectionMatrix(const Object& camera, int32_t eye, Matrix4x4f& out) const override;
    /// One view and projection whose frustum covers both eyes.
    bool GetCullingMatrices(const Object& camera, Matrix4x4f& view, Matrix4x4f& projection) const override;
    /// The normalized eye viewport: the device's, else (0, 0, s, s) for the effective scale.
    Rectf GetEyeViewportRect(bool ignoreOffset) const;
    bool GetEyeViewportRect(bool ignoreOffset, Rectf& out) const override
    {
        out = GetEyeViewportRect(ignoreOffset);
        return true;
    }
    /// The width of the device's eye viewport when it gives one, else the render viewport scale.
    float GetEffectiveViewportScale() const override;
    /// The viewport of a camera rect `rect` for `eye` in an eye texture `layout` (1, 2 or 4);
    /// double-wide layouts put the eyes side by side unless the whole target is drawn.
    Rectf GetEyeViewport(const Rectf& rect, int32_t eye, bool wholeTarget, int32_t layout) const;
    /// The aspect of that viewport on the eye texture, or the device's aspect when it says so.
    float GetAspect(const Rectf& rect, int32_t eye, bool wholeTarget, int32_t layout) const;
    /// GetAspect in the layout of this frame's eye textures.
    float GetAspect(const Rectf& rect, int32_t eye, bool wholeTarget) const override
    {
        return GetAspect(rect, eye, wholeTarget, GetEyeTextureLayout());
    }
    /// A stereo camera's viewport and aspect on per-eye or array eye textures: its rect inside the
    /// device's eye viewport. False for double-wide textures, whose eyes each have a side of
    /// their own, and without eye textures: the camera keeps its rect.
    bool GetEyeViewportAndAspect(const Object& camera, const Rectf& cameraRect, bool excludeLeftEye, Rectf& viewport,
        float& aspect) const override;
    /// The first eye a camera begins in a frame sends the frame's viewport scale and counter. The
    /// eye becomes the device's active eye and the camera stack's (with eye textures), else the
    /// back buffer of a stereoscopic window; the device viewport becomes the camera's eye viewport.
    void BeginEyeRendering(Object* camera, int32_t eye, bool wholeTarget) override;
    void EndEyeRendering(int32_t eye) override;
    /// The hidden area of the eye being drawn, over `viewport` when it is the eye viewport (within
    /// 1e-6): the device is told first, then its mesh is drawn in the clear colour at the near
    /// plane, grown by the occlusion mask scale. False while no eye is drawn, for another rect, or
    /// when a native plug-in draws it.
    bool RenderOcclusionMesh(const Rectf& viewport) override;
    /// Eye textures are made again when the camera's anti-aliasing differs from theirs.
    void CheckCameraTargetChanged(Object& camera) override;
    int32_t GetCurrentEye() const { return m_CurrentEye; }
    /// A stereo camera's Transform joins (or leaves) head tracking, with input tracking.
    void AddCamera(Object& camera) override;
    void RemoveCamera(Object& camera) override;
    /// Head tracking, once per frame step while active: every stereo camera of the render manager
    /// takes the tracked centre eye's pose (position unless positional tracking is off), except
    /// cameras with explicit eye views and those whose automatic tracking is disabled.
    void UpdateCameraHeadTracking();
    /// Disables (true) or enables again the automatic tracking of a camera (by instance ID); an ID
    /// that resolves to no object is ignored.
    void DisableAutoCameraTracking(int32_t cameraInstanceID, bool disable) override;
    bool IsAutoCameraTrackingDisabled(int32_t cameraInstanceID) const;
    /// The mirror of the eyes in the window, when the device view is shown.
    void DrawDeviceView();
    /// The end of a stereo camera stack: its anti-aliasing may ask for new eye textures.
    void CameraStackFinished(Object& camera) override { CheckCameraTargetChanged(camera); }
    /// The frame's stereo output is done: the device view is drawn.
    void StereoOutputDone() override { DrawDeviceView(); }
    /// Mode 1 halves a source rect into the eye's side; false for other modes.
    bool FitViewport(int32_t eye, int32_t mode, const Rectf& source, Rectf& out) const override;
    /// Scales `projection`'s frustum half-angles down by the zoom factor (1 leaves it unchanged).
    static void ApplyFovZoom(Matrix4x4f& projection, float zoom);
    /// Where an occlusion-mesh point (0..1) lands for the occlusion mask scale `scale`.
    static void MapOcclusionMeshPoint(const float point[2], float scale, float out[2]);

    // Eye textures.

    /// The texture cameras render `eye` into this frame, or null without eye textures.
    RenderTexture* GetEyeTexture(int32_t eye) const override;
    bool GetEyeTextureDescriptor(RenderTextureDescriptor& out) const override;
    bool GetEyeTextureFormat(int32_t& format) const override;
    /// One double-wide or array texture for both eyes.
    bool GetSinglePassStereo() const;
    /// 5 (2D array) when rendering asks for an array, else 2.
    int32_t GetEyeTextureDimension() const override;
    /// The eye texture layout cameras render into this frame; 0 without eye textures.
    int32_t GetEyeTextureLayout() const;
    VREyeTextureManager* GetEyeTextureManager() const { return m_EyeTextures; }

    /// Sends a main-thread event to the device, when it has an event function.
    void SendDeviceEvent(int32_t code, uint32_t argument) const;
    void SendDeviceEventFloat(int32_t code, float argument) const;

private:
    void GetBoundaryDimensions(int32_t type, float out[3]) const;
    /// The device's count is held to what the caller had room for.
    int32_t GetBoundaryGeometry(int32_t type, float* points, int32_t capacity) const;
    /// Asks the screen for `orientation` unless it is both the requested and the current one.
    static void RequestScreenOrientation(int32_t orientation);
    /// Draws the device's hidden-area triangles (points in 0..1, indices checked against them).
    void DrawOcclusionMesh(const float* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount) const;
    /// The projection of `eye` with the clip planes moved by the offsets, before the zoom.
    void ComputeEyeProjection(Camera& camera, int32_t eye, float nearOffset, float farOffset, Matrix4x4f& out) const;
    void SendGraphicsEvent(int32_t event, uint32_t data) const;
    /// Fences the graphics thread, waits until it passed the fence, then sends device event 2.
    void DrainGraphicsThread();
    void InstallPlayerLoopHooks(bool install);
    void FireAspectCallbacks();
    bool CreateEyeTextures();
    void ReleaseEyeTextures();
    void DestroyInputTracking();
    void DestroySplash();

    CallbackArray<int32_t> m_UserPresenceCallbacks;
    CallbackArray<float> m_AspectCallbacks;
    const QueltVRDeviceDefinition* m_Definition;
    VRDeviceCallbacks m_Callbacks;
    bool m_Enabled = false;
    bool m_Present = false;
    int32_t m_UserPresence = -1;
    bool m_ReloadPending = false;
    bool m_Active = false;
    bool m_StereoRenderingEnabled = true;
    bool m_ShowDeviceViewChanged = false;
    bool m_ShowDeviceView = true;
    bool m_EyeTexturesDirty = false;
    float m_EyeTextureResolutionScale = 1.0f;
    float m_RenderViewportScale = 1.0f;
    float m_OcclusionMaskScale = 1.0f;
    int32_t m_CurrentEye = -1;
    uint32_t m_CpuFence = 0;
    bool m_InOwnPauseChange = false;
    int32_t m_DeviceRequestedState = 0;
    int32_t m_AppRequestedState = 0;
    bool m_GraphicsRequirementsMissing = false;
    bool m_FrameEnded = true;
    float m_FovZoomFactor = 1.0f;
    VREyeTextureManager* m_EyeTextures = nullptr;
    VRInputTracking* m_InputTracking = nullptr;
    XRSplashScreen* m_Splash = nullptr;
    // Cameras (instance IDs) whose automatic head tracking scripts switched off.
    std::unordered_set<int32_t, std::hash<int32_t>, std::equal_to<int32_t>, stl_allocator<int32_t, kMemHashMap>>
        m_NoTrackingCameras;
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    int32_t m_SavedScreenOrientation = 0;
};
