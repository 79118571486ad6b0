/*
 * Builds the "Test/GILit" shader from a table of three variants: plain forward, forward with the
 * real-time lightmap, and Meta. Every variant yields a vertex and a fragment entry for GL and the
 * same pair for Vulkan, and sub-programs that refer to those entries by index go into the
 * variant's pass. Two name lists, one per stage, feed both platforms, so GL parameter indices and
 * Vulkan block offsets come from the same order. The fixture is touched only in the last step, so
 * a failed encoding leaves it without the shader.
 */
#include "Tests/ShaderFixtures/GILitFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/GILit.frag.h"
#include "Tests/ShaderFixtures/Shaders/GILit.vert.h"
#include "Tests/ShaderFixtures/Shaders/GILitDynamic.frag.h"
#include "Tests/ShaderFixtures/Shaders/GILitDynamic.vert.h"
#include "Tests/ShaderFixtures/Shaders/GILitMeta.frag.h"
#include "Tests/ShaderFixtures/Shaders/GILitMeta.vert.h"

namespace
{
// The cross-compiler form of Shaders/GILit.vert and .frag; each variant's text defines its keyword
// (DYNAMICLIGHTMAP_ON, or META for the Meta pass) after the version lines.
constexpr const char* kGILitGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
#if defined(META)
uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform vec4 quelt_MetaVertexControl;
in vec2 in_TEXCOORD1;
in vec2 in_TEXCOORD2;
#elif defined(DYNAMICLIGHTMAP_ON)
uniform vec4 quelt_DynamicLightmapST;
in vec2 in_TEXCOORD2;
out vec2 vs_TEXCOORD2;
#endif
void main()
{
#if defined(META)
    vec2 lightmap = quelt_MetaVertexControl.x != 0.0 ? in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw
                                                     : in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * lightmap.x + hlslcc_mtx4x4quelt_MatrixVP[1] * lightmap.y
        + hlslcc_mtx4x4quelt_MatrixVP[3] + 0.0 * in_POSITION0;
#else
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(#if defined(DYNAMICLIGHTMAP_ON)
    vs_TEXCOORD2 = in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
#endif
#endif
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Color;
uniform vec4 _EmissionColor;
#if defined(META)
uniform vec4 quelt_MetaFragmentControl;
#elif defined(DYNAMICLIGHTMAP_ON)
uniform sampler2D quelt_DynamicLightmap;
in vec2 vs_TEXCOORD2;
#endif
layout(location = 0) out vec4 SV_Target0;
void main()
{
#if defined(META)
    if (quelt_MetaFragmentControl.x != 0.0)
        SV_Target0 = vec4(_Color.rgb, 1.0);
    else if (quelt_MetaFragmentControl.y != 0.0)
        SV_Target0 = vec4(_EmissionColor.rgb, 1.0);
    else
        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
#else
    vec3 irradiance = vec3(0.0);
#if defined(DYNAMICLIGHTMAP_ON)
    irradiance = texture(quelt_DynamicLightmap, vs_TEXCOORD2).rgb;
#endif
    SV_Target0 = vec4(_Color.rgb * irradiance + _EmissionColor.rgb, 1.0);
#endif
}
#endif
)";

// Serves both as the define that switches the text and as the keyword stored with the
// sub-programs, so the two cannot drift apart.
constexpr const char* kGILitDynamicKeyword = "DYNAMICLIGHTMAP_ON";
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kGILitTextureExtra = 0xFFFFFF02u;

// One of the three programs: the forward pass plain or with the real-time lightmap, or the Meta pass.
struct GILitVariant
{
    const char* define;   // the text's define (null: none)
    const char* keyword;  // the stored variant keyword (null: none)
    // The variant table sets at most one of these two flags; the helpers that pick channels and
    // vertex vectors test meta first.
    bool meta;
    bool lightmap;
    std::vector<uint32_t> vertexModule;
    std::vector<uint32_t> fragmentModule;
};

// Vertex channels: the position (0), uv1 (4) and uv2 (5).
uint32_t GILitChannels(const GILitVariant& variant)
{
    // Meta takes its place from uv1 or uv2, yet its text still reads in_POSITION0 (times zero), so
    // the position bit stays: 1 + 16 + 32 = 0x31. The lightmap variant gives 0x21 and the plain
    // one 0x1.
    if (variant.meta)
        return (1u << 0) | (1u << 4) | (1u << 5);
    return variant.lightmap ? (1u << 0) | (1u << 5) : (1u << 0);
}

// The order matters: it sets the parameter indices in GL and the byte offsets in the Vulkan vertex
// block, which the compiled module's block has to match.
std::vector<const char*> GILitVertexVectors(const GILitVariant& variant)
{
    if (variant.meta)
        return {"quelt_LightmapST", "quelt_DynamicLightmapST", "quelt_MetaVertexControl"};
    if (variant.lightmap)
        return {"quelt_DynamicLightmapST"};
    return {};
}

// The two colours come first in both lists, so they sit at offsets 0 and 16 of the fragment block
// in every variant; the Meta control vector follows at 32.
std::vector<const char*> GILitFragmentVectors(const GILitVariant& variant)
{
    if (variant.meta)
        return {"_Color", "_EmissionColor", "quelt_MetaFragmentControl"};
    return {"_Color", "_EmissionColor"};
}

// Puts the variant's define directly after the version line of both the vertex and the fragment
// section, because the two stages are compiled from one text and must agree on their inputs and
// outputs.
std::string GILitVariantText(const GILitVariant& variant)
{
    std::string text = kGILitGLSL;
    if (variant.define == nullptr)
        return text;
    const std::string version = "#version 330\n";
    // Searching on from at + 1 passes the line just handled, and the inserted define holds no
    // version text, so the loop ends.
    for (size_t at = text.find(version); at != std::string::npos; at = text.find(version, at + 1))
        text.insert(at + version.size(), std::string("#define ") + variant.define + "\n");
    return text;
}

// An entry's last number equals its place in the list, which the sub-program records rely on
// later. For Meta the matrices are 0 and 1, the vertex vectors 2 to 4, "_Color" 5,
// "_EmissionColor" 6 and the fragment control 7.
std::vector<SubProgramBlobParam> GILitGLSLParams(const GILitVariant& variant)
{
    std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    for (const char* name : GILitVertexVectors(variant))
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    for (const char* name : GILitFragmentVectors(variant))
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    return params;
}

// Both stages carry the whole text and the whole parameter list; only the vertex entry names
// vertex channels, the fragment one passes 0.
SubProgramBlobDescription GILitGLSLEntry(const GILitVariant& variant, bool vertexStage)
{
    SubProgramBlobDescription entry = MakeFixtureGLSLEntry(GILitVariantText(variant), variant.keyword,
        vertexStage ? GILitChannels(variant) : 0u, GILitGLSLParams(variant));
    if (variant.lightmap)
        entry.bindings.push_back({"quelt_DynamicLightmap", 0, 0, kGILitTextureExtra});
    return entry;
}

// Both blocks go into either stage's entry, as both modules do. When encoding fails the function
// returns before the texture binding is added.
bool GILitVulkanEntry(const GILitVariant& variant, bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    FixtureVulkanBlock vertex;
    vertex.group.name = "GILitVertex";
    vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    vertex.group.size = 128;
    // The two matrices fill bytes 0 to 127 and each vector takes 16 more. Meta's vectors land at
    // 128, 144 and 160 for a size of 176; the lightmap variant ends at 144, the plain one at 128.
    for (const char* name : GILitVertexVectors(variant))
    {
        vertex.group.params.push_back({name, 0, 1, 4, 0, 0, vertex.group.size});
        vertex.group.size += 16;
    }
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = "GILitFragment";
    // The running size doubles as the next offset, which counts on a new block starting at size 0.
    for (const char* name : GILitFragmentVectors(variant))
    {
        fragment.group.params.push_back({name, 0, 1, 4, 0, 0, fragment.group.size});
        fragment.group.size += 16;
    }
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    if (!MakeFixtureVulkanEntry(variant.vertexModule, variant.fragmentModule, variant.keyword,
            vertexStage ? GILitChannels(variant) : 0u, {vertex, fragment}, entry, error))
        return false;
    // The lightmap is in set 1, binding 0, apart from the vertex block in set 0 and the colours in
    // set 2.
    if (variant.lightmap)
        entry.bindings.push_back({"quelt_DynamicLightmap", 0, MakeBindingWord(1, 0, kBindingStageFragment), kGILitTextureExtra});
    return true;
}

// With depth on, the pass tests less-or-equal (4) and writes depth; with it off, the test is
// always (8) and nothing is written. Culling 0 draws both faces, so the winding of a mesh laid out
// in lightmap space does not matter.
SerializedPass MakeGILitPass(const char* name, const char* lightMode, bool depth)
{
    SerializedPass pass;
    pass.m_Name = name;
    pass.m_State.m_Name = name;
    pass.m_State.zTest = SerializedShaderFloatValue(depth ? 4.0f : 8.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(depth ? 1.0f : 0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID(lightMode);
    // Bits 1 and 2 stand for the vertex and fragment stages, the same numbers that index
    // m_Programs when the sub-programs are added.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    return pass;
}

// Sets red, green and blue to one value and alpha to 1, so a value of 0 gives opaque black.
SerializedProperty GILitColorProperty(const char* name, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = kSerializedPropertyColor;
    for (float& component : property.m_DefValue)
        component = value;
    property.m_DefValue[3] = 1.0f;
    return property;
}
} // namespace

bool AddGILitFixtureShader(SerializedFileFixture& fixture, std::string& error)
{
    // The Meta variant has a define but no stored keyword: it is the sole variant of its pass, so
    // nothing has to be selected, while the forward pass tells its two variants apart by keyword.
    const GILitVariant variants[] = {
        {nullptr, nullptr, false, false, std::vector<uint32_t>(std::begin(kGILit_vert), std::end(kGILit_vert)),
            std::vector<uint32_t>(std::begin(kGILit_frag), std::end(kGILit_frag))},
        {kGILitDynamicKeyword, kGILitDynamicKeyword, false, true,
            std::vector<uint32_t>(std::begin(kGILitDynamic_vert), std::end(kGILitDynamic_vert)),
            std::vector<uint32_t>(std::begin(kGILitDynamic_frag), std::end(kGILitDynamic_frag))},
        {"META", nullptr, true, false, std::vector<uint32_t>(std::begin(kGILitMeta_vert), std::end(kGILitMeta_vert)),
            std::vector<uint32_t>(std::begin(kGILitMeta_frag), std::end(kGILitMeta_frag))},
    };
    SerializedPass passes[2] = {MakeGILitPass("FORWARD", "ForwardBase", true), MakeGILitPass("META", "Meta", false)};
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const GILitVariant& variant : variants)
    {
        SerializedPass& pass = passes[variant.meta ? kGILitMetaPass : kGILitForwardPass];
        const std::vector<SubProgramBlobParam> params = GILitGLSLParams(variant);
        for (const bool vertexStage : {true, false})
        {
            // Taken before either push. Both slices grow by one entry per turn, so one index
            // serves GL and Vulkan: plain is 0 and 1, lightmap 2 and 3, Meta 4 and 5 (vertex
            // first). Adding to one slice alone would break this.
            const uint32_t entryIndex = uint32_t(gl.second.size());
            gl.second.push_back(GILitGLSLEntry(variant, vertexStage));
            SubProgramBlobDescription entry;
            if (!GILitVulkanEntry(variant, vertexStage, entry, error))
                return false;
            vulkan.second.push_back(entry);
            // The GL device reads material values through the record's parameters.
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entryIndex, variant.keyword);
            // Only names starting with an underscore are recorded, which leaves out the built-in
            // matrices and vectors. The index i is the parameter's own index, so the lightmap
            // variant records "_Color" at 3 and "_EmissionColor" at 4.
            for (size_t i = 0; i < params.size(); ++i)
                if (params[i].name[0] == '_')
                    glProgram.AddVectorParam(params[i].name.c_str(), int32_t(i), 0, 0, 4);
            const int stage = vertexStage ? 1 : 2;
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            pass.m_Programs[stage].m_SubPrograms.push_back(
                MakeFixtureSubProgram(kGpuProgramTypeVulkan, entryIndex, variant.keyword));
        }
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = "Test/GILit";
    shader->m_PropInfo.m_Props.push_back(GILitColorProperty("_Color", 1.0f));
    shader->m_PropInfo.m_Props.push_back(GILitColorProperty("_EmissionColor", 0.0f));
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    // The passes are copied here, so their programs must already be filled in. The push order
    // gives them the indices kGILitForwardPass and kGILitMetaPass.
    subShader.m_Passes.push_back(passes[kGILitForwardPass]);
    subShader.m_Passes.push_back(passes[kGILitMetaPass]);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kShaderFixtureGILit, "Test/GILit", shader, {gl, vulkan});
    return true;
}
