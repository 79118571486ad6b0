/*
 * Builds two test shaders, one that lights a surface and one that shows the light constants as
 * pixel colours, and adds them to a fixture file. Both share a vertex stage and are described by
 * one form: fragment code in GLSL and SPIR-V plus the names of the values it reads. From a form,
 * one subprogram entry per stage and variant is made for each platform, and the pass then refers
 * to those entries by number. The order of names in the form, the layout of the SPIR-V block and
 * the entry numbering must therefore stay in step.
 */
#include "Tests/ShaderFixtures/LitProbeFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/LitProbe.frag.h"
#include "Tests/ShaderFixtures/Shaders/LitProbeLightmap.frag.h"
#include "Tests/ShaderFixtures/Shaders/LitProbeLightmap.vert.h"
#include "Tests/ShaderFixtures/Shaders/LitProbe.vert.h"
#include "Tests/ShaderFixtures/Shaders/LitProbeValues.frag.h"

namespace
{
// The cross-compiler form of Shaders/LitProbe.vert, .frag and LitProbeValues.frag: the matrices as
// vector arrays, the lighting values loose; the lightmap variant's text defines LIGHTMAP_ON.
constexpr const char* kLitProbeVertexGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_POSITION0;
out vec3 vs_NORMAL0;
#ifdef LIGHTMAP_ON
uniform vec4 quelt_LightmapST;
in vec2 in_TEXCOORD1;
out vec2 vs_TEXCOORD1;
#endif
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = hlslcc_mtx4x4quelt_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4quelt_ObjectToWorld[1].xyz * in_NORMAL0.y
        + hlslcc_mtx4x4quelt_ObjectToWorld[2].xyz * in_NORMAL0.z;
#ifdef LIGHTMAP_ON
    vs_TEXCOORD1 = in_TEXCOORD1 * quelt_LightmapST.xy + quelt_LightmapST.zw;
#endif
}
#endif
)";

