// The GL device's transient geometry buffer against a plain glBufferSubData ring on the same
// offscreen llvmpipe context: each iteration is one frame of 256 chunks of 4 KiB of vertices and
// 1,536 indices (16-byte vertices), written, released and the frame ended, then glFinish. The
// engine side reports the device buffers it created after its second frame ("creations after
// frame 2", aim 0: the packed mode reuses its power-of-two buffers every frame). The peer uploads
// the same bytes with one glBufferSubData per chunk into a ring of three 1 MiB vertex buffers and
// three 64 KiB index buffers, one pair per frame.
// And 10,000 mesh-node draws of one quad through DrawMeshRenderNode (which fills the node's draw
// buffers for every draw) against the same 10,000 draws issued directly through DrawBuffers with
// buffers filled once, with the unlit test program bound, then glFinish.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Geometry/PooledTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

namespace
{
// One frame writes 256 chunks of 4,096 + 3,072 bytes, 1,835,008 bytes in all. Both transient
// benchmarks take their sizes from these constants, so changing one keeps the two sides
// comparable.
constexpr int kTransientBenchChunks = 256;
constexpr uint32_t kTransientBenchStride = 16;
constexpr uint32_t kTransientBenchVertices = 256;
constexpr uint32_t kTransientBenchIndices = 1536;
// Frame n writes buffer pair n % 3, so a pair is written again only after the two others have had
// their turn.
constexpr int kTransientBenchRingSize = 3;
constexpr size_t kTransientBenchVertexBytes = size_t(kTransientBenchStride) * kTransientBenchVertices;
// Indices are 16-bit: 1,536 * 2 = 3,072 bytes a chunk, 786,432 bytes over the 256 chunks of a
// frame.
constexpr size_t kTransientBenchIndexBytes = size_t(kTransientBenchIndices) * 2;


// Times the engine's write path alone: no draw is issued, so the result is chunk bookkeeping, two
// copies per chunk, the frame change and the wait for GL.
void BM_TransientGeometryWritesGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    TransientGeometryBuffer* buffer = device->CreateDynamicVBO();
    // Creation counts exist only on the pooled type. With another buffer type the cast gives null
    // and the counter is reported as 0 without having been measured.
    auto* pooled = dynamic_cast<PooledTransientGeometryBuffer*>(buffer);
    // The contents are arbitrary and never drawn. They are filled before the timed loop so that
    // only the copies out of them are measured.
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
            // The chunk's pointers are written between GetChunk and ReleaseChunk; the release then
            // states how much was used, here the full amount that was asked for.
            std::memcpy(chunk.m_Vertices, vertices.data(), vertices.size());
            std::memcpy(chunk.m_Indices, indices.data(), kTransientBenchIndexBytes);
            buffer->ReleaseChunk(chunk, kTransientBenchVertices, kTransientBenchIndices);
        }
        // The frame is ended after its chunks have been released, with the number the main
        // thread's frame counter returns.
        buffer->AdvanceFrame(AdvanceMainThreadFrame());
        // Waiting inside the timed loop charges the GL work to the frame that caused it, as the
        // peer benchmark does.
        gGL->glFinish();
        ++frame;
        if (pooled != nullptr)
        {
            // The first two frames are warm-up. If the count stands at 6 after frame 2 and at 8
            // after frame 5, the result is 2. Later frames overwrite the value, so it covers the
            // whole run; a run of two frames or fewer reports 0.
            if (frame == 2)
                creationsAtSecondFrame = pooled->GetBufferCreationCount();
            else if (frame > 2)
                creationsAfterSecondFrame = pooled->GetBufferCreationCount() - creationsAtSecondFrame;
        }
    }
    // The same formula as in the ring benchmark, so the two bytes-per-second figures can be
    // compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransientBenchChunks * int64_t(kTransientBenchVertexBytes + kTransientBenchIndexBytes));
    state.counters["chunks per frame"] = kTransientBenchChunks;
    state.counters["creations after frame 2"] = double(creationsAfterSecondFrame);
    // The benchmark owns the buffer it had the device create. The pooled pointer is the same
    // object, and its counts were copied to locals before this.
    delete buffer;
}

// The baseline: plain GL calls through the wrapper, with the same chunk sizes, contents and final
// glFinish as the engine side.
void BM_GLBufferSubDataRing(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (device == nullptr)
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
        // A null data pointer reserves storage without filling it. Sizing the six buffers here
        // keeps allocation out of the timed loop, where only sub-ranges are replaced.
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kTransientBenchChunks * kTransientBenchVertexBytes), nullptr, GL_STREAM_DRAW);
        // A GL buffer can be bound to any target, so index storage is filled through
        // GL_ARRAY_BUFFER as well. That leaves the element-array binding, which belongs to the
        // bound vertex array object, untouched.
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
            // Chunks lie back to back: chunk 255 starts at 255 * 4,096 = 1,044,480 and ends at
            // 1,048,576, exactly the size of the buffer.
            gl.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(c * kTransientBenchVertexBytes), GLsizeiptr(kTransientBenchVertexBytes),
                vertices.data());
            gl.glBindBuffer(GL_ARRAY_BUFFER, indexBuffers[slot]);
            gl.glBufferSubData(GL_ARRAY_BUFFER, GLintptr(c * kTransientBenchIndexBytes), GLsizeiptr(kTransientBenchIndexBytes),
                indices.data());
        }
        // Moves on once per frame, not per chunk: 0, 1, 2, then 0 again.
        slot = (slot + 1) % kTransientBenchRingSize;
        gl.glFinish();
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransientBenchChunks * int64_t(kTransientBenchVertexBytes + kTransientBenchIndexBytes));
    state.counters["chunks per frame"] = kTransientBenchChunks;
    gl.glDeleteBuffers(kTransientBenchRingSize, vertexBuffers);
    gl.glDeleteBuffers(kTransientBenchRingSize, indexBuffers);
    // The raw binds went past the device's record of the array-buffer binding: left as it was,
    // a later attribute pointer for the buffer the record names is set with no buffer bound,
    // which a compatibility context takes as a client address and the driver then reads.
    device->InvalidateState();
}

