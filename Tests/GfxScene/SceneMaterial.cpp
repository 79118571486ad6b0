// Scene "material" (GL core and Vulkan): the material "Mat/Gray" of the material fixture file, on
// the fixture shader "Test/Pass" of the same file ("_Color" 0.6 gray, "_SrcBlend" One, "_DstBlend"
// Zero), loaded through the stored-object manager and drawn with Material::SetPass into four
// 64 x 64 RGBA8 render textures, one per case, each cleared to (0, 0, 64) first; every draw is
// one triangle over the target without geometry:
//   tile 0, as loaded: the gray, which a gamma-space target stores as 153 in gamma space and as
//     81 in linear space (the colour is stored linear there, 0.31855);
//   tile 1, EnableKeyword("RED_ON"): the variant {RED_ON}, (255, 0, 0, 255);
//   tile 2, the keyword off again and SetFloat("_DstBlend", 1): the keys go stale (the blend
//     factor is a render-state property), the next SetPass makes them fresh and blends One/One:
//     the gray over the clear, (153, 153, 217, 255) or (81, 81, 145, 255);
//   tile 3, "_DstBlend" 0 again: a state reference taken with AcquireSharedData, then
//     SetColor("_Color", green): the left half drawn with the held state (as a render node draws
//     it, MaterialSharedState::ApplyPass) keeps the gray, the right half drawn with the material
//     is green.
// The colour space is the player settings' (--color-space). Log lines:
//   "material: NAME on SHADER, \"_Color\" stored R G B A"
//   "material: keyword string \"S\""
//   "material: after SetFloat(_DstBlend, 1) the keys are stale S, after SetPass stale S"
//   "material: the held state is the material's S, held \"_Color\" R G B A, the material's R G B A"
//   "material: the global keywords are as before every pass application: B"
// The frame is the four targets read back one under the other (64 x 256): GL core reads the
// device's GL names, Vulkan copies the device's images with the harness's own commands. The GL
// reference draws the same tiles with the variants' own GLSL through raw GL (uniform and blend
// function set by hand) into textures of its own; the Vulkan reference draws the expected tiles
// with the harness's own Vulkan path.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.vert.h"
#include "Tests/GfxScene/Shaders/MaterialReference.frag.h"
#include "Tests/GfxScene/Shaders/MaterialReferenceLinear.frag.h"
#include "Tests/ShaderFixtures/MaterialFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int32_t kMaterialSceneSize = 64;
constexpr int32_t kMaterialSceneTiles = 4;
constexpr float kMaterialSceneClear[4] = {0.0f, 0.0f, 64.0f / 255.0f, 1.0f};
// "Mat/Gray"'s colour as the fixture stores it.
constexpr float kMaterialSceneGray[4] = {0.6f, 0.6f, 0.6f, 1.0f};
constexpr float kMaterialSceneGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr int32_t kMaterialSceneTriangles = 0;

// One draw of a tile: the columns it covers, the variant, the colour as set (gamma space) and
// whether it adds to what is there (One/One) or replaces it (One/Zero).
struct MaterialSceneDraw
{
    int32_t tile;
    int32_t left;
    int32_t right;
    bool redOn;
    const float* color;
    bool adds;
};
const MaterialSceneDraw kMaterialSceneDraws[] = {
    {0, 0, 64, false, kMaterialSceneGray, false},
    {1, 0, 64, true, kMaterialSceneGray, false},
    {2, 0, 64, false, kMaterialSceneGray, true},
    {3, 0, 32, false, kMaterialSceneGray, false},
    {3, 32, 64, false, kMaterialSceneGreen, false},
};

struct MaterialScene
{
    SceneShaderData data;
    std::vector<RenderTexture*> targets;
} s_MaterialScene;

int32_t MaterialSceneName(const char* name)
{
    return PropertyNameToId(name);
}

