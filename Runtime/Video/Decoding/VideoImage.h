#pragma once
// A caller's picture buffer that a decoder writes into: RGBA (4 bytes a pixel, R G B A) for the
// RGBA decodes, one byte a pixel for each plane of the plane decode. The decoder writes width
// columns of height rows, rowStride bytes apart, and never more.
#include <cstdint>

struct VideoImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowStride = 0;
    uint8_t* data = nullptr;
};

/// The frame a decode produced.
struct VideoFrameInfo
{
    int64_t frame = -1;
    double time = 0.0;
};
