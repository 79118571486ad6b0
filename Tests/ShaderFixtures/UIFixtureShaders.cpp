/*
 * Assembles the canvas shaders from shared pieces and adds them to a serialized file.
 * AddUIFixtureShaders describes each shader as a UIShaderKind, and AddUIShader encodes its plain
 * and clipping variants for GL and Vulkan, then builds one transparent pass that refers to those
 * entries by index. GLSL is put together from text fragments, while Vulkan takes ready modules, so
 * a change to a shader's colour or clipping has to be made in both. The order in which entries are
 * pushed is a contract with the indices computed for the pass.
 */
#include "Tests/ShaderFixtures/UIFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/UIDefault.frag.h"
#include "Tests/ShaderFixtures/Shaders/UIDefault.vert.h"
#include "Tests/ShaderFixtures/Shaders/UIDefaultClip.frag.h"
#include "Tests/ShaderFixtures/Shaders/UIDefaultETC1.frag.h"
#include "Tests/ShaderFixtures/Shaders/UIDefaultETC1Clip.frag.h"
#include "Tests/ShaderFixtures/Shaders/UIOverdraw.frag.h"
#include "Tests/ShaderFixtures/Shaders/UIOverdrawClip.frag.h"

namespace
{
// The same string marks the encoded entries and the pass's sub-programs, so the two cannot drift
// apart.
constexpr const char* kClipKeyword = "QUELT_UI_CLIP_RECT";

// The cross-compiler form's vertex stage, shared by every variant.
constexpr const char* kUIVertexGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_POSITION0.xy;
}
#endif
)";

// The fragment stages: a head of uniforms and inputs, the colour, then the clip for the keyword.
constexpr const char* kUIFragmentHead = R"(#ifdef FRAGMENT
#version 330
uniform vec4 _TextureSampleAdd;
uniform vec4 _ClipRect;
uniform sampler2D _MainTex;
uniform sampler2D _AlphaTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
)";
// The add comes before the vertex colour. For an alpha-only texture, a texel (0, 0, 0, 0.5) plus
// (1, 1, 1, 0) gives (1, 1, 1, 0.5), which the vertex colour then tints.
constexpr const char* kUIDefaultColor = "    vec4 color = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;\n";
// The alpha is replaced before "_TextureSampleAdd" is applied, so the add and the vertex colour
// act on it as in the default shader.
constexpr const char* kUIETC1Color = "    vec4 texel = texture(_MainTex, vs_TEXCOORD0);\n"
                                     "    texel.a = texture(_AlphaTex, vs_TEXCOORD0).r;\n"
                                     "    vec4 color = (texel + _TextureSampleAdd) * vs_COLOR0;\n";
// Blended one to one, each layer adds this colour: three overlapping layers make (0.3, 0.12, 0.06)
// over a black target.
constexpr const char* kUIOverdrawColor = "    vec4 color = vec4(0.1, 0.04, 0.02, 0.0);\n";
// step gives 1 at the edge itself, so the rectangle's borders are kept. With a rectangle (0, 0,
// 100, 50), the point (100, 50) stays and (101, 20) gets inside.x = 0. Scaling alpha alone is
// enough here because the blend weighs the source by its alpha.
constexpr const char* kUIClipAlpha = "    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);\n"
                                     "    color.a *= inside.x * inside.y;\n";
// The additive blend ignores alpha, so the colour itself must become zero for a fragment outside
// to add nothing.
constexpr const char* kUIClipAll = "    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);\n"
                                   "    color *= inside.x * inside.y;\n";
// Closes both the main function and the FRAGMENT guard that kUIFragmentHead opens; colour and clip
// text must sit between the two.
constexpr const char* kUIFragmentTail = "    SV_Target0 = color;\n}\n#endif\n";

// Position (0), colour (2) and uv0 (3).
constexpr uint32_t kUIChannels = 0xDu;
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kUITextureExtra = 0xFFFFFF02u;

