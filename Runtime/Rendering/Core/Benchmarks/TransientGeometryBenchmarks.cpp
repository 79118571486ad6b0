// The GL device's transient geometry buffer against a plain glBufferSubData ring on the same
// offscreen llvmpipe context: each iteration is one frame of 256 chunks of 4 KiB of vertices and
// 1,536 indices (16-byte vertices), written, released and the frame ended, then glFinish. The
// engine side reports the device buffers it created after its second frame ("creations after
// frame 2", aim 0: the packed mode reuses its power-of-two buffers every frame). The peer uploads
// the same bytes with one glBufferSubData per chunk into a ring of three 1 MiB vertex buffers and
// three 64 KiB index buffers, one pair per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/PooledTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLOffscreenContext.h"

namespace
{
constexpr int kTransientBenchChunks = 256;
constexpr uint32_t kTransientBenchStride = 16;
constexpr uint32_t kTransientBenchVertices = 256;
constexpr uint32_t kTransientBenchIndices = 1536;
constexpr int kTransientBenchRingSize = 3;
constexpr size_t kTransientBenchVertexBytes = size_t(kTransientBenchStride) * kTransientBenchVertices;
constexpr size_t kTransientBenchIndexBytes = size_t(kTransientBenchIndices) * 2;

GfxDeviceGLES* g_TransientBenchDevice = nullptr;

// The GL device on an offscreen context, made on first use and kept for the program.
GfxDeviceGLES* StartTransientBenchDevice()
{
    static bool started = [] {
        static GLOffscreenContext context;
        if (!context.Open(kGLContextLevelCore45, false))
        {
            std::fprintf(stderr, "No offscreen GL context: the transient geometry benchmarks are skipped\n");
            return false;
        }
        CreateTextureIdMap();
        g_TransientBenchDevice = CreateGfxDeviceGLES(17);
        if (g_TransientBenchDevice != nullptr)
            gGL = &g_TransientBenchDevice->GetApi();
        return true;
    }();
    (void)started;
    if (g_TransientBenchDevice != nullptr)
    {
        SetGfxDevice(g_TransientBenchDevice);
        SetExecutingGfxDevice(g_TransientBenchDevice);
    }
    return g_TransientBenchDevice;
}

void BM_TransientGeometryWritesGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartTransientBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    TransientGeometryBuffer* buffer = device->CreateDynamicVBO();
    auto* pooled = dynamic_cast<PooledTransientGeometryBuffer*>(buffer);
    std::vector<uint8_t> vertices(kTransientBenchVertexBytes, 0x5A);
    std::vector<uint16_t> indices(kTransientBenchIndices, 7);
    std::vector<TransientGeometryChunk> chunks(kTransientBenchChunks);
    uint64_t frame = 0;
    uint64_t creationsAfterSecondFrame = 0;
    uint64_t creationsAtSecondFrame = 0;
    for (auto _ : state)
    {
        for (TransientGeometryChunk& chunk : chunks)
        {
            if (!buffer->GetChunk(kTransientBenchStride, kTransientBenchVertices, kTransientBenchIndices, kTransientTopologyTriangles,
                    chunk))
            {
                state.SkipWithError("a transient chunk could not be had");
                break;
            }
            std::memcpy(chunk.m_Vertices, vertices.data(), vertices.size());
            std::memcpy(chunk.m_Indices, indices.data(), kTransientBenchIndexBytes);
            buffer->ReleaseChunk(chunk, kTransientBenchVertices, kTransientBenchIndices);
        }
        buffer->AdvanceFrame(AdvanceMainThreadFrame());
        gGL->glFinish();
        ++frame;
        if (pooled != nullptr)
        {
            if (frame == 2)
                creationsAtSecondFrame = pooled->GetBufferCreationCount();
            else if (frame > 2)
                creationsAfterSecondFrame = pooled->GetBufferCreationCount() - creationsAtSecondFrame;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransientBenchChunks * int64_t(kTransientBenchVertexBytes + kTransientBenchIndexBytes));
    state.counters["chunks per frame"] = kTransientBenchChunks;
    state.counters["creations after frame 2"] = double(creationsAfterSecondFrame);
    delete buffer;
}

void BM_GLBufferSubDataRing(benchmark::State& state)
{
    if (StartTransientBenchDevice() == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = *gGL;
    GLuint vertexBuffers[kTransientBenchRingSize] = {};
    GLuint indexBuffers[kTransientBenchRingSize] = {};
    gl.glGenBuffers(kTransientBenchRingSize, vertexBuffers);
    gl.glGenBuffers(kTransientBenchRingSize, indexBuffers);
    for (int i = 0; i < kTransientBenchRingSize; ++i)
    {
        gl.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers[i]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kTransientBenchChunks * kTransientBenchVertexBytes), nullptr, GL_STREAM_DRAW);
        gl.glBindBuffer(GL_ARRAY_BUFFER, indexBuffers[i]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kTransientBenchChunks * kTransientBenchIndexBytes), nullptr, GL_STREAM_DRAW);
    }
    std::vector<uint8_t> vertices(kTransientBenchVertexBytes, 0x5A);
    std::vector<uint16_t> indices(kTransientBenchIndices, 7);
    int slot = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < kTransientBenchChunks; ++c)
        {
            gl.glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers[slot]);
            gl.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(c * kTransientBenchVertexBytes), GLsizeiptr(kTransientBenchVertexBytes),
                vertices.data());
            gl.glBindBuffer(GL_ARRAY_BUFFER, indexBuffers[slot]);
            gl.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(c * kTransientBenchIndexBytes), GLsizeiptr(kTransientBenchIndexBytes),
                indices.data());
        }
        slot = (slot + 1) % kTransientBenchRingSize;
        gl.glFinish();
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransientBenchChunks * int64_t(kTransientBenchVertexBytes + kTransientBenchIndexBytes));
    state.counters["chunks per frame"] = kTransientBenchChunks;
    gl.glDeleteBuffers(kTransientBenchRingSize, vertexBuffers);
    gl.glDeleteBuffers(kTransientBenchRingSize, indexBuffers);
}
} // namespace

BENCHMARK(BM_TransientGeometryWritesGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLBufferSubDataRing)->Unit(benchmark::kMillisecond);