// The colour as the built sheet stores it (linear in linear space), not as the getter answers.
std::array<float, 4> StoredSheetColor(const ShaderParameterSheet& sheet)
{
    std::array<float, 4> stored = {-1.0f, -1.0f, -1.0f, -1.0f};
    const int32_t index = sheet.Find(kShaderParamVector, MaterialSceneName("_Color"));
    if (index >= 0)
        std::memcpy(stored.data(), sheet.GetValueData(index), sizeof(float) * 4);
    return stored;
}

// Binds the tile's target, clears it and limits the viewport to the columns.
void BeginMaterialTile(GfxDevice& device, int32_t tile)
{
    RenderTexture::SetActive(s_MaterialScene.targets[size_t(tile)]);
    device.SetViewport(RectInt(0, 0, kMaterialSceneSize, kMaterialSceneSize));
    device.Clear(1, ColorRGBAf(kMaterialSceneClear[0], kMaterialSceneClear[1], kMaterialSceneClear[2], kMaterialSceneClear[3]),
        1.0f, 0);
}

void SetMaterialColumns(GfxDevice& device, int32_t left, int32_t right)
{
    device.SetViewport(RectInt(left, 0, right - left, kMaterialSceneSize));
}

bool RunMaterial(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("material: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_MaterialScene.data.Start(context))
        return false;
    LoadErrorShader();
    // The shader first, so that it goes after the material when the loaded objects are destroyed.
    Shader* shader = dynamic_cast<Shader*>(s_MaterialScene.data.LoadFixtureObject(kMaterialFixtureFileName, kShaderFixturePass));
    auto* loaded = dynamic_cast<Material*>(s_MaterialScene.data.LoadFixtureObject(kMaterialFixtureFileName, kMaterialFixtureGray));
    if (shader == nullptr || !shader->IsSupported() || loaded == nullptr || loaded->GetShader() != shader)
    {
        context.Log("material: Mat/Gray did not load on a supported Test/Pass from %s\n", kMaterialFixtureFileName);
        return false;
    }
    Material& material = *loaded;

    CreateRenderSurfaceRegistry();
    device.BeginFrame();
    for (int32_t tile = 0; tile < kMaterialSceneTiles; ++tile)
    {
        if (MakeSceneColorTarget(kMaterialSceneSize, kMaterialSceneSize, kDepthFormatNone, s_MaterialScene.targets) == nullptr)
        {
            context.Log("material: a 64x64 RGBA8 render texture was not created\n");
            return false;
        }
    }

    GlobalShaderState& global = GetGlobalShaderState();
    bool keywordsKept = true;
    const auto setPass = [&]() {
        const ShaderKeywordBits before = global.GetKeywords();
        material.SetPass(0, global, 0, true);
        keywordsKept = keywordsKept && global.GetKeywords() == before;
        device.DrawNullGeometry(kMaterialSceneTriangles, 3, 1);
    };

    const std::array<float, 4> stored = StoredSheetColor(material.GetSharedState()->GetSheet());
    context.Log("material: %s on %s, \"_Color\" stored %.5f %.5f %.5f %.5f\n", material.GetName(), shader->GetName(), stored[0],
        stored[1], stored[2], stored[3]);
    BeginMaterialTile(device, 0);
    setPass();

    material.EnableKeyword("RED_ON");
    context.Log("material: keyword string \"%s\"\n", material.GetKeywordString().c_str());
    BeginMaterialTile(device, 1);
    setPass();
    material.DisableKeyword("RED_ON");

    material.SetFloat(MaterialSceneName("_DstBlend"), 1.0f);
    const bool staleAfterSet = material.GetSharedDataIfReady() == nullptr;
    BeginMaterialTile(device, 2);
    setPass();
    MaterialSharedState* fresh = material.GetSharedDataIfReady();
    context.Log("material: after SetFloat(_DstBlend, 1) the keys are stale %d, after SetPass stale %d\n", staleAfterSet ? 1 : 0,
        fresh == nullptr ? 1 : 0);
    if (fresh != nullptr)
        fresh->Release();

    material.SetFloat(MaterialSceneName("_DstBlend"), 0.0f);
    MaterialSharedState* held = material.AcquireSharedData();
    material.SetColor(MaterialSceneName("_Color"),
        Vector4f(kMaterialSceneGreen[0], kMaterialSceneGreen[1], kMaterialSceneGreen[2], kMaterialSceneGreen[3]));
    const std::array<float, 4> heldColor = StoredSheetColor(held->GetSheet());
    const std::array<float, 4> ownColor = StoredSheetColor(material.GetSharedState()->GetSheet());
    context.Log("material: the held state is the material's %d, held \"_Color\" %.5f %.5f %.5f %.5f, the material's %.5f %.5f %.5f %.5f\n",
        held == material.GetSharedState() ? 1 : 0, heldColor[0], heldColor[1], heldColor[2], heldColor[3], ownColor[0],
        ownColor[1], ownColor[2], ownColor[3]);
    BeginMaterialTile(device, 3);
    SetMaterialColumns(device, 0, kMaterialSceneSize / 2);
    ShaderPass* pass = shader->GetParsedForm()->GetActiveSubShader().GetPass(0);
    const ShaderKeywordBits before = global.GetKeywords();
    held->ApplyPassWithMaterialKeywords(global, shader, pass, 0, true);
    keywordsKept = keywordsKept && global.GetKeywords() == before;
    device.DrawNullGeometry(kMaterialSceneTriangles, 3, 1);
    held->Release();
    SetMaterialColumns(device, kMaterialSceneSize / 2, kMaterialSceneSize);
    setPass();
    context.Log("material: the global keywords are as before every pass application: %d\n", keywordsKept ? 1 : 0);

    RenderTexture::SetActive(nullptr);
    device.EndFrame();
    device.FinishRendering();
    return true;
}

ComparedImage StackMaterialTiles(const std::vector<ComparedImage>& tiles)
{
    ComparedImage frame = tiles.front();
    for (size_t tile = 1; tile < tiles.size(); ++tile)
        frame = StackImages(frame, tiles[tile]);
    return frame;
}

bool ReadMaterialResult(GfxSceneContext& context, ComparedImage& image)
{
    std::vector<ComparedImage> tiles(s_MaterialScene.targets.size());
    for (size_t tile = 0; tile < tiles.size(); ++tile)
    {
        const uint32_t name = FindDeviceGLTexture(s_MaterialScene.targets[tile]->GetTextureID());
        if (name == 0 || !ReadTexture2DImage(*context.gl, name, kMaterialSceneSize, kMaterialSceneSize, tiles[tile]))
        {
            context.Log("material: target %zu cannot be read back\n", tile);
            return false;
        }
    }
    image = StackMaterialTiles(tiles);
    return !tiles.empty();
}

// The colour the sheet holds for a colour set in gamma space: linear in linear space.
float MaterialReferenceStored(float gamma, bool linear)
{
    if (!linear)
        return gamma;
    return gamma <= 0.04045f ? gamma / 12.92f : std::pow((gamma + 0.055f) / 1.055f, 2.4f);
}

// The same tiles through raw GL: the variants' own texts, the colour uniform and the blend
// function set by hand, into textures of the harness's own.
bool DrawMaterialReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram variants[2];
    if (!MakeReferenceProgram(gl, GetPassFixtureGLSL(false), context.level, variants[0]) ||
        !MakeReferenceProgram(gl, GetPassFixtureGLSL(true), context.level, variants[1]))
    {
        context.Log("material: the reference programs did not build\n");
        return false;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_BLEND);
    std::vector<ComparedImage> tiles(kMaterialSceneTiles);
    bool read = true;
    for (int32_t tile = 0; tile < kMaterialSceneTiles && read; ++tile)
    {
        const uint32_t texture = MakeReferenceTexture(gl, kMaterialSceneSize, kMaterialSceneSize, false);
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl.glViewport(0, 0, kMaterialSceneSize, kMaterialSceneSize);
        gl.glClearColor(kMaterialSceneClear[0], kMaterialSceneClear[1], kMaterialSceneClear[2], kMaterialSceneClear[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        for (const MaterialSceneDraw& draw : kMaterialSceneDraws)
        {
            if (draw.tile != tile)
                continue;
            const uint32_t program = variants[draw.redOn ? 1 : 0].program;
            gl.glUseProgram(program);
            if (!draw.redOn)
            {
                float color[4];
                for (int i = 0; i < 3; ++i)
                    color[i] = MaterialReferenceStored(draw.color[i], context.linearColorSpace);
                color[3] = draw.color[3];
                gl.glUniform4fv(gl.glGetUniformLocation(program, "_Color"), 1, color);
            }
            const GLenum destination = draw.adds ? GL_ONE : GL_ZERO;
            gl.glBlendFuncSeparate(GL_ONE, destination, GL_ONE, destination);
            gl.glViewport(draw.left, 0, draw.right - draw.left, kMaterialSceneSize);
            gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        read = ReadTexture2DImage(gl, texture, kMaterialSceneSize, kMaterialSceneSize, tiles[size_t(tile)]);
        GLuint name = texture;
        gl.glDeleteTextures(1, &name);
    }
    gl.glDisable(GL_BLEND);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    for (ReferenceProgram& variant : variants)
        gl.glDeleteProgram(variant.program);
    if (read)
        image = StackMaterialTiles(tiles);
    return read;
}

// Vulkan: each target copied out of the device's image by the harness's own commands.
bool ReadMaterialVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    DeviceImageReader reader(*context.device);
    std::vector<ComparedImage> tiles(s_MaterialScene.targets.size());
    for (size_t tile = 0; tile < tiles.size(); ++tile)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadDeviceImageRGBA8(reader, s_MaterialScene.targets[tile]->GetTextureID(), kMaterialSceneSize, kMaterialSceneSize,
                bytes, error))
        {
            context.Log("material: target %zu cannot be read back: %s\n", tile, error.c_str());
            return false;
        }
        tiles[tile].width = uint32_t(kMaterialSceneSize);
        tiles[tile].height = uint32_t(kMaterialSceneSize);
        tiles[tile].rgba = std::move(bytes);
    }
    image = StackMaterialTiles(tiles);
    return !tiles.empty();
}

