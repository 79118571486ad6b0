// The stereo camera side of the VRDevice: per-eye views and projections, the culling frustum of
// both eyes, eye viewports and aspects, beginning and ending an eye, the hidden-area (occlusion)
// mesh and the device view in the window.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
// A zoom this close to 1 leaves the projection exactly as it was, so the common unzoomed case does
// not go through the frustum split and rebuild.
constexpr float kVRZoomEpsilon = 1e-6f;
// Viewports are fractions of the eye target here, so this tolerance absorbs float rounding while
// staying far below one pixel: on a 4096-wide texture it is about 0.004 pixels.
constexpr float kVRViewportEpsilon = 1e-6f;
// A native plug-in that answers this query draws the hidden area itself; any plug-in suffices.
constexpr int kVROcclusionMeshPluginEvent = 4;
constexpr int kVRPluginQueryAny = 1;
// Colour and depth, depth test always (the clear flags' pass of the clear shader).
constexpr int32_t kVROcclusionPass = 3;
// Lies inside the -1 to 100 depth range that DrawOcclusionMesh gives to LoadFullScreenOrtho, so
// the triangles are not clipped away.
constexpr float kVROcclusionDepth = 0.1f;
// The mesh comes from device code: more indices than this are not drawn.
constexpr int32_t kVRMaxOcclusionIndices = 1 << 20;
constexpr float kVRDegreesToRadians = 3.1415927f / 180.0f;

// The cast is unchecked: whoever calls the view, projection or culling queries must pass an Object
// that really is a Camera.
Camera& VRCameraOf(const Object& camera)
{
    // The camera path hands its Camera as an Object: Core knows no cameras.
    return static_cast<Camera&>(const_cast<Object&>(camera));
}

Matrix4x4f VRTranslation(float x, float y, float z)
{
    Matrix4x4f translation;
    translation.SetTranslate(Vector3f(x, y, z));
    return translation;
}
} // namespace

// Tracking is keyed by the instance ID of the camera's transform, not of the camera itself.
// RemoveCamera must use the same key, or the entry would stay behind.
void VRDevice::AddCamera(Object& camera)
{
    if (m_InputTracking == nullptr)
        return;
    if (const Transform* transform = GetTransformOfObject(&camera))
        m_InputTracking->RegisterTransform(transform->GetInstanceID());
}

void VRDevice::RemoveCamera(Object& camera)
{
    if (m_InputTracking == nullptr)
        return;
    if (const Transform* transform = GetTransformOfObject(&camera))
        m_InputTracking->UnregisterTransform(transform->GetInstanceID());
}

// Takes the camera's own ID, unlike the registrations in the input tracking, which use transform
// IDs. An ID that names no registered object changes nothing, whether disabling or enabling.
void VRDevice::DisableAutoCameraTracking(int32_t cameraInstanceID, bool disable)
{
    if (FindRegisteredObject(cameraInstanceID) == nullptr)
        return;
    if (disable)
        m_NoTrackingCameras.insert(cameraInstanceID);
    else
        m_NoTrackingCameras.erase(cameraInstanceID);
}

bool VRDevice::IsAutoCameraTrackingDisabled(int32_t cameraInstanceID) const
{
    return m_NoTrackingCameras.count(cameraInstanceID) != 0;
}

