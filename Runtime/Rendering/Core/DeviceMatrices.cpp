/*
 * Sets the device's projection, view and world matrices for overlay and script drawing, and saves
 * and restores them. The orthographic loaders set the projection first and then, where asked, an
 * identity view, leaving the world matrix alone. The functions in the GL namespace work on the
 * current device and do nothing when there is none. Whenever all three matrices are put back, the
 * world matrix comes last, because setting the view computes a product from the world matrix.
 */
#include "Runtime/Rendering/Core/DeviceMatrices.h"

#include <algorithm>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Transforms/MatrixStack.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"

namespace
{
// With an identity view, geometry at z = 0 lies between the two planes and is not clipped.
constexpr float kOverlayOrthoNear = -1.0f;
constexpr float kOverlayOrthoFar = 100.0f;
constexpr float kGLViewportLimit = 16777216.0f;
} // namespace

// Takes origin and size, not edges: x = 100 and width = 400 map 100..500 across the viewport. A
// negative height is accepted and flips the vertical axis.
void LoadOrthoForRect(float x, float y, float width, float height, GfxDevice& device, bool setIdentityView)
{
    Matrix4x4f projection;
    projection.SetOrtho(x, x + width, y, y + height, kOverlayOrthoNear, kOverlayOrthoFar);
    device.SetProjectionMatrix(projection);
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

// Maps the unit square to the whole viewport. Unlike LoadOrthoForRect, the caller picks the depth
// range and the view is always reset.
void LoadFullScreenOrtho(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelOrthoForDisplay(int32_t displayIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Only the main display's size is known to the screen services; other displays draw at it.
    (void)displayIndex;
    const FrameScreenServices& screen = GetFrameScreenServices();
    // One rectangle feeds both viewport and projection, so one unit is one pixel: a 1920 x 1080
    // screen gives 0..1920 by 0..1080.
    const Rectf rect(0.0f, 0.0f, float(screen.GetScreenWidth()), float(screen.GetScreenHeight()));
    device->SetViewport(RectfToRectInt(rect));
    LoadOrthoForRect(rect.x, rect.y, rect.width, rect.height, *device, true);
}

void SaveDeviceMatrices(SavedDeviceMatrices& saved, GfxDevice& device)
{
    // The device is remembered with its matrices, so the restore goes to that device and not to
    // whichever is current by then; it must still exist.
    saved.m_Device = &device;
    saved.m_World = device.GetWorldMatrix();
    saved.m_View = device.GetViewMatrix();
    saved.m_Projection = device.GetProjectionMatrix();
}

void RestoreDeviceMatrices(const SavedDeviceMatrices& saved)
{
    if (saved.m_Device == nullptr)
        return;
    // The view setter derives the world-view product from the current world matrix, so the world
    // matrix is set last, once projection and view are back.
    saved.m_Device->SetProjectionMatrix(saved.m_Projection);
    saved.m_Device->SetViewMatrix(saved.m_View);
    saved.m_Device->SetWorldMatrix(saved.m_World);
}

namespace GL
{
void Viewport(float x, float y, float width, float height)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Scripts pass any float: NaN reads as 0 and the rest is kept within a range whose rounded
    // edges and their differences fit 32-bit integers (no target comes near it).
    const auto limit = [](float value) { return value == value ? std::clamp(value, -kGLViewportLimit, kGLViewportLimit) : 0.0f; };
    device->SetViewport(RectfToRectInt(Rectf(limit(x), limit(y), limit(width), limit(height))));
}

void PushMatrix()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    GetViewMatrixStack().Push(device->GetViewMatrix());
    GetWorldMatrixStack().Push(device->GetWorldMatrix());
    GetProjectionMatrixStack().Push(device->GetProjectionMatrix());
}

void PopMatrix()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // All three stacks are popped before the device is touched; it then receives what the stacks
    // hold after the pop. Calls must pair with PushMatrix, which pushes onto the same three.
    GetWorldMatrixStack().Pop();
    GetViewMatrixStack().Pop();
    GetProjectionMatrixStack().Pop();
    // The view setter derives the world-view product from the current world matrix: world last.
    device->SetProjectionMatrix(GetProjectionMatrixStack().GetMatrix());
    device->SetViewMatrix(GetViewMatrixStack().GetMatrix());
    device->SetWorldMatrix(GetWorldMatrixStack().GetMatrix());
}

void LoadIdentity()
{
    // Resets the view matrix only; world and projection stay as they are.
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(Matrix4x4f::identity);
}

void LoadOrtho()
{
    if (GfxDevice* device = GetGfxDevice())
        LoadOrthoForRect(0.0f, 0.0f, 1.0f, 1.0f, *device, true);
}

void LoadPixelMatrix()
{
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManager();
    if (device == nullptr || manager == nullptr)
        return;
    const Camera* camera = static_cast<const Camera*>(manager->GetCurrentCamera());
    if (camera == nullptr)
        return;
    // The rectangle's offset is kept: a camera at (100, 50) sized 400 x 300 gets 100..500 by
    // 50..350. The viewport is not changed here.
    const Rectf rect = camera->GetPixelRect();
    LoadOrthoForRect(rect.x, rect.y, rect.width, rect.height, *device, true);
}

void LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    if (GfxDevice* device = GetGfxDevice())
        LoadOrthoForRect(left, bottom, right - left, top - bottom, *device, true);
}

void LoadProjectionMatrix(const Matrix4x4f& projection)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(projection);
    // Only the projection was replaced and no view is set after it, so the combined matrix is
    // refreshed explicitly.
    device->UpdateViewProjectionMatrix();
}
} // namespace GL
