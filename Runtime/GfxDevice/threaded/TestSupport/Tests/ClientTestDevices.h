#pragma once
// Clients for the threaded device's tests, made the way device creation makes them: the tracing
// device is registered as OpenGL core (or a test's own device in its place), and a client is
// created in front of it with the flags under test. Also a reader that walks the commands a
// client without a worker left in its main queue.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

class BlockingRingBuffer;
class RecordingGfxDevice;

/// The real device the next client is made with: a new tracing device unless a test installs
/// its own maker.
using ClientTestRealDeviceMaker = TracingGfxDevice* (*)();

/// Registers the maker as the OpenGL core factory for its lifetime and destroys, at its end, the
/// client it made (its worker, its real device) unless a test destroyed it first.
class ScopedTestClient
{
public:
    explicit ScopedTestClient(uint32_t flags, ClientTestRealDeviceMaker maker = nullptr);
    ~ScopedTestClient();
    ScopedTestClient(const ScopedTestClient&) = delete;
    ScopedTestClient& operator=(const ScopedTestClient&) = delete;

    RecordingGfxDevice* Get() const { return m_Client; }
    RecordingGfxDevice* operator->() const { return m_Client; }
    /// The tracing device behind the client.
    TracingGfxDevice& GetReal() const;
    /// Destroys the client now.
    void Destroy();

private:
    RecordingGfxDevice* m_Client = nullptr;
};

/// A threaded client with no worker in front of a tracing device: what it records stays in its
/// main queue for the test to read on the same thread, and the real device sees only what the
/// client asks it directly.
class QueueOnlyClient
{
public:
    QueueOnlyClient();
    ~QueueOnlyClient();
    QueueOnlyClient(const QueueOnlyClient&) = delete;
    QueueOnlyClient& operator=(const QueueOnlyClient&) = delete;

    RecordingGfxDevice& Get() const { return *m_Client; }
    RecordingGfxDevice* operator->() const { return m_Client; }
    TracingGfxDevice& GetReal() { return m_Real; }
    /// Publishes the queue and reads every command in it.
    std::vector<int32_t> TakeCommandIds();
    /// Reads what the client published itself.
    std::vector<int32_t> TakePublishedCommandIds();

private:
    TracingGfxDevice m_Real;
    RecordingGfxDevice* m_Client = nullptr;
};

/// The ids of the commands published in `queue` and not read yet, each payload skipped as the
/// format reads it; stops at the first id the format has no entry for. Only for a queue nothing
/// else reads.
std::vector<int32_t> ReadPublishedCommandIds(BlockingRingBuffer& queue);
