/*
 * Builds three GUI shaders that share one vertex program and one set of matrices and textures, and
 * differ in fragment program and blending. For each shader the code first encodes a GL and a
 * Vulkan slice, then makes a textured pass form, adjusts its blend state and name, and adds form
 * and slices to the fixture. An encoding failure stops the chain before that shader's form is
 * made, but shaders added earlier stay in the fixture.
 */
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"

#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/GUITextureClip.frag.h"
#include "Tests/ShaderFixtures/Shaders/GUITextureClip.vert.h"
#include "Tests/ShaderFixtures/Shaders/GUITextureClipText.frag.h"

namespace
{
// Each matrix is applied as a sum of columns, on "world" from the shared position snippet. The
// clip uv is taken as clip.xy with no division by w, so the view and clip matrices are expected to
// keep w at 1.
constexpr const char* kGUITextureClipVertexGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(uniform vec4 hlslcc_mtx4x4quelt_MatrixV[4];
uniform vec4 hlslcc_mtx4x4quelt_GUIClipTextureMatrix[4];
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
out vec2 vs_TEXCOORD1;
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    vec4 screen = hlslcc_mtx4x4quelt_MatrixV[0] * world.xxxx + hlslcc_mtx4x4quelt_MatrixV[1] * world.yyyy
        + hlslcc_mtx4x4quelt_MatrixV[2] * world.zzzz + hlslcc_mtx4x4quelt_MatrixV[3] * world.wwww;
    vec4 clip = hlslcc_mtx4x4quelt_GUIClipTextureMatrix[0] * screen.xxxx + hlslcc_mtx4x4quelt_GUIClipTextureMatrix[1] * screen.yyyy
        + hlslcc_mtx4x4quelt_GUIClipTextureMatrix[2] * screen.zzzz + hlslcc_mtx4x4quelt_GUIClipTextureMatrix[3] * screen.wwww;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = clip.xy;
}
#endif
)";

// The clip texture scales alpha alone. With blending that hides clipped pixels; in the blit, which
// does not blend, the colour is still written there and just the alpha drops.
constexpr const char* kGUITextureClipFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
#endif
)";

// The colour comes from the vertex alone and the font texture gives only coverage: vertex alpha
// 0.5, coverage 0.5 and clip alpha 1 give 0.25.
constexpr const char* kGUITextureClipTextFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_TEXCOORD1).a);
}
#endif
)";

// Position (0), colour (2) and uv0 (3): the GUI texture's static vertex layout.
constexpr uint32_t kGUIClipChannels = 0xDu;
// A 2D texture binding without a sampler of its own.
constexpr uint32_t kGUIClipTexture2DExtra = 0xFFFFFF02u;
// An entry's place is its GL texture unit and its Vulkan binding number, so reordering the names
// would swap the textures against the compiled modules.
constexpr const char* kGUIClipTextures[] = {"_MainTex", "_GUIClipTexture"};

