#pragma once
// The fixture file's textured unlit shader, drawn by the renderers scene:
//   path ID 24 "Test/UnlitTextured"  one pass "Unlit" (ZTest LEqual, depth write, no culling,
//                                    LIGHTMODE Always): the position through the built-in
//                                    object-to-world and view-projection matrices, the colour
//                                    "_MainTex" (default white) sampled at uv0 times "_Color"
//                                    (default white); programs for platforms 15 (GLSL) and 18
//                                    (SPIR-V: the texture in set 1, the colour in a block of set 2);
//                                    and an instancing variant (keyword "INSTANCING_ON"): the world
//                                    matrices of up to 128 instances from the block
//                                    "QueltInstancing_PerDraw0" (SPIR-V: set 0 binding 1);
//   path ID 40 "Test/UnlitTexturedCull" the same with back faces culled, so a draw whose triangles
//                                    face away (a winding fault) shows.
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileFixture;

/// The instancing variant's vertex text in the cross-compiler's form (the instanced scene draws
/// with it too): the view-projection loose, the world matrices of the instancing block (128 of
/// them, as vector rows) indexed by instance from the batch's first one, and the clip position of
/// in_POSITION0 through them (by way of "world").
#define QUELT_FIXTURE_GLSL_INSTANCED_MATRICES \
    "uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];\n" \
    "uniform int quelt_BaseInstanceID;\n" \
    "layout(std140) uniform QueltInstancing_PerDraw0 {\n" \
    "    vec4 hlslcc_mtx4x4quelt_ObjectToWorldArray[512];\n" \
    "};\n"
#define QUELT_FIXTURE_GLSL_INSTANCED_POSITION_TO_CLIP \
    "    int i = (gl_InstanceID + quelt_BaseInstanceID) * 4;\n" \
    "    vec4 world = hlslcc_mtx4x4quelt_ObjectToWorldArray[i] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_ObjectToWorldArray[i + 1] * in_POSITION0.yyyy\n" \
    "        + hlslcc_mtx4x4quelt_ObjectToWorldArray[i + 2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_ObjectToWorldArray[i + 3];\n" \
    "    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy\n" \
    "        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * world.wwww;\n"

constexpr int64_t kShaderFixtureUnlitTextured = 24;
constexpr int64_t kShaderFixtureUnlitTexturedCull = 40;

/// The GLSL text of the shader's variant (both stages), for raw GL references.
std::string GetUnlitTexturedFixtureGLSL();

/// A dependency a shader declares: asked for under `from` (a tree's "BillboardShader"), filled by
/// the shader named `to` stored at `pathID` of the same file.
struct FixtureShaderDependency
{
    const char* from;
    const char* to;
    int64_t pathID;
};

/// Adds the shader to `fixture`, by default as "Test/UnlitTextured" at its path ID; a game's data
/// carries the same programs under a name and path ID of its own. `cullMode` is the pass's stored
/// culling (0 off, 1 front, 2 back); `dependencies` the shader declares and references. False with
/// `error` set when a program could not be encoded.
bool AddUnlitTexturedFixtureShader(SerializedFileFixture& fixture, std::string& error,
    int64_t pathID = kShaderFixtureUnlitTextured, const char* name = "Test/UnlitTextured", int32_t cullMode = 0,
    const std::vector<FixtureShaderDependency>& dependencies = {});
