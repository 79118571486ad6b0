#pragma once
// The terrain's tree shaders, one pass each drawn always, no culling, opaque, depth test
// less-equal with writes; GLSL (platform 15)
// and SPIR-V (platform 18). Test programs and tools only.
// - "Test/TreeMesh" (path ID 92): a single-mesh tree bent about its base by
//   "_TerrainEngineBendTree" (the wind's bend and sway), through its node's matrix, coloured
//   "_Color" · "_TreeInstanceColor"; its "BillboardShader" dependency is "Test/TreeMeshImposter".
// - "Test/TreeMeshImposter" (path ID 93): the same mesh as the imposter camera draws it into the
//   atlas, coloured "_Color".
// - "Hidden/TerrainEngine/BillboardTree" (path ID 94): the billboard quads, each corner at the
//   tree's world position moved by its offset (uv1) along "_TreeBillboardCameraRight" and
//   "_TreeBillboardCameraUp", coloured by the tree's tint (the vertex colour); the atlas is not
//   sampled, so a frame's billboards can be checked against their tints.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureTreeMesh = 92;
constexpr int64_t kShaderFixtureTreeMeshImposter = 93;
constexpr int64_t kShaderFixtureTreeBillboard = 94;

/// False with `error` set when a program could not be encoded.
bool AddTreeFixtureShaders(SerializedFileFixture& fixture, std::string& error);
