// The mesh as the instanced and indirect draws' renderers see it: the same upload and draw data
// that mesh renderers use, so their nodes draw from the mesh's shared geometry and buffers.
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"

void Mesh::PrepareForDrawing()
{
    if (GfxDevice* device = GetGfxDevice())
        UploadMeshData(*device, false);
}

void Mesh::InitMeshDrawData(MeshDrawData& data)
{
    BuildMeshDrawData(data, *this, nullptr, 0, nullptr, nullptr);
}
