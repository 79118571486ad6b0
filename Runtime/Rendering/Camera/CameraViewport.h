#pragma once
// Clearing a camera's target: which buffers a camera's clear flags clear, inside the camera's rect.
// Thread of the calling thread's device.
#include <cstdint>

struct ColorRGBAf;
struct Rectf;

/// Clears, inside `rect` (scissored), what `clearFlags` asks of a camera: 4 nothing, 3 depth and
/// stencil, 1 (skybox) everything, or depth and stencil under a skybox unless the device wants the
/// colour cleared too, any other value everything; `colorOnly` keeps depth and stencil. An empty
/// rect clears nothing.
void ClearCameraTarget(uint32_t clearFlags, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect);
