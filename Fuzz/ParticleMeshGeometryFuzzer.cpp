// Mesh particles and trails from untrusted bytes: up to four meshes (their channel set, channel
// formats and dimensions, vertex bytes, index list, first sub-mesh's range and topology as a file
// could hold them), a renderer in mesh mode with those meshes, a sort mode, an alignment, a pivot
// and optionally a custom stream list, particles and their trail rings, scheduled as one camera's
// batch on a null device that gives every item a block of exactly its bytes and a guard gap.
// Checked on every input:
// - no job writes outside its item (the guard gaps keep their pattern; the sanitizers catch reads
//   outside the meshes' bytes);
// - every mesh index lies below the vertex count of its range;
// - once the batch is done, the storage's reference count is back to 1, every mesh geometry's to 1,
//   and "TempJobAlloc" to 0.
//
// Input: byte 0 bits 0-1 the mesh count - 1, bit 2 sorting by distance, bit 3 custom streams
// (their list from the next 8 bytes), bit 4 trails, bit 5 lit trails, bit 6 three angles a
// particle; byte 1 the alignment; bytes 2-13 the pivot; then per mesh a header of 8 bytes (vertex
// count, 16 bits; channel mask, its bit 7 adding 65536 vertices; a format seed; index count, 16
// bits; the sub-mesh's first byte; its topology) followed by the bytes its vertices and indices
// are filled from (cycled); then 32 bytes a particle.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzGuardedGeometryDevice.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
constexpr size_t kMeshHeaderBytes = 8;
constexpr size_t kParticleBytes = 32;
constexpr size_t kMaxFuzzParticles = 512;
// Bytes the meshes' contents are cycled from.
constexpr size_t kMeshFillBytes = 64;

struct MeshFuzzState
{
    MeshFuzzState()
    {
        InstallGuardedGeometryDevice(device);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTR(Vector3f(0.5f, 1.0f, -6.0f), AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.2f));
        cameraToWorld.InvertAffine(view);
    }
    GuardedGeometryDevice device;
    Matrix4x4f view;
};

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Take(size_t n, const uint8_t*& out)
    {
        if (size - at < n)
            return false;
        out = data + at;
        at += n;
        return true;
    }
};

// A mesh as a file could describe it: any channel set and formats, bytes from the input.
Mesh* MakeMesh(const uint8_t* header, const uint8_t* fill, size_t fillSize)
{
    const uint32_t vertices = (uint32_t(header[0]) | (uint32_t(header[1]) << 8)) + ((header[2] & 0x80) != 0 ? 65536u : 0u);
    const uint32_t mask = uint32_t(header[2] & 0x7F) << 1 | VertexChannelBit(kVertexChannelVertex);
    VertexChannelFormats formats = kDefaultChannelFormats;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // One channel in three takes another format and width than its default.
        const uint8_t seed = uint8_t(header[3] + 37 * c);
        if (seed % 3 == 0)
            formats.channels[c] = VertexChannelFormat{uint8_t(seed % kVertexFormatCount), uint8_t(1 + seed / 64)};
    }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const uint32_t streams[kMaxVertexStreams] = {mask, 0, 0, 0};
    mesh->ResizeVertices(vertices, mask, mask, formats, streams);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    if (data.GetDataPtr() != nullptr && fillSize != 0)
    {
        uint8_t* bytes = data.GetDataPtr();
        for (size_t k = 0; k < data.GetDataSize(); ++k)
            bytes[k] = fill[k % fillSize];
    }
    const uint32_t indexCount = uint32_t(header[4]) | (uint32_t(header[5]) << 8);
    dynamic_array<uint8_t> indexBytes(kMemVertexData);
    indexBytes.resize_uninitialized(size_t(indexCount) * 2u);
    for (size_t k = 0; k < indexBytes.size(); ++k)
        indexBytes[k] = fillSize != 0 ? uint8_t(fill[(k * 7) % fillSize] % 8u) : 0u;
    dynamic_array<SubMesh> subMeshes;
    SubMesh sub;
    sub.firstByte = header[6];
    sub.indexCount = indexCount;
    sub.topology = header[7] % 6;
    sub.vertexCount = vertices;
    subMeshes.push_back(sub);
    mesh->SetIndexData(indexBytes, subMeshes);
    return mesh;
}

void FillParticles(ParticleSystemParticles& p, const uint8_t* data, size_t count, bool rotation3D, bool trails)
{
    p.ReserveForCount(count);
    p.Resize(count);
    p.EnableRotationAxis();
    if (rotation3D)
        p.EnableRotation3D();
    if (trails)
        p.EnableTrailRings();
    for (size_t k = 0; k < count; ++k)
    {
        const uint8_t* r = data + k * kParticleBytes;
        p.position.x[k] = ReadFuzzFloat(r);
        p.position.y[k] = ReadFuzzFloat(r + 4);
        p.position.z[k] = ReadFuzzFloat(r + 8);
        for (ParticleFloat3Arrays* a : {&p.velocity, &p.moduleVelocity})
            a->x[k] = a->y[k] = a->z[k] = 0.0f;
        p.velocity.x[k] = ReadFuzzFloat(r + 12);
        p.size.x[k] = ReadFuzzFloat(r + 16);
        p.rotation.z[k] = ReadFuzzFloat(r + 20);
        p.rotationAxis.x[k] = p.rotation.z[k];
        p.rotationAxis.y[k] = 1.0f;
        p.rotationAxis.z[k] = 0.0f;
        if (rotation3D)
        {
            p.rotation.x[k] = p.size.x[k];
            p.rotation.y[k] = p.velocity.x[k];
        }
        p.agePercent[k] = float(r[24]) * 0.5f;
        p.inverseStartLifetime[k] = 0.5f;
        std::memcpy(&p.randomSeed[k], r + 25, 4);
        p.color[k] = ColorRGBA32(r[29], r[30], r[31], 255);
        if (trails)
        {
            ParticleTrailRings& rings = p.trailPositions;
            const uint64_t length = rings.GetRingLength();
            const uint64_t points = r[29] % (length + 1);
            const uint64_t start = r[30] % length;
            for (uint64_t j = 0; j < points; ++j)
                rings.GetEntry(k, size_t((start + j) % length)) =
                    ParticleTrailPosition{p.position.x[k] - float(j), p.position.y[k] + ReadFuzzFloat(r + 4 * (j % 4)), 0.0f, 0.0f};
            rings.SetRing(k, (start + points + length - 1) % length, start, points);
        }
    }
}