// What sets one canvas shader apart from the others; vertex stage, parameter layouts and the
// remaining pass state are common to all.
struct UIShaderKind
{
    const char* name;
    int64_t pathID;
    const char* color;
    // Used for the GLSL text only; clipModule has to do the same work on Vulkan.
    const char* clip;
    // The textures read, in binding order (none for the overdraw view).
    std::vector<const char*> textures;
    // The fragment modules in SPIR-V words, one for each variant.
    std::vector<uint32_t> plainModule;
    std::vector<uint32_t> clipModule;
    float sourceBlend;
    float destinationBlend;
};

// One slot for each value, matrix or vector. The same table suits every entry, because the
// fragment head declares "_ClipRect" even where nothing reads it.
std::vector<SubProgramBlobParam> UILooseParams()
{
    return {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}, {"_TextureSampleAdd", 0, 1, 4, 0, 0, 2},
        {"_ClipRect", 0, 1, 4, 0, 0, 3}};
}

bool AddUIShader(SerializedFileFixture& fixture, const UIShaderKind& kind, std::string& error)
{
    // Entries 0 and 1 the plain variant's stages, 2 and 3 the clipping one's.
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool clip : {false, true})
    {
        // Both GL stages are given this whole text; the guards in it pick the stage.
        const std::string text = std::string(kUIVertexGLSL) + kUIFragmentHead + kind.color + (clip ? kind.clip : "") + kUIFragmentTail;
        for (const bool vertexStage : {true, false})
        {
            SubProgramBlobDescription entry =
                MakeFixtureGLSLEntry(text, clip ? kClipKeyword : nullptr, vertexStage ? kUIChannels : 0u, UILooseParams());
            // Units follow the order of the list: for the ETC1 shader "_MainTex" is 0 and
            // "_AlphaTex" is 1. Both stages' entries get the bindings, and the overdraw view's
            // empty list adds none.
            for (size_t t = 0; t < kind.textures.size(); ++t)
                entry.bindings.push_back({kind.textures[t], 0, uint32_t(t), kUITextureExtra});
            gl.second.push_back(entry);
        }
        FixtureVulkanBlock vertexBlock;
        vertexBlock.group.name = "UIDefaultVertex";
        // Two matrices of 64 bytes.
        vertexBlock.group.size = 128;
        vertexBlock.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
        vertexBlock.bindWord = FixtureVulkanBlockWord(0, true);
        FixtureVulkanBlock fragmentBlock;
        fragmentBlock.group.name = "UIDefaultFragment";
        // Two vectors of 16 bytes. The plain variant lists "_ClipRect" as well, so the layout is
        // the same for both.
        fragmentBlock.group.size = 32;
        fragmentBlock.group.params = {{"_TextureSampleAdd", 0, 1, 4, 0, 0, 0}, {"_ClipRect", 0, 1, 4, 0, 0, 16}};
        fragmentBlock.bindWord = FixtureVulkanBlockWord(2, false);
        for (const bool vertexStage : {true, false})
        {
            SubProgramBlobDescription entry;
            if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kUIDefault_vert), std::end(kUIDefault_vert)),
                    clip ? kind.clipModule : kind.plainModule, clip ? kClipKeyword : nullptr, vertexStage ? kUIChannels : 0u,
                    {vertexBlock, fragmentBlock}, entry, error))
                return false;
            // Appended once the call above has filled the entry. The word names the fragment stage
            // even in the vertex stage's entry, since that is where the textures are read.
            for (size_t t = 0; t < kind.textures.size(); ++t)
                entry.bindings.push_back(
                    {kind.textures[t], 0, MakeBindingWord(1, uint32_t(t), kBindingStageFragment), kUITextureExtra});
            vulkan.second.push_back(entry);
        }
    }

    // Created only after every entry is encoded, so the early return above leaves no shader
    // behind. It is handed to AddFixtureShader at the end and not released here.
    SerializedShader* shader = SerializedShader::Create();
    shader->m_Name = kind.name;
    for (const char* texture : kind.textures)
    {
        // One property for each texture read; the overdraw shader ends up with none. A texture
        // nobody assigned falls back to the one named "white".
        SerializedProperty property = MakeFixtureProperty(texture, "Texture", kSerializedPropertyTexture, 0, 0, 0, 0);
        property.m_DefTexture.m_DefaultName = "white";
        property.m_DefTexture.m_TexDim = 2;
        shader->m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    subShader.m_Tags.tags[GetShaderTagID("Queue")] = GetShaderTagID("Transparent");
    subShader.m_Tags.tags[GetShaderTagID("RenderType")] = GetShaderTagID("Transparent");
    SerializedPass pass;
    pass.m_Name = "Default";
    pass.m_State.m_Name = "Default";
    // The canvas sets the comparison for each kind of drawing; 4 (less or equal) until it does.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    // Has to follow the assignment, which replaces the whole zTest value, its name included.
    ResolvePropertyName(pass.m_State.zTest.name, "quelt_GUIZTestMode");
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    // 0 culls neither face, so mirrored or flipped elements still draw.
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kind.sourceBlend);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kind.destinationBlend);
    pass.m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] = GetShaderTagID("Always");
    // Bits 1 and 2, the two stages filled below.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage = 1; stage <= 2; ++stage)
    {
        // For each stage this pushes plain GLSL, plain Vulkan, clipping GLSL, clipping Vulkan.
        // Both platforms share an index because each has its own slice: stage 2 with the keyword
        // gives 1 + 2 = 3, the last entry pushed above.
        for (const char* keyword : {static_cast<const char*>(nullptr), kClipKeyword})
        {
            const uint32_t entry = uint32_t(stage - 1) + (keyword != nullptr ? 2u : 0u);
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kShaderFixtureGLSLProgramType, entry, keyword));
            pass.m_Programs[stage].m_SubPrograms.push_back(MakeFixtureSubProgram(kGpuProgramTypeVulkan, entry, keyword));
        }
    }
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    AddFixtureShader(fixture, kind.pathID, kind.name, shader, {gl, vulkan});
    return true;
}
} // namespace