// Sums probe light, one directional light, four point lights and a reflection. When a probe volume
// is on, it replaces just the linear probe terms; the quadratic ones are still added. Its texture
// holds red, green and blue in successive quarters along x, and the clamp keeps half a texel from
// each quarter's edge so that filtering does not mix colours. The floor of 1e-6 on the squared
// distance avoids an inverse square root of zero. A light at distance 2 with attenuation 0.25 is
// weighted by cosine / 2.
constexpr const char* kLitProbeFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform vec4 quelt_SHAr;
uniform vec4 quelt_SHAg;
uniform vec4 quelt_SHAb;
uniform vec4 quelt_SHBr;
uniform vec4 quelt_SHBg;
uniform vec4 quelt_SHBb;
uniform vec4 quelt_SHC;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 quelt_4LightPosX0;
uniform vec4 quelt_4LightPosY0;
uniform vec4 quelt_4LightPosZ0;
uniform vec4 quelt_4LightAtten0;
uniform vec4 quelt_LightColor0;
uniform vec4 quelt_LightColor1;
uniform vec4 quelt_LightColor2;
uniform vec4 quelt_LightColor3;
uniform vec4 quelt_ProbeVolumeParams;
uniform vec4 quelt_ProbeVolumeSizeInv;
uniform vec4 quelt_ProbeVolumeMin;
uniform vec4 quelt_SpecCube0_HDR;
uniform vec4 hlslcc_mtx4x4quelt_ProbeVolumeWorldToObject[4];
uniform sampler3D quelt_ProbeVolumeSH;
uniform samplerCube quelt_SpecCube0;
in vec3 vs_POSITION0;
in vec3 vs_NORMAL0;
#ifdef LIGHTMAP_ON
uniform sampler2D quelt_Lightmap;
in vec2 vs_TEXCOORD1;
#endif
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    vec3 sh = vec3(dot(quelt_SHAr, n), dot(quelt_SHAg, n), dot(quelt_SHAb, n));
    if (quelt_ProbeVolumeParams.x == 1.0)
    {
        vec3 position = vs_POSITION0;
        if (quelt_ProbeVolumeParams.y == 1.0)
            position = (hlslcc_mtx4x4quelt_ProbeVolumeWorldToObject[0] * vs_POSITION0.x
                + hlslcc_mtx4x4quelt_ProbeVolumeWorldToObject[1] * vs_POSITION0.y
                + hlslcc_mtx4x4quelt_ProbeVolumeWorldToObject[2] * vs_POSITION0.z + hlslcc_mtx4x4quelt_ProbeVolumeWorldToObject[3]).xyz;
        vec3 texCoord = (position - quelt_ProbeVolumeMin.xyz) * quelt_ProbeVolumeSizeInv.xyz;
        float halfTexel = 0.5 * quelt_ProbeVolumeParams.z;
        float x = clamp(texCoord.x * 0.25, halfTexel, 0.25 - halfTexel);
        sh = vec3(dot(texture(quelt_ProbeVolumeSH, vec3(x, texCoord.yz)), n),
            dot(texture(quelt_ProbeVolumeSH, vec3(x + 0.25, texCoord.yz)), n),
            dot(texture(quelt_ProbeVolumeSH, vec3(x + 0.5, texCoord.yz)), n));
    }
    vec4 quadratic = n.xyzz * n.yzzx;
    sh += vec3(dot(quelt_SHBr, quadratic), dot(quelt_SHBg, quadratic), dot(quelt_SHBb, quadratic));
    sh += quelt_SHC.rgb * (n.x * n.x - n.y * n.y);
    vec3 direct = _LightColor0.rgb * max(dot(n.xyz, _WorldSpaceLightPos0.xyz), 0.0);
    vec4 toLightX = quelt_4LightPosX0 - vs_POSITION0.x;
    vec4 toLightY = quelt_4LightPosY0 - vs_POSITION0.y;
    vec4 toLightZ = quelt_4LightPosZ0 - vs_POSITION0.z;
    vec4 lengthSq = max(toLightX * toLightX + toLightY * toLightY + toLightZ * toLightZ, vec4(1e-6));
    vec4 cosine = max((toLightX * n.x + toLightY * n.y + toLightZ * n.z) * inversesqrt(lengthSq), vec4(0.0));
    vec4 weight = cosine / (1.0 + lengthSq * quelt_4LightAtten0);
    vec3 vertexLights = quelt_LightColor0.rgb * weight.x + quelt_LightColor1.rgb * weight.y + quelt_LightColor2.rgb * weight.z
        + quelt_LightColor3.rgb * weight.w;
    vec4 reflection = texture(quelt_SpecCube0, n.xyz);
    float range = quelt_SpecCube0_HDR.w * (reflection.a - 1.0) + 1.0;
    vec3 color = sh + direct + vertexLights + quelt_SpecCube0_HDR.x * pow(range, quelt_SpecCube0_HDR.y) * reflection.rgb;
#ifdef LIGHTMAP_ON
    color += texture(quelt_Lightmap, vs_TEXCOORD1).rgb;
#endif
    SV_Target0 = vec4(color, 1.0);
}
#endif
)";

// Each pixel column shows one value: gl_FragCoord.x is 0.5 in the first column, which truncates to
// 0. Columns 0 to 9 are the vectors, 10 to 13 the matrix columns, and everything further right is
// zero. Column 8, for example, reads _WorldSpaceLightPos0.
constexpr const char* kLitProbeValuesFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform vec4 quelt_4LightPosX0;
uniform vec4 quelt_4LightPosY0;
uniform vec4 quelt_4LightPosZ0;
uniform vec4 quelt_4LightAtten0;
uniform vec4 quelt_LightColor0;
uniform vec4 quelt_LightColor1;
uniform vec4 quelt_LightColor2;
uniform vec4 quelt_LightColor3;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 hlslcc_mtx4x4quelt_WorldToLight[4];
in vec3 vs_POSITION0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 values[14] = vec4[14](quelt_4LightPosX0, quelt_4LightPosY0, quelt_4LightPosZ0, quelt_4LightAtten0, quelt_LightColor0,
        quelt_LightColor1, quelt_LightColor2, quelt_LightColor3, _WorldSpaceLightPos0, _LightColor0,
        hlslcc_mtx4x4quelt_WorldToLight[0], hlslcc_mtx4x4quelt_WorldToLight[1], hlslcc_mtx4x4quelt_WorldToLight[2],
        hlslcc_mtx4x4quelt_WorldToLight[3]);
    int index = int(gl_FragCoord.x);
    SV_Target0 = index < 14 ? values[index] : vec4(0.0);
}
#endif
)";

