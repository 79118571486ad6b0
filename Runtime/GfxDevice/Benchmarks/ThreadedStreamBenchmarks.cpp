// The command stream against its peers in the same run, on the counting device:
//   - the worker replaying a recorded stream of 1,000 commands (world matrices, viewports and
//     single-stream draws, a third each), against the same 1,000 calls made directly;
//   - a 64 MiB block streamed through the 8 MiB main queue from one thread to another, against a
//     memcpy of the same bytes.
// The ratios (stream time over peer time) follow the table; the replay's time per command is
// the iteration time over 1,000.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/TestSupport/Tests/CountingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Indices 0 to 999 taken modulo 3 give 334 matrices, 333 viewports and 333 draws.
constexpr int kBenchCommands = 1000;
// Eight times the main queue's size, so the upload cannot be queued whole and the writer depends
// on a reader emptying the ring meanwhile.
constexpr uint32_t kBenchUploadBytes = 64u << 20;
constexpr uint32_t kBenchMainQueueBytes = 8u << 20;

// Stand-ins for the real objects behind the client records: the counting device never looks at them.
alignas(16) uint8_t g_FakeRealBuffer[64];
alignas(16) uint8_t g_FakeRealDeclaration[64];

// Records the stream once so that it can be replayed in each iteration. The draws hold the
// addresses of the buffer and declaration members, so the object must stay where it is for as long
// as the stream is replayed.
struct RecordedStream
{
    RecordedStream()
    {
        buffer.m_RealBuffer = reinterpret_cast<GfxBuffer*>(g_FakeRealBuffer);
        declaration.m_RealDeclaration = reinterpret_cast<VertexDeclaration*>(g_FakeRealDeclaration);
        GfxCommandWriter writer(recording);
        for (int index = 0; index < kBenchCommands; ++index)
        {
            switch (index % 3)
            {
            case 0:
            {
                GfxSetWorldMatrixPayload world;
                world.matrix.m[0] = float(index);
                WriteGfxCommand(writer, world);
                break;
            }
            case 1:
            {
                GfxSetViewportPayload viewport;
                viewport.rect = RectInt{0, 0, index, index};
                WriteGfxCommand(writer, viewport);
                break;
            }
            default:
            {
                GfxDrawBuffersPayload draw;
                // The first argument is a byte offset: 8-byte pointers at 0 and 16, 4-byte values
                // at 8, 12 and 24, with no overlap. The pointers are to the client records, not to
                // the real objects.
                draw.draw.Set<void*>(0, &buffer);
                draw.draw.Set<uint32_t>(8, 1);
                draw.draw.Set<uint32_t>(12, 1);
                draw.draw.Set<void*>(16, &declaration);
                draw.draw.Set<uint32_t>(24, 1);
                uint8_t stream[16] = {};
                void* record = &buffer;
                // The 16-byte stream entry starts with the record's address. The 32 goes into byte
                // 8 with zeros after it, so a little-endian integer read from there is 32, the
                // value the direct call passes.
                memcpy(stream, &record, 8);
                stream[8] = 32;
                draw.streams = stream;
                DrawBuffersRange range;
                range.m_IndexCount = 36;
                draw.ranges = &range;
                // Must be called inside this block, because the payload only points at the local
                // stream and range.
                WriteGfxCommand(writer, draw);
                break;
            }
            }
        }
        // Closes the block after the 1,000 counted commands. It is written before Publish so that
        // the published stream includes it.
        WriteGfxCommand(writer, GfxEndRecordedBlockPayload());
        writer.Publish();
    }

    ClientBufferSlots buffer;
    ClientVertexDeclarationSlots declaration;
    // A growing buffer, because the whole stream is written before anything reads it; a blocking
    // ring that filled up would leave the writer waiting for a reader.
    BlockingRingBuffer recording{BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread};
};

