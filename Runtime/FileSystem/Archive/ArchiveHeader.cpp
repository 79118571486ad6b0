/*
 * Derives from the header fields where an archive's directory and blocks lie. The signature and
 * kArchiveDirectoryAtEnd choose the formula, so both must be set, along with the sizes and version
 * texts, before a position is asked for.
 */
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"

#include <cstring>

namespace
{
// Format version, total size, the two directory sizes and the flags.
constexpr uint64_t kFixedHeaderFieldBytes = 4 + 8 + 4 + 4 + 4;
// "QueltWeb" and its NUL, the signature field of a version-6 archive carrying the older signature.
constexpr uint64_t kWebSignatureFieldBytes = sizeof(kArchiveSignatureWeb);
}

ArchiveHeader::ArchiveHeader()
    : signature(kArchiveSignatureFS)
    , formatVersion(kArchiveFormatVersion)
    , engineVersion("5.x.x")
    , playerVersion("2017.2.0r3")
    , totalSize(0)
    , compressedDirectorySize(0)
    , uncompressedDirectorySize(0)
    , flags(0)
{
}

bool ArchiveHeader::HasSignature(const char* text) const
{
    return std::strcmp(signature.c_str(), text) == 0;
}

bool ArchiveHeader::IsArchiveOrRawSignature() const
{
    return HasSignature(kArchiveSignatureArchive) || HasSignature(kArchiveSignatureRaw);
}

bool ArchiveHeader::IsWebOrRawSignature() const
{
    return HasSignature(kArchiveSignatureWeb) || HasSignature(kArchiveSignatureRaw);
}

// The flag goes before the signature text because such an archive is held as "QueltFS" in memory
// but has the longer field on disk. The default header gives 8 + 24 + 6 + 11 = 49 bytes, or 50
// with the flag.
uint64_t ArchiveHeader::GetHeaderSize() const
{
    const uint64_t signatureField =
        (flags & kArchiveWebSignatureField) != 0 ? kWebSignatureFieldBytes : signature.size() + 1;
    return signatureField + kFixedHeaderFieldBytes + engineVersion.size() + 1 + playerVersion.size() + 1;
}

uint64_t ArchiveHeader::GetDirectoryOffset() const
{
    if ((flags & kArchiveDirectoryAtEnd) != 0)
    {
        // A directory larger than the archive also gives all ones, as the subtraction below would
        // wrap.
        if (totalSize == 0 || totalSize < compressedDirectorySize)
            return ~uint64_t(0);
        return totalSize - compressedDirectorySize;
    }
    if (IsWebOrRawSignature())
        return kWebSignatureFieldBytes;
    return GetHeaderSize();
}

uint64_t ArchiveHeader::GetDataOffset() const
{
    if (HasSignature(kArchiveSignatureArchive))
        return compressedDirectorySize;
    if (HasSignature(kArchiveSignatureFS))
    {
        const uint64_t headerSize = GetHeaderSize();
        return (flags & kArchiveDirectoryAtEnd) != 0 ? headerSize : headerSize + compressedDirectorySize;
    }
    return (flags & kArchiveDirectoryAtEnd) != 0 ? 0 : compressedDirectorySize;
}

uint64_t ArchiveHeader::GetDirectoryEnd() const
{
    if ((flags & kArchiveDirectoryAtEnd) != 0 && totalSize == 0)
        return 0;
    if (IsWebOrRawSignature())
        return compressedDirectorySize;
    const uint64_t offset = GetDirectoryOffset();
    if (offset == ~uint64_t(0))
        return 0;
    // With the directory at the end this is the whole archive: total 1000 and directory 40 give
    // 960 + 40 = 1000.
    return offset + compressedDirectorySize;
}
