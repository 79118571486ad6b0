/*
 * Builds three small debug shaders from one table of descriptions. For each row, `GLSLParams`
 * numbers the GL uniforms, `VulkanEntry` lays the same values out in uniform blocks, and
 * `ShaderForm` writes the properties and the pass. The order of values in a row therefore fixes
 * both the GL numbers and the block offsets, and has to match the shader modules. A leading
 * underscore in a value's name marks it as a material property; other names are left out of the
 * properties and of the GL records' parameters.
 */
#include "Tests/ShaderFixtures/GIDebugFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/GIDebugTextureUV.frag.h"
#include "Tests/ShaderFixtures/Shaders/GIDebugTextureUV.vert.h"
#include "Tests/ShaderFixtures/Shaders/GIDebugUVLayout.vert.h"
#include "Tests/ShaderFixtures/Shaders/GIDebugUnlitColor.frag.h"

namespace
{
// The cross-compiler forms of the Vulkan stages in Shaders/GIDebug*; "Unlit/Color" and the UV
// layout share the flat colour's fragment stage.
#define QUELT_GI_DEBUG_COLOR_FRAGMENT_GLSL \
    "#ifdef FRAGMENT\n" \
    "#version 330\n" \
    "uniform vec4 _Color;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = _Color;\n" \
    "}\n" \
    "#endif\n"

// Adjacent literals join into one text holding both stages, each inside its own #ifdef, so the
// same string serves the vertex and the fragment entry.
constexpr const char* kUnlitColorGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(}
#endif
)" QUELT_GI_DEBUG_COLOR_FRAGMENT_GLSL;

// The mesh is drawn flat at its lightmap coordinates: a transformed uv of (0.5, 0.25) lands at
// object-space (0.5, 0.25, 0). The position is multiplied by zero, so it stays referenced without
// moving the vertex. "_StaticUV1" chooses uv1 with the static scale and offset, otherwise uv2 with
// the dynamic one.
constexpr const char* kUVLayoutGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform float _StaticUV1;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD1;
in vec2 in_TEXCOORD2;
void main()
{
    vec2 uv = _StaticUV1 != 0.0 ? in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw
                                : in_TEXCOORD2 * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
    vec4 world = hlslcc_mtx4x4quelt_ObjectToWorld[0] * uv.x + hlslcc_mtx4x4quelt_ObjectToWorld[1] * uv.y
        + hlslcc_mtx4x4quelt_ObjectToWorld[3] + 0.0 * in_POSITION0;
    gl_Position = hlslcc_mtx4x4quelt_MatrixVP[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixVP[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixVP[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixVP[3] * world.wwww;
}
#endif
)" QUELT_GI_DEBUG_COLOR_FRAGMENT_GLSL;

// A positive "_Decode_HDR".x turns decoding on: with x = 5, y = 1 and alpha 0.5 the colour is
// scaled by 2.5. The colour is clamped at zero before the 1 / 2.2 power because GLSL leaves `pow`
// undefined for a negative base.
constexpr const char* kTextureUVGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform float _StaticUV1;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vec4 st = _StaticUV1 != 0.0 ? quelt_LightmapST : quelt_DynamicLightmapST;
    vs_TEXCOORD0 = in_TEXCOORD0 * st.xy + st.zw;
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Decode_HDR;
uniform float _ConvertToLinearSpace;
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    vec3 colour = _Decode_HDR.x > 0.0 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;
    if (_ConvertToLinearSpace != 0.0)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    SV_Target0 = vec4(colour, 1.0);
}
#endif
)";

// A 2D texture binding without a sampler of its own.
constexpr uint32_t kGIDebugTextureExtra = 0xFFFFFF02u;
// The stored blend factors: source alpha, one minus source alpha.
constexpr float kBlendSourceAlpha = 5.0f;
constexpr float kBlendOneMinusSourceAlpha = 10.0f;

// One value a stage reads: its name and whether it is a single float (else a vector of four).
struct GIDebugValue
{
    // The first character matters: '_' makes the value a property and a parameter of the GL
    // records.
    const char* name;
    // Sets the component count and also how the value is packed into a Vulkan block.
    bool scalar;
};

// One shader: its programs, what its stages read, its blending and its properties.
struct GIDebugShader
{
    int64_t localIdentifier;
    const char* name;
    // "Vertex" and "Fragment" are appended to it, one block per stage.
    const char* blockPrefix;  // the Vulkan uniform blocks' names
    const char* glsl;
    // A bit mask of vertex inputs, applied to the vertex entry alone.
    uint32_t channels;
    std::vector<GIDebugValue> vertexValues;    // after the two matrices
    // Numbered after all the vertex values in GL, but laid out from offset 0 in a Vulkan block of
    // their own.
    std::vector<GIDebugValue> fragmentValues;
    std::vector<uint32_t> vertexModule;
    std::vector<uint32_t> fragmentModule;
    // Adds the "_MainTex" binding to every entry, and the matching property to the form.
    bool texture;
    // Selects source-alpha blending; when false the pass keeps the blend state it was made with.
    bool blended;
};

