#pragma once
// Benchmark support: the unit quad the renderer benchmarks draw. What each renderer draws matters
// nothing to flattening or culling, only that it has a mesh.
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

/// A unit quad of positions only.
inline Mesh* MakeRendererBenchQuad()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(4, 0x01);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 4; ++v)
    {
        const float position[3] = {(v & 1) ? 0.5f : -0.5f, (v & 2) ? 0.5f : -0.5f, 0.0f};
        std::memcpy(data.GetDataPtr() + size_t(v) * data.GetStream(0).stride + data.GetChannel(0).offset, position, 12);
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    dynamic_array<uint8_t> bytes(kMemVertexData);
    for (size_t b = 0; b < sizeof(indices); ++b)
        bytes.push_back(reinterpret_cast<const uint8_t*>(indices)[b]);
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(bytes, subMeshes);
    return mesh;
}

