#pragma once
// Where a video lands in its target: the drawn size by the player's aspect-ratio setting, centred,
// as a rectangle in the unit square the composite quad is drawn over. Zero sizes stand as 1 in
// the divisions so a degenerate video or target gives a finite rectangle, never a NaN.
#include <cstdint>

struct VideoDrawRect
{
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

/// The drawn size of a vw x vh video in a w x h target, in target pixels, for the player's
/// aspect ratio (0 no scaling, 1 fit vertically, 2 fit horizontally, 3 fit inside, 4 fit outside,
/// anything else stretch).
void FitVideoSize(int32_t aspectRatio, float vw, float vh, float w, float h, float* dw, float* dh);
/// FitVideoSize centred in the target, as fractions of its width and height.
VideoDrawRect FitVideoRect(int32_t aspectRatio, float vw, float vh, float w, float h);