// One shader of the two: its name, path ID, fragment stage in both forms and the values that
// stage reads (vectors, then at most the one matrix), in the order of its block.
struct LitProbeShaderForm
{
    // Must start with a five-character prefix such as "Test/", which is cut off to name the Vulkan
    // fragment block.
    const char* name;
    int64_t pathID;
    const char* fragmentGLSL;
    std::vector<uint32_t> fragmentModule;
    // Left empty when there is no lightmap variant, as nothing reads it then.
    std::vector<uint32_t> lightmapFragmentModule;
    // The order fixes the byte offsets in the Vulkan block, so it must follow the block declared
    // in the SPIR-V module.
    std::vector<const char*> vectors;
    // May be null; otherwise it is placed after all the vectors.
    const char* matrix;
    /// Whether the shader has the lightmap variant ("LIGHTMAP_ON", programs 2 and 3).
    bool lightmapVariant;
    /// Whether the fragment stage samples the light probe proxy volume's texture and the reflection
    /// probe's cubemap.
    bool probeTextures;
};

// Used both as the define in the GLSL text and as the keyword the subprograms are listed under, so
// the two cannot drift apart.
constexpr const char* kLitProbeLightmapKeyword = "LIGHTMAP_ON";

// Vertex channels read: the position (0) and the normal (1), and uv1 (4) in the lightmap variant.
constexpr uint32_t kLitProbeChannels = (1u << 0) | (1u << 1);
constexpr uint32_t kLitProbeLightmapChannels = kLitProbeChannels | (1u << 4);
// A 2D and a 3D texture binding without a sampler of its own.
constexpr uint32_t kLitProbeTextureExtra = 0xFFFFFF02u;
constexpr uint32_t kLitProbeVolumeTextureExtra = 0xFFFFFF03u;
// The same for a cubemap.
constexpr uint32_t kLitProbeCubeTextureExtra = 0xFFFFFF04u;

/// The text with its keyword defined after each stage's version line.
std::string LitProbeVariantText(std::string text, bool lightmap)
{
    if (!lightmap)
        return text;
    // GLSL wants #version ahead of any other directive, so the define goes right after it. The
    // text holds a vertex and a fragment part, each with its own version line, and both get the
    // define.
    const std::string version = "#version 330\n";
    // Searching again from at + 1 steps past the line just handled. The inserted text contains no
    // version line, so the loop ends.
    for (size_t at = text.find(version); at != std::string::npos; at = text.find(version, at + 1))
        text.insert(at + version.size(), std::string("#define ") + kLitProbeLightmapKeyword + "\n");
    return text;
}

// Both stages carry the same full text, since each part is fenced by its own #ifdef. The entries
// differ just in the vertex channels, which are 0 for the fragment stage.
SubProgramBlobDescription LitProbeGLSLEntry(const LitProbeShaderForm& form, bool vertexStage, bool lightmap)
{
    // The last number of each parameter is its running index here, not a byte offset. For the
    // lighting shader the matrices take 0 and 1, its 21 vectors 2 to 22, the volume matrix 23 and
    // the lightmap scale and offset 24.
    std::vector<SubProgramBlobParam> params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    for (const char* name : form.vectors)
        params.push_back({name, 0, 1, 4, 0, 0, uint32_t(params.size())});
    if (form.matrix != nullptr)
        params.push_back({form.matrix, 0, 4, 4, 1, 0, uint32_t(params.size())});
    if (lightmap)
        params.push_back({"quelt_LightmapST", 0, 1, 4, 0, 0, uint32_t(params.size())});
    const uint32_t channels = lightmap ? kLitProbeLightmapChannels : kLitProbeChannels;
    SubProgramBlobDescription entry =
        MakeFixtureGLSLEntry(LitProbeVariantText(std::string(kLitProbeVertexGLSL) + form.fragmentGLSL, lightmap),
            lightmap ? kLitProbeLightmapKeyword : nullptr, vertexStage ? channels : 0u, params);
    // The lightmap uses slot 0, the probe volume 1 and the cubemap 2. The slots are fixed, so a
    // variant without a lightmap leaves 0 unused instead of moving the others.
    if (lightmap)
        entry.bindings.push_back({"quelt_Lightmap", 0, 0, kLitProbeTextureExtra});
    if (form.probeTextures)
    {
        entry.bindings.push_back({"quelt_ProbeVolumeSH", 0, 1, kLitProbeVolumeTextureExtra});
        entry.bindings.push_back({"quelt_SpecCube0", 0, 2, kLitProbeCubeTextureExtra});
    }
    return entry;
}

