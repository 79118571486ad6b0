#pragma once
// The output cache's files: one per computed output, a 20-byte header (magic 0xF0000D01, the
// texture's description, the compressed and the data size) and the pixels of all mip levels as
// one LZ4 block; the folder of a material named by its hash; and which "__info" entries the
// player may act on. The files come from disk: every size is checked against the others and
// against the output that asks for them. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

constexpr uint32_t kSubstanceCacheMagic = 0xF0000D01u;
constexpr size_t kSubstanceCacheHeaderBytes = 20;

/// The folder name of a material's hash: its 16 bytes as 32 lower-case hexadecimal digits.
core::string SubstanceCacheFolderName(const uint8_t hash[16]);
/// "%u.cache" of an output's package UID.
core::string SubstanceCacheFileName(uint32_t outputId);

/// Bytes of `mipCount` levels (0: the full chain) of a kit pixel format the kit writes; 0 for a
/// format it does not.
size_t SubstanceTextureDataSize(uint32_t width, uint32_t height, uint8_t pixelFormat, uint8_t mipCount);

/// The file of one output: the texture's description and its `dataSize` bytes compressed. Logs
/// "Could not allocate %d bytes for cache data compression", "LZ4 compression failure during cache
/// data compression" or "Error while writing compressed cache data" and returns false on failure.
bool EncodeSubstanceCacheFile(const SubstanceTexture& texture, uint32_t dataSize, dynamic_array<uint8_t>& file);

/// The magic, and a length of exactly the compressed size plus the header.
bool IsSubstanceCacheFileValid(const uint8_t* file, size_t size);

/// What the output reading a file needs; a 0 field accepts any value.
struct SubstanceCacheExpectation
{
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelFormat = 0;
    bool checkFormat = false;
};

/// Reads a valid file into `texture`, its buffer from `allocate` (alignment 16). Refuses, leaving
/// `texture` without a buffer, a file whose data size differs from what its side, format and mips
/// give, that differs from the expectation, or whose block decodes to any other length.
bool DecodeSubstanceCacheFile(const uint8_t* file, size_t size, const SubstanceCacheExpectation& expected,
    KitMallocFunction allocate, KitFreeFunction release, SubstanceTexture& texture);

/// Whether an "__info" line names a cache file directly inside `folder`: "<folder>/<digits>.cache".
/// Anything else (another folder, "..", a path outside the cache) is never read or deleted.
bool IsSubstanceCacheInfoEntry(const core::string& folder, const core::string& entry);
