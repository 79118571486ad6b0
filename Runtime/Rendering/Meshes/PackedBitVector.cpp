/*
 * Packs floats, unsigned integers and quaternions into bit streams and unpacks them again. Each
 * packer sizes and zeroes the byte array first, then appends codes at a growing bit position. The
 * unpackers must walk the same widths in the same order, because the stream itself carries no
 * marks between items. Integers come back exactly, while floats and quaternions are rounded to the
 * nearest or next lower code.
 */
#include "Runtime/Rendering/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Bit j of the stream is bit (j mod 8) of byte j / 8; values go least significant bit first.
void AppendPackedBits(uint8_t* data, uint64_t bitPosition, uint32_t value, uint32_t bits)
{
    for (uint32_t written = 0; written < bits;)
    {
        const uint32_t shift = uint32_t(bitPosition & 7);
        // Takes what is left of the current byte or of the value, whichever is less. Five bits of
        // 22 (10110) at bit 6 split in two: the low 10 goes to bits 6 and 7, then 101 to bits 0 to
        // 2 of the next byte.
        const uint32_t n = std::min(8 - shift, bits - written);
        data[bitPosition >> 3] |= uint8_t(((value >> written) & ((1u << n) - 1)) << shift);
        written += n;
        bitPosition += n;
    }
}

uint32_t ReadPackedBits(const uint8_t* data, uint64_t bitPosition, uint32_t bits)
{
    uint32_t value = 0;
    for (uint32_t read = 0; read < bits;)
    {
        const uint32_t shift = uint32_t(bitPosition & 7);
        const uint32_t n = std::min(8 - shift, bits - read);
        value |= uint32_t((data[bitPosition >> 3] >> shift) & ((1u << n) - 1)) << read;
        read += n;
        bitPosition += n;
    }
    return value;
}

void ResizePackedData(dynamic_array<uint8_t>& data, uint64_t bits)
{
    // Emptied first so that the resize writes 0 to every byte: AppendPackedBits ORs its bits in,
    // and old ones would show through.
    data.clear();
    data.resize_initialized(size_t((bits + 7) / 8), 0);
}

float LoadFloatAt(const float* source, uint32_t chunk, uint32_t chunkStride, uint32_t item)
{
    float value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(source) + size_t(chunk) * chunkStride + size_t(item) * 4, 4);
    return value;
}

template<class T>
void PackIntegers(PackedIntVector& vector, const T* source, uint32_t count)
{
    vector.m_NumItems = count;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, source[i]);
    // All zeros, or no items, store no bytes; UnpackIntegers writes m_NumItems zeros for a bit
    // size of 0.
    if (largest == 0)
    {
        vector.m_BitSize = 0;
        vector.m_Data.clear();
        return;
    }
    uint32_t bits = 0;
    // Counts the bits of the largest value: 5 takes 3, 256 takes 9. The test against 32 comes
    // first because shifting a 32-bit value by 32 is undefined.
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    vector.m_BitSize = uint8_t(bits);
    ResizePackedData(vector.m_Data, uint64_t(count) * bits);
    for (uint32_t i = 0; i < count; ++i)
        AppendPackedBits(vector.m_Data.data(), uint64_t(i) * bits, source[i], bits);
}

template<class T>
void UnpackIntegers(const PackedIntVector& vector, T* destination)
{
    const uint32_t bits = vector.m_BitSize;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        destination[i] = bits == 0 ? T(0) : T(ReadPackedBits(vector.m_Data.data(), uint64_t(i) * bits, bits));
}
}

void PackFloats(PackedFloatVector& vector, const float* source, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitSize, bool adjustBitSize)
{
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (uint32_t c = 0; c < chunkCount; ++c)
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            const float v = LoadFloatAt(source, c, chunkStride, i);
            // A NaN fails both comparisons, so it does not affect the range.
            minimum = v < minimum ? v : minimum;
            maximum = v > maximum ? v : maximum;
        }
    vector.m_Range = maximum - minimum;
    // Keeps the step size about the same whatever the range: a range of 10 adds 4 bits, one of
    // 0.25 takes 2 away.
    if (adjustBitSize && vector.m_Range > 0)
        bitSize += int32_t(std::ceil(std::log2(vector.m_Range)));
    // A range too small for its bit size leaves nothing to store but the start.
    const uint32_t bits = minimum == maximum ? 0u : uint32_t(std::clamp(bitSize, 0, 24));
    vector.m_Start = minimum;
    vector.m_BitSize = uint8_t(bits);
    vector.m_NumItems = itemsPerChunk * chunkCount;
    ResizePackedData(vector.m_Data, uint64_t(vector.m_NumItems) * bits);
    if (bits == 0)
        return;
    const float scale = vector.m_Range > 0 ? 1.0f / vector.m_Range : 0.0f;
    const uint32_t largest = (1u << bits) - 1;
    const float largestFloat = float(largest);
    uint64_t position = 0;
    for (uint32_t c = 0; c < chunkCount; ++c)
        for (uint32_t i = 0; i < itemsPerChunk; ++i, position += bits)
        {
            float x = (LoadFloatAt(source, c, chunkStride, i) - vector.m_Start) * scale;
            // A NaN goes to 0 like a value below the range: the cast below must see a number.
            x = x >= 0 ? std::min(1.0f, x) : 0.0f;
            uint32_t q = uint32_t(x * largestFloat + 0.5f);
            // At 24 bits, 16777215 + 0.5 rounds to 16777216 as a float. Uncapped, that would need
            // a 25th bit, which AppendPackedBits cuts off, turning the maximum into 0.
            q = q > largest ? largest : q;
            AppendPackedBits(vector.m_Data.data(), position, q, bits);
        }
}

