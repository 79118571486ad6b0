#include "Runtime/Memory/Compression/LzmaDecompressor.h"

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/CompressionType.h"

// The stored form is exactly the properties header followed by the raw LZMA1 stream, which is
// what the raw decoder of liblzma takes once the header has been turned into filter options; the
// "alone" decoder would need a 13-byte header with a size field that this format does not have.

namespace
{
constexpr size_t kLzmaHeaderSize = 5;

void* LzmaAllocate(void* /*opaque*/, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    // The dictionary size comes from the data, so an absurd one must fail the decode, not the
    // program: the decoder reports a memory error and the call returns false.
    return AllocateMemory(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LzmaFree(void* /*opaque*/, void* pointer)
{
    FreeMemory(pointer, kMemFile);
}

const lzma_allocator kLzmaFileAllocator = {&LzmaAllocate, &LzmaFree, nullptr};

// The decoder state of one stream, followed by whether its header has been read, and the most
// output the stream will ever produce (UINT64_MAX when the caller does not know) with what it
// produced so far.
struct LzmaStreamState
{
    lzma_stream stream;
    lzma_options_lzma options;
    bool propertiesRead;
    // The end symbol has been decoded: the stream holds no more output.
    bool ended;
    uint64_t outputLimit;
    uint64_t produced;
};

// Starts `stream` on the raw data after the 5-byte header at `header`; false when the header
// holds impossible properties or the tables cannot be allocated. The window is cut to
// `outputLimit` bytes: a decoder that never writes more than that can never reach back further,
// and the header's size (up to 4 GiB, taken from untrusted data) would otherwise be allocated as
// is. The one-shot decoder passes its destination size, a stream the total its caller stated.
// `options` must outlive the stream's use.
bool StartLzmaDecoder(lzma_stream& stream, lzma_options_lzma& options, const uint8_t* header, uint64_t outputLimit)
{
    lzma_filter filter = {LZMA_FILTER_LZMA1, nullptr};
    if (lzma_properties_decode(&filter, &kLzmaFileAllocator, header, kLzmaHeaderSize) != LZMA_OK)
        return false;
    options = *static_cast<lzma_options_lzma*>(filter.options);
    LzmaFree(nullptr, filter.options);
    if (options.dict_size > outputLimit)
        options.dict_size = outputLimit > LZMA_DICT_SIZE_MIN ? static_cast<uint32_t>(outputLimit) : LZMA_DICT_SIZE_MIN;

    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    stream.allocator = &kLzmaFileAllocator;
    return lzma_raw_decoder(&stream, filters) == LZMA_OK;
}

bool LzmaTablesAllocated(const LzmaStreamState& state)
{
    return state.stream.internal != nullptr;
}

void ResetLzmaStreamState(LzmaStreamState& state)
{
    if (LzmaTablesAllocated(state))
        lzma_end(&state.stream);
    state.stream = LZMA_STREAM_INIT;
    state.propertiesRead = false;
    state.ended = false;
    state.outputLimit = UINT64_MAX;
    state.produced = 0;
}
}

int32_t LzmaDecompressor::GetCompressionType() const
{
    return kCompressionLzma;
}

bool LzmaDecompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination,
    uint64_t& destinationSize) const
{
    if (source == nullptr || sourceSize < kLzmaHeaderSize || (destination == nullptr && destinationSize != 0))
        return false;
    const uint8_t* input = static_cast<const uint8_t*>(source);
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_options_lzma options;
    if (!StartLzmaDecoder(stream, options, input, destinationSize))
    {
        lzma_end(&stream);
        return false;
    }

    stream.next_in = input + kLzmaHeaderSize;
    stream.avail_in = static_cast<size_t>(sourceSize - kLzmaHeaderSize);
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = static_cast<size_t>(destinationSize);
    bool succeeded = false;
    for (;;)
    {
        const size_t inputBefore = stream.avail_in;
        const size_t outputBefore = stream.avail_out;
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        if (result == LZMA_STREAM_END || (result == LZMA_OK && stream.avail_out == 0))
        {
            succeeded = true;
            break;
        }
        if (result != LZMA_OK && result != LZMA_BUF_ERROR)
            break;
        // No progress with room left for output: the input ended inside the stream. A short
        // result would pass for the whole block, so a truncated payload is a failure.
        if (stream.avail_in == inputBefore && stream.avail_out == outputBefore)
            break;
    }
    if (succeeded)
    {
        sourceSize = stream.total_in + kLzmaHeaderSize;
        destinationSize = stream.total_out;
    }
    lzma_end(&stream);
    return succeeded;
}

bool LzmaDecompressor::StartStreaming(void*& state) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr)
    {
        void* memory = AllocateMemory(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return false;
        streamState = new (memory) LzmaStreamState();
        streamState->stream = LZMA_STREAM_INIT;
        state = streamState;
    }
    ResetLzmaStreamState(*streamState);
    return true;
}

