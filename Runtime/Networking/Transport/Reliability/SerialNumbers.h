#pragma once
// Wrap-around comparisons of the transport's sequence numbers and clock values. Any thread.
#include <cstdint>

/// a is newer than b: they differ and a - b (mod 65536) is below 32768.
inline bool IsNewerSequence16(uint16_t a, uint16_t b)
{
    const uint16_t d = uint16_t(a - b);
    return d != 0 && d < 32768;
}

/// a is newer than b: a - b (mod 256) is 1 to 127.
inline bool IsNewerSequence8(uint8_t a, uint8_t b)
{
    const uint8_t d = uint8_t(a - b);
    return d >= 1 && d <= 127;
}

/// Time a lies after b on the 32-bit millisecond clock.
inline bool IsLaterTime(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}
