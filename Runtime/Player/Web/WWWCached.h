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
    /// No load operation, no network download, priority 0.
    explicit WWWCached(MemLabelIdentifier label);
    /// Releases the load operation's reference and destroys the network download.
    ~WWWCached() override;

    /// Null: the content is only an asset bundle.
    const uint8_t* GetData() override { return nullptr; }
    /// 0: the content is only an asset bundle.
    size_t GetDataSize() override { return 0; }
    /// The load operation's bundle size, 0 without one; never waits.
    uint64_t GetSizeWhenDone() override;
    /// The same as GetSizeWhenDone.
    uint64_t GetSizeSoFar() override;
    /// Stores the priority, then passes it to the load operation and then to the network
    /// download, each when present.
    void SetPriority(int32_t priority) override;

    /// Takes a reference to the operation that loads the bundle from the cache (null: none); a
    /// previous one is released.
    void SetLoadOperation(BundleLoadOperationBase* operation);
    /// The load operation, or null.
    BundleLoadOperationBase* GetLoadOperation() const { return m_LoadOperation; }
    /// Takes ownership of the network download (made by CreateWWW) and starts it with this
    /// download's priority; a previous one is destroyed.
    void StartNetworkDownload(WWW* download);
    /// The network download, or null.
    WWW* GetNetworkDownload() const { return m_NetworkDownload; }

private:
    BundleLoadOperationBase* m_LoadOperation = nullptr;
    WWW* m_NetworkDownload = nullptr;
};
