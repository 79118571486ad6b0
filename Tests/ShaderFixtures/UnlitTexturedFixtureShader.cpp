/*
 * Builds an unlit textured shader with a plain and an instancing variant and adds it to a
 * serialized file. The entry helpers describe one stage of one variant for one platform;
 * AddUnlitTexturedFixtureShader collects them into a GL and a Vulkan slice, then builds a single
 * opaque pass whose sub-programs point into both slices by index. Both variants share the fragment
 * stage and differ in where the world matrix comes from: a loose value, or an array in the
 * instancing block. Layout tables, GLSL and modules describe the same data and must be kept in
 * step.
 */
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/UnlitTextured.frag.h"
#include "Tests/ShaderFixtures/Shaders/UnlitTexturedInstanced.vert.h"
#include "Tests/ShaderFixtures/Shaders/UnlitTextured.vert.h"

namespace
{
// The fragment stage of both variants: "_MainTex" at uv0 times "_Color".
#define QUELT_UNLIT_TEXTURED_FRAGMENT_GLSL \
    "#ifdef FRAGMENT\n" \
    "#version 330\n" \
    "uniform vec4 _Color;\n" \
    "uniform sampler2D _MainTex;\n" \
    "in vec2 vs_TEXCOORD0;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color;\n" \
    "}\n" \
    "#endif\n"

// The cross-compiler form: the matrices as vector arrays, loose uniforms.
constexpr const char* kUnlitTexturedGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)" QUELT_UNLIT_TEXTURED_FRAGMENT_GLSL;

// The instancing variant ("INSTANCING_ON"): each instance's world matrix from the instancing
// block, indexed from the batch's first instance.
constexpr const char* kUnlitTexturedInstancedGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_INSTANCED_MATRICES R"(in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_INSTANCED_POSITION_TO_CLIP R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
)" QUELT_UNLIT_TEXTURED_FRAGMENT_GLSL;

// The instancing block: 128 world matrices, 8 KiB.
constexpr uint32_t kUnlitTexturedInstancesPerBlock = 128;
// Names the block both in the group that gives its layout and in the binding that places it; the
// two are matched by this name.
constexpr const char* kUnlitTexturedInstancingBlock = "QueltInstancing_PerDraw0";
constexpr const char* kUnlitTexturedInstancingKeyword = "INSTANCING_ON";

// Shared by the GLSL and the Vulkan entries, so both platforms describe one layout.
SubProgramBlobGroup UnlitTexturedInstancingGroup()
{
    SubProgramBlobGroup group;
    group.name = kUnlitTexturedInstancingBlock;
    // 64 bytes for each matrix: 128 * 64 = 8192. The matrix of instance 3 starts at byte 192.
    group.size = kUnlitTexturedInstancesPerBlock * 64;
    group.params.push_back({"quelt_ObjectToWorldArray", 0, 4, 4, 1, kUnlitTexturedInstancesPerBlock, 0});
    return group;
}

// Vertex channels read: the position (0) and uv0 (3).
constexpr uint32_t kUnlitTexturedChannels = (1u << 0) | (1u << 3);
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kUnlitTexturedTextureExtra = 0xFFFFFF02u;
// Marks a texture binding; the instancing block's binding below uses 1 instead.
constexpr uint32_t kUnlitTexturedTextureBindingKind = 0;

