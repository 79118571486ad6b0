/*
 * Turns one computed texture into the bytes of a cache file and back, and builds and checks the
 * names such files go by. Encoding compresses all mip levels as one block behind a fixed
 * little-endian header. Decoding trusts none of that header until its sizes agree with the file
 * length, with the size computed from the description and with what the caller expects. The
 * functions share no state, and the pixel buffer a successful decode returns belongs to the
 * caller.
 */
#include "Runtime/Procedural/Cache/SubstanceCacheFile.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/Lz4Compressor.h"
#include "Runtime/Memory/Compression/Lz4Decompressor.h"

namespace
{
// One below the largest signed 32-bit value, so sizes that pass the check also fit an int32_t.
constexpr uint32_t kLargestBlock = 0x7FFFFFFEu;

// Assembles the value byte by byte, so neither the machine's byte order nor the alignment of p
// matters: 01 0D 00 F0 reads as 0xF0000D01.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        p[b] = uint8_t(value >> (8 * b));
}
}

core::string SubstanceCacheFolderName(const uint8_t hash[16])
{
    // Hex digits: the decimal form lets two hashes share a folder ("1,23" and "12,3" both give
    // "123"), and two materials would then read each other's outputs and delete each other's files.
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits for each of the 16 bytes, plus the terminator.
    char name[33];
    for (int b = 0; b < 16; ++b)
    {
        // The high half goes first, so the byte 0x1F becomes "1f".
        name[b * 2] = kDigits[hash[b] >> 4];
        name[b * 2 + 1] = kDigits[hash[b] & 15];
    }
    name[32] = '\0';
    return core::string(name, 32, kMemString);
}

core::string SubstanceCacheFileName(uint32_t outputId)
{
    // The longest name is "4294967295.cache", 16 characters and a terminator, so it cannot be cut
    // short.
    char name[24];
    const int length = std::snprintf(name, sizeof(name), "%u.cache", outputId);
    return core::string(name, size_t(length), kMemString);
}

size_t SubstanceTextureDataSize(uint32_t width, uint32_t height, uint8_t pixelFormat, uint8_t mipCount)
{
    size_t pixel = 0;
    switch (pixelFormat)
    {
        case kKitFormatRGBA8: pixel = 4; break;
        case kKitFormatRGBAFloat: pixel = 16; break;
        case kKitFormatRGFloat: pixel = 8; break;
        default: return 0;
    }
    if (width == 0 || height == 0)
        return 0;
    size_t total = 0;
    uint32_t levels = 0;
    // Each side halves on its own and stops at 1. For 8 x 2 the levels are 8 x 2, 4 x 1, 2 x 1 and
    // 1 x 1, which is 23 pixels or 92 bytes at 4 bytes each. Asking for five levels of it gives 0.
    for (uint32_t w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        total += size_t(w) * h * pixel;
        ++levels;
        if ((mipCount != 0 && levels == mipCount) || (w == 1 && h == 1))
            break;
    }
    // More levels than the chain has are no texture.
    if (mipCount != 0 && levels != mipCount)
        return 0;
    return total;
}

// Compresses into a temporary buffer first, because the file's size is known only afterwards.
// Every exit after the allocation frees that buffer.
bool EncodeSubstanceCacheFile(const SubstanceTexture& texture, uint32_t dataSize, dynamic_array<uint8_t>& file)
{
    Lz4Compressor compressor;
    const uint32_t bound = compressor.GetMaxCompressedSize(dataSize);
    // A bound of 0 takes the same failure path as an allocation that returned null.
    uint8_t* compressed = bound != 0
        ? static_cast<uint8_t*>(AllocateMemory(bound, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory))
        : nullptr;
    if (compressed == nullptr)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Could not allocate %d bytes for cache data compression", int32_t(bound));
        ReportError(message);
        return false;
    }
    // Goes in as the capacity of the buffer and comes out as the length of the block.
    uint64_t compressedSize = bound;
    if (texture.buffer == nullptr || !compressor.Compress(texture.buffer, dataSize, compressed, compressedSize, 0))
    {
        ReportError("LZ4 compression failure during cache data compression");
        FreeMemory(compressed, kMemTempAlloc);
        return false;
    }
    bool written = compressedSize != 0 && dataSize != 0
        && file.resize_uninitialized(kSubstanceCacheHeaderBytes + compressedSize, kAllocateOptionReturnNullIfOutOfMemory);
    if (written)
    {
        uint8_t* p = file.data();
        PutU32(p, kSubstanceCacheMagic);
        p[4] = uint8_t(texture.width);
        p[5] = uint8_t(texture.width >> 8);
        p[6] = uint8_t(texture.height);
        p[7] = uint8_t(texture.height >> 8);
        p[8] = texture.pixelFormat;
        p[9] = texture.channelsOrder;
        p[10] = texture.mipCount;
        // Unused by the decoder, but written so that the file holds no uninitialized byte.
        p[11] = 0;
        PutU32(p + 12, uint32_t(compressedSize));
        PutU32(p + 16, dataSize);
        std::memcpy(p + kSubstanceCacheHeaderBytes, compressed, compressedSize);
    }
    else
        ReportError("Error while writing compressed cache data");
    FreeMemory(compressed, kMemTempAlloc);
    return written;
}