// Writes the tracked centre-eye pose straight into the local transform of each eligible camera.
// The pose is therefore relative to the camera's parent, and moving the parent moves the tracked
// space with it.
void VRDevice::UpdateCameraHeadTracking()
{
    const RenderManager* manager = GetRenderManager();
    if (!m_Active || manager == nullptr)
        return;
    // The braced list holds addresses, so neither camera list is copied.
    for (const CameraIDList* list : {&manager->GetOnScreenCameras(), &manager->GetOffScreenCameras()})
    {
        for (int32_t cameraID : *list)
        {
            // The lists carry IDs, so each one is looked up again. The type check must come before
            // the static_cast below, which would accept an object of any class.
            Object* object = FindRegisteredObject(cameraID);
            if (object == nullptr || !object->IsDerivedFrom(*Camera::GetClassTypeRecord()))
                continue;
            Camera& camera = static_cast<Camera&>(*object);
            Transform* transform = GetTransformOfObject(&camera);
            // A camera that targets no eye keeps the transform it was given, as it takes no part
            // in stereo drawing.
            if (camera.GetStereoTargetEye() == 0 || transform == nullptr)
                continue;
            const int32_t transformID = transform->GetInstanceID();
            // Opting out stops the pose from being written but not the registration: the input
            // tracking still knows the transform, and GetEyeViewMatrix asks it for views by that
            // same ID.
            if (IsAutoCameraTrackingDisabled(cameraID))
            {
                if (m_InputTracking != nullptr)
                    m_InputTracking->RegisterTransform(transformID);
                continue;
            }
            // Outside play, or when the camera has its own stereo view matrices, the transform is
            // left alone so that a head pose does not overwrite it.
            if (!IsWorldPlayingThisFrame() || camera.HasExplicitStereoViewMatrices() || m_InputTracking == nullptr)
                continue;
            // Registered before the queries below, which ask for the pose under this ID.
            m_InputTracking->RegisterTransform(transformID);
            // Turning positional tracking off affects the position alone: the camera keeps its
            // local position while the head still turns it.
            if (!m_InputTracking->GetPositionalTrackingDisabled())
                transform->SetLocalPosition(m_InputTracking->GetNodeLocalPosition(kQueltVRNodeCenterEye, transformID));
            transform->SetLocalRotation(m_InputTracking->GetNodeLocalRotation(kQueltVRNodeCenterEye, transformID));
        }
    }
}

// With input tracking the device's tracked view is the answer. Without it, the view is built from
// the camera's own matrix and its stereo separation. Both paths return true, so the caller always
// gets a filled matrix.
bool VRDevice::GetEyeViewMatrix(const Object& cameraObject, int32_t eye, Matrix4x4f& out) const
{
    Camera& camera = VRCameraOf(cameraObject);
    if (m_InputTracking != nullptr)
    {
        const Transform* transform = GetTransformOfObject(&camera);
        out = m_InputTracking->GetEyeViewMatrix(eye, transform != nullptr ? transform->GetInstanceID() : 0);
        return true;
    }
    const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
    // Eye 2, which GetCullingMatrices asks for, ends here: the centre view has no sideways offset.
    if (eye != 0 && eye != 1)
    {
        out = view;
        return true;
    }
    // With a separation of 0.06, eye 0 gives a side of -0.5 and a translation of +0.03, and eye 1
    // gives -0.03. Shifting the world right is the same as moving the eye left. The swap flag
    // exchanges the two.
    float side = eye == 0 ? -0.5f : 0.5f;
    if (m_Callbacks.swapEyeOffset)
        side = -side;
    // The offset applies to world coordinates before the view: V x T(-side x separation).
    out = view * VRTranslation(-side * camera.GetStereoSeparation(), 0.0f, 0.0f);
    return true;
}

