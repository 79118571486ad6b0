#pragma once
// The bundle sources that read their bytes themselves, a file or a managed stream: the archive is
// opened where it lies when it can be read in place, else read in chunks into the converter (on
// the reading thread) and opened from the converted copy. A source that cannot be opened ends the
// load without a bundle and without a result code: the archive reader has reported it already.
//
// Main thread; the asynchronous form opens and converts on background workers, one job after the
// other, each job holding the pipeline's reference until the last has queued the operation.
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"

class FileAccessor;

/// Input chunk of the file and stream reads: memory use does not grow with the bundle.
inline constexpr uint64_t kAssetBundleReadChunkSize = 131072;

class AssetBundleReadingLoadOperation : public AssetBundleConvertingLoadOperation
{
public:
    explicit AssetBundleReadingLoadOperation(MemLabelIdentifier label) : AssetBundleConvertingLoadOperation(label) {}

    /// Schedules the open (and, when needed, the conversion) on the background worker.
    void StartAsync();
    /// Opens or converts on the calling thread, then completes.
    void RunSynchronously();

protected:
    /// Opens the source's archive in place (AssetBundleOpenResult).
    virtual AssetBundleOpenResult OpenSourceInPlace() = 0;
    /// Reads the whole source into the converter; FinishData's answer, false when it cannot be opened.
    virtual bool ReadAndConvertSource() = 0;
    /// Reads the opened source from the offset into the converter, in chunks; FinishData's answer.
    bool FeedSource(FileAccessor& source, uint64_t offset);
    /// Called before the source is first used on the calling thread (the stream takes its handle).
    virtual void PrepareSource() {}

private:
    static void OpenJob(void* operation);
    static void ConvertJob(void* operation);
};