// Unlike the GLSL entry, parameters are grouped in one block per stage and their last number is a
// byte offset.
bool LitProbeVulkanEntry(const LitProbeShaderForm& form, bool vertexStage, bool lightmap, SubProgramBlobDescription& entry,
    std::string& error)
{
    FixtureVulkanBlock vertex;
    vertex.group.name = "LitProbeVertex";
    // Two 4 x 4 float matrices take 2 x 64 = 128 bytes, and the lightmap variant's extra vector
    // brings that to 144.
    vertex.group.size = lightmap ? 144 : 128;
    vertex.group.params.push_back({"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0});
    vertex.group.params.push_back({"quelt_MatrixVP", 0, 4, 4, 1, 0, 64});
    if (lightmap)
        vertex.group.params.push_back({"quelt_LightmapST", 0, 1, 4, 0, 0, 128});
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.group.name = std::string(form.name + 5) + "Fragment";
    for (const char* name : form.vectors)
    {
        // The block's size so far is the next value's offset, so it must be read before it grows.
        // The lighting shader's 21 vectors add 21 x 16 = 336 bytes, followed by 64 for its matrix.
        fragment.group.params.push_back({name, 0, 1, 4, 0, 0, fragment.group.size});
        fragment.group.size += 16;
    }
    if (form.matrix != nullptr)
    {
        fragment.group.params.push_back({form.matrix, 0, 4, 4, 1, 0, fragment.group.size});
        fragment.group.size += 64;
    }
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    const std::vector<uint32_t> vertexModule = lightmap
        ? std::vector<uint32_t>(std::begin(kLitProbeLightmap_vert), std::end(kLitProbeLightmap_vert))
        : std::vector<uint32_t>(std::begin(kLitProbe_vert), std::end(kLitProbe_vert));
    const uint32_t channels = lightmap ? kLitProbeLightmapChannels : kLitProbeChannels;
    // Both modules go into the entry whichever stage it is for; as in GLSL, the channel mask is
    // what tells the stages apart.
    if (!MakeFixtureVulkanEntry(vertexModule, lightmap ? form.lightmapFragmentModule : form.fragmentModule,
            lightmap ? kLitProbeLightmapKeyword : nullptr, vertexStage ? channels : 0u, {vertex, fragment}, entry, error))
        return false;
    // Textures are appended once the entry has been made, with the same numbers 0, 1 and 2 as in
    // GLSL, here packed into binding words visible to the fragment stage.
    if (lightmap)
        entry.bindings.push_back({"quelt_Lightmap", 0, MakeBindingWord(1, 0, kBindingStageFragment), kLitProbeTextureExtra});
    if (form.probeTextures)
    {
        entry.bindings.push_back(
            {"quelt_ProbeVolumeSH", 0, MakeBindingWord(1, 1, kBindingStageFragment), kLitProbeVolumeTextureExtra});
        entry.bindings.push_back({"quelt_SpecCube0", 0, MakeBindingWord(1, 2, kBindingStageFragment), kLitProbeCubeTextureExtra});
    }
    return true;
}

// Works in two steps: it encodes every entry for both platforms, then builds the shader whose pass
// points at them. All that can fail happens in the first step, so on failure no shader has been
// created and the fixture is untouched.
bool AddLitProbeShaderForm(SerializedFileFixture& fixture, const LitProbeShaderForm& form, std::string& error)
{
    // Entries 0 and 1 the plain variant's stages, 2 and 3 the lightmap variant's.
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool lightmap : {false, true})
    {
        // The plain variant comes first in the list, so leaving the loop here drops just the
        // lightmap one.
        if (lightmap && !form.lightmapVariant)
            break;
        // Vertex before fragment, which gives the vertex stages even entry numbers and the
        // fragment stages odd ones.
        for (const bool vertexStage : {true, false})
        {
            gl.second.push_back(LitProbeGLSLEntry(form, vertexStage, lightmap));
            SubProgramBlobDescription entry;
            if (!LitProbeVulkanEntry(form, vertexStage, lightmap, entry, error))
                return false;
            // Both lists grow by one in each round, so a given number means the same stage and
            // variant on either platform.
            vulkan.second.push_back(entry);
        }
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = form.name;
    SerializedSubShader subShader;
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Opaque");
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Geometry");
    SerializedPass pass;
    pass.m_Name = "FORWARD";
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("ForwardBase");
    // Bits 1 and 2 stand for the two stages that the loop below fills; the numbers match the
    // indices into m_Programs.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        for (const char* keyword : {static_cast<const char*>(nullptr), kLitProbeLightmapKeyword})
        {
            if (keyword != nullptr && !form.lightmapVariant)
                break;
            // Recovers the entry number from stage and variant, because this loop runs stage first
            // while the entries were written variant first. Stage 2 with the keyword gives 1 + 2 =
            // 3, the lightmap fragment entry.
            const uint32_t entry = uint32_t(stage - 1) + (keyword != nullptr ? 2u : 0u);
            // Each variant is listed twice, once per program type, with the same entry number in
            // either platform's slice.
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, keyword));
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, keyword));
        }
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, form.pathID, form.name, shader, {gl, vulkan});
    return true;
}
} // namespace

