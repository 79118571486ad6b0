/*
 * Both functions run the same XOR-then-multiply loop from the same start value, so a text hashes
 * exactly like its bytes without the NUL.
 */
#include "Runtime/Memory/Hashing/Fnv1a.h"

namespace
{
constexpr uint32_t kFnv1aOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnv1aPrime = 16777619u;
}

uint32_t Fnv1a32(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = kFnv1aOffsetBasis;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * kFnv1aPrime;
    return hash;
}

uint32_t Fnv1a32OfText(const char* text)
{
    uint32_t hash = kFnv1aOffsetBasis;
    if (text == nullptr)
        return hash;
    // Unsigned bytes keep values above 0x7F from being sign-extended into the XOR.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        hash = (hash ^ *p) * kFnv1aPrime;
    return hash;
}
