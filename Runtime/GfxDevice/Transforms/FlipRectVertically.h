#pragma once
// Turns a rectangle measured from the top of a render target into one measured from its bottom
// (and back), clamped to the target: viewports and scissors given top-down reach APIs whose
// origin is the bottom-left corner. Pure function, any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

/// The rectangle mirrored within a target `targetHeight` high; y and height never go below 0.
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight);
