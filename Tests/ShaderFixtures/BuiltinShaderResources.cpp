/*
 * Fills a serialized-file fixture with the built-in shaders, font, skin, meshes and splash
 * texture, and writes it below a data folder. A shader built here goes from its resource name to a
 * local identifier, then to its slices (GLSL text for GL, compiled modules for Vulkan) and its
 * form with the render state, and AddFixtureShader puts these together. Each step returns false on
 * failure with the reason in `error`, and the first failure ends the build. ListBuiltinShaderNames
 * pairs shader names with identifiers without building anything, so its names have to be kept in
 * step with those the shaders are written under.
 */
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/GfxScene/Shaders/Unlit.vert.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/BuiltinFont.h"
#include "Tests/ShaderFixtures/BuiltinGameSkin.h"
#include "Tests/ShaderFixtures/BuiltinPrimitiveMeshes.h"
#include "Tests/ShaderFixtures/BuiltinSplashTexture.h"
#include "Tests/ShaderFixtures/CubeFilterFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"
#include "Tests/ShaderFixtures/FlareFixtureShader.h"
#include "Tests/ShaderFixtures/GIDebugFixtureShaders.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"
#include "Tests/ShaderFixtures/HaloFixtureShader.h"
#include "Tests/ShaderFixtures/DeferredReflectionsFixtureShader.h"
#include "Tests/ShaderFixtures/MotionVectorsFixtureShader.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/ScreenSpaceShadowsFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureWriting.h"
#include "Tests/ShaderFixtures/Shaders/Clear.frag.h"
#include "Tests/ShaderFixtures/Shaders/Clear.vert.h"
#include "Tests/ShaderFixtures/Shaders/ErrorShader.frag.h"
#include "Tests/ShaderFixtures/Shaders/Font.frag.h"
#include "Tests/ShaderFixtures/Shaders/GUIRoundedRect.frag.h"
#include "Tests/ShaderFixtures/Shaders/GUITexture.frag.h"
#include "Tests/ShaderFixtures/UIFixtureShaders.h"
#include "Tests/ShaderFixtures/VideoDecodeFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The GLSL of both built-in shaders: the position through the built-in matrices; the error
// shader's fragments magenta, the clear shader's the vertex colour.
constexpr const char* kBuiltinShaderGLSL = R"(#ifdef VERTEX
#version 330
)" QUELT_FIXTURE_GLSL_MATRICES R"(in vec4 in_POSITION0;
$VERTEX_COLOR_IN
void main()
{
)" QUELT_FIXTURE_GLSL_POSITION_TO_CLIP R"(    $VERTEX_COLOR_OUT
}
#endif
#ifdef FRAGMENT
#version 330
$FRAGMENT_COLOR_IN
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = $FRAGMENT_COLOR;
}
#endif
)";

// Makes either shader's text from the one template. For the error shader three of the markers
// become empty text and the fourth the constant magenta; for the clear shader they carry the
// vertex colour from stage to stage.
std::string BuiltinShaderGLSLText(bool vertexColor)
{
    std::string text = kBuiltinShaderGLSL;
    // Replaces the first occurrence only. The marker must be in the text: a failed find gives
    // npos, and replace throws for a position past the end.
    const auto replace = [&text](const std::string& from, const std::string& to) { text.replace(text.find(from), from.size(), to); };
    replace("$VERTEX_COLOR_IN", vertexColor ? "in vec4 in_COLOR0;\nout vec4 vs_COLOR0;" : "");
    replace("$VERTEX_COLOR_OUT", vertexColor ? "vs_COLOR0 = in_COLOR0;" : "");
    // Has to come before $FRAGMENT_COLOR, which is also the beginning of this marker. The other
    // way round, the shorter search would stop here first, leave a stray _IN behind and never
    // reach the output line.
    replace("$FRAGMENT_COLOR_IN", vertexColor ? "in vec4 vs_COLOR0;" : "");
    replace("$FRAGMENT_COLOR", vertexColor ? "vs_COLOR0" : "vec4(1.0, 0.0, 1.0, 1.0)");
    return text;
}

// Position (channel 0), and the colour (channel 2) for the clear shader.
uint32_t BuiltinShaderSourceMask(bool vertexColor)
{
    // Bit n stands for channel n, so position and colour together are 1 + 4 = 5.
    return vertexColor ? 0x5u : 0x1u;
}

