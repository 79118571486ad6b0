// The codecs through the factory, every type, one-shot and streamed: decoders write only inside
// the destination and read only the source given, report sizes within what was offered (a failed
// LZMA decode leaves them as given), a stream cut into arbitrary pieces gives the bytes of the
// one-shot decode, and LZ4 round-trips.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// Dictionary size of an LZMA header (little-endian, bytes 1 to 4); 0 without a header.
uint64_t CompressionFuzzDictionarySize(const std::vector<uint8_t>& payload)
{
    if (payload.size() < 5)
        return 0;
    return uint64_t(payload[1]) | (uint64_t(payload[2]) << 8) | (uint64_t(payload[3]) << 16) | (uint64_t(payload[4]) << 24);
}

// Streams the payload in pieces drawn from `input`; returns the bytes produced (at most `capacity`).
// Calls go on after the last input byte was taken, with no input, until a call gives nothing: a
// decoder reads ahead of its output, so the input may be used up while the decoder still holds
// output that a call with more room hands over (a stream that fills a small destination piece and
// takes the last input byte with it). Stopping at the end of the input would lose that output.
std::vector<uint8_t> CompressionFuzzStream(const Decompressor& decompressor, void* state,
    const std::vector<uint8_t>& payload, size_t capacity, FuzzedDataProvider& input)
{
    std::vector<uint8_t> output(capacity);
    size_t read = 0;
    size_t written = 0;
    int stalled = 0;
    bool first = true;
    while (written < capacity && stalled < 2)
    {
        const size_t left = payload.size() - read;
        const size_t offered = first || left == 0 ? left : std::min(left, input.ConsumeIntegralInRange<size_t>(1, 4096));
        const size_t room = std::min(capacity - written, input.ConsumeIntegralInRange<size_t>(1, 8192));
        // Exact-size copies, so that any byte read or written outside them is caught.
        std::vector<uint8_t> piece(payload.begin() + static_cast<std::ptrdiff_t>(read),
            payload.begin() + static_cast<std::ptrdiff_t>(read + offered));
        std::vector<uint8_t> out(room);
        uint64_t sourceSize = offered;
        uint64_t destinationSize = room;
        // Never a finishing call: finishing promises that the stream ends within the destination,
        // while the one-shot decode it is compared with fills its buffer and stops there.
        const bool finish = false;
        if (!decompressor.DecompressStream(state, piece.data(), sourceSize, out.data(), destinationSize, finish))
            break;
        QUELT_FUZZ_CHECK(sourceSize <= offered && destinationSize <= room, "a stream call reports more than it was offered");
        std::memcpy(output.data() + written, out.data(), destinationSize);
        stalled = sourceSize == 0 && destinationSize == 0 ? stalled + 1 : 0;
        read += sourceSize;
        written += destinationSize;
        first = false;
    }
    output.resize(written);
    return output;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int32_t type = input.ConsumeIntegralInRange<int32_t>(0, 4);
    const size_t capacity = input.ConsumeIntegralInRange<size_t>(0, 1 << 16);
    const std::vector<uint8_t> payload = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 1 << 16));

    Decompressor* decompressor = CreateDecompressor(type, kMemFile);
    if (decompressor == nullptr)
        return 0;
    QUELT_FUZZ_CHECK(decompressor->GetCompressionType() == (type == kCompressionLz4HC ? kCompressionLz4 : type),
        "the factory made the wrong codec");

    // One-shot.
    std::vector<uint8_t> whole(capacity);
    uint64_t sourceSize = payload.size();
    uint64_t destinationSize = capacity;
    const bool decoded = decompressor->Decompress(payload.data(), sourceSize, whole.data(), destinationSize);
    if (decoded)
    {
        QUELT_FUZZ_CHECK(sourceSize <= payload.size() && destinationSize <= capacity, "one-shot sizes exceed the buffers");
        whole.resize(destinationSize);
    }
    else if (type == kCompressionLzma)
    {
        QUELT_FUZZ_CHECK(sourceSize == payload.size() && destinationSize == capacity, "a failed LZMA decode changed the sizes");
    }

    // Streamed, with the total stated (the window then needs no more than the output), and without
    // it where the header asks for a window a process can have.
    for (int sized = 1; sized >= 0; --sized)
    {
        if (!sized && CompressionFuzzDictionarySize(payload) > (uint64_t(64) << 20))
            continue;
        void* state = nullptr;
        const bool started = sized ? decompressor->StartStreamingOfSize(state, capacity) : decompressor->StartStreaming(state);
        if (!started)
        {
            decompressor->EndStreaming(state);
            continue;
        }
        const std::vector<uint8_t> streamed = CompressionFuzzStream(*decompressor, state, payload, capacity, input);
        decompressor->EndStreaming(state);
        if (decoded)
        {
            QUELT_FUZZ_CHECK(streamed.size() == whole.size(), "the stream and the one-shot decode differ in length");
            QUELT_FUZZ_CHECK(streamed.empty() || std::memcmp(streamed.data(), whole.data(), streamed.size()) == 0,
                "the stream and the one-shot decode differ");
        }
    }
    DestroyDecompressor(decompressor, kMemFile);

    // LZ4 compresses any bytes into its bound and decodes them back.
    if (type == kCompressionLz4 && !payload.empty())
    {
        Compressor* compressor = CreateCompressor(kCompressionLz4, kMemFile);
        Decompressor* lz4 = CreateDecompressor(kCompressionLz4, kMemFile);
        QUELT_FUZZ_CHECK(compressor != nullptr && lz4 != nullptr, "no LZ4 codec");
        std::vector<uint8_t> packed(compressor->GetMaxCompressedSize(static_cast<uint32_t>(payload.size())));
        uint64_t packedSize = packed.size();
        QUELT_FUZZ_CHECK(compressor->Compress(payload.data(), payload.size(), packed.data(), packedSize, 0),
            "LZ4 cannot compress into its own bound");
        std::vector<uint8_t> unpacked(payload.size());
        uint64_t unpackedSize = unpacked.size();
        uint64_t packedRead = packedSize;
        QUELT_FUZZ_CHECK(lz4->Decompress(packed.data(), packedRead, unpacked.data(), unpackedSize), "LZ4 output does not decode");
        QUELT_FUZZ_CHECK(unpacked == payload && unpackedSize == payload.size(), "LZ4 does not round-trip");
        DestroyCompressor(compressor, kMemFile);
        DestroyDecompressor(lz4, kMemFile);
    }
    return 0;
}
