/*
 * Builds the five terrain shaders from two programs: a splat program shared by the first and the
 * add pass, and a grass program shared by the three detail shaders. MakeTerrainEngineSlices
 * encodes a program for both platforms, MakeTerrainEngineShader makes the serialized form around
 * it, and AddTerrainEngineFixtureShaders joins the two under each path ID. All encoding happens
 * before the first form is created, so a failure leaves the fixture unchanged and nothing to
 * release.
 */
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/DetailGrass.frag.h"
#include "Tests/ShaderFixtures/Shaders/DetailGrass.vert.h"
#include "Tests/ShaderFixtures/Shaders/TerrainSplat.frag.h"
#include "Tests/ShaderFixtures/Shaders/TerrainSplat.vert.h"

// The order is relied on below: 0 is the first pass, 1 the add pass, and 2 to 4 pair with the
// detail path IDs.
const char* const kTerrainEngineFixtureShaderNames[5] = {"Nature/Terrain/Standard",
    "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Hidden/TerrainEngine/Details/WavingDoublePass", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit"};

namespace
{
// The weights are used as they are, without normalising: a control texel of (0.25, 0.75, 0, 0)
// gives a quarter of "_Splat0" plus three quarters of "_Splat1". Alpha weights the fourth layer,
// so it is not an opacity.
constexpr const char* kTerrainSplatGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 control = texture(_Control, vs_TEXCOORD0);
    vec3 color = control.r * texture(_Splat0, vs_TEXCOORD0).rgb + control.g * texture(_Splat1, vs_TEXCOORD0).rgb
        + control.b * texture(_Splat2, vs_TEXCOORD0).rgb + control.a * texture(_Splat3, vs_TEXCOORD0).rgb;
    SV_Target0 = vec4(color, 1.0);
}
#endif
)";

// The offset from the camera is interpolated and squared per fragment, because a squared distance
// would not interpolate linearly across a triangle. The position is used before the
// object-to-world matrix, so "_CameraPosition" must be in the same local space. With a limit of
// 10000 (distance 100), the offset (60, 0, 80) gives exactly 10000 and is kept, while (60, 1, 80)
// gives 10001 and is discarded. The constant colour must stay equal to kTerrainFixtureGrassColor,
// here divided by 255.
constexpr const char* kDetailGrassGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 _CameraPosition;
uniform vec4 _WaveAndDistance;
in vec4 in_POSITION0;
out vec3 vs_OFFSET;
flat out float vs_LIMIT;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_OFFSET = in_POSITION0.xyz - _CameraPosition.xyz;
    vs_LIMIT = _WaveAndDistance.w;
}
#endif
#ifdef FRAGMENT
#version 330
in vec3 vs_OFFSET;
flat in float vs_LIMIT;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    if (dot(vs_OFFSET, vs_OFFSET) > vs_LIMIT)
        discard;
    SV_Target0 = vec4(20.0 / 255.0, 250.0 / 255.0, 20.0 / 255.0, 1.0);
}
#endif
)";

// The splat passes read the position (0) and uv0 (3); the details the position alone.
constexpr uint32_t kTerrainSplatChannels = (1u << 0) | (1u << 3);
constexpr uint32_t kDetailGrassChannels = 1u << 0;
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kTerrainTexture2DExtra = 0xFFFFFF02u;
// The place in this list is the texture unit on both platforms, "_Control" 0 to "_Splat3" 4, and
// the order of the material properties too.
constexpr const char* kTerrainSplatTextures[] = {"_Control", "_Splat0", "_Splat1", "_Splat2", "_Splat3"};
// Used as both factors, so the result is the sum: 0.2 drawn over 0.3 gives 0.5.
constexpr float kTerrainBlendOne = 1.0f;

// Every stage of both platforms of one program pair: entries 0 and 1 the vertex and fragment
// stages, each holding the whole program.
bool MakeTerrainEngineSlices(const char* glsl, uint32_t channels, const std::vector<SubProgramBlobParam>& glParams,
    const FixtureVulkanBlock& block, const std::vector<uint32_t>& vertexModule, const std::vector<uint32_t>& fragmentModule,
    bool splatTextures, std::vector<FixtureSlice>& slices, std::string& error)
{
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        // Only the vertex entry declares vertex channels; the fragment entry passes 0.
        SubProgramBlobDescription glEntry = MakeFixtureGLSLEntry(glsl, nullptr, vertexStage ? channels : 0u, glParams);
        SubProgramBlobDescription vulkanEntry;
        if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, vertexStage ? channels : 0u, {block}, vulkanEntry, error))
            return false;
        if (splatTextures)
            for (uint32_t unit = 0; unit < std::size(kTerrainSplatTextures); ++unit)
            {
                // Bound in the vertex entry as well, although only the fragment stage samples
                // them, because each entry describes the whole program.
                glEntry.bindings.push_back({kTerrainSplatTextures[unit], 0, unit, kTerrainTexture2DExtra});
                vulkanEntry.bindings.push_back(
                    {kTerrainSplatTextures[unit], 0, MakeBindingWord(1, unit, kBindingStageFragment), kTerrainTexture2DExtra});
            }
        gl.second.push_back(glEntry);
        vulkan.second.push_back(vulkanEntry);
    }
    // Assigned only once both stages are encoded, so on failure the caller's list keeps its
    // earlier content.
    slices = {gl, vulkan};
    return true;
}

