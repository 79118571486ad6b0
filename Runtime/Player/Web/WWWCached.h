#pragma once
// The download that serves an asset bundle from the bundle cache. It forwards the WWW interface to
// the two objects it owns: the asset-bundle load operation that reads the bundle from the cache
// (null when there is none) and, when the bundle has to be fetched, the network download it starts
// (null until then). Its content is handed out only as an asset bundle, so it has no data bytes.
//
// Main thread.
#include <cstdint>

#include "Runtime/Player/Web/WWW.h"

class BundleLoadOperationBase;

class WWWCached : public WWW
{
public:
    /// No load operation, no network download, priority 2.
    explicit WWWCached(MemLabelIdentifier label, const WWWCacheKey& cacheKey = WWWCacheKey(), uint32_t crc = 0);

    /// Null: the content is only an asset bundle.
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    /// The load operation's bundle size, 0 without one; never waits.
    size_t GetSize() override;
    /// The same as GetSize.
    size_t GetPartialSize() const override;
    double GetETA() const override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    /// Sets the cancel text and cancels the network download.
    void Cancel() override;
    /// The load operation's, else the network download's; done without either.
    bool IsDone() const override;
    float GetProgress() const override;
    float GetUploadProgress() const override;
    /// Its own error text, else the network download's.
    const char* GetError() override;
    const char* GetUrl() const override;
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    int32_t GetType() const override { return 2; }
    /// The network download's web stream: the bundle streams into its load there.
    WebStream* GetWebStream() const override;
    /// Stores the priority, then passes it to the load operation and then to the network
    /// download, each when present.
    void SetThreadPriority(int32_t priority) override;
    bool IsDownloadThreadDone() const override;

    /// Takes a reference to the operation that loads the bundle from the cache (null: none); a
    /// previous one is released.
    void SetLoadOperation(BundleLoadOperationBase* operation);
    /// The load operation, or null.
    BundleLoadOperationBase* GetLoadOperation() const { return m_LoadOperation; }
    /// Takes over the caller's reference to the network download and gives it this download's
    /// priority; a previous one is released.
    void StartNetworkDownload(WWW* download);
    /// The network download, or null.
    WWW* GetNetworkDownload() const { return m_NetworkDownload; }

protected:
    /// Releases the load operation's reference and the network download.
    ~WWWCached() override;

private:
    BundleLoadOperationBase* m_LoadOperation = nullptr;
    WWW* m_NetworkDownload = nullptr;
};
