#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320, the checksum of PNG and zip), split into
// begin, update and end so that data arriving in pieces can be checksummed as it comes. The
// tables are fixed when the program is built; on x86 processors with carry-less multiplication
// long inputs take a folding path (on 512-bit registers where the processor has them), chosen
// once on the first update from the detected processor features. Every function may be
// called from any thread.
#include <cstddef>
#include <cstdint>

/// The running value before any byte.
constexpr uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}

/// The running value after `length` more bytes at `data` (null is allowed when length is 0).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

/// The checksum of everything passed to Crc32Update since Crc32Begin.
constexpr uint32_t Crc32End(uint32_t crc)
{
    return ~crc;
}

/// Start-up hook of the animation code, which once filled a process-wide table here: the tables
/// are fixed at build time, so this only checks (where asserts are compiled in) that they give
/// the standard checksum of one known input. Any thread; any number of calls.
void BuildCrc32Table();

// The two update paths behind Crc32Update, open so that tests can check each against the other
// and against other implementations; both give the same results as Crc32Update.
namespace Crc32Internal
{
/// Crc32Update through the tables only, on any processor; any thread.
uint32_t UpdateWithTables(uint32_t crc, const void* data, size_t length);

/// Whether this processor can run UpdateWithFolding; any thread.
bool FoldingSupported();

/// Crc32Update through carry-less multiplication folding (tables for short inputs and the
/// unaligned ends); only when FoldingSupported() is true; any thread.
uint32_t UpdateWithFolding(uint32_t crc, const void* data, size_t length);

/// Whether this processor can run UpdateWithWideFolding; any thread.
bool WideFoldingSupported();

/// UpdateWithFolding on 512-bit registers, four blocks per register (the 128-bit path for what is
/// left over); only when WideFoldingSupported() is true; any thread.
uint32_t UpdateWithWideFolding(uint32_t crc, const void* data, size_t length);

/// The pair of multipliers that move a 128-bit block `distanceBits` further along the message.
struct FoldMultipliers
{
    /// For the block's first (higher-degree) eight bytes.
    uint32_t leading;
    /// For the block's last eight bytes.
    uint32_t trailing;
};

/// The multipliers the folding paths use for a distance of 128, 512 or 2048 bits (others give
/// {0, 0});
/// any thread.
FoldMultipliers GetFoldMultipliers(unsigned distanceBits);
}
