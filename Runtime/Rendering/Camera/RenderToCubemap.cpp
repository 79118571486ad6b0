/*
 * Draws the wanted faces of a cube one after another through a single temporary square texture,
 * then blits each into a cube render texture or reads it back into a readable cubemap. The target
 * is checked and the temporary obtained before any camera setting changes. After that the device
 * state and the camera's settings are saved, a square 90-degree view is set, and each selected
 * face is culled and rendered. Scripts run during a face and may destroy the camera or the target,
 * so both are looked up in the object registry after it. The camera's settings go back before the
 * render state, which sets the camera up again.
 */
#include "Runtime/Rendering/Camera/RenderToCubemap.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/CubeFaceViewAxes.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kRenderToCubemapFaceCount = kCubeFaceCount;
constexpr int32_t kRenderToCubemapDepthFormat = 2;
// Faces are rendered with one of these two paths only; a camera on any other is switched to
// forward for the call.
constexpr int32_t kRenderToCubemapPathForward = 1;
constexpr int32_t kRenderToCubemapPathDeferred = 3;
// Allow a disabled camera, and render as in a stack: the targets come from the stand-alone state.
constexpr uint32_t kRenderToCubemapRenderFlags = Camera::kRenderFlagAllowDisabled | Camera::kRenderFlagInStack;

void ReportRenderToCubemapError(const char* message, int32_t contextInstanceID)
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, contextInstanceID);
}

// What the call borrows of the camera, put back by Restore.
struct RenderToCubemapCameraSettings
{
    float fieldOfView = 0.0f;
    float fieldOfViewBeforeXR = 0.0f;
    float aspect = 1.0f;
    bool implicitAspect = true;
    int32_t renderingPath = 0;
    bool implicitView = true;
    Matrix4x4f view;
    // By ID: a script may destroy the texture while the faces render.
    int32_t targetTextureID = 0;

    // Must run before the target, field of view, aspect or path is changed, or Restore would put
    // the borrowed values back.
    void Save(Camera& camera)
    {
        fieldOfView = camera.GetFieldOfView();
        fieldOfViewBeforeXR = camera.GetFieldOfViewBeforeXR();
        aspect = camera.GetAspect();
        implicitAspect = camera.GetImplicitAspect();
        renderingPath = camera.GetRenderingPath();
        // The view matrix is kept whether or not it is explicit: an explicit one must survive.
        implicitView = camera.IsWorldToCameraMatrixImplicit();
        view = camera.GetWorldToCameraMatrix();
        targetTextureID = camera.GetTargetTextureID();
    }
    void Restore(Camera& camera) const
    {
        camera.SetFieldOfView(fieldOfView);
        // The faces clear the value an XR device keeps; it must still be there when the device stops.
        camera.SetFieldOfViewBeforeXR(fieldOfViewBeforeXR);
        // An implicit view is reset rather than set to the saved matrix, so that it keeps
        // following the Transform instead of staying frozen at the saved pose.
        if (implicitView)
            camera.ResetWorldToCameraMatrix();
        else
            camera.SetWorldToCameraMatrix(view);
        camera.SetRenderingPath(renderingPath);
        // As with the view, an implicit aspect returns to being derived; setting the saved number
        // would turn it into an explicit one.
        if (implicitAspect)
            camera.ResetAspect();
        else
            camera.SetAspect(aspect);
        camera.MarkProjectionDirty();
        // The ID is looked up only now. With no target before the call, or one destroyed during
        // the faces, the camera gets null.
        camera.SetTargetTexture(
            targetTextureID != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(targetTextureID)) : nullptr);
    }
};

