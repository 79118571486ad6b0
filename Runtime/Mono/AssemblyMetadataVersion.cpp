/*
 * Finds the runtime version text of a managed assembly by following its headers: the "MZ" and "PE"
 * signatures, the optional header, the CLI directory entry, the CLI header and the metadata root.
 * Header fields are read through ByteReader, and FileOffsetOfRva turns the two relative virtual
 * addresses on the way into file offsets. The file variant only loads the bytes and hands them to
 * the memory variant. Every failed check ends in the same empty string, so a caller cannot tell
 * the reasons apart.
 */
#include "Runtime/Mono/AssemblyMetadataVersion.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
constexpr size_t kMaximumAssemblyFileBytes = size_t(64) << 20;
constexpr uint32_t kMetadataSignature = 0x424A5342; // "BSJB"
constexpr uint32_t kCliHeaderDirectory = 14;
constexpr size_t kSectionHeaderBytes = 40;
constexpr uint32_t kMaximumVersionBytes = 255;

// Little-endian reads that fail instead of leaving the buffer.
struct ByteReader
{
    const uint8_t* data;
    size_t size;

    bool U16(size_t offset, uint32_t& value) const
    {
        // The first test keeps the subtraction from wrapping below zero. On failure `value` keeps
        // what it held.
        if (offset > size || size - offset < 2)
            return false;
        value = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8;
        return true;
    }
    bool U32(size_t offset, uint32_t& value) const
    {
        if (offset > size || size - offset < 4)
            return false;
        value = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
            uint32_t(data[offset + 3]) << 24;
        return true;
    }
};

// The file offset of a relative virtual address, through the section that holds it.
bool FileOffsetOfRva(const ByteReader& bytes, size_t sections, uint32_t sectionCount, uint32_t rva, size_t& offset)
{
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        // The fields used lie 8, 12, 16 and 20 bytes into the 40-byte header.
        const size_t header = sections + size_t(i) * kSectionHeaderBytes;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
        if (!bytes.U32(header + 8, virtualSize) || !bytes.U32(header + 12, virtualAddress) ||
            !bytes.U32(header + 16, rawSize) || !bytes.U32(header + 20, rawOffset))
            return false;
        // The larger size decides which section owns the address, but only the first rawSize bytes
        // exist in the file. With sizes 0x3000 virtual and 0x2000 raw, a distance of 0x2800 is
        // owned and still fails.
        const uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
        if (rva >= virtualAddress && rva - virtualAddress < extent)
        {
            // Summed in 64 bits, since two 32-bit values could wrap. Address 0x2008 in a section
            // at 0x2000 with raw offset 0x200 gives 0x208.
            const uint64_t position = uint64_t(rawOffset) + (rva - virtualAddress);
            if (rva - virtualAddress >= rawSize || position >= bytes.size)
                return false;
            offset = size_t(position);
            return true;
        }
    }
    return false;
}
} // namespace

core::string ReadAssemblyMetadataVersion(const uint8_t* data, size_t size)
{
    const ByteReader bytes{data, size};
    uint32_t value = 0;
    // The null test comes first, before anything is read through the pointer.
    if (data == nullptr || !bytes.U16(0, value) || value != 0x5A4D) // "MZ"
        return core::string();
    uint32_t peOffset = 0;
    if (!bytes.U32(0x3C, peOffset) || !bytes.U32(peOffset, value) || value != 0x00004550) // "PE\0\0"
        return core::string();
    // Skips the four signature bytes; the COFF header that follows is 20 bytes long.
    const size_t coff = size_t(peOffset) + 4;
    uint32_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!bytes.U16(coff + 2, sectionCount) || !bytes.U16(coff + 16, optionalSize))
        return core::string();
    const size_t optional = coff + 20;
    if (!bytes.U16(optional, magic) || (magic != 0x10B && magic != 0x20B))
        return core::string();
    // The data directories follow the optional header's fixed part, which is longer for PE32+.
    const size_t directoryCountOffset = optional + (magic == 0x10B ? 92 : 108);
    uint32_t directoryCount = 0;
    if (!bytes.U32(directoryCountOffset, directoryCount) || directoryCount <= kCliHeaderDirectory)
        return core::string();
    // Directory entries take 8 bytes, so entry 14 starts 112 bytes after the count. For PE32 that
    // is 92 + 4 + 112 = 208, and the optional header must be at least 216 bytes long.
    const size_t cliDirectory = directoryCountOffset + 4 + size_t(kCliHeaderDirectory) * 8;
    if (cliDirectory + 8 > optional + optionalSize)
        return core::string();
    uint32_t cliRva = 0;
    if (!bytes.U32(cliDirectory, cliRva) || cliRva == 0)
        return core::string();

    // The section table follows the declared optional header size, not the fixed layout.
    const size_t sections = optional + optionalSize;
    size_t cliHeader = 0, metadata = 0;
    uint32_t metadataRva = 0;
    if (!FileOffsetOfRva(bytes, sections, sectionCount, cliRva, cliHeader) || !bytes.U32(cliHeader + 8, metadataRva) ||
        !FileOffsetOfRva(bytes, sections, sectionCount, metadataRva, metadata))
        return core::string();
    uint32_t signature = 0, versionLength = 0;
    if (!bytes.U32(metadata, signature) || signature != kMetadataSignature || !bytes.U32(metadata + 12, versionLength) ||
        versionLength == 0 || versionLength > kMaximumVersionBytes)
        return core::string();
    const size_t text = metadata + 16;
    if (text > size || size - text < versionLength)
        return core::string();
    // NUL-padded to a multiple of four; the text itself must be printable and not empty.
    size_t length = 0;
    // "v4.0.30319" has 10 characters and is stored as 12 bytes with two NULs, so the loop ends
    // with length 10.
    while (length < versionLength && data[text + length] != 0)
    {
        if (data[text + length] < 0x20 || data[text + length] > 0x7E)
            return core::string();
        ++length;
    }
    // Reaching versionLength means that no NUL was found within the declared bytes.
    if (length == 0 || length == versionLength)
        return core::string();
    return core::string(reinterpret_cast<const char*>(data + text), length);
}

core::string ReadAssemblyFileMetadataVersion(const char* path)
{
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return core::string();
    dynamic_array<uint8_t> contents(kMemTempAlloc);
    uint8_t chunk[65536];
    size_t read = 0;
    // The limit is tested before the read, so a longer file is cut at 64 MiB, exactly 1024 full
    // chunks, and what was loaded is parsed.
    while (contents.size() < kMaximumAssemblyFileBytes && (read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        const size_t start = contents.size();
        if (!contents.resize_uninitialized(start + read))
            break;
        std::memcpy(contents.data() + start, chunk, read);
    }
    std::fclose(file);
    return ReadAssemblyMetadataVersion(contents.data(), contents.size());
}
