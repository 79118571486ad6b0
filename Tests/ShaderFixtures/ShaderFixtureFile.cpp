/*
 * Builds a set of test shaders in memory as one SerializedFileFixture, then writes it out as a
 * serialized file or as separate seed files. A shader has two halves that must agree: platform
 * slices holding program entries, and a parsed form whose sub-program records name those entries
 * by index. The helpers make both halves and hand them to AddFixtureShader, while the old-state
 * shader brings its own type tree and bytes. BuildShaderFixture runs the helpers in a fixed order,
 * and the seed writer relies on that order to name the first objects. Failure travels up as false
 * with the text in `error`.
 */
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Tests/GfxScene/Shaders/Unlit.frag.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/GILitFixtureShader.h"
#include "Tests/ShaderFixtures/LitProbeFixtureShader.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/BillboardFixtureShader.h"
#include "Tests/ShaderFixtures/TerrainFixtureShaders.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"
#include "Tests/ShaderFixtures/TerrainGIMetaFixtureShader.h"
#include "Tests/ShaderFixtures/TreeFixtureShaders.h"
#include "Tests/ShaderFixtures/CRTCounterFixtureShader.h"
#include "Tests/ShaderFixtures/HaloFixtureShader.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"
#include "Tests/ShaderFixtures/SpriteDefaultFixtureShader.h"
#include "Tests/ShaderFixtures/SpriteMaskFixtureShader.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tests/ShaderFixtures/Shaders/Pass.frag.h"
#include "Tests/ShaderFixtures/Shaders/PassTriangle.vert.h"
#include "Tests/ShaderFixtures/Shaders/PassRedOn.frag.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// "Test/Color"'s GLSL entries: the cross-compiler form of the unlit variant (position, the two
// built-in matrices as vector arrays, a loose colour), both stages in one text.
SubProgramBlobDescription ColorGLSLEntry(bool vertexStage, const char* keyword = nullptr)
{
    // The same text serves both entries because it holds both stages, so the vertex and the
    // fragment entry differ only in the stage number, 1 or 0.
    const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
    // The last number of a parameter counts up here, 0, 1, 2. In the Vulkan blocks the same place
    // holds a byte offset, so the two lists cannot be swapped.
    return MakeFixtureGLSLEntry(variant.text, keyword, vertexStage ? 1u : 0u,
        {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_Color", 0, 1, 4, 0, 0, 2}});
}

// The Vulkan twins: the unlit SPIR-V as one program, each stage's values in a uniform block of its
// own (the vertex stage's in set 0, the fragment stage's in set 2).
bool ColorVulkanEntry(bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    // Module 0 is the vertex stage and module 1 the fragment stage, in the order
    // GetShaderFixtureSpirvModules returns them.
    const std::vector<std::vector<uint32_t>> modules = GetShaderFixtureSpirvModules();
    FixtureVulkanBlock vertex;
    vertex.group.name = "UnlitVertex";
    // Two 4x4 float matrices of 64 bytes each make 128, so quelt_ObjectToWorld starts at 0 and
    // quelt_MatrixVP at 64. A further member has to raise the size too.
    vertex.group.size = 128;
    vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "UnlitFragment";
    // One colour of four floats, 4 * 4 = 16 bytes.
    fragment.group.size = 16;
    fragment.group.params.push_back({"_Color", 0, 1, 4, 0, 0, 0});
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    // Both modules and both blocks go into the entry whichever stage is asked for. As with GLSL,
    // only the stage number tells the two entries apart.
    return MakeFixtureVulkanEntry(modules[0], modules[1], nullptr, vertexStage ? 1u : 0u, {vertex, fragment}, entry, error);
}

// The colour pass of "Test/Color" and its kin: a vertex and a fragment record per platform it
// carries, each naming the platform's entry 0 (vertex) or 1 (fragment). The shaders of one
// platform only carry no "LIGHTMODE" tag: a pass without one that a device cannot run makes its
// whole sub-shader unusable at once.
SerializedPass MakeColorPass(const char* passName, bool withGL, bool withVulkan)
{
    SerializedPass pass;
    // A normal pass is named by its state's name.
    pass.m_Name = passName;
    pass.m_State.m_Name = passName;
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    // Only the property name is set, so the value the state was constructed with stays beside it.
    pass.m_State.culling.name = PropertyNameToId("_Cull");
    if (withGL && withVulkan)
        pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2 give 2 + 4 = 6. They are the same indices the loop below fills in m_Programs,
    // so a stage added there needs its bit here.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // Stage 1 takes entry 0 and stage 2 takes entry 1. The callers must therefore fill their
        // slices with the vertex entry first and the fragment entry second.
        const uint32_t entry = uint32_t(stage - 1);
        if (withGL)
        {
            // The record lists the colour again with index 2, the number ColorGLSLEntry gives
            // `_Color` in the entry itself. Change the two together.
            SerializedSubProgram gl = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
            gl.AddVectorParam("_Color", 2, 0, 0, 4);
            pass.m_Programs[stage].m_SubPrograms.push_back(gl);
        }
        // When both platforms are present the Vulkan record carries a keyword that the GL record
        // lacks. Alone, it has none. The keyword sits on the record only, since ColorVulkanEntry
        // passes null for the entry.
        if (withVulkan)
            pass.m_Programs[stage].m_SubPrograms.push_back(
                MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, withGL ? "COLOR_FIXTURE_VULKAN" : nullptr));
    }
    return pass;
}