bool LzmaDecompressor::StartStreamingOfSize(void*& state, uint64_t uncompressedSize) const
{
    if (!StartStreaming(state))
        return false;
    static_cast<LzmaStreamState*>(state)->outputLimit = uncompressedSize;
    return true;
}

void LzmaDecompressor::EndStreaming(void* state) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr)
        return;
    ResetLzmaStreamState(*streamState);
    streamState->~LzmaStreamState();
    FreeMemory(streamState, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* source, uint64_t& sourceSize, void* destination,
    uint64_t& destinationSize, bool finish) const
{
    LzmaStreamState* streamState = static_cast<LzmaStreamState*>(state);
    if (streamState == nullptr || (source == nullptr && sourceSize != 0) ||
        (destination == nullptr && destinationSize != 0))
        return false;
    const uint8_t* input = static_cast<const uint8_t*>(source);
    uint8_t* output = static_cast<uint8_t*>(destination);
    uint64_t consumed = 0;
    if (!streamState->propertiesRead)
    {
        if (sourceSize < kLzmaHeaderSize)
            return false;
        // Without a stated total, later calls may bring any amount of output, so the stream keeps
        // the whole window.
        if (!StartLzmaDecoder(streamState->stream, streamState->options, input, streamState->outputLimit))
        {
            ResetLzmaStreamState(*streamState);
            return false;
        }
        streamState->propertiesRead = true;
        consumed = kLzmaHeaderSize;
    }

    // A stream of a stated size ends there: its window holds no more than that.
    const uint64_t remaining = streamState->outputLimit - streamState->produced;
    if (destinationSize > remaining)
        destinationSize = remaining;

    lzma_stream& stream = streamState->stream;
    uint64_t produced = 0;
    while (produced < destinationSize)
    {
        stream.next_in = input + consumed;
        stream.avail_in = static_cast<size_t>(sourceSize - consumed);
        stream.next_out = output + produced;
        stream.avail_out = static_cast<size_t>(destinationSize - produced);
        const size_t inputBefore = stream.avail_in;
        const size_t outputBefore = stream.avail_out;
        // The raw decoder decodes the same either way; the library's finishing mode only adds the
        // rule that every later call offer exactly the input still unread, which a caller that
        // sets `finish` and then offers a shorter window would break. Running mode decodes, and
        // the end check below gives `finish` its meaning.
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        consumed += inputBefore - stream.avail_in;
        produced += outputBefore - stream.avail_out;
        if (result == LZMA_STREAM_END)
        {
            streamState->ended = true;
            break;
        }
        // The library's "no progress possible" answer: more input is needed, which the caller
        // supplies on its next call.
        if (result == LZMA_BUF_ERROR)
            break;
        if (result != LZMA_OK)
            return false;
        if (stream.avail_in == 0 || (stream.avail_in == inputBefore && stream.avail_out == outputBefore))
            break;
    }
    // A finishing call must see the stream end within its destination. Once the destination is
    // full, the stream must end right there: one more byte of room shows whether the end symbol
    // follows, or more output, which the destination cannot take. Input that ends before the
    // answer is known leaves the call as successful as any call still waiting for input. A stream
    // of a stated size ends at that size, whatever the data would go on to decode.
    const bool reachedStatedSize = produced == remaining;
    if (finish && !streamState->ended && produced >= destinationSize && !reachedStatedSize)
    {
        uint8_t beyond = 0;
        stream.next_in = input + consumed;
        stream.avail_in = static_cast<size_t>(sourceSize - consumed);
        stream.next_out = &beyond;
        stream.avail_out = 1;
        const size_t inputBefore = stream.avail_in;
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        consumed += inputBefore - stream.avail_in;
        if (result == LZMA_STREAM_END)
            streamState->ended = true;
        if (stream.avail_out == 0 || (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR))
        {
            stream.next_in = nullptr;
            stream.avail_in = 0;
            stream.next_out = nullptr;
            stream.avail_out = 0;
            return false;
        }
    }
    // The stream must not keep pointers into the caller's buffers between calls.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    stream.next_out = nullptr;
    stream.avail_out = 0;
    sourceSize = consumed;
    destinationSize = produced;
    streamState->produced += produced;
    return true;
}
