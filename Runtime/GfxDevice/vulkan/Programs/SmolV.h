#pragma once
// SMOL-V: the compact SPIR-V encoding Vulkan programs are stored in. A stream is a 24-byte header
// (magic "SMOL", the SPIR-V version 1.0 or 1.1, generator, bound, schema, decoded size in bytes)
// and then every instruction as varints: opcode and length, result type, the result id as a delta
// from the previous result, and operands as deltas from the result or as varints or raw words.
//
// Streams come from data files: a decoded size over the cap (64 MiB, and 64 times the stream's own
// size), or not a multiple of 4, is refused, and every output word is bounds-checked. Decoding
// allocates nothing; encoding appends to one byte vector. Any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace smolv
{
/// Largest decoded size accepted, in bytes.
constexpr size_t kMaxDecodedSize = size_t(64) << 20;
/// Largest ratio of decoded size to stream size accepted.
constexpr size_t kMaxExpansion = 64;

/// Encode flag: drop debug-information instructions (names, sources, lines, strings).
constexpr uint32_t kEncodeFlagStripDebugInfo = 1;

/// The header's decoded size in bytes, or 0 for null data, fewer than 24 bytes, a wrong magic or
/// version, or a size that is over the cap or not a multiple of 4.
size_t GetDecodedBufferSize(const void* smolvData, size_t smolvSize);
/// Decodes into `spirvOutput` (at least GetDecodedBufferSize bytes of capacity); true only when
/// exactly the decoded size was written and at most three zero bytes of padding follow the
/// stream. Never writes past `spirvOutputSize`.
bool Decode(const void* smolvData, size_t smolvSize, void* spirvOutput, size_t spirvOutputSize);
/// Appends the encoding of a SPIR-V 1.0 or 1.1 module to `output`; false, with `output` as it
/// was, for a malformed module.
bool Encode(const void* spirvData, size_t spirvSize, std::vector<uint8_t>& output, uint32_t flags = 0);

struct Stats;
/// Zeroed statistics of encoded modules.
Stats* StatsCreate();
void StatsDelete(Stats* stats);
/// Counts a SPIR-V module's instructions per opcode; false for a malformed module.
bool StatsCalculate(Stats* stats, const void* spirvData, size_t spirvSize);
/// Counts a stream's encoded bytes per opcode and its varints per byte length; false for a
/// malformed stream.
bool StatsCalculateSmol(Stats* stats, const void* smolvData, size_t smolvSize);
/// Prints the report to standard output; nothing for null stats.
void StatsPrint(Stats* stats);
} // namespace smolv

/// The program loader's names for the SMOL-V size query and decoder.
inline size_t GetCompressedSpirvSize(const void* data, size_t size)
{
    return smolv::GetDecodedBufferSize(data, size);
}
inline bool DecodeCompressedSpirv(const void* data, size_t size, void* output, size_t outputSize)
{
    return smolv::Decode(data, size, output, outputSize);
}
