#pragma once
// The animation binding of skinned renderers' blend-shape weights: an animated attribute
// "blendShape.<channel name>" is bound by the CRC-32 of the channel name to the first channel of
// the renderer's mesh with that hash, and read and written through the renderer's weight
// operations. Registered with the animation module (when present) at class initialisation,
// withdrawn and freed at class cleanup. Main thread.
#include <cstdint>

/// The number the binding is registered under with the animation module.
constexpr int32_t kSkinnedBlendShapeBindingKind = 20;

void RegisterSkinnedBlendShapeBinding();
void UnregisterSkinnedBlendShapeBinding();
