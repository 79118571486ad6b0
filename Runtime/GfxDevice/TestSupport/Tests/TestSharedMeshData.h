#pragma once
// A small mesh for the device layer's tests and benchmarks, standing in for the meshes subsystem:
// shared mesh data with sub-meshes, one interleaved vertex stream, channel formats and CPU
// indices, the dynamic batch's output layout and the vertex transform that writes world-space
// vertices. TestMeshDrawServices installs them into the device layer while it lives.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Vector3.h"

struct SharedMeshData
{
    std::atomic<int32_t> m_RefCount{1};
    std::vector<MeshSubMeshInfo> m_SubMeshes;
    MeshVertexDataInfo m_VertexData;
    std::vector<uint8_t> m_VertexBytes;
    std::vector<uint16_t> m_Indices;
    /// Stands for the mesh's device index buffer; null makes the mesh undrawable.
    GfxBuffer* m_IndexBuffer = nullptr;
    /// Stands for the mesh's device vertex buffer.
    GfxBuffer* m_VertexBuffer = nullptr;
};

/// Channels a test mesh carries.
enum TestMeshChannels : uint32_t
{
    kTestMeshPosition = 1u << 0,
    kTestMeshNormal = 1u << 1,
    kTestMeshColor = 1u << 2,
    kTestMeshTexCoord0 = 1u << 3,
    kTestMeshTexCoord1 = 1u << 4,
    kTestMeshTangent = 1u << 7,
};

/// Lays out `vertexCount` vertices of the channels in one stream (position and normal float3,
/// colour 4 x unorm8, texture coordinates float2, tangent float4) with zeroed contents, and sets
/// the dynamic-batching flag from the layout.
void SetTestMeshLayout(SharedMeshData& mesh, uint32_t channels, uint32_t vertexCount);
/// Writes the position of vertex `index`.
void SetTestMeshPosition(SharedMeshData& mesh, uint32_t index, const Vector3f& position);
/// Reads a float3 channel (position or normal) of vertex `index` from a vertex block of `stride`.
Vector3f ReadTestVertexFloat3(const void* vertices, uint32_t stride, uint32_t index, uint32_t byteOffset);
/// Appends a sub-mesh over indices `indices` (re-based by nothing) of `topology`; its triangle-list
/// range is filled for quads and strips.
void AddTestSubMesh(SharedMeshData& mesh, int32_t topology, const std::vector<uint16_t>& indices, uint32_t firstVertex,
    uint32_t vertexCount);
/// A 24-vertex, 36-index cube of side 1 around the origin with position, normal and texture
/// coordinate 0 (stride 32).
void MakeTestCube(SharedMeshData& mesh);

/// Installs the test mesh's services into the device layer for its lifetime.
class TestMeshDrawServices
{
public:
    TestMeshDrawServices();
    ~TestMeshDrawServices();
    TestMeshDrawServices(const TestMeshDrawServices&) = delete;
    TestMeshDrawServices& operator=(const TestMeshDrawServices&) = delete;
    /// How many times a node's buffers were read through the services since they were installed.
    int32_t GetBufferReads() const;
};

/// The services TestMeshDrawServices installs.
const MeshDrawServices& GetTestMeshDrawServices();
