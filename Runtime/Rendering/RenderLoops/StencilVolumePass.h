#pragma once
// The pass the deferred paths draw a light or probe volume's shape with to mark the pixels it
// covers in stencil bit 4: the stencil-write material's pass, no colour into target 0, both faces,
// no depth write, depth-fail inverting bit 4. Main thread or the render job that draws the volume.
#include <cstdint>

class GfxDevice;
class GlobalShaderState;

/// The stencil bit a volume marks.
constexpr uint8_t kStencilVolumeBit = 16;

/// Applies pass 0 of "Hidden/Internal-StencilWrite" with `context` and sets the volume's states on
/// `device`: the stencil test passes where the stencil differs from `a` (always when `a` is 0),
/// with reference `a | b`. Returns the vertex channels of the applied pass.
uint32_t SetupStencilVolumePass(GfxDevice& device, GlobalShaderState& context, uint8_t a, uint8_t b);