// The device's own projection comes first. Otherwise a frustum is built from the field of view and
// aspect, skewed sideways for eyes 0 and 1 and symmetric for any other eye value. The offsets let
// GetCullingMatrices reuse this with its eye point moved back.
void VRDevice::ComputeEyeProjection(Camera& camera, int32_t eye, float nearOffset, float farOffset, Matrix4x4f& out) const
{
    const float nearClip = camera.GetNear() + nearOffset;
    const float farClip = camera.GetFar() + farOffset;
    // The override receives the clip distances with the offsets already added. If it answers
    // false, SetFrustum below replaces whatever it may have written to the matrix.
    if (m_Callbacks.projectionOverride != nullptr && m_Callbacks.projectionOverride(eye, out.GetPtr(), nearClip, farClip))
        return;
    const float fov = GetDeviceOverridesFieldOfView() ? GetFieldOfView() : camera.GetFov();
    // Layout 1 avoids the halving that layout 2 brings. GetEyeViewport still halves the width when
    // there are neither eye textures nor a stereoscopic window.
    const float aspect = GetAspect(camera.GetNormalizedViewportRect(), eye, false, 1);
    // The field of view is vertical and the aspect widens it: 90 degrees with a near plane of 0.3
    // gives a top of 0.3, and an aspect of 1.5 then gives a right of 0.45.
    const float top = nearClip * std::tan(fov * 0.5f * kVRDegreesToRadians);
    float right = top * aspect;
    float left = -right;
    if (eye == 0 || eye == 1)
    {
        const float side = eye == 0 ? -0.5f : 0.5f;
        const float convergence = camera.GetStereoConvergence();
        // Skews the frustum so that both eyes' centre lines cross at the convergence distance. For
        // eye 0 with separation 0.06, near 0.3 and convergence 10 the shift is -0.0009, so planes
        // at -0.45 and 0.45 become -0.4491 and 0.4509. Zero convergence means no skew and avoids a
        // division by zero.
        const float shift = convergence != 0.0f ? side * camera.GetStereoSeparation() * nearClip / convergence : 0.0f;
        left -= shift;
        right -= shift;
    }
    out.SetFrustum(left, right, -top, top, nearClip, farClip);
}

void VRDevice::ApplyFovZoom(Matrix4x4f& projection, float zoom)
{
    // Written as a negated comparison so that a NaN zoom also returns here and leaves the
    // projection intact.
    if (!(std::fabs(zoom - 1.0f) > kVRZoomEpsilon))
        return;
    FrustumExtents planes = DecomposeProjection(projection);
    const float nearClip = planes.near;
    const auto zoomPlane = [nearClip, zoom](float value) {
        return std::tan(std::atan2(value, nearClip) / zoom) * nearClip;
    };
    projection.SetFrustum(zoomPlane(planes.left), zoomPlane(planes.right), zoomPlane(planes.bottom),
        zoomPlane(planes.top), planes.near, planes.far);
}

// The zoom is applied after ComputeEyeProjection, so it also narrows a projection supplied by the
// device's override.
bool VRDevice::GetEyeProjectionMatrix(const Object& cameraObject, int32_t eye, Matrix4x4f& out) const
{
    ComputeEyeProjection(VRCameraOf(cameraObject), eye, 0.0f, 0.0f, out);
    ApplyFovZoom(out, m_FovZoomFactor);
    return true;
}