// The text and the slots are the same for both stages; only the vertex stage lists channels.
SubProgramBlobDescription UnlitTexturedGLSLEntry(bool vertexStage)
{
    SubProgramBlobDescription entry = MakeFixtureGLSLEntry(kUnlitTexturedGLSL, nullptr, vertexStage ? kUnlitTexturedChannels : 0u,
        {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_Color", 0, 1, 4, 0, 0, 2}});
    entry.bindings.push_back({"_MainTex", kUnlitTexturedTextureBindingKind, 0, kUnlitTexturedTextureExtra});
    return entry;
}

// The instancing variant's GLSL entry: the loose values of block 0 and the instancing block the
// program's tables hold as the device reflects them.
SubProgramBlobDescription UnlitTexturedInstancedGLSLEntry(bool vertexStage)
{
    // The world matrix is absent from the loose values, as it now comes from the block. The
    // view-projection moves up to slot 0 and the first instance takes slot 1, which leaves
    // "_Color" at slot 2 as in the plain variant.
    SubProgramBlobDescription entry = MakeFixtureGLSLEntry(kUnlitTexturedInstancedGLSL, kUnlitTexturedInstancingKeyword,
        vertexStage ? kUnlitTexturedChannels : 0u,
        {{"quelt_MatrixVP", 0, 4, 4, 1, 0, 0}, {"quelt_BaseInstanceID", 1, 1, 1, 0, 0, 1}, {"_Color", 0, 1, 4, 0, 0, 2}});
    // The group gives the block's contents and the binding after it the block's place, 0; neither
    // is enough alone.
    entry.groups.push_back(UnlitTexturedInstancingGroup());
    entry.bindings.push_back({kUnlitTexturedInstancingBlock, 1, 0, 0});
    entry.bindings.push_back({"_MainTex", kUnlitTexturedTextureBindingKind, 0, kUnlitTexturedTextureExtra});
    return entry;
}

// A Vulkan entry of either variant: the plain one's vertex block holds both matrices, the
// instancing one's the view-projection and the first instance, with the instancing block beside
// it; the fragment stage, its colour block and its texture are shared.
bool UnlitTexturedVulkanEntry(bool instanced, bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    std::vector<FixtureVulkanBlock> blocks(1);
    // Adding to blocks may move its elements and leave this reference dangling, so the vertex
    // block must be complete before the first push_back.
    FixtureVulkanBlock& vertex = blocks[0];
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    if (instanced)
    {
        vertex.group.name = "UnlitTexturedInstancedVertex";
        // The matrix takes 64 bytes and the first instance 4 more; 68 rounded up to a multiple of
        // 16 is 80.
        vertex.group.size = 80;
        vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 0});
        vertex.group.params.push_back({"quelt_BaseInstanceID", 1, 1, 1, 0, 0, 64});
        FixtureVulkanBlock instancing;
        instancing.group = UnlitTexturedInstancingGroup();
        // The instancing block sits at 1, between the vertex block's 0 and the fragment block's 2.
        // The plain variant leaves 1 unused, so the fragment block keeps its place and one
        // fragment module serves both variants.
        instancing.bindWord = MakeBindingWord(0, 1, kBindingStageVertex);
        blocks.push_back(instancing);
    }
    else
    {
        vertex.group.name = "UnlitTexturedVertex";
        // Two matrices of 64 bytes, at offsets 0 and 64.
        vertex.group.size = 128;
        vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
        vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    }
    FixtureVulkanBlock fragment;
    fragment.group.name = "UnlitTexturedFragment";
    fragment.group.size = 16;
    fragment.group.params.push_back({"_Color", 0, 1, 4, 0, 0, 0});
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    blocks.push_back(fragment);
    // Only the vertex module depends on the variant.
    const std::vector<uint32_t> vertexModule = instanced
        ? std::vector<uint32_t>(std::begin(kUnlitTexturedInstanced_vert), std::end(kUnlitTexturedInstanced_vert))
        : std::vector<uint32_t>(std::begin(kUnlitTextured_vert), std::end(kUnlitTextured_vert));
    // On failure the entry is left without its texture binding and the caller drops it.
    if (!MakeFixtureVulkanEntry(vertexModule, std::vector<uint32_t>(std::begin(kUnlitTextured_frag), std::end(kUnlitTextured_frag)),
            instanced ? kUnlitTexturedInstancingKeyword : nullptr, vertexStage ? kUnlitTexturedChannels : 0u, blocks, entry, error))
        return false;
    // The word names the fragment stage for both entries, because the texture is sampled there.
    entry.bindings.push_back({"_MainTex", kUnlitTexturedTextureBindingKind, MakeBindingWord(1, 0, kBindingStageFragment),
        kUnlitTexturedTextureExtra});
    return true;
}

} // namespace

// Gives the plain variant's text with both stages in it; a user has to define VERTEX or FRAGMENT
// to select one.
std::string GetUnlitTexturedFixtureGLSL()
{
    return kUnlitTexturedGLSL;
}

// Encodes every program before it creates the shader, so a failure adds nothing to the fixture.
// The name and the path ID are used as given, for the shader and for its place in the file.
bool AddUnlitTexturedFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID, const char* name,
    int32_t cullMode, const std::vector<FixtureShaderDependency>& dependencies)
{
    // Entries 0 and 1 the plain variant's stages, 2 and 3 the instancing variant's.
    FixtureSlice gl {kShaderFixtureGLPlatform, {UnlitTexturedGLSLEntry(true), UnlitTexturedGLSLEntry(false),
                                                   UnlitTexturedInstancedGLSLEntry(true), UnlitTexturedInstancedGLSLEntry(false)}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    // Plain before instancing, and vertex before fragment, to give the same order as the GL slice;
    // the pass uses one index for both.
    for (const bool instanced : {false, true})
    {
        for (const bool vertexStage : {true, false})
        {
            SubProgramBlobDescription entry;
            if (!UnlitTexturedVulkanEntry(instanced, vertexStage, entry, error))
                return false;
            vulkan.second.push_back(entry);
        }
    }

    // Not released here: the pointer goes to AddFixtureShader at the end.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    AddFixtureColorAndTextureProperties(*shader);
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    SerializedPass pass;
    pass.m_Name = "Unlit";
    pass.m_State.m_Name = "Unlit";
    // 4 is less or equal; with depth writes on, opaque surfaces come out right in any draw order.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    // Render state values are stored as floats, hence the conversion; 0 draws both faces.
    pass.m_State.culling = SerializedShaderFloatValue(float(cullMode));
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2, for the vertex and fragment stages filled in the loop.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        for (const char* keyword : {static_cast<const char*>(nullptr), kUnlitTexturedInstancingKeyword})
        {
            // Stage 1 gives 0 for the plain variant and 2 for the instancing one, stage 2 gives 1
            // and 3.
            const uint32_t entry = uint32_t(stage - 1) + (keyword != nullptr ? 2u : 0u);
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, keyword);
            // The 2 is the slot "_Color" has in both GLSL tables, so one call fits either variant.
            // The Vulkan program gets no such parameter, as its colour lies in the fragment block.
            glProgram.AddVectorParam("_Color", 2, 0, 0, 4);
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, keyword));
        }
    }
    // A game's instanced draws on the shader pick this variant.
    pass.m_HasInstancingVariant = true;
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    std::vector<int64_t> dependencyPathIDs;
    // The shader keeps the names and the file entry the path IDs, in matching order; an empty list
    // leaves both empty.
    for (const FixtureShaderDependency& dependency : dependencies)
    {
        shader->m_Dependencies.push_back(SerializedShaderDependency{core::string(dependency.from), core::string(dependency.to)});
        dependencyPathIDs.push_back(dependency.pathID);
    }
    AddFixtureShader(fixture, pathID, name, shader, {gl, vulkan}, dependencyPathIDs);
    return true;
}
