#pragma once
// Clearing the current render target: through the device's own clear, or with a quad of the
// built-in clear shader when the device's clear cannot keep to a viewport smaller than the target.
// Thread of the calling thread's device.
#include <cstdint>

class Camera;
class GlobalShaderState;
struct ColorRGBAf;
struct RectInt;

/// Clear flags: bit 0 colour, bit 1 depth, bit 2 stencil.
constexpr uint32_t kGraphicsClearColor = 1;
constexpr uint32_t kGraphicsClearDepth = 2;
constexpr uint32_t kGraphicsClearStencil = 4;

/// Clears what `clearFlags` names within the device's viewport.
void GraphicsClear(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, GlobalShaderState& state, float depth);
/// Draws a viewport-filling quad with the clear shader's pass for `clearFlags`; nothing without
/// the clear shader. Depth and stencil values come from the shader's passes.
void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, GlobalShaderState& state);
/// Whether GraphicsClear takes the quad path for the device's current viewport and target.
bool GraphicsClearNeedsQuad();
/// The same choice from its inputs: the viewport against the target's size at `mipLevel`.
bool ClearNeedsQuad(const RectInt& viewport, int32_t mipLevel, int32_t targetWidth, int32_t targetHeight,
    bool clearsHonourViewport, bool clearsAlwaysWithQuad);

namespace GL
{
/// Clears the target with `camera`'s skybox: depth and stencil first when `clearDepth`, then the
/// skybox drawn around the camera's view direction with its skybox projection (brought up to date
/// first), seen from inside (the user back-face mode on while it draws). Without a skybox material the colour is cleared to the camera's background instead;
/// without a camera nothing happens. The device's matrices are kept.
void ClearWithSkybox(bool clearDepth, Camera* camera);
}
