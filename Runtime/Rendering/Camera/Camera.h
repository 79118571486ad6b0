#pragma once
// The component that turns the scene into an image (class 20, a Behaviour). A camera holds what
// defines one view: what to clear and with which colour, the region of the target it covers, the
// projection (perspective or orthographic, or explicit matrices), the layers it sees, where it
// renders (a display's screen, a render texture, explicit buffers or the eyes of an XR device)
// and per-camera rendering options.
//
// Every constructed camera is in AllCameras until ReleaseBeforeDestroy (swap removal, so the
// order is not kept). While it is active and enabled it is registered with the render manager,
// which orders the cameras by depth. Cameras are created, changed, rendered and destroyed on the
// main thread; culling jobs read only the copies the culling parameters make.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Camera;
class Material;
class RenderLoop;
class RenderTexture;
class SceneRecord;
class Shader;
class CameraRenderer;
class StereoEyeRenderer;
class GlobalShaderState;
struct CameraMatrices;
struct SharedSceneData;
struct CameraMatricesState;
struct CameraShadowCache;
struct CullingCameraKey;
struct CullingParametersBase;
struct CullResults;
struct Plane;
class RenderEventCommandBuffers;
class RenderingCommandBuffer;
struct RectInt;
struct RenderBuffer;
struct RenderSurface;
struct ScriptImageEffect;
struct ScriptableCullingParameters;

/// A native callback of one camera event (the video player's): called with the camera and the
/// user data it was added with.
using CameraRenderEventCallback = void (*)(Camera& camera, void* userData);

struct CameraRenderEventCallbackEntry
{
    CameraRenderEventCallback callback = nullptr;
    void* userData = nullptr;
    int32_t event = 0;
};

/// One culling of a camera's view: the camera, the replacement shader and the id of its tag (null
/// and 0 for none), the culling-flag bits, the occlusion query object and flags (camera culling
/// leaves them null and 0; they reach the culling parameters unchanged), and the byte that
/// restricts the work to the camera's own intermediate renderers.
struct CameraCullingRequest
{
    /// Bit values of `cullingFlags`.
    static constexpr uint32_t kCullInactive = 1;
    static constexpr uint32_t kUseOcclusionData = 2;
    static constexpr uint32_t kCullLights = 4;
    static constexpr uint32_t kSecondLightCulling = 8;

    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTagID = 0;
    uint32_t cullingFlags = 0;
    void* occlusionQuery = nullptr;
    int32_t occlusionQueryFlags = 0;
    bool onlyCameraIntermediateRenderers = false;
};

/// The process-wide list of constructed, not yet released cameras (not in any order).
dynamic_array<Camera*>& GetAllCameras();

class Camera : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Camera, Behaviour)

