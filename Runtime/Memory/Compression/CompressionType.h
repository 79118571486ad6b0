#pragma once
// Compression type numbers. Archive block tables store them in the low six bits of a block's
// flags, so the values are part of the file formats and never change.
#include <cstdint>

/// Which codec a block of data was written with.
enum CompressionType : int32_t
{
    /// Stored as is; no codec.
    kCompressionNone = 0,
    /// LZMA: 5 property bytes, then the raw stream without a size field.
    kCompressionLzma = 1,
    /// One raw LZ4 block.
    kCompressionLz4 = 2,
    /// One raw LZ4 block written by the high-compression encoder; decoded like kCompressionLz4.
    kCompressionLz4HC = 3,
};
