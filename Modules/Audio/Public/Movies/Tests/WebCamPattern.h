#pragma once
// The pattern camera of the webcam tests: a YUYV frame of the in-memory device's size whose every
// pixel differs from its neighbours, and the tests' own conversion of it: BT.601 video range with
// each term rounded on its own (luma 298 (Y - 16) >> 8, then the chroma terms (k d + 128) >> 8),
// clamped, bottom row first. Rounding the terms apart is what sets 235 grey at 254, not 255.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/Linux/WebCam/Tests/FakeV4L2Device.h"
#include "Runtime/Math/Color.h"

// The frame: Y runs along x and y, U and V along the pair and the row, so that every pixel
// differs from its neighbours and both chroma channels matter. Row 0 is 235 grey (U = V = 128),
// where a converter rounding once over the sum gives 255.
inline FakeV4L2Device::Frame WebCamPatternFrame(const FakeV4L2Device& device, uint32_t sequence)
{
    FakeV4L2Device::Frame frame;
    frame.sequence = sequence;
    frame.data.assign(device.ImageSize(), 0);
    frame.bytesUsed = uint32_t(frame.data.size());
    for (uint32_t row = 0; row < device.height; ++row)
    {
        uint8_t* line = frame.data.data() + row * device.BytesPerLine();
        for (uint32_t pair = 0; pair < device.width / 2; ++pair)
        {
            line[pair * 4 + 0] = uint8_t(16 + (pair * 2 + row + sequence) % 220);
            line[pair * 4 + 1] = uint8_t((pair * 3 + row) % 256);
            line[pair * 4 + 2] = uint8_t(16 + (pair * 2 + 1 + row * 2) % 220);
            line[pair * 4 + 3] = uint8_t(255 - (pair + row * 5) % 256);
            if (row == 0)
            {
                line[pair * 4 + 0] = line[pair * 4 + 2] = 235;
                line[pair * 4 + 1] = line[pair * 4 + 3] = 128;
            }
        }
    }
    return frame;
}

inline std::vector<ColorRGBA32> ConvertWebCamPattern(const FakeV4L2Device::Frame& frame, const FakeV4L2Device& device)
{
    auto clamp = [](int value) { return uint8_t(std::clamp(value, 0, 255)); };
    // >> on a negative int rounds toward minus infinity (C++20), as the terms need.
    auto term = [](int scale, int value) { return (scale * (value - 128) + 128) >> 8; };
    std::vector<ColorRGBA32> pixels(size_t(device.width) * device.height);
    for (uint32_t row = 0; row < device.height; ++row)
    {
        const uint8_t* line = frame.data.data() + row * device.BytesPerLine();
        for (uint32_t x = 0; x < device.width; ++x)
        {
            const int luma = (298 * (line[(x / 2) * 4 + (x % 2) * 2] - 16)) >> 8;
            const int u = line[(x / 2) * 4 + 1];
            const int v = line[(x / 2) * 4 + 3];
            ColorRGBA32& out = pixels[size_t(device.height - 1 - row) * device.width + x];
            out.r = clamp(luma + term(409, v));
            out.g = clamp(luma - (term(208, v) + term(100, u)));
            out.b = clamp(luma + term(516, u));
            out.a = 255;
        }
    }
    return pixels;
}
