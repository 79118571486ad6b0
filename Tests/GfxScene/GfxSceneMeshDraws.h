#pragma once
// What the mesh scenes share: the GL twin of the Vulkan "Test/MeshDefaults" stages and the draw of
// a mesh's sub-meshes through its draw data and the device's DrawBuffers.
#include <cstdint>

struct GfxSceneContext;
struct MeshDrawData;

/// Positions in clip space; left of x = 0 the colour input, right of it the normal input plus the
/// uv0 input (0 for a mesh without uv0).
extern const char* const kSceneMeshDefaultsProgram;

/// Draws sub-meshes 0 to subMeshCount - 1 with the streams, declaration and range
/// FillDrawBuffersForSubMesh gives, logging "<scene>: <name> sub-mesh S: N streams, topology T,
/// first byte B, C indices" for each; false after "<scene>: the <name>'s sub-mesh S has nothing to
/// draw".
bool DrawSceneMeshSubMeshes(GfxSceneContext& context, const char* scene, const char* name, const MeshDrawData& data,
    int32_t subMeshCount, uint32_t channels);