// The two slices of a built-in shader: entry 0 the vertex stage, entry 1 the fragment stage.
bool MakeBuiltinShaderSlices(bool vertexColor, std::vector<FixtureSlice>& slices, std::string& error)
{
    const std::string text = BuiltinShaderGLSLText(vertexColor);
    const std::vector<SubProgramBlobParam> matrices = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 1}};
    // Both GL entries carry the whole text, since its #ifdef blocks separate the stages. The
    // vertex entry alone names source channels; the fragment entry reads no vertex data, hence 0.
    slices.push_back({kShaderFixtureGLPlatform,
        {MakeFixtureGLSLEntry(text, nullptr, BuiltinShaderSourceMask(vertexColor), matrices), MakeFixtureGLSLEntry(text, nullptr, 0, matrices)}});

    FixtureVulkanBlock block;
    block.group.name = vertexColor ? "ClearVertex" : "UnlitVertex";
    block.group.size = 128;
    // The last number is the byte offset in the block. A 4 x 4 float matrix takes 64 bytes, so the
    // second one starts at 64 and the block is 128 bytes long; the layout has to match what the
    // vertex module reads.
    block.group.params = {{"quelt_ObjectToWorld", 0, 4, 4, 1, 0, 0}, {"quelt_MatrixVP", 0, 4, 4, 1, 0, 64}};
    block.bindWord = FixtureVulkanBlockWord(0, true);
    // The error shader needs only a position and borrows the vertex module of the unlit test scene
    // shader; the clear shader has its own, which also passes the colour on.
    const std::vector<uint32_t> vertexModule = vertexColor ? std::vector<uint32_t>(std::begin(kClear_vert), std::end(kClear_vert))
                                                           : std::vector<uint32_t>(std::begin(kUnlit_vert), std::end(kUnlit_vert));
    const std::vector<uint32_t> fragmentModule = vertexColor
        ? std::vector<uint32_t>(std::begin(kClear_frag), std::end(kClear_frag))
        : std::vector<uint32_t>(std::begin(kErrorShader_frag), std::end(kErrorShader_frag));
    SubProgramBlobDescription vertex, fragment;
    // Each entry is made from both modules and the same block; just the source mask differs. When
    // this fails the GL slice is already in `slices`, so a caller must not use the list after a
    // false.
    if (!MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, BuiltinShaderSourceMask(vertexColor), {block}, vertex, error)
        || !MakeFixtureVulkanEntry(vertexModule, fragmentModule, nullptr, 0, {block}, fragment, error))
        return false;
    slices.push_back({kShaderFixtureVulkanPlatform, {vertex, fragment}});
    return true;
}

// The form holds the render state and no program code; the caller adds the name, and the slices
// join it in AddFixtureShader.
SerializedShader* MakeErrorShaderForm()
{
    SerializedShader* shader = SerializedShader::Create();
    SerializedSubShader subShader;
    SerializedPass pass = MakeFixtureAlwaysPass();
    // Drawn in place of geometry: tested against the depth like any opaque pass.
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    // Set before the pass is pushed: push_back stores a copy, so a later change to `pass` would
    // not reach the shader. The same goes for the sub-shader.
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(pass);
    shader->m_SubShaders.push_back(subShader);
    return shader;
}

// Pass i of the clear shader writes what the clear flags i ask for and nothing else.
SerializedShader* MakeClearShaderForm()
{
    SerializedShader* shader = SerializedShader::Create();
    SerializedSubShader subShader;
    // The pass index is the flag value itself, which is why flags 0 still gets a pass although it
    // writes nothing: leaving it out would shift all the others. Flags 5, for example, is 1 + 4:
    // colour mask 15, no depth write, stencil replaced.
    for (int32_t flags = 0; flags < kBuiltinClearShaderPassCount; ++flags)
    {
        SerializedPass pass = MakeFixtureAlwaysPass();
        SerializedShaderState& state = pass.m_State;
        // 15 is 1 + 2 + 4 + 8, one bit for each of the four colour channels; 0 keeps the colour
        // target untouched while depth or stencil is cleared.
        state.rtBlend[0].colMask = SerializedShaderFloatValue((flags & 1) != 0 ? 15.0f : 0.0f);
        state.zWrite = SerializedShaderFloatValue((flags & 2) != 0 ? 1.0f : 0.0f);
        // Without this bit the stencil state stays as MakeFixtureAlwaysPass made it.
        if ((flags & 4) != 0)
        {
            SerializedStencilOp replace;
            replace.comp = SerializedShaderFloatValue(8.0f);  // always
            replace.pass = SerializedShaderFloatValue(2.0f);  // replace
            // The same operation goes into the general, front and back slots, so the result does
            // not depend on which way the clear geometry faces.
            state.stencilOp = state.stencilOpFront = state.stencilOpBack = replace;
            state.stencilReadMask = SerializedShaderFloatValue(255.0f);
            // 255 sets all eight bits of the mask, so the whole stencil value is replaced and no
            // old bits survive.
            state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
        }
        subShader.m_Passes.push_back(pass);
    }
    shader->m_SubShaders.push_back(subShader);
    return shader;
}

