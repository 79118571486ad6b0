#pragma once
// LZ4 block decoding with the library's bounds-checked decoder; serves data written by both the
// fast and the high-compression encoders, which share one block format. Any thread.
#include "Runtime/Memory/Compression/Decompressor.h"

/// Reads kCompressionLz4 and kCompressionLz4HC blocks; cannot stream.
class Lz4Decompressor final : public Decompressor
{
public:
    /// Always kCompressionLz4.
    int32_t GetCompressionType() const override;
    /// `sourceSize` must be the exact block size and stays as given; on success
    /// `destinationSize` is the decoded length. False when a size reaches 2^31 - 1, the block is
    /// damaged or it decodes to nothing.
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize) const override;
    /// Always false: blocks are decoded whole.
    bool StartStreaming(void*& state) const override;
    /// Does nothing.
    void EndStreaming(void* state) const override;
    /// Always false.
    bool DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize, bool finish) const override;
};
