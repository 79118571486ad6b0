#pragma once
// Two-dimensional projections loaded into the graphics device for a moment of overlay or
// off-screen drawing, the viewport from a float rectangle, and saving and restoring the device's
// world, view and projection matrices around such drawing. Thread of the device.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

/// The device's matrices at SaveDeviceMatrices; a local of the caller.
struct SavedDeviceMatrices
{
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_World{};
    Matrix4x4f m_View{};
    Matrix4x4f m_Projection{};
};

/// Projection = orthographic over (x .. x + width, y .. y + height), near -1, far 100; with
/// `setIdentityView` the view becomes the identity, else it is left as it is.
void LoadOrthoForRect(float x, float y, float width, float height, GfxDevice& device, bool setIdentityView);
/// Projection = orthographic over the unit square with the given near and far; view = identity.
void LoadFullScreenOrtho(GfxDevice& device, float zNear, float zFar);
/// Viewport = the display's pixel rectangle (rounded), projection = orthographic over it in
/// pixels, view = identity, on the calling thread's device.
void LoadPixelOrthoForDisplay(int32_t displayIndex);

void SaveDeviceMatrices(SavedDeviceMatrices& saved, GfxDevice& device);
/// Sets the projection, then the view, then the world matrix from `saved` on its device.
void RestoreDeviceMatrices(const SavedDeviceMatrices& saved);

namespace GL
{
/// The calling thread's device viewport = the rectangle rounded to whole pixels (RectfToRectInt);
/// NaN counts as 0 and each value is clamped to +-2^24 first.
void Viewport(float x, float y, float width, float height);
/// Pushes the calling thread's device view, world and projection matrices onto the view, world
/// and projection stacks. Main thread.
void PushMatrix();
/// Pops the world, view and projection stacks, then gives the device the projection, view and
/// world tops in that order (a refused pop still gives back the unchanged top). Main thread.
void PopMatrix();
/// The calling thread's device view matrix = identity.
void LoadIdentity();
/// Projection = orthographic over the unit square (near -1, far 100), view = identity.
void LoadOrtho();
/// Projection = orthographic over the current camera's pixel rectangle (near -1, far 100), view =
/// identity; nothing without a current camera.
void LoadPixelMatrix();
/// Projection = orthographic over (left .. right, bottom .. top) (near -1, far 100), view = identity.
void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
/// The device projection = `projection`; the device rebuilds its view-projection from it.
void LoadProjectionMatrix(const Matrix4x4f& projection);
}