// The GUI texture shader's fragment stage: the texture "_MainTex" at uv0 times twice the vertex
// colour.
constexpr const char* kBuiltinGUITextureFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;
}
#endif
)";

// The rounded rectangle's fragment stage: the GUI texture's colour inside the rounded outline,
// the rest discarded.
constexpr const char* kBuiltinGUIRoundedRectFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
uniform vec4 _Rect;
uniform vec4 _BorderWidths;
uniform float _CornerRadius;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 size = _Rect.zw;
    vec2 p = vec2(vs_TEXCOORD0.x, 1.0 - vs_TEXCOORD0.y) * size;
    float r = _CornerRadius;
    vec2 nearest = clamp(p, vec2(r), size - vec2(r));
    if (r > 0.0 && distance(p, nearest) > r)
        discard;
    if (p.x > _BorderWidths.x && p.y > _BorderWidths.y && p.x < size.x - _BorderWidths.z && p.y < size.y - _BorderWidths.w)
        discard;
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * 2.0;
}
#endif
)";

// The font shader's fragment stage: the vertex colour, its alpha times the font texture's
// coverage (kept in the texture's alpha).
constexpr const char* kBuiltinFontFragmentGLSL = R"(#ifdef FRAGMENT
#version 330
uniform sampler2D _MainTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);
}
#endif
)";

/// The GUI shader at `identifier`: the GUI texture's vertex stage, `fragmentGLSL` and
/// `fragmentModule` over "_MainTex", reading `fragmentValues` when given; one pass blending the
/// texture over what is there (source alpha, one minus source alpha), without depth test or
/// write, both faces.
bool AddBuiltinGUIShader(SerializedFileFixture& fixture, const char* tableName, const char* shaderName, const char* fragmentGLSL,
    const std::vector<uint32_t>& fragmentModule, const SubProgramBlobGroup* fragmentValues, std::string& error)
{
    // An identifier of 0 means the table has no such name. Both checks come before the form is
    // created, so a failure leaves neither a form nor a half-added shader.
    const int64_t identifier = BuiltinTableLocalIdentifier(tableName, error);
    if (identifier == 0)
        return false;
    std::vector<FixtureSlice> slices;
    if (!MakeFixtureGUITextureStageSlices(fragmentGLSL, fragmentModule, "_MainTex", slices, error, fragmentValues))
        return false;
    // 5 and 10 are the source and destination blend factors described above. With a source alpha
    // of 0.25 the result is a quarter of the source colour plus three quarters of what was there.
    SerializedShader* form = MakeFixtureTexturedPassForm("_MainTex", "white", 5.0f, 10.0f);
    form->m_Name = shaderName;
    AddFixtureShader(fixture, identifier, shaderName, form, slices);
    return true;
}
} // namespace