// Makes the parsed half of a colour shader: three properties and one sub-shader, or three when
// `selectable` is set, with one colour pass in each. The platform flags must match the slices
// stored with it, because the records made here point into those slices. The callers go on to pass
// the returned pointer to AddFixtureShader, and some add passes or records to it first.
SerializedShader* MakeColorParsedForm(const char* name, const char* passName, bool withGL, bool withVulkan, bool selectable)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    shader->m_PropInfo.m_Props.push_back(MakeFixtureProperty("_Color", "Colour", kSerializedPropertyColor, 1.0f, 0.5f, 0.25f, 1.0f));
    SerializedProperty intensity = MakeFixtureProperty("_Intensity", "Intensity", kSerializedPropertyRange, 0.5f, 0.0f, 1.0f, 0.0f);
    intensity.m_Attributes.push_back(core::string("Range"));
    shader->m_PropInfo.m_Props.push_back(intensity);
    // The four numbers stay zero because a texture's default is the name "white", kept in
    // m_DefTexture.
    SerializedProperty texture = MakeFixtureProperty("_MainTex", "Texture", kSerializedPropertyTexture, 0.0f, 0.0f, 0.0f, 0.0f);
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    shader->m_PropInfo.m_Props.push_back(texture);

    // The selectable form: a sub-shader only for the render pipeline "Custom", one above LOD 150
    // and one below it, so the pipeline name and the LOD limit each pick another one.
    struct SubShaderChoice
    {
        int32_t lod;
        const char* renderPipeline;
    };
    std::vector<SubShaderChoice> choices = {{100, nullptr}};
    // The order here is the order in m_SubShaders: the "Custom" one at index 0, LOD 200 at index 1
    // and LOD 100 at index 2.
    if (selectable)
        choices = {{100, "Custom"}, {200, nullptr}, {100, nullptr}};
    for (const SubShaderChoice& choice : choices)
    {
        SerializedSubShader subShader;
        subShader.m_LOD = choice.lod;
        subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
        // The queue follows `selectable`, not the single choice, so all three sub-shaders of the
        // selectable form share "Transparent+1".
        subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID(selectable ? "Transparent+1" : "Geometry");
        if (choice.renderPipeline != nullptr)
            subShader.m_Tags.tags[GetShaderTagID("RenderPipeline")] = GetShaderTagID(choice.renderPipeline);
        // The pass is made anew for each sub-shader, but its records name entries 0 and 1 every
        // time. Three sub-shaders therefore still need just two stored entries per platform.
        subShader.m_Passes.push_back(MakeColorPass(passName, withGL, withVulkan));
        shader->m_SubShaders.push_back(subShader);
    }
    return shader;
}

