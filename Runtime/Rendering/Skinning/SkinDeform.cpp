// Blend shapes and skinning of one deformation record.
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"

// Placeholder bodies until the deformation lands.
void DeformSkinnedMesh(SkinMeshInfo&)
{
}

void ApplyBlendShapesToVertices(const SkinMeshInfo&, const int32_t[4], float[12], float[12])
{
}
