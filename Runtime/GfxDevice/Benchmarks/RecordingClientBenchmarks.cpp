// The main thread's cost of one recorded operation on a threaded client whose worker replays onto
// the counting device, against the same call made directly on the counting device and against a
// bare single-producer single-consumer ring that copies the same bytes for a consumer thread that
// only moves its read position: SetWorldMatrix (68 bytes), SetViewport (20 bytes) and DrawBuffers
// with one stream and one range (88 bytes).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/CountingGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

namespace
{
// A threaded client in front of a counting device, the thread's device while it lives.
struct CountingClientBench
{
    // The worker gets the real device, and the client becomes the thread's device, before
    // StartThread runs, so the worker's thread never starts on a half-connected pair.
    CountingClientBench()
    {
        client = new RecordingGfxDevice(kMemGfxDevice, kRecordingGfxDeviceThreadedFlag, kRecordingGfxDeviceMainQueueSize);
        client->SetWorker(new GfxDeviceWorker(client->GetMainQueue()), false);
        GfxDevice* real = new CountingGfxDevice();
        client->GetWorker()->SetRealDevice(real);
        client->SetRealDevice(real);
        previous = GetGfxDevice();
        SetThreadGfxDevice(client);
        client->GetWorker()->StartThread();
    }
    ~CountingClientBench()
    {
        // FinishRendering needs the client and its worker, so it comes before the delete. The
        // previous device is put back last, which leaves the client as the thread's device during
        // its own destruction.
        client->FinishRendering();
        delete client;
        SetThreadGfxDevice(previous);
    }

    RecordingGfxDevice* client = nullptr;
    // The thread's device from before the client was installed. Because the destructor restores
    // it, instances on one thread must be destroyed in the reverse order of their creation.
    GfxDevice* previous = nullptr;
};

// The draw's inputs, made on whichever device draws.
struct DrawInputs
{
    // Keeps a reference to the device and creates both buffers on it without initial data. The
    // device must outlive this object, so the benchmarks declare it after the device.
    explicit DrawInputs(GfxDevice& device) : device(device)
    {
        GfxBufferDesc vertexDesc;
        vertexDesc.m_Size = 1024;
        GfxBufferDesc indexDesc;
        indexDesc.m_Size = 64;
        indexDesc.m_Target = 2;
        vertices = device.CreateBuffer(vertexDesc, nullptr, 0);
        indices = device.CreateBuffer(indexDesc, nullptr, 0);
        VertexChannelLayout layout{};
        layout.channels[0].dimension = 3;
        declaration = device.GetVertexDeclaration(layout);
        streams[0] = {vertices, 16};
        range.m_IndexCount = 6;
        range.m_VertexCount = 4;
    }
    ~DrawInputs()
    {
        device.DeleteBuffer(indices);
        device.DeleteBuffer(vertices);
    }
    // The stream and range arrays are members filled in by the constructor, so a timed call pays
    // for the draw alone and not for building its arguments.
    void Draw() { device.DrawBuffers(indices, streams, 1, &range, 1, declaration, 1); }

    GfxDevice& device;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource streams[1] = {};
    DrawBuffersRange range;
};

// The least a queue to another thread can cost: copy, publish with one release store, wait only
// when the consumer is a whole ring behind.
class BareRing
{
public:
    BareRing() : m_Bytes(kCapacity), m_Consumer([this] { Consume(); }) {}
    // The consumer tests the flag once per turn and then leaves, without waiting for items not yet
    // taken. The join must finish before the members it reads are destroyed.
    ~BareRing()
    {
        m_Stop.store(true, std::memory_order_release);
        m_Consumer.join();
    }

    // For one producer thread only. Positions are running byte counts that never wrap to 0 at the
    // end of the ring; the remainder by kCapacity gives the place in the buffer. The size must not
    // exceed kCapacity, or the wait for room could never end.
    void Push(const void* data, size_t size)
    {
        // Relaxed is enough here, because this thread is the only one that stores m_Write.
        uint64_t position = m_Write.load(std::memory_order_relaxed);
        // An item never straddles the end: it starts again at offset 0.
        const uint64_t offset = position % kCapacity;
        // With 68-byte items, the 123,361 that fit end at 8,388,548. Another 68 would pass
        // 8,388,608, so the position moves on by 60 and the item starts at offset 0. The skipped
        // bytes count as written, and the consumer steps over them too.
        if (offset + size > kCapacity)
            position += kCapacity - offset;
        // The difference is the bytes in flight with this item included, so the ring may be filled
        // exactly but not beyond that.
        while (position + size - m_Read.load(std::memory_order_acquire) > kCapacity)
            std::this_thread::yield();
        std::memcpy(m_Bytes.data() + position % kCapacity, data, size);
        // The release store comes after the copy, so a consumer that acquires the new position
        // also sees the bytes before it.
        m_Write.store(position + size, std::memory_order_release);
    }

private:
    // A power of two, so the remainders in Push reduce to a bit mask.
    static constexpr uint64_t kCapacity = 8u << 20;

    // Takes everything published so far in a single store and never reads the bytes, so the
    // producer is held up as little as possible.
    void Consume()
    {
        while (!m_Stop.load(std::memory_order_acquire))
        {
            const uint64_t written = m_Write.load(std::memory_order_acquire);
            // The relaxed load is enough because only this thread stores m_Read.
            if (written != m_Read.load(std::memory_order_relaxed))
                m_Read.store(written, std::memory_order_release);
            else
                std::this_thread::yield();
        }
    }

