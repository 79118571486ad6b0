#pragma once
// Reading and writing the archive's header and tables through a FileAccessor, in every stored
// form. Read routines read from the accessor's current position and give ArchiveReadResult; write
// routines write at its position and give true when every byte was written. Fields are big-endian,
// texts closed by one NUL.
//
// Everything read is untrusted: counts are weighed against the bytes the accessor still has
// before any list is sized, texts have length limits, and CheckArchiveTables rejects tables whose
// blocks or nodes do not fit the archive.
#include <cstddef>
#include <cstdint>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class FileAccessor;
struct ArchiveBlockTable;
struct ArchiveHeader;

/// The longest node path (a file entry's limit).
inline constexpr size_t kMaxArchivePathLength = 1039;
/// The longest signature or version text.
inline constexpr size_t kMaxArchiveTextLength = 255;
/// The largest directory accepted after decompression.
inline constexpr uint64_t kMaxArchiveDirectorySize = uint64_t(64) << 20;

bool ReadBigEndianUInt16(FileAccessor& accessor, uint16_t& value);
bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t& value);
bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t& value);
bool WriteBigEndianUInt32(FileAccessor& accessor, uint32_t value);
bool WriteBigEndianUInt64(FileAccessor& accessor, uint64_t value);

/// Reads bytes up to a NUL into the text: 0; a short read: 1; more than maxLength characters
/// before the NUL: -1.
int32_t ReadNulTerminatedString(FileAccessor& accessor, core::string& text, size_t maxLength);
/// Writes the text and its NUL.
bool WriteNulTerminatedString(FileAccessor& accessor, const core::string& text);

/// Whether the accessor starts with one of the four signatures (recognises an archive in data).
bool ReadArchiveSignature(FileAccessor& accessor);
/// Reads the signature into the header and classifies it: 0 for the four forms (a "QueltWeb"
/// signature of format version 6 becomes "QueltFS" with kArchiveWebSignatureField), else -1.
int32_t ReadArchiveHeaderSignature(FileAccessor& accessor, ArchiveHeader& header);

/// The "QueltFS" header after its signature.
int32_t ReadQueltFSHeader(FileAccessor& accessor, ArchiveHeader& header);
/// The whole "QueltFS" header, signature first.
bool WriteQueltFSHeader(FileAccessor& accessor, const ArchiveHeader& header);

/// Hash, count and blocks; 0 or 1.
int32_t ReadArchiveBlockTable(FileAccessor& accessor, ArchiveBlockTable& table);
bool WriteArchiveBlockTable(FileAccessor& accessor, const ArchiveBlockTable& table);
/// The node table of the header's form: the legacy list for "QueltWeb" and "QueltRaw", -1 for
/// "QueltArchive" (its nodes come with ReadArchiveHeader), else the "QueltFS" table.
int32_t ReadArchiveNodeTable(FileAccessor& accessor, const ArchiveHeader& header, ArchiveNodeList& nodes);
bool WriteArchiveNodeTable(FileAccessor& accessor, const ArchiveNodeList& nodes);

/// The node list at the start of a "QueltWeb" or "QueltRaw" payload; flags come from the paths'
/// extensions. 0, 1, or -1 for a path over the limit.
int32_t ReadLegacyArchiveNodeList(FileAccessor& accessor, ArchiveNodeList& nodes);
/// The "QueltWeb"/"QueltRaw" fields after the version texts, building the one-block table.
int32_t ReadLegacyArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table);
/// Format version, the version texts and ReadLegacyArchiveHeader, for "QueltWeb" or "QueltRaw".
int32_t ReadWebArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table);
/// The whole header and directory of a "QueltArchive" or "QueltRaw" archive whose signature was
/// just read; its stored positions count from baseOffset, the archive start.
int32_t ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table,
    ArchiveNodeList& nodes, uint64_t baseOffset = 0);

/// The sum of the blocks' uncompressed sizes.
uint64_t GetArchivePayloadSize(const ArchiveBlockTable& table);
/// Checks tables just read against the archive: a stored block's two sizes are equal, the block
/// data fits before the total size (when known), and every node lies inside the payload. -1 with
/// an error report naming the fault, else 0.
int32_t CheckArchiveTables(const ArchiveHeader& header, const ArchiveBlockTable& table, const ArchiveNodeList& nodes);
/// CheckArchiveTables for the nodes alone.
int32_t CheckArchiveNodes(const ArchiveNodeList& nodes, uint64_t payloadSize);
