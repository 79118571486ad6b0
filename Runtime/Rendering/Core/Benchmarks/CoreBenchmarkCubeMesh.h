#pragma once
// The unit cube the drawing benchmarks and their hand-written peers draw: eight corners (side 1,
// centred, positions only) and twelve triangles of 16-bit indices, as a mesh of one sub-mesh for
// the engine side. Header only; benchmark programs are the only users. Main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

constexpr int32_t kCoreBenchmarkCubeIndices = 36;
constexpr float kCoreBenchmarkCubeCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
    {0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
constexpr uint16_t kCoreBenchmarkCubeTriangles[kCoreBenchmarkCubeIndices] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

/// A new mesh object of the cube (its caller destroys it).
inline Mesh* MakeCoreBenchmarkCubeMesh()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(8, 0x01);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 8; ++v)
        std::memcpy(data.GetDataPtr() + size_t(v) * data.GetStream(0).stride + data.GetChannel(0).offset, kCoreBenchmarkCubeCorners[v],
            12);
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(sizeof(kCoreBenchmarkCubeTriangles));
    std::memcpy(bytes.data(), kCoreBenchmarkCubeTriangles, sizeof(kCoreBenchmarkCubeTriangles));
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = kCoreBenchmarkCubeIndices;
    subMesh.vertexCount = 8;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(bytes, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}