// Vulkan: the expected tiles; the targets store what is written (no sRGB encoding), so the
// reference's image takes the gamma-space format in either colour space.
bool DrawMaterialVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    SceneVulkanTriangles draw = SceneTrianglesFor(context, kMaterialSceneClear);
    draw.width = kMaterialSceneSize;
    draw.height = kMaterialSceneSize * kMaterialSceneTiles;
    draw.samples = 1;
    draw.shownWidth = draw.shownHeight = 0;
    draw.linearColorSpace = false;
    draw.vertexCode = kBuiltinValues_vert;
    draw.vertexBytes = sizeof(kBuiltinValues_vert);
    draw.fragmentCode = context.linearColorSpace ? kMaterialReferenceLinear_frag : kMaterialReference_frag;
    draw.fragmentBytes = context.linearColorSpace ? sizeof(kMaterialReferenceLinear_frag) : sizeof(kMaterialReference_frag);
    draw.vertexCount = 3;
    return DrawSceneTriangles(context, draw, "material", image);
}

void FinishMaterial(GfxSceneContext& context)
{
    (void)context;
    RenderTexture::ReleaseAll();
    for (RenderTexture* texture : s_MaterialScene.targets)
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    s_MaterialScene.targets.clear();
    DestroyRenderSurfaceRegistry();
    s_MaterialScene.data.Stop();
}
} // namespace

extern const GfxScene kSceneMaterial;
const GfxScene kSceneMaterial = {"material",
    "a material drawn with Material::SetPass: its colour in the colour space, a keyword, a blend factor, a held state",
    &RunMaterial, &ReadMaterialResult, &DrawMaterialReference, &FinishMaterial, &DrawMaterialVulkanReference, false, false,
    &ReadMaterialVulkanResult};
