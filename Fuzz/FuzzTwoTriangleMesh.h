#pragma once
// The small mesh the draw-path fuzz targets give their renderers and commands: two sub-meshes of
// one triangle each (one per winding) over three positions, uploaded to the given device.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

inline Mesh* MakeFuzzTwoTriangleMesh(GfxDevice& device)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(3, 0x01);
    dynamic_array<uint8_t> indices(kMemVertexData);
    for (uint16_t index : {0, 1, 2, 2, 1, 0})
    {
        indices.push_back(uint8_t(index));
        indices.push_back(0);
    }
    dynamic_array<SubMesh> subMeshes;
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubMesh subMesh;
        subMesh.firstByte = i * 6;
        subMesh.indexCount = 3;
        subMesh.vertexCount = 3;
        subMeshes.push_back(subMesh);
    }
    mesh->SetIndexData(indices, subMeshes);
    mesh->UpdateDeviceBuffers(device);
    return mesh;
}
