/*
 * Builds an AIFF or AIFC file in memory, finishing each chunk's body before its size is written in
 * front of it, with multi-byte numbers going through one big-endian helper.
 */
#include "Tests/MediaFixtures/AiffWriter.h"

namespace
{
void AppendBig(std::string& bytes, uint64_t value, int size)
{
    for (int index = size - 1; index >= 0; --index)
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFFu));
}

// `rate` as an 80-bit extended float: a 15-bit exponent and a 64-bit mantissa with its top bit set.
void AppendExtended(std::string& bytes, uint32_t rate)
{
    // For 44100 the highest set bit is 15, so the exponent is 16398 and the mantissa 44100 << 48.
    // The 64-bit cast keeps the shift by 32 defined for rates from 2^31 up.
    int shift = 0;
    while ((static_cast<uint64_t>(rate) >> (shift + 1)) != 0)
        ++shift;
    AppendBig(bytes, 16383u + static_cast<uint32_t>(shift), 2);
    AppendBig(bytes, static_cast<uint64_t>(rate) << (63 - shift), 8);
}
}

std::string WriteAiff(int channels, int bits, uint32_t rate, const std::string& samples, uint32_t frames,
    bool floatSamples)
{
    std::string common;
    AppendBig(common, static_cast<uint32_t>(channels), 2);
    AppendBig(common, frames, 4);
    AppendBig(common, static_cast<uint32_t>(bits), 2);
    AppendExtended(common, rate);
    if (floatSamples)
        common += "fl32";
    std::string body = floatSamples ? "AIFC" : "AIFF";
    body += "COMM";
    AppendBig(body, common.size(), 4);
    body += common;
    body += "SSND";
    // Counts the eight zero bytes of offset and block size, but not the pad byte that keeps the
    // chunk's length even.
    AppendBig(body, samples.size() + 8, 4);
    AppendBig(body, 0, 8);
    body += samples;
    if (samples.size() % 2 != 0)
        body.push_back('\0');
    std::string file = "FORM";
    AppendBig(file, body.size(), 4);
    return file + body;
}