// Stores a colour shader for the chosen platforms. The same two flags steer the slices and the
// parsed form, which keeps records and entries in step. Only the Vulkan entries can fail, and they
// are made before the parsed form and before anything is added, so on false the fixture is as it
// was.
bool AddColorShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const char* passName, bool withGL,
    bool withVulkan, bool selectable, std::string& error)
{
    std::vector<FixtureSlice> slices;
    if (withGL)
        slices.push_back({kShaderFixtureGLPlatform, {ColorGLSLEntry(true), ColorGLSLEntry(false)}});
    if (withVulkan)
    {
        SubProgramBlobDescription vertex, fragment;
        if (!ColorVulkanEntry(true, vertex, error) || !ColorVulkanEntry(false, fragment, error))
            return false;
        // Vertex first, then fragment, because MakeColorPass numbers its records that way.
        slices.push_back({kShaderFixtureVulkanPlatform, {vertex, fragment}});
    }
    AddFixtureShader(fixture, pathID, name, MakeColorParsedForm(name, passName, withGL, withVulkan, selectable), slices);
    return true;
}

// "Test/TwoPass", "Test/ThreePass" and "Test/ShadowCaster": the colour shader whose one
// sub-shader runs the colour pass once per name; the last pass takes "LIGHTMODE"
// `lastPassLightMode` when one is given.
/// A colour shader of one sub-shader with a pass per name; `lightModes` gives the passes their
/// LIGHTMODE tags in the same order (a null entry, or none past its end, leaves the pass without).
bool AddMultiPassShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const std::vector<const char*>& passNames,
    std::string& error, const std::vector<const char*>& lightModes = {})
{
    SubProgramBlobDescription vertex, fragment;
    // The entries that can fail come first, so a failure returns before a parsed form exists or
    // the fixture is changed.
    if (!ColorVulkanEntry(true, vertex, error) || !ColorVulkanEntry(false, fragment, error))
        return false;
    const std::vector<FixtureSlice> slices = {
        {kShaderFixtureGLPlatform, {ColorGLSLEntry(true), ColorGLSLEntry(false)}}, {kShaderFixtureVulkanPlatform, {vertex, fragment}}};
    // `passNames` must hold at least one name, since front() on an empty vector is undefined. This
    // call already makes the first pass, which is why the loop below starts at 1.
    SerializedShader* shader = MakeColorParsedForm(name, passNames.front(), true, true, false);
    // The added passes name the same entries 0 and 1, so the slices stay at two entries however
    // many passes there are.
    for (size_t i = 1; i < passNames.size(); ++i)
        shader->m_SubShaders.front().m_Passes.push_back(MakeColorPass(passNames[i], true, true));
    // Stops at the shorter list. A pass with a null or missing entry keeps the "Always" tag
    // MakeColorPass gave it, since both platforms are on here. With {"BASE", "CASTER"} and
    // {nullptr, "ShadowCaster"}, BASE stays "Always" and CASTER becomes "ShadowCaster".
    for (size_t i = 0; i < lightModes.size() && i < passNames.size(); ++i)
    {
        if (lightModes[i] != nullptr)
            shader->m_SubShaders.front().m_Passes[i].m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] =
                GetShaderTagID(lightModes[i]);
    }
    AddFixtureShader(fixture, pathID, name, shader, slices);
    return true;
}

} // namespace

