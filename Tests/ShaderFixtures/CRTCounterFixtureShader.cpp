/*
 * Builds a shader that redraws a custom render texture from its own previous content, adding 1/255
 * to each channel, so a texel starting at 0 in an 8-bit target reads 3 after three updates. One
 * GLSL source and a pair of SPIR-V arrays carry the same program for the two platforms. Both take
 * their parameter layout from one function, and the serialized pass then refers to the encoded
 * entries by index, so the tables, the entry lists and the pass have to change together.
 */
#include "Tests/ShaderFixtures/CRTCounterFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/CRTCounter.frag.h"
#include "Tests/ShaderFixtures/Shaders/CRTCounter.vert.h"

namespace
{
// The quads come from gl_VertexID alone, six vertices a zone. Vertex 7 is zone 1, corner 1: with
// centre (0.5, 0.5) and size (1, 1) its uv is (1, 0) and its position (1, -1). When
// CustomRenderTextureParameters.x is above 0.5, centres and sizes are in pixels, and the division
// brings them to 0..1: 128 of a width of 256 gives 0.5.
constexpr const char* kCRTCounterGLSL = R"(#ifdef VERTEX
#version 330
uniform vec4 _CustomRenderTextureInfo;
uniform vec4 CustomRenderTextureParameters;
uniform vec4 CustomRenderTextureCenters[16];
uniform vec4 CustomRenderTextureSizesAndRotations[16];
out vec2 vs_TEXCOORD0;
const vec2 kCorners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));
void main()
{
    int zone = gl_VertexID / 6;
    vec2 uv = CustomRenderTextureCenters[zone].xy + kCorners[gl_VertexID % 6] * CustomRenderTextureSizesAndRotations[zone].xy;
    if (CustomRenderTextureParameters.x > 0.5)
        uv /= _CustomRenderTextureInfo.xy;
    vs_TEXCOORD0 = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _SelfTexture2D;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_SelfTexture2D, vs_TEXCOORD0) + vec4(1.0 / 255.0);
}
#endif
)";

// Must equal the array lengths written out in the GLSL; the Vulkan offsets and block size are
// derived from it.
constexpr int32_t kCRTCounterZones = 16;
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kCRTCounterTextureExtra = 0xFFFFFF02u;

// The last field of a row is a uniform index for GL but a byte offset for Vulkan. Both tables are
// built once and returned by reference.
const std::vector<SubProgramBlobParam>& CRTCounterParams(bool vulkanOffsets)
{
    // GL: loose uniforms by index; Vulkan: the vertex block's byte offsets (std140).
    static const std::vector<SubProgramBlobParam> gl = {{"_CustomRenderTextureInfo", 0, 1, 4, 0, 0, 0},
        {"CustomRenderTextureParameters", 0, 1, 4, 0, 0, 1}, {"CustomRenderTextureCenters", 0, 1, 4, 0, kCRTCounterZones, 2},
        {"CustomRenderTextureSizesAndRotations", 0, 1, 4, 0, kCRTCounterZones, 3}};
    // Each vec4 takes 16 bytes, in arrays too, so the centres start at 32 and the sizes at 32 + 16
    // * 16 = 288.
    static const std::vector<SubProgramBlobParam> vulkan = {{"_CustomRenderTextureInfo", 0, 1, 4, 0, 0, 0},
        {"CustomRenderTextureParameters", 0, 1, 4, 0, 0, 16}, {"CustomRenderTextureCenters", 0, 1, 4, 0, kCRTCounterZones, 32},
        {"CustomRenderTextureSizesAndRotations", 0, 1, 4, 0, kCRTCounterZones, 32 + 16 * kCRTCounterZones}};
    return vulkanOffsets ? vulkan : gl;
}
} // namespace

// Returns false only when the Vulkan entry cannot be made, before the fixture is touched or a
// shader created.
bool AddCRTCounterFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID)
{
    SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(kCRTCounterGLSL, nullptr, 0, CRTCounterParams(false));
    glEntry.bindings.push_back({"_SelfTexture2D", 0, 0, kCRTCounterTextureExtra});

    FixtureVulkanBlock vertexBlock;
    vertexBlock.group.name = "CRTCounterVertex";
    // Two vec4 and two arrays of 16 vec4: 32 + 512 = 544 bytes, just past the last array.
    vertexBlock.group.size = 32 + 32 * kCRTCounterZones;
    vertexBlock.group.params = CRTCounterParams(true);
    vertexBlock.bindWord = FixtureVulkanBlockWord(0, true);
    SubProgramBlobDescription vulkanEntry;
    if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kCRTCounter_vert), std::end(kCRTCounter_vert)),
            std::vector<uint32_t>(std::begin(kCRTCounter_frag), std::end(kCRTCounter_frag)), nullptr, 0, {vertexBlock}, vulkanEntry,
            error))
        return false;
    vulkanEntry.bindings.push_back({"_SelfTexture2D", 0, MakeBindingWord(1, 0, kBindingStageFragment), kCRTCounterTextureExtra});
    // The entry appears twice because each stage refers to its own index, though one entry holds
    // both stages.
    const FixtureSlice gl {kShaderFixtureGLPlatform, {glEntry, glEntry}};
    const FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {vulkanEntry, vulkanEntry}};

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/CRTCounter";
    SerializedProperty self;
    self.m_Name = "_SelfTexture2D";
    self.m_Description = "Previous content";
    self.m_Type = kSerializedPropertyTexture;
    self.m_DefTexture.m_DefaultName = "black";
    self.m_DefTexture.m_TexDim = 2;
    shader->m_PropInfo.m_Props.push_back(self);
    SerializedSubShader subShader;
    SerializedPass pass;
    pass.m_Name = "Update";
    pass.m_State.m_Name = "Update";
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2 match the stages the loop below fills.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Stage 1 uses entry 0 and stage 2 entry 1 of each platform's list.
        const uint32_t entry = uint32_t(stage - 1);
        SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        // These indices repeat the GL table's; the Vulkan parameters travel in the entry's vertex
        // block instead.
        glProgram.AddVectorParam("_CustomRenderTextureInfo", 0, 0, 0, 4);
        glProgram.AddVectorParam("CustomRenderTextureParameters", 1, 0, 0, 4);
        glProgram.AddVectorParam("CustomRenderTextureCenters", 2, kCRTCounterZones, 0, 4);
        glProgram.AddVectorParam("CustomRenderTextureSizesAndRotations", 3, kCRTCounterZones, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, pathID, "Test/CRTCounter", shader, {gl, vulkan});
    return true;
}