bool IsSubstanceCacheFileValid(const uint8_t* file, size_t size)
{
    if (file == nullptr || size < kSubstanceCacheHeaderBytes || ReadU32(file) != kSubstanceCacheMagic)
        return false;
    // Added in 64 bits, so a huge stored size cannot wrap around to match a small file. A
    // compressed size of 100 requires exactly 120 bytes.
    return size == uint64_t(ReadU32(file + 12)) + kSubstanceCacheHeaderBytes;
}

bool DecodeSubstanceCacheFile(const uint8_t* file, size_t size, const SubstanceCacheExpectation& expected,
    KitMallocFunction allocate, KitFreeFunction release, SubstanceTexture& texture)
{
    // Cleared before the first check, so every refusal leaves the caller without a stale buffer.
    texture = SubstanceTexture();
    if (!IsSubstanceCacheFileValid(file, size))
        return false;
    SubstanceTexture read;
    read.width = uint16_t(file[4] | file[5] << 8);
    read.height = uint16_t(file[6] | file[7] << 8);
    read.pixelFormat = file[8];
    read.channelsOrder = file[9];
    read.mipCount = file[10];
    const uint32_t compressedSize = ReadU32(file + 12);
    const uint32_t dataSize = ReadU32(file + 16);
    // The validity check accepts a header with an empty block, so zero sizes have to be refused
    // here.
    if (compressedSize == 0 || dataSize == 0 || compressedSize > kLargestBlock || dataSize > kLargestBlock)
        return false;
    // The stored sizes must agree with each other and with the output: a file that claims more
    // than its description gives is never allocated for.
    if (SubstanceTextureDataSize(read.width, read.height, read.pixelFormat, read.mipCount) != dataSize)
        return false;
    if ((expected.width != 0 && expected.width != read.width) || (expected.height != 0 && expected.height != read.height)
        || (expected.checkFormat && expected.pixelFormat != read.pixelFormat))
        return false;
    void* buffer = allocate(dataSize, 16);
    if (buffer == nullptr)
        return false;
    Lz4Decompressor decompressor;
    uint64_t source = compressedSize;
    uint64_t produced = dataSize;
    // A block that decodes to fewer bytes is refused too, otherwise the end of the buffer would
    // hold undefined pixels.
    if (!decompressor.Decompress(file + kSubstanceCacheHeaderBytes, source, buffer, produced) || produced != dataSize)
    {
        release(buffer);
        return false;
    }
    // The result is published only now, after the last check that can fail. From here the caller
    // has to release the buffer.
    read.buffer = buffer;
    texture = read;
    return true;
}

bool IsSubstanceCacheInfoEntry(const core::string& folder, const core::string& entry)
{
    const size_t prefix = folder.size();
    // The shortest name is one digit and ".cache", so the entry needs at least 8 characters beyond
    // the folder. This also keeps the subtractions below from wrapping.
    if (prefix == 0 || entry.size() <= prefix + 1 + 6 || std::memcmp(entry.data(), folder.data(), prefix) != 0
        || entry[prefix] != '/')
        return false;
    const char* name = entry.data() + prefix + 1;
    const size_t nameLength = entry.size() - prefix - 1;
    const size_t digits = nameLength - 6;
    // Ten digits are the most a 32-bit number needs. In "ab/12.cache" the name has 8 characters,
    // which leaves 2 digits before the suffix.
    if (digits > 10 || std::memcmp(name + digits, ".cache", 6) != 0)
        return false;
    // Accepting digits alone is what rules out a further "/" or ".." in the name.
    for (size_t i = 0; i < digits; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}
