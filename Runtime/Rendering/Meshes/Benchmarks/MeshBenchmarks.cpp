// Meshes against their plain peers, in one program so both see the same compiler flags and machine:
// the upload of a 65,535-vertex mesh of four streams through Mesh::UploadMeshData on the GL device
// (llvmpipe, offscreen) against glBufferData of the same bytes, and reading 200 stored meshes
// through the binary transfer against fread plus memcpy of the same file. The program's main also
// prints the ratios of the vertex data benchmarks beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkMain.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"

namespace
{
constexpr uint32_t kUploadVertexCount = 65535;
// Positions and normals, tangents, colours and uv0 in four streams.
constexpr uint32_t kUploadStreams[kMaxVertexStreams] = {0x03, 0x80, 0x04, 0x08};
constexpr uint32_t kUploadChannels = 0x03 | 0x80 | 0x04 | 0x08;
constexpr int kStoredMeshCount = 200;

bool g_HasGL = false;

Mesh* NewMesh()
{
    return static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
}

Mesh* MakeUploadMesh()
{
    Mesh* mesh = NewMesh();
    mesh->ResizeVertices(kUploadVertexCount, kUploadChannels, kUploadChannels, kDefaultChannelFormats, kUploadStreams);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 13 + 5);
    // Every vertex at the origin keeps the bounds check quiet.
    return mesh;
}

void BM_MeshUploadThroughUploadMeshData(benchmark::State& state)
{
    GfxDeviceGLES* device = g_HasGL ? GetGLBenchmarkDevice() : nullptr;
    if (device == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    Mesh* mesh = MakeUploadMesh();
    for (auto _ : state)
    {
        // A vertex change of a static mesh: every stream buffer is made anew from the vertex data.
        mesh->MarkDataChanged(kUploadChannels, false);
        mesh->UploadMeshData(*device, false);
        device->GetApi().glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mesh->GetVertexData().GetDataSize()));
    mesh->ReleaseDeviceBuffers(*device);
    DestroyObjectInstance(mesh);
}
BENCHMARK(BM_MeshUploadThroughUploadMeshData)->Unit(benchmark::kMicrosecond);

// The same four streams' bytes into four GL buffers.
void BM_MeshUploadGLBufferDataPeer(benchmark::State& state)
{
    GfxDeviceGLES* device = g_HasGL ? GetGLBenchmarkDevice() : nullptr;
    if (device == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    Mesh* mesh = MakeUploadMesh();
    const VertexData& data = mesh->GetVertexData();
    GLApiWrapper& gl = device->GetApi();
    GLuint buffers[kMaxVertexStreams] = {};
    gl.glGenBuffers(kMaxVertexStreams, buffers);
    for (auto _ : state)
    {
        for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        {
            const StreamInfo& info = data.GetStream(stream);
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[stream]);
            gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(info.stride) * kUploadVertexCount),
                data.GetDataPtr() + info.offset, GL_STATIC_DRAW);
        }
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.GetDataSize()));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(kMaxVertexStreams, buffers);
    // The device's buffer bindings were passed by: its cache starts over.
    gl.ResetState();
    DestroyObjectInstance(mesh);
}
BENCHMARK(BM_MeshUploadGLBufferDataPeer)->Unit(benchmark::kMicrosecond);

// 200 cubes of 24 vertices and 36 indices, stored one after another; each mesh's stored size first.
struct StoredMeshes
{
    std::string path;
    std::vector<uint32_t> sizes;
    size_t totalBytes = 0;
};

