/*
 * Picks a concrete codec class by number, builds it in a block from the memory manager and later
 * tears it down in two steps, destructor first, then the block. Codecs made here must go back
 * through the matching destroy function with the same label, not through delete. A null result can
 * mean no compression, an unsupported number or a failed allocation, and only the unsupported
 * number is reported here. Reading covers more formats than writing: LZMA and LZ4HC data can be
 * decoded but not produced.
 */
#include "Runtime/Memory/Compression/CompressionFactory.h"

#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Lz4Compressor.h"
#include "Runtime/Memory/Compression/Lz4Decompressor.h"
#include "Runtime/Memory/Compression/LzmaDecompressor.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Codec objects are only their interface pointer, but are placed with the alignment every
// block of the memory manager has, so that callers can free them like any other block.
constexpr size_t kCodecAlignment = 16;

// Allocates and constructs separately, so a failed allocation gives null without running a
// constructor. The destroy functions free the interface pointer, which relies on the interface
// being the codec's only base and so sharing its address.
template <typename Codec>
Codec* NewCodec(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(Codec), kCodecAlignment, label, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Codec() : nullptr;
}
}

Compressor* CreateCompressor(int32_t type, MemLabelIdentifier label)
{
    if (type == kCompressionNone)
        return nullptr;
    if (type == kCompressionLz4)
        return NewCodec<Lz4Compressor>(label);
    const core::string message = FormatString("Compressing this format (%d) is not supported on this platform.", type);
    ReportFixedPlace(message.c_str(), kLogModeError);
    return nullptr;
}

Decompressor* CreateDecompressor(int32_t type, MemLabelIdentifier label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return NewCodec<LzmaDecompressor>(label);
        case kCompressionLz4:
        // Both LZ4 encoders write the same block format, so types 2 and 3 share one decoder.
        case kCompressionLz4HC:
            return NewCodec<Lz4Decompressor>(label);
        default:
            break;
    }
    const core::string message =
        FormatString("Decompressing this format (%d) is not supported on this platform.", type);
    ReportFixedPlace(message.c_str(), kLogModeError);
    return nullptr;
}

void DestroyCompressor(Compressor* compressor, MemLabelIdentifier label)
{
    if (compressor == nullptr)
        return;
    compressor->~Compressor();
    FreeMemory(compressor, label);
}

void DestroyDecompressor(Decompressor* decompressor, MemLabelIdentifier label)
{
    if (decompressor == nullptr)
        return;
    decompressor->~Decompressor();
    FreeMemory(decompressor, label);
}
