#pragma once
// A body handed to script code piece by piece. Script code may only run on the main thread, so the
// transfer thread copies the body into a 64 KiB ring and blocks while the ring is full; once per
// frame the manager's pump delivers the buffered bytes to the handler's receiver on the main
// thread. The receiver is the script layer's bridge to the managed handler's methods.
//
// Threads: one producer (the transfer thread, OnReceiveData) and one consumer (the main thread,
// PumpMainThread) share the ring without a lock, each advancing only its own counter.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequestManager.h"

/// What a script handler delivers to. Main thread.
class ScriptDownloadReceiver
{
public:
    /// The expected body size; false (a managed exception) stops the delivery.
    virtual bool ReceiveContentLength(uint32_t length) = 0;
    /// A piece of the body; false (a refusal or a managed exception) stops the delivery.
    virtual bool ReceiveData(const uint8_t* data, uint32_t length) = 0;
    /// The body ended successfully.
    virtual void CompleteContent() = 0;
    /// The handler's own progress (values outside [0, 1] are clamped).
    virtual float GetProgress() = 0;
    /// The most bytes one ReceiveData takes (the length of a preallocated array), 0 for no limit.
    virtual uint32_t GetChunkLimit() const = 0;
    /// The handler let go of the receiver (unbound or destroyed) and never calls it again.
    virtual void OnUnbound() {}

protected:
    ~ScriptDownloadReceiver() = default;
};

class DownloadHandlerScript final : public DownloadHandler, public MainThreadPumpedHandler
{
public:
    static constexpr uint32_t kRingCapacity = 65536;

    /// A new handler (label "WebRequest") with its ring, or null.
    static DownloadHandlerScript* Create();

    /// Binds the receiver and joins the manager's pump; null warns and leaves the handler done.
    /// Main thread.
    void Bind(ScriptDownloadReceiver* receiver);
    /// Leaves the pump and lets go of the receiver; the handler is done. Main thread.
    void Unbind();
    ScriptDownloadReceiver* GetReceiver() const { return m_Receiver; }
    /// The script wrapper's unbinding: Unbind.
    void OnUnbindScriptingObject() override { Unbind(); }

    /// Copies into the ring, waiting while it is full; 0 once the handler is done. Transfer thread.
    uint64_t OnReceiveData(const void* data, uint64_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    /// Delivers CompleteContent unless done. Main thread.
    void Complete() override;
    bool RequiresMainThreadCompletion() const override { return true; }
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return 0; }
    uint64_t GetDataLength() const override { return 0; }
    float GetProgress() const override;
    /// Sets done and releases a transfer thread waiting for room. Any thread.
    void OnAbort() override;
    bool IsDone() const override { return m_Done.load(std::memory_order_acquire); }
    /// Unread bytes remain and the handler is not done.
    bool IsBusy() const override { return !IsDone() && GetUnreadBytes() != 0; }

    /// Delivers the pending content length and every unread byte; true once the handler is
    /// finished and leaves the pump. Main thread.
    bool PumpMainThread() override;

    uint32_t GetUnreadBytes() const
    {
        return m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire);
    }

private:
    DownloadHandlerScript() = default;
    ~DownloadHandlerScript() override;
    void StopDelivery();

    ScriptDownloadReceiver* m_Receiver = nullptr;
    uint8_t* m_Ring = nullptr;
    // Free-running: a position is the counter masked with the capacity - 1.
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    Semaphore m_Space;
    std::atomic<bool> m_ProducerWaiting{false};
    std::atomic<uint32_t> m_PendingContentLength{0};
    std::atomic<bool> m_CompletionDelivered{false};
    std::atomic<bool> m_Done{false};
    bool m_Pumped = false;
};