// Stores a colour shader for the GL platform alone, with a second variant under `keyword`. It
// starts from the plain parsed form and adds one record and one entry per stage. Both variants use
// the same GLSL text, so they differ in the keyword and not in what they draw.
void AddKeywordColorShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const char* keyword)
{
    SerializedShader* shader = MakeColorParsedForm(name, "P", true, false, false);
    // A reference into the parsed form, so the records pushed below land in the shader itself.
    SerializedPass& pass = shader->m_SubShaders[0].m_Passes[0];
    FixtureSlice gl {kShaderFixtureGLPlatform, {ColorGLSLEntry(true), ColorGLSLEntry(false)}};
    for (int stage = 1; stage <= 2; ++stage)
    {
        // The slice size is read before the new entry is appended, so it is the index that entry
        // will get: 2 for the vertex stage, 3 for the fragment stage, after the plain entries 0
        // and 1. Appending first would make the record point one too far.
        SerializedSubProgram record = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, uint32_t(gl.second.size()), keyword);
        record.AddVectorParam("_Color", 2, 0, 0, 4);
        pass.m_Programs[stage].m_SubPrograms.push_back(record);
        gl.second.push_back(ColorGLSLEntry(stage == 1, keyword));
    }
    AddFixtureShader(fixture, pathID, name, shader, {gl});
}

namespace
{
// "Test/Pass"'s GLSL: a triangle over the whole target from the vertex index; the {} fragment the
// material colour, the {RED_ON} one red.
constexpr const char* kPassFixtureGLSL = R"(#ifdef VERTEX
#version 330
void main()
{
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
$DECLARATION
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = $COLOR;
}
#endif
)";

// Used for both the stored entries and the records that name them, so the two agree on the
// keyword.
constexpr const char* kPassFixtureKeyword = "RED_ON";

// Entries per platform in the order vertex {}, vertex {RED_ON}, fragment {}, fragment {RED_ON}.
bool AddPassShader(SerializedFileFixture& fixture, std::string& error)
{
    // Shared by both platforms. The zero at the end suits the only GL parameter as well as the
    // start of the Vulkan block.
    const std::vector<SubProgramBlobParam> colorParam = {{"_Color", 0, 1, 4, 0, 0, 0}};
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    const std::vector<std::vector<uint32_t>> modules = GetPassFixtureSpirvModules();
    // Odd indices are the RED_ON variant. The stage number passed is 0 for all four, so entries 0
    // and 2 come from the same inputs, and so do 1 and 3. The order still matters because the
    // records below use the index.
    for (int index = 0; index < 4; ++index)
    {
        const bool redOn = index % 2 == 1;
        const char* keyword = redOn ? kPassFixtureKeyword : nullptr;
        gl.second.push_back(MakeFixtureGLSLEntry(GetPassFixtureGLSL(redOn), keyword, 0,
            redOn ? std::vector<SubProgramBlobParam>() : colorParam));
        std::vector<FixtureVulkanBlock> blocks;
        // The red fragment reads no colour, so its entry gets neither a parameter nor a uniform
        // block.
        if (!redOn)
        {
            FixtureVulkanBlock block;
            block.group.name = "PassFragment";
            block.group.size = 16;
            block.group.params = colorParam;
            block.bindWord = FixtureVulkanBlockWord(2, false);
            blocks.push_back(block);
        }
        SubProgramBlobDescription entry;
        // Module 0 is the triangle vertex stage, 1 the fragment with the material colour and 2 the
        // red fragment. A failure here returns before the parsed form is made, so "Test/Pass" is
        // not added.
        if (!MakeFixtureVulkanEntry(modules[0], modules[redOn ? 2 : 1], keyword, 0, blocks, entry, error))
            return false;
        vulkan.second.push_back(entry);
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/Pass";
    shader->m_PropInfo.m_Props.push_back(MakeFixtureProperty("_Color", "Colour", kSerializedPropertyColor, 1.0f, 0.0f, 0.0f, 1.0f));
    shader->m_PropInfo.m_Props.push_back(MakeFixtureProperty("_SrcBlend", "Source blend", kSerializedPropertyFloat, 1.0f, 0.0f, 0.0f, 0.0f));
    shader->m_PropInfo.m_Props.push_back(MakeFixtureProperty("_DstBlend", "Destination blend", kSerializedPropertyFloat, 0.0f, 0.0f, 0.0f, 0.0f));
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    SerializedPass pass;
    pass.m_Name = "P";
    pass.m_State.m_Name = "P";
    pass.m_State.zTest = SerializedShaderFloatValue(8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(1.0f);
    // The name is set after the value, because assigning a new SerializedShaderFloatValue replaces
    // the whole field and would drop a name set earlier. The value 1 equals the default of
    // `_SrcBlend` above, and the destination pair below follows the same pattern with 0.
    pass.m_State.rtBlend[0].srcBlend.name = PropertyNameToId("_SrcBlend");
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].destBlend.name = PropertyNameToId("_DstBlend");
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int index = 0; index < 4; ++index)
    {
        // Indices 0 and 1 belong to the vertex stage, 2 and 3 to the fragment stage. Index 3, for
        // example, gives a fragment record with RED_ON.
        const int stage = index < 2 ? 1 : 2;
        const char* keyword = index % 2 == 1 ? kPassFixtureKeyword : nullptr;
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, uint32_t(index), keyword));
        // Both slices are filled in the same order, so one index serves the GL and the Vulkan
        // record. Each stage ends up with four records: two variants on two platforms.
        pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, uint32_t(index), keyword));
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kShaderFixturePass, "Test/Pass", shader, {gl, vulkan});
    return true;
}

