#pragma once
// The cloth fixtures' skinned strip: columns × rows vertices `spacing` apart in the xz plane, two
// triangles per cell, and every vertex of the first row a second time (a seam the weld merges).
// The caller owns the mesh.
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

inline Mesh* MakeClothStripMesh(uint32_t columns, uint32_t rows, float spacing)
{
    std::vector<Vector3f> positions;
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < columns; ++i)
            positions.push_back(Vector3f(spacing * i, 0.0f, spacing * j));
    for (uint32_t i = 0; i < columns; ++i)
        positions.push_back(positions[i]);
    dynamic_array<uint8_t> indices(kMemVertexData);
    for (uint32_t j = 0; j + 1 < rows; ++j)
        for (uint32_t i = 0; i + 1 < columns; ++i)
        {
            const uint16_t a = uint16_t(j * columns + i), b = uint16_t(a + 1), d = uint16_t(a + columns), e = uint16_t(d + 1);
            for (uint16_t index : {a, d, b, b, d, e})
            {
                indices.push_back(uint8_t(index & 0xFF));
                indices.push_back(uint8_t(index >> 8));
            }
        }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    dynamic_array<SubMesh> records(kMemVertexData);
    SubMesh record;
    record.indexCount = uint32_t(indices.size() / 2);
    record.topology = kPrimitiveTriangles;
    records.push_back(record);
    mesh->SetIndexData(indices, records);
    return mesh;
}
