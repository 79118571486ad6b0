#pragma once
// The pattern camera of the webcam tests: a YUYV frame of the in-memory device's size whose every
// pixel differs from its neighbours, and the tests' own conversion of it (BT.601 video range in
// 8.8 fixed point, clamped, bottom row first).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/Linux/WebCam/Tests/FakeV4L2Device.h"
#include "Runtime/Math/Color.h"

// The frame: Y runs along x and y, U and V along the pair and the row, so that every pixel
// differs from its neighbours and both chroma channels matter.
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
        }
    }
    return frame;
}

inline std::vector<ColorRGBA32> ConvertWebCamPattern(const FakeV4L2Device::Frame& frame, const FakeV4L2Device& device)
{
    auto clamp = [](int value) { return uint8_t(std::clamp(value, 0, 255)); };
    std::vector<ColorRGBA32> pixels(size_t(device.width) * device.height);
    for (uint32_t row = 0; row < device.height; ++row)
    {
        const uint8_t* line = frame.data.data() + row * device.BytesPerLine();
        for (uint32_t x = 0; x < device.width; ++x)
        {
            const int c = line[(x / 2) * 4 + (x % 2) * 2] - 16;
            const int d = line[(x / 2) * 4 + 1] - 128;
            const int e = line[(x / 2) * 4 + 3] - 128;
            ColorRGBA32& out = pixels[size_t(device.height - 1 - row) * device.width + x];
            out.r = clamp((298 * c + 409 * e + 128) >> 8);
            out.g = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
            out.b = clamp((298 * c + 516 * d + 128) >> 8);
            out.a = 255;
        }
    }
    return pixels;
}