// The fallback pair: A's own sub-shader first, B's merged behind it when A is built.
bool AddFallbackShaders(SerializedFileFixture& fixture, std::string& error)
{
    for (const bool first : {true, false})
    {
        const char* name = first ? "Test/FallbackA" : "Test/FallbackB";
        SubProgramBlobDescription vertex, fragment;
        if (!ColorVulkanEntry(true, vertex, error) || !ColorVulkanEntry(false, fragment, error))
            return false;
        SerializedShader* shader = MakeColorParsedForm(name, first ? "A" : "B", true, true, false);
        // Stays empty for B. A lists B's path ID before B has been added, which works because the
        // path IDs are constants and not positions in the fixture.
        std::vector<int64_t> dependencies;
        if (first)
        {
            shader->m_FallbackName = "Test/FallbackB";
            dependencies.push_back(kShaderFixtureFallbackB);
        }
        AddFixtureShader(fixture, first ? kShaderFixtureFallbackA : kShaderFixtureFallbackB, name, shader,
            {{kShaderFixtureGLPlatform, {ColorGLSLEntry(true), ColorGLSLEntry(false)}}, {kShaderFixtureVulkanPlatform, {vertex, fragment}}},
            dependencies);
    }
    return true;
}

// A shader stored before render states had one blend set per target (state version 1): the record
// laid out as it was then, the rest as now.
struct OldRenderState
{
    core::string m_Name {"OLDSTATE", kMemString};
    // One set of blend fields directly in the state, where the present record keeps them per
    // target in rtBlend.
    SerializedShaderFloatValue srcBlend {5.0f}, destBlend {10.0f}, srcBlendAlpha {1.0f}, destBlendAlpha {0.0f},
        blendOp {0.0f}, blendOpAlpha {0.0f}, colMask {14.0f};
    SerializedShaderFloatValue zTest {4.0f}, zWrite {0.0f}, culling {2.0f};
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;

    // Returns the name of the present record, not of this struct, so the type tree describes an
    // older layout under the same type name. The other Old structs do likewise.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the stored layout. The same function builds the type
        // tree and writes the bytes, so moving or renaming a field changes both together.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zTest, "zTest");
        transfer.Transfer(zWrite, "zWrite");
        transfer.Transfer(culling, "culling");
        transfer.Transfer(gpuProgramID, "gpuProgramID");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
        transfer.Transfer(lighting, "lighting");
        // The bool before it takes less than a full alignment unit, so padding is needed for the
        // next field to start aligned.
        transfer.Align();
    }
};

