#pragma once
// Test helper: a kit bit stream's written bits as "0" and "1" characters, in stream order, so that
// a test can spell out the exact layout it expects.
#include <string>

#include "Runtime/Networking/Kit/KitBitStream.h"

inline std::string BitText(const NetKit::BitStream& stream)
{
    std::string text;
    for (uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] & (0x80u >> (i % 8))) != 0 ? '1' : '0';
    return text;
}
