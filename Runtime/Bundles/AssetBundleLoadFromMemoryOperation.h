#pragma once
// A bundle loaded from bytes in memory: they are converted into an in-memory folder on the
// converter's own thread (the caller's bytes need not outlive the call that hands them over), and
// the result is opened in place and finished on the main thread.
//
//     AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemTempAlloc);
//     load->RunSynchronously(bytes, size);
//     AssetBundle* bundle = load->GetAssetBundle();
//     load->Release();
//
// Main thread; the asynchronous form finishes the conversion on a background worker.
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"

class AssetBundleLoadFromMemoryOperation : public AssetBundleConvertingLoadOperation
{
public:
    /// Display name "Memory", converting on the converter's own thread.
    explicit AssetBundleLoadFromMemoryOperation(MemLabelIdentifier label);

    /// Hands over the bytes, then finishes on a background worker and queues for integration.
    void StartAsync(const void* bytes, uint64_t size);
    /// Hands over the bytes and finishes everything on the calling thread.
    void RunSynchronously(const void* bytes, uint64_t size);

private:
    /// Takes the bytes: written as they are when the converter would only copy them, else fed to
    /// the converter. False once a failure is recorded.
    bool TakeBytes(const void* bytes, uint64_t size);
    /// True when the bytes were an archive readable in place whose blocks already have the
    /// output's form, and were written into the output folder (or the failure recorded).
    bool WriteArchiveAsItIs(const void* bytes, uint64_t size);
    static void FinishJob(void* operation);
};
