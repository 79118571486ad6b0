/*
 * Builds four skybox test shaders as serialized records and adds them to a fixture file.
 * AddSkyboxFixtureShaders calls AddSkyboxShader once per shader, which writes for each pass a
 * colour property, a serialized pass and a vertex and a fragment entry for both GLSL and SPIR-V.
 * Passes refer to their programs by entry number alone, so the order in which AddSkyboxShader
 * appends entries must match the numbers MakeSkyboxPass computes. The colour name ties the parts
 * together: the property, the GLSL uniform and the SPIR-V block member must all carry the same
 * one.
 */
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/GfxScene/Shaders/SkyboxUpperHalf.frag.h"
#include "Tests/GfxScene/Shaders/SkyboxUpperHalf.vert.h"
#include "Tests/GfxScene/Shaders/Unlit.frag.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"

namespace
{
// Indexed by pass number, in step with the passes GetSkyboxFixtureFaceDefault lights. A shader
// with a single pass calls it "Sky" instead.
const char* const kSkyboxFixturePassNames[kSkyboxFixtureSixSidedPassCount] = {"Front", "Back", "Left", "Right", "Up", "Down"};

// The unlit GLSL with its colour uniform renamed, both stages in one text; `upperHalf` keeps the
// colour to object-space heights above 0 and draws black below.
SubProgramBlobDescription SkyboxGLSLEntry(const std::string& colorName, bool vertexStage, bool upperHalf)
{
    std::string text = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45).text;
    // The rename has to come before the height edits, because their search strings are built from
    // the new name and would not match the old one.
    GLSLTestVariantText::ReplaceAll(text, "_Color", colorName);
    if (upperHalf)
    {
        GLSLTestVariantText::ReplaceAll(text, "in vec4 in_POSITION0;", "in vec4 in_POSITION0;\nout float vs_HEIGHT0;");
        // The height is taken from the untransformed position, so neither matrix can move the
        // border between colour and black.
        GLSLTestVariantText::ReplaceAll(text, "    gl_Position = ", "    vs_HEIGHT0 = in_POSITION0.y;\n    gl_Position = ");
        GLSLTestVariantText::ReplaceAll(text, ("uniform vec4 " + colorName + ";").c_str(), "uniform vec4 " + colorName + ";\nin float vs_HEIGHT0;");
        GLSLTestVariantText::ReplaceAll(text, ("SV_Target0 = " + colorName + ";").c_str(), "SV_Target0 = vs_HEIGHT0 > 0.0 ? " + colorName + " : vec4(0.0);");
    }
    // Mask 1 is the position channel, which the vertex entry alone declares. The last number of
    // each parameter is an index here (0, 1, 2), where the SPIR-V blocks use byte offsets.
    return MakeFixtureGLSLEntry(text, nullptr, vertexStage ? 1u : 0u,
        {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {colorName, 0, 1, 4, 0, 0, 2}});
}

// The unlit SPIR-V: the block members are bound by the names the entry gives them, so one module
// serves every colour name.
bool SkyboxVulkanEntry(const std::string& colorName, bool vertexStage, bool upperHalf, SubProgramBlobDescription& entry,
    std::string& error)
{
    // Both modules go into the vertex entry and the fragment entry alike; the two entries differ
    // only in their channel mask.
    const std::vector<uint32_t> vertexModule = upperHalf
        ? std::vector<uint32_t>(std::begin(kSkyboxUpperHalf_vert), std::end(kSkyboxUpperHalf_vert))
        : std::vector<uint32_t>(std::begin(kUnlit_vert), std::end(kUnlit_vert));
    const std::vector<uint32_t> fragmentModule = upperHalf
        ? std::vector<uint32_t>(std::begin(kSkyboxUpperHalf_frag), std::end(kSkyboxUpperHalf_frag))
        : std::vector<uint32_t>(std::begin(kUnlit_frag), std::end(kUnlit_frag));
    FixtureVulkanBlock vertex;
    vertex.group.name = "UnlitVertex";
    // Two 4x4 float matrices of 64 bytes each make 128, the second starting at byte 64. Size and
    // offsets must match the block the vertex module declares.
    vertex.group.size = 128;
    vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "UnlitFragment";
    // One four-float colour at offset 0 fills the 16 bytes.
    fragment.group.size = 16;
    fragment.group.params.push_back({colorName, 0, 1, 4, 0, 0, 0});
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    return MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, vertexStage ? 1u : 0u, {vertex, fragment}, entry, error);
}

