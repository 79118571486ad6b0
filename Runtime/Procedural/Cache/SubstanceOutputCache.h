#pragma once
// The output cache of procedural materials inside the asset-bundle cache: a folder per material
// named by its hash, a "%u.cache" file per output and the folder's "__info" index. Writing after a
// computation, the check of whether every output is there, and reading the outputs back (a file
// that fails is deleted and dropped from the index, so the next attempt computes it again).
//
// Threads: reads and writes on the processing thread; the check on the main thread. The files are
// not locked; the index and space accounting are the cache's, under its own lock.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Procedural/Cache/SubstanceCacheFile.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

class Cache;

/// What the cache needs of one output of a material.
struct SubstanceCachedOutput
{
    /// The ProceduralTexture's instance ID; 0: the output has no texture.
    int32_t textureID = 0;
    /// The upper 32 bits of its 64-bit UID: the file's number.
    uint32_t outputId = 0;
    /// 3 and 4: the texture holds generated pixels.
    int32_t uploadState = 0;
    SubstanceCacheExpectation expected;
};

/// One output's pixels by texture instance ID.
struct SubstanceCachedTexture
{
    int32_t textureID = 0;
    SubstanceTexture texture;
};

class SubstanceOutputCache
{
public:
    /// `cache` is the current cache; the outputs' pixel buffers come from `allocate`.
    SubstanceOutputCache(Cache& cache, KitMallocFunction allocate, KitFreeFunction release);

    /// The material's folder, created when missing (`create`).
    core::string GetFolder(const uint8_t hash[16], bool create) const;

    /// Whether the index lists files and each output's file is valid.
    bool IsCachedDataAvailable(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs) const;

    /// Reads every output with a texture into `textures` and its number into `loaded`; true when
    /// all were read. A failing file is deleted and dropped from the index, the index is written
    /// again and the folder touched, or the folder deleted when no entry is left.
    bool LoadOutputs(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs,
        dynamic_array<SubstanceCachedTexture>& textures, dynamic_array<uint32_t>& loaded) const;

    /// Writes the outputs just computed (those not in `fromCache`) and the index; true when the
    /// index lists files (the material then marks its outputs as written), false when the folder
    /// ended empty and was deleted.
    bool WriteOutputs(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs,
        const dynamic_array<SubstanceCachedTexture>& computed, const dynamic_array<uint32_t>& fromCache) const;

private:
    Cache& m_Cache;
    KitMallocFunction m_Allocate;
    KitFreeFunction m_Release;
};