    std::vector<uint8_t> m_Bytes;
    // The two positions and the stop flag each start on their own 64-byte boundary, so one
    // thread's stores do not keep taking away the cache line the other thread writes.
    alignas(64) std::atomic<uint64_t> m_Write{0};
    alignas(64) std::atomic<uint64_t> m_Read{0};
    alignas(64) std::atomic<bool> m_Stop{false};
    // Declared last because members are constructed in declaration order: the thread starts
    // running Consume at once and needs the positions and the flag to exist already.
    std::thread m_Consumer;
};

Matrix4x4f BenchMatrix()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = float(i + 1);
    return matrix;
}

// The client, its worker thread and the matrix are made before the loop and torn down after it, so
// neither start-up nor shutdown is timed.
void BM_RecordedSetWorldMatrix(benchmark::State& state)
{
    CountingClientBench bench;
    const Matrix4x4f matrix = BenchMatrix();
    for (auto _ : state)
        bench.client->SetWorldMatrix(matrix);
}

void BM_DirectSetWorldMatrix(benchmark::State& state)
{
    CountingGfxDevice counting;
    GfxDevice& device = counting;
    const Matrix4x4f matrix = BenchMatrix();
    for (auto _ : state)
    {
        device.SetWorldMatrix(matrix);
        // Makes the compiler assume that memory is read here, so the device's stores cannot be
        // merged across iterations.
        benchmark::ClobberMemory();
    }
}

void BM_BareRingSetWorldMatrix(benchmark::State& state)
{
    BareRing ring;
    // The first 4 bytes stay zero and the 16 floats fill the other 64. The matrix is copied into
    // the item on each pass and then into the ring, so this peer pays for two copies.
    uint8_t item[68] = {};
    const Matrix4x4f matrix = BenchMatrix();
    for (auto _ : state)
    {
        std::memcpy(item + 4, matrix.GetPtr(), 64);
        ring.Push(item, sizeof(item));
    }
}

void BM_RecordedSetViewport(benchmark::State& state)
{
    CountingClientBench bench;
    const RectInt rect(1, 2, 300, 200);
    for (auto _ : state)
        bench.client->SetViewport(rect);
}

void BM_DirectSetViewport(benchmark::State& state)
{
    CountingGfxDevice counting;
    GfxDevice& device = counting;
    const RectInt rect(1, 2, 300, 200);
    for (auto _ : state)
    {
        device.SetViewport(rect);
        benchmark::ClobberMemory();
    }
}

void BM_BareRingSetViewport(benchmark::State& state)
{
    BareRing ring;
    // 4 bytes left at zero and the rectangle's four 32-bit integers, 16 bytes, make up the 20.
    uint8_t item[20] = {};
    const RectInt rect(1, 2, 300, 200);
    for (auto _ : state)
    {
        std::memcpy(item + 4, &rect, 16);
        ring.Push(item, sizeof(item));
    }
}

void BM_RecordedDrawBuffers(benchmark::State& state)
{
    CountingClientBench bench;
    DrawInputs inputs(*bench.client);
    for (auto _ : state)
        inputs.Draw();
}

void BM_DirectDrawBuffers(benchmark::State& state)
{
    CountingGfxDevice counting;
    DrawInputs inputs(counting);
    for (auto _ : state)
    {
        inputs.Draw();
        benchmark::ClobberMemory();
    }
}

void BM_BareRingDrawBuffers(benchmark::State& state)
{
    BareRing ring;
    uint8_t item[88] = {};
    DrawBuffersRange range;
    range.m_IndexCount = 6;
    range.m_VertexCount = 4;
    for (auto _ : state)
    {
        // The range goes into the last 32 of the 88 bytes; the first 56 stay zero. The size test
        // keeps the copy inside the item if DrawBuffersRange is larger than 32 bytes.
        std::memcpy(item + 56, &range, sizeof(range) < 32 ? sizeof(range) : 32);
        ring.Push(item, sizeof(item));
    }
}

// These constants exist for their initializers, which register the pairs before main runs. The
// strings must match the benchmark names exactly, so renaming a function means changing them here
// as well.
const bool s_WorldMatrixRing = BenchmarkTimesReporter::RegisterRatio("BM_RecordedSetWorldMatrix", "BM_BareRingSetWorldMatrix");
const bool s_WorldMatrixDirect = BenchmarkTimesReporter::RegisterRatio("BM_RecordedSetWorldMatrix", "BM_DirectSetWorldMatrix");
const bool s_ViewportRing = BenchmarkTimesReporter::RegisterRatio("BM_RecordedSetViewport", "BM_BareRingSetViewport");
const bool s_ViewportDirect = BenchmarkTimesReporter::RegisterRatio("BM_RecordedSetViewport", "BM_DirectSetViewport");
const bool s_DrawRing = BenchmarkTimesReporter::RegisterRatio("BM_RecordedDrawBuffers", "BM_BareRingDrawBuffers");
const bool s_DrawDirect = BenchmarkTimesReporter::RegisterRatio("BM_RecordedDrawBuffers", "BM_DirectDrawBuffers");
} // namespace

BENCHMARK(BM_RecordedSetWorldMatrix);
BENCHMARK(BM_DirectSetWorldMatrix);
BENCHMARK(BM_BareRingSetWorldMatrix);
BENCHMARK(BM_RecordedSetViewport);
BENCHMARK(BM_DirectSetViewport);
BENCHMARK(BM_BareRingSetViewport);
BENCHMARK(BM_RecordedDrawBuffers);
BENCHMARK(BM_DirectDrawBuffers);
BENCHMARK(BM_BareRingDrawBuffers);
