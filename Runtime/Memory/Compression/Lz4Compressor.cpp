#include "Runtime/Memory/Compression/Lz4Compressor.h"

#include <lz4.h>

#include "Runtime/Memory/Compression/CompressionType.h"

namespace
{
// The library's own input limit; above it the bound no longer fits its int arithmetic.
constexpr uint32_t kLz4MaxInputSize = 0x7E000000u;
// The library takes int sizes, so anything from 2^31 - 1 up is refused before the call.
constexpr uint64_t kLz4CompressSizeLimit = 0x7FFFFFFFu;
}

int32_t Lz4Compressor::GetCompressionType() const
{
    return kCompressionLz4;
}

uint32_t Lz4Compressor::GetMaxCompressedSize(uint32_t sourceSize) const
{
    if (sourceSize > kLz4MaxInputSize)
        return 0;
    return sourceSize + sourceSize / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
    int32_t /*setting*/) const
{
    if (sourceSize >= kLz4CompressSizeLimit || destinationSize >= kLz4CompressSizeLimit)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
        static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    destinationSize = written > 0 ? static_cast<uint64_t>(written) : 0;
    return written > 0;
}

bool Lz4Compressor::StartStreaming(void*& /*state*/, int32_t /*setting*/) const
{
    return false;
}

void Lz4Compressor::EndStreaming(void* /*state*/) const
{
}

bool Lz4Compressor::CompressStream(void* /*state*/, const void* /*source*/, uint64_t& /*sourceSize*/,
    void* /*destination*/, uint64_t& /*destinationSize*/, bool /*finish*/) const
{
    return false;
}