// Produces one view and projection that cover both eyes, so culling runs once for the pair. It
// starts from the centre view, lets the device replace the result, and otherwise pulls the eye
// point back.
bool VRDevice::GetCullingMatrices(const Object& cameraObject, Matrix4x4f& view, Matrix4x4f& projection) const
{
    Camera& camera = VRCameraOf(cameraObject);
    GetEyeViewMatrix(cameraObject, 2, view);
    // The separation comes from the same source GetEyeViewMatrix used for the view: the input
    // tracking if there is one, else the camera.
    const float separation = m_InputTracking != nullptr ? m_InputTracking->GetEyeSeparation() : camera.GetStereoSeparation();
    // The override is given the centre view as its starting point. When it answers true its
    // matrices are final, and no zoom is applied to them.
    if (m_Callbacks.cullingOverride != nullptr &&
        m_Callbacks.cullingOverride(view.GetPtr(), projection.GetPtr(), separation))
        return true;
    // Move the eye point back along the view direction until one frustum holds both eyes'.
    const float halfAngle = camera.GetFov() * 0.5f * kVRDegreesToRadians;
    // At this distance behind the centre, the frustum is as wide to each side as half the
    // separation. With separation 0.06 and a 90 degree field of view it is 0.03; at 60 degrees it
    // is about 0.052.
    const float distance = separation * 0.5f / std::tan(halfAngle);
    Vector3f offset(distance, distance, distance);
    if (const Transform* transform = GetTransformOfObject(&camera))
    {
        const Vector3f scale = transform->GetLossyScale();
        offset = Vector3f(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
    }
    // Row 2 of the view is its backward axis in world space. Moving the world against that axis
    // moves the eye back: with an identity view and a distance of 0.03, points shift by -0.03 in
    // z, further from the eye.
    view = view * VRTranslation(-offset.x * view.Get(2, 0), -offset.y * view.Get(2, 1), -offset.z * view.Get(2, 2));
    const float moved = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // Near and far grow by the same amount, so the depth range keeps its length.
    ComputeEyeProjection(camera, 2, moved, moved, projection);
    // The eyes are drawn with this zoom, so the culling frustum has to follow it.
    ApplyFovZoom(projection, m_FovZoomFactor);
    return true;
}

// When the device reports a viewport, its width stands for the scale and m_RenderViewportScale is
// ignored. The array starts at zero, so a callback that writes nothing gives 0.
float VRDevice::GetEffectiveViewportScale() const
{
    if (m_Callbacks.eyeViewportRect != nullptr)
    {
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        m_Callbacks.eyeViewportRect(0, rect);
        return rect[2];
    }
    return m_RenderViewportScale;
}

// Without a callback the rect starts at the origin and has equal sides: a scale of 0.8 gives 0, 0,
// 0.8, 0.8. With one, ignoring the offset keeps the reported size but drops its position.
Rectf VRDevice::GetEyeViewportRect(bool ignoreOffset) const
{
    if (m_Callbacks.eyeViewportRect != nullptr)
    {
        float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        m_Callbacks.eyeViewportRect(ignoreOffset ? 1 : 0, rect);
        return ignoreOffset ? Rectf(0.0f, 0.0f, rect[2], rect[3]) : Rectf(rect[0], rect[1], rect[2], rect[3]);
    }
    const float scale = GetEffectiveViewportScale();
    return Rectf(0.0f, 0.0f, scale, scale);
}

bool VRDevice::HasStereoscopicWindow() const
{
    return RequiresStereoscopicWindow() && GetFrameScreenServices().IsStereoscopic();
}

// Places a camera's normalised rect inside the eye's viewport, then inside the eye's half if both
// eyes share a target. At scale 0.8, a camera rect with x 0.5 and width 0.5 becomes x 0.4 and
// width 0.4; side by side, eye 1 then gets x 0.7 and width 0.2.
Rectf VRDevice::GetEyeViewport(const Rectf& rect, int32_t eye, bool wholeTarget, int32_t layout) const
{
    const Rectf base = GetEyeViewportRect(false);
    Rectf viewport(rect.x * base.width + base.x, rect.y * base.height + base.y, base.width * rect.width,
        base.height * rect.height);
    // Besides layout 2, the eyes share one surface when there are no eye textures and the window
    // is not stereoscopic. A caller that wants the whole target skips the split.
    const bool sideBySide = layout == 2 || (!HasStereoscopicWindow() && m_Callbacks.eyeTextureSetCount == 0);
    if (sideBySide && !wholeTarget)
    {
        viewport.x = viewport.x * 0.5f + static_cast<float>(eye) * 0.5f;
        viewport.width *= 0.5f;
    }
    return viewport;
}

// Declines when the device is inactive or the layout is 0 or 2, and then leaves both outputs
// untouched, so the caller must keep its own values.
bool VRDevice::GetEyeViewportAndAspect(const Object& camera, const Rectf& cameraRect, bool excludeLeftEye,
    Rectf& viewport, float& aspect) const
{
    (void)camera;
    const int32_t layout = GetEyeTextureLayout();
    if (!m_Active || layout == 0 || layout == 2)
        return false;
    const int32_t eye = excludeLeftEye ? 1 : 0;
    viewport = GetEyeViewport(cameraRect, eye, false, layout);
    aspect = GetAspect(cameraRect, eye, false, layout);
    return true;
}

// An active device may dictate the aspect. Otherwise it is the pixel shape of the eye's viewport:
// a 1000 by 1200 texture with a 0.8 by 0.8 viewport gives 800 / 960, about 0.83.
float VRDevice::GetAspect(const Rectf& rect, int32_t eye, bool wholeTarget, int32_t layout) const
{
    if (m_Active && m_Callbacks.useDeviceAspect)
        return m_Callbacks.aspect;
    const Rectf viewport = GetEyeViewport(rect, eye, wholeTarget, layout);
    const float height = static_cast<float>(GetEyeTextureHeight()) * viewport.height;
    // Zero, negative and NaN heights answer 1, which keeps the division below and the frustum
    // built from the aspect finite.
    if (!(height > 0.0f))
        return 1.0f;
    return static_cast<float>(GetEyeTextureWidth()) * viewport.width / height;
}

// Squeezes a rect into the eye's half of a shared target, for mode 1 alone. For eye 1, x 0.2 and
// width 0.5 become x 0.6 and width 0.25. Other modes return false and leave the output unwritten.
bool VRDevice::FitViewport(int32_t eye, int32_t mode, const Rectf& source, Rectf& out) const
{
    if (mode != 1)
        return false;
    out = Rectf((static_cast<float>(eye) + source.x) * 0.5f, source.y, source.width * 0.5f, source.height);
    return true;
}

void VRDevice::MapOcclusionMeshPoint(const float point[2], float scale, float out[2])
{
    // The mask grows about the eye's centre.
    out[0] = point[0] * scale - (scale - 1.0f) * 0.5f;
    out[1] = point[1] * scale - (scale - 1.0f) * 0.5f;
}

// Opens an eye: announces the frame if this is its first eye, records the eye here and on the
// graphics device, selects the target, and sets the viewport. EndEyeRendering must follow to close
// it.
void VRDevice::BeginEyeRendering(Object* camera, int32_t eye, bool wholeTarget)
{
    if (!m_Active)
        return;
    // Clearing the flag below makes these events go out once, before the first eye of a frame, and
    // not again for the second.
    if (m_FrameEnded)
    {
        SendDeviceEventFloat(kVRDeviceEventRenderViewportScale, m_RenderViewportScale);
        SendDeviceEvent(kVRDeviceEventFirstEye, m_Callbacks.frameCounter);
        // The graphics event carries an integer, so the float scale travels as its bit pattern.
        SendGraphicsEvent(kVRGraphicsEventViewportScale, VRDeviceFloatBits(m_RenderViewportScale));
        SendGraphicsEvent(kVRGraphicsEventFirstEye, m_Callbacks.frameCounter);
        m_FrameEnded = false;
    }
    // RenderOcclusionMesh reads this to know which eye's mesh to request, and refuses to draw
    // while it is negative.
    m_CurrentEye = eye;
    // The eye the built-in stereo eye value names while this eye draws.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->SetStereoActiveEye(eye);
    // A null pointer or an object that is not a Camera gives null here. The eye is still opened,
    // but the viewport is left as it was, since there is no camera rect to place.
    Camera* stereoCamera = dynamic_cast<Camera*>(camera);
    if (stereoCamera != nullptr && m_Callbacks.eyeTextureSetCount != 0)
    {
        // The stack draws into this eye's texture.
        if (RenderManager* manager = GetRenderManager())
            if (CameraStackRenderState* state = manager->GetCurrentStackState())
                state->SetCurrentEye(eye);
    }
    else if (HasStereoscopicWindow() && device != nullptr)
        device->SetStereoTarget(eye);
    if (stereoCamera == nullptr || device == nullptr)
        return;
    // The camera's rect inside the eye's viewport, on the eye's texture or else on the window.
    const Rectf rect =
        GetEyeViewport(stereoCamera->GetNormalizedViewportRect(), eye, wholeTarget, GetEyeTextureLayout());
    const RenderTexture* target = GetEyeTexture(eye);
    const float width = static_cast<float>(target != nullptr ? target->GetWidth() : GetFrameScreenServices().GetScreenWidth());
    const float height =
        static_cast<float>(target != nullptr ? target->GetHeight() : GetFrameScreenServices().GetScreenHeight());
    // The rect is still a fraction of the target, so it is scaled to pixels: a width of 0.8 on a
    // 1000-pixel texture becomes 800.
    device->SetViewport(RectfToRectInt(Rectf(rect.x * width, rect.y * height, rect.width * width, rect.height * height)));
}

// Closes the eye that BeginEyeRendering opened. The graphics device is told which eye ended before
// its active eye returns to 0; the end event is sent even when there is no graphics device.
void VRDevice::EndEyeRendering(int32_t eye)
{
    if (!m_Active)
        return;
    m_CurrentEye = -1;
    if (GfxDevice* device = GetGfxDevice())
    {
        device->EndStereoEye(eye);
        device->SetStereoActiveEye(0);
    }
    SendGraphicsEvent(kVRGraphicsEventEndEye, static_cast<uint32_t>(eye));
}

// True means the hidden area has been dealt with, even when the device supplies no mesh. False
// means nothing was drawn here: no eye is open, a plug-in took over, or the viewport is not the
// full eye.
bool VRDevice::RenderOcclusionMesh(const Rectf& viewport)
{
    // The plug-in query comes last, so plug-ins are called only while an eye is open on an active
    // device.
    if (!m_Active || m_CurrentEye < 0 || InvokePluginEventCallbacks(kVROcclusionMeshPluginEvent, kVRPluginQueryAny))
        return false;
    const Rectf eyeRect = GetEyeViewportRect(false);
    const auto near = [](float a, float b) { return std::fabs(a - b) <= kVRViewportEpsilon; };
    // The mesh is laid out for the whole eye viewport, so a camera covering just part of it gets
    // no mask.
    if (!near(viewport.x, eyeRect.x) || !near(viewport.y, eyeRect.y) || !near(viewport.width, eyeRect.width)
        || !near(viewport.height, eyeRect.height))
        return false;
    // Called even when the device has no mesh callback, so the device hears about each eye that
    // reaches this step.
    if (m_Callbacks.beforeOcclusionMesh != nullptr)
        m_Callbacks.beforeOcclusionMesh(m_CurrentEye);
    if (m_Callbacks.occlusionMesh == nullptr)
        return true;
    // These start empty so that a callback that fills in nothing is turned away by the checks in
    // DrawOcclusionMesh.
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    m_Callbacks.occlusionMesh(m_CurrentEye, &vertices, &vertexCount, &indices, &indexCount);
    DrawOcclusionMesh(vertices, vertexCount, indices, indexCount);
    return true;
}

// Each vertex is two floats, x then y, and each three indices form a triangle. All early returns
// come before any device state is changed, so every path that changes matrices or wireframe also
// restores them.
void VRDevice::DrawOcclusionMesh(const float* vertices, int32_t vertexCount, const int32_t* indices,
    int32_t indexCount) const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || vertices == nullptr || indices == nullptr || vertexCount <= 0 || indexCount < 3)
        return;
    // The clear shader's colour-and-depth pass draws the clear colour and the near depth it is
    // given: what the hidden area must hold.
    Shader* shader = GetClearShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();
    if (subShader.GetPassCount() <= kVROcclusionPass)
        return;
    ShaderPass* pass = subShader.GetPass(kVROcclusionPass);
    if (pass == nullptr)
        return;
    // Caps the count and then drops an incomplete last triangle: 8 indices draw 6, and the cap of
    // 1048576 draws 1048575.
    const int32_t count = std::min(indexCount, kVRMaxOcclusionIndices) / 3 * 3;
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    GlobalShaderState& state = GetGlobalShaderState();
    // The pass must be applied before drawing begins, because the channels it returns tell
    // ImmediateBegin which vertex data the shader takes.
    const uint32_t channels = pass->ApplyPass(0, nullptr, state, shader, nullptr, nullptr, nullptr);
    const bool wireframe = device->GetWireframe();
    // In wireframe only the triangle edges would be drawn and the hidden area would stay open, so
    // it is switched off and the former setting put back afterwards.
    device->SetWireframe(false);
    device->ImmediateBegin(kImmediateTriangles, static_cast<int32_t>(channels));
    device->ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int32_t first = 0; first < count; first += 3)
    {
        // A triangle naming a point the device did not give is left out whole.
        bool valid = true;
        // The range check has to finish before the second loop, which uses each index to read from
        // the device's vertex array.
        for (int32_t corner = 0; corner < 3; ++corner)
            valid = valid && indices[first + corner] >= 0 && indices[first + corner] < vertexCount;
        if (!valid)
            continue;
        for (int32_t corner = 0; corner < 3; ++corner)
        {
            float point[2];
            MapOcclusionMeshPoint(&vertices[indices[first + corner] * 2], m_OcclusionMaskScale, point);
            device->ImmediateVertex(point[0], point[1], kVROcclusionDepth);
        }
    }
    device->ImmediateEnd();
    device->SetWireframe(wireframe);
    RestoreDeviceMatrices(saved);
}

