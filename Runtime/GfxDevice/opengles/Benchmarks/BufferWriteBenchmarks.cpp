// Dynamic and stream buffer writes through the GL device's buffer path (the GL buffer made sure of
// and replaced from the pool when the GPU may still read it, an unsynchronised mapping with an
// explicit flush, the unmap, the use a draw records) against their peers on the same offscreen
// context: raw glMapBufferRange of an invalidated range plus memcpy, and memcpy alone. A frame is
// counted every 16 writes so the pool recycles as it does in a running player. A second group
// reports the pool's high-water mark over 600 frames against the bytes live in one frame. The
// program's main (GLApiWrapperBenchmarks.cpp) owns the context; these benchmarks bring their own
// wrapper onto it. Ratios print after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/PooledBufferFrames.h"

namespace
{
constexpr size_t kWriteBytes = 64 * 1024;
constexpr int kWritesPerFrame = 16;
constexpr uint32_t kDynamicAccess = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
constexpr uint32_t kStreamAccess = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;

// The wrapper gGL named before a run (another benchmark's device), given back after it.
GLApiWrapper* gPreviousApi = nullptr;

// The context the program's main made current, with a wrapper of these benchmarks' own; the
// buffer path reaches GL through gGL, so it is pointed at this wrapper before each run. Another
// wrapper may have bound buffers on the context meanwhile, so each run starts from a state reset:
// a cache that still believed its own bindings would skip binds and write into another buffer.
GLApiWrapper& BufferApi()
{
    static GLApiWrapper* api = [] {
        GLApiWrapper* made = new GLApiWrapper();
        made->Init(nullptr, kGLContextLevelCore45);
        return made;
    }();
    if (gGL != api)
        gPreviousApi = gGL;
    gGL = api;
    api->ResetState();
    return *api;
}

const std::vector<uint8_t>& Source(size_t bytes)
{
    static std::vector<uint8_t> source = [] {
        std::vector<uint8_t> made(1 << 20);
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = uint8_t(i * 13 + (i >> 8));
        return made;
    }();
    (void)bytes;
    return source;
}

GfxBufferDesc VertexDesc(uint32_t mode, size_t size)
{
    GfxBufferDesc desc;
    desc.m_Size = static_cast<uint32_t>(size);
    desc.m_Target = kBufferGLESVertex;
    desc.m_Mode = mode;
    return desc;
}

void FinishBufferRun(GLApiWrapper& api, benchmark::State& state, size_t bytesPerIteration)
{
    api.glFinish();
    DestroyBufferManagerGLES();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIteration));
    // The same for the wrapper whose cache this run's binds went past.
    if (gPreviousApi != nullptr)
    {
        gGL = gPreviousApi;
        gPreviousApi->ResetState();
        gPreviousApi = nullptr;
    }
}

// One write as the device's buffer path makes it: mapped unsynchronised at offset, filled, the
// range flushed, unmapped and its use recorded; a frame is counted every kWritesPerFrame writes.
void WriteThroughBufferPath(DataBufferGLES* data, size_t offset, uint32_t access, const uint8_t* source, int& writes)
{
    void* pointer = data->Map(offset, kWriteBytes, access);
    std::memcpy(pointer, source, kWriteBytes);
    data->FlushMappedRange(0, kWriteBytes);
    data->Unmap();
    data->RecordUse();
    if (++writes % kWritesPerFrame == 0)
        AdvanceBufferManagerFrame();
}

void BM_DynamicBufferWriteThroughBufferPath(benchmark::State& state)
{
    GLApiWrapper& api = BufferApi();
    const uint8_t* source = Source(kWriteBytes).data();
    BufferGLES* buffer = new BufferGLES(VertexDesc(1, kWriteBytes), nullptr);
    int writes = 0;
    for (auto _ : state)
    {
        WriteThroughBufferPath(buffer->EnsureBuffer(kWriteBytes), 0, kDynamicAccess, source, writes);
    }
    delete buffer;
    FinishBufferRun(api, state, kWriteBytes);
}

