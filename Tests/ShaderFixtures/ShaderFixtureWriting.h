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
struct SerializedShader;
class SerializedSubProgram;

/// A stored record of a variant: program type, blob entry and at most one keyword.
SerializedSubProgram MakeFixtureSubProgram(int32_t type, uint32_t blobIndex, const char* keyword);

/// A GLSL entry of the fixtures' program type holding `text` (both stages), its keyword when
/// given, the vertex source channels when `sourceMask` is not 0 and `looseParams` in block 0.
SubProgramBlobDescription MakeFixtureGLSLEntry(const std::string& text, const char* keyword, uint32_t sourceMask,
    const std::vector<SubProgramBlobParam>& looseParams);
/// A Vulkan entry: `module` as SMOL-V, its keyword when given, the vertex source channels when
/// `sourceMask` is not 0, and, when `block.name` is set, that uniform block as constant buffer 0
/// bound at `bindIndex`. False with `error` set when the module does not encode.
bool MakeFixtureVulkanEntry(const std::vector<uint32_t>& module, const char* keyword, uint32_t sourceMask,
    const SubProgramBlobGroup& block, uint32_t bindIndex, SubProgramBlobDescription& entry, std::string& error);

/// The blob of one platform: its entries in order.
using FixtureSlice = std::pair<uint32_t, std::vector<SubProgramBlobDescription>>;

/// Stores a shader object named `name` at `pathID`: `parsedForm` (made by SerializedShader::Create,
/// taken over), the slices compressed, the baked flag set, and a dependency reference to each
/// path ID of `dependencyPathIDs` (shaders of the same file).
void AddFixtureShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, SerializedShader* parsedForm,
    const std::vector<FixtureSlice>& slices, const std::vector<int64_t>& dependencyPathIDs = {});
