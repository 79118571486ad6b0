#pragma once
// The projection a camera draws into the back buffer with. A render texture bound on a device whose
// texture rows start at the top gets the inverted projection from the binding, so the picture's
// top lands in its first row; on a device whose clip space is not GL's (Vulkan) the back buffer is
// presented with its first row at the top of the window too, so a camera's own drawing needs the
// same inversion there. Blits into the back buffer keep the binding's plain projection: they copy
// textures that already hold their top row first. Thread of the calling thread's device.
class GfxDevice;

/// Inverts the device's projection when its current target is the back buffer and the device
/// presents that buffer's first row at the top; leaves the binding's choice otherwise.
void InvertCameraProjectionIntoBackBuffer(GfxDevice& device);