void BM_StreamBufferAppendThroughBufferPath(benchmark::State& state)
{
    GLApiWrapper& api = BufferApi();
    const uint8_t* source = Source(kWriteBytes).data();
    // A frame's writes are appended; the frame's first write starts at 0 in fresh storage.
    BufferGLES* buffer = new BufferGLES(VertexDesc(2, kWriteBytes * kWritesPerFrame), nullptr);
    int writes = 0;
    for (auto _ : state)
    {
        const size_t offset = size_t(writes % kWritesPerFrame) * kWriteBytes;
        if (offset == 0)
            buffer->EnsureBuffer(buffer->GetSize());
        WriteThroughBufferPath(buffer->m_Buffer, offset, kStreamAccess, source, writes);
    }
    delete buffer;
    FinishBufferRun(api, state, kWriteBytes);
}

void BM_RawMapBufferRangeAndMemcpy(benchmark::State& state)
{
    GLApiWrapper& api = BufferApi();
    const uint8_t* source = Source(kWriteBytes).data();
    GLuint buffer = 0;
    api.glGenBuffers(1, &buffer);
    api.glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    api.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kWriteBytes), nullptr, GL_DYNAMIC_DRAW);
    for (auto _ : state)
    {
        void* pointer = api.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(kWriteBytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        std::memcpy(pointer, source, kWriteBytes);
        api.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    api.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    api.glDeleteBuffers(1, &buffer);
    api.ResetState();
    FinishBufferRun(api, state, kWriteBytes);
}

void BM_MemcpyAlone(benchmark::State& state)
{
    const uint8_t* source = Source(kWriteBytes).data();
    std::vector<uint8_t> destination(kWriteBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source, kWriteBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWriteBytes));
}

// 600 frames of a renderer's per-frame buffers (vertex, index, uniform), acquired, written, used
// and released; arg 0 keeps the sizes steady, arg 1 varies them by up to a quarter each frame.
// Counters: the most bytes the manager held, the most bytes live in one frame, and their ratio.
void BM_PooledBufferHighWaterOver600Frames(benchmark::State& state)
{
    GLApiWrapper& api = BufferApi();
    const bool varying = state.range(0) != 0;
    const size_t baseSizes[kPooledBufferFrameCount] = {256 * 1024, 64 * 1024, 4096, 256, 256, 1024};
    uint64_t heldMax = 0;
    uint64_t liveMax = 0;
    for (auto _ : state)
    {
        DestroyBufferManagerGLES();
        heldMax = RunPooledBufferFrames(GetBufferManagerGLES(), baseSizes, varying, liveMax);
    }
    state.counters["heldMaxBytes"] = double(heldMax);
    state.counters["liveFrameBytes"] = double(liveMax);
    state.counters["framesHeld"] = liveMax != 0 ? double(heldMax) / double(liveMax) : 0.0;
    FinishBufferRun(api, state, 0);
}

const bool kBufferRatiosRegistered =
    BenchmarkTimesReporter::RegisterRatio("BM_DynamicBufferWriteThroughBufferPath", "BM_RawMapBufferRangeAndMemcpy") &&
    BenchmarkTimesReporter::RegisterRatio("BM_StreamBufferAppendThroughBufferPath", "BM_RawMapBufferRangeAndMemcpy") &&
    BenchmarkTimesReporter::RegisterRatio("BM_DynamicBufferWriteThroughBufferPath", "BM_MemcpyAlone") &&
    BenchmarkTimesReporter::RegisterRatio("BM_StreamBufferAppendThroughBufferPath", "BM_MemcpyAlone");
} // namespace

BENCHMARK(BM_DynamicBufferWriteThroughBufferPath);
BENCHMARK(BM_StreamBufferAppendThroughBufferPath);
BENCHMARK(BM_RawMapBufferRangeAndMemcpy);
BENCHMARK(BM_MemcpyAlone);
BENCHMARK(BM_PooledBufferHighWaterOver600Frames)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
