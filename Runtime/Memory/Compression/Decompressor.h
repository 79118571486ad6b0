#pragma once
// The interface through which archive and shader code decompress without knowing the algorithm.
// Codec objects hold no data: any thread may use one at any time. A streaming state belongs to
// the codec that made it and to one thread at a time.
#include <cstdint>

/// Decompresses one algorithm; made by CreateDecompressor.
class Decompressor
{
public:
    /// Destroyed by the caller, who then frees the memory under the label it was made with.
    virtual ~Decompressor() = default;

    /// The CompressionType this codec reads (LZ4 high-compression data reports plain LZ4).
    virtual int32_t GetCompressionType() const = 0;
    /// Decodes a whole block. Sizes are the available input and the destination capacity on
    /// entry; on success the bytes consumed and produced.
    virtual bool Decompress(const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize) const = 0;

    /// Makes a streaming state when `state` is null, or resets the one it holds; false when the
    /// codec cannot stream.
    virtual bool StartStreaming(void*& state) const = 0;
    /// StartStreaming for a stream whose whole output is known to be `uncompressedSize` bytes: a
    /// codec that keeps a window of earlier output keeps no more than that, and the stream ends
    /// there. Codecs without a window start as StartStreaming does.
    virtual bool StartStreamingOfSize(void*& state, uint64_t uncompressedSize) const
    {
        (void)uncompressedSize;
        return StartStreaming(state);
    }
    /// Releases a state made by StartStreaming; null does nothing.
    virtual void EndStreaming(void* state) const = 0;
    /// Decodes the next piece. Sizes are the available amounts on entry and the bytes consumed
    /// and produced on return; `finish` asks that the stream end within this input.
    virtual bool DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize, bool finish) const = 0;
};