// Adds to the fixture step by step and stops at the first failure, so after a false the fixture
// holds only part of the objects and must not be written.
bool BuildBuiltinResourcesFixture(SerializedFileFixture& fixture, std::string& error)
{
    fixture.version = 17;
    fixture.typeTrees = true;
    struct BuiltinShader
    {
        const char* name;
        const char* shaderName;
        // Also tells the two shaders apart: true selects the clear shader's text, modules, mask
        // and form, false the error shader's.
        bool vertexColor;
    };
    // Written in ascending local identifiers, as the file keeps its objects.
    for (const BuiltinShader& builtin : {BuiltinShader {kBuiltinErrorShaderName, "Hidden/InternalErrorShader", false},
             BuiltinShader {kBuiltinClearShaderName, "Hidden/InternalClear", true}})
    {
        const int64_t localIdentifier = BuiltinTableLocalIdentifier(builtin.name, error);
        if (localIdentifier == 0)
            return false;
        std::vector<FixtureSlice> slices;
        if (!MakeBuiltinShaderSlices(builtin.vertexColor, slices, error))
            return false;
        SerializedShader* form = builtin.vertexColor ? MakeClearShaderForm() : MakeErrorShaderForm();
        form->m_Name = builtin.shaderName;
        AddFixtureShader(fixture, localIdentifier, builtin.shaderName, form, slices);
    }
    if (!AddBuiltinGUIShader(fixture, kBuiltinGUITextureShaderName, "Hidden/Internal-GUITexture", kBuiltinGUITextureFragmentGLSL,
            std::vector<uint32_t>(std::begin(kGUITexture_frag), std::end(kGUITexture_frag)), nullptr, error))
        return false;
    // The values the rounded rectangle's fragment stage reads, at their byte offsets: two
    // four-float vectors at 0 and 16 and one float at 32. These end at 36, and the size is rounded
    // up to 48, the next multiple of 16.
    SubProgramBlobGroup roundedValues;
    roundedValues.name = "GUIRoundedRectFragment";
    roundedValues.size = 48;
    roundedValues.params = {{"_Rect", 0, 1, 4, 0, 0, 0}, {"_BorderWidths", 0, 1, 4, 0, 0, 16}, {"_CornerRadius", 0, 1, 1, 0, 0, 32}};
    // Traced for a 100 x 50 rectangle with radius 10 and borders of 2: the point (1, 1) is about
    // 12.7 from the nearest corner centre (10, 10), so it is cut off; (50, 25) lies within all
    // four borders and is discarded too; (50, 1) is 9 from its nearest point and inside the top
    // border, so it is drawn. The shader draws the frame, not the middle.
    if (!AddBuiltinGUIShader(fixture, kBuiltinGUIRoundedRectShaderName, "Hidden/Internal-GUIRoundedRect",
            kBuiltinGUIRoundedRectFragmentGLSL,
            std::vector<uint32_t>(std::begin(kGUIRoundedRect_frag), std::end(kGUIRoundedRect_frag)), &roundedValues, error))
        return false;
    // The font follows its shader at once, and is not tried when the shader could not be added.
    if (!AddBuiltinGUIShader(fixture, kBuiltinFontShaderName, kBuiltinFontShaderFormName, kBuiltinFontFragmentGLSL,
            std::vector<uint32_t>(std::begin(kFont_frag), std::end(kFont_frag)), nullptr, error)
        || !AddBuiltinFont(fixture, error))
        return false;
    // The default material's shader is the sample's lit shader under the built-in name, so that a
    // game's primitives are lit, shadowed and cast shadows as its own lit materials do.
    return AddBuiltinBlitShaders(fixture, error) && AddBuiltinCubeFilterShaders(fixture, error)
        && AddBuiltinVRDistortionShader(fixture, error) && AddBuiltinFlareShader(fixture, error)
        && AddBuiltinBlitCopyWithDepthShader(fixture, error) && AddBuiltinScreenSpaceShadowsShader(fixture, error)
        && AddHaloFixtureShader(fixture, kBuiltinHaloLocalIdentifier, kBuiltinHaloShaderName, error)
        && AddBuiltinDeferredShaders(fixture, error) && AddDeferredReflectionsShader(fixture, error)
        && AddMotionVectorsShader(fixture, error) && AddGIDebugFixtureShaders(fixture, error)
        && AddSampleLitFixtureShader(fixture, error, kBuiltinStandardShaderLocalIdentifier, kBuiltinStandardShaderName)
        && AddUIFixtureShaders(fixture, error) && AddGUIClipFixtureShaders(fixture, error) && AddBuiltinGameSkin(fixture, error)
        && AddBuiltinPrimitiveMeshes(fixture, error) && AddBuiltinSplashTexture(fixture, error)
        && AddVideoDecodeShader(fixture, kBuiltinVideoDecodeLocalIdentifier, kVideoDecodeShaderName, nullptr, false, error);
}

