#pragma once
// The archive header as every archive routine shares it, and the positions it implies. The
// "QueltFS" header on disk has exactly these fields; the older forms are read into the same record.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// The four signatures, without their NUL.
inline constexpr const char kArchiveSignatureFS[] = "QueltFS";
inline constexpr const char kArchiveSignatureWeb[] = "QueltWeb";
inline constexpr const char kArchiveSignatureRaw[] = "QueltRaw";
inline constexpr const char kArchiveSignatureArchive[] = "QueltArchive";

/// The newest format version of the "QueltFS" form, the one the writer produces.
inline constexpr uint32_t kArchiveFormatVersion = 6;

/// Header flags.
enum ArchiveHeaderFlags : uint32_t
{
    /// Compression type of the directory.
    kArchiveDirectoryCompressionMask = 0x3F,
    /// The directory holds the node table after the block table.
    kArchiveHasNodeTable = 0x40,
    /// The directory lies at the end of the archive, after the blocks.
    kArchiveDirectoryAtEnd = 0x80,
    /// The signature field on disk is the 9 bytes "QueltWeb" and NUL.
    kArchiveWebSignatureField = 0x100,
};

/// Results of the header and table routines.
enum ArchiveReadResult : int32_t
{
    kArchiveReadSuccess = 0,
    /// An I/O error or fewer bytes than asked for.
    kArchiveReadFailure = 1,
    kArchiveBadFormat = -1,
};

struct ArchiveHeader
{
    /// "QueltFS", version 6, the default version texts, sizes and flags 0.
    ArchiveHeader();

    /// The signature text without its NUL.
    core::string signature;
    uint32_t formatVersion;
    core::string engineVersion;
    core::string playerVersion;
    /// Size of the whole archive in bytes (0: not known).
    uint64_t totalSize;
    /// Bytes the directory occupies in the file.
    uint32_t compressedDirectorySize;
    /// Bytes of the directory after decompression.
    uint32_t uncompressedDirectorySize;
    /// ArchiveHeaderFlags; bits 9-31 are kept as read.
    uint32_t flags;

    bool HasSignature(const char* text) const;
    /// "QueltArchive" or "QueltRaw".
    bool IsArchiveOrRawSignature() const;
    /// "QueltWeb" or "QueltRaw".
    bool IsWebOrRawSignature() const;
    /// The compression type of the directory.
    int32_t GetDirectoryCompression() const { return static_cast<int32_t>(flags & kArchiveDirectoryCompressionMask); }

    /// Bytes of the "QueltFS" header: the signature field, the version texts and 26 bytes of fixed
    /// fields. The signature field is 9 bytes under kArchiveWebSignatureField, else the signature
    /// and its NUL.
    uint64_t GetHeaderSize() const;
    /// Where the directory starts, from the archive start; all ones when it lies at the end and
    /// the total size is not known.
    uint64_t GetDirectoryOffset() const;
    /// Where the first block starts, from the archive start.
    uint64_t GetDataOffset() const;
    /// How many bytes from the archive start must be present before the header and the tables can
    /// be read; 0 when not known.
    uint64_t GetDirectoryEnd() const;
};
