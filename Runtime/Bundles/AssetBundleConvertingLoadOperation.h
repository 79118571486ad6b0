#pragma once
// A bundle load whose bytes go through an archive converter: an archive that arrives piece by
// piece (memory, a download, a file that cannot be read in place) is written as a new archive
// file "__data" into an output folder of its own, which is then opened in place. The output folder
// holds a "__lock" file while it is written, and is either
//   - a version being written into the asset-bundle cache, when the operation has a relative cache
//     path (AssetBundleCachingLoadOperation): a temporary write folder under the per-user cache
//     folder's "Temp", moved into the cache for writing once the data is complete and checked; or
//   - an in-memory folder "mem:/" named by a new GUID, never by a name the bundle carries (also
//     when the cache cannot take the version: the bundle still loads, uncached).
//
//     operation->FeedData(bytes, count);   // as the bytes arrive
//     operation->FinishData();             // no more bytes: close, check the CRC, open in place
//
// Threads: FeedData and FinishData on one thread at a time (the source's); the listener calls run
// on whichever thread converts (the converter's worker with convertOnOwnThread).
#include <cstdint>

#include "Runtime/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/FileSystem/Archive/ArchiveConverterListener.h"
#include "Runtime/Bundles/CacheLockFile.h"
#include "Runtime/FileSystem/File.h"
#include "Runtime/Player/Web/WebStreamLoad.h"

class ArchiveConverter;
class Cache;

/// Block size of converted archives: small enough to read in place without decoding much more
/// than is asked for.
inline constexpr uint32_t kAssetBundleOutputBlockSize = 131072;

class AssetBundleConvertingLoadOperation : public AssetBundleLoadOperation, public ArchiveConverterListener, public WebStreamLoad
{
public:
    /// No converter, progress 0, not converting on its own thread.
    explicit AssetBundleConvertingLoadOperation(MemLabelIdentifier label);
    /// Frees a remaining converter, closes the lock file and drops a cache reference still held.
    ~AssetBundleConvertingLoadOperation() override;

    /// Hands the next bytes to the converter (made on the first call); false once a failure is
    /// recorded or the bundle is open, and code 9 when the converter refuses the bytes.
    bool FeedData(const void* bytes, uint64_t size);
    /// No more bytes: finishes the conversion and opens the result; code 9 on failure.
    bool FinishData();
    /// The archive's total size as its header states; 0 before it is parsed.
    uint64_t GetArchiveFileSize() const;
    /// 1 once the bundle exists; else 0.9 of the conversion's and 0.1 of the operation's progress.
    float GetProgress() const override;
    /// Stores the priority and passes it to a running converter.
    void SetPriority(int32_t priority) override;

    /// The header is read: prepares and locks the output folder and opens "__data" for writing.
    virtual bool PrepareOutputFolder();
    /// The directory is read: code 4 unless it holds a serialized file.
    virtual bool ValidateArchiveDirectory();

    // ArchiveConverterListener.
    bool OnHeaderRead(ArchiveConverter& converter, ArchiveReader& reader) override;
    bool OnDirectoryRead(ArchiveConverter& converter, ArchiveReader& reader) override;

    // WebStreamLoad: a legacy download's web stream feeds the bytes (AssetBundleWebStreamLoad.cpp).
    bool FeedStream(const uint8_t* bytes, uint64_t count) override;
    bool FinishStream() override;
    core::string GetStreamError() const override;
    uint64_t GetStreamExpectedSize() const override;
    bool IsStreamCached() const override;
    void SetStreamPriority(int32_t priority) override;
    int32_t CompleteStreamAndGetBundleInstanceID() override;
    void ReleaseStream() override;

    /// The converter runs a worker thread of its own; FeedData only queues the bytes.
    bool m_ConvertOnOwnThread = false;

protected:
    /// "__data" was written by the source itself, without a converter (it would have been a copy).
    bool m_WrittenWithoutConverter = false;
    /// A web stream holds the pipeline's reference until the completion step dropped it.
    bool m_StreamPipelineReferenceHeld = true;

protected:
    /// A temporary write folder for a version of the cache for writing, when there is a relative
    /// cache path, room (after evicting) and the folder could be made; false otherwise (warned).
    bool PrepareCacheOutputFolder();
    /// A new "mem:/" folder named by a GUID (the bundle is then not cached); false when none could
    /// be made.
    bool PrepareTemporaryOutputFolder();
    /// Holds the cache a version will be written to (one reference, taken on the calling thread,
    /// the main thread of the caller that names the version); null holds nothing.
    void HoldCacheForWriting(Cache* cache);
    /// Moves a finished cache version into place, writes its "__info", holds and indexes it; true
    /// without a relative cache path. Code 3 with its message when a step fails.
    bool MoveOutputIntoCache();
    /// The output folder made (the cache's, else an in-memory one) and its "__lock" opened and
    /// locked; code 3 when that fails.
    bool PrepareLockedOutputFolder();
    /// Code 4 unless the nodes (null: not known) hold a serialized file.
    bool ValidateNodes(const ArchiveNodeList* nodes);
    /// "__data" of the output folder.
    core::string GetOutputDataPath() const;
    /// The compression type converted archives are written with.
    static int32_t GetOutputCompression();
    /// Closes the converter, checks the CRC and opens "__data" in place.
    bool FinishConversion();

private:
    /// Takes the converter out under the mutex and frees it; none is a no-op.
    void DestroyConverter();

    // Guards the converter's creation, closing and freeing (the source's thread) against the reads
    // from other threads (SetPriority on the main thread, the size asked by download handlers).
    mutable Mutex m_ConverterMutex;
    ArchiveConverter* m_Converter = nullptr;
    // The converter is being closed: its thread is joined, so its priority stays as it is.
    bool m_ConverterClosing = false;
    std::atomic<float> m_ConversionProgress{0.0f};
    // The lock of an in-memory output folder, and that of a cache write folder: held, close-on-exec,
    // until the version is moved into place, so that no other process's start-up cleans it away.
    File m_LockFile;
    CacheLockFile m_CacheWriteLock;
    // The cache being written to: one reference from HoldCacheForWriting until the version is in
    // place (or the operation is destroyed). Taken on the main thread, where the manager's list
    // lives: the converter's thread, which prepares the folder, never touches the list.
    Cache* m_Cache = nullptr;

protected:
    /// The version's path relative to a cache folder; empty: the bundle is not to be cached.
    core::string m_CacheRelativePath;
};
