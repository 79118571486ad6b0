#pragma once
// What the fixture writers share: stored sub-program records, blob entries of the GLSL and SPIR-V
// programs they carry, and the step that stores one shader object with its platform slices.
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"

struct SerializedFileFixture;
struct SerializedPass;
struct SerializedProperty;
struct SerializedShader;
class SerializedSubProgram;

/// A stored record of a variant: program type, blob entry and at most one keyword.
SerializedSubProgram MakeFixtureSubProgram(int32_t type, uint32_t blobIndex, const char* keyword);
/// The keywords of a light pass's variant: its light type's keyword ("SPOT", "DIRECTIONAL_COOKIE";
/// null: none), then `keyword` (null: none).
std::vector<const char*> FixtureLightVariantKeywords(const char* lightKeyword, const char* keyword);
/// A pass drawn always (light mode "Always"), depth test 8, no culling, with a vertex and a
/// fragment program whose variants are GLSL entry 0/1 and Vulkan entry 0/1 of the blob.
SerializedPass MakeFixtureAlwaysPass();
/// Writes both fuzz seeds of one stored record into `folder`: "<name>-binary", the selector byte
/// and the bytes, and "<name>-typechecked", the same with `typeCheckedBit` added to the selector.
bool WriteFixtureFuzzSeedPair(const std::string& folder, const std::string& name, uint8_t selector, uint8_t typeCheckedBit,
    const std::vector<uint8_t>& bytes, std::string& error);

/// Vertex stage text the fixture shaders share, spliced between pieces of their raw strings: the
/// world and view-projection matrices as the cross-compiler declares them, and the clip position
/// of in_POSITION0 through them (by way of "world").
#define QUELT_FIXTURE_GLSL_MATRICES \
    "uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];\n" \
    "uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];\n"
#define QUELT_FIXTURE_GLSL_POSITION_TO_CLIP \
    "    vec4 world = hlslcc_mtx4x4quelt_ObjectToWorld[0] * in_POSITION0.xxxx + hlslcc_mtx4x4quelt_ObjectToWorld[1] * in_POSITION0.yyyy\n" \
    "        + hlslcc_mtx4x4quelt_ObjectToWorld[2] * in_POSITION0.zzzz + hlslcc_mtx4x4quelt_ObjectToWorld[3];\n" \
    "    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy\n" \
    "        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * world.wwww;\n"

/// A GLSL entry of the fixtures' program type holding `text` (both stages), its keyword when
/// given, the vertex source channels when `sourceMask` is not 0 and `looseParams` in block 0.
SubProgramBlobDescription MakeFixtureGLSLEntry(const std::string& text, const char* keyword, uint32_t sourceMask,
    const std::vector<SubProgramBlobParam>& looseParams);
/// A uniform block of a Vulkan program: its values and the binding word of its set and stage.
struct FixtureVulkanBlock
{
    SubProgramBlobGroup group;
    uint32_t bindWord = 0;
};
/// The binding word of binding 0 of `set`, read by the vertex or the fragment stage.
uint32_t FixtureVulkanBlockWord(uint32_t set, bool vertexStage);
/// A Vulkan entry: the device's program blob of both stages (each SMOL-V), its keyword when given,
/// the vertex source channels when `sourceMask` is not 0, and the program's uniform blocks as
/// constant buffers bound by their words. A Vulkan program, like a GLSL one, holds all its stages,
/// so the vertex and fragment entries of a variant carry the same program. False with `error` set
/// when a module does not encode.
bool MakeFixtureVulkanEntry(const std::vector<uint32_t>& vertexModule, const std::vector<uint32_t>& fragmentModule,
    const char* keyword, uint32_t sourceMask, const std::vector<FixtureVulkanBlock>& blocks, SubProgramBlobDescription& entry,
    std::string& error);

/// The blob of one platform: its entries in order.
using FixtureSlice = std::pair<uint32_t, std::vector<SubProgramBlobDescription>>;

/// The GLSL and Vulkan slices of a shader drawn through the GUI texture's vertex stage (position,
/// colour and uv0 through the object-to-world and view-projection matrices) whose fragment stage
/// samples the one 2D texture `textureName` (no sampler of its own): `fragmentGLSL` is the GLSL
/// fragment stage ("#ifdef FRAGMENT" .. "#endif"), `fragmentModule` the SPIR-V one. False with `error` set when a module does not
/// encode.
/// With `fragmentValues`, the fragment stage also reads those values: in GLSL as uniforms after the
/// matrices, on Vulkan as the uniform block of set 2 they describe (name, size, byte offsets).
bool MakeFixtureGUITextureStageSlices(const char* fragmentGLSL, const std::vector<uint32_t>& fragmentModule, const char* textureName,
    std::vector<FixtureSlice>& slices, std::string& error, const SubProgramBlobGroup* fragmentValues = nullptr);
/// A form of one pass drawn always without depth write, blending source times `sourceBlend` with
/// destination times `destinationBlend` (the stored blend factors), with the 2D texture property
/// `textureName` ("Texture", default `defaultTexture`). Unnamed; made by SerializedShader::Create.
SerializedShader* MakeFixtureTexturedPassForm(const char* textureName, const char* defaultTexture, float sourceBlend,
    float destinationBlend);

/// A shader property of `type` with the default value (x, y, z, w).
SerializedProperty MakeFixtureProperty(const char* name, const char* description, int32_t type, float x, float y, float z, float w);
/// The properties "_Color" ("Colour", default white) and "_MainTex" ("Texture", a 2D texture,
/// default "white") of the textured fixture shaders.
void AddFixtureColorAndTextureProperties(SerializedShader& shader);
/// Stores a shader object named `name` at `pathID`: `parsedForm` (made by SerializedShader::Create,
/// taken over), the slices compressed, the baked flag set, and a dependency reference to each
/// path ID of `dependencyPathIDs` (shaders of the same file).
void AddFixtureShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, SerializedShader* parsedForm,
    const std::vector<FixtureSlice>& slices, const std::vector<int64_t>& dependencyPathIDs = {});