void BM_WorkerReplaysRecordedCommands(benchmark::State& state)
{
    RecordedStream stream;
    // The worker gets no queue and its thread is never started. ReplayBlock runs on the
    // benchmark's own thread, so the timing covers the full replay.
    GfxDeviceWorker worker(nullptr);
    CountingGfxDevice* device = new CountingGfxDevice();
    worker.SetRealDevice(device);
    for (auto _ : state)
        worker.ReplayBlock(stream.recording.GetReadBuffer(), stream.recording.GetCurrentSize());
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchCommands);
    // Reading a count after the loop keeps the replay's effect observable to the compiler.
    benchmark::DoNotOptimize(device->GetCount(73));
}

void BM_DirectDeviceCalls(benchmark::State& state)
{
    CountingGfxDevice device;
    GfxDevice& direct = device;
    GfxBuffer* buffer = reinterpret_cast<GfxBuffer*>(g_FakeRealBuffer);
    VertexDeclaration* declaration = reinterpret_cast<VertexDeclaration*>(g_FakeRealDeclaration);
    for (auto _ : state)
    {
        for (int index = 0; index < kBenchCommands; ++index)
        {
            // The same mix in the same order as the recorded stream, with equal viewport sizes,
            // index counts and stream values, so that the difference left is the cost of decoding
            // the commands.
            switch (index % 3)
            {
            case 0:
            {
                Matrix4x4f world;
                world.m_Data[0] = float(index);
                direct.SetWorldMatrix(world);
                break;
            }
            case 1:
                direct.SetViewport(RectInt{0, 0, index, index});
                break;
            default:
            {
                VertexStreamSource streamSource{buffer, 32};
                DrawBuffersRange range;
                range.m_IndexCount = 36;
                direct.DrawBuffers(buffer, &streamSource, 1, &range, 1, declaration, 1);
                break;
            }
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBenchCommands);
    benchmark::DoNotOptimize(device.GetCount(73));
}

void BM_Upload64MiBThroughTheRing(benchmark::State& state)
{
    // Filling both vectors here writes to their memory before the timing starts, so the loop does
    // not pay for first-touch page faults.
    std::vector<uint8_t> source(kBenchUploadBytes, 0x5A);
    std::vector<uint8_t> destination(kBenchUploadBytes, 0);
    for (auto _ : state)
    {
        // The queue and the reader thread are made anew in each iteration, so their set-up is part
        // of the measured time.
        BlockingRingBuffer queue(BlockingRingBuffer::kModeBlockingRing, kBenchMainQueueBytes, kMemGfxThread);
        // The reader must be running while the block is written, since 64 MiB cannot fit into the
        // 8 MiB ring at once.
        std::thread reader([&queue, &destination] {
            GfxCommandReader commands(queue);
            commands.ReadStreamed(destination.data(), kBenchUploadBytes);
        });
        GfxCommandWriter writer(queue);
        writer.WriteDataBlock(source.data(), kBenchUploadBytes, false);
        // Ends the iteration only when the last byte has arrived. It must also come before the end
        // of the scope, as the thread refers to the queue and a std::thread that is still joinable
        // terminates the program when destroyed.
        reader.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchUploadBytes);
    benchmark::DoNotOptimize(destination[kBenchUploadBytes - 1]);
}

void BM_Memcpy64MiB(benchmark::State& state)
{
    std::vector<uint8_t> source(kBenchUploadBytes, 0x5A);
    std::vector<uint8_t> destination(kBenchUploadBytes, 0);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kBenchUploadBytes);
        // Makes the copied bytes count as used, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBenchUploadBytes);
}

const bool g_ThreadedStreamRatios = [] {
    BenchmarkTimesReporter::RegisterRatio("BM_WorkerReplaysRecordedCommands", "BM_DirectDeviceCalls");
    // Both names carry the suffix that UseRealTime adds to the registrations below.
    BenchmarkTimesReporter::RegisterRatio("BM_Upload64MiBThroughTheRing/real_time", "BM_Memcpy64MiB/real_time");
    return true;
}();
} // namespace

BENCHMARK(BM_WorkerReplaysRecordedCommands);
BENCHMARK(BM_DirectDeviceCalls);
// Measured by the wall clock because part of the work is done on the reader thread, whose CPU time
// the main thread's clock would miss.
BENCHMARK(BM_Upload64MiBThroughTheRing)->UseRealTime();
BENCHMARK(BM_Memcpy64MiB)->UseRealTime();
