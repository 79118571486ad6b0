#pragma once
// The one asynchronous operation behind every way of loading an asset bundle. A source (memory,
// file, download) either opens the bundle's archive where it lies or converts it into a folder of
// its own, ending with an archive reader; the operation is then queued on the preload manager and
// finished on the main thread: the archive is mounted under "archive:/", its serialized files are
// opened, and the `AssetBundle` object is loaded or created, checked and registered.
//
//     AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemDefault);
//     load->m_ExpectedCrc = crc;
//     load->StartAsync(bytes, size);      // finished by the preload manager's main-thread step
//     ...
//     AssetBundle* bundle = load->GetAssetBundle();   // null after a failure
//     load->Release();
//
// A failure is recorded once, by whichever thread meets it first, and logged once as an error when
// the load finishes (a cancelled load is not logged).
//
// References: a new operation has two, the starter's and the pipeline's; the pipeline drops its
// own in QueueForIntegration or CompleteSynchronously, the preload manager holds a third while the
// operation is queued.
//
// Threads: SetError, Cancel, GetErrorMessage, GetResult and IsDone from any thread; the archive is
// opened in place on the thread of the source; LoadArchive, IntegrateMainThread and
// CompleteSynchronously on the main thread (the calling thread of a synchronous load).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/Player/Web/BundleLoadOperationBase.h"

class ArchiveReader;
class AssetBundle;
class FileEntry;

/// The result codes of a bundle load; any other value reads as an internal error.
enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadSuccess = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadCrcMismatch = 2,
    kAssetBundleLoadCacheInitFailed = 3,
    kAssetBundleLoadNotAnAssetBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatibleBuild = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
    kAssetBundleLoadInternalError = 10,
};

/// The message of a result code with the bundle's name for "%s" (empty for success).
core::string FormatAssetBundleLoadMessage(int32_t code, const char* displayName);

/// Answers of OpenArchiveInPlace.
enum AssetBundleOpenResult : int32_t
{
    kAssetBundleOpenedInPlace = 0,
    kAssetBundleOpenNeedsConversion = 1,
    kAssetBundleOpenFailed = -1,
};

/// Chunk size of the CRC pass over data read in place: one scratch buffer this large.
inline constexpr uint32_t kAssetBundleCrcChunkSize = 32768;

class AssetBundleLoadOperation : public BundleLoadOperationBase
{
public:
    /// Nothing loaded, no failure, display name "<no name>", checks on; two references.
    explicit AssetBundleLoadOperation(MemLabelIdentifier label);
    /// Destroys a reader still held; a data folder no bundle took over is deleted (with the
    /// memory handler's use released).
    ~AssetBundleLoadOperation() override;

    /// True as soon as a failure is recorded, else once integrated.
    bool IsDone() const override;
    /// Nothing happens on the preload thread.
    void Perform() override {}
    /// Loads the archive, or logs the failure. Main thread.
    void IntegrateMainThread() override;

    /// Records the first failure: the code (when none is set yet) and its message (the text, else
    /// the table's). A later failure never replaces the first. Any thread.
    void SetError(int32_t code, const char* text = nullptr);
    /// Sets the message alone under its mutex. Any thread.
    void SetErrorMessage(int32_t code, const char* text = nullptr);
    /// A copy of the message. Any thread.
    core::string GetErrorMessage() const;
    /// The code (AssetBundleLoadResult). Any thread.
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    /// Records code 1 unless a failure is already recorded. Any thread.
    void Cancel();

    /// False without a reader; true without an expected CRC; else reads the whole payload once
    /// and records code 2 on a mismatch.
    bool VerifyCrc();
    /// Opens the archive at the path (the reader owns the file's opening) at the offset.
    AssetBundleOpenResult OpenArchiveInPlace(const core::string& path, uint64_t offset);
    /// Opens the archive of the caller's entry (a memory or stream entry) at the offset.
    AssetBundleOpenResult OpenArchiveInPlaceFromEntry(const FileEntry& entry, uint64_t offset);
    /// Mounts the archive, opens and checks its serialized files and creates the bundle. Main thread.
    bool LoadArchive();
    /// Closes the serialized files and unmounts the archive after a failed LoadArchive. Main thread.
    void UndoArchiveLoad(const dynamic_array<core::string>& paths);
    /// Loads or creates the bundle of the first serialized file, hands it the reader and the data
    /// folder, checks and registers it. Main thread.
    bool CreateAssetBundleObject(const dynamic_array<core::string>& paths);
    /// The main-thread step, then drops the pipeline's reference. Calling thread of a synchronous load.
    void CompleteSynchronously();
    /// Destroys the reader and clears it.
    void ReleaseArchiveReader();
    /// Queues the operation on the preload manager and drops the pipeline's reference. Any thread
    /// (the preload manager must exist).
    void QueueForIntegration();

    /// The registered bundle, or null (0 until created, or after a failure). Main thread.
    AssetBundle* GetAssetBundle() const;
    int32_t GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }
    /// The opened archive, or null.
    ArchiveReader* GetArchiveReader() const { return m_ArchiveReader; }

    // Set by the sources and the script requests before the load starts.

    /// The folder of converted data (an in-memory folder or a cache version); empty in place.
    core::string m_DataPath;
    /// m_DataPath is a cache version folder.
    bool m_DataInCache = false;
    /// CRC-32 the uncompressed archive data must have; 0: no check.
    uint32_t m_ExpectedCrc = 0;
    /// The bundle's name in messages.
    core::string m_DisplayName;
    /// Run the runtime and type compatibility checks before registering.
    bool m_CompatibilityChecks = true;

protected:
    /// The load step that IntegrateMainThread and CompleteSynchronously share.
    void LoadAndReport();
    /// The archive reader; owned (released by ReleaseArchiveReader or handed to the bundle).
    ArchiveReader* m_ArchiveReader = nullptr;

private:
    AssetBundleOpenResult FinishOpenInPlace(int32_t headerResult);

    std::atomic<int32_t> m_AssetBundleInstanceID{0};
    std::atomic<int32_t> m_Result{kAssetBundleLoadSuccess};
    core::string m_ErrorMessage;
    mutable Mutex m_ErrorMutex;
};

/// True when some node is flagged as a serialized file; false for an empty list.
bool ArchiveHasSerializedFile(const ArchiveNodeList& nodes);