// False when the camera's scripts destroyed it meanwhile: it must not be touched again.
bool RenderCubemapFace(Camera& camera, RenderTexture& temporary, const Vector3f& position, int32_t face,
    CubemapCullingHook hook, void* hookData)
{
    // Read up front, because once a script has destroyed the camera the object can no longer be
    // asked for its ID.
    const int32_t cameraID = camera.GetInstanceID();
    camera.SetCurrentTargetTexture(&temporary);
    Matrix4x4f view;
    GetRenderToCubemapFaceRotation(face, view);
    // The translation applies to a point first, then the rotation. With the camera at (2, 0, 0),
    // the world point (2, 0, 5) becomes (0, 0, 5) and is then turned into the face's axes.
    view.Translate(Vector3f(-position.x, -position.y, -position.z));
    camera.SetWorldToCameraMatrix(view);

    GlobalShaderState& passContext = GetGlobalShaderState();
    if (GetCameraRenderSeam().IsRenderPipelineActive())
    {
        camera.UpdateVelocity();
        camera.RenderWithScriptablePipeline(passContext, kRenderToCubemapRenderFlags);
        return IsStillRegistered(cameraID, camera);
    }
    bool alive = true;
    {
        // The inner block ends the life of the results before the camera's intermediate draws are
        // cleared below.
        CullResults results;
        camera.CullWithReplacement(nullptr, core::string(), results);
        // "OnPreCull" may destroy the camera.
        alive = IsStillRegistered(cameraID, camera);
        if (alive)
        {
            // Between culling and rendering, so whatever the hook removes from the results is not
            // drawn.
            if (hook != nullptr)
                hook(results, hookData);
            camera.UpdateVelocity();
            camera.RenderWithCullResults(results, passContext, kRenderToCubemapRenderFlags);
            alive = IsStillRegistered(cameraID, camera);
        }
    }
    // Takes the ID, not the camera, so the draws are cleared even when a script has destroyed the
    // camera.
    ClearCameraIntermediateDraws(cameraID);
    return alive;
}
} // namespace

void GetRenderToCubemapFaceRotation(int32_t face, Matrix4x4f& out)
{
    // A face outside 0..5 leaves the identity. For a valid one only the upper 3x3 is overwritten,
    // so the last row and column stay those of the identity.
    out.SetIdentity();
    if (face < 0 || face >= kRenderToCubemapFaceCount)
        return;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            out.Get(row, column) = CubeFaceViewAxes[face][row][column];
}

bool RenderToCubemap(Camera& camera, Texture& target, int32_t faceMask)
{
    return RenderToCubemap(camera, target, faceMask, nullptr, nullptr);
}

