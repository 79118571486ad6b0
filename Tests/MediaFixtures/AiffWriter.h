#pragma once
// Writes AIFF files for the tests and the fuzz seeds: a common chunk and a sound-data chunk of
// big-endian samples, as a plain "AIFF" form or, for 32-bit float, an "AIFC" form ("fl32").
#include <cstdint>
#include <string>

/// `samples` are the big-endian sample bytes, `frames` the common chunk's frame count.
std::string WriteAiff(int channels, int bits, uint32_t rate, const std::string& samples, uint32_t frames,
    bool floatSamples = false);
