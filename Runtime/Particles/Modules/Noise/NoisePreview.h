#pragma once
// A greyscale picture of the noise module's field as its settings make it: the first derivative of
// the field across the picture, strength and remap applied. Bands of twelve rows run as jobs and
// write groups of four columns, so a picture's width must be a multiple of 4 and its height of 12.
// Main thread; the module is only read.
#include <cstdint>

class NoiseModule;
struct FloatColorRGBA;

/// Whether a picture of this size can be drawn: positive, the width a multiple of 4 and the height
/// of 12.
bool IsNoisePreviewSizeValid(int32_t width, int32_t height);

/// Draws the picture into `pixels` (width × height colours, row 0 first), running its bands as one
/// job group and waiting for it. An unknown "quality" reports "Unexpected number of dimensions
/// passed to particle noise" and draws nothing; false then, and for a size IsNoisePreviewSizeValid
/// refuses (nothing written).
bool DrawNoisePreview(const NoiseModule& module, int32_t width, int32_t height, FloatColorRGBA* pixels);
