/*
 * Decodes a whole LZ4 block in one library call, with 64-bit sizes checked before they are
 * narrowed to int; the streaming methods only refuse.
 */
#include "Runtime/Memory/Compression/Lz4Decompressor.h"

#include <lz4.h>

#include "Runtime/Memory/Compression/CompressionType.h"

namespace
{
// The library takes int sizes, so anything from 2^31 - 1 up is refused before the call.
constexpr uint64_t kLz4DecompressSizeLimit = 0x7FFFFFFFu;
}

int32_t Lz4Decompressor::GetCompressionType() const
{
    return kCompressionLz4;
}

bool Lz4Decompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination,
    uint64_t& destinationSize) const
{
    // Checked before the casts: 0x80000000 would turn into a negative int.
    if (sourceSize >= kLz4DecompressSizeLimit || destinationSize >= kLz4DecompressSizeLimit)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
        static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    // Negative means a damaged block or too small a destination, 0 an empty result. Either way
    // destinationSize still holds the capacity.
    if (produced <= 0)
        return false;
    destinationSize = static_cast<uint64_t>(produced);
    return true;
}

bool Lz4Decompressor::StartStreaming(void*& /*state*/) const
{
    return false;
}

void Lz4Decompressor::EndStreaming(void* /*state*/) const
{
}

bool Lz4Decompressor::DecompressStream(void* /*state*/, const void* /*source*/, uint64_t& /*sourceSize*/,
    void* /*destination*/, uint64_t& /*destinationSize*/, bool /*finish*/) const
{
    return false;
}