// Works out which part of the eye textures holds each eye's picture and passes both rects to the
// eye texture manager, which draws them to the window.
void VRDevice::DrawDeviceView()
{
    if (!m_ShowDeviceView || m_Callbacks.deviceViewMode == 0 || m_EyeTextures == nullptr)
        return;
    // A stack that draws into a texture of its own leaves the window alone.
    if (const RenderManager* manager = GetRenderManager())
        if (const CameraStackRenderState* state = manager->GetCurrentStackState())
            if (state->GetKey().targetTextureID != 0 || state->GetKey().ownColorBufferCount != 0)
                return;
    const int32_t layout = GetEyeTextureLayout();
    Rectf left;
    Rectf right;
    if (m_Callbacks.suppliesEyeViewportTransform)
    {
        Rectf base(0.0f, 0.0f, GetEffectiveViewportScale(), GetEffectiveViewportScale());
        if (m_Callbacks.eyeViewportRect != nullptr)
        {
            float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            m_Callbacks.eyeViewportRect(m_Callbacks.deviceViewMode, rect);
            base = Rectf(rect[0], rect[1], rect[2], rect[3]);
        }
        // The device's offset and scale apply within the base rect: a base of width 0.8 at x 0,
        // with offset 0.1 and scale 0.9, gives x 0.08 and width 0.72.
        left = Rectf(base.x + base.width * m_Callbacks.eyeViewportOffset[0],
            base.y + base.height * m_Callbacks.eyeViewportOffset[1], base.width * m_Callbacks.eyeViewportScale[0],
            base.height * m_Callbacks.eyeViewportScale[1]);
        right = left;
        // In the other layouts both eyes use the same rect. In layout 2 they share one texture, so
        // each rect is squeezed into its half: x 0.08 and width 0.72 become x 0.04 for the left, x
        // 0.54 for the right, and width 0.36 for both.
        if (layout == 2)
        {
            left.x *= 0.5f;
            left.width *= 0.5f;
            right.x = right.x * 0.5f + 0.5f;
            right.width *= 0.5f;
        }
    }
    else
    {
        // A full camera rect through GetEyeViewport gives the region the eyes were drawn into,
        // including the split into halves, so none is needed here.
        left = GetEyeViewport(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, false, layout);
        right = GetEyeViewport(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1, false, layout);
    }
    m_EyeTextures->DrawEyesToWindow(m_Callbacks, left, right);
}