// Shared by both draw benchmarks, so the difference of their times divided by 10,000 is the extra
// cost of one draw through the node.
constexpr int kNodeDrawBenchDraws = 10000;

// One quad mesh uploaded to the GL device, its draw data on a node, and the unlit program bound.
struct NodeDrawBench
{
    Mesh* mesh = nullptr;
    // The queue's node points at this member, so the bench must stay at one address for as long as
    // the node is drawn.
    MeshDrawData data;
    RenderNodeQueue queue;
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord record;
    ShaderParameterSheet sheet;
};

// Builds the bench on the first call and hands the same one to later calls, so both draw
// benchmarks use identical buffers and program. The bench is never freed and belongs to the device
// of the first call. Returns null when the program could not be created; that outcome is kept too,
// as nothing is rebuilt.
NodeDrawBench* StartNodeDrawBench(GfxDeviceGLES& device)
{
    static NodeDrawBench* bench = [&device]() -> NodeDrawBench* {
        auto* made = new NodeDrawBench();
        made->mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        made->mesh->ResizeVertices(4, 0x01);
        VertexData& vertices = made->mesh->GetGeometry().m_VertexData;
        for (uint32_t v = 0; v < 4; ++v)
        {
            // Bit 0 of the vertex number picks x and bit 1 picks y: 0 is (-0.5, -0.5), 1 is (0.5,
            // -0.5), 2 is (-0.5, 0.5) and 3 is (0.5, 0.5).
            const float position[3] = {(v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, 0.0f};
            // Stride and channel offset are read from the vertex data, so the write stays right if
            // the stream is padded or laid out differently.
            uint8_t* vertex = vertices.GetDataPtr() + size_t(v) * vertices.GetStream(0).stride;
            std::memcpy(vertex + vertices.GetChannel(0).offset, position, sizeof(position));
        }
        dynamic_array<uint8_t> bytes(kMemVertexData);
        // Two triangles share the edge between vertices 1 and 2 and wind the same way. Each 16-bit
        // index is stored low byte first with a zero high byte, which holds for values below 256.
        for (uint16_t index : {0, 1, 2, 2, 1, 3})
        {
            bytes.push_back(uint8_t(index));
            bytes.push_back(0);
        }
        dynamic_array<SubMesh> subMeshes;
        SubMesh all;
        all.indexCount = 6;
        all.vertexCount = 4;
        subMeshes.push_back(all);
        made->mesh->SetIndexData(bytes, subMeshes);
        // Vertices, indices and the sub-mesh must be complete by now, since this hands the mesh to
        // the device. The draw data is built from the mesh afterwards.
        made->mesh->UpdateDeviceBuffers(device);
        BuildMeshDrawData(made->data, *made->mesh, nullptr, 0, nullptr, nullptr);
        made->queue.AddNode();
        made->queue.GetNode(0).m_CustomData = &made->data;
        const GLSLTestVariant unlit = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
        made->record.m_ShaderName = unlit.name;
        const GpuCapabilities& caps = GetGpuCapabilities();
        // Takes the first program type the device reports, or 0 when it reports none.
        made->program = device.CreateGpuProgram(caps.supportedGpuProgramTypeCount > 0 ? caps.supportedGpuProgramTypes[0] : 0,
            unlit.text.c_str(), unlit.text.size(), made->record);
        return made;
    }();
    if (bench->program == nullptr)
        return nullptr;
    ShaderStagePrograms stages;
    stages.programs[1] = bench->program;
    stages.parameters[1] = bench->record.m_CreatedParameters;
    // Done on every call, outside the one-time setup, so a benchmark starts with the unlit program
    // bound whatever ran on the device before it.
    device.SetShadersMainThread(stages, &bench->sheet, nullptr);
    return bench;
}

void BM_DrawMeshRenderNodeGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    NodeDrawBench* bench = device != nullptr ? StartNodeDrawBench(*device) : nullptr;
    if (bench == nullptr)
    {
        state.SkipWithError("no GL device or no unlit program on an offscreen context");
        return;
    }
    // Fetched once: no node is added after setup, so the pointer holds for the whole run.
    const RenderNode* nodes = bench->queue.GetNodes();
    for (auto _ : state)
    {
        for (int i = 0; i < kNodeDrawBenchDraws; ++i)
            DrawMeshRenderNode(nodes, 0, 0x01, 0);
        gGL->glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeDrawBenchDraws);
}

void BM_DirectDrawBuffersGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    NodeDrawBench* bench = device != nullptr ? StartNodeDrawBench(*device) : nullptr;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    // A null bench ends the test before its data is read. Otherwise the buffers and range are
    // filled here, once, which is the work the node path repeats for each draw.
    if (bench == nullptr || !FillDrawBuffersForSubMesh(*device, bench->data, 0x01, 0, buffers, range, false))
    {
        state.SkipWithError("no GL device, program or mesh buffers on an offscreen context");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kNodeDrawBenchDraws; ++i)
            device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration, 0x01);
        gGL->glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodeDrawBenchDraws);
}
} // namespace

// One iteration is a whole frame or 10,000 draws, hence milliseconds: 5 ms in a draw benchmark
// means 500 ns per draw.
BENCHMARK(BM_DrawMeshRenderNodeGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectDrawBuffersGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransientGeometryWritesGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GLBufferSubDataRing)->Unit(benchmark::kMillisecond);