// `index` means a uniform number when called for GL and a byte offset when called for a Vulkan
// block.
SubProgramBlobParam BlobParam(const GIDebugValue& value, uint32_t index)
{
    return {value.name, 0, 1, value.scalar ? 1u : 4u, 0, 0, index};
}

// The matrices take 0 and 1, and each further value takes the list's current size. For the texture
// shader that gives "quelt_LightmapST" 2, "quelt_DynamicLightmapST" 3, "_StaticUV1" 4,
// "_Decode_HDR" 5 and "_ConvertToLinearSpace" 6.
std::vector<SubProgramBlobParam> GLSLParams(const GIDebugShader& shader)
{
    std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    for (const std::vector<GIDebugValue>* values : {&shader.vertexValues, &shader.fragmentValues})
        for (const GIDebugValue& value : *values)
            params.push_back(BlobParam(value, uint32_t(params.size())));
    return params;
}

// A std140 block of `values` at increasing offsets (a float takes 4 bytes, a vector 16 on a
// 16-byte boundary), starting at `offset`; the size rounded up to 16.
void AddBlockValues(SubProgramBlobGroup& group, const std::vector<GIDebugValue>& values, uint32_t offset)
{
    for (const GIDebugValue& value : values)
    {
        // Only a vector needs aligning: after a float ending at 20 it would start at 32, while a
        // float may follow directly.
        if (!value.scalar)
            offset = (offset + 15u) & ~15u;
        group.params.push_back(BlobParam(value, offset));
        offset += value.scalar ? 4u : 16u;
    }
    // The size counts from the start of the block, including what lies before the first value. The
    // texture shader's vertex values sit at 128, 144 and 160 and end at 164, so the block is 176
    // bytes; its fragment values end at 20, giving 32.
    group.size = (offset + 15u) & ~15u;
}

// Describes both stages' blocks whichever stage is asked for, as the entry is made from both
// modules; `vertexStage` affects only the channel mask. Returns false with `error` from the
// encoder.
bool VulkanEntry(const GIDebugShader& shader, bool vertexStage, SubProgramBlobDescription& entry, std::string& error)
{
    FixtureVulkanBlock vertex;
    vertex.group.name = std::string(shader.blockPrefix) + "Vertex";
    vertex.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    // The vertex values start behind the two 64-byte matrices. With no values the size is still
    // set, to 128.
    AddBlockValues(vertex.group, shader.vertexValues, 128);
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = std::string(shader.blockPrefix) + "Fragment";
    AddBlockValues(fragment.group, shader.fragmentValues, 0);
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    if (!MakeFixtureVulkanEntry(shader.vertexModule, shader.fragmentModule, nullptr, vertexStage ? shader.channels : 0u,
            {vertex, fragment}, entry, error))
        return false;
    if (shader.texture)
        entry.bindings.push_back({"_MainTex", 0, MakeBindingWord(1, 0, kBindingStageFragment), kGIDebugTextureExtra});
    return true;
}

// Components not given are zero. A texture property also gets a 2D "white" default, which samples
// as one when no texture is set.
SerializedProperty Property(const char* name, int32_t type, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f)
{
    SerializedProperty property = MakeFixtureProperty(name, name, type, x, y, z, w);
    if (type == kSerializedPropertyTexture)
    {
        property.m_DefTexture.m_DefaultName = "white";
        property.m_DefTexture.m_TexDim = 2;
    }
    return property;
}