// Gives the name and identifier of each listed shader in two groups: those whose identifier is
// looked up by resource name, and those whose identifier is a constant.
bool ListBuiltinShaderNames(std::vector<BuiltinShaderNameEntry>& entries, std::string& error)
{
    // The resource names of the built-in table beside the names the shaders are written with.
    const std::pair<const char*, const char*> tableShaders[] = {
        {kBuiltinErrorShaderName, "Hidden/InternalErrorShader"},
        {kBuiltinClearShaderName, "Hidden/InternalClear"},
        {kBuiltinGUITextureShaderName, "Hidden/Internal-GUITexture"},
        {kBuiltinGUIRoundedRectShaderName, "Hidden/Internal-GUIRoundedRect"},
        {kBuiltinBlitCopyShaderName, "Hidden/BlitCopy"},
        {kBuiltinBlitCopyDepthShaderName, "Hidden/BlitCopyDepth"},
        {kBuiltinBlitTexArraySliceShaderName, "Hidden/VR/BlitTexArraySlice"},
        {kBuiltinConvertTextureShaderName, "Hidden/ConvertTexture"},
        {kBuiltinDepthNormalsShaderName, "Hidden/Internal-DepthNormalsTexture"},
        {kBuiltinCubeBlendShaderName, "Hidden/CubeBlend"},
        {kBuiltinCubeBlurShaderName, "Hidden/CubeBlur"},
        {kBuiltinCubeCopyShaderName, "Hidden/CubeCopy"},
        {kBuiltinVRDistortionShaderName, "Hidden/VR/Internal-VRDistortion"},
        {kBuiltinFlareShaderName, "Hidden/Internal-Flare"},
    };
    // Drops what the caller had in the list. If a lookup fails later, the entries found up to then
    // remain, so the list counts only after a true.
    entries.clear();
    for (const auto& [resourceName, shaderName] : tableShaders)
    {
        // The resource name serves for the lookup alone; the entry pairs the identifier with the
        // name the shader is written under.
        const int64_t localIdentifier = BuiltinTableLocalIdentifier(resourceName, error);
        if (localIdentifier == 0)
            return false;
        entries.push_back({shaderName, localIdentifier});
    }
    // From here on no lookup is needed and nothing can fail. The standard, halo and video decode
    // entries use the same constants that BuildBuiltinResourcesFixture passes when it adds those
    // shaders, so the pairs agree.
    entries.push_back({kBuiltinStandardShaderName, kBuiltinStandardShaderLocalIdentifier});
    entries.push_back({"Hidden/BlitCopyWithDepth", kBuiltinBlitCopyWithDepthLocalIdentifier});
    entries.push_back({kScreenSpaceShadowsShaderName, kBuiltinScreenSpaceShadowsLocalIdentifier});
    entries.push_back({kBuiltinHaloShaderName, kBuiltinHaloLocalIdentifier});
    entries.push_back({kCombineDepthNormalsShaderName, kBuiltinCombineDepthNormalsLocalIdentifier});
    entries.push_back({kDeferredShadingShaderName, kBuiltinDeferredShadingLocalIdentifier});
    entries.push_back({kDeferredReflectionsShaderName, kBuiltinDeferredReflectionsLocalIdentifier});
    entries.push_back({kStencilWriteShaderName, kBuiltinStencilWriteLocalIdentifier});
    entries.push_back({kGIDebugUnlitColorShaderName, kBuiltinGIDebugUnlitColorLocalIdentifier});
    entries.push_back({kGIDebugUVLayoutShaderName, kBuiltinGIDebugUVLayoutLocalIdentifier});
    entries.push_back({kGIDebugTextureUVShaderName, kBuiltinGIDebugTextureUVLocalIdentifier});
    entries.push_back({kUIDefaultShaderName, kBuiltinUIDefaultLocalIdentifier});
    entries.push_back({kUIDefaultETC1ShaderName, kBuiltinUIDefaultETC1LocalIdentifier});
    entries.push_back({kUIOverdrawShaderName, kBuiltinUIOverdrawLocalIdentifier});
    entries.push_back({kGUITextureClipShaderName, kBuiltinGUITextureClipLocalIdentifier});
    entries.push_back({kGUITextureClipTextShaderName, kBuiltinGUITextureClipTextLocalIdentifier});
    entries.push_back({kGUITextureBlitShaderName, kBuiltinGUITextureBlitLocalIdentifier});
    entries.push_back({kVideoDecodeShaderName, kBuiltinVideoDecodeLocalIdentifier});
    return true;
}

bool WriteBuiltinResourcesFile(const std::string& dataFolder, std::string& error)
{
    SerializedFileFixture fixture;
    // The whole fixture is built in memory first, so a failed build touches nothing on disk.
    if (!BuildBuiltinResourcesFixture(fixture, error))
        return false;
    const std::filesystem::path path = std::filesystem::path(dataFolder) / kBuiltinResourcesFileInDataFolder;
    std::error_code failure;
    // The error_code form reports failure without throwing. Folders that already exist are no
    // error, so writing into the same data folder again works.
    std::filesystem::create_directories(path.parent_path(), failure);
    if (failure || !WriteSerializedFileToPath(fixture, core::string(path.c_str())))
    {
        error = "cannot write " + path.string();
        return false;
    }
    // Comes last, so if it fails the function returns false although the resources file is already
    // written.
    return WriteBuiltinFontLicence(dataFolder, error);
}
