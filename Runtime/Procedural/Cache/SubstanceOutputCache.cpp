/*
 * Keeps the computed outputs of a material on disk between runs and brings them back. The hash
 * selects a folder, whose index is read and filtered first; the outputs' files are then read or
 * written, and the index is stored again to match. Loading and writing both drop a file that
 * fails, so that the index does not go on listing it, and both remove the folder once no name is
 * left. The object itself holds only the cache and the two buffer functions, so all lasting state
 * is in the files and the cache's own accounting.
 */
#include "Runtime/Procedural/Cache/SubstanceOutputCache.h"

#include <algorithm>

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CacheInfoFile.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileOperations.h"

namespace
{
// Joins with "/", the separator IsSubstanceCacheInfoEntry looks for, so paths built here pass the
// filter when the index is next read.
core::string FilePath(const core::string& folder, uint32_t outputId)
{
    core::string path(folder);
    path.append("/");
    path.append(SubstanceCacheFileName(outputId));
    return path;
}

// The index's lines that name cache files of this folder; an edited index naming any other path
// must not make the player read, register or delete it.
CacheFileNameList ReadIndex(const core::string& folder)
{
    CacheFileNameList names;
    int64_t time = 0;
    // A failed read may have left some names behind, so they are dropped and the index counts as
    // empty.
    if (!ReadCacheInfoFile(folder, &time, &names))
        names.clear();
    names.erase(std::remove_if(names.begin(), names.end(),
                    [&](const core::string& name) { return !IsSubstanceCacheInfoEntry(folder, name); }),
        names.end());
    return names;
}

// Skips a path that is already listed, since writing an output again must not list its file twice.
void AddName(CacheFileNameList& names, const core::string& path)
{
    if (std::find(names.begin(), names.end(), path) == names.end())
        names.push_back(path);
}

// Takes out every occurrence, so a name repeated in the index does not survive its file.
void RemoveName(CacheFileNameList& names, const core::string& path)
{
    names.erase(std::remove(names.begin(), names.end(), path), names.end());
}

// Reads a cache file only after its header agrees with its length and its description, so a
// damaged or hostile file never makes the player allocate what it claims. checkOnly stops there.
bool ReadCacheFileBytes(const core::string& path, dynamic_array<uint8_t>& file, bool checkOnly)
{
    uint8_t header[kSubstanceCacheHeaderBytes];
    const uint64_t length = GetFileLength(path);
    // The length is tested first, so a file too short for a header is refused without being read.
    if (length < kSubstanceCacheHeaderBytes || !ReadFromFile(path, header, 0, sizeof(header)))
        return false;
    const uint32_t magic = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
    const uint32_t compressed = uint32_t(header[12]) | uint32_t(header[13]) << 8 | uint32_t(header[14]) << 16 | uint32_t(header[15]) << 24;
    if (magic != kSubstanceCacheMagic || length != uint64_t(compressed) + kSubstanceCacheHeaderBytes)
        return false;
    // Only the 20 header bytes have been read by now, and the caller's array stays untouched.
    if (checkOnly)
        return true;
    // For a 2 x 2 texture of 4-byte pixels with one level, 16 bytes are described and the block
    // may take at most 16 + 0 + 16 = 32.
    const size_t described = SubstanceTextureDataSize(uint32_t(header[4] | header[5] << 8),
        uint32_t(header[6] | header[7] << 8), header[8], header[10]);
    // An LZ4 block is never much longer than what it decodes to.
    if (described == 0 || compressed > described + described / 255 + 16)
        return false;
    // The file is not locked and was opened for its header separately, so its size is compared
    // again with the length measured at the start.
    return ReadBytesFromFile(file, path) && file.size() == length;
}

bool ContainsId(const dynamic_array<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}

// The cache is held by reference and must outlive this object. The two functions belong together:
// release has to accept what allocate returned.
SubstanceOutputCache::SubstanceOutputCache(Cache& cache, KitMallocFunction allocate, KitFreeFunction release)
    : m_Cache(cache), m_Allocate(allocate), m_Release(release)
{
}

core::string SubstanceOutputCache::GetFolder(const uint8_t hash[16], bool create) const
{
    return m_Cache.GetPathFor(SubstanceCacheFolderName(hash), create);
}

// A cheap test that reads headers and decodes nothing, so a file that passes can still fail in
// LoadOutputs.
bool SubstanceOutputCache::IsCachedDataAvailable(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs) const
{
    const core::string folder = GetFolder(hash, false);
    // An empty index means no, even when the list of outputs is empty and the loop would find
    // nothing missing.
    if (ReadIndex(folder).empty())
        return false;
    for (const SubstanceCachedOutput& output : outputs)
    {
        dynamic_array<uint8_t> file(kMemTempAlloc);
        if (!ReadCacheFileBytes(FilePath(folder, output.outputId), file, true))
            return false;
    }
    return true;
}

// One bad file does not end the loop: the remaining outputs are still loaded, and the result turns
// false. The caller therefore has to look at textures and loaded even then, and it owns the
// buffers in textures.
bool SubstanceOutputCache::LoadOutputs(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs,
    dynamic_array<SubstanceCachedTexture>& textures, dynamic_array<uint32_t>& loaded) const
{
    const core::string folder = GetFolder(hash, false);
    CacheFileNameList names = ReadIndex(folder);
    if (names.empty())
        return false;
    bool all = true;
    for (const SubstanceCachedOutput& output : outputs)
    {
        // An output without a texture has nowhere to put pixels; skipping it does not count as a
        // failure.
        if (output.textureID == 0)
            continue;
        const core::string path = FilePath(folder, output.outputId);
        dynamic_array<uint8_t> file(kMemTempAlloc);
        SubstanceCachedTexture read;
        read.textureID = output.textureID;
        // The decoder runs only on bytes that passed the header checks, and applies the output's
        // own expectations on top.
        if (ReadCacheFileBytes(path, file, false)
            && DecodeSubstanceCacheFile(file.data(), file.size(), output.expected, m_Allocate, m_Release, read.texture))
        {
            textures.push_back(read);
            loaded.push_back(output.outputId);
            continue;
        }
        // File and name go together, so the index written below does not list a file that was just
        // deleted.
        DeleteFile(path);
        RemoveName(names, path);
        all = false;
    }
    if (!names.empty())
    {
        // Written even when nothing failed, which renews the time stored in the index.
        WriteCacheInfoFile(folder, names, GetUnixTime());
        m_Cache.TouchFolder(folder);
        return all;
    }
    DeleteFileOrDirectory(folder);
    return false;
}

// Starts from the names already in the index, so files of outputs that were not computed this time
// stay listed. A single output that cannot be written is dropped and the others go on.
bool SubstanceOutputCache::WriteOutputs(const uint8_t hash[16], const dynamic_array<SubstanceCachedOutput>& outputs,
    const dynamic_array<SubstanceCachedTexture>& computed, const dynamic_array<uint32_t>& fromCache) const
{
    const core::string folder = GetFolder(hash, true);
    CacheFileNameList names = ReadIndex(folder);
    // Ascending texture instance IDs.
    dynamic_array<const SubstanceCachedTexture*> order(kMemTempAlloc);
    // Sorts pointers, not the entries, since computed is const. They stay valid because the array
    // does not change during the call.
    for (const SubstanceCachedTexture& entry : computed)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(),
        [](const SubstanceCachedTexture* a, const SubstanceCachedTexture* b) { return a->textureID < b->textureID; });
    for (const SubstanceCachedTexture* entry : order)
    {
        const SubstanceCachedOutput* output = nullptr;
        for (const SubstanceCachedOutput& candidate : outputs)
            if (candidate.textureID == entry->textureID)
                output = &candidate;
        // Skips a texture that matches no output, and one whose pixels were just read from the
        // very file that would be written.
        if (output == nullptr || ContainsId(fromCache, output->outputId))
            continue;
        const core::string path = FilePath(folder, output->outputId);
        // The existing file is kept and only its name is made sure of, which saves compressing the
        // pixels again.
        if (IsFileCreated(path) && (output->uploadState == 3 || output->uploadState == 4))
        {
            AddName(names, path);
            continue;
        }
        const SubstanceTexture& texture = entry->texture;
        const size_t dataSize = SubstanceTextureDataSize(texture.width, texture.height, texture.pixelFormat, texture.mipCount);
        dynamic_array<uint8_t> file(kMemTempAlloc);
        // The size is limited before it is narrowed to 32 bits; a format without a known size
        // gives 0 and fails here as well.
        bool written = dataSize != 0 && dataSize <= 0x7FFFFFFEu && EncodeSubstanceCacheFile(texture, uint32_t(dataSize), file);
        // Space is requested only once the compressed size is known, and the file is written only
        // if that succeeds.
        written = written && m_Cache.MakeSpace(int64_t(file.size())) && WriteBytesToFile(file.data(), file.size(), path);
        if (!written)
        {
            // A failed write can leave part of a file, or an older one may still be there, so the
            // path is cleared before its name is dropped.
            DeleteFileOrDirectory(path);
            RemoveName(names, path);
            continue;
        }
        AddName(names, path);
    }
    if (names.empty())
    {
        DeleteFileOrDirectory(folder);
        return false;
    }
    // Covers the names carried over from the old index as well as the new ones, each with its
    // present length on disk.
    for (const core::string& name : names)
        m_Cache.AddIndexEntry(name, GetFileLength(name));
    // Comes last, after the files it lists have been written.
    WriteCacheInfoFile(folder, names, GetUnixTime());
    return true;
}