// Takes the same `glParams` the GL entries were encoded with, so the numbers in the pass's records
// refer to the uniforms of those programs.
SerializedShader* ShaderForm(const GIDebugShader& shader, const std::vector<SubProgramBlobParam>& glParams)
{
    SerializedShader* form = SerializedShader::Create();
    form->m_Name = shader.name;
    for (const std::vector<GIDebugValue>* values : {&shader.vertexValues, &shader.fragmentValues})
        for (const GIDebugValue& value : *values)
        {
            if (value.name[0] != '_')
                continue;
            // The defaults give a neutral result: a white colour, a "_Decode_HDR" of (-1, 1, 0, 0)
            // whose negative x leaves texels undecoded, and zero for the switches, so "_StaticUV1"
            // starts on the dynamic lightmap's transform.
            if (std::string(value.name) == "_Color")
                form->m_PropInfo.m_Props.push_back(Property(value.name, kSerializedPropertyColor, 1.0f, 1.0f, 1.0f, 1.0f));
            else if (std::string(value.name) == "_Decode_HDR")
                form->m_PropInfo.m_Props.push_back(Property(value.name, kSerializedPropertyVector, -1.0f, 1.0f));
            else
                form->m_PropInfo.m_Props.push_back(Property(value.name, kSerializedPropertyFloat, 0.0f));
        }
    if (shader.texture)
        form->m_PropInfo.m_Props.push_back(Property("_MainTex", kSerializedPropertyTexture, 0.0f));

    SerializedSubShader subShader;
    // The pass arrives with its program records already in place; the loop further down only adds
    // parameters to them.
    SerializedPass pass = MakeFixtureAlwaysPass();
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    if (shader.blended)
    {
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendSourceAlpha);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    }
    // The GL device reads material values through the records' parameters.
    for (int stage = 1; stage <= 2; ++stage)
        for (SerializedSubProgram& program : pass.m_Programs[stage].m_SubPrograms)
        {
            // Vulkan records are passed over, since their values are described by the blocks in
            // the entries.
            if (program.m_GpuProgramType != kShaderFixtureGLSLProgramType)
                continue;
            // The same underscore test as for the properties, so each value parameter recorded
            // here has a property to supply it.
            for (const SubProgramBlobParam& param : glParams)
                if (param.name[0] == '_')
                    program.AddVectorParam(param.name.c_str(), int32_t(param.index), 0, 0, int32_t(param.columnCount));
        }
    subShader.m_Passes.push_back(pass);
    form->m_SubShaders.push_back(subShader);
    return form;
}

// Taking the array by reference keeps its length, so the whole module is copied without a separate
// word count.
template <size_t N>
std::vector<uint32_t> Module(const uint32_t (&words)[N])
{
    return std::vector<uint32_t>(std::begin(words), std::end(words));
}
} // namespace

bool AddGIDebugFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    // Vertex channels: the position (0), uv0 (3), uv1 (4) and uv2 (5).
    const GIDebugShader shaders[] = {
        {kBuiltinGIDebugUnlitColorLocalIdentifier, kGIDebugUnlitColorShaderName, "GIDebugUnlitColor", kUnlitColorGLSL, 1u << 0, {},
            {{"_Color", false}}, Module(kUnlit_vert), Module(kGIDebugUnlitColor_frag), false, false},
        {kBuiltinGIDebugUVLayoutLocalIdentifier, kGIDebugUVLayoutShaderName, "GIDebugUVLayout", kUVLayoutGLSL, (1u << 0) | (1u << 4) | (1u << 5),
            {{"quelt_LightmapST", false}, {"quelt_DynamicLightmapST", false}, {"_StaticUV1", true}}, {{"_Color", false}},
            Module(kGIDebugUVLayout_vert), Module(kGIDebugUnlitColor_frag), false, true},
        {kBuiltinGIDebugTextureUVLocalIdentifier, kGIDebugTextureUVShaderName, "GIDebugTextureUV", kTextureUVGLSL, (1u << 0) | (1u << 3),
            {{"quelt_LightmapST", false}, {"quelt_DynamicLightmapST", false}, {"_StaticUV1", true}},
            {{"_Decode_HDR", false}, {"_ConvertToLinearSpace", true}}, Module(kGIDebugTextureUV_vert),
            Module(kGIDebugTextureUV_frag), true, false},
    };
    for (const GIDebugShader& shader : shaders)
    {
        // Made once per shader and shared by the GL entries and the form, which keeps their
        // uniform numbers identical.
        const std::vector<SubProgramBlobParam> glParams = GLSLParams(shader);
        FixtureSlice gl {kShaderFixtureGLPlatform, {}};
        FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
        for (const bool vertexStage : {true, false})
        {
            SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(shader.glsl, nullptr, vertexStage ? shader.channels : 0u, glParams);
            if (shader.texture)
                glEntry.bindings.push_back({"_MainTex", 0, 0, kGIDebugTextureExtra});
            // Vertex then fragment, in both slices, so an entry has the same position on either
            // platform.
            gl.second.push_back(glEntry);
            SubProgramBlobDescription vulkanEntry;
            // Shaders are added one at a time, so a failure here leaves those from earlier rows in
            // the fixture.
            if (!VulkanEntry(shader, vertexStage, vulkanEntry, error))
                return false;
            vulkan.second.push_back(vulkanEntry);
        }
        AddFixtureShader(fixture, shader.localIdentifier, shader.name, ShaderForm(shader, glParams), {gl, vulkan});
    }
    return true;
}