// Pass p's programs are entries 2p (vertex) and 2p + 1 (fragment) of each platform.
SerializedPass MakeSkyboxPass(const char* name, const std::string& colorName, uint32_t firstEntry)
{
    SerializedPass pass;
    pass.m_Name = name;
    pass.m_State.m_Name = name;
    // As a real sky: drawn after the opaque objects at the far plane (the sky draw's infinite
    // projection puts it there), so a less-or-equal test keeps it behind them without writing depth.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2 stand for the two stages the loop below fills, so a change to the loop's range
    // needs the same change here.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // With firstEntry 6 (pass 3), stage 1 takes entry 6 and stage 2 takes entry 7, on both
        // platforms.
        const uint32_t entry = firstEntry + uint32_t(stage - 1);
        SerializedSubProgram gl = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
        // Index 2 must agree with the one SkyboxGLSLEntry gives the colour, after the two matrices
        // at 0 and 1.
        gl.AddVectorParam(colorName.c_str(), 2, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(gl);
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
    }
    return pass;
}

// Pass p's default colour: white, or with `faceLit` the colour of GetSkyboxFixtureFaceDefault.
bool AddSkyboxShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, int32_t passCount, bool faceLit,
    bool upperHalf, std::string& error)
{
    // Owned by this function until AddFixtureShader receives it at the end; a return before that
    // has to destroy it.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Background");
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Background");
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        // One pass means the plain "_Color", more mean one numbered colour each. passCount must
        // not exceed six, the length of the pass name table.
        const std::string colorName = passCount == 1 ? std::string("_Color") : GetSkyboxFixtureFaceColorName(pass);
        SerializedProperty property;
        property.m_Name = colorName.c_str();
        property.m_Description = "Colour";
        property.m_Type = kSerializedPropertyColor;
        const std::array<float, 4> color = faceLit ? GetSkyboxFixtureFaceDefault(pass) : std::array<float, 4> {1, 1, 1, 1};
        std::copy(color.begin(), color.end(), property.m_DefValue);
        shader->m_PropInfo.m_Props.push_back(property);
        subShader.m_Passes.push_back(
            MakeSkyboxPass(passCount == 1 ? "Sky" : kSkyboxFixturePassNames[pass], colorName, uint32_t(2 * pass)));
        // Vertex before fragment: pass p then appends entries 2p and 2p + 1 to both slices, as
        // MakeSkyboxPass expects. Swapping the two would hand each stage the other's entry.
        for (const bool vertexStage : {true, false})
        {
            gl.second.push_back(SkyboxGLSLEntry(colorName, vertexStage, upperHalf));
            SubProgramBlobDescription entry;
            if (!SkyboxVulkanEntry(colorName, vertexStage, upperHalf, entry, error))
            {
                // The record has not reached the fixture yet, so nothing else releases it.
                SerializedShader::Destroy(shader);
                return false;
            }
            vulkan.second.push_back(entry);
        }
    }
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, pathID, name, shader, {gl, vulkan});
    return true;
}
} // namespace

std::string GetSkyboxFixtureFaceColorName(int32_t pass)
{
    return "_FaceColor" + std::to_string(pass);
}

std::array<float, 4> GetSkyboxFixtureFaceDefault(int32_t pass)
{
    switch (pass)
    {
        case 0:
            return {0, 0, 1, 1};
        case 2:
            return {1, 0, 0, 1};
        case 4:
            return {0, 1, 0, 1};
        // Passes 1, 3 and 5 land here, as does a number outside the six: black with alpha 1.
        default:
            return {0, 0, 0, 1};
    }
}

bool AddSkyboxFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    // The chain stops at the first shader that fails, and shaders added before it stay in the
    // fixture. The two flags before `error` are faceLit and upperHalf.
    return AddSkyboxShader(fixture, kShaderFixtureSkybox, "Test/Skybox", 1, false, false, error) &&
           AddSkyboxShader(fixture, kShaderFixtureSkyboxSixSided, "Test/SkyboxSixSided", kSkyboxFixtureSixSidedPassCount, false,
               false, error) &&
           AddSkyboxShader(fixture, kShaderFixtureSkyboxFaces, "Test/SkyboxFaces", kSkyboxFixtureSixSidedPassCount, true, false,
               error) &&
           AddSkyboxShader(fixture, kShaderFixtureSkyboxUpperHalf, "Test/SkyboxUpperHalf", 1, false, true, error);
}
