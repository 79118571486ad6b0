#pragma once
// A bundle read from a file, optionally at a byte offset: opened where it lies when it can be read
// in place, else read in chunks into the converter (on the calling thread) and opened from the
// converted copy. A file that cannot be opened ends the load without a bundle and without a result
// code: the archive reader has reported it already.
//
//     AssetBundleLoadFromFileOperation* load = CreateAsyncOperation<AssetBundleLoadFromFileOperation>(kMemDefault);
//     load->SetPath(path);
//     load->StartAsync();               // finished by the preload manager's main-thread step
//
// Main thread; the asynchronous form opens and converts on background workers, one job after the other.
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"

/// Input chunk of the file and stream reads: memory use does not grow with the bundle.
inline constexpr uint64_t kAssetBundleReadChunkSize = 131072;

class AssetBundleLoadFromFileOperation : public AssetBundleConvertingLoadOperation
{
public:
    /// Empty path, offset 0.
    explicit AssetBundleLoadFromFileOperation(MemLabelIdentifier label);

    /// Stores the path; the display name becomes its last component.
    void SetPath(const core::string& path);
    const core::string& GetPath() const { return m_Path; }
    /// Byte position of the archive inside the file.
    uint64_t m_Offset = 0;

    /// Schedules the open (and, when needed, the conversion) on the background worker.
    void StartAsync();
    /// Opens or converts on the calling thread, then completes.
    void RunSynchronously();

private:
    /// Reads the file from the offset into the converter; FinishData's answer, false when it
    /// cannot be opened.
    bool ReadAndConvertFile();
    static void OpenFileJob(void* operation);
    static void ConvertFileJob(void* operation);

    core::string m_Path;
};