SerializedPass MakeTerrainEnginePass(bool additive)
{
    SerializedPass pass = MakeFixtureAlwaysPass();
    // Less-equal lets the add pass draw at exactly the depth the first pass wrote for the same
    // surface. It then has no need to write depth itself.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(additive ? 0.0f : 1.0f);
    if (additive)
    {
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kTerrainBlendOne);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kTerrainBlendOne);
    }
    return pass;
}

void AddTerrainTextureProperty(SerializedShader& shader, const char* name)
{
    SerializedProperty texture;
    texture.m_Name = name;
    texture.m_Description = name;
    texture.m_Type = kSerializedPropertyTexture;
    // With black as the default, a splat layer without a texture adds nothing to the sum.
    texture.m_DefTexture.m_DefaultName = "black";
    texture.m_DefTexture.m_TexDim = 2;
    shader.m_PropInfo.m_Props.push_back(texture);
}

SerializedShader* MakeTerrainEngineShader(const char* name, bool additive, bool splatTextures)
{
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = name;
    // The grass program samples no textures, so its shaders get no properties.
    if (splatTextures)
        for (const char* texture : kTerrainSplatTextures)
            AddTerrainTextureProperty(*shader, texture);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeTerrainEnginePass(additive));
    shader->m_SubShaders.push_back(subShader);
    return shader;
}
} // namespace

bool AddTerrainEngineFixtureShaders(SerializedFileFixture& fixture, const char* baseMapShader, int64_t baseMapPathID, std::string& error)
{
    // Shared by the GLSL lists and the SPIR-V blocks, since index 0 and byte offset 0 coincide.
    // The view-projection matrix is spelled out each time because it is index 1 in one and byte 64
    // in the other.
    const SubProgramBlobParam objectToWorld {"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0};
    FixtureVulkanBlock splatBlock;
    splatBlock.group.name = "TerrainSplatVertex";
    splatBlock.group.size = 128;
    splatBlock.group.params = {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    splatBlock.bindWord = FixtureVulkanBlockWord(0, true);
    std::vector<FixtureSlice> splat;
    if (!MakeTerrainEngineSlices(kTerrainSplatGLSL, kTerrainSplatChannels, {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}},
            splatBlock, std::vector<uint32_t>(std::begin(kTerrainSplat_vert), std::end(kTerrainSplat_vert)),
            std::vector<uint32_t>(std::begin(kTerrainSplat_frag), std::end(kTerrainSplat_frag)), true, splat, error))
        return false;

    FixtureVulkanBlock grassBlock;
    grassBlock.group.name = "DetailGrassVertex";
    // Two matrices of 64 bytes and two vectors of 16 make 160, with the vectors at 128 and 144.
    grassBlock.group.size = 160;
    grassBlock.group.params = {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}, {"_CameraPosition", 0, 1, 4, 0, 0, 128},
        {"_WaveAndDistance", 0, 1, 4, 0, 0, 144}};
    grassBlock.bindWord = FixtureVulkanBlockWord(0, true);
    std::vector<FixtureSlice> grass;
    if (!MakeTerrainEngineSlices(kDetailGrassGLSL, kDetailGrassChannels,
            {objectToWorld, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_CameraPosition", 0, 1, 4, 0, 0, 2},
                {"_WaveAndDistance", 0, 1, 4, 0, 0, 3}},
            grassBlock, std::vector<uint32_t>(std::begin(kDetailGrass_vert), std::end(kDetailGrass_vert)),
            std::vector<uint32_t>(std::begin(kDetailGrass_frag), std::end(kDetailGrass_frag)), false, grass, error))
        return false;

    const char* const* names = kTerrainEngineFixtureShaderNames;
    SerializedShader* firstPass = MakeTerrainEngineShader(names[0], false, true);
    // Each dependency is recorded twice, by name in the form and by path ID in the
    // AddFixtureShader call, and both lists run in the same order: add pass, then base map.
    firstPass->m_Dependencies.push_back(SerializedShaderDependency{core::string("AddPassShader"), core::string(names[1])});
    firstPass->m_Dependencies.push_back(SerializedShaderDependency{core::string("BaseMapShader"), core::string(baseMapShader)});
    AddFixtureShader(fixture, kShaderFixtureTerrainSplatFirstPass, names[0], firstPass, splat,
        {kShaderFixtureTerrainSplatAddPass, baseMapPathID});
    // The first pass could name this shader before it was added because its path ID is a constant.
    AddFixtureShader(fixture, kShaderFixtureTerrainSplatAddPass, names[1], MakeTerrainEngineShader(names[1], true, true), splat);
    const int64_t detailPathIDs[] = {kShaderFixtureDetailGrass, kShaderFixtureDetailBillboardGrass, kShaderFixtureDetailVertexLit};
    // Entry i pairs with name 2 + i, so path ID 97 gets names[2]. Each shader has a form of its
    // own, while the grass slices serve all three.
    for (size_t i = 0; i < std::size(detailPathIDs); ++i)
        AddFixtureShader(fixture, detailPathIDs[i], names[2 + i], MakeTerrainEngineShader(names[2 + i], false, false), grass);
    return true;
}