void UnpackFloats(const PackedFloatVector& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t firstItem, int32_t chunkCount)
{
    const uint32_t bits = vector.m_BitSize;
    const uint32_t chunks = chunkCount < 0 ? vector.m_NumItems / itemsPerChunk : uint32_t(chunkCount);
    // The shift is done in 64 bits so that a bit size of 32 is defined. A range of 10 from 0 in 4
    // bits has a step of 10/15, so 5, packed as 8, comes back as about 5.33.
    const double step = bits == 0 ? double(vector.m_Range) : double(vector.m_Range) / double((uint64_t(1) << bits) - 1);
    uint64_t position = uint64_t(firstItem) * bits;
    for (uint32_t c = 0; c < chunks; ++c)
    {
        uint8_t* chunk = reinterpret_cast<uint8_t*>(destination) + size_t(c) * chunkStride;
        for (uint32_t i = 0; i < itemsPerChunk; ++i, position += bits)
        {
            const float value = bits == 0 ? vector.m_Start
                : float(double(ReadPackedBits(vector.m_Data.data(), position, bits)) * step + double(vector.m_Start));
            std::memcpy(chunk + size_t(i) * 4, &value, 4);
        }
    }
}

void PackInts16(PackedIntVector& vector, const uint16_t* source, uint32_t count) { PackIntegers(vector, source, count); }
void PackInts32(PackedIntVector& vector, const uint32_t* source, uint32_t count) { PackIntegers(vector, source, count); }
void UnpackInts16(const PackedIntVector& vector, uint16_t* destination) { UnpackIntegers(vector, destination); }
void UnpackInts32(const PackedIntVector& vector, uint32_t* destination) { UnpackIntegers(vector, destination); }

// Stores 3 flag bits and three components in 9 + 10 + 10 bits, leaving out the one with the
// largest magnitude, d. For (0, 0, 0, 1), d is 3, x takes 9 bits with code 255, and y and z take
// 10 bits each with code 511.
void PackQuats(PackedQuatVector& vector, const float* source, uint32_t count)
{
    vector.m_NumItems = count;
    ResizePackedData(vector.m_Data, uint64_t(count) * 32);
    uint64_t position = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const float* c = source + size_t(q) * 4;
        int d = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[d]))
                d = k;
        // The low two bits name the component left out and the third holds its sign, which the
        // square root in UnpackQuats cannot give back.
        AppendPackedBits(vector.m_Data.data(), position, uint32_t(d) + (c[d] < 0 ? 4u : 0u), 3);
        position += 3;
        for (int k = 0; k < 4; ++k)
        {
            if (k == d)
                continue;
            const uint32_t bits = k == (d + 1) % 4 ? 9u : 10u;
            float x = (c[k] + 1.0f) * 0.5f;
            x = x >= 0 ? std::min(1.0f, x) : 0.0f;
            AppendPackedBits(vector.m_Data.data(), position, uint32_t(float((1u << bits) - 1) * x), bits);
            position += bits;
        }
    }
}

void UnpackQuats(const PackedQuatVector& vector, float* destination)
{
    uint64_t position = 0;
    for (uint32_t q = 0; q < vector.m_NumItems; ++q)
    {
        float* c = destination + size_t(q) * 4;
        const uint32_t flags = ReadPackedBits(vector.m_Data.data(), position, 3);
        position += 3;
        const int d = int(flags & 3);
        float sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            if (k == d)
                continue;
            // The widths must match PackQuats; a single bit of difference would shift the rest of
            // the stream.
            const uint32_t bits = k == (d + 1) % 4 ? 9u : 10u;
            const uint32_t code = ReadPackedBits(vector.m_Data.data(), position, bits);
            position += bits;
            c[k] = float(double(code) / (double((1u << bits) - 1) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        // Restores d on the condition that the packed quaternion had unit length. As d was the
        // largest, the other three squares then add up to about 3/4 at most, and the root stays
        // well away from 0.
        c[d] = std::sqrt(1.0f - sum);
        if ((flags & 4) != 0)
            c[d] = -c[d];
    }
}