struct OldPass
{
    PassNameIndexMap m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    OldRenderState m_State;
    uint32_t m_ProgramMask = 0;
    // Left empty, with a program mask of 0: this shader tests the reading of the state and carries
    // no programs.
    SerializedProgram m_Programs[5];
    bool m_HasInstancingVariant = false;
    core::string m_UseName {kMemString}, m_Name {"OLDSTATE", kMemString}, m_TextureName {kMemString};
    SerializedTagMap m_Tags;

    static const char* GetTypeString() { return "SerializedPass"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndices, "m_NameIndices");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_State, "m_State");
        transfer.Transfer(m_ProgramMask, "m_ProgramMask");
        // The first name goes with index 0, so vertex is 0 and fragment 1 in this struct. In the
        // present SerializedPass the helpers above use 1 and 2, so do not copy indices from one to
        // the other.
        const char* names[5] = {"progVertex", "progFragment", "progGeometry", "progHull", "progDomain"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(m_Programs[i], names[i]);
        transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
        // Pads after the single bool, so the string that follows starts aligned.
        transfer.Align();
        transfer.Transfer(m_UseName, "m_UseName");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_TextureName, "m_TextureName");
        transfer.Transfer(m_Tags, "m_Tags");
    }
};

struct OldSubShader
{
    std::vector<OldPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_LOD, "m_LOD");
    }
};

// Apart from the sub-shaders, the members use the present types, so only the part from the
// sub-shader down to the state is laid out the old way.
struct OldParsedForm
{
    SerializedProperties m_PropInfo;
    std::vector<OldSubShader> m_SubShaders;
    core::string m_Name {"Test/OldState", kMemString}, m_CustomEditorName {kMemString}, m_FallbackName {kMemString};
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PropInfo, "m_PropInfo");
        transfer.Transfer(m_SubShaders, "m_SubShaders");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
        transfer.Transfer(m_FallbackName, "m_FallbackName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
        transfer.Align();
    }
};

struct OldStateShader
{
    core::string m_Name {"Test/OldState", kMemString};
    OldParsedForm m_ParsedForm;
    // These arrays and the blob below stay empty, so the object stores no platform slice at all.
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    dynamic_array<ShaderReference> m_Dependencies;
    bool m_ShaderIsBaked = true;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
        transfer.Transfer(platforms, "platforms");
        transfer.Align();
        transfer.Transfer(offsets, "offsets");
        transfer.Align();
        transfer.Transfer(compressedLengths, "compressedLengths");
        transfer.Align();
        transfer.Transfer(decompressedLengths, "decompressedLengths");
        transfer.Align();
        transfer.Transfer(compressedBlob, "compressedBlob");
        // The blob is made of single bytes and can end at any offset, so the padding matters here
        // once it holds data.
        transfer.Align();
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        transfer.Align();
    }
};

// Adds the old-state shader without AddFixtureShader, because its layout needs a type entry of its
// own. The type tree and the object's bytes come from the same OldStateShader instance and the
// same Transfer functions, so the tree matches the bytes it describes.
void AddOldStateShader(SerializedFileFixture& fixture, int64_t pathID)
{
    OldStateShader shader;
    OldSubShader subShader;
    OldPass pass;
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Vertex");
    subShader.m_Passes.push_back(pass);
    shader.m_ParsedForm.m_SubShaders.push_back(subShader);
    FixtureType type;
    type.typeID = 48;
    type.hasTree = true;
    TypeTreeBuildTransfer build;
    // The tree is built from a live object, so the shader must be filled in and stay alive until
    // TransferRoot is done.
    build.Init(&type.tree, 0, &shader, int32_t(sizeof(shader)));
    build.TransferRoot(shader, "Shader");
    fixture.types.push_back(type);
    FixtureObject object;
    object.pathID = pathID;
    // The type was appended just above, so its index is the last one. With two types already
    // present it becomes index 2. Adding another type in between would tie the object to the wrong
    // tree.
    object.type = uint32_t(fixture.types.size() - 1);
    object.data = WriteStoredBytes<BinaryStreamWriteTransfer>(shader);
    fixture.objects.push_back(object);
}

} // namespace

