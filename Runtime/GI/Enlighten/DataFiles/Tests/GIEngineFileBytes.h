#pragma once
// Test helper: the bytes of the engine's own GI files, well formed or cut short on purpose: a chart
// map ("ecm": width, height, then `ids` IDs, which need not be width x height) and probe
// positions ("pos": a count, then `stored` positions, which need not be the count).
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> GIChartMapBytes(int32_t width, int32_t height, size_t ids)
{
    std::vector<uint8_t> bytes(8 + ids * 4, 0);
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    for (size_t i = 0; i < ids; ++i)
        bytes[8 + i * 4] = uint8_t(i % 3);
    return bytes;
}

/// Position i holds (2i, 2i + 0.5, 2i + 1, 2i + 1.5).
inline std::vector<uint8_t> GIProbePositionBytes(uint32_t count, size_t stored)
{
    std::vector<uint8_t> bytes(4 + stored * 16, 0);
    std::memcpy(bytes.data(), &count, 4);
    for (size_t i = 0; i < stored * 4; ++i)
    {
        const float value = float(i) * 0.5f;
        std::memcpy(bytes.data() + 4 + i * 4, &value, 4);
    }
    return bytes;
}
