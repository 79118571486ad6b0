#pragma once
// A download handler's body seen as a MovieDataStream, so that an audio clip or a movie texture of
// the audio module can read a download while it arrives. The stream holds a reference to the
// handler: the handler lives as long as the asset reading it, even after its request is gone.
//
// Threads: any; the reference count is atomic and the last Release may come from whichever thread
// drops the asset. Lock and Unlock take the handler's data lock, which its buffer growth takes too.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Services/MovieDataStream.h"

class DownloadHandler;

class DownloadHandlerDataStream final : public MovieDataStream
{
public:
    /// A new stream over the handler (label "Audio", reference count 1, one handler reference).
    static DownloadHandlerDataStream* Create(DownloadHandler& handler);

    void AddRef() override { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last reference releases the handler and frees the stream.
    void Release() override;
    bool IsDone() const override;
    void Lock() override;
    void Unlock() override;
    /// The exact length once done; before that the handler's capacity (the announced length once
    /// known), clamped to 32 bits.
    uint32_t GetTotalSize() const override;
    const uint8_t* GetData() const override;
    uint32_t GetSize() const override;
    float GetProgress() const override;
    double GetETA() const override;

    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

private:
    explicit DownloadHandlerDataStream(DownloadHandler& handler);
    ~DownloadHandlerDataStream();

    std::atomic<int32_t> m_ReferenceCount{1};
    DownloadHandler* m_Handler;
};