const StoredMeshes& GetStoredMeshes()
{
    static StoredMeshes stored = [] {
        StoredMeshes made;
        made.path = "/tmp/QueltMeshBenchmarks-" + std::to_string(getpid()) + ".bin";
        FILE* file = std::fopen(made.path.c_str(), "wb");
        for (int m = 0; m < kStoredMeshCount; ++m)
        {
            Mesh* mesh = NewMesh();
            mesh->ResizeVertices(24, 0x01 | 0x02 | 0x08);
            VertexData& data = mesh->GetGeometry().m_VertexData;
            for (size_t i = 0; i < data.GetDataSize(); ++i)
                data.GetDataPtr()[i] = uint8_t((i + size_t(m)) & 0x3F);
            dynamic_array<uint8_t> indices(kMemVertexData);
            for (uint16_t i = 0; i < 36; ++i)
            {
                indices.push_back(uint8_t(i % 24));
                indices.push_back(0);
            }
            dynamic_array<SubMesh> subMeshes;
            SubMesh subMesh;
            subMesh.indexCount = 36;
            subMesh.vertexCount = 24;
            subMeshes.push_back(subMesh);
            mesh->SetIndexData(indices, subMeshes);
            dynamic_array<uint8_t> bytes;
            WriteObjectToBytesWithOptions(*mesh, bytes, 0);
            made.sizes.push_back(uint32_t(bytes.size()));
            made.totalBytes += bytes.size();
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            DestroyObjectInstance(mesh);
        }
        std::fclose(file);
        return made;
    }();
    return stored;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t bytes)
{
    std::vector<uint8_t> contents(bytes);
    FILE* file = std::fopen(path.c_str(), "rb");
    const size_t read = file != nullptr ? std::fread(contents.data(), 1, bytes, file) : 0;
    if (file != nullptr)
        std::fclose(file);
    contents.resize(read);
    return contents;
}

void BM_StoredMeshesThroughBinaryRead(benchmark::State& state)
{
    const StoredMeshes& stored = GetStoredMeshes();
    std::vector<Mesh*> meshes;
    for (int m = 0; m < kStoredMeshCount; ++m)
        meshes.push_back(NewMesh());
    dynamic_array<uint8_t> one;
    for (auto _ : state)
    {
        std::vector<uint8_t> contents = ReadWholeFile(stored.path, stored.totalBytes);
        size_t offset = 0;
        for (int m = 0; m < kStoredMeshCount && offset + stored.sizes[m] <= contents.size(); ++m)
        {
            // Each mesh reads straight from the file's bytes.
            one.assign_external(contents.data() + offset, stored.sizes[m]);
            ReadObjectFromBytes(*meshes[m], one, 0);
            offset += stored.sizes[m];
        }
        benchmark::DoNotOptimize(meshes.back()->GetVertexData().GetDataPtr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.totalBytes));
    for (Mesh* mesh : meshes)
        DestroyObjectInstance(mesh);
}
BENCHMARK(BM_StoredMeshesThroughBinaryRead)->Unit(benchmark::kMicrosecond);

// The same file read and each mesh's bytes copied into a block of its own.
void BM_StoredMeshesFreadMemcpyPeer(benchmark::State& state)
{
    const StoredMeshes& stored = GetStoredMeshes();
    std::vector<std::vector<uint8_t>> blocks(kStoredMeshCount);
    for (int m = 0; m < kStoredMeshCount; ++m)
        blocks[m].resize(stored.sizes[m]);
    for (auto _ : state)
    {
        const std::vector<uint8_t> contents = ReadWholeFile(stored.path, stored.totalBytes);
        size_t offset = 0;
        for (int m = 0; m < kStoredMeshCount && offset + stored.sizes[m] <= contents.size(); ++m)
        {
            std::memcpy(blocks[m].data(), contents.data() + offset, stored.sizes[m]);
            offset += stored.sizes[m];
        }
        benchmark::DoNotOptimize(blocks.back().data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.totalBytes));
}
BENCHMARK(BM_StoredMeshesFreadMemcpyPeer)->Unit(benchmark::kMicrosecond);

class MeshRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const char* pairs[][2] = {{"BM_MeshUploadThroughUploadMeshData", "BM_MeshUploadGLBufferDataPeer"},
            {"BM_StoredMeshesThroughBinaryRead", "BM_StoredMeshesFreadMemcpyPeer"},
            {"BM_SameFormatChannelCopy", "BM_SameFormatChannelCopyMemcpyPeer"},
            {"BM_FloatToHalfConversion", "BM_FloatToHalfF16CPeer"},
            {"BM_DeclarationLookupHit/threads:1", "BM_DeclarationLookupSharedMutexPeer/threads:1"},
            {"BM_DeclarationLookupHit/threads:8", "BM_DeclarationLookupSharedMutexPeer/threads:8"}};
        for (const auto& pair : pairs)
            PrintRatio(pair[0], Time(pair[0]), pair[1], Time(pair[1]));
    }
};
} // namespace

int main(int argc, char** argv)
{
    // The layout cache, the mesh IDs and the capabilities start with the engine core.
    RunGLBenchmarks<MeshRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); }, g_HasGL, "GL upload",
        [] { std::remove(GetStoredMeshes().path.c_str()); });
}