// Appends the GL slice, then the Vulkan one. On failure the GL slice is already in the list, so
// the caller must drop the list.
bool MakeGUIClipSlices(const char* fragmentGLSL, const std::vector<uint32_t>& fragmentModule, std::vector<FixtureSlice>& slices,
    std::string& error)
{
    // In GL the last number is an index, 0 to 3, with the view-projection matrix second.
    const std::vector<SubProgramBlobParam> matrices = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1},
        {"quelt_MatrixV", 0, 4, 4, 1, 0, 2}, {"quelt_GUIClipTextureMatrix", 0, 4, 4, 1, 0, 3}};
    FixtureSlice gl {kShaderFixtureGLPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        // The two sections are joined into one text, and both stage entries hold all of it; as
        // with Vulkan, only the vertex entry names channels.
        SubProgramBlobDescription entry = MakeFixtureGLSLEntry(std::string(kGUITextureClipVertexGLSL) + fragmentGLSL, nullptr,
            vertexStage ? kGUIClipChannels : 0u, matrices);
        for (uint32_t unit = 0; unit < std::size(kGUIClipTextures); ++unit)
            entry.bindings.push_back({kGUIClipTextures[unit], 0, unit, kGUIClipTexture2DExtra});
        gl.second.push_back(entry);
    }
    slices.push_back(gl);

    FixtureVulkanBlock block;
    block.group.name = "GUITextureClipVertex";
    block.group.size = 256;
    // Here the last number is a byte offset, 64 per matrix, which fills the 256 bytes. The view
    // matrix comes before the view-projection one, unlike the GL list, so the two lists cannot be
    // exchanged.
    block.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixV", 0, 4, 4, 1, 0, 64},
        {"quelt_MatrixVP", 0, 4, 4, 1, 0, 128}, {"quelt_GUIClipTextureMatrix", 0, 4, 4, 1, 0, 192}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    FixtureSlice vulkan {kShaderFixtureVulkanPlatform, {}};
    for (const bool vertexStage : {true, false})
    {
        SubProgramBlobDescription entry;
        if (!MakeFixtureVulkanEntry(std::vector<uint32_t>(std::begin(kGUITextureClip_vert), std::end(kGUITextureClip_vert)),
                fragmentModule, nullptr, vertexStage ? kGUIClipChannels : 0u, {block}, entry, error))
            return false;
        // The textures sit in set 1 at bindings 0 and 1, away from the matrix block in set 0.
        for (uint32_t unit = 0; unit < std::size(kGUIClipTextures); ++unit)
            entry.bindings.push_back(
                {kGUIClipTextures[unit], 0, MakeBindingWord(1, unit, kBindingStageFragment), kGUIClipTexture2DExtra});
        vulkan.second.push_back(entry);
    }
    slices.push_back(vulkan);
    return true;
}

bool AddGUIClipShader(SerializedFileFixture& fixture, int64_t identifier, const char* shaderName, const char* fragmentGLSL,
    const std::vector<uint32_t>& fragmentModule, bool blended, std::string& error)
{
    std::vector<FixtureSlice> slices;
    if (!MakeGUIClipSlices(fragmentGLSL, fragmentModule, slices, error))
        return false;
    // Source alpha over one minus source alpha; the blit replaces (one, zero). The target's alpha
    // gathers coverage (one, one minus source alpha): writing the source's own alpha would punch
    // the transparent texels of every glyph quad into an opaque window, and outside the clip the
    // target keeps the alpha it had.
    SerializedShader* form = MakeFixtureTexturedPassForm("_MainTex", "white", blended ? 5.0f : 1.0f, blended ? 10.0f : 0.0f);
    // The form's factors cover colour, so alpha gets its own pair. A source alpha of 0.25 over an
    // opaque target gives 0.25 + 1 × 0.75 = 1; with the source alpha as factor it would fall to
    // 0.0625 + 0.75 = 0.8125.
    if (blended)
    {
        SerializedShaderRTBlendState& blend = form->m_SubShaders[0].m_Passes[0].m_State.rtBlend[0];
        blend.srcBlendAlpha = SerializedShaderFloatValue(1.0f);
        blend.destBlendAlpha = SerializedShaderFloatValue(10.0f);
    }
    form->m_Name = shaderName;
    AddFixtureShader(fixture, identifier, shaderName, form, slices);
    return true;
}
} // namespace

bool AddGUIClipFixtureShaders(SerializedFileFixture& fixture, std::string& error)
{
    const std::vector<uint32_t> clipFragment(std::begin(kGUITextureClip_frag), std::end(kGUITextureClip_frag));
    const std::vector<uint32_t> textFragment(std::begin(kGUITextureClipText_frag), std::end(kGUITextureClipText_frag));
    // The blit reuses the clip shader's fragment text and module; only the blended flag sets it
    // apart. The && chain ends at the first failure, so error describes that one.
    return AddGUIClipShader(fixture, kBuiltinGUITextureClipLocalIdentifier, kGUITextureClipShaderName, kGUITextureClipFragmentGLSL,
               clipFragment, true, error)
        && AddGUIClipShader(fixture, kBuiltinGUITextureClipTextLocalIdentifier, kGUITextureClipTextShaderName,
            kGUITextureClipTextFragmentGLSL, textFragment, true, error)
        && AddGUIClipShader(fixture, kBuiltinGUITextureBlitLocalIdentifier, kGUITextureBlitShaderName, kGUITextureClipFragmentGLSL,
            clipFragment, false, error);
}