bool RenderToCubemap(Camera& camera, Texture& target, int32_t faceMask, CubemapCullingHook hook, void* hookData)
{
    const int32_t cameraID = camera.GetInstanceID();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    // Past the checks below one of these two is not null, which is why the face loop can use the
    // cubemap whenever there is no cube render texture.
    Cubemap* cubemap = dynamic_cast<Cubemap*>(&target);
    RenderTexture* cubeTexture = dynamic_cast<RenderTexture*>(&target);
    int32_t renderFormat = 0;
    int32_t antiAliasing = 1;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            ReportRenderToCubemapError("Unable to render to cubemap, make sure it's marked as'Readable'", 0);
            return false;
        }
        if (!FormatSupportsReadPixels(cubemap->GetEffectiveFormat(), int32_t(device->GetRenderer())))
        {
            ReportRenderToCubemapError(
                "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", cameraID);
            return false;
        }
        renderFormat = device->GetDefaultRTFormat();
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kRTDimensionCube)
        {
            ReportRenderToCubemapError("Render texture must be a cubemap", cameraID);
            return false;
        }
        // The temporary takes the format and sample count of the cube it is copied into; for a
        // cubemap it has the device's default format and one sample.
        renderFormat = cubeTexture->GetColorFormat();
        antiAliasing = cubeTexture->GetAntiAliasing();
    }
    else
    {
        ReportRenderToCubemapError("A valid Cubemap texture or render texture must be provided", cameraID);
        return false;
    }
    if (!GetGpuCapabilities().supportsRenderToCubemap)
        return false;

    // The call may come inside or outside a frame. Only a frame begun here is ended here, on the
    // early returns too; ending the caller's would cut its rendering short.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }
    UpdateCullingSceneAndLights();
    const int32_t side = target.GetWidth();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* temporary = pool != nullptr
        ? pool->GetTempBufferWithFlags(side, side, kRenderToCubemapDepthFormat, renderFormat, 0, 1, 0, antiAliasing, 0)
        : nullptr;
    if (temporary == nullptr)
    {
        ReportRenderToCubemapError("Error while rendering to cubemap - failed to get temporary render texture", cameraID);
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    GlobalShaderState& shaderState = GetGlobalShaderState();
    RenderStateSnapshot snapshot;
    // Taken before the camera is aimed at the temporary and before any face binds its own targets,
    // so it holds the caller's state.
    SaveRenderState(snapshot, shaderState.GetGlobalSheet());
    RenderToCubemapCameraSettings saved;
    saved.Save(camera);
    camera.SetTargetTexture(temporary);
    StandaloneCameraRenderState standalone;
    standalone.Begin(camera);

    // With 90 degrees and aspect 1 the half extent at distance 1 is tan(45°) = 1 both ways, so the
    // six faces meet edge to edge without gap or overlap.
    camera.SetFieldOfView(90.0f);
    camera.SetFieldOfViewBeforeXR(0.0f);
    camera.SetAspect(1.0f);
    camera.MarkProjectionDirty();
    const int32_t actualPath = camera.GetActualRenderingPath();
    if (actualPath != kRenderToCubemapPathDeferred && actualPath != kRenderToCubemapPathForward)
        camera.SetRenderingPath(kRenderToCubemapPathForward);

    // Read once, so that every face shares one centre even if a script moves the camera between
    // faces.
    const Vector3f position = camera.GetPosition();
    device->SetUserBackfaceMode(true);
    if (cubeTexture != nullptr)
        RenderTexture::EnsureCreated(cubeTexture);

    // A script destroying the camera from one of its messages ends the faces; what is not the
    // camera's is still put back. One destroying the target ends them too, and nothing of the
    // target is touched again.
    const int32_t targetID = target.GetInstanceID();
    bool alive = true;
    bool targetAlive = true;
    for (int32_t face = 0; face < kRenderToCubemapFaceCount && alive && targetAlive; ++face)
    {
        // Bit i selects face i: a mask of 5 (binary 101) renders faces 0 and 2 and skips the
        // others.
        if ((faceMask & (1 << face)) == 0)
            continue;
        alive = RenderCubemapFace(camera, *temporary, position, face, hook, hookData);
        targetAlive = IsStillRegistered(targetID, target);
        if (!targetAlive)
            break;
        if (cubeTexture != nullptr)
        {
            RenderTexture::SetActive(cubeTexture, 0, face);
            if (Material* copy = GetBlitMaterial(kBlitMaterialCopy))
                BlitMaterial(shaderState, temporary, cubeTexture, 0, *copy, -1, kBlitFlagSetRenderTarget, face);
        }
        else
        {
            // ReadPixels takes its pixels from the active render texture, so the temporary has to
            // be active first.
            RenderTexture::SetActive(temporary);
            cubemap->ReadPixels(face, 0, 0, side, side, 0, 0, false, false);
        }
    }

    // Before RestoreRenderState, which sets up a camera that still exists again and so must find
    // its own settings, not the 90-degree ones.
    if (alive)
        saved.Restore(camera);
    RestoreRenderState(snapshot, shaderState.GetGlobalSheet());
    device->SetUserBackfaceMode(false);
    // Released only after the caller's targets are back, so the pool does not receive a texture
    // that is still being rendered to.
    pool->ReleaseTempBuffer(temporary);
    if (cubemap != nullptr && targetAlive)
    {
        // Once after the loop instead of per face; a mask of 0 gets here too.
        cubemap->SetStoredColorSpace(kTexColorSpaceSRGB);
        cubemap->Apply(true, false);
    }
    standalone.End();
    if (beganFrame)
        device->EndFrame();
    // Only a lost target makes the result false at this point; a camera destroyed during the faces
    // still gives true.
    return targetAlive;
}