// The lighting shader goes in first. If the second one fails, the first is already in the fixture,
// so on false the fixture should not be taken as unchanged.
bool AddLitProbeFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    const LitProbeShaderForm lit {"Test/LitProbe", kShaderFixtureLitProbe, kLitProbeFragmentGLSL,
        std::vector<uint32_t>(std::begin(kLitProbe_frag), std::end(kLitProbe_frag)),
        std::vector<uint32_t>(std::begin(kLitProbeLightmap_frag), std::end(kLitProbeLightmap_frag)),
        {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr", "quelt_SHBg", "quelt_SHBb", "quelt_SHC", "_WorldSpaceLightPos0",
            "_LightColor0", "quelt_4LightPosX0", "quelt_4LightPosY0", "quelt_4LightPosZ0", "quelt_4LightAtten0", "quelt_LightColor0",
            "quelt_LightColor1", "quelt_LightColor2", "quelt_LightColor3", "quelt_ProbeVolumeParams", "quelt_ProbeVolumeSizeInv",
            "quelt_ProbeVolumeMin", "quelt_SpecCube0_HDR"},
        "quelt_ProbeVolumeWorldToObject", true, true};
    // The vectors are listed in the order of the columns the stage draws, so column i shows the
    // i-th name and the four matrix columns follow the tenth. The lightmap module is empty because
    // the variant flag is false.
    const LitProbeShaderForm values {"Test/LitProbeValues", kShaderFixtureLitProbeValues, kLitProbeValuesFragmentGLSL,
        std::vector<uint32_t>(std::begin(kLitProbeValues_frag), std::end(kLitProbeValues_frag)), {},
        {"quelt_4LightPosX0", "quelt_4LightPosY0", "quelt_4LightPosZ0", "quelt_4LightAtten0", "quelt_LightColor0", "quelt_LightColor1",
            "quelt_LightColor2", "quelt_LightColor3", "_WorldSpaceLightPos0", "_LightColor0"},
        "quelt_WorldToLight", false, false};
    return AddLitProbeShaderForm(fixture, lit, error) && AddLitProbeShaderForm(fixture, values, error);
}