void RunInput(MeshFuzzState& state, const uint8_t* data, size_t size)
{
    Reader in{data, size};
    const uint8_t* head;
    if (!in.Take(14, head))
        return;
    const uint8_t selector = head[0];
    const uint32_t meshCount = (selector & 3u) + 1u;
    const uint8_t* streamBytes = nullptr;
    if ((selector & 8u) != 0 && !in.Take(8, streamBytes))
        return;
    std::vector<Mesh*> meshes;
    for (uint32_t m = 0; m < meshCount; ++m)
    {
        const uint8_t* header;
        const uint8_t* fill;
        if (!in.Take(kMeshHeaderBytes, header))
            break;
        const size_t fillSize = std::min(kMeshFillBytes, size - in.at);
        in.Take(fillSize, fill);
        meshes.push_back(MakeMesh(header, fill, fillSize));
    }
    const size_t particleCount = std::min((size - in.at) / kParticleBytes, kMaxFuzzParticles);

    GameObject& holder = CreateGameObject("particles", {"Transform", "ParticleSystem"});
    ParticleSystem& system = FindFuzzComponent<ParticleSystem>(holder);
    ParticleSystemRenderer& renderer = FindFuzzComponent<ParticleSystemRenderer>(holder);
    renderer.SetRenderMode(ParticleSystemRenderer::kRenderModeMesh);
    renderer.SetSortMode((selector & 4u) != 0 ? 1 : 0);
    renderer.SetRenderAlignment(int32_t(head[1] % 6));
    renderer.SetPivot(Vector3f(ReadFuzzFloat(head + 2), ReadFuzzFloat(head + 6), ReadFuzzFloat(head + 10)));
    for (size_t m = 0; m < meshes.size(); ++m)
        renderer.SetMeshID(int32_t(m), meshes[m]->GetInstanceID());
    if (streamBytes != nullptr)
    {
        int32_t streams[8];
        for (int k = 0; k < 8; ++k)
            streams[k] = streamBytes[k] % 46;
        renderer.SetActiveVertexStreams(streams, 8);
    }
    const bool trails = (selector & 16u) != 0;
    ParticleSystemModules& modules = system.GetModules();
    modules.trail.SetEnabled(trails);
    modules.trail.generateLightingData = (selector & 32u) != 0;
    modules.trail.textureMode = head[1] / 6 % 5;
    ParticleSystemParticles& particles = system.GetParticles();
    FillParticles(particles, data + in.at, particleCount, (selector & 64u) != 0, trails);

    const ParticleRenderData& result = renderer.GetRenderData();
    state.device.afterJobs = [&](const TransientGeometryJobData* records, uint32_t count) {
        // The mesh item comes first when there is one; the trail group has no indices.
        if (count == 0 || result.meshRangeCount == 0 || records[0].m_IndexOutput == nullptr)
            return;
        for (uint32_t k = 0; k < result.meshRangeCount; ++k)
        {
            const uint32_t firstVertex = k != 0 ? result.meshRangeVertexEnds[k - 1] : 0u;
            const uint32_t firstIndex = k != 0 ? result.meshRangeIndexEnds[k - 1] : 0u;
            const uint32_t room = result.meshRangeVertexEnds[k] - firstVertex;
            QUELT_FUZZ_CHECK(result.meshRangeIndexEnds[k] <= records[0].m_IndexCount, "a range passes the item's indices");
            for (uint32_t x = firstIndex; x < result.meshRangeIndexEnds[k]; ++x)
                QUELT_FUZZ_CHECK(records[0].m_IndexOutput[x] < std::max(room, 1u), "an index past its range's vertices");
        }
    };
    RendererInterface* visible[1] = {&renderer};
    ScheduleParticleGeometryJobs(visible, 1, ParticleCameraParameters(), state.view);
    SyncParticleGeometryJobs();
    state.device.afterJobs = nullptr;
    QUELT_FUZZ_CHECK(particles.GetReferenceCount() == 1, "a job kept the particle storage");
    for (Mesh* mesh : meshes)
        QUELT_FUZZ_CHECK(mesh->GetGeometry().GetRefCount() == 1, "a job kept a mesh's geometry");
    DestroyGameObject(holder);
    for (Mesh* mesh : meshes)
        DestroyObjectInstance(mesh);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a batch left its job block behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshFuzzState& state = FuzzObjectState<MeshFuzzState>();
    RunInput(state, data, size);
    return 0;
}
