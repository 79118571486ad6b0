#pragma once
// The interface through which archive and shader code compress without knowing the algorithm.
// Codec objects hold no data: any thread may use one at any time. A streaming state belongs to
// the codec that made it and to one thread at a time.
#include <cstdint>

/// Compresses with one algorithm; made by CreateCompressor.
class Compressor
{
public:
    /// Destroyed by the caller, who then frees the memory under the label it was made with.
    virtual ~Compressor() = default;

    /// The CompressionType this codec writes.
    virtual int32_t GetCompressionType() const = 0;
    /// The largest output Compress can produce for `sourceSize` bytes; 0 when too large to handle.
    virtual uint32_t GetMaxCompressedSize(uint32_t sourceSize) const = 0;
    /// Compresses the whole source in one go. `destinationSize` is the capacity on entry and the
    /// bytes written on return. `setting` is the caller's own per-archive value.
    virtual bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t& destinationSize,
        int32_t setting) const = 0;

    /// Prepares a streaming state in `state`; false when the codec cannot stream.
    virtual bool StartStreaming(void*& state, int32_t setting) const = 0;
    /// Releases a state made by StartStreaming; null does nothing.
    virtual void EndStreaming(void* state) const = 0;
    /// Compresses the next piece. Sizes are the available amounts on entry and the bytes consumed
    /// and produced on return; `finish` marks the last piece.
    virtual bool CompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize, bool finish) const = 0;
};
