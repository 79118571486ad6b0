#pragma once
// A downloaded asset bundle archive turned into a loaded bundle without storing the whole body
// first: every chunk is fed to a converting bundle load while the transfer runs. The bundle object
// is made on the main thread when it is first asked for.
//
// Phases: 0 created, 1 receiving, 2 data complete, 3 bundle resolved, -1 failed.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"

class AssetBundle;
class AssetBundleCachingLoadOperation;
class AssetBundleConvertingLoadOperation;
struct Hash128;

class DownloadHandlerAssetBundle final : public DownloadHandler
{
public:
    enum Phase : int32_t
    {
        kPhaseFailed = -1,
        kPhaseCreated = 0,
        kPhaseReceiving = 1,
        kPhaseDataComplete = 2,
        kPhaseResolved = 3,
    };

    /// A new handler (label "WebRequest") whose load names the bundle by the URL and checks the
    /// expected CRC (0: none), or null. Main thread.
    static DownloadHandlerAssetBundle* Create(const char* url, uint32_t crc);
    /// The cached form: the load writes the version (name and hash) into the asset-bundle cache,
    /// and a version the cache already holds is served from it without a transfer. Main thread.
    static DownloadHandlerAssetBundle* CreateCached(const char* url, const char* bundleName, const Hash128& hash, uint32_t crc);

    /// 1 (nothing to transfer) when the cached form's version is in the cache, else 0.
    int32_t OnStart() override;
    /// Feeds the load; 0 (failing the transfer) without a load, once resolved or failed.
    uint64_t OnReceiveData(const void* data, uint64_t length) override;
    void OnReceiveContentLength(uint64_t) override {}
    /// Tells the load the data ended. The finishing worker.
    void Complete() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return GetBytesReceived(); }
    uint64_t GetDataLength() const override { return GetBytesReceived(); }
    float GetProgress() const override;
    bool IsDone() const override;
    /// 19 in the failed phase, whether or not bytes came: a failed bundle fails its request.
    int32_t GetError() const override;
    /// Before the handler is done: unloads a resolved bundle and drops the load.
    void OnAbort() override;

    /// The bundle, made on the first call after the data completed; null before, or after a
    /// failure. Main thread.
    AssetBundle* GetAssetBundle();
    int32_t GetPhase() const { return m_Phase.load(std::memory_order_acquire); }

private:
    DownloadHandlerAssetBundle() = default;
    ~DownloadHandlerAssetBundle() override;
    void Fail(const char* format, const core::string& text);
    void DropLoad();

    AssetBundleConvertingLoadOperation* m_Load = nullptr;
    // The same load when it is the cached form, else null.
    AssetBundleCachingLoadOperation* m_CachingLoad = nullptr;
    AssetBundle* m_AssetBundle = nullptr;
    bool m_PipelineReferenceHeld = true;
    std::atomic<int32_t> m_Phase{kPhaseCreated};
};
