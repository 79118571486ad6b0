#pragma once
// LZMA decoding of payloads made of the 5 property bytes (properties byte, little-endian 32-bit
// dictionary size) followed directly by the raw stream, with no uncompressed-size field. The
// stream may or may not carry an end marker; without one, decoding stops when the destination
// is full. One-shot decoding: any thread. A streaming state: one thread at a time.
#include "Runtime/Memory/Compression/Decompressor.h"

/// Reads kCompressionLzma payloads, whole or streamed.
class LzmaDecompressor final : public Decompressor
{
public:
    /// Always kCompressionLzma.
    int32_t GetCompressionType() const override;
    /// Decodes until the destination is full or the stream's end marker; on success the sizes
    /// become the bytes consumed (the 5 header bytes included) and produced. Damaged data, or
    /// input that ends before either happens, fails and leaves both sizes as given.
    bool Decompress(const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize) const override;
    /// Makes a state (label File) when `state` is null, else frees the decoder tables of the one
    /// given, so that the next DecompressStream reads a new header. Always true.
    bool StartStreaming(void*& state) const override;
    /// StartStreaming for a stream of `uncompressedSize` bytes in all: the window is capped to that
    /// size as for a one-shot decode, and the stream produces no more than that.
    bool StartStreamingOfSize(void*& state, uint64_t uncompressedSize) const override;
    /// Frees the decoder tables and the state; null does nothing.
    void EndStreaming(void* state) const override;
    /// The first call needs at least the 5 header bytes (it does not wait for them). Decodes
    /// until the destination is full, the input runs out or the stream ends; a cut stream returns
    /// true with short output. The decoder reads ahead of its output: a call that fills its
    /// destination may take input whose output only a later call hands over, so a caller whose
    /// input is used up calls on with no input until a call gives nothing. With `finish`, a stream
    /// that goes on past a full destination is a data error. False on a null state, damaged data
    /// or that error. One thread per state.
    bool DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
        uint64_t& destinationSize, bool finish) const override;
};