// Returns copies of the unlit modules as words, vertex first and fragment second. ColorVulkanEntry
// picks them by position.
std::vector<std::vector<uint32_t>> GetShaderFixtureSpirvModules()
{
    return {std::vector<uint32_t>(std::begin(kUnlit_vert), std::end(kUnlit_vert)),
        std::vector<uint32_t>(std::begin(kUnlit_frag), std::end(kUnlit_frag))};
}

// Fills in the two markers of the template. The plain variant declares `_Color` and outputs it,
// while the red one gets an empty declaration and a constant colour.
std::string GetPassFixtureGLSL(bool redOn)
{
    std::string text = kPassFixtureGLSL;
    // Replaces the first match only, which is enough as each marker occurs once. A marker missing
    // from the template would make find return npos and replace throw std::out_of_range.
    const auto replace = [&text](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    replace("$DECLARATION", redOn ? "" : "uniform vec4 _Color;");
    replace("$COLOR", redOn ? "vec4(1.0, 0.0, 0.0, 1.0)" : "_Color");
    return text;
}

// The order is triangle vertex, plain fragment, red fragment. AddPassShader relies on it, so a new
// module belongs at the end.
std::vector<std::vector<uint32_t>> GetPassFixtureSpirvModules()
{
    return {std::vector<uint32_t>(std::begin(kPassTriangle_vert), std::end(kPassTriangle_vert)),
        std::vector<uint32_t>(std::begin(kPass_frag), std::end(kPass_frag)),
        std::vector<uint32_t>(std::begin(kPassRedOn_frag), std::end(kPassRedOn_frag))};
}

// Fills the fixture with the whole set of shaders and stops at the first helper that fails. What
// was added before the failure stays in the fixture, so callers should drop it on false.
bool BuildShaderFixture(SerializedFileFixture& fixture, std::string& error)
{
    fixture.version = 17;
    // The old-state shader depends on this: its layout differs from the present records, and the
    // type tree is what describes it.
    fixture.typeTrees = true;
    if (!AddColorShader(fixture, kShaderFixtureColor, "Test/Color", "COLOR", true, true, true, error)
        || !AddColorShader(fixture, kShaderFixtureGLOnly, "Test/GLOnly", "P", true, false, false, error))
        return false;
    AddOldStateShader(fixture, kShaderFixtureOldState);
    // The && chain runs left to right and skips the rest after a failure, so `error` keeps the
    // text of the step that failed. Put new shaders after the fallback pair, because
    // WriteShaderFixtureFuzzSeeds names the leading objects by position.
    return AddPassShader(fixture, error)
        && AddColorShader(fixture, kShaderFixtureVulkanOnly, "Test/VulkanOnly", "COLOR", false, true, false, error)
        && AddFallbackShaders(fixture, error)
        && AddSkyboxFixtureShaders(fixture, error)
        && AddUnlitTexturedFixtureShader(fixture, error)
        && AddMultiPassShader(fixture, kShaderFixtureTwoPass, "Test/TwoPass", {"FIRST", "SECOND"}, error)
        && AddMultiPassShader(fixture, kShaderFixtureThreePass, "Test/ThreePass", {"FIRST", "SECOND", "THIRD"}, error)
        && AddMultiPassShader(fixture, kShaderFixtureShadowCaster, "Test/ShadowCaster", {"BASE", "CASTER"}, error, {nullptr, "ShadowCaster"})
        && AddBlitFixtureShaders(fixture, error)
        && AddUnlitTexturedFixtureShader(fixture, error, kShaderFixtureUnlitTexturedCull, "Test/UnlitTexturedCull", 2)
        && AddLitProbeFixtureShaders(fixture, error)
        && AddHaloFixtureShader(fixture, kShaderFixtureHalo, "Test/Halo", error)
        && AddShadowChannelsFixtureShader(fixture, error)
        && AddSampleLitFixtureShader(fixture, error, kShaderFixtureSampleLit)
        && AddBillboardFixtureShader(fixture, error)
        && AddCRTCounterFixtureShader(fixture, error)
        && AddMultiPassShader(fixture, kShaderFixturePrepass, "Test/Prepass", {"BASE", "FINAL"}, error, {"PrepassBase", "PrepassFinal"})
        && AddMultiPassShader(fixture, kShaderFixtureMotionVectors, "Test/MotionVectors", {"OBJECT", "CAMERA", "CAMERA_OWN_DEPTH"},
            error, {"MotionVectors"})
        && AddMultiPassShader(fixture, kShaderFixtureMeta, "Test/Meta", {"META"}, error, {"Meta"})
        && AddGILitFixtureShader(fixture, error)
        && AddTerrainGIMetaFixtureShader(fixture, error)
        && AddSpriteMaskFixtureShader(fixture, error)
        && AddVideoDecodeShader(fixture, kShaderFixtureVideoDecodeWithoutSplit, "Test/VideoDecodeWithoutSplit",
            "Flip_RGBASplit_To_RGBA", true, error)
        && AddTerrainFixtureShaders(fixture, error)
        && AddSpriteDefaultFixtureShader(fixture, error)
        && AddTreeFixtureShaders(fixture, error)
        && AddTerrainEngineFixtureShaders(fixture, "Test/UnlitTextured", kShaderFixtureUnlitTextured, error);
}

bool WriteShaderFixtureFile(const std::string& path, std::string& error)
{
    SerializedFileFixture fixture;
    // The fixture is complete before the path is touched, so a failed build leaves an existing
    // file alone.
    if (!BuildShaderFixture(fixture, error))
        return false;
    if (!WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Writes two seed files for each of the leading fixture objects, up to 14 for the seven names. The
// folder must exist already, since std::ofstream does not create one. Files written before a
// failure stay on disk.
bool WriteShaderFixtureFuzzSeeds(const std::string& folder, std::string& error)
{
    SerializedFileFixture fixture;
    if (!BuildShaderFixture(fixture, error))
        return false;
    // Matched to the objects by position and not by shader name, so the list must follow the order
    // in BuildShaderFixture. Inserting a shader among the first seven would put wrong names on the
    // seeds after it.
    const char* names[] = {"color", "glonly", "oldstate", "pass", "vulkanonly", "fallbacka", "fallbackb"};
    // Ends at the shorter of the two lists, so the many objects after the seventh get no seed.
    for (size_t i = 0; i < fixture.objects.size() && i < std::size(names); ++i)
    {
        for (const uint8_t selector : {uint8_t(0), uint8_t(2)})
        {
            const std::string path = folder + "/" + names[i] + (selector == 0 ? "-binary" : "-typechecked");
            std::ofstream file(path, std::ios::binary);
            // The first byte of a seed is the selector and the object's bytes follow unchanged.
            // "color-typechecked" thus starts with byte 2 and "color-binary" with byte 0, and both
            // are one byte longer than the object.
            file.put(char(selector));
            file.write(reinterpret_cast<const char*>(fixture.objects[i].data.data()), std::streamsize(fixture.objects[i].data.size()));
            // One check covers opening, the selector byte and the data, because a stream that has
            // failed stays failed and ignores later writes.
            if (!file)
            {
                error = "cannot write " + path;
                return false;
            }
        }
    }
    return true;
}