public:
    static constexpr int32_t kSerializedVersion = 2;
    static constexpr int32_t kMaxTargetColorBuffers = 8;
    static constexpr int32_t kLayerCount = 32;
    /// Camera event numbers run from 0 to kRenderEventCount - 1.
    static constexpr int32_t kRenderEventCount = 25;

    // `m_ClearFlags` values other than these clear the colour.
    static constexpr uint32_t kClearSkybox = 1;
    static constexpr uint32_t kClearDepthOnly = 3;
    static constexpr uint32_t kClearNothing = 4;

    // `m_DepthTextureMode` bits.
    static constexpr int32_t kDepthTextureDepth = 1;
    static constexpr int32_t kDepthTextureDepthNormals = 2;
    static constexpr int32_t kDepthTextureMotionVectors = 4;

    // Render-flag bits of SendPreCull and the render calls.
    /// Render even when the camera's enabled flag is clear (stand-alone renders set it).
    static constexpr uint32_t kRenderFlagAllowDisabled = 1;
    /// Render as part of a camera stack: the targets come from the stack state.
    static constexpr uint32_t kRenderFlagInStack = 4;
    /// A stand-alone render that leaves the device render state as the render left it.
    static constexpr uint32_t kRenderFlagDontRestore = 0x10;
    /// A replacement-shader render: no "OnPreRender" / "OnPostRender" messages, no GUI layer.
    static constexpr uint32_t kRenderFlagNoPostRenderMessage = 0x40;

    // Flag bits of SetupRender.
    /// Bind the render targets and set the viewport.
    static constexpr uint32_t kSetupRenderTargets = 4;

    // Bits of the pass context's flag word (GlobalShaderState::GetReserved).
    static constexpr int32_t kPassFlagSoftParticles = 0x200000;
    static constexpr int32_t kPassFlagFloatTarget = 0x400000;

    /// The constructed values; appends the camera to AllCameras.
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Deletes the owned records and frees the callback storage.
    ~Camera() override;

    /// Registers the field rename and the camera's release hooks (class initialisation).
    static void InitializeClass();
    /// Removes the release hooks.
    static void CleanupClass();

    // Object and behaviour operations.

    /// Detaches the command buffers, releases a loaded target texture's surfaces, gives the depth
    /// textures of a render in progress back to the temporary pool, leaves AllCameras and erases
    /// its list of the per-camera intermediate renderers.
    void ReleaseBeforeDestroy() override;
    /// Behaviour's, then (unless bit 0 of `mode`) re-sorts a registered camera, re-registers the
    /// image effects for bit 2, marks the projection dirty and refreshes an implicit aspect.
    void ApplyLoadedState(int32_t mode) override;
    /// Clamps the rendering path to -1..3, a perspective near plane to at least 0.01 and the far
    /// plane to at least near + 0.01.
    void CheckConsistency() override;
    /// The Reset values of the copiable settings; everything else keeps its value.
    void Reset() override;

    /// The Behaviour fields, then "m_ClearFlags", "m_BackGroundColor", "m_NormalizedViewPortRect",
    /// "near clip plane", "far clip plane", "field of view", "orthographic", alignment,
    /// "orthographic size", "m_Depth", "m_CullingMask", "m_RenderingPath", "m_TargetTexture",
    /// "m_TargetDisplay", "m_TargetEye", "m_HDR", "m_AllowMSAA", "m_ForceIntoRT",
    /// "m_OcclusionCulling", alignment, "m_StereoConvergence", "m_StereoSeparation".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Joins the render manager; refreshes an implicit aspect, zeroes the velocity, takes the
    /// Transform's position as the last position and starts the view-projection history.
    void AddToManager() override;
    /// Empties the camera's intermediate-renderer list, then leaves the render manager.
    void RemoveFromManager() override;

    // Setters with rules.

    /// Stores the depth; an active, enabled camera leaves and rejoins the manager (re-sorted).
    void SetDepth(float depth);
    float GetDepth() const { return m_Depth; }
    /// Adds the depth bit to a motion-vector mode without it, with a warning, then stores.
    void SetDepthTextureMode(int32_t mode);
    int32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    /// Stores a changed eye mask and tells an installed XR device to add (non-zero) or remove it.
    void SetStereoTargetEye(int32_t eye);
    int32_t GetStereoTargetEye() const { return m_TargetEye; }
    /// The camera keeps its scene's handle, never the record: a scene that is unloaded frees its
    /// record, and the camera then has no scene (null) instead of reading freed memory.
    void SetScene(const SceneRecord* scene);
    /// The record the scene manager lists under the camera's scene handle, or null.
    SceneRecord* GetScene() const;
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    bool IsRendering() const { return m_IsRendering; }
    /// False for a degenerate viewport (width or height at most 1e-5, wholly outside 0..1), for
    /// near not below far, and for a zero orthographic size or field of view (near above 0 for
    /// perspective).
    bool IsValidToRender() const;
    uint32_t GetStereoTargetMask() const { return 0; }
    uint32_t GetReservedCullingFlag() const { return 0; }

    // Plain settings read by the render manager, culling and the render paths.

    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    bool GetOrthographic() const { return m_Orthographic; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    void SetForceIntoRT(bool force) { m_ForceIntoRT = force; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    /// Copies `kLayerCount` floats.
    void SetLayerCullDistances(const float* distances);
    void SetStereoSeparation(float separation) { m_StereoSeparation = separation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float convergence) { m_StereoConvergence = convergence; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int32_t mode) { m_OpaqueSortMode = mode; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    bool GetImplicitTransparencySortSettings() const { return m_ImplicitTransparencySortSettings; }
    /// An explicit sort mode or axis: the camera stops following the graphics settings' ones.
    void SetTransparencySortMode(int32_t mode)
    {
        m_TransparencySortMode = mode;
        m_ImplicitTransparencySortSettings = false;
    }
    void SetTransparencySortAxis(const Vector3f& axis)
    {
        m_TransparencySortAxis = axis;
        m_ImplicitTransparencySortSettings = false;
    }
    /// Follows the graphics settings again; the stored mode and axis are kept until then.
    void ResetTransparencySortSettings() { m_ImplicitTransparencySortSettings = true; }
    bool GetUseJitteredProjectionMatrixForTransparentRendering() const
    {
        return m_UseJitteredProjectionMatrixForTransparentRendering;
    }
    void SetUseJitteredProjectionMatrixForTransparentRendering(bool use)
    {
        m_UseJitteredProjectionMatrixForTransparentRendering = use;
    }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    int32_t GetTargetTextureID() const { return m_TargetTexture; }
    int32_t GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    RenderSurface* GetTargetColorBuffer(int32_t index) const { return m_TargetColorBuffers[index]; }
    RenderSurface* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetTargetBufferTexture(int32_t index) const { return m_TargetBufferTextures[index]; }
    bool GetKeepExplicitTargetBuffers() const { return m_KeepExplicitTargetBuffers; }
    bool IsCulling() const { return m_IsCulling; }
    void SetIsCulling(bool culling) { m_IsCulling = culling; }
    void SetIsRendering(bool rendering) { m_IsRendering = rendering; }

    // Image effects, kept by the render-loop record.

    void AddImageFilter(const ScriptImageEffect& filter);
    void RemoveImageFilter(const ScriptImageEffect& filter);
    bool HasImageFilters() const;
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }

    // Script messages and native events.

    /// Sends "OnPreCull" and FireOnPreCull; false when the scripts destroyed the camera, or when
    /// it is then not active and enabled and bit 0 of `renderFlags` is clear, else puts back a
    /// current camera the scripts changed.
    bool SendPreCull(uint32_t renderFlags);
    /// Sends "OnPreRender" and FireOnPreRender (not to a camera the message's scripts destroyed).
    /// False when the camera was destroyed meanwhile: it must not be touched again.
    [[nodiscard]] bool SendPreRender();
    /// Sends "OnPostRender" and FireOnPostRender unless bit 6 of `renderFlags` is set. False when
    /// the scripts destroyed the camera: it must not be touched again.
    bool SendPostRender(uint32_t renderFlags);
    /// Ignores a null callback and an entry equal in all three values to one present.
    void AddRenderEventCallback(CameraRenderEventCallback callback, void* userData, int32_t event);
    /// Removes the first entry equal in all three values.
    void RemoveRenderEventCallback(CameraRenderEventCallback callback, void* userData, int32_t event);
    /// Drawing hooks by the point of the forward render they join, with the camera's target
    /// active: kind 1 before the opaque objects, kind 0 before the transparent ones, kind 2 after
    /// them, in that order (the callbacks of events 10, 16 and 17). Another kind is ignored.
    void AddRenderCallback(CameraRenderEventCallback callback, void* userData, int32_t kind);
    void RemoveRenderCallback(CameraRenderEventCallback callback, void* userData, int32_t kind);
    /// The event of a hook kind, or -1 for none.
    static int32_t GetRenderCallbackEvent(int32_t kind);
    /// Calls every callback of `event`, in order of addition: those present when the walk begins
    /// and not removed before their turn, none added meanwhile. False when a callback destroyed
    /// the camera: the walk ends there, and the camera must not be touched again.
    [[nodiscard]] bool InvokeRenderEventCallbacks(int32_t event);
    const dynamic_array<CameraRenderEventCallbackEntry>& GetRenderEventCallbacks() const { return m_RenderEventCallbacks; }
    RenderEventCommandBuffers& GetCommandBuffers() { return *m_CommandBuffers; }

    // Command buffers attached to the camera's events (Camera.cpp); an event outside
    // 0 to 24 is refused with an error.

    /// Appends `buffer` to the event's list with every pass bit and takes one reference.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    /// Removes every entry of `buffer` from the event's list.
    bool RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    /// Empties the event's list.
    bool RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    /// The entries over all events, duplicates included.
    int32_t GetCommandBufferCount() const;
    /// Runs the event's buffers over `context` with a queue of their own, cleans the queue up, then
    /// calls the event's native callbacks. False when a callback destroyed the camera: it must not
    /// be touched again.
    [[nodiscard]] bool ExecuteCommandBuffersForEvent(int32_t event, GlobalShaderState& context);

    // Release hooks of render textures (the camera side of a released target).

    /// Every camera drops target buffers that use `surface`; an enabled one reports it.
    static void DetachSurfaceFromAllCameras(RenderSurface* surface, RenderTexture* texture);
    /// Every camera whose target texture is `texture` loses it (an enabled one reports it), and no
    /// camera nor the stack being rendered keeps pointing at it.
    static void DetachTextureFromAllCameras(RenderTexture* texture);

    // Culling inputs (CameraCullingInputs.cpp).

    /// The view's culling parameters, occlusion data, flags, render path and scene mask into
    /// `results`.
    static void PrepareCullResults(const CameraCullingRequest& request, int32_t renderPath, CullResults& results);
    /// The five node lists (only list 3 with the restricting byte), then the culling output and the
    /// LOD activity tables.
    static void PrepareSceneNodeLists(const CameraCullingRequest& request, CullResults& results);
    /// Points the two intermediate-renderer lists of culled `results` at their arrays again: draws
    /// queued since the culling (from "OnPreRender") may have moved them. A list that lost entries
    /// since is dropped with its visible indices.
    void RepointIntermediateNodeLists(CullResults& results) const;
    /// One LOD activity table per LOD group manager (none exist yet: an empty array).
    static void PrepareLODActivityTables(const CameraCullingRequest& request, CullResults& results);

    // Culling parameters (CameraCullingParameters.cpp)

    /// Fills the whole record from the camera, its Transform and the quality and graphics
    /// settings; false, writing nothing, when the camera is not valid to render.
    bool GetCullingParameters(ScriptableCullingParameters& out);
    /// The head of the record: LOD block, frustum planes (near and far exact when the
    /// world-to-camera matrix is implicit), masks, layer cull distances, culling matrix, position.
    void CalculateCullingParameters(CullingParametersBase& out);
    /// Culling mask, instance ID and 0 into the key's last three words; the first is kept.
    void GetCullingCameraKey(CullingCameraKey& key) const;
    /// The six planes of `shadowCullingMatrix` with exact near and far planes, the far one at
    /// `shadowDistance`; `outPlaneOffset` is the offset of the planes' distance terms.
    void CalculateShadowCullingPlanes(const Matrix4x4f& shadowCullingMatrix, float shadowDistance, Plane outPlanes[6],
        float& outPlaneOffset);

    // Matrices, viewport, targets and conversions (CameraMatrices.cpp, CameraViewport.cpp,
    // CameraConversions.cpp). The implicit matrices are recomputed lazily: setters only mark them
    // dirty and the getters recompute, which is why those getters are not const.

    // Projection settings.
    float GetNear() const { return m_NearClipPlane; }
    float GetFar() const { return m_FarClipPlane; }
    /// The field of view, first taken over from an active XR device that overrides this camera
    /// (the camera's own value is then kept to be restored).
    float GetFov();
    float GetAspect() const { return m_Aspect; }
    /// The stored field of view, without asking the XR device.
    float GetFieldOfView() const { return m_FieldOfView; }
    /// The camera's own field of view an XR device replaced (0: none kept).
    float GetFieldOfViewBeforeXR() const { return m_FieldOfViewBeforeXR; }
    void SetFieldOfViewBeforeXR(float fov) { m_FieldOfViewBeforeXR = fov; }
    bool GetImplicitAspect() const { return m_ImplicitAspect; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    /// Refused with a warning while an XR device overrides the field of view.
    void SetFieldOfView(float fov);
    void SetNear(float distance);
    void SetFar(float distance);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    /// An explicit aspect: no longer follows the pixel rect.
    void SetAspect(float aspect);
    /// The aspect follows the pixel rect again (1 for a zero height).
    void ResetAspect();
    /// The field of view back to 60.
    void ResetFieldOfView();
    /// Puts back the field of view an XR device replaced (the XR module calls it when it stops).
    void RestoreFieldOfViewAfterXR();
    /// The implicit projection and skybox projection are recomputed when next asked for.
    void MarkProjectionDirty() { m_DirtyProjectionMatrix = m_DirtySkyboxProjectionMatrix = true; }

    // View, projection and derived matrices.
    const Matrix4x4f& GetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    bool IsWorldToCameraMatrixImplicit() const { return m_ImplicitWorldToCameraMatrix; }
    /// The Transform's world position (the origin without a Transform).
    Vector3f GetPosition() const;
    const Matrix4x4f& GetProjectionMatrix();
    /// An explicit projection; one without x and y terms in its depth row is the skybox's too.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsProjectionMatrixImplicit() const { return m_ImplicitProjectionMatrix; }
    bool IsSkyboxProjectionMatrixImplicit() const { return m_ImplicitSkyboxProjectionMatrix; }
    const Matrix4x4f& GetNonJitteredProjectionMatrix();
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    /// The skybox projection with its depth range moved to [skyboxNear, far clip plane].
    void GetSkyboxProjectionMatrix(Matrix4x4f& out, float skyboxNear);
    /// The camera's projection kind for other planes: orthographic with the camera's size and
    /// aspect (fov and aspect ignored), else a perspective of fov and aspect.
    void CalculateProjectionMatrix(Matrix4x4f& out, float zNear, float zFar, float fov, float aspect) const;
    /// The near and far distances a plain explicit projection encodes; the clip planes otherwise.
    float GetProjectionNear();
    float GetProjectionFar();
    /// Projection x view.
    const Matrix4x4f& GetWorldToClipMatrix();
    /// The explicit culling matrix, or the world-to-clip matrix while implicit.
    const Matrix4x4f& GetCullingMatrix();
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    /// The four corners (bottom left, top left, top right, bottom right) of `viewportRect` at
    /// `distance` in view space, z = +distance; eye 2 the mono projection, 0 and 1 an eye's.
    void CalculateFrustumCorners(const Rectf& viewportRect, int32_t eye, float distance, Vector3f out[4]);
    /// A viewport point (z = distance) to view space.
    Vector3f ViewportToCameraPoint(const Vector3f& point);

    // Stereo.
    bool GetStereoEnabled() const;
    const Matrix4x4f& GetStereoViewMatrix(int32_t eye);
    void SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoViewMatrices();
    /// Whether a script set the eye views (XR head tracking then leaves the camera alone).
    bool HasExplicitStereoViewMatrices() const { return m_StereoViewMatrixMode == 1; }
    const Matrix4x4f& GetStereoProjectionMatrix(int32_t eye);
    void SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void ResetStereoProjectionMatrices();
    /// The eye's projection x view, refreshed and stored.
    const Matrix4x4f& GetStereoWorldToClipMatrix(int32_t eye);
    /// The XR device's eye separation unless the eye views are explicit, else the camera's.
    float GetStereoSeparation() const;
    bool GetAreVRStereoViewMatricesWithinSingleCullTolerance() const;
    bool GetUseSingleStereoCull() const;
    bool IsSinglePassStereo() const;
    bool IsRenderingStereo() const { return m_IsRenderingStereo; }
    /// Renders the target eyes of a stereo camera through `renderer` with the XR device's eye
    /// matrices and viewport, culled once or per eye; the camera's own matrices, rect and aspect
    /// are put back afterwards. Nothing without a renderer or an XR device.
    void RenderStereoEyes(uint32_t renderFlags, uint32_t cullingFlags, StereoEyeRenderer* renderer);
    void SetIsRenderingStereo(bool stereo) { m_IsRenderingStereo = stereo; }

    // View-projection history (motion vectors).
    void ResetViewProjectionHistory();
    void SetCurrentViewProjectionMatrix(const Matrix4x4f& matrix) { m_CurrentViewProjectionMatrix = matrix; }
    void SetCurrentStereoViewProjectionMatrix(int32_t eye, const Matrix4x4f& matrix);
    void CopyCurrentViewProjectionToPrevious();
    const Matrix4x4f& GetCurrentViewProjectionMatrix() const { return m_CurrentViewProjectionMatrix; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjectionMatrix; }
    /// An eye's (0 left, 1 right) of a stereo camera.
    const Matrix4x4f& GetCurrentStereoViewProjectionMatrix(int32_t eye) const
    {
        return m_CurrentStereoViewProjectionMatrices[eye == 1 ? 1 : 0];
    }
    const Matrix4x4f& GetPreviousStereoViewProjectionMatrix(int32_t eye) const
    {
        return m_PreviousStereoViewProjectionMatrices[eye == 1 ? 1 : 0];
    }
    /// The non-jittered projection in the device's convention times the world-to-camera matrix.
    Matrix4x4f ComputeNonJitteredViewProjection();

    // Matrix state around passes.
    void SaveMatricesState(CameraMatricesState& out) const;
    void RestoreMatricesState(const CameraMatricesState& state);

    // Viewport and targets.
    /// The camera's rect on its target in pixels, clipped to the target (possibly empty).
    Rectf GetPixelRect() const;
    RectInt GetPixelRectInt() const;
    /// Stores `rect` as a normalised rect of the target (zero on a target of size 0).
    void SetPixelRect(const Rectf& rect);
    /// The stored normalised rect; the XR device's for a render texture without flag bit 3 when
    /// `useXR` is set.
    Rectf GetNormalizedViewportRect(const RenderTexture* texture = nullptr, bool useXR = false) const;
    void SetNormalizedViewportRect(const Rectf& rect);
    int32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int32_t display);
    /// With an implicit aspect, the aspect from the pixel rect.
    void UpdateImplicitAspect();
    /// The rect the camera draws in on its current target texture.
    Rectf GetCurrentTargetRect() const;
    /// The target texture (loaded when needed); null for the screen.
    RenderTexture* GetTargetTexture() const;
    /// Renders into `texture` (null: the screen), created on the device first; explicit target
    /// buffers are no longer kept.
    void SetTargetTexture(RenderTexture* texture);
    /// Explicit colour buffers (`count` of them, 1 to 8) and a depth buffer as scripts give them
    /// (the owning render texture's instance ID, 0 for none; a null surface being the back
    /// buffer's). Refused with an error, the previous target kept, when textures and the screen
    /// are mixed or the sizes differ.
    void SetTargetBuffers(int32_t count, const RenderBuffer* colors, const RenderBuffer& depth);
    /// Stores the target (nothing when it is the same one), refreshes an implicit aspect and moves
    /// a registered camera to the render manager list its target calls for; the camera rendering
    /// right now changes only the stack's target. `owners` are the textures of the colour surfaces.
    void SetTargetBuffersInternal(RenderTexture* texture, int32_t count, RenderSurface* const* colors,
        RenderSurface* depth, RenderTexture* const* owners);
    /// The release hook of `texture`: a camera targeting it loses it (an enabled one reports it),
    /// and no pointer of the camera keeps it.
    void OnRenderTextureReleased(RenderTexture& texture);
    /// Takes over `other`'s Transform placement, layer and every copiable setting; the camera stays
    /// in the render manager list it is in.
    void CopyFrom(const Camera& other);
    /// Binds the camera's colour and depth targets; true when a back buffer was bound. A stereo
    /// eye drawn into an eye texture array binds the eye's slice.
    bool BindTargets();
    /// The slice of the current target the stack's current eye draws into: 1 for the right eye on
    /// an XR texture array, else 0.
    int32_t GetStereoEyeSlice() const;
    /// Binds the targets and sets the device viewport to the camera's rect on them.
    void SetupTargetViewport();
    /// The rendering path really used: the tier's for -1; the deferred paths fall back to forward
    /// (1) where they cannot run.
    int32_t GetActualRenderingPath() const;
    /// Clearing with the sky (and a sky material found): the command buffers of the before-skybox
    /// event, the sky drawn around the camera, those of the after-skybox event. False when the
    /// callbacks destroyed the camera.
    [[nodiscard]] bool ClearWithSkyboxIfNeeded(GlobalShaderState& context);
    /// The material of the enabled Skybox on the camera's GameObject when it has one, else the
    /// skybox material of the scene's render settings; null when neither.
    Material* GetSkyboxMaterial() const;
    /// The background colour as a clear receives it: linear in a linear colour space.
    ColorRGBAf GetClearBackgroundColor() const;
    /// Clears the current target by the clear flags with the background colour (linear in a
    /// linear colour space; black under a skybox).
    void SetupClearColor(bool colorOnly);

    // Conversions between world, screen (pixels) and viewport (0..1) points; z is the distance
    // from the camera along its view direction.
    /// False (and the origin) for a point on the camera plane.
    bool WorldToScreenPoint(const Vector3f& point, Vector3f& out);
    Vector3f WorldToScreenPoint(const Vector3f& point);
    Vector3f WorldToViewportPoint(const Vector3f& point);
    bool ScreenToWorldPoint(const Vector3f& point, Vector3f& out);
    Vector3f ScreenToWorldPoint(const Vector3f& point);
    Vector3f ViewportToWorldPoint(const Vector3f& point);
    /// The same through eye 0's or eye 1's view and projection of a stereo camera, where z is the
    /// distance along that eye's view direction; eye 2, or a camera not in stereo, is the camera's own.
    Vector3f ViewportToWorldPoint(const Vector3f& point, int32_t eye);
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    /// From the near plane through the point; from the camera along +z when it cannot be built.
    Ray ScreenPointToRay(const Vector3f& point);
    Ray ViewportPointToRay(const Vector3f& point);
    /// The width of the far plane across the bottom of the pixel rect.
    float GetProjectionPlaneDistance();

    // End of the matrices, viewport, targets and conversions block.

    // Grab passes (CameraGrabPass.cpp).
    /// The grab texture of property `nameID` for this camera, the one rendering: the unnamed one
    /// (the previous one back to the pool first) or the named list's entry, a reused named texture
    /// setting `reused` and returned at once. Sized as the active render texture, else as the
    /// camera's pixel rect; created, with the current target's region copied in when `copyNow`.
    /// Null when no texture could be taken.
    RenderTexture* GetGrabPassTexture(int32_t nameID, bool unnamed, bool copyNow, bool& reused);

    // Rendering (CameraRender.cpp, CameraCull.cpp, CameraRenderSetup.cpp, CameraDepthTextures.cpp)

    // Culling entries. Each reports "Recursive culling with the same camera is not possible." for
    // a camera that is culling, and culls only a camera valid to render whose "OnPreCull" leaves
    // it rendering; `results.m_Culled` tells whether it ran.
    /// No replacement shader; culling flags `extraCullingFlags` | 4 (| 2 with occlusion culling).
    void Cull(CullResults& results, uint32_t extraCullingFlags = 0);
    /// With `replacement` (may be null) and the id of `tag`; culling flags 5 (| 2).
    void CullWithReplacement(Shader* replacement, const core::string& tag, CullResults& results);
    /// The culling sequence, without the guards.
    void CustomCull(const CameraCullingRequest& request, CullResults& results);

    // Render entries.
    /// A stand-alone render with the standard camera renderer.
    void Render(uint32_t renderFlags, Shader* replacement, const core::string& tag);
    /// A stand-alone render: cull, then the core render, inside a saved and restored device
    /// state unless `kRenderFlagDontRestore`. Nothing while the camera is already in one.
    void StandaloneRender(uint32_t renderFlags, Shader* replacement, const core::string& tag, CameraRenderer& renderer);
    /// Guards (valid, culled, not rendering: the "currently rendering" warning), then the core
    /// render with the standard camera renderer and the camera's own matrices.
    void RenderWithCullResults(CullResults& results, GlobalShaderState& passContext, uint32_t renderFlags);
    /// The same with prepared matrices.
    void RenderWithCullResultsAndMatrices(CullResults& results, GlobalShaderState& passContext,
        const CameraMatrices& matrices, uint32_t renderFlags);
    /// The core render sequence; `matrices` null builds the camera's own.
    void CustomRender(CullResults& results, GlobalShaderState& passContext, const CameraMatrices* matrices,
        uint32_t renderFlags, CameraRenderer& renderer);
    /// One camera through the scriptable render pipeline (none is ever active here: the guards and
    /// the bracket alone).
    void RenderWithScriptablePipeline(GlobalShaderState& passContext, uint32_t renderFlags);
    /// Decides and renders the depth and depth-normals textures of this render. False when the
    /// event callbacks around them destroyed the camera.
    bool RenderDepthTextures(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& passContext,
        uint32_t renderFlags);
    /// "Camera DepthNormalsTexture" through the graphics settings' depth-normals shader. False when
    /// the event callbacks around it destroyed the camera.
    bool RenderDepthNormalsTexture(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& passContext);
    /// The camera's buffer warnings (MSAA off in quality settings, MSAA with deferred, no HDR
    /// format), in that order, appended to `out`.
    void GetCameraBufferWarnings(dynamic_array<core::string>& out) const;

    // Render setup and the depth texture.
    /// Pool stereo mode, float-target flag, (flag 4) targets and viewport, projection and view into
    /// the device, the camera's shader constants, billboard values; pool stereo mode back to 0.
    void SetupRender(GlobalShaderState& renderState, const CameraMatrices& matrices, uint32_t flags);
    /// BuildCameraMatrices, then SetupRender.
    void SetupViewProjectionForRendering(GlobalShaderState& renderState, uint32_t flags);
    /// Makes the camera the render manager's current camera, then sets it up with flags 5.
    void SetupCurrent(GlobalShaderState& renderState);
    /// The camera's built-in shader values ("_ZBufferParams", "_ScreenParams", ...) and clip planes.
    void SetCameraShaderProps(GlobalShaderState& renderState, const CameraMatrices& matrices);
    /// The temporary-texture pool's stereo mode for this camera (0 mono; 1 or 2 by the device's
    /// single-pass stereo setting).
    void SetTempPoolStereoMode() const;
    /// "Camera DepthTexture": cleared, then the depth pass of the culled opaque objects. False when
    /// the event callbacks around it destroyed the camera.
    bool RenderDepthTexture(CullResults& results, SharedSceneData& sceneData, GlobalShaderState& renderState,
        uint32_t flags);
    /// Type 2 the current target, 3 the depth texture, 4 the depth-normals texture; any other type
    /// from the current camera-stack state.
    RenderTexture* GetBuiltinRenderTexture(int32_t type) const;
    /// Shadows, the target's content when the stack keeps it, the renderer's scene draw, then
    /// "OnPostRender" (unless flag 0x40). False when the renderer's image effects or "OnPostRender"
    /// destroyed the camera.
    bool DoRender(CullResults& results, GlobalShaderState& renderState, uint32_t flags, CameraRenderer& renderer);
    /// Copies what the final target shows into the current (intermediate) target.
    void GrabTargetIntoIntermediate();
    /// The GameObject's enabled GUI layer draws (none exists yet: nothing).
    void RenderGUILayer(GlobalShaderState& renderState);
    /// Command buffers at events 23 and 24 around the halos and the lens flares, then
    /// "OnRenderObject". False when the callbacks or the scripts destroyed the camera.
    bool RenderHalosAndLensFlares(CullResults& results, GlobalShaderState& renderState, uint32_t flags);
    /// Per-render state dropped; depth textures back to the pool; a mono camera's shadow cache
    /// emptied. `results` may be null.
    void CleanupAfterRendering(CullResults* results);
    /// The build keeps shadows and the shadows are enabled with a shadow distance (ShadowsEnabled).
    bool AreShadowsPossible() const;
    /// The velocity from the position change over the frame time; the position kept.
    void UpdateVelocity();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    CameraShadowCache& GetShadowCache() { return *m_ShadowCache; }
    bool IsInStandaloneRender() const { return m_IsInStandaloneRender; }
    /// The shader used in place of the materials' for normal rendering (null: none), with the tag
    /// that selects its subshaders.
    void SetReplacementShader(Shader* shader, const core::string& tag);
    void ResetReplacementShader();
    Shader* GetReplacementShader() const;
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }

    // End of the rendering block.

private:
    friend struct CameraTestAccess;
    friend struct CameraComponentTestAccess;
    friend struct CameraCopyFromTestAccess;

    /// The camera's release hook of one surface.
    void DetachSurface(RenderSurface* surface, RenderTexture* texture);

    // The copiable settings, from m_WorldToCameraMatrix to m_SceneHandle.
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    float m_FieldOfView;
    float m_FieldOfViewBeforeXR = 0.0f;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_StereoWorldToClipMatrices[2];
    Matrix4x4f m_CullingMatrix;
    int32_t m_TargetTexture = 0;
    RenderSurface* m_TargetColorBuffers[kMaxTargetColorBuffers] = {};
    int32_t m_TargetColorBufferCount = 1;
    RenderSurface* m_TargetDepthBuffer = nullptr;
    RenderTexture* m_TargetBufferTextures[kMaxTargetColorBuffers] = {};
    int32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;
    int32_t m_ReplacementShader = 0;
    core::string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClipPlane;
    float m_FarClipPlane;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kLayerCount] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_ImplicitTransparencySortSettings = true;
    int32_t m_DepthTextureMode = 0;
    bool m_DirtyProjectionMatrix = true;
    bool m_DirtySkyboxProjectionMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitSkyboxProjectionMatrix = true;
    int32_t m_StereoViewMatrixMode = 0;
    bool m_ImplicitStereoProjectionMatrices = true;
    bool m_ImplicitCullingMatrix = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = true;
    bool m_RenderingIntoFloatTarget = false;
    bool m_AllowMSAA = true;
    bool m_ForceIntoRT = false;
    bool m_ClearStencilAfterLightingPass = false;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    int32_t m_CameraType = 1;
    int32_t m_SceneHandle = 0;

    // Transient state and owned records.
    bool m_IsRendering = false;
    bool m_IsRenderingStereo = false;
    bool m_IsInStandaloneRender = false;
    bool m_IsCulling = false;
    bool m_ExplicitNonJitteredProjectionMatrix = false;
    bool m_UseJitteredProjectionMatrixForTransparentRendering = true;
    bool m_KeepExplicitTargetBuffers = false;
    RenderLoop* m_RenderLoop = nullptr;
    CameraShadowCache* m_ShadowCache = nullptr;
    RenderEventCommandBuffers* m_CommandBuffers = nullptr;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    dynamic_array<CameraRenderEventCallbackEntry> m_RenderEventCallbacks;
    /// The walks of `m_RenderEventCallbacks` in progress, innermost first; a removal moves their
    /// positions with the entries.
    struct RenderEventCallbackWalk;
    RenderEventCallbackWalk* m_RenderEventCallbackWalks = nullptr;
    Matrix4x4f m_PreviousViewProjectionMatrix;
    Matrix4x4f m_CurrentViewProjectionMatrix;
    Matrix4x4f m_PreviousStereoViewProjectionMatrices[2];
    Matrix4x4f m_CurrentStereoViewProjectionMatrices[2];
    Matrix4x4f m_NonJitteredProjectionMatrix;
};
