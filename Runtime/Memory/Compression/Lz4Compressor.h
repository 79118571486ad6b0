#pragma once
// LZ4 block compression with the library's default fast encoder. Any thread.
#include "Runtime/Memory/Compression/Compressor.h"

/// Writes kCompressionLz4 blocks; cannot stream.
class Lz4Compressor final : public Compressor
{
public:
    /// Always kCompressionLz4.
    int32_t GetCompressionType() const override;
    /// n + n / 255 + 16, or 0 above 0x7E000000 bytes.
    uint32_t GetMaxCompressedSize(uint32_t sourceSize) const override;
    /// One block at acceleration 1; false when a size reaches 2^31 - 1 or the output does not fit.
    /// `setting` is ignored.
    bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
        int32_t setting) const override;
    /// Always false: blocks are compressed whole.
    bool StartStreaming(void*& state, int32_t setting) const override;
    /// Does nothing.
    void EndStreaming(void* state) const override;
    /// Always false.
    bool CompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize, bool finish) const override;
};