bool AddUIFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    // The last two numbers are the blend factors: 5 and 10 are source alpha and one minus source
    // alpha, 1 and 1 add. The overdraw kind needs kUIClipAll to go with its additive pair.
    const UIShaderKind kinds[] = {
        {kUIDefaultShaderName, kBuiltinUIDefaultLocalIdentifier, kUIDefaultColor, kUIClipAlpha, {"_MainTex"},
            std::vector<uint32_t>(std::begin(kUIDefault_frag), std::end(kUIDefault_frag)),
            std::vector<uint32_t>(std::begin(kUIDefaultClip_frag), std::end(kUIDefaultClip_frag)), 5.0f, 10.0f},
        {kUIDefaultETC1ShaderName, kBuiltinUIDefaultETC1LocalIdentifier, kUIETC1Color, kUIClipAlpha, {"_MainTex", "_AlphaTex"},
            std::vector<uint32_t>(std::begin(kUIDefaultETC1_frag), std::end(kUIDefaultETC1_frag)),
            std::vector<uint32_t>(std::begin(kUIDefaultETC1Clip_frag), std::end(kUIDefaultETC1Clip_frag)), 5.0f, 10.0f},
        {kUIOverdrawShaderName, kBuiltinUIOverdrawLocalIdentifier, kUIOverdrawColor, kUIClipAll, {},
            std::vector<uint32_t>(std::begin(kUIOverdraw_frag), std::end(kUIOverdraw_frag)),
            std::vector<uint32_t>(std::begin(kUIOverdrawClip_frag), std::end(kUIOverdrawClip_frag)), 1.0f, 1.0f},
    };
    // Stops at the first shader that cannot be encoded, with the reason in error; those added
    // before it remain in the fixture.
    for (const UIShaderKind& kind : kinds)
        if (!AddUIShader(fixture, kind, error))
            return false;
    return true;
}
