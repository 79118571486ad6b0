#pragma once
// Hands a response to a cloud sink as it arrives: every block, the announced length and how the
// transfer ended. The request that made it detaches it before letting go, because the transfer
// may still be running on the web layer's thread: from then on nothing reaches the sink.
#include <atomic>
#include <cstdint>

#include "Runtime/Web/Handlers/DownloadHandler.h"

class CloudDownloadSink;

class DownloadHandlerSink final : public DownloadHandler
{
public:
    /// A new handler (label "WebRequest") over the sink, which it does not own; null when the
    /// memory could not be had.
    static DownloadHandlerSink* Create(CloudDownloadSink* sink);

    /// Any thread; after it returns no call reaches the sink.
    void Detach() { m_Detached.store(true, std::memory_order_release); }
    bool IsDetached() const { return m_Detached.load(std::memory_order_acquire); }

    /// All of the block, whatever the sink took: a sink that cannot keep the bytes reports its own
    /// failure, and the transfer must still end so that the owner hears of it.
    uint64_t OnReceiveData(const void* data, uint64_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void Complete() override;
    /// The transfer failed or was aborted; told to the sink once, however often the layer calls it.
    void OnAbort() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return GetBytesReceived(); }
    uint64_t GetDataLength() const override { return GetBytesReceived(); }
    float GetProgress() const override;

private:
    explicit DownloadHandlerSink(CloudDownloadSink* sink) : m_Sink(sink) {}
    ~DownloadHandlerSink() override = default;
    /// True for the first end of the transfer only, and never once detached.
    bool ClaimEnd();

    CloudDownloadSink* m_Sink;
    std::atomic<uint64_t> m_ContentLength{0};
    std::atomic<bool> m_Detached{false};
    std::atomic<bool> m_Ended{false};
};
