/*
 * Builds a two-pass shader, probe then composite, and stores it with GL and Vulkan programs.
 * `PassStages` is the one source of parameter numbering: it runs once while the program entries
 * are encoded and again while the passes are written, so both sides agree on indices. The passes
 * name their programs by entry number, so the encoding loop and the pass loop must walk passes and
 * stages in the same order. The serialized form is created only after every entry has been
 * encoded, so a failure returns before anything reaches the fixture.
 */
#include "Tests/ShaderFixtures/DeferredReflectionsFixtureShader.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/DeferredReflections.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredReflectionsComposite.frag.h"
#include "Tests/ShaderFixtures/Shaders/DeferredShading.vert.h"

namespace
{
// The GL stages of both passes ($COMPOSITE "#define COMPOSITE 1" for the composite), as
// DeferredReflections.frag describes them; the GL depth texture holds window depth 0..1 of clip
// depth -1..1.
constexpr const char* kDeferredReflectionsGLSL = R"(#ifdef VERTEX
#version 450
uniform vec4 hlslcc_mtx4x4quelt_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_MatrixVP[4];
in vec4 in_POSITION0;
void main()
{
    mat4 objectToWorld = mat4(hlslcc_mtx4x4quelt_ObjectToWorld[0], hlslcc_mtx4x4quelt_ObjectToWorld[1],
        hlslcc_mtx4x4quelt_ObjectToWorld[2], hlslcc_mtx4x4quelt_ObjectToWorld[3]);
    mat4 viewProjection = mat4(hlslcc_mtx4x4quelt_MatrixVP[0], hlslcc_mtx4x4quelt_MatrixVP[1], hlslcc_mtx4x4quelt_MatrixVP[2],
        hlslcc_mtx4x4quelt_MatrixVP[3]);
    gl_Position = viewProjection * (objectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
#version 450
$COMPOSITE
#ifdef COMPOSITE
uniform sampler2D _CameraReflectionsTexture;
uniform float _DstBlend;
#else
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform samplerCube quelt_SpecCube0;
uniform vec4 hlslcc_mtx4x4quelt_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4quelt_CameraInvProjection[4];
uniform vec4 quelt_SpecCube0_HDR;
uniform vec4 quelt_SpecCube0_BoxMax;
uniform vec4 quelt_SpecCube0_BoxMin;
uniform vec4 quelt_SpecCube0_ProbePosition;
uniform vec4 quelt_SpecCube1_ProbePosition;
uniform vec4 _ScreenParams;
uniform vec4 _ProjectionParams;
vec3 BoxProjected(vec3 world, vec3 ray)
{
    vec3 planes = mix(quelt_SpecCube0_BoxMin.xyz, quelt_SpecCube0_BoxMax.xyz, step(vec3(0.0), ray));
    vec3 distances = (planes - world) / ray;
    float along = min(min(distances.x, distances.y), distances.z);
    return world + ray * along - quelt_SpecCube0_ProbePosition.xyz;
}
#endif
layout(location = 0) out vec4 SV_Target0;
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef COMPOSITE
    vec3 reflection = texelFetch(_CameraReflectionsTexture, pixel, 0).rgb;
    SV_Target0 = _DstBlend != 0.0 ? vec4(reflection, 0.0) : vec4(exp2(-reflection), 1.0);
#else
    mat4 cameraToWorld = mat4(hlslcc_mtx4x4quelt_CameraToWorld[0], hlslcc_mtx4x4quelt_CameraToWorld[1],
        hlslcc_mtx4x4quelt_CameraToWorld[2], hlslcc_mtx4x4quelt_CameraToWorld[3]);
    mat4 inverseProjection = mat4(hlslcc_mtx4x4quelt_CameraInvProjection[0], hlslcc_mtx4x4quelt_CameraInvProjection[1],
        hlslcc_mtx4x4quelt_CameraInvProjection[2], hlslcc_mtx4x4quelt_CameraInvProjection[3]);
    float depth = texelFetch(_CameraDepthTexture, pixel, 0).r;
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float ndcY = _ProjectionParams.x < 0.0 ? 1.0 - 2.0 * uv.y : 2.0 * uv.y - 1.0;
    vec4 view = inverseProjection * vec4(uv.x * 2.0 - 1.0, ndcY, depth * 2.0 - 1.0, 1.0);
    vec3 world = (cameraToWorld * vec4(view.xy / view.w, -view.z / view.w, 1.0)).xyz;
    vec4 gloss = texelFetch(_CameraGBufferTexture1, pixel, 0);
    vec3 n = normalize(texelFetch(_CameraGBufferTexture2, pixel, 0).xyz * 2.0 - 1.0);
    vec3 ray = reflect(normalize(world - cameraToWorld[3].xyz), n);
    if (quelt_SpecCube0_ProbePosition.w > 0.0)
        ray = BoxProjected(world, ray);
    float roughness = 1.0 - gloss.a;
    float mip = roughness * (1.7 - 0.7 * roughness) * float(textureQueryLevels(quelt_SpecCube0) - 1);
    vec4 encoded = textureLod(quelt_SpecCube0, ray, mip);
    vec3 decoded = quelt_SpecCube0_HDR.x * pow(quelt_SpecCube0_HDR.w * (encoded.a - 1.0) + 1.0, quelt_SpecCube0_HDR.y) * encoded.rgb;
    vec3 outside = max(max(quelt_SpecCube0_BoxMin.xyz - world, world - quelt_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = clamp(1.0 - length(outside) / quelt_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(decoded * gloss.rgb, weight);
#endif
}
#endif
)";

// Position only: the probe's volume mesh or the full-screen quad.
constexpr uint32_t kReflectionChannels = 1u << 0;
// Stored with each 2D texture binding; the cube's word differs in the low byte alone, 4 in place
// of 2.
constexpr uint32_t kTexture2DExtra = 0xFFFFFF02u;
constexpr uint32_t kTextureCubeExtra = 0xFFFFFF04u;

// The order here sets the GL indices (2 and 3, after the two vertex matrices) and the offsets in
// the Vulkan fragment block (0 and 64), so reordering must match the block the fragment module
// declares.
const char* const kProbeMatrices[] = {"quelt_CameraToWorld", "quelt_CameraInvProjection"};
// These follow the matrices: GL indices 4 to 10, block offsets 128 to 224 in steps of 16.
const char* const kProbeVectors[] = {"quelt_SpecCube0_HDR", "quelt_SpecCube0_BoxMax", "quelt_SpecCube0_BoxMin",
    "quelt_SpecCube0_ProbePosition", "quelt_SpecCube1_ProbePosition", "_ScreenParams", "_ProjectionParams"};
// The probe pass's textures in unit order; the cube is last.
const char* const kProbeTextures[] = {"_CameraDepthTexture", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "quelt_SpecCube0"};

/// One pass's GL loose values (numbered in order) and Vulkan blocks.
struct ReflectionStages
{
    // The last field of a parameter is its running number here.
    std::vector<SubProgramBlobParam> glParams;
    // The last field of a parameter is a byte offset here. The vertex block comes first, then the
    // fragment block.
    std::vector<FixtureVulkanBlock> blocks;
};

// Both stages of a pass share one GL list, vertex matrices first, while each Vulkan stage gets a
// block of its own. The result depends on `composite` alone, so repeated calls give identical
// numbering.
ReflectionStages PassStages(bool composite)
{
    ReflectionStages stages;
    // The GLSL declares these matrices as vec4[4] arrays with an "hlslcc_mtx4x4" prefix; the
    // parameters carry the plain names.
    stages.glParams = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    FixtureVulkanBlock vertex;
    vertex.group.name = "DeferredShadingVertex";
    // Two 4 x 4 float matrices of 64 bytes each, the second starting at 64.
    vertex.group.size = 128;
    vertex.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    vertex.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureVulkanBlock fragment;
    fragment.bindWord = FixtureVulkanBlockWord(2, false);
    if (composite)
    {
        // Number 2 follows the two vertex matrices in the GL list; in its own Vulkan block the
        // same value starts at offset 0.
        stages.glParams.push_back({"_DstBlend", 0, 1, 1, 0, 0, 2});
        fragment.group.name = "DeferredReflectionsComposite";
        fragment.group.params = {{"_DstBlend", 0, 1, 1, 0, 0, 0}};
        // The block holds a single 4-byte float, but its size is kept a multiple of 16.
        fragment.group.size = 16;
    }
    else
    {
        fragment.group.name = "DeferredReflectionsFragment";
        uint32_t offset = 0;
        for (const char* name : kProbeMatrices)
        {
            // The list's size before the push is the next free number, so names added in front
            // would shift every later one.
            stages.glParams.push_back({name, 0, 4, 4, 1, 0, uint32_t(stages.glParams.size())});
            fragment.group.params.push_back({name, 0, 4, 4, 1, 0, offset});
            offset += 64;
        }
        for (const char* name : kProbeVectors)
        {
            stages.glParams.push_back({name, 0, 1, 4, 0, 0, uint32_t(stages.glParams.size())});
            fragment.group.params.push_back({name, 0, 1, 4, 0, 0, offset});
            offset += 16;
        }
        // Two matrices and seven vectors give 2 * 64 + 7 * 16 = 240 bytes, already a multiple of
        // 16, so no rounding is needed.
        fragment.group.size = offset;
    }
    stages.blocks = {vertex, fragment};
    return stages;
}

// Appends the textures the pass's fragment stage samples. The units come from array order, so GL
// and Vulkan entries describe the same textures in the same sequence.
void AddPassTextures(SubProgramBlobDescription& entry, bool composite, bool vulkan)
{
    // GL stores the bare unit number; Vulkan needs the unit packed into a binding word together
    // with the fragment stage flag.
    const auto word = [vulkan](uint32_t unit) { return vulkan ? MakeBindingWord(1, unit, kBindingStageFragment) : unit; };
    if (composite)
    {
        entry.bindings.push_back({"_CameraReflectionsTexture", 0, word(0), kTexture2DExtra});
        return;
    }
    // The last array element is the one marked as a cube (unit 3 of 0 to 3), so a 2D texture
    // appended after it would wrongly take the cube's word.
    for (uint32_t unit = 0; unit < std::size(kProbeTextures); ++unit)
        entry.bindings.push_back({kProbeTextures[unit], 0, word(unit), unit + 1 == std::size(kProbeTextures) ? kTextureCubeExtra : kTexture2DExtra});
}

// Fills in the marker to select a pass. The marker has to stay in the text, since `replace` throws
// when `find` returns npos, and it has to stay below the fragment stage's #version line, which
// GLSL wants ahead of other directives. For the probe pass it becomes an empty line and the #else
// branches compile.
std::string DeferredReflectionsGLSL(bool composite)
{
    std::string text = kDeferredReflectionsGLSL;
    const std::string marker = "$COMPOSITE";
    text.replace(text.find(marker), marker.size(), composite ? "#define COMPOSITE 1" : "");
    return text;
}

// Makes a state value that holds a number and is also tied to a property name, which is how the
// blend factors can follow "_SrcBlend" and "_DstBlend".
SerializedShaderFloatValue NamedValue(const char* name, float value)
{
    SerializedShaderFloatValue named(value);
    ResolvePropertyName(named.name, name);
    return named;
}
} // namespace

// Encodes four entries per platform, then writes the form whose passes refer to them. Returns
// false on the first Vulkan entry that cannot be encoded.
bool AddDeferredReflectionsShader(SerializedFileFixture& fixture, std::string& error)
{
    // The two slices grow in step, so one entry number is valid for both platforms.
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    // Both passes reuse the deferred shading shader's vertex module, so the vertex block in
    // `PassStages` has to match that module's layout.
    const std::vector<uint32_t> vertexModule(std::begin(kDeferredShading_vert), std::end(kDeferredShading_vert));
    // Entries 0/1 the probe pass's stages, 2/3 the composite's.
    for (const bool composite : {false, true})
    {
        const ReflectionStages stages = PassStages(composite);
        const std::vector<uint32_t> fragmentModule = composite
            ? std::vector<uint32_t>(std::begin(kDeferredReflectionsComposite_frag), std::end(kDeferredReflectionsComposite_frag))
            : std::vector<uint32_t>(std::begin(kDeferredReflections_frag), std::end(kDeferredReflections_frag));
        // The vertex entry comes before the fragment entry; the entry number computed in the pass
        // loop relies on this.
        for (const bool vertexStage : {true, false})
        {
            // Vertex inputs are declared on the vertex entry only; the fragment entry gets an
            // empty mask.
            const uint32_t channels = vertexStage ? kReflectionChannels : 0u;
            SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(DeferredReflectionsGLSL(composite), nullptr, channels, stages.glParams);
            AddPassTextures(glEntry, composite, false);
            gl.second.push_back(glEntry);
            SubProgramBlobDescription vulkanEntry;
            // Either stage's entry receives both modules and both blocks; the channel mask is the
            // only argument that differs between the two.
            if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, channels, stages.blocks, vulkanEntry, error))
                return false;
            AddPassTextures(vulkanEntry, composite, true);
            vulkan.second.push_back(vulkanEntry);
        }
    }

    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kDeferredReflectionsShaderName;
    for (const char* name : {"_SrcBlend", "_DstBlend"})
    {
        SerializedProperty blend;
        blend.m_Name = name;
        blend.m_Description = name;
        blend.m_Type = kSerializedPropertyFloat;
        // The defaults, one and zero, replace the target. A zero "_DstBlend" also makes the
        // composite's GLSL output exp2(-reflection), the form meant for multiplying; a non-zero
        // value makes it output the plain reflection for adding.
        blend.m_DefValue[0] = std::string(name) == "_SrcBlend" ? 1.0f : 0.0f;
        shader->m_PropInfo.m_Props.push_back(blend);
    }
    SerializedSubShader subShader;
    // The probe pass has to stay pass 0 and the composite pass 1, matching the order in which the
    // entries were encoded.
    for (const bool composite : {false, true})
    {
        SerializedPass pass;
        pass.m_Name = composite ? "COMPOSITE" : "PROBE";
        pass.m_State.m_Name = pass.m_Name;
        // The probes keep to their volume's far side; the composite covers the screen.
        pass.m_State.zTest = SerializedShaderFloatValue(composite ? 8.0f : 4.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        // Colour and alpha share each factor, so the weight the probe pass writes to alpha is
        // blended the same way as its colour.
        pass.m_State.rtBlend[0].srcBlend = pass.m_State.rtBlend[0].srcBlendAlpha = NamedValue("_SrcBlend", 1.0f);
        pass.m_State.rtBlend[0].destBlend = pass.m_State.rtBlend[0].destBlendAlpha = NamedValue("_DstBlend", 0.0f);
        pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
        // Bits 1 and 2 are the two stage numbers the loop below fills in `m_Programs`.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        const ReflectionStages stages = PassStages(composite);
        for (int stage = 1; stage <= 2; ++stage)
        {
            // Stage 1 is the vertex and stage 2 the fragment stage: the probe pass uses entries 0
            // and 1, the composite 2 and 3. For the composite's fragment stage, 2 + (2 - 1) = 3.
            const uint32_t entry = (composite ? 2u : 0u) + uint32_t(stage - 1);
            SerializedSubProgram glProgram = MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, nullptr);
            // The values the GL programs take from the property sheets; the built-ins come from the device.
            for (const SubProgramBlobParam& param : stages.glParams)
            {
                const std::string name = param.name;
                // `rfind` with position 0 is a prefix test. What remains is "_ScreenParams" (9)
                // and "_ProjectionParams" (10) for the probe pass, and "_DstBlend" (2) for the
                // composite.
                if (name.rfind("quelt_", 0) != 0)
                    glProgram.AddVectorParam(name.c_str(), int32_t(param.index), 0, 0, int32_t(param.columnCount));
            }
            pass.m_Programs[stage].m_SubPrograms.push_back(glProgram);
            // The Vulkan record gets no parameters here, as its values are described by the blocks
            // inside the entry.
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, nullptr));
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kBuiltinDeferredReflectionsLocalIdentifier, kDeferredReflectionsShaderName, shader, {gl, vulkan});
    return true;
}
